#pragma once
#include "audio/DirectSoundDevice.h"
#include "audio/MidiOutDevice.h"

#include <memory>
#include <string>

// The program's one sound device, MIDI device and MIDI channel state, from
// start-up to exit. The channel state sends through the MIDI device held
// here and is invalidated whenever that device is (re)opened. Used on the
// user-interface thread.
class CSoundServices {
 public:
  // PortAudio and RtMidi.
  CSoundServices();
  CSoundServices(std::shared_ptr<CSoundOutputBackend> sound, std::unique_ptr<CMidiOutBackend> midi);
  ~CSoundServices();
  CSoundServices(const CSoundServices&) = delete;
  CSoundServices& operator=(const CSoundServices&) = delete;

  CDirectSoundDevice& getSoundDevice() { return m_sound; }
  CMidiOutDevice& getMidiDevice() { return m_midi; }
  CMidiChannelState& getMidiChannelState() { return m_channels; }

  // Names the device and attenuation and (re)opens it. False with the text
  // to show the user; the program goes on without sound.
  bool openSoundDevice(const std::string& name, double attenuation, std::string& message);
  // Names the device and volume, switches opening on demand on and (re)opens
  // it; the channel state forgets what was sent. False with the text to show.
  bool openMidiDevice(const std::string& name, int volume, std::string& message);
  void closeDevices();

 private:
  CDirectSoundDevice m_sound;
  CMidiOutDevice m_midi;
  CMidiChannelState m_channels;
};

// The application-wide instance, made on first use with the real devices
// (closed). Until the main frame exists it is the owner; the main frame
// takes it over with releaseSoundServices.
CSoundServices& theSoundServices();
// Puts services in place of the current ones (tests, the main frame);
// returns the old ones, which may be null.
std::unique_ptr<CSoundServices> replaceSoundServices(std::unique_ptr<CSoundServices> services);
std::unique_ptr<CSoundServices> releaseSoundServices();
