// Every test of this folder runs with a HOME of its own whose ALSA
// configuration makes the default device ALSA's null plug-in, so that
// PortAudio finds one output device on machines without sound and the real
// output path runs. Set before main, ahead of any use of ALSA. With
// QS_TEST_NO_SOUND set (a child process of a death test) the HOME is empty
// instead: a machine whose only sound is what the system configures.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <unistd.h>

namespace {
struct SoundTestHome {
  SoundTestHome() {
    namespace fs = std::filesystem;
    const bool noSound = std::getenv("QS_TEST_NO_SOUND") != nullptr;
    const fs::path home = fs::path(QS_TEST_OUT_DIR) / (noSound ? "no-sound-home" : "sound-home");
    fs::create_directories(home / ".config" / "alsa");
    // The tests run side by side as processes that share this HOME: each
    // writes beside the file and renames, so that none reads a half one.
    if (!noSound)
      for (const fs::path& file : {home / ".asoundrc", home / ".config" / "alsa" / "asoundrc"}) {
        const fs::path part = file.string() + "." + std::to_string(getpid());
        std::ofstream(part) << "pcm.!default { type null }\n";
        std::error_code ec;
        fs::rename(part, file, ec);
      }
    setenv("HOME", home.c_str(), 1);
    setenv("XDG_CONFIG_HOME", (home / ".config").c_str(), 1);
    setenv("JACK_NO_START_SERVER", "1", 1);
  }
} soundTestHome;
}  // namespace
