/*
 * Checks the weighted adding of spectrum samples, for one channel and for a stereo pair. Each add
 * sums amplitudes per point, weights the frequency offsets by amplitude and keeps the phase of the
 * strongest contribution; getSample then encodes the totals into a sample again. Because samples
 * hold codes and not real numbers, the tests build inputs by encoding and compare codes, or decode
 * the inputs first to work out what to expect.
 */
#include "audio/SampleAddition.h"
#include "audio/SpecSample.h"
#include "framework/FastMath.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// offset and phase must be at least as long as ampl, whose length sets the number of points.
CSpecSample sample(const std::vector<double>& ampl, const std::vector<double>& offset,
                   const std::vector<double>& phase) {
  CSpecSample s;
  s.setSize(static_cast<int>(ampl.size()));
  for (int i = 0; i < s.getSize(); ++i) {
    s[i].amplCode = encodeLevel(ampl[i]);
    s[i].frqOffsetCode = encodeRange16(1, offset[i]);
    s[i].phaseCode = encodeRange8(1, phase[i]);
  }
  return s;
}

// Reads the level the code stands for, which may differ slightly from the number encoded. Expected
// sums use it so that they carry the same rounding as the class.
double lv(const CSpecSample& s, int i) { return levelValues[s[i].amplCode]; }
double off(const CSpecSample& s, int i) { return rangeValues16[1][s[i].frqOffsetCode]; }

const uint8_t zeroPhase = encodeRange8(1, 0.0);

}  // namespace

TEST(SampleAdditionTest, OneSampleComesBackUnchanged) {
  const CSpecSample a = sample({0.3, 0.5, 0.2, 0.7}, {0, 12.5, -3, 40}, {1.0, 2.0, -1.0, 0.5});
  for (int dc : {0, 1}) {
    CSampleAddition add(4, dc);
    add.add(a, 1.0);
    CSpecSample out;
    add.getSample(out);
    ASSERT_EQ(out.getSize(), 4);
    for (int i = 0; i < 4; ++i) {
      EXPECT_EQ(out[i].amplCode, a[i].amplCode) << i;
      const bool dcPoint = dc && i == 0;
      // With dc set, point 0 keeps its amplitude but reads back with offset and phase 0.
      EXPECT_EQ(out[i].frqOffsetCode, dcPoint ? encodeRange16(1, 0.0) : a[i].frqOffsetCode) << i;
      EXPECT_EQ(out[i].phaseCode, dcPoint ? zeroPhase : a[i].phaseCode) << i;
    }
  }
}

TEST(SampleAdditionTest, SumsWeightedOffsetsAndTheStrongestPhase) {
  const CSpecSample a = sample({0.2, 0.3}, {10, 10}, {1.0, 1.0});
  const CSpecSample b = sample({0.4, 0.3}, {-10, -10}, {2.0, 2.0});
  CSampleAddition add(2, 0);
  add.add(a, 1.0);
  add.add(b, 1.0);
  CSpecSample out;
  add.getSample(out);
  const double a1 = lv(a, 0), a2 = lv(b, 0);
  EXPECT_EQ(out[0].amplCode, encodeLevel(a1 + a2));
  // Roughly (10 * 0.2 - 10 * 0.4) / 0.6 = -3.33, so the louder sample pulls the mean to its side.
  EXPECT_EQ(out[0].frqOffsetCode,
            encodeRange16(1, (off(a, 0) * a1 + off(b, 0) * a2) / (a1 + a2)));
  EXPECT_EQ(out[0].phaseCode, b[0].phaseCode);
  EXPECT_EQ(out[1].phaseCode, a[1].phaseCode);  // equal weights: the first stays
  std::vector<double> sums;
  add.getAmplitudeSums(sums);
  EXPECT_EQ(sums, (std::vector<double>{a1 + a2, lv(a, 1) + lv(b, 1)}));
}

TEST(SampleAdditionTest, NegativeAndZeroFactorsAndSizes) {
  const CSpecSample a = sample({0.5, 0.5, 0.5}, {5, 5, 5}, {1.0, 1.0, 1.0});
  CSampleAddition add(2, 0);
  add.add(a, 0.0);
  add.add(a, -0.5);  // longer than n: point 2 ignored
  CSpecSample out;
  add.getSample(out);
  ASSERT_EQ(out.getSize(), 2);
  // A sum may be negative, here about -0.25, and is encoded with its sign.
  EXPECT_EQ(out[0].amplCode, encodeLevel(-0.5 * lv(a, 0)));
  EXPECT_EQ(out[0].phaseCode, zeroPhase);  // no phase from a negative weight
  // Sums at or below 1e-9 read back with offset 0.
  add.add(a, 0.5);
  add.getSample(out);
  // The factor 0.5 cancels the earlier -0.5, so a weighted mean would divide by a sum of zero.
  EXPECT_EQ(out[0].frqOffsetCode, encodeRange16(1, 0.0));

  CSampleAddition longer(4, 0);
  longer.add(sample({0.5}, {5}, {1.0}), 1.0);
  longer.getSample(out);
  EXPECT_EQ(out[0].amplCode, a[0].amplCode);
  // Points beyond the shorter sample were never added to, and 127 is the code an amplitude of zero
  // reads back as.
  EXPECT_EQ(out[3].amplCode, 127);
  // Both ends of the range are included, so (0, 0) clears exactly point 0, its phase too.
  longer.clearRange(0, 0);
  longer.getSample(out);
  EXPECT_EQ(out[0].amplCode, 127);
  EXPECT_EQ(out[0].phaseCode, zeroPhase);
}

TEST(SampleAdditionTest, StereoDecidesThePhaseOnBothChannels) {
  const CSpecSample l1 = sample({0.6, 0.1}, {0, 0}, {1.0, 1.0});
  const CSpecSample r1 = sample({0.1, 0.1}, {0, 0}, {-1.0, -1.0});
  const CSpecSample l2 = sample({0.3, 0.1}, {0, 0}, {2.0, 2.0});
  const CSpecSample r2 = sample({0.3, 0.1}, {0, 0}, {-2.0, -2.0});
  CSampleAdditionStereo add(2, 0);
  add.add(l1, r1, 1.0);  // mean at point 0: 0.35
  add.add(l2, r2, 1.0);  // 0.3: keeps the first pair's phases
  CSpecSample l, r;
  add.getSample(l, r);
  EXPECT_EQ(l[0].phaseCode, l1[0].phaseCode);
  // Judged alone, the right channel would take the second phase, since 0.3 is above 0.1. The mean
  // over both channels, 0.35 against 0.3, decides for the pair.
  EXPECT_EQ(r[0].phaseCode, r1[0].phaseCode);
  EXPECT_EQ(l[0].amplCode, encodeLevel(lv(l1, 0) + lv(l2, 0)));
  EXPECT_EQ(r[0].amplCode, encodeLevel(lv(r1, 0) + lv(r2, 0)));
  EXPECT_EXIT(add.add(l1, sample({0.1}, {0}, {0}), 1.0), testing::ExitedWithCode(1),
              "CSampleAdditionStereo::add - Sample sizes must be equal");
}
