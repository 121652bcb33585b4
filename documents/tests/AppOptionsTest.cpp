/*
 * Checks how the option records get their defaults, read older versions and correct their values.
 * Records are built byte by byte with ByteWriter or written by serialize itself, then pushed
 * through load and store. The same serialize method runs in both directions, so the order of the
 * expected bytes is the order of the fields on disk. Values in the hand-built records mostly
 * differ from each other, so a field read from the wrong place shows up.
 */
#include "documents/AppOptions.h"

#include "analysis/model/tests/ArchiveTestUtil.h"

#include <gtest/gtest.h>

#include <limits>

using namespace archive_test;

TEST(AppOptions, DefaultsDependOnFolderAndMemory) {
  // 4096 and 512 lie on either side of the memory limit: the larger keeps undo data in memory with
  // 200 MB, the smaller puts it on disk with 50 MB. The folder must not influence this choice.
  const CMiscOptions large("/home/a/q", 4096), small("/home/a/q", 512);
  EXPECT_EQ(large.m_contentCacheFolder, "/home/a/q/ContentCache");
  EXPECT_EQ(large.m_undoFolder, "/home/a/q/UndoCache");
  EXPECT_EQ(large.m_bSpecUndoOnDisk, 0);
  EXPECT_EQ(large.m_nUndoMemoryMB, 200);
  EXPECT_EQ(small.m_bSpecUndoOnDisk, 1);
  EXPECT_EQ(small.m_nUndoMemoryMB, 50);
}

TEST(AppOptions, TransformV1IsReadWholeAndWrittenAsV2) {
  // The last two values, i32 1 and f64 2.0, exist only in version 1. They must be present here
  // although no field is checked for them, and the version 2 bytes expected below end before them.
  const Bytes v1 = ByteWriter().i32(1).i32(0).i32(512).f64(0.5).f64(80.0).i32(0).i32(1).f64(2.0).get();
  CTransformOptions t;
  EXPECT_TRUE(load(v1, [&](CArchive& ar) { t.serialize(ar); }));
  EXPECT_EQ(t.m_nWindowMode, 0);
  EXPECT_EQ(t.m_nFftSize, 512);
  EXPECT_EQ(t.m_dWindowDuration, 0.5);
  EXPECT_EQ(t.m_dSpecSampleRate, 80.0);
  EXPECT_EQ(t.m_bImprovedFft, 0);
  EXPECT_EQ(store([&](CArchive& ar) { t.serialize(ar); }),
            ByteWriter().i32(2).i32(0).i32(512).f64(0.5).f64(80.0).i32(0).get());
}

TEST(AppOptions, MiscV9ReadsCloseFlagLastAndKeepsLaterDefaults) {
  ByteWriter w;
  // A string is a length byte followed by its characters, so u8(1).u8('c') is the folder "c". The
  // fourth number after it, 400, ends up in m_nUndoDiskMB.
  w.i32(9).u8(1).u8('c').i32(1).i32(1).i32(300).i32(400).u8(1).u8('u').i32(600).i32(700).i32(0)
      .i32(0)          // 9 maximised
      .i32(0)          // 11 preview layout
      .i32(1).i32(5)   // 12, 13
      .i32(1).i32(1)   // hints 15, 16
      .i32(1)          // 17
      .i32(1)          // 18
      .i32(1);         // 23
  CMiscOptions m("/u");
  EXPECT_TRUE(load(w.get(), [&](CArchive& ar) { m.serialize(ar); }));
  EXPECT_EQ(m.m_contentCacheFolder, "c");
  EXPECT_EQ(m.m_nUndoDiskMB, 400);
  EXPECT_EQ(m.m_bArrangeBesideAssistant, 1);
  EXPECT_EQ(m.m_bHelpSwitchByMouse, 1);
  EXPECT_EQ(m.m_nSaveHintHours, 5);
  EXPECT_EQ(m.m_bHintOff[CMiscOptions::hintFixLine], 1);
  for (int i : {4, 5, 6, 7}) EXPECT_EQ(m.m_bHintOff[i], 0) << i;
  EXPECT_EQ(m.m_bCloseCarpetDlg, 1);
}

TEST(AppOptions, LoadedValuesAreBroughtIntoTheirRanges) {
  // The fields are set directly, past any check, and only the round trip corrects them. A bad
  // value does not always go to the nearest limit: channel 99 becomes 15, but rate 12345 becomes
  // 22050 and volume 1000 becomes 20.
  CSoundOptions s;
  s.m_nTimerPeriod = 0;
  s.m_nWaveLatency = -4;
  s.m_nMidiChannel = 99;
  s.m_nToneSampleRate = 12345;
  s.m_nMetronomeVolume = 1000;
  CSoundOptions back;
  load(store([&](CArchive& ar) { s.serialize(ar); }), [&](CArchive& ar) { back.serialize(ar); });
  EXPECT_EQ(back.m_nTimerPeriod, 1);
  EXPECT_EQ(back.m_nWaveLatency, 50);
  EXPECT_EQ(back.m_nMidiChannel, 15);
  EXPECT_EQ(back.m_nToneSampleRate, 22050);
  EXPECT_EQ(back.m_nMetronomeVolume, 20);

  CTransformOptions t;
  t.m_nFftSize = 3000;
  // NaN compares false with every limit, so a plain range comparison would let it through; it has
  // to come back as 0.1.
  t.m_dWindowDuration = std::numeric_limits<double>::quiet_NaN();
  t.m_dSpecSampleRate = 0;
  CTransformOptions tb;
  load(store([&](CArchive& ar) { t.serialize(ar); }), [&](CArchive& ar) { tb.serialize(ar); });
  // 3000 lies between the powers of two 2048 and 4096 and goes to the lower one.
  EXPECT_EQ(tb.m_nFftSize, 2048);
  EXPECT_EQ(tb.m_dWindowDuration, 0.1);
  EXPECT_EQ(tb.m_dSpecSampleRate, 1.0);
}

TEST(AppOptions, ToneSampleRates) {
  for (int r : {44100, 22050, 11025}) EXPECT_TRUE(isToneSampleRate(r)) << r;
  for (int r : {0, 5512, 48000, 88200}) EXPECT_FALSE(isToneSampleRate(r)) << r;
}

TEST(AppOptions, LabRecordRoundTripsAndTruncationsAreRefused) {
  CLabOptions lab;
  lab.m_d11 = 3.5;
  const Bytes bytes = store([&](CArchive& ar) { lab.serialize(ar); });
  // 4 + 44 + 24 = 72 bytes. A field added to the record changes this sum.
  EXPECT_EQ(bytes.size(), 4u + 11 * 4 + 3 * 8);
  CLabOptions back;
  EXPECT_TRUE(load(bytes, [&](CArchive& ar) { back.serialize(ar); }));
  EXPECT_EQ(back, lab);
  CSoundOptions s;
  expectEveryPrefixRefused(store([&](CArchive& ar) { s.serialize(ar); }), CSoundOptions(),
                           [](CArchive& ar, CSoundOptions& t) {
                             // Reading into a temporary keeps t untouched when serialize throws on
                             // a cut record, since the assignment is then never reached.
                             CSoundOptions tmp;
                             tmp.serialize(ar);
                             t = tmp;
                           });
}
