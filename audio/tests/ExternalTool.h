#pragma once
// What the tests and benchmarks need of peer programs (sox, ffmpeg,
// python, fluidsynth), over the program's own process starter.
#include <filesystem>
#include <string>

#include "platform/Process.h"

// The General MIDI sound font fluidsynth renders with.
inline constexpr const char* kSoundFont = "/usr/share/sounds/sf2/FluidR3_GM.sf2";

inline bool canRenderMidi() {
  return programAvailable("fluidsynth") && std::filesystem::exists(kSoundFont);
}

// Renders a MIDI file to a 16-bit 44.1 kHz WAV file with fluidsynth.
inline bool renderMidi(const std::string& mid, const std::string& wav) {
  return runProcess({"fluidsynth", "-ni", "-q", "-g", "1.0", "-F", wav, "-r", "44100", "-O", "s16",
                     "-T", "wav", kSoundFont, mid})
      .succeeded();
}

// Only test executables have a writable output folder.
#ifdef QS_TEST_OUT_DIR
// QS_TEST_OUT_DIR + "/" + name, the folder made when missing.
inline std::string testOutPath(const std::string& name) {
  std::filesystem::create_directories(QS_TEST_OUT_DIR);
  return std::string(QS_TEST_OUT_DIR) + "/" + name;
}
#endif
