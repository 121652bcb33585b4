#include "framework/ThreadStart.h"

namespace threadstart {
// Defined only by the tests' stand-in, where a test binary links it.
[[gnu::weak]] bool refused() noexcept;
}  // namespace threadstart

void threadstart::admit() {
  if (refused && refused()) throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
}
