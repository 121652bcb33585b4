/*
 * Checks how a separation document clears itself and how it passes through an archive. One sample
 * content is stored to bytes, which the tests compare with a layout written out by hand, load
 * back, shorten to the older version, or cut and corrupt. The settings end the byte stream, so a
 * single helper serves both to write their expected bytes and to measure how much to cut off for
 * version 1.
 */
#include "documents/SepDok.h"

#include "analysis/model/tests/ArchiveTestUtil.h"

#include <gtest/gtest.h>

using namespace archive_test;

namespace {

// The group at index 1 keeps its defaults, and one name and one curve are empty, so zero counts
// occur between filled entries.
void fill(CSepDok& d) {
  d.m_nValue0 = 7;
  d.m_groups[0].m_nValue = 3;
  d.m_groups[0].m_firstNames = {"ab", ""};
  d.m_groups[0].m_secondNames = {"Größe"};
  d.m_groups[0].m_curves = {{1.5, -2.0}, {}};
  d.m_groups[2].m_nValue = -4;
  d.m_groups[2].m_curves = {{0.25}};
  d.m_settings.m_nSampleRate = 44100;
  d.m_settings.m_a = {2, 3, 4};
  d.m_settings.m_b = {5, 6, 7};
  d.m_settings.m_dLast = 0.5;
}

Bytes storeDok(CSepDok& d) { return store([&](CArchive& ar) { d.Serialize(ar); }); }

void expectSameContent(const CSepDok& a, const CSepDok& b) {
  EXPECT_EQ(a.m_nValue0, b.m_nValue0);
  EXPECT_TRUE(a.m_groups == b.m_groups);
  EXPECT_TRUE(a.m_settings == b.m_settings);
}

// The settings as the separation document stores them.
ByteWriter& settingsBytes(ByteWriter& w, const CSepSettings& s) {
  // The leading 2 is the settings' own version. The two arrays are interleaved, so the samples
  // here give 2, 5, 3, 6, 4, 7 and not one array after the other.
  w.i32(2).i32(s.m_nValue0).i32(s.m_nSampleRate).f64(s.m_dValue2).i32(s.m_nValue3).i32(s.m_nValue4);
  for (int i = 0; i < 3; ++i) w.i32(s.m_a[i]).i32(s.m_b[i]);
  return w.i32(s.m_nLast).f64(s.m_dLast);
}

TEST(SepDokTest, NewDocumentAndClearing) {
  CSepDok d;
  fill(d);
  CNMFMatrix v = CNMFMatrix::Constant(2, 3, 1.0), w = CNMFMatrix::Constant(2, 1, 1.0),
             h = CNMFMatrix::Constant(1, 3, 1.0);
  d.m_decomp.init(v, w, h);
  ASSERT_TRUE(d.m_decomp.isInitialized());
  const CSepSettings kept = d.m_settings;
  ASSERT_TRUE(d.OnNewDocument());
  EXPECT_EQ(d.m_nValue0, 1000);
  for (const CSepGroup& g : d.m_groups) EXPECT_TRUE(g == CSepGroup());
  EXPECT_FALSE(d.m_decomp.isInitialized());
  EXPECT_TRUE(d.m_settings == kept);  // clearing leaves the settings alone

  CSepDok fresh;
  ASSERT_TRUE(fresh.OnNewDocument());
  EXPECT_TRUE(fresh.m_settings == CSepSettings());
  EXPECT_EQ(fresh.m_settings.m_nSampleRate, 22050);
  EXPECT_EQ(fresh.m_settings.m_b[2], 10);
}

TEST(SepDokTest, ArchiveLayout) {
  CSepDok d;
  fill(d);
  ByteWriter w;
  // The document's version and value come first, then the values of all three groups together; the
  // lists of each group follow only after that.
  w.i32(2).i32(7).i32(3).i32(0).i32(-4);
  // group 1: names, then curves
  w.i32(2).u8(2).u8('a').u8('b').u8(0);
  w.i32(1).u8(5).u8('G').u8('r').u8(0xF6).u8(0xDF).u8('e');  // code page 1252
  w.i32(2).i32(2).f64(1.5).f64(-2.0).i32(0);
  w.i32(0).i32(0).i32(0);  // group 2
  w.i32(0).i32(0).i32(1).i32(1).f64(0.25);  // group 3
  settingsBytes(w, d.m_settings);
  EXPECT_EQ(storeDok(d), w.get());
}

TEST(SepDokTest, RoundTripAndOlderVersions) {
  CSepDok d;
  fill(d);
  const Bytes bytes = storeDok(d);
  CSepDok back;
  EXPECT_TRUE(load(bytes, [&](CArchive& ar) { back.Serialize(ar); }));
  expectSameContent(d, back);
  EXPECT_FALSE(back.m_decomp.isInitialized());

  // Version 1 has no settings: they go back to their defaults.
  ByteWriter settings;
  // Cutting this many bytes off the end leaves exactly the document's version, value and groups.
  // The version's low byte comes first, so changing byte 0 alone turns 2 into 1.
  const long settingsSize = static_cast<long>(settingsBytes(settings, d.m_settings).get().size());
  Bytes v1(bytes.begin(), bytes.end() - settingsSize);
  v1[0] = 1;
  CSepDok old;
  // A value other than the default shows that loading resets the settings and does not merely
  // leave them untouched.
  old.m_settings.m_nValue0 = 99;
  EXPECT_TRUE(load(v1, [&](CArchive& ar) { old.Serialize(ar); }));
  EXPECT_TRUE(old.m_settings == CSepSettings());
  EXPECT_TRUE(old.m_groups == d.m_groups);

  // A version-1 settings record holds only the last two fields.
  CSepSettings s;
  s.m_nSampleRate = 8000;
  EXPECT_TRUE(load(ByteWriter().i32(1).i32(5).f64(2.5).get(), [&](CArchive& ar) { s.serialize(ar); }));
  CSepSettings expected;
  expected.m_nLast = 5;
  expected.m_dLast = 2.5;
  EXPECT_TRUE(s == expected);
}

TEST(SepDokTest, DamagedArchivesAreRefusedAndChangeNothing) {
  CSepDok d;
  fill(d);
  const Bytes bytes = storeDok(d);
  CSepDok before;
  ASSERT_TRUE(before.OnNewDocument());
  // Every proper prefix is tried, from no bytes up to one byte short. A cut late in the settings
  // must still leave the groups as they were, so nothing may reach the document until the whole
  // record has been read.
  for (size_t n = 0; n < bytes.size(); ++n) {
    SCOPED_TRACE(n);
    CSepDok target;
    ASSERT_TRUE(target.OnNewDocument());
    EXPECT_THROW(load(Bytes(bytes.begin(), bytes.begin() + static_cast<long>(n)),
                      [&](CArchive& ar) { target.Serialize(ar); }),
                 CArchiveException);
    expectSameContent(target, before);
  }
  // The last two entries claim 0x7fffffff curves, and one curve of 0x10000000 points, with no data
  // behind them. They must end in an archive exception and not in a failed allocation.
  const Bytes garbage[] = {
      ByteWriter().i32(3).get(),                                    // unknown version
      ByteWriter().i32(0).get(),
      ByteWriter().i32(2).i32(0).i32(0).i32(0).i32(0).i32(-1).get(),  // negative count
      ByteWriter().i32(2).i32(0).i32(0).i32(0).i32(0).i32(0).i32(0).i32(0x7fffffff).get(),
      ByteWriter().i32(2).i32(0).i32(0).i32(0).i32(0).i32(0).i32(0).i32(1).i32(0x10000000).get(),
  };
  for (const Bytes& g : garbage) {
    CSepDok target;
    EXPECT_THROW(load(g, [&](CArchive& ar) { target.Serialize(ar); }), CArchiveException);
  }
}

}  // namespace
