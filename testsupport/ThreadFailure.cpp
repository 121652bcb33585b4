#include "testsupport/ThreadFailure.h"

#include <atomic>

namespace {
// Per thread: -1 when disarmed, else the index of the start to refuse.
thread_local long t_failStart = -1;
thread_local long t_starts = 0;
std::atomic<bool> g_refuseAll{false};
std::atomic<bool> g_refusedOne{false};
}  // namespace

// The program's start point asks this before each start.
namespace threadstart {
bool refused() noexcept {
  bool refuse = g_refuseAll.load();
  if (!refuse && t_failStart >= 0) refuse = t_starts++ == t_failStart;
  if (refuse) g_refusedOne.store(true);
  return refuse;
}
}  // namespace threadstart

namespace threadfail {
void failAt(long index) {
  t_failStart = index;
  t_starts = 0;
  g_refusedOne.store(false);
}
void failAll() {
  g_refusedOne.store(false);
  g_refuseAll.store(true);
}
void disarm() {
  t_failStart = -1;
  g_refuseAll.store(false);
}
bool fired() { return g_refusedOne.load(); }
long counted() { return t_starts; }
}  // namespace threadfail
