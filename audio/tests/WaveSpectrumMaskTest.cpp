/*
 * Checks the level filters of CWaveSpectrum on small hand-made spectra: the weighted kernel filter
 * with its modes, per-bin weights and one-sample preview, and the neighbourhood filters erosion,
 * dilation, opening and closing. Each test builds a spectrum, keeps an unfiltered copy, filters
 * the other and compares the stored codes point by point. Kernel rows run over time samples and
 * columns over bins. Level code 127 is 0.0, lower codes are negative levels and 254 is the highest
 * code the filters write, which is why many expectations are stated as codes.
 */
#include "audio/FilterKernel.h"
#include "audio/WaveSpectrum.h"
#include "framework/FastMath.h"
#include "framework/NumericHelpers.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

// S samples of 17 FFT bins (bin 0 DC) with levels level(s, i) and offsets
// that name their point.
CWaveSpectrum spectrum(int samples, const std::function<double(int, int)>& level) {
  // 17 bins belong to frames of 32 values (32 / 2 + 1). The offset code 1000 * t + i differs for
  // every point, so a test can tell from it which point a filtered offset was copied from.
  CWaveSpectrum s;
  s.init(samples, 17);
  s.setFFTFrqs(8000, 32);
  for (int t = 0; t < samples; ++t)
    for (int i = 0; i < 17; ++i) {
      CSpecPoint& p = s.getSample(t)[i];
      p.amplCode = encodeLevel(level(t, i));
      p.phaseCode = static_cast<uint8_t>(t * 17 + i);
      p.frqOffsetCode = static_cast<uint16_t>(1000 * t + i);
    }
  return s;
}

// Levels cover -1 to 1, so about half are negative and the filters' cut at 0.0 gets exercised.
// Seeding on entry makes the spectrum depend on the arguments alone, not on the tests that ran
// before.
CWaveSpectrum randomSpectrum(int samples, uint64_t seed) {
  seedRandom(seed);
  return spectrum(samples, [](int, int) { return 2.0 * random01() - 1.0; });
}

double A(const CWaveSpectrum& s, int t, int i) { return levelValues[s.getSample(t)[i].amplCode]; }

// The origin is the element that lies on the point being filtered. With rowOrigin 1, row 0 reads
// the sample before, row 1 the point's own sample and row 2 the sample after.
CFilterKernel kernel(std::vector<std::vector<double>> rows, int rowOrigin, int columnOrigin,
                     double value = 1.0) {
  CFilterKernel k;
  k.rows() = std::move(rows);
  k.setOrigin(rowOrigin, columnOrigin);
  k.setValue(value);
  return k;
}

const CFilterKernel timeKernel = kernel({{1.0}, {1.0}, {1.0}}, 1, 0);

}  // namespace

// A default-constructed kernel returns each level itself, so what remains visible is the cut of
// negative levels, the limited sample range and the untouched DC bin.
TEST(MaskFilter, NewKernelKeepsNonNegativeLevels) {
  CWaveSpectrum s = randomSpectrum(6, 1);
  // Random levels do not produce code 255, so it is planted inside the filtered range. The filter
  // decodes and encodes again, which turns it into 254.
  s.getSample(2)[4].amplCode = 255;
  const CWaveSpectrum orig = s;
  s.filterMask(1, 4, CFilterKernel(), 0, nullptr);
  for (int t = 0; t < 6; ++t)
    for (int i = 0; i < 17; ++i) {
      const uint8_t c = orig.getSample(t)[i].amplCode;
      const bool inRange = t >= 1 && t <= 4 && i > 0;
      // Outside the range the code stays, even 255 or a negative level. Inside it 255 becomes 254,
      // anything below 127 becomes 127 and the rest is kept.
      const uint8_t expected = !inRange ? c : c == 255 ? 254 : c < 127 ? 127 : c;
      EXPECT_EQ(s.getSample(t)[i].amplCode, expected) << t << "," << i;
      EXPECT_EQ(s.getSample(t)[i].phaseCode, orig.getSample(t)[i].phaseCode);
    }
}

TEST(MaskFilter, ModesWeightsAndThePreview) {
  const CWaveSpectrum orig = randomSpectrum(8, 2);
  const CFilterKernel k = kernel({{0.5, 1.0, 0.2}, {0.3, 2.0, 0.7}, {0.0, 0.4, 1.1}}, 1, 1, 3.0);
  CWaveSpectrum plain = orig, up = orig, down = orig;
  // Mode 0 stores the filtered level, mode 1 never goes below the original and mode 2 never goes
  // above it. The comparisons below use decoded levels and skip bin 0, which the filter leaves
  // alone.
  plain.filterMask(0, 7, k, 0, nullptr);
  up.filterMask(0, 7, k, 1, nullptr);
  down.filterMask(0, 7, k, 2, nullptr);
  for (int t = 0; t < 8; ++t)
    for (int i = 1; i < 17; ++i) {
      EXPECT_GE(A(up, t, i), A(orig, t, i));
      EXPECT_LE(A(down, t, i), A(orig, t, i));
      EXPECT_GE(A(plain, t, i), 0.0);
    }
  // Weight 0 keeps a frequency, 1 takes the filtered value.
  std::vector<double> weights(17, 1.0);
  weights[5] = 0.0;
  // A weight w mixes w * filtered + (1 - w) * original. The expected value is built from the
  // stored codes of plain, so the filtered level has already been rounded to a code before it is
  // mixed.
  weights[6] = 0.5;
  CWaveSpectrum weighted = orig;
  weighted.filterMask(0, 7, k, 0, &weights);
  for (int t = 0; t < 8; ++t) {
    EXPECT_EQ(weighted.getSample(t)[5].amplCode, orig.getSample(t)[5].amplCode);
    EXPECT_EQ(weighted.getSample(t)[9].amplCode, plain.getSample(t)[9].amplCode);
    EXPECT_EQ(weighted.getSample(t)[6].amplCode,
              encodeLevel(0.5 * A(plain, t, 6) + 0.5 * A(orig, t, 6)));
  }
  // The preview of one sample is the filtered sample; the spectrum stays.
  const std::vector<double>* tables[] = {nullptr, &weights};
  for (const std::vector<double>* w : tables) {
    CSpecSample out;
    // The arguments after the range name the sample to preview. The range still matters, because
    // it limits which neighbours the kernel may read. All 17 bins are compared, so the DC level
    // must be carried over too.
    orig.getFilterMaskSample(0, 7, 3, k, 0, w, out);
    const CWaveSpectrum& expected = w ? weighted : plain;
    for (int i = 0; i < 17; ++i) EXPECT_EQ(out[i].amplCode, expected.getSample(3)[i].amplCode) << i;
  }
}

TEST(MaskFilter, ElementsOutsideTheRangeContributeNothing) {
  CWaveSpectrum s = spectrum(8, [](int, int) { return 0.5; });
  const double ninth = 1.0 / 9.0;
  // Nine weights of 1/9 over a constant 0.5 give 0.5 inside. At an edge only six elements count, 6
  // * 0.5 / 9 = 0.33, and in a corner four, 0.22. The sum is not scaled up for the missing
  // elements.
  s.filterMask(2, 6, kernel(std::vector<std::vector<double>>(3, std::vector<double>(3, ninth)), 1, 1), 0,
               nullptr);
  for (int t = 2; t <= 6; ++t)
    for (int i = 1; i < 17; ++i) {
      // Bin 1 is an edge although bin 0 holds 0.5 as well: DC does not feed its neighbour. Samples
      // 2 and 6 are edges because samples 1 and 7 lie outside the range.
      const bool edge = t == 2 || t == 6 || i == 1 || i == 16;
      if (edge) {
        EXPECT_LT(A(s, t, i), 0.49) << t << "," << i;
      } else {
        EXPECT_NEAR(A(s, t, i), 0.5, 0.01) << t << "," << i;
      }
    }
  EXPECT_NEAR(A(s, 1, 5), 0.5, 0.01);
}

TEST(MaskFilterDeathTest, BadModeOrWeightCountIsFatal) {
  CWaveSpectrum s = randomSpectrum(3, 3);
  // One weight fewer than the 17 bins. EXPECT_EXIT runs each call in a child process, so s and out
  // stay usable for the next one.
  const std::vector<double> shortWeights(16, 1.0);
  CSpecSample out;
  EXPECT_EXIT(s.filterMask(0, 2, CFilterKernel(), 3, nullptr), testing::ExitedWithCode(1),
              "CWaveSpectrum::filterMask - Invalid mode");
  EXPECT_EXIT(s.filterMask(0, 2, CFilterKernel(), 0, &shortWeights), testing::ExitedWithCode(1),
              "CWaveSpectrum::filterMask - Invalid weight tab size");
  EXPECT_EXIT(s.getFilterMaskSample(0, 2, 1, CFilterKernel(), -1, nullptr, out),
              testing::ExitedWithCode(1), "CWaveSpectrum::getFilterMaskSample - Invalid mode");
  EXPECT_EXIT(s.getFilterMaskSample(0, 2, 1, CFilterKernel(), 0, &shortWeights, out),
              testing::ExitedWithCode(1), "CWaveSpectrum::getFilterMaskSample - Invalid weight tab size");
}

TEST(Morphology, DilationTakesTheLoudestTimeNeighbourWithItsOffset) {
  // Bin 3: 0.2 0.6 0.6 0.1 0.9 0.3; the range is samples 1..4.
  const double levels[6] = {0.2, 0.6, 0.6, 0.1, 0.9, 0.3};
  const CWaveSpectrum orig = spectrum(6, [&](int t, int i) { return i == 0 ? -0.5 : i == 3 ? levels[t] : 0.0; });
  CWaveSpectrum s = orig;
  s.filterDilatation(1, 4, 0, 16, timeKernel);
  struct Expect {
    int sample;
    int from;  // the sample whose level and offset win
  } expects[] = {{1, 1}, {2, 1}, {3, 4}, {4, 4}};  // sample 2: a tie, the earlier wins
  for (const Expect& e : expects) {
    EXPECT_EQ(s.getSample(e.sample)[3].amplCode, orig.getSample(e.from)[3].amplCode) << e.sample;
    // Samples 1 and 2 have the same level code, so only the offset shows which of them won the
    // tie.
    EXPECT_EQ(s.getSample(e.sample)[3].frqOffsetCode, orig.getSample(e.from)[3].frqOffsetCode);
  }
  // Silent neighbourhoods end at 0.0 with their own offset; DC stays.
  EXPECT_EQ(s.getSample(2)[10].amplCode, 127);
  EXPECT_EQ(s.getSample(2)[10].frqOffsetCode, orig.getSample(2)[10].frqOffsetCode);
  EXPECT_EQ(s.getSample(2)[0].amplCode, orig.getSample(2)[0].amplCode);
  EXPECT_EQ(s.getSample(0)[3].amplCode, orig.getSample(0)[3].amplCode);
}

TEST(Morphology, ErosionTakesTheQuietestNeighbourAndLooksBeyondTheRange) {
  const double levels[6] = {0.1, 0.6, 0.5, 0.7, 0.9, 0.3};
  const CWaveSpectrum orig = spectrum(6, [&](int t, int i) { return i == 4 ? levels[t] : 0.4; });
  CWaveSpectrum s = orig;
  s.filterErosion(1, 4, 0, 16, timeKernel);
  // Index 0 is a filler, since the loop starts at sample 1. Sample 2 must find 0.5 and not the 0.1
  // that sample 1 has just received, so the filter has to read unfiltered levels while it writes.
  const int quietest[] = {0, 0, 2, 2, 5};  // sample 1 also sees sample 0
  for (int t = 1; t <= 4; ++t) EXPECT_EQ(s.getSample(t)[4].amplCode, orig.getSample(quietest[t])[4].amplCode) << t;
  // Unlike dilation, erosion moves the level alone: sample 4 takes its level from sample 5 but
  // keeps its own offset.
  EXPECT_EQ(s.getSample(4)[4].frqOffsetCode, orig.getSample(4)[4].frqOffsetCode);
  // A weight below 1 pulls the candidate towards the local maximum.
  CWaveSpectrum half = orig;
  // Only sample 3, bin 4 is filtered, and the 0.5 belongs to sample 2. With the local maximum 0.9
  // its candidate is 0.9 - (0.9 - 0.5) * 0.5 = 0.7 instead of 0.5, about the same as sample 3
  // itself.
  half.filterErosion(3, 3, 4, 4, kernel({{0.5}, {1.0}, {1.0}}, 1, 0));
  const double m = A(orig, 4, 4);
  EXPECT_EQ(half.getSample(3)[4].amplCode,
            encodeLevel(std::min({m - (m - A(orig, 2, 4)) * 0.5, A(orig, 3, 4), A(orig, 4, 4)})));
}

TEST(Morphology, OpeningAndClosing) {
  const CWaveSpectrum orig = randomSpectrum(7, 4);
  CWaveSpectrum s = orig;
  // A last argument of 0 or -1 must not run the time kernel, or the random levels would move. The
  // third call uses a new kernel, so after all three only the negative levels have changed, to
  // 0.0.
  s.filterOpening(0, 6, 0, 16, timeKernel, 0);
  s.filterClosing(0, 6, 0, 16, timeKernel, -1);
  s.filterOpening(0, 6, 0, 16, CFilterKernel(), 1);
  for (int t = 0; t < 7; ++t)
    for (int i = 1; i < 17; ++i) {
      const uint8_t c = orig.getSample(t)[i].amplCode;
      EXPECT_EQ(s.getSample(t)[i].amplCode, c < 127 ? 127 : c);
    }
  // Opening removes a one-sample spike; closing fills a one-sample gap.
  CWaveSpectrum spike = spectrum(7, [](int t, int i) { return i == 2 && t == 3 ? 0.9 : 0.2; });
  // Erosion first lowers the 0.9 to its neighbours' 0.2, and the dilation after it finds nothing
  // louder to bring back.
  spike.filterOpening(0, 6, 0, 16, timeKernel, 1);
  EXPECT_NEAR(A(spike, 3, 2), 0.2, 0.01);
  CWaveSpectrum gap = spectrum(7, [](int t, int i) { return i == 2 && t == 3 ? 0.0 : 0.7; });
  // The reverse order: dilation first fills the gap with 0.7 from both sides, and the erosion
  // after it finds no 0.0 left.
  gap.filterClosing(0, 6, 0, 16, timeKernel, 1);
  EXPECT_NEAR(A(gap, 3, 2), 0.7, 0.01);
}
