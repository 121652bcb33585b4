/*
 * Checks how CWaveSpectrum smooths the amplitudes of a sample and splits the result into groups
 * around peaks, using small spectra with amplitude codes set by hand. Smoothing takes a fixed half
 * width or one derived from a pitch interval at each bin, and it breaks plateaus so that the group
 * splitting finds strict maxima. On FFT spectra index 0 is DC and stays out of the kernels and
 * groups of the other bins; plain grids treat it like any other line.
 */
#include "audio/FFT.h"
#include "audio/WaveSpectrum.h"
#include "framework/FastMath.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace {

// An FFT spectrum of n bins of 10 Hz (index 0 is DC).
CWaveSpectrum fftSpectrum(int n) {
  // Rate over length gives the spacing: n = 11 means 200 Hz over 20 points, so bins at 0, 10, ...
  // 100 Hz.
  CWaveSpectrum spec;
  spec.init(1, n);
  spec.setFFTFrqs(20 * (n - 1), 2 * (n - 1));
  spec.setFFT(1);
  return spec;
}

// A grid without DC: 100, 200, ... Hz.
CWaveSpectrum plainSpectrum(int n) {
  // Without setFFT() index 0 counts as an ordinary line, so plateaus and groups may begin there.
  CWaveSpectrum spec;
  spec.init(1, n);
  std::vector<double> frqs(n);
  for (int i = 0; i < n; ++i) frqs[i] = 100.0 * (i + 1);
  spec.setFrequencies(frqs);
  return spec;
}

// codes must not be longer than the sample; points past its end keep their codes.
void setCodes(CSpecSample& sample, const std::vector<int>& codes) {
  for (size_t i = 0; i < codes.size(); ++i) sample[static_cast<int>(i)].amplCode = uint8_t(codes[i]);
}

// Code 127 is level 0.0 and lower codes are negative levels.
double lv(int code) { return levelValues[code]; }

}  // namespace

TEST(WaveSpectrumSmoothTest, HalfWidthZeroGivesTheRawOrMeanAmplitudes) {
  CWaveSpectrum spec = fftSpectrum(6);
  // These are copies: the spectrum supplies the grid, and the samples handed in need only match
  // its size.
  CSpecSample s0 = spec.getSample(0), s1 = spec.getSample(0);
  setCodes(s0, {100, 200, 150, 254, 127, 140});
  setCodes(s1, {140, 180, 150, 200, 160, 127});
  std::vector<double> out;
  spec.getSmoothedAmpl(s0, 0, out);
  EXPECT_EQ(out, (std::vector<double>{lv(100), lv(200), lv(150), lv(254), 0.0, lv(140)}));
  // With a second sample the result is the mean of both, DC included.
  spec.getSmoothedAmpl(s0, 0, out, &s1);
  ASSERT_EQ(out.size(), 6u);
  for (int i = 0; i < 6; ++i)
    EXPECT_EQ(out[i], (lv(s0[i].amplCode) + lv(s1[i].amplCode)) * 0.5) << i;
}

TEST(WaveSpectrumSmoothTest, TriangularKernelLeavesTheEdgesZero) {
  CWaveSpectrum spec = fftSpectrum(10);
  CSpecSample& s = spec.getSample(0);
  setCodes(s, {90, 150, 160, 170, 180, 190, 200, 210, 220, 230});
  std::vector<double> out;
  spec.getSmoothedAmpl(s, 2, out);
  ASSERT_EQ(out.size(), 10u);
  EXPECT_EQ(out[0], lv(90));  // DC keeps its own (negative) value
  // The kernel needs all five bins and leaves DC out: its first full window is 1..5, centred at 3,
  // its last 5..9, centred at 7.
  for (int i : {1, 2, 8, 9}) EXPECT_EQ(out[i], 0.0) << i;
  // Half width 2 gives the weights 1, 2, 3, 2, 1 with the sum 9.
  for (int i = 3; i <= 7; ++i)
    EXPECT_NEAR(out[i],
                (lv(s[i - 2].amplCode) + 2 * lv(s[i - 1].amplCode) + 3 * lv(s[i].amplCode) +
                 2 * lv(s[i + 1].amplCode) + lv(s[i + 2].amplCode)) / 9.0,
                1e-15)
        << i;
}

TEST(WaveSpectrumSmoothTest, TooFewBinsForTheKernelGiveZeros) {
  CWaveSpectrum spec = fftSpectrum(5);  // 4 bins after DC, kernel of 5
  setCodes(spec.getSample(0), {200, 220, 230, 240, 250});
  std::vector<double> out;
  spec.getSmoothedAmpl(spec.getSample(0), 2, out);
  EXPECT_EQ(out, (std::vector<double>{lv(200), 0, 0, 0, 0}));
}

TEST(WaveSpectrumSmoothTest, PlateausGetAStrictMaximum) {
  struct Case {
    std::vector<int> codes;
    std::vector<double> expected;
    int peak;  // the group peak that the broken plateau yields
  };
  // A value equal to its already adjusted predecessor is raised by 1e-9. Of four equal values the
  // second rises, the third then differs from it, and the fourth equals the third and rises too.
  // The last index is still no peak, so the group peak is 1.
  const Case cases[] = {
      {{127, 160, 200, 200, 200, 160, 127},
       {0, lv(160), lv(200), lv(200) + 1e-9, lv(200), lv(160), 0}, 3},
      {{200, 200, 200, 200}, {lv(200), lv(200) + 1e-9, lv(200), lv(200) + 1e-9}, 1},
      {{127, 127, 150, 127}, {0, 0, lv(150), 0}, 2},  // zeros are no plateau
  };
  for (const Case& c : cases) {
    CWaveSpectrum spec = plainSpectrum(static_cast<int>(c.codes.size()));
    setCodes(spec.getSample(0), c.codes);
    std::vector<double> out;
    spec.getSmoothedAmpl(spec.getSample(0), 0, out);
    EXPECT_EQ(out, c.expected);
    std::vector<int> peakOf;
    spec.splitAmplInGroups(out, peakOf);
    EXPECT_EQ(peakOf[0], c.peak);
  }
}

TEST(WaveSpectrumSmoothTest, PitchHalfWidthsOnALinearGrid) {
  CWaveSpectrum spec = fftSpectrum(11);  // 0, 10, ... 100 Hz
  std::vector<int> widths;
  spec.getPitchHalfWidths(0.0, widths);
  EXPECT_EQ(widths, std::vector<int>(11, 0));
  // An octave above bin i reaches bin 2i, up to the last bin; the widths
  // never fall.
  spec.getPitchHalfWidths(12.0, widths);
  // Bin 6 has just 4 bins above it, yet it keeps the width 5 of bin 5.
  EXPECT_EQ(widths, (std::vector<int>{0, 1, 2, 3, 4, 5, 5, 5, 5, 5, 5}));
  // A downward interval gives no width at all.
  spec.getPitchHalfWidths(-12.0, widths);
  EXPECT_EQ(widths, std::vector<int>(11, 0));
}

TEST(WaveSpectrumSmoothTest, SmoothingByPitchUsesTheWidthAtEachBin) {
  CWaveSpectrum spec = fftSpectrum(11);
  CSpecSample& s = spec.getSample(0);
  setCodes(s, {60, 150, 200, 170, 254, 190, 160, 210, 180, 230, 140});
  std::vector<double> out;
  // An interval of 0 semitones makes the widths 0, so the result must equal the raw amplitudes
  // exactly.
  spec.getSmoothedAmplByPitch(0, 0.0, 0, 0.0, out);  // one-value windows
  std::vector<double> raw;
  spec.getSmoothedAmpl(s, 0, raw);
  EXPECT_EQ(out, raw);

  // Rectangle windows of 2h + 1 values (h = 0, 1, 2, 3, 4, 5, 5 ...), the
  // bins beyond the ends counting as 0 and DC left out.
  spec.getSmoothedAmplByPitch(0, 12.0, 0, 0.0, out);
  const int h[] = {0, 1, 2, 3, 4, 5, 5, 5, 5, 5, 5};
  EXPECT_EQ(out[0], lv(60));
  for (int i = 1; i <= 10; ++i) {
    double sum = 0.0;
    for (int j = i - h[i]; j <= i + h[i]; ++j)
      if (j >= 1 && j <= 10) sum += lv(s[j].amplCode);
    // Bins 5 and 6 both cover 1..10: the plateau is broken at 6.
    const double plateau = i == 6 ? 1e-9 : 0.0;
    // The divisor stays 2h + 1 at the ends: bin 10 adds up bins 5..10 but divides by 11, so values
    // drop towards the edges.
    EXPECT_NEAR(out[i], sum / (2 * h[i] + 1) + plateau, 1e-15) << i;
  }
}

TEST(WaveSpectrumSmoothTest, GroupsAroundPeaks) {
  struct Case {
    const char* what;
    bool fft;
    std::vector<double> ampl;
    std::vector<int> peakOf, start, end;
  };
  // Neighbouring groups share their boundary bin: in the case of equal minima bin 2 ends the first
  // group and starts the second, and peakOf assigns it to the second. Without an inner peak the
  // middle of the range serves, (0 + 5) / 2 = 2, or (1 + 6) / 2 = 3 when DC is a group of its own.
  const Case cases[] = {
      {"monotonic: one group, middle peak", false,
       {1, 2, 3, 4, 5, 6},
       {2, 2, 2, 2, 2, 2}, {0, 0, 0, 0, 0, 0}, {5, 5, 5, 5, 5, 5}},
      {"monotonic with DC", true,
       {9, 1, 2, 3, 4, 5, 6},
       {0, 3, 3, 3, 3, 3, 3}, {0, 1, 1, 1, 1, 1, 1}, {0, 6, 6, 6, 6, 6, 6}},
      {"peaks 3 and 7, minimum at 5", false,
       {0, 1, 2, 5, 3, 1, 2, 6, 4, 2},
       {3, 3, 3, 3, 3, 7, 7, 7, 7, 7}, {0, 0, 0, 0, 0, 5, 5, 5, 5, 5},
       {5, 5, 5, 5, 5, 9, 9, 9, 9, 9}},
      {"equal minima: the first bounds, in the later group", false,
       {0, 4, 1, 1, 4, 0},
       {1, 1, 4, 4, 4, 4}, {0, 0, 2, 2, 2, 2}, {2, 2, 5, 5, 5, 5}},
      {"the ends are never peaks", false,
       {9, 1, 5, 1, 9},
       {2, 2, 2, 2, 2}, {0, 0, 0, 0, 0}, {4, 4, 4, 4, 4}},
  };
  for (const Case& c : cases) {
    const int n = static_cast<int>(c.ampl.size());
    CWaveSpectrum spec = c.fft ? fftSpectrum(n) : plainSpectrum(n);
    std::vector<int> peakOf, start, end;
    spec.splitAmplInGroups(c.ampl, peakOf, &start, &end);
    EXPECT_EQ(peakOf, c.peakOf) << c.what;
    EXPECT_EQ(start, c.start) << c.what;
    EXPECT_EQ(end, c.end) << c.what;
    // Starts with a wrong size and stale values, which the call has to replace. Leaving out start
    // and end must not change the peaks.
    std::vector<int> peaksOnly(3, -5);
    spec.splitAmplInGroups(c.ampl, peaksOnly);
    EXPECT_EQ(peaksOnly, c.peakOf) << c.what;
  }
}

TEST(WaveSpectrumSmoothTest, GroupsOnSeveralThreadsAtOnce) {
  // Each thread borrows its own scratch vectors.
  const int n = 200;
  CWaveSpectrum spec = fftSpectrum(n);
  std::vector<std::vector<double>> profiles(4, std::vector<double>(n));
  // Each thread gets a profile with its own period, 7 to 10, so scratch data mixed up between
  // threads would move the peaks.
  for (int t = 0; t < 4; ++t)
    for (int i = 0; i < n; ++i) profiles[t][i] = (i * (t + 3)) % (7 + t) + 0.01 * i;
  std::vector<std::vector<int>> expected(4);
  // The expected groups are computed before any thread starts, so they cannot suffer from the
  // concurrency under test.
  for (int t = 0; t < 4; ++t) spec.splitAmplInGroups(profiles[t], expected[t]);

  std::vector<int> mismatches(4, 0);
  std::vector<std::thread> threads;
  // t is captured by value because the loop goes on changing it while the threads run. Each thread
  // counts in its own element of mismatches, so no lock is needed.
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&, t] {
      std::vector<int> peakOf;
      for (int round = 0; round < 300; ++round) {
        spec.splitAmplInGroups(profiles[t], peakOf);
        if (peakOf != expected[t]) ++mismatches[t];
      }
    });
  // The counts may be read only after all threads have been joined.
  for (auto& th : threads) th.join();
  EXPECT_EQ(mismatches, std::vector<int>(4, 0));
}

TEST(WaveSpectrumSmoothDeathTest, WrongSizesAreFatal) {
  CWaveSpectrum spec = fftSpectrum(8);
  CSpecSample shorter;
  shorter.setSize(7);
  std::vector<double> out;
  EXPECT_EXIT(spec.getSmoothedAmpl(shorter, 1, out), testing::ExitedWithCode(1),
              "CWaveSpectrum::getSmoothedAmpl - Invalid sample size");
  // The first sample is valid here, so the check of the second one is reached.
  EXPECT_EXIT(spec.getSmoothedAmpl(spec.getSample(0), 1, out, &shorter),
              testing::ExitedWithCode(1),
              "CWaveSpectrum::getSmoothedAmpl - Invalid chan1-sample size");
  std::vector<int> peakOf;
  EXPECT_EXIT(spec.splitAmplInGroups(std::vector<double>(7), peakOf), testing::ExitedWithCode(1),
              "CWaveSpectrum::splitAmplInGroups - Invalid vector length");
}
