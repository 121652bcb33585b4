#include "audio/FrqLine.h"
#include "audio/WaveSpectrum.h"
#include "framework/FastMath.h"
#include "framework/NumericHelpers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// One sample of an FFT spectrum of n bins of 10 Hz, silent, offsets 0.
CWaveSpectrum silent(int n, int samples = 1) {
  CWaveSpectrum spec;
  spec.init(samples, n);
  spec.setFFTFrqs(20 * (n - 1), 2 * (n - 1));
  spec.setFFT(1);
  for (int s = 0; s < samples; ++s) spec.getSample(s).resetPoints(1, 1, 1);
  return spec;
}

void setPoint(CSpecSample& s, int i, double level, double phase, double offset = 0.0) {
  s[i].amplCode = encodeLevel(level);
  s[i].phaseCode = encodeRange8(1, phase);
  s[i].frqOffsetCode = encodeRange16(1, offset);
}

double offsetOf(const CSpecSample& s, int i) { return decodeRange16(1, s[i].frqOffsetCode); }

}  // namespace

TEST(PitchShiftTest, ZeroSemitonesKeepsBinsAndSetsGroupOffsets) {
  CWaveSpectrum spec = silent(30);
  CSpecSample& s = spec.getSample(0);
  for (int i = 1; i < 30; ++i) setPoint(s, i, 0.02 + 0.01 * i, 0.1 * i, 0.5);
  setPoint(s, 10, 0.8, 1.0, 3.0);  // one peak: one group
  setPoint(s, 0, 0.3, 0.0);
  const CSpecSample before = s;
  spec.shiftPitch(0, 0, 0.0, 0, 0, nullptr);
  const double peak = 100.0 + offsetOf(before, 10);
  for (int i = 0; i < 30; ++i) {
    EXPECT_EQ(s[i].amplCode, before[i].amplCode) << i;
    EXPECT_EQ(s[i].phaseCode, before[i].phaseCode) << i;
    if (i > 0) {
      EXPECT_NEAR(offsetOf(s, i), std::clamp(peak - 10.0 * i, -60.0, 60.0), 1e-3) << i;
    }
  }
  EXPECT_EQ(s[0].frqOffsetCode, before[0].frqOffsetCode);  // DC untouched
}

TEST(PitchShiftTest, AnOctaveUpMovesAPeakWithItsNeighbours) {
  CWaveSpectrum spec = silent(64);
  CSpecSample& s = spec.getSample(0);
  setPoint(s, 9, 0.3, 0.5);
  setPoint(s, 10, 0.7, 1.5);
  setPoint(s, 11, 0.2, -2.0);
  setPoint(s, 0, 0.1, 0.0);
  const CSpecSample before = s;
  spec.shiftPitch(0, 0, 12.0, 0, 0, nullptr);
  for (int j : {9, 10, 11}) {
    EXPECT_EQ(s[j + 10].amplCode, before[j].amplCode) << j;
    EXPECT_EQ(s[j + 10].phaseCode, before[j].phaseCode) << j;
    EXPECT_NEAR(offsetOf(s, j + 10), 200.0 - 10.0 * (j + 10), 1e-3) << j;
  }
  for (int j : {9, 10, 11}) EXPECT_EQ(s[j].amplCode, 127) << j;
  EXPECT_EQ(s[0].amplCode, before[0].amplCode);
}

TEST(PitchShiftTest, GroupsBeyondTheEdgesAreDropped) {
  CWaveSpectrum spec = silent(32);
  CSpecSample& s = spec.getSample(0);
  setPoint(s, 20, 0.5, 0.0);
  spec.shiftPitch(0, 0, 12.0, 0, 0, nullptr);  // to bin 40 > 31
  for (int i = 1; i < 32; ++i) EXPECT_EQ(s[i].amplCode, 127) << i;

  // An octave down: bins 1 and 2 of the group around 4 fall below bin 1.
  CWaveSpectrum low = silent(32);
  CSpecSample& t = low.getSample(0);
  for (int i = 1; i <= 7; ++i) setPoint(t, i, 0.1 + 0.1 * (4 - std::abs(i - 4)), 0.0);
  for (int i = 8; i < 32; ++i) setPoint(t, i, 0.01, 0.0);
  const CSpecSample before = t;
  low.shiftPitch(0, 0, -12.0, 0, 0, nullptr);
  EXPECT_EQ(t[1].amplCode, before[3].amplCode);
  EXPECT_EQ(t[2].amplCode, before[4].amplCode);
}

TEST(PitchShiftTest, EnvelopeKeepsTheFormants) {
  struct Case {
    std::vector<double> env;  // partials of 100 Hz
    double expected;
  };
  // Peak at bin 10 (100 Hz) shifted to 200 Hz: e0 = env(100), e1 = env(200).
  const Case cases[] = {
      {{0.2, 0.2, 0.2}, 0.3},     // flat: unchanged
      {{0.1, 0.3, 0.3}, 0.6},     // e1 / e0 = 3, capped at 2 e1
      {{0.2, 0.4, 0.4}, 0.6},     // doubled
  };
  for (const Case& c : cases) {
    CWaveSpectrum spec = silent(64);
    setPoint(spec.getSample(0), 10, 0.3, 0.0);
    CFrqEnvelope env;
    env.initFromOT(100.0, c.env, 0);
    spec.shiftPitch(0, 0, 12.0, 0, 0, &env);
    EXPECT_EQ(spec.getSample(0)[20].amplCode, encodeLevel(std::min(decodeLevel(encodeLevel(0.3)) *
                                                                       c.env[1] / c.env[0],
                                                                   2 * c.env[1])))
        << c.expected;
    EXPECT_NEAR(decodeLevel(spec.getSample(0)[20].amplCode), c.expected, 0.01);
  }
}

TEST(PitchShiftTest, OnlyFftSpectraShift) {
  CWaveSpectrum spec;  // default: not an FFT spectrum
  EXPECT_EXIT(spec.shiftPitch(0, 0, 1.0, 0, 0, nullptr), testing::ExitedWithCode(1),
              "CWaveSpectrum::shiftPitch - Spectrum is no FFT spectrum");
  CWaveSpectrum fft = silent(8), plain;
  CWaveSpectrum* pair[2] = {&fft, &plain};
  EXPECT_EXIT(shiftPitchStereo(pair, 0, 0, 1.0, 0, 0, nullptr), testing::ExitedWithCode(1),
              "shiftPitchStereo - Spectrums are no FFT spectrums");
}

// Two groups moving into each other: the group of bin 10 (the right channel
// leads, +40 Hz) moves up four bins, that of bin 20 (the left leads, -40 Hz)
// down four. Bin 14 takes the left channel from bin 10 and the right from
// bin 18, each from a group led by the other channel.
TEST(PitchShiftTest, StereoBinWithBothChannelsPendingKeepsTheirOwnPhases) {
  CWaveSpectrum left = silent(32), right = silent(32);
  CSpecSample& l = left.getSample(0);
  CSpecSample& r = right.getSample(0);
  for (int i = 1; i < 32; ++i) {
    const double a = i <= 10 ? 0.05 * i
                     : i <= 15 ? 0.5 - 0.07 * (i - 10)
                     : i <= 20 ? 0.15 + 0.08 * (i - 15)
                               : 0.55 - 0.04 * (i - 20);
    setPoint(l, i, a, 0.1 * i);
    setPoint(r, i, a, -0.1 * i);
  }
  setPoint(r, 10, 0.5, -1.0, 40.0);
  setPoint(l, 20, 0.9, 2.0, -40.0);
  setPoint(r, 20, 0.2, -2.0);
  setPoint(l, 18, 0.1, 1.8);
  setPoint(r, 18, 0.68, -1.8);
  const CSpecSample l0 = l, r0 = r;
  CWaveSpectrum* pair[2] = {&left, &right};
  shiftPitchStereo(pair, 0, 0, 0.0, 0, 0, nullptr);
  EXPECT_EQ(l[14].amplCode, l0[10].amplCode);
  EXPECT_EQ(r[14].amplCode, r0[18].amplCode);
  EXPECT_EQ(l[14].phaseCode, l0[10].phaseCode);
  EXPECT_EQ(r[14].phaseCode, r0[18].phaseCode);
  // Bin 13 follows bin 9 of the right-led group in both channels: the left
  // phase is the right one plus the old difference.
  EXPECT_EQ(r[13].phaseCode, r0[9].phaseCode);
  EXPECT_EQ(l[13].phaseCode,
            encodeRange8(1, wrapAngle(rangeValues8[1][l0[9].phaseCode] -
                                      rangeValues8[1][r0[9].phaseCode]) +
                                rangeValues8[1][r0[9].phaseCode]));
}

TEST(PitchShiftTest, StereoMovesBothChannelsAlike) {
  CWaveSpectrum left = silent(64), right = silent(64);
  setPoint(left.getSample(0), 10, 0.6, 0.4);
  setPoint(right.getSample(0), 10, 0.3, 1.4);
  CWaveSpectrum* pair[2] = {&left, &right};
  shiftPitchStereo(pair, 0, 0, 12.0, 0, 0, nullptr);
  EXPECT_EQ(left.getSample(0)[20].amplCode, encodeLevel(0.6));
  EXPECT_EQ(right.getSample(0)[20].amplCode, encodeLevel(0.3));
  EXPECT_EQ(left.getSample(0)[20].phaseCode, encodeRange8(1, 0.4));
  // The right channel follows the louder left: its difference doubles.
  const double d = rangeValues8[1][encodeRange8(1, 1.4)] - rangeValues8[1][encodeRange8(1, 0.4)];
  EXPECT_EQ(right.getSample(0)[20].phaseCode,
            encodeRange8(1, wrapAngle(d) * 2.0 + rangeValues8[1][encodeRange8(1, 0.4)]));
}

TEST(PitchEstimateTest, FindsTheHarmonicSeries) {
  CWaveSpectrum spec = silent(200);
  CSpecSample& s = spec.getSample(0);
  for (int h = 1; h <= 8; ++h) setPoint(s, 22 * h, 0.8 / h, 0.0);
  EXPECT_EQ(spec.estimatePitch(0, 56.5, 0.5, 5), 57.0);
  EXPECT_EQ(spec.estimatePitch(0, 58.0, 0.5, 1), 58.0);
  // A partial 3 Hz off the series still points to A3.
  setPoint(s, 66, 0.3, 0.0, 3.0);
  EXPECT_EQ(spec.estimatePitch(0, 56.0, 0.1, 21), 57.0);
}
