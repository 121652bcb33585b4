/*
 * Tests how the bar line, voice mark and MIDI note records are stored and loaded, with archives
 * spelt out field by field through ByteWriter. They cover the exact bytes, the layouts of older
 * versions, values outside the dialogs' ranges and voice lists of the wrong length. The order of
 * the ByteWriter calls is the archive's field order, so a change to a record's layout has to be
 * followed here.
 */
#include "dialogs/records/BarLineDlgConf.h"

#include "RecordTestUtil.h"

#include <limits>

using namespace record_test;

namespace {

TEST(BarLineDlgConfTest, GoldenBytesRoundTripAndTruncation) {
  {
    CBarLineTapDlgConf c;
    c.m_bCalibrated = 1;
    c.m_nLatency = -250;
    c.m_nTapsPerBar = 3;
    c.m_dTempoFactor = 0.5;
    c.m_nBeatLineMode = 1;
    // The bytes are not those of c as set above: they hold 40 and not -250 for the latency, for
    // example. c supplies values that differ from them.
    expectArchive(ByteWriter().i32(4).i32(0).i32(40).i32(30).i32(80).i32(0).f64(1.0).i32(0).get(), c);
  }
  {
    CBarLineInsertDlgConf c;
    c.m_nMode = 1;
    expectArchive(ByteWriter().i32(1).i32(0).get(), c);
  }
  {
    CVoiceMarkDlgConf c;
    c.m_vVoices[0] = c.m_vVoices[13] = 1;
    c.m_bPitchFilter = 1;
    c.m_nLowestPitch = 40;
    c.m_nHighestPitch = 40;
    ByteWriter w;
    // Version 2 and the number of flags come first, then the flags, the filter flag and the two
    // pitches.
    w.i32(2).i32(14);
    for (int i = 0; i < 14; ++i) w.i32(0);
    w.i32(0).i32(21).i32(108);
    expectArchive(w.get(), c);
  }
  {
    CMidiNoteVolumeDlgConf c;
    c.m_nMode = 1;
    c.m_dFactor = 2.5;
    c.m_nOffset = -200;
    expectArchive(ByteWriter().i32(1).i32(0).f64(1.0).i32(0).get(), c);
  }
  {
    CMidiNotePitchDlgConf c;
    c.m_nShift = -13;
    expectArchive(ByteWriter().i32(1).i32(0).get(), c);
  }
}

TEST(BarLineDlgConfTest, OlderTapVersions) {
  struct Case {
    int version;
    Bytes fields;
    int calibrated, tapsPerBar, beatLineMode;
  };
  // Version 2 puts the taps per bar before the tempo factor, version 3 adds the beat line mode at
  // the end, and version 4 puts the calibration flag in front. The unknown version 9 is read like
  // 4. Fields a version lacks are expected as 0.
  const std::vector<Case> cases = {
      {1, ByteWriter().i32(100).i32(50).i32(120).f64(2.0).get(), 0, 0, 0},
      {2, ByteWriter().i32(100).i32(50).i32(120).i32(4).f64(2.0).get(), 0, 4, 0},
      {3, ByteWriter().i32(100).i32(50).i32(120).i32(4).f64(2.0).i32(1).get(), 0, 4, 1},
      {4, ByteWriter().i32(1).i32(100).i32(50).i32(120).i32(4).f64(2.0).i32(1).get(), 1, 4, 1},
      {9, ByteWriter().i32(1).i32(100).i32(50).i32(120).i32(4).f64(2.0).i32(1).get(), 1, 4, 1},
  };
  for (const Case& c : cases) {
    // Names the version in a failure message, since all cases share the same checks.
    SCOPED_TRACE(c.version);
    const CBarLineTapDlgConf r =
        loaded<CBarLineTapDlgConf>(ByteWriter().i32(c.version).bytes(c.fields).get());
    EXPECT_EQ(r.m_bCalibrated, c.calibrated);
    EXPECT_EQ(r.m_nLatency, 100);
    EXPECT_EQ(r.m_nClickVolume, 50);
    EXPECT_EQ(r.m_nClickTempo, 120);
    EXPECT_EQ(r.m_nTapsPerBar, c.tapsPerBar);
    EXPECT_EQ(r.m_dTempoFactor, 2.0);
    EXPECT_EQ(r.m_nBeatLineMode, c.beatLineMode);
  }
}

TEST(BarLineDlgConfTest, TapValuesAreBroughtIntoTheDialogRanges) {
  // A tempo factor at or below 0 would reach a logarithm when the tempo
  // slider is placed.
  struct Case {
    double factor, expected;
  };
  // Values outside 0.125..8 go to the nearer limit; NaN has no nearer limit and gives 1.0.
  for (const Case& c : {Case{0.0, 0.125}, Case{-1.0, 0.125}, Case{100.0, 8.0},
                        Case{std::numeric_limits<double>::quiet_NaN(), 1.0}}) {
    // The other fields are out of range too: 5000, -1, 0 and 13 go to the limits 3000, 0, 10 and
    // 12, while the mode 2 falls back to 0 and not to its neighbour 1.
    const CBarLineTapDlgConf r = loaded<CBarLineTapDlgConf>(
        ByteWriter().i32(4).i32(2).i32(5000).i32(-1).i32(0).i32(13).f64(c.factor).i32(2).get());
    EXPECT_EQ(r.m_dTempoFactor, c.expected);
    EXPECT_EQ(r.m_bCalibrated, 1);
    EXPECT_EQ(r.m_nLatency, 3000);
    EXPECT_EQ(r.m_nClickVolume, 0);
    EXPECT_EQ(r.m_nClickTempo, 10);
    EXPECT_EQ(r.m_nTapsPerBar, 12);
    EXPECT_EQ(r.m_nBeatLineMode, 0);
  }
  const CMidiNoteVolumeDlgConf v =
      loaded<CMidiNoteVolumeDlgConf>(ByteWriter().i32(1).i32(5).f64(-1.0).i32(7).get());
  EXPECT_EQ(v.m_nMode, 0);
  EXPECT_EQ(v.m_dFactor, 0.0);
  // The offset 7 is in range and shows that correcting the other two fields leaves it alone.
  EXPECT_EQ(v.m_nOffset, 7);
}

TEST(BarLineDlgConfTest, VoiceFlagsAreBroughtToFourteen) {
  ByteWriter twenty;
  twenty.i32(2).i32(20);
  // Odd positions are set, so the 1 expected at position 13 shows that the first fourteen flags
  // are kept.
  for (int i = 0; i < 20; ++i) twenty.i32(i % 2);
  twenty.i32(1).i32(60).i32(50);
  CVoiceMarkDlgConf a = loaded<CVoiceMarkDlgConf>(twenty.get());
  // An assertion, because position 13 is read next and a shorter list would be overrun.
  ASSERT_EQ(a.m_vVoices.size(), 14u);
  EXPECT_EQ(a.m_vVoices[13], 1);
  // The highest pitch is not below the lowest.
  EXPECT_EQ(a.m_nLowestPitch, 60);
  EXPECT_EQ(a.m_nHighestPitch, 60);

  // Version 1 with three flags: eleven zeros follow, pitch fields default.
  CVoiceMarkDlgConf b;
  // Set before loading so that the 0 expected below shows the load resetting a field version 1
  // does not have.
  b.m_bPitchFilter = 1;
  b = loaded(ByteWriter().i32(1).i32(3).i32(1).i32(1).i32(7).get(), b);
  // The third flag was stored as 7 and comes back as 1.
  EXPECT_EQ(b.m_vVoices, (std::vector<int32_t>{1, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(b.m_bPitchFilter, 0);
  EXPECT_EQ(b.m_nLowestPitch, 21);
  EXPECT_EQ(b.m_nHighestPitch, 108);

  // A count the archive cannot hold is refused before allocating.
  CVoiceMarkDlgConf c;
  c.m_nLowestPitch = 30;
  EXPECT_THROW(load(ByteWriter().i32(2).i32(0x7FFFFFFF).i32(0).get(),
                    [&](CArchive& ar) { c.serialize(ar); }),
               CArchiveException);
  // The 30 set before the failed load is still there, so nothing was taken over.
  EXPECT_EQ(c.m_nLowestPitch, 30);
  // A negative count is read as no flags: the pitch fields follow directly, and the list is filled
  // up to fourteen zeros.
  EXPECT_EQ(loaded<CVoiceMarkDlgConf>(ByteWriter().i32(2).i32(-3).i32(0).i32(21).i32(108).get()),
            CVoiceMarkDlgConf());
}

}  // namespace
