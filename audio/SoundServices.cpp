/*
 * Ties the sound device, the MIDI device and the channel state together and keeps the one shared
 * instance behind a mutex.
 */
#include "audio/SoundServices.h"

#include "audio/FluidSynthOut.h"

#include <mutex>

CSoundServices::CSoundServices() : CSoundServices(portAudioBackend(), createRtMidiOutBackend()) {}

// The channel state and the synth hold pointers to members, so the member order matters: m_sound
// is declared first and is destroyed last.
CSoundServices::CSoundServices(std::shared_ptr<CSoundOutputBackend> sound,
                               std::unique_ptr<CMidiOutBackend> midi)
    : m_sound(std::move(sound)), m_midi(std::move(midi)), m_channels(&m_midi) {
  // Where no MIDI port sounds, the notes play through the sound device.
  m_midi.setSoftSynth(std::make_unique<CFluidSynthBackend>(&m_sound));
}

CSoundServices::~CSoundServices() { closeDevices(); }

bool CSoundServices::openSoundDevice(const std::string& name, double attenuation,
                                     std::string& message) {
  m_sound.setDeviceName(name);
  m_sound.setAttenuation(attenuation);
  if (m_sound.open(nullptr)) return true;
  message = "Fehler beim Öffnen von Wave-Gerät (DirectSound) aufgetreten. " + m_sound.getError();
  return false;
}

bool CSoundServices::openMidiDevice(const std::string& name, int volume, std::string& message) {
  m_midi.close();
  m_midi.setDeviceName(name);
  m_midi.setVolume(volume);
  m_midi.setAutoOpen(1);
  const bool ok = m_midi.open() != 0;
  // Also after a failed open, since the previous port was closed above.
  m_channels.invalidate();
  if (ok) return true;
  message = "Fehler beim Öffnen von Midi-Gerät aufgetreten. " + m_midi.getError();
  return false;
}

void CSoundServices::closeDevices() {
  // MIDI first, because its synth plays through the sound device.
  m_midi.close();
  m_sound.close();
}

namespace {
std::mutex servicesMutex;
std::unique_ptr<CSoundServices> services;
}  // namespace

CSoundServices& theSoundServices() {
  // Guards only the pointer, not the use of the services; the reference is valid until the
  // instance is replaced and destroyed.
  std::lock_guard lock(servicesMutex);
  if (!services) services = std::make_unique<CSoundServices>();
  return *services;
}

std::unique_ptr<CSoundServices> replaceSoundServices(std::unique_ptr<CSoundServices> next) {
  std::lock_guard lock(servicesMutex);
  // The old instance is handed out, so its devices are closed by the caller, outside the lock.
  return std::exchange(services, std::move(next));
}

std::unique_ptr<CSoundServices> releaseSoundServices() { return replaceSoundServices(nullptr); }
