/*
 * Checks how a spectral peak is followed from sample to sample and how an envelope over the
 * overtones is evaluated. The spectra are built by hand from silence plus a few set bins, so the
 * path and the means can be worked out on paper. Fatal checks run in child processes.
 */
#include "audio/FrqLine.h"
#include "audio/WaveSpectrum.h"
#include "framework/FastMath.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// An FFT spectrum of `samples` samples and n bins of 10 Hz, all silent.
CWaveSpectrum silentSpectrum(int samples, int n) {
  CWaveSpectrum spec;
  spec.init(samples, n);
  // For n = 40 this is a rate of 780 over 78 points, which makes 10 Hz per bin.
  spec.setFFTFrqs(20 * (n - 1), 2 * (n - 1));
  spec.setFFT(1);
  return spec;
}

// Level and frequency offset are stored as codes, so what is read back is slightly rounded.
void setLevel(CWaveSpectrum& spec, int s, int i, double level, double offset = 0.0) {
  spec.getSample(s)[i].amplCode = encodeLevel(level);
  spec.getSample(s)[i].frqOffsetCode = encodeRange16(1, offset);
}

// Sends a level through the coding and back, so an expected value carries the same rounding as the
// stored one.
double lv(double level) { return decodeLevel(encodeLevel(level)); }

}  // namespace

TEST(FrqLineTest, SizesAndMeans) {
  CFrqLine line;
  EXPECT_EQ(line.getSize(), 1);
  EXPECT_EQ(line.getMeanAmpl(), 1.0);
  EXPECT_EQ(line.getMeanFrq(), 100.0);
  // Only odd sizes have a centre point, so 4 is refused, and so is 0.
  EXPECT_EXIT(line.setSize(4), testing::ExitedWithCode(1), "CFrqLine::setSize - Invalid size");
  EXPECT_EXIT(line.setSize(0), testing::ExitedWithCode(1), "Invalid size");

  line.setSize(5);  // centre 2
  const double ampl[5] = {4.0, 0.0, 1.0, 2.0, 3.0};
  for (int i = 0; i < 5; ++i) line[i] = CFrqLinePoint{ampl[i], 100.0 * (i + 1), i};
  // No points back and two forward: (1 + 2 + 3) / 3 = 2.
  line.setRange(0, 2);
  line.calcMeanAmpl();
  EXPECT_DOUBLE_EQ(line.getMeanAmpl(), 2.0);  // centre .. centre + 2
  line.setRange(2, 2);
  line.calcMeanFrq();  // point 1 silent: point 0 is cut off
  // (300 + 400 + 500) / 3. The walk back stops at the silent point; with point 0 the mean would be
  // 325.
  EXPECT_DOUBLE_EQ(line.getMeanFrq(), 400.0);
}

TEST(FrqLineTest, FollowsAPeakAndLosesItAfterAJump) {
  // Bin 10 at sample 3, moving up one bin per sample to sample 5, then two.
  CWaveSpectrum spec = silentSpectrum(8, 40);
  const int bins[8] = {7, 8, 9, 10, 11, 12, 14, 15};
  for (int s = 0; s < 8; ++s) setLevel(spec, s, bins[s], 0.1 * (s + 1), 1.0);
  CFrqLine line;
  // Samples 0..7, starting at sample 3 in bin 10, with up to 4 points to either side and a search
  // of one bin up or down. That makes 2 * 4 + 1 = 9 points.
  spec.getFrqLine(0, 7, 3, 10, 4, 1, line);
  ASSERT_EQ(line.getSize(), 9);
  EXPECT_EQ(line.getBackLength(), 3);  // start - first
  EXPECT_EQ(line.getForwardLength(), 4);
  for (int k = -3; k <= 2; ++k) {
    const CFrqLinePoint& p = line[4 + k];
    EXPECT_EQ(p.index, bins[3 + k]) << k;
    EXPECT_DOUBLE_EQ(p.ampl, lv(0.1 * (4 + k))) << k;
    EXPECT_NEAR(p.frq, 10.0 * bins[3 + k] + 1.0, 1e-3) << k;
  }
  // From bin 12 to 14 is beyond the search width. Once lost, the line does not pick the peak up
  // again at sample 7.
  for (int k : {3, 4}) EXPECT_EQ(line[4 + k].ampl, 0.0) << k;  // lost at the jump
  // Only the six points found count: 57 / 6 * 10 + 1 = 96 Hz.
  EXPECT_NEAR(line.getMeanFrq(), 1.0 + 10.0 * (7 + 8 + 9 + 10 + 11 + 12) / 6.0, 1e-3);

  // Search width 2 keeps it.
  spec.getFrqLine(0, 7, 3, 10, 4, 2, line);
  EXPECT_EQ(line[8].index, 15);
}

TEST(FrqLineTest, EqualNeighboursGoUpAndLouderLowerWins) {
  CWaveSpectrum spec = silentSpectrum(3, 20);
  setLevel(spec, 1, 10, 0.5);
  setLevel(spec, 0, 9, 0.2);
  setLevel(spec, 0, 11, 0.2);
  setLevel(spec, 2, 9, 0.3);
  setLevel(spec, 2, 11, 0.2);
  CFrqLine line;
  spec.getFrqLine(0, 2, 1, 10, 1, 1, line);
  // At sample 0 bins 9 and 11 are equally loud and the upper one is taken; at sample 2 the lower
  // one wins with 0.3 against 0.2.
  EXPECT_EQ(line[0].index, 11);
  EXPECT_EQ(line[2].index, 9);
}

TEST(FrqLineTest, FatalChecks) {
  CWaveSpectrum spec = silentSpectrum(3, 20);
  setLevel(spec, 1, 10, 0.5);
  CFrqLine line;
  // Here the start sample 1 lies behind the last sample 0. The next two calls start in bin 0 and
  // in a silent bin.
  EXPECT_EXIT(spec.getFrqLine(0, 0, 1, 10, 1, 1, line), testing::ExitedWithCode(1),
              "CWaveSpectrum::getFrqLine - Invalid sample indices");
  EXPECT_EXIT(spec.getFrqLine(0, 2, 1, 0, 1, 1, line), testing::ExitedWithCode(1),
              "Frq index is DC");
  EXPECT_EXIT(spec.getFrqLine(0, 2, 1, 11, 1, 1, line), testing::ExitedWithCode(1),
              "Start point ampl is 0");
}

TEST(FrqEnvelopeTest, EvaluatesOverTheOvertoneNumber) {
  CFrqEnvelope env;
  EXPECT_EXIT(env.calcValue(100.0), testing::ExitedWithCode(1), "CFrqEnvelope::calcValue - Not init");
  EXPECT_EXIT(env.initFromOT(0.0, {1.0}, 0), testing::ExitedWithCode(1), "Invalid f0 value");
  EXPECT_EXIT(env.initFromOT(100.0, {}, 0), testing::ExitedWithCode(1), "Invalid ampl count");
  EXPECT_EXIT(env.initFromOT(100.0, {1.0}, 2), testing::ExitedWithCode(1), "Invalid mode");

  // Both modes must pass through the given amplitudes at the multiples of f0.
  for (int mode : {0, 1}) {
    env.initFromOT(100.0, {0.8, 0.4, 0.2}, mode);
    EXPECT_EQ(env.getMode(), mode);
    EXPECT_NEAR(env.calcValue(100.0), 0.8, 1e-12) << mode;
    EXPECT_NEAR(env.calcValue(200.0), 0.4, 1e-12) << mode;
    EXPECT_NEAR(env.calcValue(300.0), 0.2, 1e-12) << mode;
  }
  env.initFromOT(100.0, {0.8, 0.4, 0.2}, 0);
  EXPECT_NEAR(env.calcValue(150.0), 0.6, 1e-12);
  // The first slope is carried on: half an overtone below f0 gives 0.8 + 0.5 * 0.4 = 1.0.
  EXPECT_NEAR(env.calcValue(50.0), 1.0, 1e-12);  // extrapolated below f0
  env.initFromOT(100.0, {0.8, 0.4, 0.3}, 0);
  // Counted from 0 at f0, 1000 Hz would be x = 9. Limited to 3 it lies one step behind the last
  // point: 0.3 - 0.1 = 0.2.
  EXPECT_NEAR(env.calcValue(1000.0), 0.2, 1e-12);  // x limited to the count, 3
  env.initFromOT(100.0, {0.8, 0.4, 0.0}, 0);
  // The straight line would go below zero here, and the result is held at 0.
  EXPECT_EQ(env.calcValue(400.0), 0.0);  // -0.4 there
}

TEST(FrqEnvelopeTest, FromASpectrumSample) {
  CWaveSpectrum spec = silentSpectrum(1, 100);
  // Bins 10 and 20 are 100 and 200 Hz, the first two multiples of the f0 used below.
  setLevel(spec, 0, 10, 0.5);
  setLevel(spec, 0, 20, 0.25);
  CFrqEnvelope env;
  EXPECT_EXIT(env.initFromSpec(100.0, 2, nullptr, &spec.getSample(0), nullptr, 0),
              testing::ExitedWithCode(1), "No spectrum specified");
  env.initFromSpec(100.0, 2, &spec, &spec.getSample(0), nullptr, 0);
  EXPECT_DOUBLE_EQ(env.calcValue(100.0), lv(0.5));
  EXPECT_DOUBLE_EQ(env.calcValue(200.0), lv(0.25));
}
