/*
 * Checks overtone cleaning and the carpet calculation of a recogniser against spectra whose
 * content is known in advance. Most tests add harmonic tones to the spectra of a CarpetProject,
 * bind it, let its recogniser calculate carpet samples and read the stored cells back. The index
 * and colour tests skip the calculation and put cells into a sample by hand, so the expected
 * numbers follow from the cell alone. Comparisons between two runs are exact, while comparisons
 * with a played pitch allow one fine cell of error.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <chrono>
#include <cmath>
#include <map>
#include <thread>

#include "audio/PitchMath.h"
#include "framework/FastMath.h"
#include "recognition/CarpetWorkers.h"
#include "recognition/tests/CarpetTestUtil.h"

namespace {

// ---- Cleaning of overtone structures ---------------------------------------

TEST(CleanCarpetOT, KeepsToneShapesAndClearsTheRest) {
  // The input is cleaned as a profile of one structure. When kept is false the shape is not looked
  // at.
  struct Case {
    const char* what;
    COTStructure in;
    bool kept;
    COTStructure shape;  // the kept structure up to a positive factor
  };
  const COTStructure harmonic = [] {
    COTStructure s;
    s.setHarmonicSeries();
    return s;
  }();
  // Neighbouring rows pin a limit from both sides: first content at the fourth overtone is kept
  // and at the fifth cleared, three flagged overtones from the third on are too few and five are
  // enough. In the dominant case both the 5 and the 0.3 behind it come down to 0.2, while the
  // first two keep their 1 to 0.5 relation.
  const Case cases[] = {
      {"harmonic series", harmonic, true, harmonic},
      {"rising levels", structureOf({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}),
       false, {}},
      {"flat", structureOf({1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1}), false, {}},
      {"silent", structureOf({}), false, {}},
      {"first content at the fourth overtone, five flagged",
       structureOf({0, 0, 0, 1, 0.9, 0.8, 0.7, 0.6}), true,
       structureOf({0, 0, 0, 1, 0.9, 0.8, 0.7, 0.6})},
      {"first content at the fifth overtone", structureOf({0, 0, 0, 0, 1, 0.9, 0.8, 0.7, 0.6}),
       false, {}},
      {"third overtone first, three flagged", structureOf({0, 0, 1, 0.9, 0.8}), false, {}},
      {"third overtone first, five flagged", structureOf({0, 0, 1, 0.9, 0.8, 0.7, 0.6}), true,
       structureOf({0, 0, 1, 0.9, 0.8, 0.7, 0.6})},
      {"a dominant third overtone is cut to its neighbours",
       structureOf({1, 0.5, 5, 0.3, 0.2}), true, structureOf({1, 0.5, 0.2, 0.2, 0.2})},
      {"a dominant fundamental stays", structureOf({5, 0.5, 0.3}), true,
       structureOf({5, 0.5, 0.3})},
  };
  for (const Case& c : cases) {
    // Cleaning works in place, so the result is read from the same vector.
    std::vector<COTStructure> profile{c.in};
    cleanCarpetOTStructures(profile);
    const COTStructure& out = profile[0];
    // A rejected structure must be exactly zero, not just small, and has no shape left to compare.
    if (!c.kept) {
      EXPECT_EQ(out.getNorm(), 0.0) << c.what;
      continue;
    }
    ASSERT_GT(out.getNorm(), 0.0) << c.what;
    // The ratio of the norms recovers the free factor: for an output twice as large as the shape f
    // is 2, and every overtone is then expected at twice its value in the table.
    const double f = out.getNorm() / c.shape.getNorm();
    for (int k = 0; k < 16; ++k) EXPECT_NEAR(out[k], f * c.shape[k], 1e-12) << c.what << " " << k;
  }
}

// ---- Synthetic tones ---------------------------------------------------------

// One-channel project of n samples with a harmonic tone of each pitch from
// sample `from` on.
void makeToneProject(CarpetProject& p, int n, std::initializer_list<double> pitches, int from = 0,
                     double stdPitch = 440.0) {
  p.left = makeFFTSpectrum(n);
  // Tones are added on top of each other, so several pitches form a chord in the same sample.
  // Samples before `from` get no tone.
  for (int s = from; s < n; ++s)
    for (double pitch : pitches)
      addHarmonicTone(*p.left, p.left->getSample(s), pitchToFrq(440.0, pitch), 0.25);
  // The tones above are placed relative to 440 Hz whatever stdPitch is. A different value
  // therefore changes how the recogniser reads the sound, not the sound itself.
  p.bind(stdPitch);
}

// Largest level within one cell of the fine cell of pitch.
double levelNear(const CToneCarpetSample& s, double pitch) {
  // The tolerance of one cell to each side keeps a level from being missed when a tone lands on
  // the border between two cells.
  const int c = fineCellOf(pitch);
  return std::max({cellLevelAt(s, c - 1), cellLevelAt(s, c), cellLevelAt(s, c + 1)});
}

TEST(ToneCarpetCalc, HarmonicToneHasItsStrongestCellAtItsPitch) {
  // The list runs from low to high and includes 52.3, which lies off the semitone grid and so
  // needs the fine cells.
  for (double pitch : {33.0, 45.0, 52.3, 57.0, 60.0, 69.0, 76.0, 84.0, 91.0}) {
    CarpetProject p;
    makeToneProject(p, 3, {pitch});
    p.recog.calcCarpet(2, nullptr);
    const CToneCarpetSample& s = p.carpet.getSample(2);
    double top = 0.0;
    // A negative index means that no cell was found, so it has to be ruled out before the index is
    // used.
    const int j = strongestCell(s, &top);
    ASSERT_GE(j, 0) << pitch;
    EXPECT_LE(std::abs(s.getCellPitch(j, 0) - fineCellOf(pitch)), 1) << pitch;
    // The octave, the twelfth and the double octave are where the second, third and fourth
    // partials sound. They must not show up as tones of their own, and neither may the fifth. The
    // bound is relative to the strongest level.
    for (double above : {7.0, 12.0, 19.0, 24.0})
      EXPECT_LT(levelNear(s, pitch + above), 0.25 * top) << pitch << " + " << above;
  }
}

TEST(ToneCarpetCalc, MajorTriadGivesItsThreeFundamentals) {
  CarpetProject p;
  makeToneProject(p, 3, {60.0, 64.0, 67.0});
  p.recog.calcCarpet(2, nullptr);
  const CToneCarpetSample& s = p.carpet.getSample(2);
  // Strongest level per semitone.
  std::map<int, double> bySemitone;
  // The map starts a missing semitone at 0.0. That makes the maximum work for the first cell of a
  // semitone, and lets the overtone check below pass for semitones without any cell.
  for (int j = 0; j < s.getNumPitches(); ++j) {
    // Ten fine cells make one semitone and cell 0 belongs to pitch 21, so cells 390 to 399 all
    // count as 21 + 39 = 60.
    const int semitone = 21 + s.getCellPitch(j, 0) / 10;
    bySemitone[semitone] = std::max(bySemitone[semitone], decodeLevel(s.getCellCodes(-1, j)));
  }
  std::vector<std::pair<double, int>> ranked;
  // The level goes first in the pair so that sorting in reverse order puts the loudest semitone in
  // front.
  for (auto [semitone, level] : bySemitone) ranked.emplace_back(level, semitone);
  std::sort(ranked.rbegin(), ranked.rend());
  ASSERT_GE(ranked.size(), 4u);
  std::vector<int> top3 = {ranked[0].second, ranked[1].second, ranked[2].second};
  // Which of the three fundamentals is loudest is left open, so they are ordered by pitch before
  // the comparison.
  std::sort(top3.begin(), top3.end());
  EXPECT_EQ(top3, (std::vector<int>{60, 64, 67}));
  // Their octaves and fifths hold almost nothing (the common subharmonic
  // C3 does show, weaker than every fundamental).
  for (int overtone : {72, 76, 79, 71, 74})
    EXPECT_LT(bySemitone[overtone], 0.1 * ranked[2].first) << overtone;
}

TEST(ToneCarpetCalc, OnsetLevelMarksTheStartOfATone) {
  CarpetProject p;
  // Samples 0 to 9 stay without a tone, and from sample 10 on each sample gets the same one.
  makeToneProject(p, 40, {57.0}, 10);
  for (int i = 0; i < 40; ++i) p.recog.calcCarpet(i, nullptr);
  EXPECT_EQ(p.carpet.getSample(9).getNumPitches(), 0);
  const CToneCarpetSample& start = p.carpet.getSample(10);
  const CToneCarpetSample& later = p.carpet.getSample(35);
  const int js = strongestCell(start), jl = strongestCell(later);
  ASSERT_GE(js, 0);
  ASSERT_GE(jl, 0);
  // At the first sample nothing sounded before, so the onset level is the whole level.
  EXPECT_EQ(start.getCellCodesR(-1, js), start.getCellCodes(-1, js));
  EXPECT_EQ(later.getCellCodes(-1, jl), start.getCellCodes(-1, js));
  // The tone has been steady for 25 samples here. Its level code is unchanged, but the onset part
  // must have fallen below half of it.
  EXPECT_LT(decodeLevel(later.getCellCodesR(-1, jl)), 0.5 * decodeLevel(later.getCellCodes(-1, jl)));
}

TEST(ToneCarpetCalc, StereoCarpetKeepsTheChannelsApart) {
  CarpetProject p;
  p.left = makeFFTSpectrum(3);
  p.right = makeFFTSpectrum(3);
  addHarmonicTone(*p.left, p.left->getSample(1), pitchToFrq(440, 60), 0.3);
  addHarmonicTone(*p.right, p.right->getSample(1), pitchToFrq(440, 67), 0.3);
  p.bind();
  p.recog.calcCarpet(1, nullptr);
  const CToneCarpetSample& s = p.carpet.getSample(1);
  // Both channels share one list of cells, each cell holding a level for either channel, so the
  // search goes through the same cells twice. A silent channel gives -1, which is far from both
  // expected cells and fails the check.
  auto loudestIn = [&](int channel) {
    int best = -1;
    double level = 0.0;
    for (int j = 0; j < s.getNumPitches(); ++j) {
      const double l = decodeLevel(s.getCellCodes(channel, j));
      if (l > level) {
        level = l;
        best = s.getCellPitch(j, 0);
      }
    }
    return best;
  };
  EXPECT_LE(std::abs(loudestIn(0) - fineCellOf(60)), 1);
  EXPECT_LE(std::abs(loudestIn(1) - fineCellOf(67)), 1);
}

TEST(ToneCarpetCalc, OneAndManyWorkersGiveTheSameCarpet) {
  for (bool stereo : {false, true}) {
    CarpetProject p;
    const int n = 120;
    p.left = makeFFTSpectrum(n);
    if (stereo) p.right = makeFFTSpectrum(n);
    for (int s = 0; s < n; ++s) {
      // A melody with overlapping notes and a held bass.
      addHarmonicTone(*p.left, p.left->getSample(s), pitchToFrq(440, 43), 0.2);
      // The pitch rises a semitone every 15 samples: 60 at sample 0, 61 at 15 and 67 at 105. Each
      // note fades from 0.30 to 0.16, so levels and onsets vary along the range.
      const double melody = 60 + (s / 15) % 8;
      addHarmonicTone(*p.left, p.left->getSample(s), pitchToFrq(440, melody), 0.3 - 0.01 * (s % 15));
      if (stereo)
        addHarmonicTone(*p.right, p.right->getSample(s), pitchToFrq(440, 72 - (s / 20) % 5), 0.25);
    }
    p.bind();
    CCarpetWorkers::calcRange(&p.recog, 0, n - 1, 1, nullptr);
    std::vector<std::vector<CToneCarpetCell>> single;
    // The cells are copied and then cleared, otherwise results left over from the first run could
    // make the second one look right.
    for (int s = 0; s < n; ++s) {
      single.push_back(p.carpet.getSample(s).getCells());
      p.carpet.getSample(s).clear();
    }
    // With the cached profiles gone, the eight workers have to build them again themselves instead
    // of reading those of the single worker.
    p.recog.clearToneProfileCache();
    std::recursive_mutex lock;
    CCarpetWorkers::calcRange(&p.recog, 0, n - 1, 8, &lock);
    for (int s = 0; s < n; ++s) {
      const auto& many = p.carpet.getSample(s).getCells();
      ASSERT_EQ(many.size(), single[s].size()) << "sample " << s;
      // Two empty samples would also be equal, so content is required.
      ASSERT_GT(many.size(), 0u);
      // Cells are compared byte by byte with no tolerance: the split of the work must not
      // influence even the last bit of a code.
      for (size_t j = 0; j < many.size(); ++j)
        ASSERT_EQ(std::memcmp(&many[j], &single[s][j], sizeof(CToneCarpetCell)), 0)
            << "sample " << s << " cell " << j;
    }
  }
}

TEST(ToneCarpetCalc, TheLockIsHeldWhileTheSampleIsWritten) {
  CarpetProject p;
  makeToneProject(p, 2, {64.0});
  std::recursive_mutex lock;
  std::unique_lock<std::recursive_mutex> held(lock);
  // The calculation needs its own thread. The mutex is recursive, so a call from the thread that
  // already holds it would simply pass.
  std::thread worker([&] { p.recog.calcCarpet(1, &lock); });
  // This gives the worker time to finish its calculation and arrive at the lock.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_EQ(p.carpet.getSample(1).getNumPitches(), 0);
  // The lock has to be released before the join, or both threads would wait for each other.
  held.unlock();
  worker.join();
  EXPECT_GT(p.carpet.getSample(1).getNumPitches(), 0);

  // Without a lock the sample is written directly.
  p.recog.calcCarpet(0, nullptr);
  EXPECT_GT(p.carpet.getSample(0).getNumPitches(), 0);
}

TEST(ToneCarpetCalc, WorkersCanBeStopped) {
  CarpetProject p;
  makeToneProject(p, 400, {50.0, 62.0});
  CCarpetWorkers workers;
  workers.start(&p.recog, 0, 399, 4, nullptr);
  // The samples are read without a lock below, which relies on no worker still writing once stop
  // returns.
  workers.stop();
  const int done = workers.getDoneCount();
  // How far the workers get depends on timing, so the number itself is not fixed, just its upper
  // limit.
  EXPECT_LE(done, 400);
  int written = 0;
  for (int s = 0; s < 400; ++s) written += p.carpet.getSample(s).getNumPitches() > 0 ? 1 : 0;
  // Every sample contains two tones and so gets cells when it is calculated. Counting the samples
  // with cells therefore has to agree with the workers' own count, with no sample left half done.
  EXPECT_EQ(written, done);
  EXPECT_EQ(workers.getTotalCount(), 400);
}

TEST(ToneCarpetCalc, FailuresAreFatal) {
  CarpetProject p;
  makeToneProject(p, 2, {60.0});
  // EXPECT_EXIT runs the call in a child process, so the project here stays as it was. Index 2 is
  // the first one behind the two samples.
  EXPECT_EXIT(p.recog.calcCarpet(2, nullptr), testing::ExitedWithCode(1),
              "CToneRecog::calcCarpet - Invalid sample index");
  EXPECT_EXIT(p.recog.calcCarpet(-1, nullptr), testing::ExitedWithCode(1),
              "CToneRecog::calcCarpet - Invalid sample index");
  CSpecSample small;
  std::vector<COTStructure> out;
  EXPECT_EXIT(p.recog.getCarpetOnlineSample(small, out), testing::ExitedWithCode(1),
              "CToneRecog::getCarpetOnlineSample - Invalid sample size");
  int r, g, b;
  EXPECT_EXIT(p.recog.getToneCarpetColor(0, 2, 0, 1, &r, &g, &b), testing::ExitedWithCode(1),
              "CToneRecog::getToneCarpetColor - Invalid sample index");
  // Stored cells are addressed within the sample.
  EXPECT_EXIT(p.recog.getToneCarpetColor(0, 0, 0, 1, &r, &g, &b), testing::ExitedWithCode(1),
              "CToneRecog::getToneCarpetColor - Invalid cell index");
  EXPECT_EXIT(p.recog.getCarpetShPitchInd(5, 0, true), testing::ExitedWithCode(1),
              "CToneRecog::getCarpetShPitchInd - Invalid sample index");
  // The carpet was not calculated in this process, so sample 0 has no cells and even cell index 0
  // is out of range.
  EXPECT_EXIT(p.recog.getCarpetShPitchInd(0, 0, true), testing::ExitedWithCode(1),
              "CToneRecog::getCarpetShPitchInd - Invalid cell index");
}

// ---- Online samples ----------------------------------------------------------

TEST(ToneCarpetCalc, OnlineSampleMatchesTheCarpetAndFollowsTheTuning) {
  CarpetProject at440, at415;
  makeToneProject(at440, 2, {21.5, 62.0});
  // Both projects hold the same sound. 440 / 415.3 is about 1.0595, one semitone, so the second
  // recogniser must read everything ten fine cells higher.
  makeToneProject(at415, 2, {21.5, 62.0}, 0, 415.3);
  std::vector<COTStructure> a, b;
  at440.recog.getCarpetOnlineSample(at440.left->getSample(1), a);
  at415.recog.getCarpetOnlineSample(at415.left->getSample(1), b);
  // 88 semitones of ten fine cells each.
  ASSERT_EQ(a.size(), 880u);
  ASSERT_EQ(b.size(), 880u);

  // Unshifted at 440 Hz: the carpet's tone levels are the structures' norms.
  at440.recog.calcCarpet(1, nullptr);
  const CToneCarpetSample& s = at440.carpet.getSample(1);
  for (int j = 0; j < s.getNumPitches(); ++j) {
    const int p = s.getCellPitch(j, 0);
    // The norm goes through the same level coding as the stored cell, so the codes can be compared
    // exactly.
    EXPECT_EQ(encodeLevel(a[p].getNorm()), s.getCellCodes(0, j)) << p;
  }
  // At 415.3 Hz (+10 tenths) everything moves up ten cells.
  bool lowContent = false;
  // The ten lowest cells have nothing to be filled from after the shift and must be empty. The
  // flag makes sure that the unshifted result has content there, which the low tone at 21.5 is
  // meant to supply.
  for (int j = 0; j < 10; ++j) {
    EXPECT_EQ(b[j].getNorm(), 0.0);
    lowContent |= a[j].getNorm() > 0.0;
  }
  EXPECT_TRUE(lowContent);
  for (int j = 10; j < 880; ++j)
    for (int k = 0; k < 16; ++k) ASSERT_EQ(b[j][k], a[j - 10][k]) << j;
}

TEST(ToneCarpetCalc, ShiftedPitchIndexOfStoredCells) {
  CarpetProject p;
  p.left = makeFFTSpectrum(1);
  // This tuning is a semitone above 440 Hz, so a stored index moves down by ten.
  p.bind(466.16);  // -10 tenths
  CToneCarpetCell c;
  c.level[0] = 200;
  for (int pitch : {5, 400, 879}) {
    c.pitchIndex = static_cast<int16_t>(pitch);
    p.carpet.getSample(0).getCells().push_back(c);
  }
  // Index 5 becomes 5 - 10 = -5, below the first cell. With the last argument false the raw value
  // is returned, with true it turns into -1. The other two stay in range and come back as they
  // are.
  EXPECT_EQ(p.recog.getCarpetShPitchInd(0, 0, false), -5);
  EXPECT_EQ(p.recog.getCarpetShPitchInd(0, 0, true), -1);
  EXPECT_EQ(p.recog.getCarpetShPitchInd(0, 1, true), 390);
  EXPECT_EQ(p.recog.getCarpetShPitchInd(0, 2, true), 869);
}

// ---- Colours -----------------------------------------------------------------

TEST(ToneCarpetCalc, CellColours) {
  // Level and onset codes of the two channels, then the codes stored at positions 4, 8 and 12,
  // which are the overtones 5, 9 and 13.
  struct Cell {
    uint8_t l0, o0, l1, o1;
    uint8_t ot4, ot8, ot12;
  };
  struct Case {
    const char* what;
    bool stereo;
    Cell cell;
    int channel, mode;
    int r, g, b;
  };
  const double l200 = decodeLevel(200), l180 = decodeLevel(180);
  // Expected values come from the decoded levels, not the codes. A ratio of 1 would give 200 - 200
  // = 0 here and floor(255.5) = 255 in the next line.
  const int g180 = 200 - static_cast<int>(200.5 * l180 / l200);
  const int ratio = static_cast<int>(std::floor(decodeLevel(180) / decodeLevel(200) * 255.5));
  // Channel -1 leaves the choice to the call, which takes the channel with the higher level. At
  // 170 against 170 it is channel 1, and in a project with one channel it is channel 0.
  const Case cases[] = {
      {"mode 0 is black", false, {200, 180, 0, 0, 200, 200, 200}, 0, 0, 0, 0, 0},
      {"mode 1 without overtones 5, 9, 13", false, {200, 180, 0, 0, 127, 127, 127}, 0, 1, 0, 0, 0},
      {"mode 1", false, {200, 180, 0, 0, 200, 180, 127}, 0, 1, 0, g180, 255},
      {"mode 2 onset ratio", false, {200, 180, 0, 0, 127, 127, 127}, 0, 2, ratio, 0, 0},
      {"mode 3 red", false, {200, 180, 0, 0, 127, 127, 127}, 0, 3, 255, 0, 0},
      {"mode 4 one channel", false, {200, 180, 0, 0, 127, 127, 127}, 0, 4, 0, 0, 0},
      {"mode 4 channel 1", true, {200, 180, 150, 140, 127, 127, 127}, 1, 4, 255, 128, 0},
      {"mode 5 channel 0", true, {200, 180, 150, 140, 127, 127, 127}, 0, 5, 0, 128, 128},
      {"louder left", true, {200, 180, 150, 140, 127, 127, 127}, -1, 4, 0, 128, 128},
      {"louder right", true, {150, 140, 200, 180, 127, 127, 127}, -1, 4, 255, 128, 0},
      {"equal levels pick the right", true, {170, 140, 170, 180, 127, 127, 127}, -1, 4, 255, 128,
       0},
      {"one channel picks the only one", false, {170, 140, 0, 0, 127, 127, 127}, -1, 6, 0, 128,
       128},
  };
  for (const Case& c : cases) {
    CarpetProject p;
    p.left = makeFFTSpectrum(1);
    // The presence of a right spectrum is what makes the project stereo, so it has to be set
    // before the binding.
    if (c.stereo) p.right = makeFFTSpectrum(1);
    p.bind();
    CToneCarpetCell cell;
    cell.level[0] = c.cell.l0;
    cell.onsetLevel[0] = c.cell.o0;
    cell.level[1] = c.cell.l1;
    cell.onsetLevel[1] = c.cell.o1;
    cell.otCode[4] = c.cell.ot4;
    cell.otCode[8] = c.cell.ot8;
    cell.otCode[12] = c.cell.ot12;
    cell.pitchIndex = 300;
    p.carpet.getSample(0).getCells().push_back(cell);
    // No expected colour contains -1, so a component that the call leaves unwritten is noticed.
    int r = -1, g = -1, b = -1;
    p.recog.getToneCarpetColor(c.channel, 0, 0, c.mode, &r, &g, &b);
    EXPECT_EQ((std::array<int, 3>{r, g, b}), (std::array<int, 3>{c.r, c.g, c.b})) << c.what;
  }
}

}  // namespace
