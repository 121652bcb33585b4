/*
 * Checks the phase correction of CWaveSpectrum, which recomputes a sample's phases so that they
 * continue those of the sample before it. Mode 1 advances each bin by its own frequency, mode 2
 * turns a whole group of bins by the angle its peak needs, and the stereo functions apply one
 * correction to both channels. Each test corrects a spectrum with random phases and compares it
 * with a copy taken before. The grid is chosen so that an advance without offset is a whole number
 * of phase codes, which makes many expectations exact, and the others allow for rounding to a
 * code.
 */
#include "audio/WaveSpectrum.h"
#include "framework/FastMath.h"
#include "framework/NumericHelpers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

namespace {

constexpr double twoPi = 2.0 * std::numbers::pi;
constexpr double step8 = twoPi / 254.0;

// An FFT spectrum of 10 Hz bins at 127 samples a second, so that a bin's
// phase advance per sample, 2 pi i 10 / 127, is a whole number of phase
// codes (20 i). Random phases, amplitudes falling by 0.1 a bin from 0.6 at
// bin 4 (one peak), DC and offsets 0.
CWaveSpectrum spectrum(int samples, int n, uint64_t seed = 1) {
  CWaveSpectrum spec;
  spec.init(samples, n);
  // For n = 9 this is setFFTFrqs(160, 16): a 10 Hz step, with bin 8 at 80 Hz as the Nyquist bin.
  spec.setFFTFrqs(20 * (n - 1), 2 * (n - 1));
  spec.setFFT(1);
  spec.setSampleRate(127.0);
  seedRandom(seed);
  for (int s = 0; s < samples; ++s)
    for (int i = 0; i < n; ++i) {
      CSpecPoint& p = spec.getSample(s)[i];
      // With n = 9 the levels run from 0.3 at bin 1 up to 0.6 at bin 4 and down to 0.2 at bin 8.
      // The single maximum matters for mode 2, which then has one group to turn.
      p.amplCode = encodeLevel(i == 0 ? 0.0 : 0.6 - 0.1 * std::abs(i - 4));
      p.phaseCode = static_cast<uint8_t>(random01() * 254);
      p.frqOffsetCode = encodeRange16(1, 0.0);
    }
  return spec;
}

double phase(const CWaveSpectrum& spec, int s, int i) {
  return rangeValues8[1][spec.getSample(s)[i].phaseCode];
}

// a and b are the same angle within tol.
::testing::AssertionResult sameAngle(double a, double b, double tol = 1e-9) {
  // Two equal angles can end up just under a full turn apart through rounding, so a difference
  // close to 2 pi counts as equal too.
  const double d = std::abs(wrapAngle(a - b));
  if (d <= tol || twoPi - d <= tol) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << a << " and " << b << " differ by " << d;
}

// Compares the stored codes, not decoded values, over the size of a. Both spectra must have the
// same size.
bool samePoints(const CWaveSpectrum& a, const CWaveSpectrum& b) {
  for (int s = 0; s < a.getSampleCount(); ++s)
    for (int i = 0; i < a.getFrqCount(); ++i) {
      const CSpecPoint &p = a.getSample(s)[i], &q = b.getSample(s)[i];
      if (p.amplCode != q.amplCode || p.phaseCode != q.phaseCode ||
          p.frqOffsetCode != q.frqOffsetCode)
        return false;
    }
  return true;
}

}  // namespace

TEST(PhaseCorrectionTest, ModesOtherThanOneAndTwoChangeNothing) {
  for (int mode : {0, 3, -1}) {
    CWaveSpectrum spec = spectrum(4, 9);
    const CWaveSpectrum before = spec;
    spec.correctAllPhases(mode, 1);
    EXPECT_TRUE(samePoints(spec, before)) << mode;
    CWaveSpectrum left = spectrum(4, 9, 2), right = spectrum(4, 9, 3);
    const CWaveSpectrum l0 = left, r0 = right;
    CWaveSpectrum* pair[2] = {&left, &right};
    correctPhasesStereo(pair, mode, 1);
    EXPECT_TRUE(samePoints(left, l0) && samePoints(right, r0)) << mode;
  }
}

TEST(PhaseCorrectionTest, ModeOneAdvancesEveryBinByItsFrequency) {
  CWaveSpectrum spec = spectrum(5, 9);
  const CWaveSpectrum before = spec;
  // Sample 0 is the fixed start and each later sample builds on the corrected one before it. Bin 3
  // falls by 60 codes a sample, so sample 2 lies 120 codes below sample 0. Whole codes leave no
  // rounding to add up, hence the tight default tolerance.
  spec.correctAllPhases(1, 0);
  const double T = 1.0 / 127.0;
  for (int s = 0; s < 5; ++s) {
    for (int i = 1; i < 8; ++i)
      EXPECT_TRUE(sameAngle(phase(spec, s, i), phase(before, 0, i) - twoPi * 10.0 * i * T * s))
          << s << " " << i;
    EXPECT_EQ(spec.getSample(s)[0].phaseCode, before.getSample(s)[0].phaseCode);  // DC
    // The Nyquist bin is silenced in the corrected samples only.
    EXPECT_EQ(spec.getSample(s)[8].amplCode, s == 0 ? encodeLevel(0.2) : 127) << s;
  }
}

TEST(PhaseCorrectionTest, SampleZeroFollowsTheLastAcrossTheWrap) {
  CWaveSpectrum spec = spectrum(3, 9);
  const CWaveSpectrum before = spec;
  // Offsets are used from the reference sample: 1.5 Hz at bin 3 of sample 2.
  spec.getSample(2)[3].frqOffsetCode = encodeRange16(1, 1.5);
  // The offset is decoded again because its code holds 1.5 Hz only approximately. The advance is
  // then about 63 codes, 60 for 30 Hz and 3 for the offset, and may miss a whole code, so half a
  // step is allowed.
  const double f = 30.0 + decodeRange16(1, spec.getSample(2)[3].frqOffsetCode);
  // The first two arguments are the first and last sample to correct. Sample 0 has none before it
  // and takes the last one as its reference, as if the spectrum were a loop.
  spec.correctPhases(0, 0, 1, 0);
  // dt = time(0) - time(2) + 3 / 127 = 1 / 127.
  EXPECT_TRUE(sameAngle(phase(spec, 0, 3), phase(before, 2, 3) - twoPi * f / 127.0, step8 / 2));
  EXPECT_EQ(spec.getSample(1)[3].phaseCode, before.getSample(1)[3].phaseCode);
}

TEST(PhaseCorrectionTest, AllPhasesOfOneOrTwoSamples) {
  CWaveSpectrum one = spectrum(1, 9);
  const CWaveSpectrum oneBefore = one;
  one.correctAllPhases(1, 0);
  // A single sample has no other to follow, so not even its Nyquist bin is silenced.
  EXPECT_TRUE(samePoints(one, oneBefore));
  CWaveSpectrum two = spectrum(2, 9);
  const CWaveSpectrum twoBefore = two;
  two.correctAllPhases(2, 0);
  for (int i = 0; i < 9; ++i) {
    // Correcting all phases keeps sample 0 as the reference and does not apply the wrap from the
    // last sample to it.
    EXPECT_EQ(two.getSample(0)[i].phaseCode, twoBefore.getSample(0)[i].phaseCode) << i;
    EXPECT_EQ(two.getSample(0)[i].amplCode, twoBefore.getSample(0)[i].amplCode) << i;
  }
}

TEST(PhaseCorrectionTest, ModeTwoTurnsAGroupRigidly) {
  // One peak (bin 4) in sample 0: one group over bins 1..8.
  CWaveSpectrum spec = spectrum(2, 9);
  const CWaveSpectrum before = spec;
  spec.correctPhases(1, 1, 2, 0);
  const double peak = phase(before, 0, 4) - twoPi * 40.0 / 127.0;
  EXPECT_TRUE(sameAngle(phase(spec, 1, 4), peak, step8 / 2));
  // Both phases in a difference are rounded to codes, each by up to half a step, so together they
  // can be off by one step. The extra 0.01 absorbs floating-point error.
  for (int i = 1; i < 8; ++i)
    EXPECT_TRUE(sameAngle(phase(spec, 1, i) - phase(spec, 1, 4),
                          phase(before, 1, i) - phase(before, 1, 4), step8 * 1.01))
        << i;
}

TEST(PhaseCorrectionTest, MaskLimitsTheChangedBins) {
  std::vector<int> mask(9, 0);
  // A nonzero entry lets the bin change. Bin 6 is neither the peak nor the Nyquist bin, so the two
  // modes give it different phases.
  mask[6] = 1;
  for (int mode : {1, 2}) {
    CWaveSpectrum spec = spectrum(2, 9);
    const CWaveSpectrum before = spec;
    spec.correctPhases(1, 1, mode, 0, &mask);
    for (int i = 0; i < 9; ++i) {
      if (i != 6) {
        EXPECT_EQ(spec.getSample(1)[i].phaseCode, before.getSample(1)[i].phaseCode) << mode << i;
      }
    }
    // The last mask entry is 0: the Nyquist bin keeps its amplitude.
    EXPECT_EQ(spec.getSample(1)[8].amplCode, before.getSample(1)[8].amplCode);
    // Mode 2 takes the shift from the masked-out peak.
    const double expected =
        mode == 1 ? phase(before, 0, 6) - twoPi * 60.0 / 127.0
                  : phase(before, 1, 6) + (phase(before, 0, 4) - twoPi * 40.0 / 127.0 -
                                           phase(before, 1, 4));
    // In mode 1 the bin follows its own 60 Hz from sample 0. In mode 2 it keeps its phase in
    // sample 1 and adds the turn of bin 4, which still leads the group although its own phase may
    // not change.
    EXPECT_TRUE(sameAngle(phase(spec, 1, 6), expected, step8 / 2)) << mode;
  }
}

TEST(PhaseCorrectionTest, StereoKeepsThePhaseDifference) {
  CWaveSpectrum left = spectrum(3, 9, 5), right = spectrum(3, 9, 6);
  // Bin 2: the right channel louder in sample 1; bin 3 equally loud.
  right.getSample(1)[2].amplCode = encodeLevel(0.45);
  const CWaveSpectrum l0 = left, r0 = right;
  CWaveSpectrum* pair[2] = {&left, &right};
  correctPhasesStereoRange(pair, 1, 1, 1, 0);
  const double T = 1.0 / 127.0;
  // The louder channel continues its own phase from sample 0, and on a tie the left one does, as
  // bin 3 shows. The other channel is then set to keep the phase difference the two had in sample
  // 1.
  EXPECT_TRUE(sameAngle(phase(right, 1, 2), phase(r0, 0, 2) - twoPi * 20.0 * T));
  EXPECT_TRUE(sameAngle(phase(left, 1, 3), phase(l0, 0, 3) - twoPi * 30.0 * T));
  for (int i = 1; i < 8; ++i)
    EXPECT_TRUE(sameAngle(phase(left, 1, i) - phase(right, 1, i),
                          phase(l0, 1, i) - phase(r0, 1, i), step8 * 1.01))
        << i;
  EXPECT_EQ(left.getSample(1)[8].amplCode, 127);
  EXPECT_EQ(right.getSample(1)[8].amplCode, 127);

  // Mode 2 turns both channels by the same angle.
  CWaveSpectrum a = l0, b = r0;
  CWaveSpectrum* pair2[2] = {&a, &b};
  correctPhasesStereoRange(pair2, 1, 1, 2, 0);
  // Equal turns also keep the phase difference between the channels. Each turn is measured against
  // the phase before the correction, so again two roundings add up.
  for (int i = 1; i < 8; ++i)
    EXPECT_TRUE(sameAngle(phase(a, 1, i) - phase(l0, 1, i), phase(b, 1, i) - phase(r0, 1, i),
                          step8 * 1.01))
        << i;
}

TEST(PhaseCorrectionTest, StereoOfUnequalLengthsIsFatal) {
  // Each spectrum is valid by itself. It is the pair that is refused, since every sample needs its
  // partner in the other channel.
  CWaveSpectrum left = spectrum(3, 9), right = spectrum(4, 9);
  CWaveSpectrum* pair[2] = {&left, &right};
  EXPECT_EXIT(correctPhasesStereo(pair, 1, 0), testing::ExitedWithCode(1),
              "correctPhasesStereo - Invalid spectrum sizes");
}
