/*
 * Checks the filter that turns one carpet sample into an amplitude per frequency bin, the search
 * for the pitch of the loudest carpet cell, and the wave-tone profiles built on that filter.
 * Typically a test puts hand-made cells into sample 0 of a small project, runs a call against a
 * flat source spectrum and looks at the bins where the cells' harmonics fall. Cells are addressed
 * by fine index 0 to 879, ten to a semitone, and at 440 Hz cell q is centred at 20.55 + q / 10.
 * Tests change level or offset codes in the source to show how it limits or redirects the result.
 */
#include "recognition/ToneRecog.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <functional>

#include "audio/PitchMath.h"
#include "framework/FastMath.h"
#include "recognition/tests/CarpetTestUtil.h"

namespace {

constexpr uint8_t kOne = 254;  // level 1.0

// A carpet cell at stored index q whose structure has value v[k] at the
// given overtones (all others 0), with level code lvl in both fields.
CToneCarpetCell carpetCell(int q, uint8_t lvl, std::initializer_list<std::pair<int, double>> ot) {
  // Only channel 0 gets levels, so a cell built here is meant for calls on that channel.
  CToneCarpetCell c;
  c.level[0] = lvl;
  c.onsetLevel[0] = lvl;
  COTStructure s;
  s.clear();
  for (auto [k, v] : ot) s[k] = v;
  c.otCode.encode(s);
  c.pitchIndex = static_cast<int16_t>(q);
  return c;
}

// A one-channel project of a few samples whose sample 0 is a flat source of
// level 1.0 in every bin.
struct FilterProject : CarpetProject {
  // The spectrum must exist before bind, and src takes its size from it because the filter ends
  // the program on a source of any other size.
  explicit FilterProject(double stdPitch = 440.0, int samples = 4) {
    left = makeFFTSpectrum(samples);
    bind(stdPitch);
    src.setSize(left->getFrqCount());
    for (int b = 0; b < src.getSize(); ++b) src[b].amplCode = kOne;
  }
  int bin(int q, int k) const { return recog.getPitchTables(false).harmBins[q][k]; }
  // Runs the filter on channel 0, sample 0. The range lo..hi is inclusive at both ends, and out is
  // sized by the filter itself.
  std::vector<double> filter(int lo, int hi, double minLevel = 0.0,
                             const std::vector<int32_t>* mask = nullptr,
                             const std::vector<double>* srcAmpl = nullptr) {
    std::vector<double> out;
    recog.getCarpetFilterSampleAmpl(0, 0, lo, hi, src, out, minLevel, mask, srcAmpl);
    return out;
  }
  CSpecSample src;
};

double sum(const std::vector<double>& v) {
  double s = 0.0;
  for (double x : v) s += x;
  return s;
}

TEST(CarpetFilter, EmptySampleOrNoChosenPitchGivesZeros) {
  FilterProject p;
  EXPECT_EQ(sum(p.filter(0, 879)), 0.0);
  EXPECT_EQ(p.recog.getCarpetMaxAmplPitch(0, 0, 0, 879, nullptr), -DBL_MAX);
  p.carpet.getSample(0).getCells() = {carpetCell(500, kOne, {{0, 1.0}})};
  // The only cell, 500, lies one past the range 0..499. The output still has one zero per bin, so
  // callers can index it without checking whether a cell was chosen.
  const std::vector<double> out = p.filter(0, 499);
  EXPECT_EQ(out.size(), size_t(p.left->getFrqCount()));
  EXPECT_EQ(sum(out), 0.0);
  EXPECT_EQ(p.recog.getCarpetMaxAmplPitch(0, 0, 501, 879, nullptr), -DBL_MAX);
}

TEST(CarpetFilter, SharedBinTakesLargestClaimPerOvertoneAndAddsOvertones) {
  FilterProject p;
  const int q = 500;
  const int b0 = p.bin(q, 0);
  ASSERT_EQ(p.bin(q + 1, 0), b0);  // neighbouring fine cells share the fundamental's bin
  // The octave below has its second overtone in the same bin.
  ASSERT_EQ(p.bin(q - 120, 1), b0);
  // The level code is coarser than a double, so expected values go through decodeLevel instead of
  // using 0.5, 0.3 and 0.2 directly.
  const uint8_t l5 = encodeLevel(0.5), l3 = encodeLevel(0.3), l2 = encodeLevel(0.2);
  // The first cell is 120 fine cells, an octave, lower, so its overtone 1 falls on the fundamental
  // of q. All three claims therefore meet in bin b0.
  p.carpet.getSample(0).getCells() = {carpetCell(q - 120, l2, {{1, 1.0}}),
                                      carpetCell(q, l5, {{0, 1.0}}),
                                      carpetCell(q + 1, l3, {{0, 1.0}})};
  // Only the two overtone-0 claims of about 0.5 and 0.3 are in range here. With the whole scale,
  // the overtone-1 claim of 0.2 is added to their maximum, giving about 0.7, which is still below
  // the source level of 1.0.
  std::vector<double> out = p.filter(q, q + 1);
  EXPECT_DOUBLE_EQ(out[b0], decodeLevel(l5));  // max, not sum
  out = p.filter(0, 879);
  EXPECT_DOUBLE_EQ(out[b0], decodeLevel(l5) + decodeLevel(l2));  // different overtones add
  EXPECT_EQ(out[b0 + 3], 0.0);
}

TEST(CarpetFilter, SourceIsTheCeilingAndMinimumLevelIsExclusive) {
  FilterProject p;
  const int q = 500;
  const int b0 = p.bin(q, 0);
  const uint8_t l5 = encodeLevel(0.5);
  p.carpet.getSample(0).getCells() = {carpetCell(q, l5, {{0, 1.0}})};
  // The cell claims 0.5 but the source holds only about 0.25, so the bin is cut to the source. An
  // explicit amplitude vector of 0.1 then sets a lower limit still.
  p.src[b0].amplCode = encodeLevel(0.25);
  EXPECT_DOUBLE_EQ(p.filter(0, 879)[b0], decodeLevel(encodeLevel(0.25)));
  std::vector<double> ceiling(p.src.getSize(), 0.1);
  EXPECT_DOUBLE_EQ(p.filter(0, 879, 0.0, nullptr, &ceiling)[b0], 0.1);
  p.src[b0].amplCode = kOne;
  // A cell exactly at the minimum level is dropped, while a minimum 1e-9 lower lets it through.
  EXPECT_EQ(p.filter(0, 879, decodeLevel(l5))[b0], 0.0);
  EXPECT_DOUBLE_EQ(p.filter(0, 879, decodeLevel(l5) - 1e-9)[b0], decodeLevel(l5));
}

TEST(CarpetFilter, MaskSelectsPitchesAndIgnoresTheIndices) {
  FilterProject p;
  p.carpet.getSample(0).getCells() = {carpetCell(300, kOne, {{0, 1.0}}),
                                      carpetCell(500, kOne, {{0, 1.0}})};
  std::vector<int32_t> mask(880, 0);
  mask[500] = 1;
  // Without a mask, a reversed range such as this would end the program. With one, the 880 mask
  // entries alone decide, so cell 300 stays out and cell 500 passes.
  const std::vector<double> out = p.filter(-7, -9, 0.0, &mask);
  EXPECT_EQ(out[p.bin(300, 0)], 0.0);
  EXPECT_DOUBLE_EQ(out[p.bin(500, 0)], 1.0);
  // Cell 500 starts at 20.5 + 50.0 and is reported at its centre, half a cell (0.05) higher, which
  // gives 70.55.
  EXPECT_NEAR(p.recog.getCarpetMaxAmplPitch(0, 0, -3, -1, &mask), 20.5 + 0.05 + 50.0, 1e-9);
}

TEST(CarpetFilter, BandsReachRealFrequenciesUpToTheNeighboursButNotPastTheScaleEnds) {
  FilterProject p;
  const CRecogPitchTables& t = p.recog.getPitchTables(false);
  // Bins whose real frequency lies on the harmonic of the cell below / above.
  for (int q : {0, 1, 878, 879}) {
    SCOPED_TRACE(q);
    const int b0 = p.bin(q, 0);
    // Each cell gets a new project because the offset codes written below would otherwise carry
    // over to the next one. The outer p only supplies tables.
    FilterProject f;
    const double w = f.left->getFrq(1);
    // A little inside, clear of the offset code's steps.
    const double below = t.harmFrqs[q > 0 ? q - 1 : q][0] + 0.01;
    const double above = t.harmFrqs[q < 879 ? q + 1 : q][0] - 0.01;
    // A bin's real frequency is its index times the bin width w plus the decoded offset. The code
    // thus stores the distance from the nominal place of bin b0 - 1 to the wanted frequency.
    f.src[b0 - 1].frqOffsetCode = encodeRange16(1, below - (b0 - 1) * w);
    f.src[b0 + 1].frqOffsetCode = encodeRange16(1, above - (b0 + 1) * w);
    f.carpet.getSample(0).getCells() = {carpetCell(q, kOne, {{0, 1.0}})};
    const std::vector<double> out = f.filter(0, 879);
    EXPECT_EQ(out[b0 - 1] > 0.0, q > 0);
    EXPECT_EQ(out[b0 + 1] > 0.0, q < 879);
    EXPECT_DOUBLE_EQ(out[b0], 1.0);
  }
}

TEST(CarpetFilter, MaxAmplPitchTakesTheFirstOfEqualCellsAndCountsSilentOnes) {
  FilterProject p;
  const uint8_t l5 = encodeLevel(0.5);
  // Level code 127 is a cell that is present with level 0. Cells 450 and 460 share the same level,
  // so the order of the cells decides between them.
  p.carpet.getSample(0).getCells() = {carpetCell(400, 127, {{0, 1.0}}), carpetCell(450, l5, {{0, 1.0}}),
                                      carpetCell(460, l5, {{0, 1.0}})};
  EXPECT_NEAR(p.recog.getCarpetMaxAmplPitch(0, 0, 0, 879, nullptr), 20.55 + 45.0, 1e-9);
  // Only the silent cell 400 is in range, and it still yields a pitch, 60.55, instead of the
  // -DBL_MAX that means no cell at all.
  EXPECT_NEAR(p.recog.getCarpetMaxAmplPitch(0, 0, 0, 449, nullptr), 20.55 + 40.0, 1e-9);

  // Tuned a semitone down, stored index 450 is fine cell 460 of the tuned
  // scale, a pitch one semitone above the stored one.
  FilterProject low(415.3);
  ASSERT_EQ(low.recog.getStdPitchShiftTenths(), 10);
  low.carpet.getSample(0).getCells() = {carpetCell(450, l5, {{0, 1.0}})};
  // The range is compared with the tuned index 450 + 10 = 460, so 0..459 just misses the cell and
  // 460..460 just catches it.
  EXPECT_EQ(low.recog.getCarpetMaxAmplPitch(0, 0, 0, 459, nullptr), -DBL_MAX);
  // 415.3 Hz is a rounded value; an exact semitone below 440 Hz is about 415.305 Hz. The pitch is
  // off by about 0.0002 semitones, hence the wider tolerance.
  EXPECT_NEAR(low.recog.getCarpetMaxAmplPitch(0, 0, 460, 460, nullptr), 20.55 + 46.0, 1e-3);
}

// ---- Wave-tone profiles ----------------------------------------------------

// A tone of four samples at the given pitches with a profile-0 wave line,
// inserted into the table at sample 0.
int insertWaveTone(FilterProject& p, const std::vector<double>& pitches, int k = 0) {
  CToneNote* note = p.table.addNote();
  note->hasWave[k] = 1;
  std::vector<CTableTone> cells(pitches.size());
  for (size_t i = 0; i < pitches.size(); ++i) {
    cells[i].note = note;
    // Code 127 makes the cell present though silent, which is enough for a profile; code 0 would
    // mark it absent.
    cells[i].levelCodes[k][0] = 127;
    cells[i].pitchCodes[k] = encodeRange16(3, pitches[i]);
  }
  int first = -1;
  p.table.insertTone(cells, 0, &first);
  // The result is the tone's cell index within sample 0, which the profile calls take as their
  // tone index.
  return first;
}

TEST(WaveToneProfile, IsTheFilterOfTheLinesPitchBandWidenedByThreeNeighbours) {
  FilterProject p(440.0, 8);
  // Carpet cells two semitones below and above the line's start pitch 60.
  auto& cells = p.carpet.getSample(0).getCells();
  const int q60 = fineCellOf(60.0);
  cells = {carpetCell(q60 - 20, kOne, {{0, 1.0}}), carpetCell(q60, kOne, {{0, 1.0}}),
           carpetCell(q60 + 20, kOne, {{0, 1.0}})};
  // The pitches that count run from 60.0 to 62.0, and half a semitone is added on both sides. That
  // is five fine cells below q60 and 25 above it, so the cell at q60 + 20 is inside and the one at
  // q60 - 20 is not.
  const int c = insertWaveTone(p, {60.0, 61.0, 61.5, 62.0, 63.0});
  std::vector<double> out;
  p.recog.getWaveToneSampleProf0(0, 0, c, 0, p.src, out, nullptr);
  EXPECT_DOUBLE_EQ(out[p.bin(q60, 0)], 1.0);
  // The third successor (62.0) widens the band to 62.5; the fourth does not count.
  EXPECT_DOUBLE_EQ(out[p.bin(q60 + 20, 0)], 1.0);
  EXPECT_EQ(out[p.bin(q60 - 20, 0)], 0.0);

  std::vector<double> direct;
  p.recog.getCarpetFilterSampleAmpl(0, 0, q60 - 5, q60 + 20 + 5, p.src, direct, 0.0, nullptr,
                                    nullptr);
  EXPECT_EQ(out, direct);
}

TEST(WaveToneProfile, AbsentCellMissingLineOrPitchesPastTheScaleGiveZeros) {
  FilterProject p(440.0, 8);
  p.carpet.getSample(0).getCells() = {carpetCell(0, kOne, {{0, 1.0}}),
                                      carpetCell(879, kOne, {{0, 1.0}})};
  std::vector<double> out;
  // 109.0 is 5 fine cells (half a semitone) past the top cell 879.
  for (double pitch : {109.05, 19.94}) {
    const int c = insertWaveTone(p, {pitch});
    p.recog.getWaveToneSampleProf0(0, 0, c, 0, p.src, out, nullptr);
    EXPECT_EQ(sum(out), 0.0) << pitch;
  }
  // Just inside the reach of the scale's ends the band is cut at the end.
  for (double pitch : {108.96, 20.06}) {
    const int c = insertWaveTone(p, {pitch});
    p.recog.getWaveToneSampleProf0(0, 0, c, 0, p.src, out, nullptr);
    EXPECT_GT(sum(out), 0.0) << pitch;
  }
  // A tone that does give output comes first, so that the zeros after it can be put down to the
  // missing cell or line.
  const int c = insertWaveTone(p, {21.0});
  p.recog.getWaveToneSampleProf0(0, 0, c, 0, p.src, out, nullptr);
  ASSERT_GT(sum(out), 0.0);
  p.table.getCell(0, c).levelCodes[0][0] = 0;  // absent
  p.recog.getWaveToneSampleProf0(0, 0, c, 0, p.src, out, nullptr);
  EXPECT_EQ(sum(out), 0.0);
  p.recog.getWaveToneSampleProf0(0, 0, c, 3, p.src, out, nullptr);  // no line in profile 3
  EXPECT_EQ(sum(out), 0.0);
}

TEST(WaveToneProfile, WeightsGoByTheNearestHarmonicOfTheRealFrequency) {
  FilterProject p(440.0, 8);
  const double pitch = 40.0;  // low enough for offsets within +-60 Hz
  const double f0 = pitchToFrq(440.0, pitch);
  const int q = fineCellOf(pitch);
  p.carpet.getSample(0).getCells() = {carpetCell(q, kOne, {{0, 0.5}, {2, 1.0}})};
  const int b0 = p.bin(q, 0), b2 = p.bin(q, 2);
  const double w = p.left->getFrq(1);
  // The bin of the fundamental is moved to 0.4 * f0, which rounds to harmonic 0 and so takes no
  // weight. The bin of the third harmonic is moved to 3.4 * f0, which rounds to 3 and takes
  // weights[2], here 12.
  p.src[b0].frqOffsetCode = encodeRange16(1, 0.4 * f0 - b0 * w);
  p.src[b2].frqOffsetCode = encodeRange16(1, 3.4 * f0 - b2 * w);
  const int c = insertWaveTone(p, {pitch});
  std::vector<double> plain, weighted;
  p.recog.getWaveToneSampleProf0(0, 0, c, 0, p.src, plain, nullptr);
  double weights[16];
  // The weights all differ, so picking the wrong overtone's weight would change the result.
  for (int k = 0; k < 16; ++k) weights[k] = 10.0 + k;
  p.recog.getWaveToneSampleProf0(0, 0, c, 0, p.src, weighted, weights);
  ASSERT_GT(plain[b0], 0.0);
  ASSERT_GT(plain[b2], 0.0);
  EXPECT_DOUBLE_EQ(weighted[b0], plain[b0]);
  EXPECT_DOUBLE_EQ(weighted[b2], plain[b2] * weights[2]);
}

TEST(WaveToneProfile, ComplementIsTheSourceThroughAHarmonicComb) {
  FilterProject p;
  std::vector<double> out;
  // No carpet cell is set: this profile depends only on the pitch and the source. Pitch 57 is 220
  // Hz, so bins near 220, 440 and 1540 Hz pass in full and the one near 330 Hz, midway between two
  // harmonics, is almost removed.
  p.recog.getWaveToneSampleProf0Compl(57.0, p.src, out);
  ASSERT_EQ(out.size(), size_t(p.src.getSize()));
  const double f0 = pitchToFrq(440.0, 57.0);
  for (int n : {1, 2, 7}) EXPECT_DOUBLE_EQ(out[p.left->getFrqIndex(n * f0)], 1.0) << n;
  EXPECT_LT(out[p.left->getFrqIndex(1.5 * f0)], 0.01);
  for (double v : out) EXPECT_LE(v, 1.0);
  // Above the spectrum's top frequency nothing is left.
  p.recog.getWaveToneSampleProf0Compl(frqToPitch(440.0, p.left->getMaxFrq() * 1.1), p.src, out);
  EXPECT_EQ(sum(out), 0.0);
}

TEST(CarpetFilterDeathTest, ArgumentFaultsEndTheProgram) {
  // In this style the death-test child runs the test binary anew up to the failing call instead of
  // continuing from a bare fork, which matters when threads may exist.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  struct Case {
    const char* message;
    std::function<void(FilterProject&)> call;
  };
  std::vector<double> out;
  // Each call breaks one argument and keeps the others valid, so the message names the check that
  // fired. Sample index 4 is one past the four samples, and tone index 0 fails because the table
  // is still empty.
  const Case cases[] = {
      {"getCarpetFilterSampleAmpl - R-channel not available",
       [&](FilterProject& p) { p.recog.getCarpetFilterSampleAmpl(1, 0, 0, 1, p.src, out, 0, nullptr, nullptr); }},
      {"getCarpetFilterSampleAmpl - Invalid sample index",
       [&](FilterProject& p) { p.recog.getCarpetFilterSampleAmpl(0, 4, 0, 1, p.src, out, 0, nullptr, nullptr); }},
      {"getCarpetFilterSampleAmpl - Invalid src-sample size",
       [&](FilterProject& p) { CSpecSample s; p.recog.getCarpetFilterSampleAmpl(0, 0, 0, 1, s, out, 0, nullptr, nullptr); }},
      {"getCarpetFilterSampleAmpl - Invalid pitch indices",
       [&](FilterProject& p) { p.recog.getCarpetFilterSampleAmpl(0, 0, 5, 4, p.src, out, 0, nullptr, nullptr); }},
      {"getCarpetFilterSampleAmpl - Invalid pitch-mask size",
       [&](FilterProject& p) { std::vector<int32_t> m(10); p.recog.getCarpetFilterSampleAmpl(0, 0, 0, 1, p.src, out, 0, &m, nullptr); }},
      {"getCarpetFilterSampleAmpl - Invalid src-ampl size",
       [&](FilterProject& p) { std::vector<double> a(3); p.recog.getCarpetFilterSampleAmpl(0, 0, 0, 1, p.src, out, 0, nullptr, &a); }},
      {"getCarpetMaxAmplPitch - Invalid pitch indices",
       [&](FilterProject& p) { p.recog.getCarpetMaxAmplPitch(0, 0, 0, 880, nullptr); }},
      {"getWaveToneSampleProf0 - Invalid tone index",
       [&](FilterProject& p) { p.recog.getWaveToneSampleProf0(0, 0, 0, 0, p.src, out, nullptr); }},
      {"getWaveToneSampleProf0Compl - Invalid src-sample size",
       [&](FilterProject& p) { CSpecSample s; p.recog.getWaveToneSampleProf0Compl(60.0, s, out); }},
  };
  for (const Case& c : cases) {
    FilterProject p;
    EXPECT_DEATH(c.call(p), c.message) << c.message;
  }
  // The empty s would fail the size check as well, so the expected message also shows that the
  // missing binding is tested first.
  CToneRecog unbound;
  CSpecSample s;
  EXPECT_DEATH(unbound.getCarpetFilterSampleAmpl(0, 0, 0, 1, s, out, 0, nullptr, nullptr),
               "getCarpetFilterSampleAmpl - Not init");
  EXPECT_DEATH(unbound.getWaveToneSampleProf0Compl(60.0, s, out),
               "getWaveToneSampleProf0Compl - Not init");
}

}  // namespace
