/*
 * Checks how CBackgrWorkProt turns a fraction of work into a percent, limits how often it reports,
 * and hands a stop back to the worker. setProgress scales the fraction into the current sub-range
 * and, if more than the interval has passed since the last report, sends the percent to the
 * window, whose answer of 0 means stop. A hand-driven clock replaces real time, so after the first
 * report another one gets through only once the test has advanced it.
 */
#include "framework/BackgrWorkProt.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace {
// A progress window that records the percents and answers as told.
struct ProgressWindow {
  std::vector<int> percents;
  LRESULT answer = 1;
  // The handler captures this, so a ProgressWindow must stay where it was built: the target of a
  // copy would still write into the original.
  CQueueNotifyTarget target{[this](unsigned msg, WPARAM w, LPARAM l) -> LRESULT {
    EXPECT_EQ(msg, WM_APP + 7);
    EXPECT_EQ(l, 0);
    percents.push_back(static_cast<int>(w));
    return answer;
  }};
};

struct ManualClock {
  uint64_t now = 1000;
  CBackgrWorkProt::Clock clock() {
    return [this] { return now; };
  }
};
}  // namespace

TEST(ProgressTest, SubRangeIsClampedAndOrdered) {
  CBackgrWorkProt prot;
  double from = -1, to = -1;
  prot.getSubRange(from, to);
  EXPECT_EQ(from, 0.0);
  EXPECT_EQ(to, 1.0);
  prot.setSubRange(0.8, 0.2);
  prot.getSubRange(from, to);
  EXPECT_EQ(from, 0.2);
  EXPECT_EQ(to, 0.8);
  prot.setSubRange(-1.0, 2.0);
  prot.getSubRange(from, to);
  EXPECT_EQ(from, 0.0);
  EXPECT_EQ(to, 1.0);
}

TEST(ProgressTest, PercentIsTheFractionOfTheSubRange) {
  ProgressWindow window;
  ManualClock clock;
  CBackgrWorkProt prot(&window.target, 0);
  prot.setClock(clock.clock());
  prot.setSubRange(0.2, 0.6);
  // 0.2 + 0.5 * 0.4 gives 40 percent. 1.5 and -3.0 are clamped to the ends of the sub-range, and
  // 0.99 gives 59.6, which rounds to 60.
  const struct {
    double fraction;
    int percent;
  } cases[] = {{0.5, 40}, {1.5, 60}, {-3.0, 20}, {0.0, 20}, {0.99, 60}};
  for (const auto& c : cases) {
    // Even with interval 0 a second report in the same millisecond is dropped.
    clock.now += 1;
    EXPECT_TRUE(prot.setProgress(c.fraction));
  }
  ASSERT_EQ(window.percents.size(), std::size(cases));
  for (size_t i = 0; i < std::size(cases); ++i) EXPECT_EQ(window.percents[i], cases[i].percent);
}

TEST(ProgressTest, ReportsWithinTheIntervalAreDropped) {
  ProgressWindow window;
  ManualClock clock;
  CBackgrWorkProt prot(&window.target, 100);
  prot.setClock(clock.clock());
  // The first report goes out at once, whatever the clock says.
  clock.now = 0;
  EXPECT_TRUE(prot.setProgress(0.1));
  EXPECT_EQ(window.percents.size(), 1u);

  // A stop requested now is not seen by a report inside the interval.
  window.answer = 0;
  // Exactly the interval after the report at 0 is still too early; 101 is the first time that gets
  // through.
  clock.now = 100;
  EXPECT_TRUE(prot.setProgress(0.2));
  EXPECT_EQ(window.percents.size(), 1u);
  EXPECT_FALSE(prot.isStopRequested());

  clock.now = 101;
  EXPECT_FALSE(prot.setProgress(0.3));
  EXPECT_EQ(window.percents, (std::vector<int>{10, 30}));
  EXPECT_TRUE(prot.isStopRequested());
  EXPECT_EQ(prot.lastPercent(), 30);
}

TEST(ProgressTest, NestedPartsRestoreTheCallersRange) {
  ProgressWindow window;
  CBackgrWorkProt prot(&window.target, -5);  // a negative interval counts as 0
  ManualClock clock;
  prot.setClock(clock.clock());
  prot.setSubRange(0.5, 1.0);
  double from, to;
  prot.getSubRange(from, to);
  prot.setSubRange(from, (from + to) / 2);
  // The end of the nested part 0.5..0.75 is 75 percent of the whole.
  prot.setProgress(1.0);
  prot.setSubRange(from, to);
  clock.now += 1;
  prot.setProgress(1.0);
  EXPECT_EQ(window.percents, (std::vector<int>{75, 100}));
}

TEST(ProgressTest, WithoutWindowAStopComesFromAnyThread) {
  CBackgrWorkProt prot(0);
  ManualClock clock;
  prot.setClock(clock.clock());
  EXPECT_EQ(prot.lastPercent(), -1);
  EXPECT_TRUE(prot.setProgress(0.5));
  EXPECT_EQ(prot.lastPercent(), 50);
  std::thread([&prot] { prot.requestStop(); }).join();
  // Same millisecond with interval 0: dropped, so still "go on".
  EXPECT_TRUE(prot.setProgress(0.6));
  clock.now += 1;
  // The report that returns false still counts: the last percent moves on to 60.
  EXPECT_FALSE(prot.setProgress(0.6));
  EXPECT_EQ(prot.lastPercent(), 60);
}

TEST(ProgressDeathTest, NullWindowIsFatal) {
  EXPECT_EXIT(CBackgrWorkProt(nullptr, 100), testing::ExitedWithCode(1),
              "CBackgrWorkProt::CBackgrWorkProt - No window specified");
}
