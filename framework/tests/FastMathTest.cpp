/*
 * Pins how doubles are turned into 8-bit and 16-bit codes and back, for linear ranges, cyclic
 * phase ranges and a cubic level scale. It also checks the tables that combine two codes without
 * decoding them first. Much of the comparison is exact, because a code that drifts by one on a
 * decode and encode round trip would fail here.
 */
#include "framework/FastMath.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>

namespace {

constexpr double pi = std::numbers::pi;

// Read by a static initialiser of this file: the tables must already be
// complete then, whatever the link order.
const int codeAtStaticInit = encodeLevel(0.5);

TEST(FastMath, TablesAreBuiltBeforeOtherStaticsRun) { EXPECT_EQ(codeAtStaticInit, 228); }

TEST(FastMath, CoreConstants) {
  EXPECT_DOUBLE_EQ(coreConstants.smallestLevel, std::pow(1.0 / 127, 3));
  EXPECT_EQ(coreConstants.otPitchLimit, 158);
  EXPECT_STREQ(coreConstants.defaultSoundDeviceName, "[Standardgerät]");
  EXPECT_STREQ(coreConstants.midiMapperName, "[Midi-Mapper]");
  EXPECT_STREQ(coreConstants.otherEntryName, "[Anderes]");
}

struct Range16Case {
  int range;
  double value;
  int code;
};

// Codes 0 to 65534 span a range, so its middle is 32767. Range 3 runs from -150 to 150, and 69
// gives 219 / 300 * 65534 = 47839.8, hence 47840. Values outside are clamped, except in the cyclic
// range 2, where 3 pi lands on the boundary code 0. The last two cases lie just below and just
// above half a step from zero.
TEST(FastMath, EncodeRange16) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const Range16Case cases[] = {
      {1, -60.0, 0},     {1, 60.0, 65534},  {1, 0.0, 32767},     {1, -75.0, 0},
      {1, 75.0, 65534},  {0, -1.0, 0},      {0, 1.0, 65534},     {0, 0.0, 32767},
      {3, -150.0, 0},    {3, 150.0, 65534}, {3, 69.0, 47840},    {1, nan, 0},
      {2, pi, 0},        {2, -pi, 0},       {2, 0.0, 32767},     {2, 3 * pi, 0},
      {2, nan, 0},       {1, 120.0 / 65534 * 0.49, 32767}, {1, 120.0 / 65534 * 0.51, 32768},
  };
  for (const auto& c : cases)
    EXPECT_EQ(encodeRange16(c.range, c.value), c.code) << "range " << c.range << " value " << c.value;
}

TEST(FastMath, DecodeRange16) {
  EXPECT_EQ(decodeRange16(1, 32767), 0.0);
  EXPECT_EQ(decodeRange16(1, 0), -60.0);
  EXPECT_NEAR(decodeRange16(1, 1), -60.0 + 120.0 / 65534, 1e-12);
  EXPECT_EQ(decodeRange16(3, 32767), 0.0);
  // The cyclic range's code 0 is the boundary, decoded as +pi.
  EXPECT_EQ(decodeRange16(2, 0), pi);
  for (int r = 0; r < CCoreConstants::range16Count; ++r) {
    EXPECT_EQ(decodeRange16(r, 65534), coreConstants.range16[r].max);
    EXPECT_EQ(decodeRange16(r, 65535), coreConstants.range16[r].max);
  }
}

// Range 2 is left out: its codes 0 and 65534 both stand for the boundary angle, which encodes to
// 0, so 65534 cannot come back.
TEST(FastMath, EncodeRange16RoundTripsEveryCode) {
  for (int r : {0, 1, 3})
    for (int code = 0; code <= 65534; ++code)
      ASSERT_EQ(encodeRange16(r, decodeRange16(r, code)), code) << "range " << r;
}

TEST(FastMath, EightBitPhaseRange) {
  const double step = 2 * pi / 254;
  EXPECT_EQ(encodeRange8(1, 0.0), 127);
  EXPECT_EQ(decodeRange8(1, 127), 0.0);
  EXPECT_EQ(encodeRange8(1, pi), 0);
  EXPECT_EQ(encodeRange8(1, -pi), 0);
  EXPECT_EQ(decodeRange8(1, 0), pi);
  // 0.4 of a step below pi is position 253.6, which rounds to 254, while 0.4 above -pi rounds to
  // 0.
  EXPECT_EQ(encodeRange8(1, pi - 0.4 * step), 254);
  EXPECT_EQ(encodeRange8(1, -pi + 0.4 * step), 0);
  EXPECT_EQ(encodeRange8(1, -5 * pi), 0);
  EXPECT_EQ(encodeRange8(1, std::numeric_limits<double>::infinity()), 0);
  EXPECT_EQ(decodeRange8(1, 254), pi);
  EXPECT_EQ(decodeRange8(1, 255), pi);
}

TEST(FastMath, EightBitUnitRange) {
  EXPECT_EQ(encodeRange8(0, -0.5), 0);
  EXPECT_EQ(encodeRange8(0, 0.0), 0);
  EXPECT_EQ(encodeRange8(0, 1.0), 254);
  EXPECT_EQ(encodeRange8(0, 0.5), 127);
  // Not symmetric: the middle entry is not forced to 0.
  EXPECT_DOUBLE_EQ(decodeRange8(0, 127), 0.5);
  EXPECT_EQ(decodeRange8(0, 255), 1.0);
  for (int code = 0; code <= 254; ++code)
    ASSERT_EQ(encodeRange8(0, decodeRange8(0, code)), code);
}

TEST(FastMath, InverseSteps) {
  // Codes per unit of value, the reciprocal of the step: 65534 steps cover the 120 units of range
  // 1.
  EXPECT_EQ(rangeInvStep16[1], 65534 / 120.0);
  EXPECT_EQ(rangeInvStep8[1], 254 / (2 * pi));
}

struct LevelCase {
  double value;
  int code;
};

// 1e-7 gives 128 although it is nearer to zero than to the smallest level, about 4.9e-7: small
// positive values are not rounded down to the zero code 127.
TEST(FastMath, EncodeLevel) {
  const LevelCase cases[] = {
      {0.0, 127},  {1.0, 254},  {-1.0, 0},     {2.0, 254},  {-5.0, 0},  {1e-7, 128},
      {1e-6, 128}, {0.5, 228},  {0.25, 207},   {0.1, 186},  {0.01, 154}, {-0.5, 26},
      {std::pow(1.0 / 127, 3), 128},
  };
  for (const auto& c : cases) EXPECT_EQ(encodeLevel(c.value), c.code) << "value " << c.value;
}

TEST(FastMath, LevelValues) {
  EXPECT_EQ(levelValues[128], coreConstants.smallestLevel);
  EXPECT_EQ(levelValues[0], -1.0);
  EXPECT_EQ(levelValues[127], 0.0);
  EXPECT_EQ(levelValues[254], 1.0);
  EXPECT_EQ(decodeLevel(255), 1.0);
  // A code c from 127 up holds ((c - 127) / 127) cubed, so 191 gives (64 / 127)^3 = 0.12798. Codes
  // below 127 mirror this with a minus sign.
  EXPECT_NEAR(levelValues[191], 0.12798, 1e-5);
  EXPECT_NEAR(levelValues[253], 0.97656, 1e-5);
  EXPECT_NEAR(levelValues[228], 0.50298, 1e-5);
  EXPECT_EQ(levelValues[26], -levelValues[228]);
  // A value on a threshold goes to the upper level.
  EXPECT_EQ(encodeLevel(levelThresholds[127]), 128);
  EXPECT_EQ(encodeLevel(std::nextafter(levelThresholds[127], 0.0)), 127);
  for (int code = 0; code <= 254; ++code) ASSERT_EQ(encodeLevel(decodeLevel(code)), code);
  // 255 is a second code for 1.0, so it comes back as 254.
  EXPECT_EQ(encodeLevel(decodeLevel(255)), 254);
}

TEST(FastMath, LevelPairTables) {
  EXPECT_EQ(levelAbsCodes[0], 254);
  EXPECT_EQ(levelAbsCodes[26], 228);
  EXPECT_EQ(levelAbsCodes[127], 127);
  EXPECT_EQ(levelAbsCodes[255], 254);
  EXPECT_EQ(levelMeanCodes[0][254], 127);
  EXPECT_EQ(levelMeanCodes[254][254], 254);
  // The mean is taken of the values, not of the codes: 0.0 and 1.0 give 0.5, code 228, whereas the
  // codes alone would average about 190.
  EXPECT_EQ(levelMeanCodes[127][254], encodeLevel(0.5));
  EXPECT_EQ(levelMeanCodes[200][150], levelMeanCodes[150][200]);
}

TEST(FastMath, PhasePairTablesWrap) {
  // Phase codes are steps of 2 pi / 254 from -pi, so sums and differences
  // are code arithmetic modulo 254 (code 0 and 254 both being +-pi).
  for (int a = 0; a < 256; ++a)
    for (int b = 0; b < 256; ++b) {
      const int ea = a == 255 ? 254 : a, eb = b == 255 ? 254 : b;
      // A code c means c - 127 steps, so a sum is ea + eb - 127. Adding 254 before the second
      // remainder lifts negative results: 0 and 0 give -127, then 127. For 200 and 200 the 273
      // wraps to 19.
      ASSERT_EQ(phaseSumCodes[a][b] % 254, ((ea + eb - 127) % 254 + 254) % 254) << a << " " << b;
      ASSERT_EQ(phaseDiffCodes[a][b] % 254, ((ea - eb + 127) % 254 + 254) % 254) << a << " " << b;
    }
  // A sum past +pi continues from -pi.
  EXPECT_EQ(phaseSumCodes[200][200], 19);
  EXPECT_EQ(phaseDiffCodes[127][127], 127);
}

}  // namespace
