/*
 * Checks the binary record of the diagram configuration from both directions. A hand-written byte
 * sequence is the reference for what storing must produce and the input for loading, so a change
 * in field order or width shows up without relying on the serializer itself. Further cases load
 * records of different window versions and records with out-of-range numbers.
 */
#include "records/DiagrammKonfig.h"

#include "analysis/model/tests/ArchiveTestUtil.h"

#include <gtest/gtest.h>

using namespace archive_test;

namespace {

// The fixed part before the optional pair takes 32 bytes, the pair 8 and the tail 12, giving 52
// bytes with it and 44 without. Without the pair, background and carpet are ignored.
ByteWriter fields(bool withBackground, int spp = 1, int keyHeight = 21, int background = 0,
                  int carpet = 0) {
  ByteWriter w;
  w.i32(1).i32(spp).f64(20.0).f64(1000.0).i32(1).i32(keyHeight);
  if (withBackground) w.i32(background).i32(carpet);
  w.i32(1).f64(20.0);
  return w;
}

TEST(DiagrammKonfigTest, GoldenBytesAndRoundTrip) {
  CDiagrammKonfig k;
  const Bytes bytes = store([&](CArchive& ar) { k.serialize(ar, 3); });  // storing ignores it
  EXPECT_EQ(bytes, fields(true).get());
  EXPECT_EQ(bytes.size(), 52u);

  // Each value set here differs from its default and lies within the limits applied on loading, so
  // the round trip must return it unchanged.
  CDiagrammKonfig c;
  c.m_nXZoomMode = 0;
  c.m_nSamplesPerPixel = 37;
  c.m_dAmplPixels = 12345.5;
  c.m_nBackground = 1;
  c.m_nCarpetDisplay = 4;
  c.m_dPitchIntensity = 0.0;
  const Bytes b2 = store([&](CArchive& ar) { c.serialize(ar, 28); });
  CDiagrammKonfig back;
  EXPECT_TRUE(load(b2, [&](CArchive& ar) { back.serialize(ar, 28); }));
  EXPECT_EQ(back, c);
  expectEveryPrefixRefused(b2, c, [](CArchive& ar, CDiagrammKonfig& x) { x.serialize(ar, 28); });
}

TEST(DiagrammKonfigTest, OlderWindowRecordsLackBackgroundAndCarpetDisplay) {
  struct Case {
    int version;
    size_t bytes;
    int background, carpet;
  };
  for (const Case& c : {Case{3, 44, 0, 0}, Case{4, 52, 1, 2}, Case{28, 52, 1, 2}}) {
    SCOPED_TRACE(c.version);
    const Bytes b = fields(c.version >= 4, 5, 30, 1, 2).get();
    ASSERT_EQ(b.size(), c.bytes);
    CDiagrammKonfig k;
    // Nonzero beforehand, so the version 3 case proves that loading resets the absent fields to 0
    // instead of leaving old values.
    k.m_nBackground = 1;
    k.m_nCarpetDisplay = 3;
    EXPECT_TRUE(load(b, [&](CArchive& ar) { k.serialize(ar, c.version); }));
    EXPECT_EQ(k.m_nSamplesPerPixel, 5);
    EXPECT_EQ(k.m_nKeyHeight, 30);
    EXPECT_EQ(k.m_nBackground, c.background);
    EXPECT_EQ(k.m_nCarpetDisplay, c.carpet);
  }
}

TEST(DiagrammKonfigTest, LoadedValuesAreBroughtIntoTheDialogRanges) {
  // A zero samples-per-pixel would divide by zero, a zero key height never
  // ends the row loop, a carpet display out of its table indexes past it.
  ByteWriter w;
  // Numbers go to the nearest limit (key height 0 becomes 2, not the default 21), while unknown
  // modes fall back to their default (sum mode 3 becomes 1).
  w.i32(5).i32(0).f64(-1.0).f64(1e300).i32(-1).i32(0).i32(2).i32(9).i32(3).f64(1e5);
  CDiagrammKonfig k;
  EXPECT_TRUE(load(w.get(), [&](CArchive& ar) { k.serialize(ar, 28); }));
  EXPECT_EQ(k.m_nXZoomMode, 1);
  EXPECT_EQ(k.m_nSamplesPerPixel, 1);
  EXPECT_EQ(k.m_dOvertoneIntensity, 0.0);
  EXPECT_EQ(k.m_dAmplPixels, 1e6);
  EXPECT_EQ(k.m_nPitchZoomMode, 1);
  EXPECT_EQ(k.m_nKeyHeight, 2);
  EXPECT_EQ(k.m_nBackground, 0);
  EXPECT_EQ(k.m_nCarpetDisplay, 0);
  EXPECT_EQ(k.m_nSumMode, 1);
  EXPECT_EQ(k.m_dPitchIntensity, 10000.0);
}

}  // namespace
