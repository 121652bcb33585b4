/*
 * Checks the operations on a row of spectrum points: resizing, setting and scaling levels, norm,
 * normalizing and copying. Samples are built from level codes and compared as level codes, so
 * expected values include the rounding of the 8-bit level scale. Size mismatches end the process
 * and are checked in death tests.
 */
#include "audio/SpecSample.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "framework/FastMath.h"

namespace {

std::vector<int> amplCodes(const CSpecSample& s) {
  std::vector<int> codes;
  for (const CSpecPoint& p : s.getPoints()) codes.push_back(p.amplCode);
  return codes;
}

CSpecSample withCodes(const std::vector<int>& codes) {
  CSpecSample s;
  s.setSize(static_cast<int>(codes.size()));
  for (size_t i = 0; i < codes.size(); ++i) s[static_cast<int>(i)].amplCode = static_cast<uint8_t>(codes[i]);
  return s;
}

TEST(SpecSample, NewSampleAndSize) {
  CSpecSample s;
  EXPECT_EQ(s.getSize(), 1);
  EXPECT_EQ(s.getTime(), -1.0);
  s[0] = CSpecPoint{200, 5, 7};
  // Growing keeps the points already there and gives the new ones the silent defaults, 127 and
  // 32767.
  s.setSize(3);
  EXPECT_EQ(s[0].amplCode, 200);
  EXPECT_EQ(s[2].amplCode, 127);
  EXPECT_EQ(s[2].frqOffsetCode, 32767);
  s.resetPoints(1, 0, 0);
  EXPECT_EQ(s[0].amplCode, 127);
  EXPECT_EQ(s[0].phaseCode, 5);
  s.setTime(1.25);
  EXPECT_EQ(s.getTime(), 1.25);
}

TEST(SpecSample, AmplitudesAndNorm) {
  CSpecSample s;
  s.setSize(3);
  s[1].phaseCode = 9;
  s.setAmpl({0.5, 1.0, 0.0});
  EXPECT_EQ(amplCodes(s), (std::vector<int>{228, 254, 127}));
  EXPECT_EQ(s[1].phaseCode, 9);
  // The norm comes from the coded levels, so 0.5 counts as levelValues[228], about 0.503.
  EXPECT_DOUBLE_EQ(s.getNorm(), std::sqrt(levelValues[228] * levelValues[228] + 1.0));

  CSpecSample t = withCodes({254, 200, 127});
  // Full level cannot grow and stays at 254; silence stays at 127.
  t.scaleAmpl(2.0);
  EXPECT_EQ(t[0].amplCode, 254);
  EXPECT_EQ(t[2].amplCode, 127);
  EXPECT_EQ(withCodes({200}).getNorm(), levelValues[200]);
  CSpecSample none;
  none.setSize(0);
  EXPECT_EQ(none.getNorm(), 0.0);
}

TEST(SpecSample, ScaleByMinusOneMirrorsTheCode) {
  CSpecSample s = withCodes({200});
  s.scaleAmpl(-1.0);
  // Codes lie symmetrically about 127, so negating a level turns code c into 254 - c: 200 becomes
  // 54.
  EXPECT_EQ(s[0].amplCode, 54);
}

TEST(SpecSample, NormalizeSilentSamplesToAFlatShape) {
  struct Case {
    int size;
    std::vector<int> codes;
  };
  // With no level to scale, normalizing puts unit norm into the middle: one point of level 1, or
  // for size 4 two points of 1 / sqrt(2), which is code 240.
  const Case cases[] = {
      {1, {254}},
      {2, {127, 254}},
      {3, {127, 254, 127}},
      {4, {127, 240, 240, 127}},
      {0, {}},  // nothing to shape: left unchanged
  };
  for (const auto& c : cases) {
    CSpecSample s;
    s.setSize(c.size);
    s.setTime(2.0);
    s.normalize();
    EXPECT_EQ(amplCodes(s), c.codes) << c.size;
    EXPECT_EQ(s.getTime(), 2.0);
  }
  EXPECT_NEAR(levelValues[240], 1 / std::sqrt(2.0), 0.01);
}

TEST(SpecSample, NormalizeGivesUnitNorm) {
  CSpecSample s = withCodes({130, 180, 220, 127, 90});
  s.normalize();
  // The tolerance leaves room for rounding each scaled level to a code.
  EXPECT_NEAR(s.getNorm(), 1.0, 0.02);
  CSpecSample tiny = withCodes({128, 127, 128});  // norm about 7e-7: not silent
  tiny.normalize();
  EXPECT_EQ(amplCodes(tiny), (std::vector<int>{240, 127, 240}));
}

TEST(SpecSample, CopyFromCopiesPointsNotTime) {
  CSpecSample a = withCodes({10, 20});
  a[1].frqOffsetCode = 5;
  a.setTime(3.0);
  CSpecSample b;
  b.setSize(2);
  b.copyFrom(a);
  EXPECT_EQ(amplCodes(b), (std::vector<int>{10, 20}));
  EXPECT_EQ(b[1].frqOffsetCode, 5);
  // The target keeps its own time, here the -1 of a new sample.
  EXPECT_EQ(b.getTime(), -1.0);
}

TEST(SpecSampleDeathTest, SizeChecks) {
  CSpecSample s;
  s.setSize(3);
  // Three points against two levels; below, three points against the single one of a new sample.
  // Neither call may resize.
  EXPECT_EXIT(s.setAmpl({1.0, 2.0}), testing::ExitedWithCode(1),
              "CSpecSample::setAmpl - Invalid vector size");
  CSpecSample other;
  EXPECT_EXIT(s.copyFrom(other), testing::ExitedWithCode(1),
              "CSpecSample::copyFrom - Invalid sizes");
}

}  // namespace
