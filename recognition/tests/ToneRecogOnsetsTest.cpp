/*
 * Checks the first step of tone recognition, which finds onsets for 88 semitones over a range of
 * samples. Most whole-step tests place tones in both the spectrum and the carpet, then read the
 * per-semitone results that step 1 leaves in the recognizer. Carpet cells become level and onset
 * sums; candidates carry bit 0x80, may move in time, and are confirmed by bit 0x01 as an onset and
 * by bit 0x02 as a reattack. Results are indexed by semitone, then by sample counted from the
 * start of the range. The later tests call peak marking, smoothing, refinement and the rise tests
 * directly on hand-made curves.
 */
#include "recognition/ToneRecog.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "audio/PitchMath.h"
#include "framework/BackgrWorkProt.h"
#include "framework/FastMath.h"
#include "recognition/ToneExtractParam.h"
#include "recognition/tests/CarpetTestUtil.h"

namespace {

// Semitone p covers the fine cells 10 * p to 10 * p + 9, so 39 owns cells 390 to 399.
constexpr int kSemitone = 39;  // MIDI 60
constexpr int kSamples = 80;

// Sets the carpet cell at tuned fine cell c of sample s (cells kept in
// ascending pitch order) with a harmonic structure.
void setCell(CToneCarpet& carpet, int s, int c, uint8_t level, uint8_t onset) {
  CToneCarpetCell cell;
  cell.level[0] = cell.level[1] = level;
  cell.onsetLevel[0] = cell.onsetLevel[1] = onset;
  COTStructure h;
  h.setHarmonicSeries();
  cell.otCode.encode(COTStructure::normalizeNorm(h));
  cell.pitchIndex = static_cast<int16_t>(c);
  auto& cells = carpet.getSample(s).getCells();
  // The search stops at the first cell not below c, which is either the cell to replace or the
  // place to insert. This keeps the list sorted with one cell per pitch, so calls may come in any
  // order.
  auto it = std::find_if(cells.begin(), cells.end(),
                         [&](const CToneCarpetCell& x) { return x.pitchIndex >= c; });
  if (it != cells.end() && it->pitchIndex == c)
    *it = cell;
  else
    cells.insert(it, cell);
}

struct OnsetProject : CarpetProject {
  explicit OnsetProject(bool stereo = false, int samples = kSamples) {
    left = makeFFTSpectrum(samples);
    if (stereo) right = makeFFTSpectrum(samples);
    bind();
  }
  // A tone of MIDI 21 + p from sample `from` on: its harmonics in the
  // spectrum, its carpet cell at fine offset 5 with an onset over 5 samples.
  void addTone(int p, int from, double ampl = 0.5) {
    // The harmonics go into the left spectrum only, while setCell writes the levels of both
    // channels. Tones add up in the spectrum, so several calls can overlap.
    const double f0 = pitchToFrq(440.0, 21 + p);
    for (int s = from; s < left->getSampleCount(); ++s) {
      addHarmonicTone(*left, left->getSample(s), f0, ampl);
      // Onset code 127 is level 0: the tone sounds on, but its onset level ends after five
      // samples.
      setCell(carpet, s, 10 * p + 5, encodeLevel(ampl), s < from + 5 ? encodeLevel(ampl) : 127);
    }
  }
  CToneExtractParam params;
};

bool anyFlag(const std::vector<std::vector<uint8_t>>& flags, uint8_t bit) {
  for (const auto& row : flags)
    for (uint8_t f : row)
      if (f & bit) return true;
  return false;
}

TEST(OnsetAnalysis, SumsTakeTheNoiseWindowsMinimumAndTheLevelWeightedFineOffset) {
  OnsetProject p;
  p.params.noiseSamples = 4;
  const uint8_t lv = encodeLevel(0.4), on = encodeLevel(0.3);
  // With a window of four, the value at t is the minimum over t..t+3. Window 10..13 is full; 9..12
  // starts without a cell and 11..14 ends with a silent onset, so only sample 10 keeps a sum.
  for (int s = 10; s <= 13; ++s) setCell(p.carpet, s, 10 * kSemitone + 2, lv, on);
  setCell(p.carpet, 14, 10 * kSemitone + 2, lv, 127);
  for (int s = 10; s <= 14; ++s) setCell(p.carpet, s, 10 * kSemitone + 4, lv, 127);
  // The last sample: its window holds only itself.
  setCell(p.carpet, kSamples - 1, 10 * kSemitone + 7, lv, on);
  // Step 1 returns 1 when it has run to the end and 0 when it was stopped.
  ASSERT_EQ(p.recog.toneRecog_step1(p.params, -1, 0, kSamples - 1, nullptr), 1);

  const float unit = static_cast<float>(0.35 * decodeLevel(on));
  EXPECT_EQ(p.recog.onsetSums[kSemitone][9], 0.0f);
  EXPECT_FLOAT_EQ(p.recog.onsetSums[kSemitone][10], unit);
  EXPECT_EQ(p.recog.onsetSums[kSemitone][11], 0.0f);
  EXPECT_FLOAT_EQ(p.recog.onsetSums[kSemitone][kSamples - 1], unit);
  // Each cell counts with the factor 0.35, so two cells of the same level give 0.7 times that
  // level.
  EXPECT_FLOAT_EQ(p.recog.levelSums[kSemitone][12], static_cast<float>(0.7 * decodeLevel(lv)));
  EXPECT_EQ(p.recog.fineOffsets[kSemitone][12], 3);  // midway between offsets 2 and 4
  EXPECT_EQ(p.recog.fineOffsets[kSemitone][kSamples - 1], 7);
  // Without any level there is nothing to average, and the offset falls back to 5, the middle of
  // the semitone.
  EXPECT_EQ(p.recog.fineOffsets[kSemitone + 1][12], 5);  // no level

  // Minimum levels: 2 cells over the windows 10..13 and 11..14, 1 cell at
  // 14 (window 14..17 ends in silence), then smoothed.
  std::vector<float> raw(kSamples, 0.0f);
  // Windows starting at 12 and 13 reach sample 15, which has no cell, so their minimum is 0 as
  // well.
  raw[10] = raw[11] = static_cast<float>(0.7 * decodeLevel(lv));
  std::vector<float> expected = raw;
  CToneRecog::smoothRecogVector(expected);
  // The comparison stays well away from the last sample, whose own cell gives a level that raw
  // leaves out.
  for (int t = 5; t < 20; ++t) EXPECT_FLOAT_EQ(p.recog.minLevelSums[kSemitone][t], expected[t]) << t;
}

TEST(OnsetAnalysis, ToneOnsetIsFoundAtItsSemitoneOnly) {
  OnsetProject p;
  p.addTone(kSemitone, 30);
  ASSERT_EQ(p.recog.toneRecog_step1(p.params, -1, 0, kSamples - 1, nullptr), 1);
  EXPECT_EQ(p.recog.recogChannel, -1);
  int onset = -1;
  for (int t = 0; t < kSamples; ++t)
    if (p.recog.onsetFlags[kSemitone][t] & 0x01) {
      EXPECT_EQ(onset, -1) << "second onset at " << t;
      onset = t;
    }
  // Refinement may move the candidate, so the onset only has to lie within two samples of the
  // start at 30.
  EXPECT_NEAR(onset, 30, 2);
  EXPECT_TRUE(p.recog.onsetFlags[kSemitone][onset] & 0x02);
  EXPECT_GT(p.recog.onsetRises[kSemitone][onset], 0.0f);
  for (int s = 0; s < 88; ++s)
    if (s != kSemitone) {
      // The whole byte must be 0, so other semitones may not even hold an unconfirmed candidate.
      for (int t = 0; t < kSamples; ++t) EXPECT_EQ(p.recog.onsetFlags[s][t], 0) << s << " " << t;
    }
}

TEST(OnsetAnalysis, RiseFactorsDecideTheConfirmation) {
  struct Case {
    // The factor 1e9 is out of reach, so it switches off one confirmation at a time and shows that
    // onsetRise governs bit 0x01 and reattackRise bit 0x02.
    double onsetRise, reattackRise;
    uint8_t bits;
  } cases[] = {{1.1, 1.5, 0x03}, {1e9, 1.5, 0x02}, {1.1, 1e9, 0x01}, {1e9, 1e9, 0x00}};
  for (const Case& c : cases) {
    OnsetProject p;
    p.addTone(kSemitone, 30);
    // The same pitch sounds quietly before, so that a rise is a finite factor.
    for (int s = 0; s < 30; ++s)
      addHarmonicTone(*p.left, p.left->getSample(s), pitchToFrq(440.0, 21 + kSemitone), 0.05);
    p.params.onsetRise = c.onsetRise;
    p.params.reattackRise = c.reattackRise;
    ASSERT_EQ(p.recog.toneRecog_step1(p.params, -1, 0, kSamples - 1, nullptr), 1);
    uint8_t bits = 0;
    for (uint8_t f : p.recog.onsetFlags[kSemitone]) bits |= f & 0x03;
    EXPECT_EQ(bits, c.bits) << c.onsetRise << " " << c.reattackRise;
    // A candidate keeps its mark even when neither test confirms it.
    EXPECT_TRUE(anyFlag(p.recog.onsetFlags, 0x80));
  }
}

TEST(OnsetAnalysis, ZeroRiseFactorsConfirmEveryCandidate) {
  OnsetProject p;
  p.addTone(kSemitone, 20);
  // A level that comes and goes gives candidates without any real rise.
  for (int s = 50; s < kSamples; s += 6) setCell(p.carpet, s, 10 * (kSemitone + 5), 200, 200);
  p.params.onsetRise = 0.0;
  p.params.reattackRise = 0.0;
  p.params.noiseSamples = 1;
  ASSERT_EQ(p.recog.toneRecog_step1(p.params, -1, 0, kSamples - 1, nullptr), 1);
  int candidates = 0;
  for (const auto& row : p.recog.onsetFlags)
    for (uint8_t f : row)
      if (f & 0x80) ++candidates;
  ASSERT_GT(candidates, 3);
  // Every candidate confirms both bits at its (possibly moved) time.
  for (int s = 0; s < 88; ++s) {
    int confirmed = 0, both = 0;
    // With both factors at 0 neither test can fail, so no time may carry just one of the two bits.
    for (uint8_t f : p.recog.onsetFlags[s]) {
      if (f & 0x03) ++confirmed;
      if ((f & 0x03) == 0x03) ++both;
    }
    EXPECT_EQ(confirmed, both) << s;
  }
}

TEST(OnsetAnalysis, RangesOfOneOrTwoSamplesHaveNoCandidates) {
  // A peak needs a neighbour on each side, so at least three samples are required. The range still
  // starts at the tone's first sample, to show that its length alone rules candidates out.
  for (int len : {1, 2}) {
    OnsetProject p;
    p.addTone(kSemitone, 30);
    ASSERT_EQ(p.recog.toneRecog_step1(p.params, -1, 30, 30 + len - 1, nullptr), 1);
    // The vectors cover just the analysed range, while recogFirst and recogLast keep absolute
    // sample numbers.
    ASSERT_EQ(p.recog.onsetFlags[kSemitone].size(), size_t(len));
    EXPECT_FALSE(anyFlag(p.recog.onsetFlags, 0xFF)) << len;
    EXPECT_EQ(p.recog.recogFirst, 30);
    EXPECT_EQ(p.recog.recogLast, 30 + len - 1);
  }
}

TEST(OnsetAnalysis, ChannelChoiceAndStopRequest) {
  OnsetProject p(true);
  p.addTone(kSemitone, 30);
  ASSERT_EQ(p.recog.toneRecog_step1(p.params, 1, 0, kSamples - 1, nullptr), 1);
  EXPECT_EQ(p.recog.recogChannel, 1);

  OnsetProject mono;
  ASSERT_EQ(mono.recog.toneRecog_step1(mono.params, 0, 0, 9, nullptr), 1);
  // With one channel only, a request for channel 0 is stored as -1, the same as a request for no
  // particular channel.
  EXPECT_EQ(mono.recog.recogChannel, -1);

  CBackgrWorkProt prot(0);
  prot.setSubRange(0.2, 0.6);
  // The stop is requested before the call, so step 1 gives up early. It must still hand back the
  // caller's progress range of 0.2 to 0.6.
  prot.requestStop();
  EXPECT_EQ(mono.recog.toneRecog_step1(mono.params, -1, 0, kSamples - 1, &prot), 0);
  double a = 0, b = 0;
  prot.getSubRange(a, b);
  EXPECT_DOUBLE_EQ(a, 0.2);
  EXPECT_DOUBLE_EQ(b, 0.6);
}

// Step 1 splits the samples among threads: every count gives the same
// analysis, with onsets and noise windows across the threads' blocks of
// samples (64 each).
TEST(OnsetAnalysis, SameAnalysisOnEveryThreadCount) {
  constexpr int samples = 400;
  std::vector<std::unique_ptr<OnsetProject>> runs;
  for (int workers : {1, 3, 8}) {
    auto p = std::make_unique<OnsetProject>(false, samples);
    // The starts are chosen so that each onset's five samples cross a block boundary: 60..64 and
    // 61..65 cross 64, 126..130 crosses 128 and 190..194 crosses 192.
    p->addTone(kSemitone, 60);
    p->addTone(kSemitone + 7, 61, 0.3);
    p->addTone(kSemitone - 12, 190, 0.8);
    p->addTone(kSemitone + 3, 126, 0.2);
    p->recog.setStepWorkers(workers);
    ASSERT_EQ(p->recog.toneRecog_step1(p->params, -1, 0, samples - 1, nullptr), 1);
    runs.push_back(std::move(p));
  }
  const CToneRecog& one = runs[0]->recog;
  // Without a confirmed onset, the comparisons of flags and rises below could pass on empty
  // results.
  ASSERT_TRUE(anyFlag(one.onsetFlags, 0x01));
  for (size_t i = 1; i < runs.size(); ++i) {
    const CToneRecog& r = runs[i]->recog;
    // The floats are compared exactly, so splitting the work must not change even the order in
    // which values are added.
    EXPECT_EQ(r.onsetSums, one.onsetSums) << i;
    EXPECT_EQ(r.levelSums, one.levelSums) << i;
    EXPECT_EQ(r.minLevelSums, one.minLevelSums) << i;
    EXPECT_EQ(r.fineOffsets, one.fineOffsets) << i;
    EXPECT_EQ(r.onsetRises, one.onsetRises) << i;
    EXPECT_EQ(r.onsetFlags, one.onsetFlags) << i;
  }
}

TEST(OnsetAnalysis, SemitoneLevelAddsWeightedOvertoneBandsAndHalvesTwoChannels) {
  OnsetProject p(true);
  const double f0 = pitchToFrq(440.0, 21 + kSemitone);
  for (CWaveSpectrum* spec : {p.left.get(), p.right.get()})
    addHarmonicTone(*spec, spec->getSample(5), f0, 0.5);
  // One overtone is switched on at a time. The combined call must then equal the sum of the two
  // parts, which shows that bands are weighted separately and added.
  double w[16] = {};
  w[0] = 1.0;
  const double fundamental = p.recog.getSemitoneOTLevel(0, 0, 5, kSemitone, w);
  w[0] = 0.0;
  w[2] = 2.0;
  const double third = p.recog.getSemitoneOTLevel(0, 0, 5, kSemitone, w);
  w[0] = 1.0;
  EXPECT_GT(fundamental, 0.0);
  EXPECT_GT(third, 0.0);
  EXPECT_DOUBLE_EQ(p.recog.getSemitoneOTLevel(0, 0, 5, kSemitone, w), fundamental + third);
  // Both channels hold the same tone, so channels 0 and 1 together give the level of one alone;
  // adding them without halving would double it.
  EXPECT_DOUBLE_EQ(p.recog.getSemitoneOTLevel(0, 1, 5, kSemitone, w), fundamental + third);
  EXPECT_DOUBLE_EQ(p.recog.getSemitoneOTLevel(0, 0, 5, kSemitone, nullptr),
                   p.recog.getSemitoneOTLevel(1, 1, 5, kSemitone, nullptr));
  EXPECT_EQ(p.recog.getSemitoneOTLevel(0, 0, 6, kSemitone, nullptr), 0.0);
}

// ---- The pieces of the analysis --------------------------------------------

TEST(OnsetPeaks, PlateausBecomeOnePeakAtTheirSecondValue) {
  struct Case {
    std::vector<float> rises;
    std::vector<int> peaks;
  } cases[] = {
      {{0, 1, 1, 1, 0}, {2}},
      {{0, 1, 1, 0}, {2}},
      {{0, 3, 3, 3, 0}, {2}},  // 1e-7 is below the float resolution at 3
      {{0, 1, 2, 1, 0}, {2}},
      {{0, 0, 0, 0}, {}},
      {{-2, -1, -2}, {}},
      {{5, 1, 5}, {}},  // the ends are never peaks
      {{0, 1, 0, 2, 0}, {1, 3}},
  };
  // The cases also show that a peak must lie above zero: -1 between two values of -2 is not
  // marked, and neither is a flat run of zeros.
  for (Case& c : cases) {
    std::vector<uint8_t> flags;
    CToneRecog::markOnsetPeaks(c.rises, flags);
    ASSERT_EQ(flags.size(), c.rises.size());
    std::vector<int> peaks;
    for (size_t t = 0; t < flags.size(); ++t)
      if (flags[t] == 0x80) peaks.push_back(static_cast<int>(t));
    EXPECT_EQ(peaks, c.peaks);
  }
}

TEST(OnsetPeaks, SmoothingRenormalisesAtTheEnds) {
  std::vector<float> flat(9, 2.5f);
  // A constant curve stays constant up to both ends only if each value is divided by the weights
  // that actually fall inside the vector.
  CToneRecog::smoothRecogVector(flat);
  for (float v : flat) EXPECT_FLOAT_EQ(v, 2.5f);

  CDoubleVector g;
  // The window has seven weights with its centre at index 3. At element 0 the three on the left
  // fall outside, so the divisor is the sum of weights 3 to 6; element 3 already uses all seven.
  g.resize(7, 1, 2.0);
  std::vector<float> spike(9, 0.0f);
  spike[0] = 1.0f;
  CToneRecog::smoothRecogVector(spike);
  EXPECT_FLOAT_EQ(spike[0], static_cast<float>(g.get(3) / (g.get(3) + g.get(4) + g.get(5) + g.get(6))));
  EXPECT_FLOAT_EQ(spike[3], static_cast<float>(g.get(0) / (g.get(0) + g.get(1) + g.get(2) + g.get(3) +
                                                           g.get(4) + g.get(5) + g.get(6))));
  // Element 4 is four away from the spike, one more than the window reaches.
  EXPECT_EQ(spike[4], 0.0f);
}

TEST(OnsetRefinement, MovesToTheSteepestRiseInsideTheRange) {
  struct Case {
    int first, last, sAbs, step;  // the curve jumps from 0 to 1 at index step
    int expected;
  } cases[] = {
      {100, 200, 150, 22, 145},  // 5 samples earlier
      {100, 200, 150, 34, 157},
      {100, 200, 150, 27, 150},
      {100, 200, 102, 22, 102},  // 97 would leave the range
      {100, 200, 198, 32, 198},
      {100, 200, 150, -1, 150},  // no rise anywhere
  };
  OnsetProject p;
  for (const Case& c : cases) {
    p.recog.recogFirst = c.first;
    p.recog.recogLast = c.last;
    std::vector<double> curve(44, 0.0);
    if (c.step >= 0)
      for (int i = c.step; i < 44; ++i) curve[i] = 1.0;
    // Curve index 27 stands for sample sAbs, so a jump at index 22 means 150 - 5 = 145 and one at
    // 34 means 157. From 198, a jump at 32 would lead to 203, past the last sample 200, so the
    // onset stays where it is.
    EXPECT_EQ(p.recog.refineOnset(c.sAbs, 7, 3, curve, 27), c.expected) << c.sAbs << " " << c.step;
  }
}

TEST(OnsetRefinement, RiseTestsCompareShortAndLongMeans) {
  // 1.0 for i-20..i-11, 0.5 for i-10..i-1, `after` from i on.
  struct Case {
    double after;
    bool onset, reattack;
  } cases[] = {{0.8, true, false}, {1.2, true, true}, {0.5, false, false}, {1.13, true, true}};
  CToneExtractParam params;
  for (const Case& c : cases) {
    std::vector<double> curve(44, 0.0);
    const int i = 27;
    // Before index i the last ten values average 0.5 and the last twenty 0.75. A level of 0.8 is
    // 1.6 times the first but only about 1.07 times the second, so it passes as an onset and not
    // as a reattack; 1.13 is about 1.51 times the second and passes both.
    for (int k = i - 20; k < i - 10; ++k) curve[k] = 1.0;
    for (int k = i - 10; k < i; ++k) curve[k] = 0.5;
    for (int k = i; k < 44; ++k) curve[k] = c.after;
    EXPECT_EQ(CToneRecog::testOnsetRise(params, curve, i), c.onset) << c.after;
    EXPECT_EQ(CToneRecog::testReattackRise(params, curve, i), c.reattack) << c.after;
  }
  // Here 0 is compared with 0 times 0, so equality has to count as a rise. This is what lets zero
  // factors confirm every candidate.
  params.onsetRise = params.reattackRise = 0.0;
  std::vector<double> silent(44, 0.0);
  EXPECT_TRUE(CToneRecog::testOnsetRise(params, silent, 27));
  EXPECT_TRUE(CToneRecog::testReattackRise(params, silent, 27));
}

TEST(OnsetAnalysisDeathTest, BadCallsEndTheProgram) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  CToneExtractParam params;
  CToneRecog unbound;
  EXPECT_DEATH(unbound.toneRecog_step1(params, -1, 0, 0, nullptr), "toneRecog_step1 - Not init");
  // The ranges start before the first sample, end one past the last and run backwards, in that
  // order.
  const std::pair<int, int> ranges[] = {{-1, 5}, {0, kSamples}, {6, 5}};
  for (auto [s0, s1] : ranges) {
    OnsetProject p;
    EXPECT_DEATH(p.recog.toneRecog_step1(params, -1, s0, s1, nullptr),
                 "toneRecog_step1 - Invalid sample indices");
  }
}

}  // namespace
