#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "analysis/model/KeyRecog.h"
#include "audio/PitchMath.h"
#include "framework/BackgrWorkProt.h"
#include "framework/FastMath.h"
#include "recognition/tests/CarpetTestUtil.h"

namespace {

// The pitches of a tone tuned `deviation` semitones off, at a fine cell of
// the 440 Hz scale: the nearest cell.
int tunedCell(int midi, double deviation) { return fineCellOf(midi + deviation); }

// ---- Standard pitch -----------------------------------------------------------

TEST(StdPitchEstimate, TonesOffTheGridGiveTheirTuning) {
  struct Case {
    const char* name;
    std::vector<int> cells;  // one sample each, every tone of the sample
    double expectedMean;     // semitones from the grid
  };
  const Case cases[] = {
      // All tones 0.25 above their semitone (cell centre x.x5 + 0.2).
      {"sharp", {tunedCell(60, 0.25), tunedCell(64, 0.25), tunedCell(67, 0.25)}, 0.25},
      // A single cell a tone lies in one bucket in several trials; of equal
      // spreads the first trial (shift -5) wins, which reads a flat tone as
      // sharp of the semitone below: the tuning is known modulo a semitone.
      {"flat", {tunedCell(57, -0.35), tunedCell(62, -0.35)}, 0.65},
      // Tones smeared over three cells (60.85 .. 61.05): the first trials
      // split them between two buckets, the first that does not wins.
      {"split", {403, 404, 405, 453, 454, 455}, -0.05},
  };
  for (const Case& c : cases) {
    HandCarpet h(3);
    for (int s = 0; s < 3; ++s)
      for (int p : c.cells) h.add(s, carpetCellAt(p, 0.5));
    double frq = 0.0, spread = -1.0;
    ASSERT_EQ(h.recog.calcStdPitchFrq(-1, 0, 2, &frq, &spread, nullptr), 0) << c.name;
    // Cell pitches are x.x5: the mean lies within a twentieth of the truth.
    EXPECT_NEAR(frqFactorToSemitones(frq / 440.0), c.expectedMean, 0.051) << c.name;
    EXPECT_NEAR(spread, 0.0, 0.051) << c.name;
  }
}

TEST(StdPitchEstimate, WeightsFollowTheChannelLevels) {
  // Two tones of one bucket: the louder channel-0 cell pulls the mean up.
  HandCarpet h(1, 440.0, 2);
  CToneCarpetCell lo = carpetCellAt(fineCellOf(60.0) - 2, 0.1), hi = carpetCellAt(fineCellOf(60.0) + 2, 0.9);
  lo.level[1] = encodeLevel(0.9);
  hi.level[1] = encodeLevel(0.1);
  h.add(0, lo);
  h.add(0, hi);
  double f0 = 0, f1 = 0, s = 0;
  ASSERT_EQ(h.recog.calcStdPitchFrq(0, 0, 0, &f0, &s, nullptr), 0);
  ASSERT_EQ(h.recog.calcStdPitchFrq(1, 0, 0, &f1, &s, nullptr), 0);
  EXPECT_GT(f0, 440.0);
  EXPECT_LT(f1, 440.0);
}

TEST(StdPitchEstimate, NoEnergyOrCancelLeavesOutputs) {
  HandCarpet h(4);
  h.add(1, carpetCellAt(300, 0.0));  // a present cell without level
  double frq = 123.0, spread = 4.0;
  EXPECT_EQ(h.recog.calcStdPitchFrq(-1, 0, 3, &frq, &spread, nullptr), 1);
  EXPECT_EQ(frq, 123.0);
  EXPECT_EQ(spread, 4.0);

  h.add(2, carpetCellAt(300, 0.5));
  CBackgrWorkProt prot;
  prot.requestStop();
  EXPECT_EQ(h.recog.calcStdPitchFrq(-1, 0, 3, &frq, &spread, &prot), 2);
  EXPECT_EQ(frq, 123.0);
  EXPECT_EQ(spread, 4.0);
}

TEST(StdPitchEstimate, EnergyOnlyAtTheEdgesOfTheScaleIsNoData) {
  // A trial that moves every cell off the scale has no entries: result 1.
  for (int p : {0, 4, 876, 879}) {
    HandCarpet h(1);
    h.add(0, carpetCellAt(p, 0.5));
    double frq = 1.0, spread = 1.0;
    EXPECT_EQ(h.recog.calcStdPitchFrq(-1, 0, 0, &frq, &spread, nullptr), 1) << p;
    EXPECT_EQ(frq, 1.0);
  }
  HandCarpet h(1);
  h.add(0, carpetCellAt(5, 0.5));
  h.add(0, carpetCellAt(874, 0.5));
  double frq = 1.0, spread = 1.0;
  EXPECT_EQ(h.recog.calcStdPitchFrq(-1, 0, 0, &frq, &spread, nullptr), 0);
}

// ---- Key -----------------------------------------------------------------------

// Cells of the given MIDI pitches at their grid centre, one sample each chord.
void addChords(HandCarpet& h, const std::vector<std::vector<int>>& chords) {
  for (size_t s = 0; s < chords.size(); ++s) {
    std::vector<int> cells;
    for (int m : chords[s]) cells.push_back(fineCellOf(m));
    std::sort(cells.begin(), cells.end());
    for (int p : cells) h.add(static_cast<int>(s), carpetCellAt(p, 0.5));
  }
}

TEST(KeyEstimate, CadencesOnTheTunedScale) {
  const std::vector<std::vector<int>> cMajor = {{48, 60, 64, 67}, {53, 60, 65, 69},
                                                {55, 59, 62, 67}, {48, 60, 64, 67}};
  const std::vector<std::vector<int>> aMinor = {{45, 57, 60, 64}, {50, 57, 62, 65},
                                                {52, 56, 59, 64}, {45, 57, 60, 64}};
  struct Case {
    const char* name;
    double stdPitch;
    const std::vector<std::vector<int>>& chords;
    CKeyInfo expected;
  };
  const Case cases[] = {
      {"C major", 440.0, cMajor, {0, 0}},
      {"a minor", 440.0, aMinor, {1, 0}},
      // Tuned a semitone low, the same sounds are a semitone higher notes.
      {"Db major", 440.0 / semitonesToFrqFactor(1.0), cMajor, {0, -5}},
      {"bb minor", 440.0 / semitonesToFrqFactor(1.0), aMinor, {1, -5}},
  };
  for (const Case& c : cases) {
    HandCarpet h(4, c.stdPitch);
    addChords(h, c.chords);
    std::vector<CKeyInfo> keys;
    std::vector<double> scores;
    ASSERT_EQ(h.recog.calcKey(-1, 0, 3, 3, keys, scores, nullptr), 0) << c.name;
    ASSERT_EQ(keys.size(), 3u) << c.name;
    EXPECT_EQ(keys[0], c.expected) << c.name << ": " << getKeyText(keys[0]);
    EXPECT_EQ(scores[0], 1.0);
    EXPECT_LE(scores[1], 1.0);
    EXPECT_LE(scores[2], scores[1]);
  }
}

TEST(KeyEstimate, FewerKeysThanAskedWhenFewScore) {
  HandCarpet h(1);
  h.add(0, carpetCellAt(fineCellOf(60), 0.5));  // C alone
  std::vector<CKeyInfo> keys;
  std::vector<double> scores;
  ASSERT_EQ(h.recog.calcKey(-1, 0, 0, 26, keys, scores, nullptr), 0);
  EXPECT_LT(keys.size(), 26u);
  EXPECT_GT(keys.size(), 1u);
  EXPECT_EQ(keys.size(), scores.size());
  EXPECT_EQ(scores[0], 1.0);
}

TEST(KeyEstimate, EmptyRangeAndCancelEmptyTheOutputs) {
  HandCarpet h(3);
  h.add(2, carpetCellAt(fineCellOf(60), 0.5));
  std::vector<CKeyInfo> keys = {{1, 3}};
  std::vector<double> scores = {0.5};
  EXPECT_EQ(h.recog.calcKey(-1, 0, 1, 2, keys, scores, nullptr), 1);
  EXPECT_TRUE(keys.empty());
  EXPECT_TRUE(scores.empty());

  keys = {{1, 3}};
  scores = {0.5};
  CBackgrWorkProt prot;
  prot.requestStop();
  EXPECT_EQ(h.recog.calcKey(-1, 0, 2, 2, keys, scores, &prot), 2);
  EXPECT_TRUE(keys.empty());
  EXPECT_TRUE(scores.empty());
}

// ---- Pitch curve ------------------------------------------------------------------

TEST(PitchCurve, LoudestCellPerSampleRelativeToTheTuning) {
  for (double stdPitch : {440.0, 442.0, 432.0}) {
    HandCarpet h(4, stdPitch);
    h.add(0, carpetCellAt(300, 0.2, COTStructure(), 0.1));
    h.add(0, carpetCellAt(310, 0.5, COTStructure(), 0.3));  // first of the equal levels
    h.add(0, carpetCellAt(320, 0.5, COTStructure(), 0.4));
    h.add(1, carpetCellAt(500, 0.0));  // only a silent cell
    h.add(3, carpetCellAt(0, 0.7, COTStructure(), 0.7));
    std::vector<double> levels = {9}, onsets, pitches(10, 9.0);
    ASSERT_TRUE(h.recog.calcPitchCurve(-1, 0, 3, levels, onsets, pitches));
    ASSERT_EQ(levels.size(), 4u);
    ASSERT_EQ(onsets.size(), 4u);
    ASSERT_EQ(pitches.size(), 4u);
    const double shift = frqFactorToSemitones(stdPitch / 440.0);
    EXPECT_NEAR(levels[0], 0.5, 0.01);
    EXPECT_NEAR(onsets[0], 0.3, 0.01);
    EXPECT_NEAR(pitches[0], 51.55 - shift, 1e-9) << stdPitch;
    for (size_t j : {1u, 2u}) {
      EXPECT_EQ(levels[j], 0.0);
      EXPECT_EQ(onsets[j], 0.0);
      EXPECT_EQ(pitches[j], 0.0);
    }
    EXPECT_NEAR(pitches[3], 20.55 - shift, 1e-9);
  }
}

TEST(PitchCurve, RangeWithoutLevelsIsFalse) {
  HandCarpet h(3);
  h.add(1, carpetCellAt(300, 0.0));
  std::vector<double> l, o, p;
  EXPECT_FALSE(h.recog.calcPitchCurve(0, 0, 2, l, o, p));
  EXPECT_EQ(l, std::vector<double>(3, 0.0));
  EXPECT_EQ(p, std::vector<double>(3, 0.0));
}

// ---- Smoothed overtone structure ----------------------------------------------------

TEST(CarpetSmoothedOT, GaussWindowOverElevenCells) {
  // Cells at P-6 .. P+6 in steps of one, overtone (offset + 6) each: the
  // result shows every cell's weight.
  const int P = 400;
  HandCarpet h(1);
  for (int d = -6; d <= 6; ++d) h.add(0, carpetCellAt(P + d, 1.0, unitOT(d + 6)));
  COTStructure out;
  int found = 0;
  h.recog.getCarpetSmoothedOT(-1, 0, P, out, CToneRecog::noCellHint, &found);
  EXPECT_EQ(out[0], 0.0);   // 6 below
  EXPECT_EQ(out[12], 0.0);  // 6 above
  double sum = 0.0;
  for (int k = 1; k <= 11; ++k) {
    EXPECT_GT(out[k], 0.0) << k;
    sum += out[k];
  }
  EXPECT_NEAR(sum, 2.0, 1e-9);
  EXPECT_EQ(*std::max_element(&out[1], &out[12]), out[6]);  // the centre
  EXPECT_NEAR(out[1], out[11], 1e-12);
  EXPECT_EQ(found, 6);  // the cell at P
}

TEST(CarpetSmoothedOT, TheTuningMovesTheCells) {
  // At 415.3 Hz (shift +10 tenths) the cell stored at 390 stands at 400.
  HandCarpet tuned(1, 440.0 / semitonesToFrqFactor(1.0)), plain(1);
  tuned.add(0, carpetCellAt(390, 0.5, unitOT(2)));
  plain.add(0, carpetCellAt(390, 0.5, unitOT(2)));
  COTStructure moved, there, before;
  tuned.recog.getCarpetSmoothedOT(0, 0, 400, moved, CToneRecog::noCellHint, nullptr);
  tuned.recog.getCarpetSmoothedOT(0, 0, 390, before, CToneRecog::noCellHint, nullptr);
  plain.recog.getCarpetSmoothedOT(0, 0, 390, there, CToneRecog::noCellHint, nullptr);
  EXPECT_GT(there[2], 0.1);
  EXPECT_EQ(moved[2], there[2]);
  EXPECT_EQ(before.getNorm(), 0.0);

  // At 466.2 Hz (shift -10) the cell stored at 5 falls off the scale: it
  // counts at no pitch, not even near the bottom; the one stored at 13
  // stands at 3.
  HandCarpet high(1, 440.0 * semitonesToFrqFactor(1.0));
  high.add(0, carpetCellAt(5, 0.5, unitOT(2)));
  high.add(0, carpetCellAt(13, 0.5, unitOT(5)));
  for (int p = 0; p <= 4; ++p) {
    COTStructure out;
    high.recog.getCarpetSmoothedOT(0, 0, p, out, CToneRecog::noCellHint, nullptr);
    EXPECT_EQ(out[2], 0.0) << p;
    EXPECT_GT(out[5], 0.0) << p;
  }
}

TEST(CarpetSmoothedOT, FoundCellAndStartHints) {
  HandCarpet h(2);
  for (int p : {100, 200, 300, 396, 404, 500, 600}) h.add(0, carpetCellAt(p, 0.5, unitOT(0)));
  struct Case {
    int pitch;
    int found;
  };
  // First cell in the window at or above P; else the last cell visited.
  const Case cases[] = {{400, 4}, {396, 3}, {399, 4}, {405, 5}, {404, 4}, {250, 2}, {700, 6}, {50, 0}};
  for (const Case& c : cases) {
    COTStructure first;
    int firstFound = -7;
    h.recog.getCarpetSmoothedOT(-1, 0, c.pitch, first, CToneRecog::noCellHint, &firstFound);
    EXPECT_EQ(firstFound, c.found) << c.pitch;
    // The start cell only speeds the search up.
    for (int start : {0, 3, 6, -4, 99}) {
      COTStructure out;
      int found = -7;
      h.recog.getCarpetSmoothedOT(-1, 0, c.pitch, out, start, &found);
      EXPECT_EQ(found, c.found) << c.pitch << " from " << start;
      EXPECT_EQ(out[0], first[0]) << c.pitch << " from " << start;
    }
  }
  COTStructure out;
  int found = 77;
  h.recog.getCarpetSmoothedOT(-1, 1, 400, out, 3, &found);  // sample without cells
  EXPECT_EQ(found, 77);
  EXPECT_EQ(out.getNorm(), 0.0);
}

TEST(CarpetSmoothedOTDeathTest, BadCallsEndTheProgram) {
  HandCarpet h(2);
  COTStructure out;
  EXPECT_DEATH(h.recog.getCarpetSmoothedOT(1, 0, 0, out, 0, nullptr), "R-channel not available");
  EXPECT_DEATH(h.recog.getCarpetSmoothedOT(0, 2, 0, out, 0, nullptr), "Invalid sample index");
  EXPECT_DEATH(h.recog.getCarpetSmoothedOT(0, -1, 0, out, 0, nullptr), "Invalid sample index");
  EXPECT_DEATH(h.recog.getCarpetSmoothedOT(0, 0, 880, out, 0, nullptr), "Invalid pitch index");
  EXPECT_DEATH(h.recog.getCarpetSmoothedOT(0, 0, -1, out, 0, nullptr), "Invalid pitch index");
  CToneRecog unbound;
  std::vector<double> v;
  std::vector<CKeyInfo> keys;
  double f, s;
  EXPECT_DEATH(unbound.getCarpetSmoothedOT(0, 0, 0, out, 0, nullptr),
               "getCarpetSmoothedOT - Not init");
  EXPECT_DEATH(unbound.calcPitchCurve(0, 0, 0, v, v, v), "calcPitchCurve - Not init");
  EXPECT_DEATH(unbound.calcStdPitchFrq(0, 0, 0, &f, &s, nullptr), "calcStdPitchFrq - Not init");
  EXPECT_DEATH(unbound.calcKey(0, 0, 0, 1, keys, v, nullptr), "calcKey - Not init");
  EXPECT_DEATH(h.recog.calcKey(0, 0, 0, 0, keys, v, nullptr), "Invalid suggestion count");
}

}  // namespace
