/*
 * Checks what CWaveSpectrum derives from one spectral sample or a pair of them: overtone
 * amplitudes for a given fundamental, the mono sum and difference of two channels, and a pass mask
 * built from phase, path or intensity differences. Each test sets a few points by code in an
 * otherwise silent spectrum and calls the method on its samples. Expected levels go through the
 * same code table as the results, so they can be compared exactly. A bin's frequency is its grid
 * frequency plus its decoded offset, and DC gets separate treatment throughout.
 */
#include "audio/WaveSpectrum.h"
#include "framework/FastMath.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

// An FFT spectrum of bins 0, 10, ... 1000 Hz.
CWaveSpectrum fftSpectrum() {
  // The grid step is 2000 / 200 = 10 Hz, and frames of 200 values give 200 / 2 + 1 = 101 bins. The
  // two samples serve as left and right channel in the stereo tests. Those tests rely on the bins
  // they do not set being silent.
  CWaveSpectrum spec;
  spec.init(2, 101);
  spec.setFFTFrqs(2000, 200);
  spec.setFFT(1);
  return spec;
}

// The defaults mean no offset and phase 0, which is code 127. The offset is rounded to a 16-bit
// code, so the frequency read back can differ slightly from the one asked for.
void setPoint(CSpecSample& s, int bin, int amplCode, double offsetHz = 0.0, int phaseCode = 127) {
  s[bin].amplCode = uint8_t(amplCode);
  s[bin].frqOffsetCode = encodeRange16(1, offsetHz);
  s[bin].phaseCode = uint8_t(phaseCode);
}

double lv(int code) { return levelValues[code]; }

}  // namespace

TEST(WaveSpectrumOvertonesTest, OvertonesOfASyntheticHarmonicTone) {
  // Partials of 103 Hz with amplitudes 0.8 / k, each on its nearest bin with
  // the rest in the offset, plus weaker leakage on the neighbour bins.
  CWaveSpectrum spec = fftSpectrum();
  CSpecSample& s = spec.getSample(0);
  std::vector<int> codes;
  for (int k = 1; k * 103.0 < 1000.0; ++k) {
    const double f = 103.0 * k;
    // For k = 5, 515 Hz goes to bin 52 with offset -5. Its neighbours 51 and 53 get +5 and -15, so
    // all three bins name 515 Hz and compete for the same overtone.
    const int bin = static_cast<int>(std::lround(f / 10.0));
    codes.push_back(encodeLevel(0.8 / k));
    setPoint(s, bin, codes.back(), f - 10.0 * bin);
    setPoint(s, bin - 1, encodeLevel(0.3 / k), f - 10.0 * (bin - 1));
    setPoint(s, bin + 1, encodeLevel(0.2 / k), f - 10.0 * (bin + 1));
  }
  // 9 * 103 = 927 Hz is the last partial below 1000 Hz.
  ASSERT_EQ(codes.size(), 9u);
  setPoint(s, 0, 254);  // DC is never an overtone

  std::vector<double> out;
  spec.calcOTAmpl(&s, 103.0, 12, out);
  ASSERT_EQ(out.size(), 12u);
  // The result is the level of the loudest bin, not the sum of the three that round to this
  // overtone. Index k holds overtone k + 1, so index 0 is the fundamental.
  for (int k = 0; k < 9; ++k) EXPECT_EQ(out[k], lv(codes[k])) << k;
  for (int k = 9; k < 12; ++k) EXPECT_EQ(out[k], 0.0) << k;

  // Fewer overtones asked: the higher partials are left out.
  spec.calcOTAmpl(&s, 103.0, 3, out);
  // The same vector held 12 values before, so the call has to replace its contents and size rather
  // than add to them.
  EXPECT_EQ(out, (std::vector<double>{lv(codes[0]), lv(codes[1]), lv(codes[2])}));
  // An octave lower every partial is an even overtone.
  spec.calcOTAmpl(&s, 51.5, 4, out);
  EXPECT_EQ(out, (std::vector<double>{0.0, lv(codes[0]), 0.0, lv(codes[1])}));
}

TEST(WaveSpectrumOvertonesTest, BinsRoundToTheNearestMultiple) {
  struct Case {
    const char* what;
    int bin;
    double offset;
    // The overtone number less one, since the fundamental sits at index 0.
    int expectedIndex;  // -1: ignored
  };
  // The ratio to 100 Hz is rounded to the nearest whole number: 1.499 gives 1, 1.5 gives 2, 4.449
  // gives 4 and 4.5 gives 5, which is past the four overtones asked for.
  const Case cases[] = {
      {"149.9 Hz: fundamental", 15, -0.1, 0},
      {"150.0 Hz: rounds up to overtone 2", 15, 0.0, 1},
      {"40 Hz rounds to 0", 4, 0.0, -1},
      {"beyond the last overtone", 45, 0.0, -1},
      {"last overtone", 44, 4.9, 3},
  };
  for (const Case& c : cases) {
    CWaveSpectrum spec = fftSpectrum();
    setPoint(spec.getSample(0), c.bin, 200, c.offset);
    std::vector<double> out;
    spec.calcOTAmpl(&spec.getSample(0), 100.0, 4, out);
    std::vector<double> expected(4, 0.0);
    if (c.expectedIndex >= 0) expected[c.expectedIndex] = lv(200);
    EXPECT_EQ(out, expected) << c.what;
  }
  // A tiny f0 puts every bin far beyond the overtones; DC is still skipped.
  CWaveSpectrum spec = fftSpectrum();
  setPoint(spec.getSample(0), 0, 254);
  setPoint(spec.getSample(0), 1, 254);
  std::vector<double> out;
  // 10 Hz / 1e-300 is 1e301, which fits no integer type. Converting such a value to int is
  // undefined in C++, so the limit has to be checked while the ratio is still a double.
  spec.calcOTAmpl(&spec.getSample(0), 1e-300, 3, out);
  EXPECT_EQ(out, std::vector<double>(3, 0.0));
}

TEST(WaveSpectrumOvertonesTest, TwoChannelsAreSummedThenHalved) {
  CWaveSpectrum spec = fftSpectrum();
  CSpecSample& s0 = spec.getSample(0);
  CSpecSample& s1 = spec.getSample(1);
  setPoint(s0, 20, 220);                  // 200 Hz only left
  setPoint(s0, 30, 180, 4.0);             // 304 Hz, quieter left
  setPoint(s1, 30, 200, -6.0);            // 294 Hz, louder right: overtone 3
  setPoint(s0, 50, 190, 40.0);            // equal: left's 540 Hz decides,
  setPoint(s1, 50, 190, -56.0);           // not right's 444 Hz
  std::vector<double> out;
  // The louder channel's frequency picks the overtone for both, then the two levels are added and
  // halved. For bin 50 that is 540 Hz, ratio 5.4, so index 4 gets both levels and index 3 stays
  // empty, although the right channel's 444 Hz would have gone there.
  spec.calcOTAmpl(&s0, 100.0, 6, out, &s1);
  // A partial in one channel alone is halved as well, since the silent channel adds 0.0.
  EXPECT_EQ(out[1], lv(220) * 0.5);
  EXPECT_EQ(out[2], (lv(180) + lv(200)) * 0.5);
  EXPECT_EQ(out[3], 0.0);
  EXPECT_EQ(out[4], (lv(190) + lv(190)) * 0.5);
}

TEST(WaveSpectrumOvertonesTest, MonoAndDifferenceSamples) {
  CWaveSpectrum spec = fftSpectrum();
  // Copies, so the inputs can be compared with the outputs afterwards. On equal levels these two
  // methods take the phase and offset from the second sample, whereas calcOTAmpl lets the first
  // one decide.
  CSpecSample s0 = spec.getSample(0), s1 = spec.getSample(1);
  setPoint(s0, 0, 200, 5.0, 40);
  setPoint(s0, 1, 255, 3.0, 10);
  setPoint(s1, 1, 255, -3.0, 20);  // equal: phase and offset from s1
  setPoint(s0, 2, 230, 7.0, 30);   // louder left
  setPoint(s1, 2, 150, -7.0, 60);
  setPoint(s0, 3, 140, 1.0, 70);
  setPoint(s1, 3, 210, 2.0, 80);   // louder right

  CSpecSample mono, dif;
  spec.getMonoSample(s0, s1, mono);
  spec.getMonoDifSample(s0, s1, dif);
  ASSERT_EQ(mono.getSize(), 101);
  ASSERT_EQ(dif.getSize(), 101);
  // DC: phase 0 and no offset.
  EXPECT_EQ(mono[0].amplCode, encodeLevel(lv(200) * 0.5));
  EXPECT_EQ(mono[0].phaseCode, 127);
  EXPECT_EQ(mono[0].frqOffsetCode, 32767);
  // The right channel is silent here, so the difference is the full left level, while the sum
  // above is halved. The difference is not halved.
  EXPECT_EQ(dif[0].amplCode, encodeLevel(lv(200)));
  EXPECT_EQ(dif[0].phaseCode, 127);
  EXPECT_EQ(dif[0].frqOffsetCode, 32767);

  EXPECT_EQ(mono[1].amplCode, 254);  // code 255 comes back as 254
  EXPECT_EQ(dif[1].amplCode, 127);
  // Entry 0 is a filler, because DC is checked on its own above. Bin 1 is the tie, bin 2 has the
  // louder left and bin 3 the louder right channel.
  const int phase[] = {-1, 20, 30, 80};
  const int from[] = {-1, 1, 0, 1};
  for (int i = 1; i <= 3; ++i) {
    const CSpecSample& src = from[i] == 0 ? s0 : s1;
    for (const CSpecSample* out : {&mono, &dif}) {
      EXPECT_EQ((*out)[i].phaseCode, phase[i]) << i;
      EXPECT_EQ((*out)[i].frqOffsetCode, src[i].frqOffsetCode) << i;
    }
  }
  EXPECT_EQ(mono[2].amplCode, encodeLevel((lv(150) + lv(230)) * 0.5));
  // The right channel is louder here and the left one in bin 0, yet both differences come out
  // positive: the quieter level is taken from the louder.
  EXPECT_EQ(dif[3].amplCode, encodeLevel(lv(210) - lv(140)));

  // A sample with itself; the output may be one of the inputs.
  CSpecSample self = s0;
  // Both inputs are also the output, so each point must be read completely before it is written.
  // (a + a) * 0.5 gives the level back, and only code 255 changes. Bin 0 is left out below because
  // its phase and offset are reset.
  spec.getMonoSample(self, self, self);
  for (int i = 1; i < 101; ++i) {
    EXPECT_EQ(self[i].amplCode, s0[i].amplCode == 255 ? 254 : s0[i].amplCode) << i;
    EXPECT_EQ(self[i].phaseCode, s0[i].phaseCode) << i;
    EXPECT_EQ(self[i].frqOffsetCode, s0[i].frqOffsetCode) << i;
  }
  spec.getMonoDifSample(s0, s0, dif);
  for (int i = 0; i < 101; ++i) EXPECT_EQ(dif[i].amplCode, 127) << i;
}

TEST(WaveSpectrumOvertonesTest, StereoFilterMasks) {
  // One phase code is 2 pi / 254 = 0.0247 rad: 20 codes lie inside half a
  // radian, 21 outside.
  struct Case {
    const char* what;
    int mode;
    // The unit depends on the mode: metres of path difference in 0, radians of phase difference in
    // 1, and in 2 ten times the decimal logarithm of the amplitude ratio.
    double minValue, maxValue;
    int bin;
    int phase0, phase1, ampl0, ampl1;
    bool passes;
  };
  // Phase differences are the first sample minus the second, taken round the circle, so an
  // interval with a negative minimum wraps through 0. Between 1 and 2 rad, 60 codes are 1.48 and
  // pass while 30 codes are 0.74 and fail. In the path cases 73 codes are 1.81 rad, just inside
  // 1.832, and 75 codes are 1.86, just beyond it.
  const Case cases[] = {
      {"phase diff 0 in -0.5..0.5", 1, -0.5, 0.5, 10, 127, 127, 200, 200, true},
      {"phase diff +20 codes", 1, -0.5, 0.5, 10, 147, 127, 200, 200, true},
      {"phase diff -20 codes (wraps)", 1, -0.5, 0.5, 10, 107, 127, 200, 200, true},
      {"phase diff +21 codes", 1, -0.5, 0.5, 10, 148, 127, 200, 200, false},
      {"phase diff -21 codes", 1, -0.5, 0.5, 10, 106, 127, 200, 200, false},
      {"interval 8 >= 2 pi", 1, -4.0, 4.0, 10, 127, 127, 200, 200, false},
      {"interval without wrap", 1, 1.0, 2.0, 10, 127 + 60, 127, 200, 200, true},
      {"below an interval without wrap", 1, 1.0, 2.0, 10, 127 + 30, 127, 200, 200, false},
      {"path 0 m, identical", 0, 0.0, 0.0, 10, 127, 127, 200, 200, true},
      {"path 0 m, one code apart", 0, 0.0, 0.0, 10, 128, 127, 200, 200, false},
      // 0..0.1 m at 1000 Hz is 0..1.832 rad.
      {"path inside", 0, 0.0, 0.1, 100, 127 + 73, 127, 200, 200, true},
      {"path beyond", 0, 0.0, 0.1, 100, 127 + 75, 127, 200, 200, false},
      {"path behind", 0, 0.0, 0.1, 100, 126, 127, 200, 200, false},
      {"intensity equal", 2, -3.0, 3.0, 10, 127, 127, 200, 200, true},
      {"intensity right louder", 2, -3.0, 3.0, 10, 127, 127, 220, 240, true},
      {"intensity right much louder", 2, -3.0, 3.0, 10, 127, 127, 210, 240, false},
      {"intensity left louder", 2, -3.0, 3.0, 10, 127, 127, 240, 220, true},
      {"intensity left much louder", 2, -3.0, 3.0, 10, 127, 127, 240, 210, false},
      {"intensity left silent", 2, -3.0, 3.0, 10, 127, 127, 127, 240, false},
      {"DC never passes", 1, -0.5, 0.5, 0, 127, 127, 200, 200, false},
  };
  for (const Case& c : cases) {
    CWaveSpectrum spec = fftSpectrum();
    CSpecSample s0 = spec.getSample(0), s1 = spec.getSample(1);
    setPoint(s0, c.bin, c.ampl0, 0.0, c.phase0);
    setPoint(s1, c.bin, c.ampl1, 0.0, c.phase1);
    std::vector<uint8_t> out;
    spec.getStereoFilterSample(s0, s1, c.mode, c.minValue, c.maxValue, out);
    ASSERT_EQ(out.size(), 101u);
    // The mask holds 254 for a bin that passes and 0 for one that is blocked.
    EXPECT_EQ(out[c.bin], c.passes ? 254 : 0) << c.what;
  }
  // The intensity cases straddle the bound 10^0.3 on the amplitude ratio.
  const double r = std::pow(10.0, 0.3);
  // These two checks guard the table above: if the level codes were ever spaced differently, they
  // would show that codes 220 and 210 no longer lie on either side of the bound.
  EXPECT_LT(lv(240) / lv(220), r);
  EXPECT_GT(lv(240) / lv(210), r);
}

TEST(WaveSpectrumOvertonesDeathTest, BadArgumentsAreFatal) {
  CWaveSpectrum spec = fftSpectrum();
  CSpecSample good = spec.getSample(0), shorter;
  // One point fewer than the 101 bins. The bad sample is passed in either position below, so both
  // arguments have to be checked.
  shorter.setSize(100);
  std::vector<double> ot;
  std::vector<uint8_t> mask;
  CSpecSample out;
  EXPECT_EXIT(spec.calcOTAmpl(&shorter, 100.0, 4, ot), testing::ExitedWithCode(1),
              "CWaveSpectrum::calcOTAmpl - Invalid sample0 size");
  EXPECT_EXIT(spec.calcOTAmpl(&good, 100.0, 4, ot, &shorter), testing::ExitedWithCode(1),
              "CWaveSpectrum::calcOTAmpl - Invalid sample1 size");
  // An f0 of exactly 0 is refused, while the tiny positive one in the rounding test is accepted.
  EXPECT_EXIT(spec.calcOTAmpl(&good, 0.0, 4, ot), testing::ExitedWithCode(1),
              "CWaveSpectrum::calcOTAmpl - Invalid f0 value");
  EXPECT_EXIT(spec.calcOTAmpl(&good, 100.0, 0, ot), testing::ExitedWithCode(1),
              "CWaveSpectrum::calcOTAmpl - Invalid ot count");
  EXPECT_EXIT(spec.getMonoSample(good, shorter, out), testing::ExitedWithCode(1),
              "CWaveSpectrum::getMonoSample - Invalid src-sample-sizes");
  EXPECT_EXIT(spec.getMonoDifSample(shorter, good, out), testing::ExitedWithCode(1),
              "CWaveSpectrum::getMonoDifSample - Invalid src-sample-sizes");
  EXPECT_EXIT(spec.getStereoFilterSample(good, shorter, 1, 0.0, 1.0, mask),
              testing::ExitedWithCode(1),
              "CWaveSpectrum::getStereoFilterSample - Invalid src-sample-sizes");
  // Only a maximum below the minimum is fatal. Equal bounds are valid, as the 0 m path cases show.
  EXPECT_EXIT(spec.getStereoFilterSample(good, good, 1, 1.0, 0.5, mask),
              testing::ExitedWithCode(1),
              "CWaveSpectrum::getStereoFilterSample - Max filter-value must be >= min value");
}
