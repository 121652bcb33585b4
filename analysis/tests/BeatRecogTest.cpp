/*
 * Checks the tracker that follows bar lines through an onset curve from a given first bar length,
 * alone and through the CBeatList functions that run it on part of a curve in either direction.
 * Most curves come from gridOnsets, whose bar lines are known, and param sets only what the cases
 * vary. Results hold just the newly found lines: neither the given ones nor a closed end appear in
 * them.
 */
#include "analysis/BeatList.h"
#include "analysis/BeatRecog.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

// 1.0 every 80 samples, 0.5 at the other multiples of 20.
std::vector<double> gridOnsets(int n, int bar = 80) {
  std::vector<double> o(n, 0.0);
  // Sample 0 counts as a bar line. bar must be at least 4, because bar / 4 is used as a divisor.
  for (int i = 0; i < n; ++i)
    if (i % bar == 0) o[i] = 1.0;
    else if (i % (bar / 4) == 0) o[i] = 0.5;
  return o;
}

// With closedEnd set, the last sample, n - 1, is a fixed line, and closingBeat is its beat within
// the bar, counted from 0.
CBeatTrackParam param(int n, int b1, int closedEnd = 0, int closingBeat = 0) {
  CBeatTrackParam p;
  p.sampleCount = n;
  p.firstBarLength = b1;
  p.closedEnd = closedEnd;
  p.closingBeat = closingBeat;
  return p;
}

TEST(BeatRecogTest, DistanceFunction) {
  // The weight is exp(-4.5 * d * d), where d is the distance from 1 as a share of the way to the
  // limit on that side. At 1.05 d is 0.5, which gives the factor 0.25.
  const double lo = 1 / 1.1, hi = 1.1;
  EXPECT_DOUBLE_EQ(CBeatRecog::distFunc1(1.0, lo, hi), 1.0);
  EXPECT_NEAR(CBeatRecog::distFunc1(1.1, lo, hi), std::exp(-4.5), 1e-12);
  EXPECT_NEAR(CBeatRecog::distFunc1(lo, lo, hi), std::exp(-4.5), 1e-12);
  EXPECT_NEAR(CBeatRecog::distFunc1(1.05, lo, hi), std::exp(-4.5 * 0.25), 1e-12);
  EXPECT_EXIT(CBeatRecog::distFunc1(1.2, lo, hi), testing::ExitedWithCode(1), "x is out of range");
}

TEST(BeatRecogTest, WorkedExamplesOpenAndClosedEnds) {
  struct Case {
    int n, closed, beat;
    std::vector<int> expected;
  };
  // The lines at 0 and 80 follow from the first bar length, so the results start at 160.
  const Case cases[] = {
      {400, 0, 0, {160, 240, 320, 399}},  // a final bar of 79 adds more than it loses
      {401, 1, 0, {160, 240, 320}},       // 400 is the caller's own line
      {361, 1, 2, {160, 240, 320}},       // 360 lies two beats after 320
      {81, 0, 0, {}},                     // B1 = N - 1: nothing to track
  };
  for (const Case& c : cases) {
    CBeatRecog r;
    // The stale value must disappear, even in the case that finds nothing.
    std::vector<int> out{-7};
    r.trackBeat(param(c.n, 80, c.closed, c.beat), gridOnsets(c.n), out);
    EXPECT_EQ(out, c.expected) << c.n << " closed " << c.closed << " beat " << c.beat;
  }
}

TEST(BeatRecogTest, SilenceGivesNothing) {
  CBeatRecog r;
  std::vector<int> out{1};
  r.trackBeat(param(400, 80), std::vector<double>(400, 0.0), out);
  EXPECT_TRUE(out.empty());
}

TEST(BeatRecogTest, ClosedEndForcesThePathOntoTheEnd) {
  // The strong onsets lead to 400, but the end at 390 is fixed: the path
  // must end there, so the bars in between shrink.
  CBeatRecog r;
  std::vector<int> out;
  r.trackBeat(param(391, 80, 1, 0), gridOnsets(391), out);
  ASSERT_FALSE(out.empty());
  EXPECT_LT(out.back(), 390);
  // The bar up to the fixed end is not in the result, so its length is checked here: it may shrink
  // from 80 to 53 or grow to 88.
  const int lastBar = 390 - out.back();
  EXPECT_GE(lastBar, 53);
  EXPECT_LE(lastBar, 88);
}

TEST(BeatRecogTest, CoarseGridForLongBars) {
  // Bars of 200 samples with a peak slightly off every grid of 3.
  const int n = 1001;
  std::vector<double> o(n, 0.0);
  const int truth[] = {0, 200, 401, 601, 800, 1000};
  for (int t : truth) o[t] = 1.0;
  // This also puts 0.4 at 400 and 600, right beside the peaks at 401 and 601, so a line that is
  // one sample off is a real temptation.
  for (int t = 50; t < n; t += 50)
    if (o[t] == 0.0) o[t] = 0.4;
  CBeatRecog r;
  std::vector<int> out;
  // Bars of 200 exceed the limit of 80, so the search is coarse at first. None of 401, 601 and 800
  // is a multiple of 3, so exact results need a second step at full resolution.
  r.trackBeatEff(param(n, 200, 1, 0), o, 80, out);
  EXPECT_EQ(out, (std::vector<int>{401, 601, 800}));
}

TEST(BeatRecogTest, InvalidArgumentsAreInternalErrors) {
  struct Case {
    void (*change)(CBeatTrackParam&);
    const char* message;
  };
  // Each entry spoils one value of a valid set. The first bar may be at most n - 1 long, so 400 is
  // just too much for 400 samples.
  const Case cases[] = {
      {[](CBeatTrackParam& p) { p.firstBarLength = 400; }, "Invalid barline-1-sample"},
      {[](CBeatTrackParam& p) { p.closedEnd = 1, p.closingBeat = 4; }, "Invalid closed-beat"},
      {[](CBeatTrackParam& p) { p.downbeatWeight = -1; }, "Invalid beat-1 weight factor"},
      {[](CBeatTrackParam& p) { p.minRelChange = 1.2; }, "Invalid min-dist-rel factor"},
      {[](CBeatTrackParam& p) { p.maxGlobalFactor = 0.5; }, "Invalid max-dist-glo factor"},
  };
  for (const Case& c : cases) {
    CBeatTrackParam p = param(400, 80);
    c.change(p);
    CBeatRecog r;
    std::vector<int> out;
    EXPECT_EXIT(r.trackBeat(p, gridOnsets(400), out), testing::ExitedWithCode(1), c.message);
  }
  CBeatRecog r;
  std::vector<int> out;
  EXPECT_EXIT(r.trackBeat(param(400, 80), gridOnsets(399), out), testing::ExitedWithCode(1),
              "Invalid onset-vector length");
  // The end must be an index into the curve, and 500 is one past its last sample.
  EXPECT_EXIT(CBeatList::calcBeatTrack(r, 100, 180, 500, param(2, 1), gridOnsets(500), 80, out),
              testing::ExitedWithCode(1), "calcBeatTrack - Invalid end sample");
  // Leftward tracking expects the first line to the right of the second, and 100 lies left of 180.
  EXPECT_EXIT(CBeatList::calcBeatTrackRL(r, 100, 180, 0, param(2, 1), gridOnsets(500), 80, out),
              testing::ExitedWithCode(1), "calcBeatTrackRL - Invalid barline-0");
}

TEST(BeatRecogTest, StretchTrackingInBothDirections) {
  // Bar lines at 20 + 80 k.
  std::vector<double> o = gridOnsets(1000);
  // Shifts the grid by 20 samples; the resize below cuts the curve back to 1000.
  o.insert(o.begin(), 20, 0.0);
  o.resize(1000);
  CBeatRecog r;
  std::vector<int> out;
  // The 2 and 1 in param are mere placeholders: length and first bar come from 100, 180 and 500.
  CBeatList::calcBeatTrack(r, 100, 180, 500, param(2, 1, 1, 0), o, 80, out);
  ASSERT_FALSE(out.empty());
  EXPECT_GT(out.front(), 180);
  EXPECT_LT(out.back(), 500);
  EXPECT_EQ(out, (std::vector<int>{260, 340, 420}));

  // Leftwards from 580 and 500 down to 0: descending, on the bar grid.
  CBeatList::calcBeatTrackRL(r, 580, 500, 0, param(2, 1), o, 80, out);
  // The left end is open, so the line at 20 belongs to the result, while the given 580 and 500 do
  // not.
  EXPECT_EQ(out, (std::vector<int>{420, 340, 260, 180, 100, 20}));
}

}  // namespace
