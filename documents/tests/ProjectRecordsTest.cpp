/*
 * Pins the stored form of the project's small settings records by writing them to memory and
 * comparing, rereading or cutting the bytes. Fixed byte lists guard the layout, because a write
 * followed by a read would still agree if both sides changed together. Hand-built older records
 * and out-of-range values show what loading makes of them, while truncated records and impossible
 * counts must be refused.
 */
#include "documents/ProjectRecords.h"

#include "analysis/model/tests/ArchiveTestUtil.h"

#include <gtest/gtest.h>

using namespace archive_test;

namespace {

// The result starts as a default T, so a value lost on the way shows up as its default. A
// correction made in writing or in reading looks the same here.
template <typename T>
T roundTrip(T value) {
  const Bytes b = store([&](CArchive& ar) { value.serialize(ar); });
  T r;
  EXPECT_TRUE(load(b, [&](CArchive& ar) { r.serialize(ar); }));
  return r;
}

template <typename T>
void expectPrefixesRefused(T value) {
  const Bytes b = store([&](CArchive& ar) { value.serialize(ar); });
  expectEveryPrefixRefused(b, T(), [](CArchive& ar, T& t) { t.serialize(ar); });
}

TEST(ProjectRecordsTest, DefaultArchivesAreByteExact) {
  EXPECT_EQ(store([](CArchive& ar) { CVoiceViewFlags().serialize(ar); }), ByteWriter().i32(1).i32(1).i32(1).get());
  EXPECT_EQ(store([](CArchive& ar) { CNoteViewConf().serialize(ar); }),
            ByteWriter().i32(2).i32(100).i32(0).i32(1).i32(0).get());
  EXPECT_EQ(store([](CArchive& ar) { CBarLineAutoConf().serialize(ar); }),
            ByteWriter().i32(1).i32(0).i32(10).i32(50).i32(3).i32(1).i32(1).i32(1).get());
  ByteWriter staff;
  // The record opens with its version, 4; the third number counts the rows that follow.
  staff.i32(4).i32(2).i32(4);
  const int32_t colours[4] = {0x784700, 0x443196, 0x784700, 0x443196};
  const int32_t clefs[4] = {0, 3, 0, 3};
  for (int i = 0; i < 4; ++i) staff.i32(1).i32(colours[i]).i32(0).i32(i == 0).i32(1).i32(clefs[i]).i32(0);
  staff.i32(1).i32(20).i32(1).i32(15).i32(75).i32(0xff0000).i32(0xffc88c);
  EXPECT_EQ(store([](CArchive& ar) { CStaffViewConf().serialize(ar); }), staff.get());
}

TEST(ProjectRecordsTest, BarLineDefaultsAndReset) {
  CBarLineAutoConf c;
  EXPECT_EQ(c.adaptToSound, 0);
  // A reset record differs from a newly constructed one: it has the adaptation to the sound
  // switched on.
  c.reset(0);
  EXPECT_EQ(c.adaptToSound, 1);
  EXPECT_EQ(roundTrip(c), c);
}

TEST(ProjectRecordsTest, OlderVersionsTakeDefaults) {
  CNoteViewConf n;
  EXPECT_TRUE(load(ByteWriter().i32(1).i32(80).i32(1).i32(1).get(), [&](CArchive& ar) { n.serialize(ar); }));
  EXPECT_EQ(n.chordSymbolSize, 80);
  EXPECT_EQ(n.showBassTone, 1);
  EXPECT_EQ(n.chordSpelling, 1);

  // Two stored rows, version 1: four rows, the last two default rows.
  ByteWriter v1;
  v1.i32(1).i32(2).i32(2);
  // The colours 7 and 8 tell the rows apart, so a swapped or repeated row would be noticed.
  for (int i = 0; i < 2; ++i) v1.i32(1).i32(7 + i).i32(-12).i32(0).i32(1).i32(3).i32(-1);
  CStaffViewConf s;
  EXPECT_TRUE(load(v1.get(), [&](CArchive& ar) { s.serialize(ar); }));
  ASSERT_EQ(s.rows.size(), 4u);
  EXPECT_EQ(s.rows[1].colour, 8);
  EXPECT_EQ(s.rows[0].clef, CMusicClef(CMusicClef::bass, -1));
  EXPECT_EQ(s.rows[2], CStaffRowConf());
  EXPECT_EQ(s.ledgerIntensity, 20);
  EXPECT_EQ(s.arrowShadowColour, 0xffc88c);

  // Surplus rows are dropped: six go in, four come back.
  CStaffViewConf six;
  six.rows.resize(6);
  six.rowCount = 4;
  EXPECT_EQ(roundTrip(six).rows.size(), 4u);
}

TEST(ProjectRecordsTest, DamagedValuesAreBroughtIntoTheDialogRanges) {
  CStaffViewConf s;
  s.rowCount = 9;
  s.arrowSpacing = 0;
  s.rows[0].transposition = 1000;
  const CStaffViewConf r = roundTrip(s);
  EXPECT_EQ(r.rowCount, 4);
  EXPECT_EQ(r.arrowSpacing, 15);
  EXPECT_EQ(r.rows[0].transposition, 128);

  CBarLineAutoConf b;
  b.adaptToSound = 7;
  // Both faults of a list at once: 5 is no flag and becomes 1, and the absent third entry is
  // filled in as 1.
  b.soundFeatures = {0, 5};
  b.maxTempoChangeBars = -3;
  const CBarLineAutoConf rb = roundTrip(b);
  // 7 falls back to the default 0 and is not cut to the nearest valid value, 1; the -3 below does
  // go to its nearest limit, 0.
  EXPECT_EQ(rb.adaptToSound, 0);
  EXPECT_EQ(rb.soundFeatures, (std::vector<int32_t>{0, 1, 1}));
  EXPECT_EQ(rb.maxTempoChangeBars, 0);

  CNoteViewConf n;
  n.chordSymbolSize = 0;
  EXPECT_EQ(roundTrip(n).chordSymbolSize, 100);

  // Counts that the bytes cannot hold are refused before allocating.
  CStaffViewConf t;
  EXPECT_THROW(load(ByteWriter().i32(4).i32(2).i32(0x7fffffff).get(), [&](CArchive& ar) { t.serialize(ar); }),
               CArchiveException);
  EXPECT_THROW(load(ByteWriter().i32(4).i32(2).i32(-1).get(), [&](CArchive& ar) { t.serialize(ar); }),
               CArchiveException);
  // A refused load must leave its target untouched, here after two failures in a row.
  EXPECT_EQ(t, CStaffViewConf());
}

// Values may be absent only when the version number says so; a current record that ends early is
// an error, not a reason to take defaults.
TEST(ProjectRecordsTest, EveryTruncationIsRefused) {
  expectPrefixesRefused(CVoiceViewFlags());
  expectPrefixesRefused(CNoteViewConf());
  expectPrefixesRefused(CStaffViewConf());
  expectPrefixesRefused(CBarLineAutoConf());
}

}  // namespace
