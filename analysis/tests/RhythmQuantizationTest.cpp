/*
 * Checks how played tone times, in whole notes, are moved onto a notation grid. The quantize
 * helper builds even beats and matching sample positions, runs the quantization and returns starts
 * Q and ends E as exact fractions. Whole-note times choose the grid position, while sample
 * positions decide whether close tones form a chord. Fixed cases cover grids, rests, triplets and
 * settings per note; a random test then checks the limits that hold for the results.
 */
#include "analysis/RhythmQuantization.h"

#include "ScoreTestUtil.h"
#include "analysis/model/NoteDisplayConf.h"
#include "framework/NumericHelpers.h"
#include "recognition/ToneNote.h"

#include <gtest/gtest.h>

namespace {

using F = CFraction;

// startSample lets a test set the distance in samples apart from the notated distance, which the
// chord test needs.
struct Tone {
  double start, end;   // whole notes
  int startSample = -1;  // -1: derived from start
};

// Q holds the quantized starts and E the ends, one entry per tone in input order.
struct Result {
  std::vector<F> Q, E;
};

// One bar of a beat every 100 samples; sample times follow the beats.
Result quantize(const std::vector<Tone>& tones, CTimeSignature ts, CNoteDisplayConf conf,
                int bars = 1, const std::vector<CToneNote*>* notesIn = nullptr,
                double sampleDuration = 0.01) {
  const CBeatList beats = makeEvenBeats(ts.numerator, 100, bars);
  std::vector<int32_t> starts, ends;
  std::vector<double> st, et;
  for (const Tone& t : tones) {
    // A time in whole notes times the denominator is a count of beats, and each beat has 100
    // samples: 0.25 in 4/4 is beat 1, sample 100.
    starts.push_back(t.startSample >= 0 ? t.startSample
                                        : int32_t(t.start * ts.denominator * 100));
    ends.push_back(int32_t(t.end * ts.denominator * 100));
    st.push_back(t.start);
    et.push_back(t.end);
  }
  // Without notes, the vector holds one null pointer per tone, because its size must match the
  // tones; the voice's settings then apply.
  std::vector<CToneNote*> notes = notesIn ? *notesIn : std::vector<CToneNote*>(tones.size());
  Result r;
  quantizeToneRhythmTimes(beats, 0, ts.numerator * bars, starts, ends, st, et, notes, ts, conf,
                          sampleDuration, r.Q, r.E);
  return r;
}

// The default chordMinTime of 10000 ms is 1000 samples at 0.01 s each, longer than the bars in the
// fixed cases. Close tones there are thus never far enough apart to call for a finer grid.
CNoteDisplayConf conf(int grid, int smallestRest, int triplets, int chordMinTime = 10000) {
  CNoteDisplayConf c;
  c.grid = uint8_t(grid);
  c.smallestRest = uint8_t(smallestRest);
  c.triplets = uint8_t(triplets);
  c.chordMinTime = uint16_t(chordMinTime);
  return c;
}

void expectFractions(const std::vector<F>& got, const std::vector<F>& want, const char* what) {
  // A failed ASSERT leaves only this helper, which keeps the loop below from reading past the
  // shorter vector; the calling test goes on.
  ASSERT_EQ(got.size(), want.size()) << what;
  for (size_t i = 0; i < got.size(); ++i)
    EXPECT_TRUE(got[i] == want[i]) << what << "[" << i << "] = " << got[i].numerator() << "/"
                                   << got[i].denominator() << ", want " << want[i].numerator()
                                   << "/" << want[i].denominator();
}

TEST(RhythmQuantizationTest, Cases) {
  struct Case {
    const char* name;
    CTimeSignature ts;
    CNoteDisplayConf conf;
    std::vector<Tone> tones;
    std::vector<F> Q, E;
  };
  // In the first case 0.33 lies near 1/3, but a single tone makes no triplet, so it goes to the
  // nearest eighth: 0.33 * 8 = 2.64 gives 3/8, and the end 0.45 * 8 = 3.6 gives 4/8. In "onto the
  // range end", 0.98 would round to the closing bar line, where no tone may start, so it is placed
  // a 1/32 before it.
  const Case cases[] = {
      // Triplet position first, no group, then the plain grid.
      {"lone near-triplet", makeTimeSig(4, 4), conf(8, 8, 1), {{0.33, 0.45}},
       {F(3, 8)}, {F(1, 2)}},
      {"triplet eighths", makeTimeSig(4, 4), conf(8, 8, 1),
       {{0.0, 0.08}, {1.0 / 12, 0.16}, {1.0 / 6, 0.25}},
       {F(0, 1), F(1, 12), F(1, 6)}, {F(1, 12), F(1, 6), F(1, 4)}},
      // 5/8: the triplet unit is 1/24, so the group at 1/12 is too coarse. The
      // last tone is shorter than 1/32 and grows to it, then by the 1/32 gap.
      {"5/8 caps triplets", makeTimeSig(5, 8), conf(16, 16, 1),
       {{0.0, 0.05}, {1.0 / 12, 0.13}, {1.0 / 6, 0.2}},
       {F(0, 1), F(1, 16), F(3, 16)}, {F(1, 16), F(1, 8), F(1, 4)}},
      {"4/4 allows the same group", makeTimeSig(4, 4), conf(16, 16, 1),
       {{0.0, 0.05}, {1.0 / 12, 0.13}, {1.0 / 6, 0.2}},
       {F(0, 1), F(1, 12), F(1, 6)}, {F(1, 12), F(1, 6), F(1, 4)}},
      {"onto the range end", makeTimeSig(4, 4), conf(8, 8, 0), {{0.98, 1.0}},
       {F(31, 32)}, {F(1, 1)}},
      // No rests: a staccato tone lasts to the next start.
      {"no rests", makeTimeSig(4, 4), conf(8, 0, 0), {{0.0, 0.1}, {0.5, 0.6}},
       {F(0, 1), F(1, 2)}, {F(1, 2), F(1, 1)}},
      // 3/16 before the bar line: an eighth rest stays, the tone grows 1/16.
      {"gap shorter than rest", makeTimeSig(4, 4), conf(16, 8, 0), {{0.5, 0.8125}},
       {F(1, 2)}, {F(7, 8)}},
      {"whole bar tone", makeTimeSig(3, 4), conf(8, 8, 1), {{0.01, 0.74}},
       {F(0, 1)}, {F(3, 4)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Result r = quantize(c.tones, c.ts, c.conf);
    expectFractions(r.Q, c.Q, "Q");
    expectFractions(r.E, c.E, "E");
  }
}

TEST(RhythmQuantizationTest, ChordDistanceDecidesBetweenChordAndRefinement) {
  // 100 ms at 10 ms per sample: 10 samples.
  const CNoteDisplayConf c = conf(8, 8, 0, 100);
  // Both tones round to 0 on the eighth grid. Five samples apart is below the limit of 10, so they
  // stay a chord; 20 apart, the second is refined to 1/32, since 0.02 * 32 = 0.64 rounds to 1.
  const Result chord = quantize({{0.0, 0.25, 0}, {0.02, 0.25, 5}}, makeTimeSig(4, 4), c);
  expectFractions(chord.Q, {F(0, 1), F(0, 1)}, "Q");
  expectFractions(chord.E, {F(1, 4), F(1, 4)}, "E");
  const Result apart = quantize({{0.0, 0.25, 0}, {0.02, 0.25, 20}}, makeTimeSig(4, 4), c);
  expectFractions(apart.Q, {F(0, 1), F(1, 32)}, "Q");
  // Two tones that stay together even on the finest grid remain a chord.
  const Result finest = quantize({{0.0, 0.25, 0}, {0.001, 0.25, 20}}, makeTimeSig(4, 4), c);
  expectFractions(finest.Q, {F(0, 1), F(0, 1)}, "Q");
}

// Grids that never divide the bar, or that put positions on thirds without
// a triplet grid, still end.
TEST(RhythmQuantizationTest, UnusualGridsEnd) {
  // A bar of 5/64 is two and a half steps of the 1/32 grid. The minimum chord time 0 leaves no
  // distance that would excuse tones sharing a position.
  const Result sixtyFourths = quantize({{0.01, 0.05}, {0.03, 0.07}}, makeTimeSig(5, 64),
                                       conf(32, 32, 1, 0));
  EXPECT_EQ(sixtyFourths.Q.size(), 2u);
  const Result thirds = quantize({{0.3, 0.6}, {0.35, 0.9}}, makeTimeSig(4, 4), conf(3, 8, 1, 0));
  // On thirds both starts round to 1/3. On 1/24 they part: 0.3 * 24 = 7.2 gives 7 and 0.35 * 24 =
  // 8.4 gives 8, which is 1/3 again.
  expectFractions(thirds.Q, {F(7, 24), F(1, 3)}, "Q");
}

TEST(RhythmQuantizationTest, NoteSettingsOverrideTheVoice) {
  CToneNote fine(nullptr);
  fine.display.setGlobal();
  fine.display.grid = 32;
  CToneNote global(nullptr);
  global.display.setGlobal();
  const std::vector<CToneNote*> notes = {&fine, &global};
  // The voice's quarter grid would pull 0.03 to 0, but the first note's own 1/32 grid keeps it at
  // 1/32. The second note follows the voice: 0.53 goes to 1/2 and not to 17/32.
  const Result r = quantize({{0.03, 0.2}, {0.53, 0.7}}, makeTimeSig(4, 4), conf(4, 4, 0), 1,
                            &notes);
  expectFractions(r.Q, {F(1, 32), F(1, 2)}, "Q");
}

TEST(RhythmQuantizationTest, FindTripletGroupNeedsAllThreePositions) {
  const std::vector<F> full = {F(0, 1), F(1, 12), F(1, 6), F(1, 4)};
  F T;
  int first = -1, last = -1;
  // first and last are indices into the positions, both inclusive: 0..2 covers 0, 1/12 and 1/6.
  // Without a tone at 1/12 the group is refused.
  ASSERT_TRUE(findTripletGroup(full, 1, F(1, 12), F(1, 3), T, first, last));
  EXPECT_TRUE(T == F(1, 12));
  EXPECT_EQ(first, 0);
  EXPECT_EQ(last, 2);
  const std::vector<F> gap = {F(0, 1), F(1, 6), F(1, 4)};
  EXPECT_FALSE(findTripletGroup(gap, 1, F(1, 12), F(1, 3), T, first, last));
  // A switched-off triplet grid never finds a group.
  EXPECT_FALSE(findTripletGroup(full, 1, F(0, 1), F(1, 3), T, first, last));
}

// Random tones of every kind end, stay ordered within the range, and give
// ends after starts.
TEST(RhythmQuantizationTest, PropertyEndsAndStaysInRange) {
  // The fixed seed repeats the same tones on each run, so a failing round can be reproduced.
  seedRandom(20);
  const CTimeSignature sigs[] = {makeTimeSig(4, 4), makeTimeSig(3, 4), makeTimeSig(5, 8),
                                 makeTimeSig(6, 8), makeTimeSig(7, 16)};
  for (int round = 0; round < 300; ++round) {
    const CTimeSignature ts = sigs[round % 5];
    const int bars = 1 + round % 3;
    const double L = double(ts.numerator) / ts.denominator * bars;
    const int grids[] = {1, 2, 4, 8, 16, 32, 3, 6};
    const CNoteDisplayConf c =
        conf(grids[round % 8], (round / 8) % 2 ? 0 : 8, round % 2, int(random01() * 300));
    std::vector<Tone> tones;
    // n can be 0, so empty input is run as well.
    const int n = int(random01() * 12);
    double t = 0.0;
    for (int i = 0; i < n && t < L; ++i) {
      // Adding to t keeps the starts in ascending order, and the check below keeps them before the
      // range end.
      t += random01() * L / 6;
      if (t >= L) break;
      tones.push_back({t, std::min(L, t + random01() * L / 3)});
    }
    const Result r = quantize(tones, ts, c, bars, nullptr, 0.005);
    for (size_t i = 0; i < tones.size(); ++i) {
      EXPECT_GE(r.Q[i].toDouble(), 0.0);
      // A start must lie strictly before the range end, while an end may fall on it; the small
      // tolerance only covers the conversion to double.
      EXPECT_LT(r.Q[i].toDouble(), L);
      EXPECT_GT(r.E[i], r.Q[i]);
      EXPECT_LE(r.E[i].toDouble(), L + 1e-12);
    }
  }
}

TEST(RhythmQuantizationDeathTest, BadArguments) {
  const CBeatList beats = makeEvenBeats(4, 100, 1);
  std::vector<F> Q, E;
  const std::vector<int32_t> one = {0};
  const std::vector<double> t = {0.0};
  const std::vector<CToneNote*> notes = {nullptr};
  // The first call has matching vectors but an empty beat range, the second a valid range but no
  // end for its one start. Each must stop with its own message.
  EXPECT_DEATH(quantizeToneRhythmTimes(beats, 0, 0, one, one, t, t, notes, makeTimeSig(4, 4),
                                       CNoteDisplayConf(), 0.01, Q, E),
               "Invalid beat indices");
  EXPECT_DEATH(quantizeToneRhythmTimes(beats, 0, 4, one, {}, t, t, notes, makeTimeSig(4, 4),
                                       CNoteDisplayConf(), 0.01, Q, E),
               "Invalid vector sizes");
}

}  // namespace
