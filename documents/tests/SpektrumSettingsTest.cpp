/*
 * Checks how the settings record is stored to and loaded from an archive. The tests write a record
 * with storeSettings, sometimes edit the bytes or cut them short, load them into a second record
 * and compare. Several targets get values other than the defaults first, so a value that was kept
 * can be told from one that was replaced. The last test compares two smaller records with bytes
 * built by hand.
 */
#include "documents/SpektrumSettings.h"

#include "analysis/model/tests/ArchiveTestUtil.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace archive_test;

namespace {

Bytes storeSettings(CSpektrumSettings& s) {
  return store([&](CArchive& ar) { s.serialize(ar); });
}

TEST(SpektrumSettingsTest, DefaultsRoundTripAndBeginWithTheCount) {
  CSpektrumSettings s;
  const Bytes bytes = storeSettings(s);
  ASSERT_GE(bytes.size(), 4u);
  EXPECT_EQ(Bytes(bytes.begin(), bytes.begin() + 4), ByteWriter().i32(41).get());
  CSpektrumSettings back;
  // The 3 must be overwritten by the stored 1.0; a target left at its defaults could not show that
  // loading replaces values.
  back.m_volume.m_dFactor = 3;
  EXPECT_TRUE(load(bytes, [&](CArchive& ar) { back.serialize(ar); }));
  EXPECT_EQ(storeSettings(back), bytes);
  EXPECT_EQ(back.m_volume.m_dFactor, 1.0);
}

TEST(SpektrumSettingsTest, OlderFilesKeepTheDefaultsOfLaterRecords) {
  CSpektrumSettings s;
  s.m_volume.m_dFactor = 2.5;
  s.m_specCreate.m_nChannelFormat = 0;
  s.m_toneCognDlg = CToneCognDlgConf();
  Bytes bytes = storeSettings(s);

  // Count 0 resets everything, also values held before.
  CSpektrumSettings zero;
  zero.m_volume.m_dFactor = 9;
  EXPECT_TRUE(load(ByteWriter().i32(0).get(), [&](CArchive& ar) { zero.serialize(ar); }));
  EXPECT_EQ(zero.m_volume.m_dFactor, 1.0);

  // Count 37: records 0..36 read, the spectrum creation and later keep their defaults.
  bytes[0] = 37;
  // Just the low byte of the count went from 41 to 37, so the later records are still in the data
  // but must not be used; the 2 set next has to give way to the default.
  CSpektrumSettings older;
  older.m_specCreate.m_nChannelFormat = 2;
  load(bytes, [&](CArchive& ar) { older.serialize(ar); });
  EXPECT_EQ(older.m_volume.m_dFactor, 2.5);
  EXPECT_EQ(older.m_specCreate, CSpecCreateSettings());
}

TEST(SpektrumSettingsTest, TwinRecordsAreSeparate) {
  CSpektrumSettings s;
  s.m_toneWavePitchSmooth.m_dHalfSize = 0.7;
  CSpektrumSettings back;
  load(storeSettings(s), [&](CArchive& ar) { back.serialize(ar); });
  EXPECT_EQ(back.m_toneWavePitchSmooth.m_dHalfSize, 0.7);
  EXPECT_EQ(back.m_toneWaveAmplSmooth.m_dHalfSize, CToneWaveSmoothDlgConf().m_dHalfSize);
}

TEST(SpektrumSettingsTest, ATruncatedFileChangesNothing) {
  CSpektrumSettings s;
  s.m_volume.m_dFactor = 4;
  const Bytes bytes = storeSettings(s);
  // A cut at 2 falls inside the 4-byte count, and the last one is a single byte short of the end.
  // The 5 set below must survive each of them, so a failed load may leave no part of its data in
  // the target.
  for (size_t n : {size_t{2}, size_t{12}, bytes.size() / 2, bytes.size() - 1}) {
    CSpektrumSettings target;
    target.m_pitchShift.m_dSemitones = 5;
    EXPECT_THROW(load(Bytes(bytes.begin(), bytes.begin() + static_cast<long>(n)),
                      [&](CArchive& ar) { target.serialize(ar); }),
                 CArchiveException);
    EXPECT_EQ(target.m_pitchShift.m_dSemitones, 5);
  }
}

TEST(SpecCreateSettingsTest, PresetsBytesAndRanges) {
  CSpecCreateSettings c;
  EXPECT_EQ(c.m_nChannelFormat, 1);
  EXPECT_EQ(c.m_nSampleQuality, 0);
  c.m_dCutOffHz = 5000;
  c.setRecognitionPreset();
  EXPECT_EQ(c.m_nChannelFormat, 0);
  EXPECT_EQ(c.m_dCutOffHz, 5000);
  EXPECT_EQ(store([&](CArchive& ar) { c.serialize(ar); }), ByteWriter().i32(1).i32(0).i32(0).f64(5000).get());

  CSpecCreateSettings d;
  // 7, -1 and 5.0 are outside what the record accepts, and each becomes its default instead of
  // making the load fail.
  EXPECT_TRUE(load(ByteWriter().i32(1).i32(7).i32(-1).f64(5.0).get(), [&](CArchive& ar) { d.serialize(ar); }));
  EXPECT_EQ(d, CSpecCreateSettings());

  CChannelSepFinalDlgConf sep;
  EXPECT_EQ(store([&](CArchive& ar) { sep.serialize(ar); }),
            ByteWriter().i32(1).i32(2).i32(1).f64(-10.0).f64(0.0).get());
  CChannelSepFinalDlgConf bad;
  EXPECT_TRUE(load(ByteWriter().i32(1).i32(5).i32(1).f64(-99.0).f64(std::nan("")).get(),
                   [&](CArchive& ar) { bad.serialize(ar); }));
  EXPECT_EQ(bad, CChannelSepFinalDlgConf());
}

}  // namespace
