/*
 * Turns MIDI messages into sound: send() passes them to a FluidSynth instance on the caller's
 * thread, while a second thread renders that instance block by block into a ring buffer on the
 * sound device. openPort() builds settings, synthesiser, buffer and thread in that order. The two
 * threads share the synthesiser and the stop flag.
 */
#include "audio/FluidSynthOut.h"

#include "framework/ThreadStart.h"
#include "platform/Archive.h"

#include <fluidsynth.h>

#include <chrono>
#include <filesystem>
#include <vector>

namespace {
constexpr int kBlock = 512;
constexpr int kBufferFrames = kBlock * 64;  // about 0.75 s
constexpr double kLead = 0.08;              // seconds written ahead of the play position
}  // namespace

std::string CFluidSynthBackend::defaultSoundFont() { return "/usr/share/sounds/sf2/FluidR3_GM.sf2"; }

CFluidSynthBackend::CFluidSynthBackend(CDirectSoundDevice* device, std::string soundFont)
    : m_device(device), m_soundFont(std::move(soundFont)) {}

CFluidSynthBackend::~CFluidSynthBackend() { closePort(); }

bool CFluidSynthBackend::openPort(int index, std::string& reason) {
  closePort();
  if (index > 0) {
    reason = "no such port";
    return false;
  }
  if (!m_device || !m_device->isOpen()) {
    reason = "Kein Sound-Gerät geöffnet.";
    return false;
  }
  std::error_code ec;
  if (!std::filesystem::is_regular_file(m_soundFont, ec)) {
    reason = "Sound-Font '" + m_soundFont + "' ist nicht vorhanden.";
    return false;
  }
  // FluidSynth reports to stderr unless told otherwise.
  for (int level = FLUID_PANIC; level < LAST_LOG_LEVEL; ++level)
    fluid_set_log_function(level, nullptr, nullptr);
  // Whatever fails on the way leaves the port closed, the synthesiser and
  // the sound buffer given back.
  try {
    m_settings = new_fluid_settings();
    fluid_settings_setnum(m_settings, "synth.sample-rate", sampleRate);
    // send() and the rendering thread use the same synthesiser concurrently, so it has to lock its
    // own calls.
    fluid_settings_setint(m_settings, "synth.threadsafe-api", 1);
    m_synth = new_fluid_synth(m_settings);
    if (!m_synth || fluid_synth_sfload(m_synth, m_soundFont.c_str(), 1) == FLUID_FAILED) {
      reason = "Sound-Font '" + m_soundFont + "' kann nicht geladen werden.";
      closePort();
      return false;
    }
    m_buffer = std::make_unique<CSoundBuffer>();
    if (!m_buffer->create(m_device, 1, 1, kBufferFrames, sampleRate, CSoundBuffer::deviceAttenuation)) {
      // Copied before closePort() destroys the buffer it is read from.
      reason = m_buffer->getError();
      closePort();
      return false;
    }
    // closePort() has left the flag true; without this reset the new thread would leave its loop
    // at once.
    m_stop = false;
    m_thread = startThread(&CFluidSynthBackend::run, this);
  } catch (const std::system_error& e) {
    closePort();
    reason = systemFailureReason(e);
    return false;
  } catch (...) {
    closePort();
    throw;
  }
  return true;
}

// The thread uses both the buffer and the synthesiser, so it is joined before either is freed.
// Also works on a port that is half built or already closed, which the failure paths and the
// destructor rely on.
void CFluidSynthBackend::closePort() {
  m_stop = true;
  if (m_thread.joinable()) m_thread.join();
  m_buffer.reset();
  if (m_synth) delete_fluid_synth(m_synth);
  if (m_settings) delete_fluid_settings(m_settings);
  m_synth = nullptr;
  m_settings = nullptr;
}

bool CFluidSynthBackend::send(const uint8_t* bytes, int count) {
  if (!m_synth || count < 2) return false;
  const int chan = bytes[0] & 0x0F;
  const int d1 = bytes[1] & 0x7F;
  const int d2 = count > 2 ? bytes[2] & 0x7F : 0;
  switch (bytes[0] & 0xF0) {
    case 0x80: fluid_synth_noteoff(m_synth, chan, d1); break;
    case 0x90:
      // By MIDI convention a note-on with velocity 0 releases the key.
      if (d2 == 0) fluid_synth_noteoff(m_synth, chan, d1);
      else fluid_synth_noteon(m_synth, chan, d1, d2);
      break;
    case 0xB0: fluid_synth_cc(m_synth, chan, d1, d2); break;
    case 0xC0: fluid_synth_program_change(m_synth, chan, d1); break;
    // The bend has 14 bits, the low seven first: data bytes 0 and 64 give 64 << 7 = 8192, the
    // centre.
    case 0xE0: fluid_synth_pitch_bend(m_synth, chan, d1 | (d2 << 7)); break;
    default: return false;
  }
  return true;
}

void CFluidSynthBackend::run() {
  // Memory running out on this thread ends the sound, not the program.
  try {
    play();
  } catch (const std::exception&) {
    m_buffer->stop();
  }
}

void CFluidSynthBackend::play() {
  std::vector<int16_t> block(static_cast<size_t>(kBlock) * 2);
  int64_t written = 0;
  // 0.08 * 44100 = 3528 frames, so seven blocks (3584 frames) are written before playback starts.
  const int ahead = static_cast<int>(kLead * sampleRate);
  auto write = [&] {
    fluid_synth_write_s16(m_synth, kBlock, block.data(), 0, 2, block.data(), 1, 2);
    m_buffer->write(static_cast<int>(written % kBufferFrames), kBlock, block.data());
    written += kBlock;
  };
  // A lead first, then keep it: the play position wraps, the written count
  // does not.
  while (written < ahead) write();
  if (!m_buffer->play()) return;
  int64_t played = 0;
  int last = 0;
  while (!m_stop) {
    int pos = 0;
    if (!m_buffer->getPlayPosition(pos)) break;
    // Adding the buffer length undoes a wrap: from 32000 to 500 is (500 - 32000 + 32768) % 32768 =
    // 1268 frames. This holds only while less than one whole buffer plays between two polls.
    played += (pos - last + kBufferFrames) % kBufferFrames;
    last = pos;
    if (written < played) written = played;  // the device ran ahead: skip
    while (written - played < ahead) write();
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  m_buffer->stop();
}
