#pragma once
#include "audio/DirectSoundDevice.h"
#include "audio/MidiOutDevice.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

struct _fluid_hashtable_t;
struct _fluid_synth_t;

// General MIDI where the system has no synthesiser: an in-process
// FluidSynth with the distribution's General MIDI sound font, played through
// the program's sound device. Its one port is opened like a system port.
class CFluidSynthBackend : public CMidiOutBackend {
 public:
  static constexpr const char* portName = "FluidSynth (Software-Synthesizer)";
  static constexpr int sampleRate = 44100;
  // The sound font of the package fluid-soundfont-gm.
  static std::string defaultSoundFont();

  explicit CFluidSynthBackend(CDirectSoundDevice* device, std::string soundFont = defaultSoundFont());
  ~CFluidSynthBackend() override;

  std::vector<std::string> listPorts() override { return {portName}; }
  // Loads the sound font and starts the sound on the device (which must be
  // open); false with the reason.
  bool openPort(int index, std::string& reason) override;
  void closePort() override;
  bool send(const uint8_t* bytes, int count) override;
  bool isOpen() const { return m_synth != nullptr; }

 private:
  void run();
  void play();

  CDirectSoundDevice* m_device;
  std::string m_soundFont;
  _fluid_hashtable_t* m_settings = nullptr;
  _fluid_synth_t* m_synth = nullptr;
  std::unique_ptr<CSoundBuffer> m_buffer;
  std::atomic<bool> m_stop{false};
  std::thread m_thread;
};
