#pragma once
// Makes a thread start of the program (framework/ThreadStart.h) fail as the
// system refuses one: std::system_error with
// std::errc::resource_unavailable_try_again. Linking a test binary that uses
// this gives the program's start point its refusals; without it no start
// fails.

namespace threadfail {

// From now on, the start with this index (0: the next) made on the calling
// thread fails; later ones succeed again. A negative index disarms.
void failAt(long index);

// Every start on every thread fails until disarmed: no thread to be had.
void failAll();

// Ends both.
void disarm();

// Whether a start failed since failAt or failAll.
bool fired();

// Starts counted on the calling thread since failAt (the failed one included).
long counted();

// No thread to be had for one scope.
class NoThreads {
 public:
  NoThreads() { failAll(); }
  ~NoThreads() { disarm(); }
  NoThreads(const NoThreads&) = delete;
  NoThreads& operator=(const NoThreads&) = delete;
};

}  // namespace threadfail
