/*
 * Installs empty message handlers for ALSA and JACK, once per process.
 */
#include "audio/SoundSystem.h"

#include <alsa/asoundlib.h>
#include <dlfcn.h>

#include <cstdarg>
#include <cstdlib>
#include <mutex>

namespace {
void quietAlsa(const char*, int, const char*, int, const char*, ...) {}
void quietJack(const char*) {}
}  // namespace

void silenceSoundLibraries() {
  static std::once_flag once;
  std::call_once(once, [] {
    // The 0 keeps a value already set in the environment.
    setenv("JACK_NO_START_SERVER", "1", 0);
    snd_lib_error_set_handler(quietAlsa);
    // JACK is reached through PortAudio and RtMidi; its library may be absent.
    using SetFn = void (*)(void (*)(const char*));
    for (const char* name : {"jack_set_error_function", "jack_set_info_function"}) {
      // Looks only among libraries already loaded; a null result is skipped.
      if (auto fn = reinterpret_cast<SetFn>(dlsym(RTLD_DEFAULT, name))) fn(quietJack);
    }
  });
}
