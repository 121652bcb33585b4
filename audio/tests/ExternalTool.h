#pragma once
// What the tests and benchmarks need of peer programs (sox, ffmpeg,
// python, fluidsynth), over the program's own process starter.
#include <filesystem>
#include <string>
#include <system_error>

#include <unistd.h>

#include "platform/Process.h"

// The General MIDI sound font fluidsynth renders with.
inline constexpr const char* kSoundFont = "/usr/share/sounds/sf2/FluidR3_GM.sf2";

inline bool canRenderMidi() {
  return programAvailable("fluidsynth") && std::filesystem::exists(kSoundFont);
}

// Renders a MIDI file to a 16-bit 44.1 kHz WAV file with fluidsynth. The
// file is written under a name of this process and renamed, so that test
// processes rendering the same file side by side never read half of it.
inline bool renderMidi(const std::string& mid, const std::string& wav) {
  const std::string part = wav + ".part" + std::to_string(getpid());
  const bool rendered = runProcess({"fluidsynth", "-ni", "-q", "-g", "1.0", "-F", part, "-r",
                                    "44100", "-O", "s16", "-T", "wav", kSoundFont, mid})
                            .succeeded();
  std::error_code ec;
  if (rendered) std::filesystem::rename(part, wav, ec);
  if (!rendered || ec) std::filesystem::remove(part, ec);
  return rendered && !ec;
}

// Only test executables have a writable output folder.
#ifdef QS_TEST_OUT_DIR
// QS_TEST_OUT_DIR + "/" + name, the folder made when missing.
inline std::string testOutPath(const std::string& name) {
  std::filesystem::create_directories(QS_TEST_OUT_DIR);
  return std::string(QS_TEST_OUT_DIR) + "/" + name;
}
#endif
