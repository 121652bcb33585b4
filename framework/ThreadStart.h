#pragma once
// Every thread of the program starts here. A thread the system cannot give
// (no room for its stack under an address-space limit, a process limit
// reached) fails before small allocations do, and the start throws what
// std::thread throws then: std::system_error with
// std::errc::resource_unavailable_try_again. A start takes everything else
// its object needs first, and says "running" only once the thread exists,
// so that a failed start leaves the object idle.

#include <system_error>
#include <thread>
#include <utility>

namespace threadstart {
// Throws as a refused start does when the tests' stand-in refuses it
// (testsupport/ThreadFailure.h); in the program it never throws.
void admit();
}  // namespace threadstart

// Starts a thread running f(args...), as std::thread(f, args...) does.
template <class F, class... Args>
std::thread startThread(F&& f, Args&&... args) {
  threadstart::admit();
  return std::thread(std::forward<F>(f), std::forward<Args>(args)...);
}
