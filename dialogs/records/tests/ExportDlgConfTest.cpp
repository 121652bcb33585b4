/*
 * Pins down the byte layout of the export, volume, stretch, pitch, marker and instrument dialog
 * records and what loading does with old or bad bytes. Expected archives are spelled out by hand
 * with ByteWriter and handed to expectArchive or loaded, which run the record's serialize in both
 * directions. The remaining checks cover defaults for fields an older version lacks, limits
 * applied to loaded values, and replacement of an anchor voice id that is not on offer.
 */
#include "dialogs/records/ExportDlgConf.h"

#include "RecordTestUtil.h"

#include <limits>

using namespace record_test;

namespace {

// Builds the default chord symbol record by hand. The trailing int exists from version 2 on, so
// version 1 gives 36 bytes and later versions 40. Version 7 gets the same body as version 2, which
// lets a test load a future version.
ByteWriter chordDefaults(int version = 2) {
  ByteWriter w;
  w.i32(version).i32(4).i32(10).i32(70).f64(4.5).i32(4).i32(0).i32(1);
  if (version >= 2) w.i32(1);
  return w;
}

TEST(ExportDlgConfTest, GoldenBytesRoundTripAndTruncation) {
  {
    CMidiExportDlgConf c;
    c.m_nFileFormat = 0;
    c.m_nResolutionIndex = 14;
    c.m_nUniformTempo = 90;
    c.m_dDynStretch = 0.5;
    c.m_nQuantize = 1;
    // The numbers are the defaults, not the values set above. Those only make the record differ,
    // so that loading the golden bytes has something to overwrite.
    expectArchive(ByteWriter().i32(2).i32(1).i32(2).i32(0).i32(0).i32(1).i32(120).f64(1.0).i32(1)
                      .i32(0).f64(1.0).i32(0).get(), c);
  }
  {
    CChordSymbolExportDlgConf c;
    c.m_nAnchorVoiceId = 17;
    c.m_dVertPos = -2.25;
    c.m_bTransposable = 0;
    expectArchive(chordDefaults().get(), c);
  }
  {
    CNoteExportDlgConf c;
    c.m_nFormat = 1;
    c.m_chordSymbols.m_nFontSize = 30;
    c.m_nBarsPerSystem = 100;
    c.m_nTempo = 720;
    // The chord record sits inside the note record with its own version int, directly after the
    // flag that switches it on.
    expectArchive(ByteWriter().i32(2).i32(0).i32(0).i32(1).bytes(chordDefaults().get()).i32(0)
                      .i32(4).i32(0).i32(0).i32(0).get(), c);
  }
  {
    CVolumeDlgConf v;
    v.m_dFactor = 0.5;
    expectArchive(ByteWriter().i32(1).f64(1.0).get(), v);
    CTimeStretchDlgConf t;
    t.m_dFactor = 1000.0;
    expectArchive(ByteWriter().i32(1).f64(1.0).get(), t);
    CPitchShiftDlgConf p;
    p.m_dSemitones = -7.5;
    // A pitch shift is neutral at 0.0 semitones, whereas the two factors above are neutral at 1.0.
    expectArchive(ByteWriter().i32(1).f64(0.0).get(), p);
  }
  {
    CMarkerSetAllDlgConf c;
    c.m_nFirstTone = 108;
    c.m_nCount = 1;
    // First tone 21 and count 88 reach up to 21 + 88 - 1 = 108. The changed record starts at that
    // last tone, with a count of 1.
    expectArchive(ByteWriter().i32(1).i32(21).f64(0.5).i32(88).f64(1.0).get(), c);
  }
  {
    CInstrToneDefDlgConf c;
    // The umlaut sends a non-ASCII string through the round trip. The golden form of the empty
    // default is a single zero length byte.
    c.m_strInstrument = "Flügel";
    expectArchive(ByteWriter().i32(1).u8(0).get(), c);
  }
}

TEST(ExportDlgConfTest, OlderVersions) {
  // Midi export version 1: an extra int after the resolution index.
  const CMidiExportDlgConf m = loaded<CMidiExportDlgConf>(
      ByteWriter().i32(1).i32(0).i32(5).i32(999).i32(1).i32(2).i32(0).i32(200).f64(3.0).i32(0)
          .i32(60).f64(0.25).i32(1).get());
  // The stored 999 must be read and dropped. If it were not, it would land in m_nTuning and shift
  // the later fields by one.
  EXPECT_EQ(m.m_nResolutionIndex, 5);
  EXPECT_EQ(m.m_nTuning, 1);
  EXPECT_EQ(m.m_nVoices, 2);
  EXPECT_EQ(m.m_nBarInfo, 0);
  EXPECT_EQ(m.m_nTempo, 200);
  EXPECT_EQ(m.m_dStretch, 3.0);
  EXPECT_EQ(m.m_nTempoMode, 0);
  EXPECT_EQ(m.m_nUniformTempo, 60);
  EXPECT_EQ(m.m_dDynStretch, 0.25);
  EXPECT_EQ(m.m_nQuantize, 1);
  EXPECT_EQ(m.m_vResolutions.at(m.m_nResolutionIndex), 168);

  // Chord symbols version 1 ends before "transposable", which stays 1.
  CChordSymbolExportDlgConf c;
  // Set away from the default first, so the check can tell a field reset to 1 from a field merely
  // left alone.
  c.m_bTransposable = 0;
  c = loaded(chordDefaults(1).get(), c);
  EXPECT_EQ(c.m_bTransposable, 1);

  // Note export version 1 has no chord flag and no chord record.
  CNoteExportDlgConf n;
  n.m_bChordSymbols = 0;
  n.m_chordSymbols.m_nFontSize = 20;
  // After the version the ints are format, voices, system break, bars, margin flag, tempo mode and
  // tempo. Reading a chord flag here would consume the system break and misplace the 8 bars.
  n = loaded(ByteWriter().i32(1).i32(1).i32(1).i32(1).i32(8).i32(1).i32(1).i32(0).get(), n);
  EXPECT_EQ(n.m_nFormat, 1);
  EXPECT_EQ(n.m_bChordSymbols, 1);
  EXPECT_EQ(n.m_chordSymbols, CChordSymbolExportDlgConf());
  EXPECT_EQ(n.m_nBarsPerSystem, 8);
  EXPECT_EQ(n.m_nTempoMode, 1);
  // A larger version reads like the current one.
  EXPECT_EQ(loaded<CChordSymbolExportDlgConf>(chordDefaults(7).get()), CChordSymbolExportDlgConf());
}

TEST(ExportDlgConfTest, LoadedValuesAreBroughtIntoTheDialogRanges) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // A resolution index outside the table of 15 would read past it.
  const CMidiExportDlgConf m = loaded<CMidiExportDlgConf>(
      ByteWriter().i32(2).i32(2).i32(15).i32(2).i32(3).i32(2).i32(5).f64(0.0).i32(2).i32(-1)
          .f64(nan).i32(2).get());
  // Numbers outside a range move to the nearest limit instead: tempo 5 becomes 10 and stretch 0.0
  // becomes 0.01. A uniform tempo of -1 becomes 10, although the default archive holds 0 in that
  // slot and must load unchanged. The NaN takes the default because it compares false against both
  // limits.
  CMidiExportDlgConf e;  // choices out of their tables take the defaults
  e.m_nTempo = 10;
  e.m_dStretch = 0.01;
  e.m_nUniformTempo = 10;
  EXPECT_EQ(m, e);
  const CMarkerSetAllDlgConf k = loaded<CMarkerSetAllDlgConf>(
      ByteWriter().i32(1).i32(0).f64(-1.0).i32(0).f64(0.0).get());
  EXPECT_EQ(k.m_nFirstTone, 21);
  EXPECT_EQ(k.m_dFirstTime, 0.0);
  EXPECT_EQ(k.m_nCount, 1);
  EXPECT_EQ(k.m_dSpacing, 0.001);
  EXPECT_EQ(loaded<CTimeStretchDlgConf>(ByteWriter().i32(1).f64(0.0).get()).m_dFactor, 0.001);
  EXPECT_EQ(loaded<CPitchShiftDlgConf>(ByteWriter().i32(1).f64(nan).get()).m_dSemitones, 0.0);
  const CNoteExportDlgConf n = loaded<CNoteExportDlgConf>(
      ByteWriter().i32(2).i32(2).i32(-1).i32(5).bytes(chordDefaults().get()).i32(3).i32(0).i32(9)
          .i32(4).i32(5).get());
  EXPECT_EQ(n.m_nFormat, 0);
  EXPECT_EQ(n.m_nVoices, 0);
  // Flags are reduced to 0 or 1, not reset: 5 becomes 1 here, and the margin flag 9 becomes 1
  // below although its default is 0.
  EXPECT_EQ(n.m_bChordSymbols, 1);
  EXPECT_EQ(n.m_nSystemBreak, 0);
  EXPECT_EQ(n.m_nBarsPerSystem, 1);
  EXPECT_EQ(n.m_bMarginAdjust, 1);
  EXPECT_EQ(n.m_nTempoMode, 0);
  EXPECT_EQ(n.m_nTempo, 10);
}

TEST(ExportDlgConfTest, ValidateAnchorVoiceId) {
  // The accompaniment voice of the default tone-cognition parameters.
  ASSERT_EQ(CChordSymbolExportDlgConf().m_nAnchorVoiceId, 4);
  struct Case {
    int stored;
    std::vector<int32_t> ids;
    int expected;
  };
  // A stored id found in the list stays. Otherwise the first entry in list order wins, so {9, 3}
  // gives 9 and not the smaller 3. With an empty list there is nothing to choose from and 7 is
  // kept.
  for (const Case& c : {Case{7, {2, 7, 9}, 7}, Case{7, {4}, 4}, Case{7, {9, 3}, 9},
                        Case{7, {}, 7}}) {
    CChordSymbolExportDlgConf r;
    r.m_nAnchorVoiceId = c.stored;
    r.validateId(c.ids);
    EXPECT_EQ(r.m_nAnchorVoiceId, c.expected);
  }
}

}  // namespace
