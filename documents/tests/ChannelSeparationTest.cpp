/*
 * Checks the separation of a stereo signal held as two spectra, the difference in s0 and the mean
 * in s1. The result replaces the amplitudes of s1 in place, while s0 is only read. Levels are
 * stored as codes, so expected values pass through encodeLevel or are compared with a tolerance.
 */
#include "documents/ChannelSeparation.h"

#include "audio/WaveSpectrum.h"
#include "framework/FastMath.h"

#include <gtest/gtest.h>

namespace {

// Channel 0 holds the difference, channel 1 the mean; frequency 0 is 0 Hz
// unless told otherwise.
void makePair(CWaveSpectrum& s0, CWaveSpectrum& s1, double diff, double mean, bool dcAtZero = true) {
  for (CWaveSpectrum* s : {&s0, &s1}) {
    s->init(3, 6);
    s->setFFTFrqs(22050, 10);
    if (!dcAtZero) {
      // Moving the lowest frequency from 0 to 5 Hz takes away the special treatment of the 0 Hz
      // point.
      std::vector<double> f = s->frequencies();
      f[0] = 5.0;
      s->setFrequencies(f);
    }
  }
  for (int i = 0; i < 3; ++i)
    for (int k = 0; k < 6; ++k) {
      s0.getSample(i)[k].amplCode = encodeLevel(diff);
      s1.getSample(i)[k].amplCode = encodeLevel(mean);
      s1.getSample(i)[k].phaseCode = 33;
    }
}

TEST(ChannelSeparationTest, DefaultsSilenceAPointWhoseDifferenceIsATenthOfTheMean) {
  CWaveSpectrum s0, s1;
  makePair(s0, s1, 0.05, 0.4);
  const CWaveSpectrum before0 = s0;
  // The ratio is 0.05 / 0.4 = 0.125, which the default range already counts as too much
  // difference, so the points fall silent. Their phase stays at 33.
  applyChannelSeparation(s0, s1, CDoubleRange());
  for (int i = 0; i < 3; ++i)
    for (int k = 0; k < 6; ++k) {
      EXPECT_EQ(s1.getSample(i)[k].amplCode, encodeLevel(0.0));
      EXPECT_EQ(s1.getSample(i)[k].phaseCode, 33);
      EXPECT_EQ(s0.getSample(i)[k].amplCode, before0.getSample(i)[k].amplCode);
    }
}

TEST(ChannelSeparationTest, NoSuppressionWithGainDoublesTheMean) {
  CWaveSpectrum s0, s1;
  makePair(s0, s1, 0.05, 0.2);
  CDoubleRange r;
  // A higher value suppresses less: at 100 even the ratio 0.05 / 0.2 = 0.25 is kept.
  r.m_dSuppressDb = 100;
  r.m_dVolumeDb = 3;
  // The mean is taken after coding, so the rounding of the input does not enter the ratio. The
  // gain is 10^(3/10) = 1.995.
  const double mean = decodeLevel(encodeLevel(0.2));
  applyChannelSeparation(s0, s1, r);
  EXPECT_EQ(s1.getSample(1)[0].amplCode, encodeLevel(0.0));  // 0 Hz
  EXPECT_NEAR(decodeLevel(s1.getSample(1)[3].amplCode) / mean, 1.995, 0.1);
  // Separating again separates again.
  applyChannelSeparation(s0, s1, r);
  EXPECT_NEAR(decodeLevel(s1.getSample(1)[3].amplCode) / mean, 1.995 * 1.995, 0.3);
}

TEST(ChannelSeparationTest, OneSampleMatchesTheWholeSpectrumAndLeavesItUnchanged) {
  for (bool dc : {true, false}) {
    CWaveSpectrum s0, s1;
    makePair(s0, s1, 0.01, 0.3, dc);
    s0.getSample(2)[4].amplCode = encodeLevel(0.02);
    CDoubleRange r;
    r.m_dSuppressDb = -6;
    r.m_dVolumeDb = -1.5;
    CSpecSample one;
    // This has to come before the whole spectrum is separated, because that call overwrites s1 and
    // the sample would otherwise be separated twice.
    applyChannelSeparationAt(s0, s1, 2, r, one);
    EXPECT_EQ(s1.getSample(2)[4].amplCode, encodeLevel(0.3));
    applyChannelSeparation(s0, s1, r);
    for (int k = 0; k < 6; ++k) EXPECT_EQ(one[k].amplCode, s1.getSample(2)[k].amplCode) << k;
    // The 0 Hz point is silent only if it really lies at 0 Hz. At 5 Hz it stays audible, as its
    // ratio 0.01 / 0.3 = 0.033 is not suppressed at -6 dB.
    EXPECT_EQ(one[0].amplCode == encodeLevel(0.0), dc);
  }
}

}  // namespace
