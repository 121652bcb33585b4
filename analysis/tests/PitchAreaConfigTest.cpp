/*
 * Checks a pitch range given as a trapezoid a, b, c, d, together with the notation limits lo and
 * hi. The weight rises from a to b, stays 1 up to c and falls to 0 at d. The octave shift derives
 * lo and hi from the outer corners, and the archive tests cover three stored versions and the
 * repair of damaged values.
 */
#include "analysis/PitchAreaConfig.h"

#include "analysis/model/tests/ArchiveTestUtil.h"

#include <gtest/gtest.h>

using namespace archive_test;

namespace {

TEST(PitchAreaConfigTest, TrapezoidWeights) {
  CPitchAreaConfig p;
  p.set(40, 43, 78, 81);
  const std::pair<double, double> cases[] = {
      {39, 0}, {40, 0}, {41.5, 0.5}, {43, 1}, {60, 1}, {78, 1}, {79.5, 0.5}, {81, 0}, {82, 0}};
  for (auto [x, w] : cases) EXPECT_DOUBLE_EQ(p.getWeight(x), w) << x;

  // With a equal to b and c equal to d there is no slope to divide by, and the corners themselves
  // count as inside.
  p.set(60, 60, 72, 72);
  EXPECT_EQ(p.getWeight(60), 1);
  EXPECT_EQ(p.getWeight(72), 1);
  EXPECT_EQ(p.getWeight(59.9), 0);
  EXPECT_EQ(p.getWeight(72.1), 0);
}

TEST(PitchAreaConfigTest, OctaveShiftClampsToThePianoRange) {
  struct Case {
    int mode, shift, lo, hi;
  };
  // Mode 1 moves 40 and 81 by octaves and clamps to 21..108: shift 3 gives 76 and 117, cut to 108.
  // Mode 0 ignores the shift and keeps 30..90. Mode 1 with shift 0 still replaces the notation
  // range by 40..81.
  const Case cases[] = {{1, 3, 76, 108}, {1, -2, 21, 57}, {0, 3, 30, 90}, {1, 0, 40, 81}};
  for (const Case& c : cases) {
    CPitchAreaConfig p;
    p.set(40, 43, 78, 81);
    p.setNotationRange(30, 90);
    p.shiftMode = c.mode;
    p.shift = c.shift;
    p.applyOctaveShift();
    EXPECT_EQ(p.lo, c.lo) << c.mode << " " << c.shift;
    EXPECT_EQ(p.hi, c.hi) << c.mode << " " << c.shift;
  }
}

TEST(PitchAreaConfigTest, ArchiveBytesRoundTripAndOlderVersions) {
  CPitchAreaConfig p;
  p.set(40, 43, 78, 81);
  p.setNotationRange(50, 70);
  p.shiftMode = 1;
  p.shift = -2;
  const Bytes bytes = store([&](CArchive& ar) { p.serialize(ar); });
  EXPECT_EQ(bytes, ByteWriter().i32(3).i32(40).i32(43).i32(78).i32(81).i32(50).i32(70).i32(1).i32(-2).get());
  CPitchAreaConfig q;
  EXPECT_TRUE(load(bytes, [&](CArchive& ar) { q.serialize(ar); }));
  EXPECT_EQ(q, p);

  CPitchAreaConfig v1;
  EXPECT_TRUE(load(ByteWriter().i32(1).i32(40).i32(43).i32(78).i32(81).get(),
                   [&](CArchive& ar) { v1.serialize(ar); }));
  // Version 1 stores no notation range, so lo and hi come from the outer corners.
  EXPECT_EQ(v1.lo, 40);
  EXPECT_EQ(v1.hi, 81);
  EXPECT_EQ(v1.shiftMode, 0);

  CPitchAreaConfig v2;
  EXPECT_TRUE(load(ByteWriter().i32(2).i32(40).i32(43).i32(78).i32(81).i32(45).i32(75).get(),
                   [&](CArchive& ar) { v2.serialize(ar); }));
  EXPECT_EQ(v2.lo, 45);
  EXPECT_EQ(v2.hi, 75);
  EXPECT_EQ(v2.shift, 0);

  // A newer version reads as version 3.
  CPitchAreaConfig v9;
  Bytes newer = bytes;
  // The first byte is the low byte of the version number.
  newer[0] = 9;
  EXPECT_TRUE(load(newer, [&](CArchive& ar) { v9.serialize(ar); }));
  EXPECT_EQ(v9, p);

  expectEveryPrefixRefused(bytes, CPitchAreaConfig(),
                           [](CArchive& ar, CPitchAreaConfig& t) { t.serialize(ar); });
}

TEST(PitchAreaConfigTest, DamagedValuesAreBroughtIntoRangeAndOrder) {
  CPitchAreaConfig p;
  EXPECT_TRUE(load(ByteWriter().i32(3).i32(-5).i32(200).i32(30).i32(1000).i32(500).i32(-3).i32(7).i32(99).get(),
                   [&](CArchive& ar) { p.serialize(ar); }));
  // Each value is clamped first and then raised to the one before it: c is 30 but follows b at
  // 108, and hi becomes 21 but follows lo at 108. An unknown mode falls back to 0, and the shift
  // 99 is cut to 8.
  EXPECT_EQ(p.a, 21);
  EXPECT_EQ(p.b, 108);
  EXPECT_EQ(p.c, 108);
  EXPECT_EQ(p.d, 108);
  EXPECT_EQ(p.lo, 108);
  EXPECT_EQ(p.hi, 108);
  EXPECT_EQ(p.shiftMode, 0);
  EXPECT_EQ(p.shift, 8);
}

}  // namespace
