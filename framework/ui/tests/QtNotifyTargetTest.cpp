#include "framework/ui/QtNotifyTarget.h"

#include "framework/MMTimer.h"
#include "TestDriver.h"

#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

struct Received {
  unsigned msg;
  WPARAM wParam;
  bool onUiThread;
};

TEST(QtNotifyTargetTest, PostedMessagesArriveInOrderOnTheUiThread) {
  std::vector<Received> got;
  QtNotifyTarget target([&](unsigned m, WPARAM w, LPARAM) {
    got.push_back({m, w, QThread::currentThread() == qApp->thread()});
    return 0;
  });
  std::thread worker([&] {
    for (WPARAM i = 0; i < 5; ++i) target.postMessage(WM_APP + 1, i, 0);
  });
  worker.join();
  EXPECT_TRUE(got.empty());  // nothing before the event loop runs
  ASSERT_TRUE(pumpUntil([&] { return got.size() == 5; }));
  for (WPARAM i = 0; i < 5; ++i) {
    EXPECT_EQ(got[i].wParam, i);
    EXPECT_TRUE(got[i].onUiThread);
  }
}

// A worker's last message, made ahead on the target's thread: it comes
// after what the worker posted before it, and a post without a reservation
// still arrives.
TEST(QtNotifyTargetTest, AFinalPostMadeAheadArrivesAfterTheEarlierOnes) {
  std::vector<Received> got;
  QtNotifyTarget target([&](unsigned m, WPARAM w, LPARAM) {
    got.push_back({m, w, QThread::currentThread() == qApp->thread()});
    return 0;
  });
  target.reserveFinalPost();
  std::thread worker([&] {
    for (WPARAM i = 0; i < 3; ++i) target.postMessage(WM_APP + 1, i, 0);
    target.postFinal(WM_APP + 2, 7, 0);
    target.postFinal(WM_APP + 3, 8, 0);
  });
  worker.join();
  ASSERT_TRUE(pumpUntil([&] { return got.size() == 5; }));
  const std::vector<std::pair<unsigned, WPARAM>> expected = {
      {WM_APP + 1, 0}, {WM_APP + 1, 1}, {WM_APP + 1, 2}, {WM_APP + 2, 7}, {WM_APP + 3, 8}};
  for (size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(got[i].msg, expected[i].first) << i;
    EXPECT_EQ(got[i].wParam, expected[i].second) << i;
    EXPECT_TRUE(got[i].onUiThread);
  }
}

TEST(QtNotifyTargetTest, SendWaitsForTheUiThreadsAnswer) {
  QtNotifyTarget target([](unsigned m, WPARAM w, LPARAM l) -> LRESULT {
    return QThread::currentThread() == qApp->thread() ? static_cast<LRESULT>(m + w + l) : -1;
  });
  EXPECT_EQ(target.sendMessage(10, 2, 3), 15);  // directly on the same thread
  std::atomic<LRESULT> answer{0};
  std::atomic<bool> done{false};
  std::thread worker([&] {
    answer = target.sendMessage(WM_APP + 7, 40, 0);
    done = true;
  });
  ASSERT_TRUE(pumpUntil([&] { return done.load(); }));
  worker.join();
  EXPECT_EQ(answer.load(), static_cast<LRESULT>(WM_APP + 7 + 40));
}

TEST(QtNotifyTargetTest, RemovedMessagesAreNotHandled) {
  std::vector<WPARAM> got;
  QtNotifyTarget target([&](unsigned m, WPARAM w, LPARAM) {
    got.push_back(m == WM_APP + 6 ? w : 1000 + w);
    return 0;
  });
  target.postMessage(WM_APP + 6, 1, 0);
  target.postMessage(WM_APP + 2, 1, 0);
  target.postMessage(WM_APP + 6, 1, 0);
  target.postMessage(WM_APP + 6, 2, 0);
  target.postMessage(WM_APP + 6, 1, 0);
  EXPECT_EQ(target.removePosted(WM_APP + 6, 1), 2);
  EXPECT_EQ(target.pendingCount(), 3);
  pumpUntil([&] { return target.pendingCount() == 0; });
  QApplication::processEvents();
  EXPECT_EQ(got, (std::vector<WPARAM>{1001, 2, 1}));
}

TEST(QtNotifyTargetTest, TimerTicksReachTheWindowAndPurgeDropsQueuedOnes) {
  int ticks = 0;
  unsigned lastId = 0;
  QtNotifyTarget target([&](unsigned m, WPARAM w, LPARAM) {
    if (m == WM_MMTIMER_TICK) {
      ++ticks;
      lastId = static_cast<unsigned>(w);
    }
    return 0;
  });
  CMMTimer timer;
  ASSERT_TRUE(timer.start(&target, 5, 1));
  ASSERT_TRUE(pumpUntil([&] { return ticks >= 3; }));
  EXPECT_EQ(lastId, timer.getTimerId());

  timer.stop();
  ASSERT_TRUE(pumpUntil([&] { return target.pendingCount() == 0; }));

  // Ticks queued while the window was busy are dropped by a purge, one of
  // another timer behind them stays. The queued ticks are posted here, as the timer's
  // thread posts them, under a timer whose period (17 minutes) outlasts the
  // test: a tick of its own could come at any moment between the purge and
  // the count.
  ASSERT_TRUE(timer.start(&target, CMMTimer::maxPeriodMs, 1));
  const unsigned id = timer.getTimerId();
  target.postMessage(WM_MMTIMER_TICK, id, 0);
  target.postMessage(WM_MMTIMER_TICK, id, 0);
  target.postMessage(WM_MMTIMER_TICK, id + 1, 0);
  timer.purgeTicks();
  EXPECT_EQ(target.pendingCount(), 1);
  timer.stop();
  const int before = ticks;
  ASSERT_TRUE(pumpUntil([&] { return target.pendingCount() == 0; }));
  QApplication::processEvents();
  EXPECT_EQ(ticks, before + 1);
  EXPECT_EQ(lastId, id + 1);
}

}  // namespace
