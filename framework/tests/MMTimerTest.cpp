/*
 * Tests a periodic timer that posts tick messages to a target, and a stop watch.
 * CQueueNotifyTarget stores the posted messages until takePosted fetches them, so the tests need
 * no window. The tests wait in real time, and their limits are chosen so that a slow machine does
 * not upset them.
 */
#include "framework/MMTimer.h"
#include "framework/StopWatch.h"

#include <gtest/gtest.h>

#include <thread>

namespace {

using namespace std::chrono_literals;

// Looks every 5 ms and gives up after 500 rounds, so a timer that never fires yields a short list
// after some 2.5 s instead of a hang. It may return more than n messages, since a round takes the
// whole queue.
std::vector<CQueueNotifyTarget::Message> waitForTicks(CQueueNotifyTarget& target, size_t n) {
  std::vector<CQueueNotifyTarget::Message> got;
  for (int i = 0; i < 500 && got.size() < n; ++i) {
    std::this_thread::sleep_for(5ms);
    for (const auto& m : target.takePosted()) got.push_back(m);
  }
  return got;
}

TEST(MMTimerTest, RefusesNullWindowAndPeriodOutOfRange) {
  CQueueNotifyTarget target;
  CMMTimer timer;
  EXPECT_FALSE(timer.start(nullptr, 10, 1));
  EXPECT_FALSE(timer.start(&target, 0, 1));
  EXPECT_FALSE(timer.start(&target, -5, 1));
  EXPECT_EQ(timer.getTimerId(), 0u);
  timer.purgeTicks();  // no timer: nothing happens
}

TEST(MMTimerTest, ResolutionIsClampedToTheTimerRange) {
  CQueueNotifyTarget target;
  CMMTimer timer;
  ASSERT_TRUE(timer.start(&target, 1000, 0));
  EXPECT_EQ(timer.getResolution(), CMMTimer::minPeriodMs);
  // Starting a running timer again is allowed and takes over the new values.
  ASSERT_TRUE(timer.start(&target, 1000, -3));
  EXPECT_EQ(timer.getResolution(), CMMTimer::minPeriodMs);
  ASSERT_TRUE(timer.start(&target, 1000, 5));
  EXPECT_EQ(timer.getResolution(), 5);
}

TEST(MMTimerTest, PostsTicksWithItsIdUntilStopped) {
  CQueueNotifyTarget target;
  CMMTimer timer;
  ASSERT_TRUE(timer.start(&target, 5, 1));
  const unsigned id = timer.getTimerId();
  EXPECT_NE(id, 0u);
  const auto ticks = waitForTicks(target, 3);
  ASSERT_GE(ticks.size(), 3u);
  for (const auto& m : ticks) {
    EXPECT_EQ(m.msg, WM_APP + 6);
    EXPECT_EQ(m.wParam, id);
    EXPECT_EQ(m.lParam, 0);
  }
  timer.stop();
  EXPECT_EQ(timer.getTimerId(), 0u);
  // Ticks posted before the stop may still be queued. They are thrown away so that the check below
  // sees only later ones.
  target.takePosted();
  std::this_thread::sleep_for(30ms);
  EXPECT_TRUE(target.takePosted().empty());

  ASSERT_TRUE(timer.start(&target, 5, 1));
  EXPECT_NE(timer.getTimerId(), id);  // a restart is a new timer
}

TEST(MMTimerTest, PurgeDropsOnlyLeadingTicksOfThisTimer) {
  CQueueNotifyTarget target;
  CMMTimer timer;
  ASSERT_TRUE(timer.start(&target, CMMTimer::maxPeriodMs, 1));  // never ticks by itself
  const WPARAM id = timer.getTimerId();
  const unsigned tick = WM_APP + 6;
  target.postMessage(tick, id, 0);
  target.postMessage(WM_APP + 1, id, 0);
  target.postMessage(tick, id, 0);
  target.postMessage(tick, id + 1000, 0);
  target.postMessage(tick, id, 0);
  // Other kinds of message are passed over and kept, so the tick behind WM_APP + 1 is dropped too.
  // The first tick of another timer ends the purge, which is why the last tick stays although it
  // carries this timer's id.
  timer.purgeTicks();
  const auto left = target.takePosted();
  ASSERT_EQ(left.size(), 3u);
  EXPECT_EQ(left[0].msg, WM_APP + 1u);
  EXPECT_EQ(left[1].wParam, id + 1000);
  EXPECT_EQ(left[2].wParam, id);
}

TEST(StopWatchTest, ReadsZeroUntilStartedAndKeepsTheFirstStart) {
  CStopWatch w;
  EXPECT_EQ(w.getSeconds(), 0.0);
  std::this_thread::sleep_for(10ms);
  EXPECT_EQ(w.getSeconds(), 0.0);
  w.start();
  std::this_thread::sleep_for(20ms);
  w.start();  // no restart
  EXPECT_GE(w.getSeconds(), 0.02);
  // A reset starts again: less has passed since than on a watch started just
  // before it, however slow the machine.
  CStopWatch outer;
  outer.start();
  w.reset();
  // Read before outer: as two arguments of the macro, the order of the readings would not be
  // fixed.
  const double sinceReset = w.getSeconds();
  EXPECT_LE(sinceReset, outer.getSeconds());
  EXPECT_TRUE(w.isRunning());
  EXPECT_GT(w.getFrequency(), 1e6);
}

}  // namespace
