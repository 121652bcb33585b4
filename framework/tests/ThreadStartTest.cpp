// The program's one start point for threads, and the timer's start through
// it when a start fails.
#include "framework/MMTimer.h"
#include "framework/ThreadStart.h"
#include "testsupport/AllocFailure.h"
#include "testsupport/HangGuard.h"
#include "testsupport/ThreadFailure.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <new>
#include <string>
#include <system_error>

namespace {

// What std::thread throws when the system has no thread to give.
void expectRefusedStart(const std::function<void()>& start) {
  try {
    start();
    ADD_FAILURE() << "the start was not refused";
  } catch (const std::system_error& e) {
    EXPECT_EQ(e.code(), std::errc::resource_unavailable_try_again);
    EXPECT_EQ(e.code().category(), std::generic_category());
  }
}

TEST(ThreadStart, TheTestsRefuseTheStartTheyArmAndNoOther) {
  std::atomic<int> ran{0};
  const auto body = [&ran](int add) { ran.fetch_add(add); };
  threadfail::failAt(1);
  std::thread first = startThread(body, 1);
  expectRefusedStart([&] { std::thread t = startThread(body, 10); });
  std::thread third = startThread(body, 100);
  EXPECT_EQ(threadfail::counted(), 3);
  threadfail::disarm();
  EXPECT_TRUE(threadfail::fired());
  first.join();
  third.join();
  EXPECT_EQ(ran.load(), 101);

  // No thread to be had: on every thread, until the scope ends.
  {
    threadfail::NoThreads none;
    expectRefusedStart([&] { std::thread t = startThread(body, 1000); });
    std::thread other([&] { expectRefusedStart([&] { std::thread t = startThread(body, 1000); }); });
    other.join();
  }
  startThread(body, 1000).join();
  EXPECT_EQ(ran.load(), 1101);
}

// Counts the ticks a timer posts and lets the test wait for one.
class TickCounter : public CNotifyTarget {
 public:
  void postMessage(unsigned msg, WPARAM, LPARAM) override {
    if (msg != WM_MMTIMER_TICK) return;
    std::lock_guard lock(m_mutex);
    ++m_ticks;
    m_ticked.notify_all();
  }
  LRESULT sendMessage(unsigned, WPARAM, LPARAM) override { return 0; }
  void waitForTick() {
    std::unique_lock lock(m_mutex);
    m_ticked.wait(lock, [this] { return m_ticks > 0; });
  }

 private:
  std::mutex m_mutex;
  std::condition_variable m_ticked;
  int m_ticks = 0;
};

// A timer that cannot start, at any of its allocations or for want of a
// thread, runs no timer: its id says none, a stop returns, the next start
// ticks.
TEST(ThreadStart, ATimerThatCannotStartRunsNone) {
  CHangGuard hang("a timer whose start failed");
  TickCounter target;
  CMMTimer timer;
  long failed = 0;
  for (long i = 0;; ++i) {
    bool started = false;
    allocfail::failAt(i);
    try {
      started = timer.start(&target, CMMTimer::maxPeriodMs, 1);
    } catch (const std::bad_alloc&) {
    }
    const bool hit = allocfail::fired();
    allocfail::disarm();
    EXPECT_EQ(timer.getTimerId() != 0, started) << "allocation " << i;
    timer.stop();
    EXPECT_EQ(timer.getTimerId(), 0u);
    if (!hit) break;
    ++failed;
  }
  EXPECT_GT(failed, 0);

  {
    threadfail::NoThreads none;
    EXPECT_FALSE(timer.start(&target, 1, 1));
  }
  EXPECT_EQ(timer.getTimerId(), 0u);
  timer.purgeTicks();
  timer.stop();

  ASSERT_TRUE(timer.start(&target, 1, 1));
  EXPECT_NE(timer.getTimerId(), 0u);
  hang.at("waiting for the first tick");
  target.waitForTick();
  timer.stop();
}

}  // namespace
