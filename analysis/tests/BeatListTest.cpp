/*
 * Checks how CBeatList turns a few fixed bar lines into a gapless row of beats, by even division
 * in calcFromBarLines or by following an onset curve in calcBeats. Lines are filtered first, the
 * stretches between them are filled, and the row is then extended past both ends of the recording.
 * The even cases use round sample numbers, so beat lengths can be read off directly. The tracking
 * cases build a curve from known bar lines with onsetsOf and look for those lines in the result.
 */
#include "analysis/BeatList.h"

#include "analysis/model/TimeSignature.h"
#include "analysis/model/tests/ArchiveTestUtil.h"
#include "framework/NumericHelpers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace archive_test;

namespace {

const CTimeSignature k44{4, 4};

// The compared fields of a CBeatEntry. beat counts from 0 within the bar; bar 0 starts at the
// first beat 0 at or after the first fixed line, so earlier beats have bar -1.
struct Beat {
  int sample, beat, fixed, bar;
};

std::vector<Beat> beatsOf(const CBeatList& list) {
  std::vector<Beat> out;
  for (const CBeatEntry& e : list.beats) out.push_back({e.sample, e.beat, e.fixed, e.bar});
  return out;
}

bool operator==(const Beat& a, const Beat& b) {
  return a.sample == b.sample && a.beat == b.beat && a.fixed == b.fixed && a.bar == b.bar;
}

// gtest finds this through the argument type and prints a failing vector as readable tuples
// instead of raw bytes.
std::ostream& operator<<(std::ostream& os, const Beat& b) {
  return os << "{" << b.sample << "," << b.beat << "," << b.fixed << "," << b.bar << "}";
}

std::vector<int> samplesOf(const CBeatList& list) {
  std::vector<int> out;
  for (const CBeatEntry& e : list.beats) out.push_back(e.sample);
  return out;
}

// The end is included when a step lands on it: 0, 400, 100 gives five values. step must be
// positive, or the loop does not end.
std::vector<int> every(int from, int to, int step) {
  std::vector<int> out;
  for (int s = from; s <= to; s += step) out.push_back(s);
  return out;
}

TEST(BeatListTest, EvenDivisionForwardExtensionAndBars) {
  CBeatList list;
  // One bar of 400 gives beats of 100. The extension does not stop at the first beat past sample
  // 1000 but completes the bar, so the row ends at 1200.
  EXPECT_TRUE(list.calcFromBarLines(1000, k44, {{0, 0, 0}, {400, 0, 1}}));
  std::vector<Beat> expected;
  for (int s = 0; s <= 1200; s += 100)
    expected.push_back({s, (s / 100) % 4, s == 0 || s == 400, s / 400});
  EXPECT_EQ(beatsOf(list), expected);
}

TEST(BeatListTest, BackwardExtensionStopsAtABarLineBeforeZero) {
  CBeatList list;
  // Beat 3 already lies at sample 0, yet the extension runs on to the start of that bar at -300,
  // so the row begins with a bar line.
  list.calcFromBarLines(1000, k44, {{100, 0, 0}, {500, 0, 1}});
  ASSERT_GE(list.getNumBeats(), 5);
  const std::vector<Beat> all = beatsOf(list);
  const std::vector<Beat> front(all.begin(), all.begin() + 5);
  EXPECT_EQ(front, (std::vector<Beat>{
                       {-300, 0, 0, -1}, {-200, 1, 0, -1}, {-100, 2, 0, -1}, {0, 3, 0, -1},
                       {100, 0, 1, 0}}));
}

TEST(BeatListTest, EvenDivisionAddsWholeBarsUnlessExact) {
  struct Case {
    uint8_t exact;
    std::vector<int> samples;
  };
  // The stretch from 400 to 1200 follows beats of 100. Without the exact mark it takes 800 / 100 =
  // 8 beats, two bars; with it, it stays one bar of four beats of 200, and the extension carries
  // on with 200 up to 2000.
  const Case cases[] = {
      {0, every(0, 1600, 100)},  // 800 samples hold 8 beats of the previous length
      {1, [] {
         auto v = every(0, 400, 100);
         for (int s : every(600, 2000, 200)) v.push_back(s);
         return v;
       }()},
  };
  for (const Case& c : cases) {
    CBeatList list;
    list.calcFromBarLines(1201, k44, {{0, 0, 0}, {400, 0, 1}, {1200, 0, c.exact}});
    EXPECT_EQ(samplesOf(list), c.samples) << int(c.exact);
  }
}

TEST(BeatListTest, StretchFromAThirdBeat) {
  CBeatList list;
  // The first line is beat 2, so only beats 2 and 3 lie before 200 and each is 200 / 2 = 100 long.
  // Bar 0 therefore starts at 200, not at the first fixed line.
  list.calcFromBarLines(1000, k44, {{0, 2, 0}, {200, 0, 1}});
  // Two beats in the first stretch; the beat before the bar line at 0
  // ... backwards to the bar line at -200.
  const std::vector<Beat> b = beatsOf(list);
  ASSERT_GE(b.size(), 5u);
  EXPECT_EQ(b[0], (Beat{-200, 0, 0, -1}));
  EXPECT_EQ(b[2], (Beat{0, 2, 1, -1}));
  EXPECT_EQ(b[3], (Beat{100, 3, 0, -1}));
  EXPECT_EQ(b[4], (Beat{200, 0, 1, 0}));
}

TEST(BeatListTest, PositionsAndSearch) {
  CBeatList list;
  list.calcFromBarLines(1000, k44, {{0, 0, 0}, {400, 0, 1}});
  // Positions are in whole notes relative to the given beat. Sample 350 is 3.5 quarters after beat
  // 0, so 3.5 / 4 = 0.875; sample 50 is 1.5 quarters before beat 2, so -0.375.
  EXPECT_DOUBLE_EQ(list.getBeatPos(0, 350, k44), 0.875);
  EXPECT_DOUBLE_EQ(list.getBeatPos(0, 400, k44), 1.0);
  EXPECT_DOUBLE_EQ(list.getBeatPos(2, 50, k44), -0.375);
  EXPECT_EQ(list.getSampleOfBeatPos(0, 0.875, k44), 350);
  // Positions beyond the row are clamped to its first and last beat, here 0 and 1200.
  EXPECT_EQ(list.getSampleOfBeatPos(0, -1.0, k44), 0);
  EXPECT_EQ(list.getSampleOfBeatPos(0, 99.0, k44), 1200);
  // Between two beats the later one is returned, on a beat that beat itself, and past the last
  // beat at 1200 the result is -1.
  EXPECT_EQ(list.findBeat(150), 2);
  EXPECT_EQ(list.findBeat(200), 2);
  EXPECT_EQ(list.findBeat(1201), -1);

  std::vector<double> sub;
  // Beats 1 and 3 lie at 100 and 300, and both ends count, hence 201 entries. Each holds the
  // distance from beat 1 in whole notes: 50 samples are half a quarter, 0.125.
  list.getSubdivisionSamples(1, 3, k44, sub);
  ASSERT_EQ(sub.size(), 201u);
  EXPECT_DOUBLE_EQ(sub[0], 0.0);
  EXPECT_DOUBLE_EQ(sub[50], 0.125);
  EXPECT_DOUBLE_EQ(sub[150], 0.375);
  EXPECT_DOUBLE_EQ(sub[200], 0.5);
  // An empty span still yields its starting point, and the 201 older entries are replaced.
  list.getSubdivisionSamples(3, 3, k44, sub);
  EXPECT_EQ(sub, std::vector<double>{0.0});

  CBeatList empty;
  EXPECT_EQ(empty.findBeat(0), -1);
  EXPECT_EQ(empty.getSampleOfBeatPos(0, 1.0, k44), 0);
  EXPECT_EQ(empty.getBeatPos(0, 10, k44), 0.0);
}

TEST(BeatListTest, UnusableLinesAndTimeSignaturesAreDropped) {
  struct Case {
    const char* what;
    CTimeSignature ts;
    std::vector<CFixedBarLine> lines;
    bool allUsed;
    std::vector<int32_t> kept;
  };
  // Each line is compared with the last one kept, so 800 still counts after 300 was dropped.
  // Samples must lie in 0 to 999 and beats in 0 to numerator - 1. An unusable time signature drops
  // every line.
  const Case cases[] = {
      {"valid", k44, {{0, 0, 0}, {400, 0, 0}}, true, {0, 400}},
      {"not ascending", k44, {{0, 0, 0}, {400, 0, 0}, {400, 1, 0}, {300, 0, 0}, {800, 0, 0}},
       false, {0, 400, 800}},
      {"outside", k44, {{-1, 0, 0}, {0, 0, 0}, {400, 0, 0}, {1000, 0, 0}}, false, {0, 400}},
      {"beat", k44, {{0, 0, 0}, {200, 4, 0}, {300, -1, 0}, {400, 3, 0}}, false, {0, 400}},
      {"numerator", {33, 4}, {{0, 0, 0}, {400, 0, 0}}, false, {}},
      {"denominator", {4, 6}, {{0, 0, 0}, {400, 0, 0}}, false, {}},
      {"zero", {0, 0}, {{0, 0, 0}, {400, 0, 0}}, false, {}},
  };
  for (const Case& c : cases) {
    std::vector<CFixedBarLine> kept;
    EXPECT_EQ(CBeatList::filterFixedBarLines(1000, c.ts, c.lines, kept), c.allUsed) << c.what;
    std::vector<int32_t> samples;
    for (const CFixedBarLine& l : kept) samples.push_back(l.sample);
    EXPECT_EQ(samples, c.kept) << c.what;
    CBeatList even, tracked;
    // Both calculations must report dropped lines just as the filter does, even with a silent
    // curve.
    EXPECT_EQ(even.calcFromBarLines(1000, c.ts, c.lines), c.allUsed) << c.what;
    EXPECT_EQ(tracked.calcBeats(1000, c.ts, c.lines, std::vector<double>(1000, 0.0), 1.1,
                                &CBeatRecog::distFunc1, 1.1, 1.5, 80),
              c.allUsed)
        << c.what;
    // A single line gives no bar length, so fewer than two kept lines leave the list empty.
    EXPECT_EQ(even.beats.empty(), c.kept.size() < 2) << c.what;
  }
}

TEST(BeatListTest, ExtremeButValidLinesEnd) {
  // Thirty-two beats in one sample, then a long stretch: the even division
  // keeps adding bars of that tiny length, and both extensions must end.
  CBeatList list;
  const CTimeSignature t{32, 32};
  list.calcFromBarLines(3000, t, {{1000, 0, 0}, {1001, 0, 0}, {2999, 0, 0}});
  // The bars are one sample long: 1998 of them fill the stretch from 1001 to 2999 and about 1000
  // more lead back to 0, with 32 beats each.
  EXPECT_GT(list.getNumBeats(), 32 * 2000);
  EXPECT_LE(list.beats.front().sample, 0);
  EXPECT_GE(list.beats.back().sample, 3000);
  list.calcBeats(3000, t, {{1000, 0, 0}, {1001, 0, 0}, {2999, 0, 0}},
                 std::vector<double>(3000, 1.0), 1.1, &CBeatRecog::distFunc1, 1.1, 1.5, 80);
  EXPECT_GE(list.beats.back().sample, 3000);
}

// Onsets of a piece whose bar lines are `bars`: 1.0 at the bar lines, 0.6
// at the inner beats, a little noise everywhere.
std::vector<double> onsetsOf(const std::vector<int>& bars, int n) {
  // The fixed seed gives the same noise on each run, so the tracking results are repeatable.
  seedRandom(7);
  std::vector<double> o(n);
  for (double& x : o) x = 0.1 * random01();
  for (size_t i = 0; i + 1 < bars.size(); ++i)
    for (int k = 0; k < 4; ++k) {
      // Rounded from the exact quarter of the bar, so errors do not add up: a bar from 30 to 110
      // has its beats at 30, 50, 70 and 90.
      const int s = bars[i] + roundToInt(k * (bars[i + 1] - bars[i]) / 4.0);
      // The bar lines may begin before 0 or end past the curve; such beats are left out.
      if (s >= 0 && s < n) o[s] += k == 0 ? 1.0 : 0.6;
    }
  // The last bar line starts no bar in the loop above, so it gets its weight here. bars must not
  // be empty.
  if (bars.back() < n) o[bars.back()] += 1.0;
  return o;
}

std::vector<int> barLinesOf(const CBeatList& list) {
  std::vector<int> out;
  for (const CBeatEntry& e : list.beats)
    if (e.beat == 0) out.push_back(e.sample);
  return out;
}

TEST(BeatListTest, EvenDivisionWhenTheOnsetCurveIsShort) {
  const std::vector<CFixedBarLine> lines{{0, 0, 0}, {400, 0, 0}, {1200, 0, 0}};
  CBeatList even, tracked;
  even.calcFromBarLines(1500, k44, lines);
  // A curve that does not cover all 1500 samples, even by one, is not used. The call still returns
  // true, because that result speaks only of the lines.
  for (const std::vector<double>& curve : {std::vector<double>{}, std::vector<double>(1499, 1.0)}) {
    EXPECT_TRUE(tracked.calcBeats(1500, k44, lines, curve, 1.1, &CBeatRecog::distFunc1, 1.1,
                                  1.5, 80));
    EXPECT_EQ(beatsOf(tracked), beatsOf(even)) << curve.size();
  }
}

TEST(BeatListTest, TwoFixedLinesTrackOnlyOutside) {
  // Bars of 90 in the music, but the user's single bar says 80: the stretch
  // between is divided evenly, outside the tracking follows the music.
  std::vector<int> truth{-70};
  while (truth.back() < 1500) truth.push_back(truth.back() + 90);
  // The music has a bar line at -70 + 3 * 90 = 200, like the first fixed line, but its next one is
  // at 290, not at 280.
  const std::vector<double> o = onsetsOf(truth, 1500);
  CBeatList list;
  list.calcBeats(1500, k44, {{200, 0, 0}, {280, 0, 0}}, o, 1.1, &CBeatRecog::distFunc1, 1.1,
                 1.5, 80);
  const std::vector<Beat> b = beatsOf(list);
  const int at200 = list.findBeat(200);
  ASSERT_GE(at200, 0);
  for (int k = 0; k <= 4; ++k) EXPECT_EQ(b[at200 + k].sample, 200 + 20 * k);
  const std::vector<int> bars = barLinesOf(list);
  // The tracking needs a bar or two to move from 80 to 90.
  for (int s : bars)
    if (s > 500 && s < 1400) {
      // Distance to the nearest true bar line. For s = 561, 631 / 90 rounds to 7, the true line is
      // -70 + 630 = 560, and d is 1.
      const int d = s - (-70 + 90 * roundToInt((s + 70) / 90.0));
      EXPECT_LE(std::abs(d), 2) << s;
    }
}

TEST(BeatListTest, TrackingBeforeTheFirstLineFromAnInnerBeat) {
  // Bars of 80 at 30 + 80 k; the first fixed line is the third beat of the
  // bar at 110, the second the next bar line.
  std::vector<int> truth{30};
  while (truth.back() < 1000) truth.push_back(truth.back() + 80);
  CBeatList list;
  // Two beats in 40 samples make a bar of 80, the length the tracking to the left starts from.
  list.calcBeats(1000, k44, {{150, 2, 0}, {190, 0, 0}}, onsetsOf(truth, 1000), 1.1,
                 &CBeatRecog::distFunc1, 1.1, 1.5, 80);
  std::vector<int> before;
  // 110 starts the bar that holds the first fixed line, 30 is one tracked bar further left. Bar
  // lines before sample 0 are left out.
  for (int s : barLinesOf(list))
    if (s >= 0 && s < 190) before.push_back(s);
  EXPECT_EQ(before, (std::vector<int>{30, 110}));
  const CBeatEntry& third = list.beats[list.findBeat(150)];
  EXPECT_EQ(third.beat, 2);
  EXPECT_EQ(third.fixed, 1);
}

TEST(BeatListTest, ExactEndIsNeverTracked) {
  std::vector<int> truth{0};
  while (truth.back() < 1500) truth.push_back(truth.back() + 90);
  const std::vector<double> o = onsetsOf(truth, 1500);
  // Fourteen bars of 80 would fit between 80 and 1200, but the exact mark on the last line forbids
  // added bars, whatever the curve says.
  const std::vector<CFixedBarLine> lines{{0, 0, 0}, {80, 0, 0}, {1200, 0, 1}};
  CBeatList list, even;
  list.calcBeats(1500, k44, lines, o, 1.1, &CBeatRecog::distFunc1, 1.1, 1.5, 80);
  // Without added bars: four beats of 280 between 80 and 1200.
  const int i = list.findBeat(80);
  ASSERT_GE(i, 0);
  const std::vector<Beat> b = beatsOf(list);
  EXPECT_EQ(b[i + 1].sample, 360);
  EXPECT_EQ(b[i + 4].sample, 1200);
  even.calcFromBarLines(1500, k44, lines);
  EXPECT_EQ(even.beats[even.findBeat(80) + 1].sample, 360);
}

// Tracked bar lines between the second and third fixed line against the
// truth; the first and the last bar line of the truth are fixed.
void expectTracked(const std::vector<int>& truth, int sampleCount) {
  const std::vector<double> o = onsetsOf(truth, sampleCount);
  // The first two lines set the starting bar length. The last one has no exact mark, so the long
  // stretch before it may take as many bars as the tracking finds.
  const std::vector<CFixedBarLine> lines{{truth[0], 0, 0}, {truth[1], 0, 0}, {truth.back(), 0, 0}};
  CBeatList list;
  // ASSERT_TRUE leaves only this helper, which must return void for it; the calling test goes on.
  ASSERT_TRUE(list.calcBeats(sampleCount, k44, lines, o, 1.1, &CBeatRecog::distFunc1, 1.1, 1.5, 80));
  std::vector<int> found;
  for (int s : barLinesOf(list))
    if (s >= truth[0] && s <= truth.back()) found.push_back(s);
  // The counts must agree first, or one missing bar would shift all later pairs.
  ASSERT_EQ(found.size(), truth.size());
  for (size_t i = 0; i < truth.size(); ++i) EXPECT_NEAR(found[i], truth[i], 2) << i;
}

TEST(BeatListTest, TrackingFollowsTempoDriftAndRitardando) {
  std::vector<int> drift{10};
  // Bar lengths grow evenly from 80 to 80 * 1.05 = 84 over the thirty bars.
  for (int i = 0; i < 30; ++i) drift.push_back(drift.back() + roundToInt(80 * (1 + 0.05 * i / 29)));
  expectTracked(drift, drift.back() + 200);

  std::vector<int> rit{10};
  double len = 80;
  for (int i = 0; i < 24; ++i) {
    // Fourteen bars of 80, then ten that each grow by 4 %, up to about 118. len stays unrounded,
    // so the growth is not distorted.
    if (i >= 14) len *= 1.04;
    rit.push_back(rit.back() + roundToInt(len));
  }
  expectTracked(rit, rit.back() + 200);
}

TEST(FixedBarLineTest, ArchiveBytesAndTruncation) {
  CFixedBarLine l{1234, 2, 1};
  const Bytes bytes = store([&](CArchive& ar) { l.serialize(ar); });
  EXPECT_EQ(bytes, ByteWriter().i32(1).i32(1234).i32(2).u8(1).get());
  CFixedBarLine back;
  // A first integer of 7 instead of 1 is accepted, and the fields after it are read the same way.
  EXPECT_TRUE(load(ByteWriter().i32(7).i32(1234).i32(2).u8(1).get(),
                   [&](CArchive& ar) { back.serialize(ar); }));
  EXPECT_EQ(back, l);
  expectEveryPrefixRefused(bytes, CFixedBarLine{5, 1, 0},
                           [](CArchive& ar, CFixedBarLine& t) { t.serialize(ar); });
}

}  // namespace
