/*
 * Checks how the filter dialog records are archived, repaired on loading and turned into working
 * data. Small records are compared with hand-written bytes, while grids, vectors and the equalizer
 * curve get tests for odd shapes, excessive counts and unusable floors. Two behaviours recur: a
 * readable but out-of-range value is corrected, whereas an archive that cannot be used throws and
 * leaves the target record as it was. The last tests go past archiving, to the equalizer's level
 * axis and the compiling of a text grid into a kernel.
 */
#include "dialogs/records/FilterDlgConf.h"

#include "RecordTestUtil.h"

#include <limits>

using namespace record_test;

namespace {

const double nan = std::numeric_limits<double>::quiet_NaN();

// Grid in the archive form: 7 columns of 7 strings, "1" where set says.
ByteWriter& grid(ByteWriter& w, const std::vector<std::pair<int, int>>& ones) {
  // The outer vector holds columns, so a pair is (column, row), as in m_grid[column][row]. A cell
  // is a length byte plus its characters, which makes an empty cell a single 0.
  w.i32(7);
  for (int c = 0; c < 7; ++c) {
    w.i32(7);
    for (int r = 0; r < 7; ++r) {
      bool one = false;
      // The comparisons bind tighter than && and |= comes last, so a cell counts as set once one
      // pair matches both column and row.
      for (auto [oc, orow] : ones) one |= oc == c && orow == r;
      if (one) w.u8(1).u8('1'); else w.u8(0);
    }
  }
  return w;
}

TEST(FilterDlgConfTest, SmallRecordsGoldenBytesRoundTripAndTruncation) {
  {
    CSpektrumChannelFormatDlgConf c(3);
    c.m_nMode = 2;
    // The mode count is given to the constructor and is not in the bytes. The defaults must
    // therefore be passed in, built with the same count of 3.
    expectArchive(ByteWriter().i32(1).i32(0).get(), c, CSpektrumChannelFormatDlgConf(3));
  }
  {
    CBoxDuplicateDlgConf c;
    // 5 is the highest profile that survives loading; the range test below shows 6 falling back to
    // 1.
    c.m_nTargetProfile = 5;
    expectArchive(ByteWriter().i32(1).i32(1).get(), c);
  }
  {
    CFilterThresholdDlgConf c;
    c.m_dThreshold = 0.25;
    expectArchive(ByteWriter().i32(1).f64(0.001).get(), c);
  }
  {
    CFilterForeBackgroundDlgConf c;
    c.m_nIsolate = 1;
    c.m_nWindow = 2;
    c.m_nHalfSize = 500;
    expectArchive(ByteWriter().i32(1).i32(0).i32(0).i32(20).get(), c);
  }
  {
    CFilterPitchSmoothDlgConf c;
    c.m_nWindow = 0;
    c.m_dHalfSize = 3.5;
    expectArchive(ByteWriter().i32(1).i32(1).f64(0.5).get(), c);
  }
  {
    CFilterHarmNoiseDlgConf c;
    c.m_dValue = 50.0;
    expectArchive(ByteWriter().i32(1).i32(0).f64(0.2).f64(1.1).get(), c);
    CFilterHarmNoisePeakDlgConf p;
    p.m_nIsolate = 1;
    // Negative values are legal for the peak variant, while the record above raises them to 0.0.
    // The two share a layout but not their limits.
    p.m_dValue = -0.75;
    expectArchive<CFilterHarmNoisePeakDlgConf>(ByteWriter().i32(1).i32(0).f64(0.5).f64(0.3).get(), p);
  }
  {
    CFilterResolutionDlgConf c;
    c.m_bKeepContours = 0;
    expectArchive(ByteWriter().i32(1).i32(1).get(), c);
  }
}

TEST(FilterDlgConfTest, MaskAndMorphologyGoldenBytes) {
  CFilterMaskDlgConf mask;
  // Cells and divisor are archived as the typed text, not as numbers, so a half-finished entry can
  // be stored too.
  mask.m_grid[0][6] = "-0.5";
  mask.m_strDivisor = "2";
  mask.m_nMode = 2;
  mask.m_vFrequencies = {500.0, 4000.0};
  mask.m_vStrengths = {0.0, 0.5, 0.75, 1.0};
  ByteWriter mw;
  mw.i32(1);
  grid(mw, {{3, 3}}).i32(2).f64(1000.0).f64(2000.0).i32(4).f64(1.0).f64(1.0).f64(1.0).f64(1.0)
      .u8(1).u8('1').i32(0);
  expectArchive(mw.get(), mask);

  CFilterMorphDlgConf morph;
  morph.m_nOperation = 0;
  morph.m_nIterations = 500;
  morph.m_grid[6][0] = "0.5";
  ByteWriter w;
  w.i32(1).i32(2).i32(10);
  // The default mask is a horizontal bar: columns 2 to 4 of the middle row 3.
  grid(w, {{2, 3}, {3, 3}, {4, 3}});
  expectArchive(w.get(), morph);
}

TEST(FilterDlgConfTest, EqualizerArchivesTheCurveBehindItsVersion) {
  CFilterEqualizerDlgConf eq;
  // The curve bytes come from CWaveEqualizer itself. This test therefore fixes only the framing,
  // one version int followed by the curve, and does not break when the curve's own format changes.
  const Bytes plain = archive_test::store([](CArchive& ar) { CWaveEqualizer().serialize(ar); });
  expectArchive(ByteWriter().i32(1).bytes(plain).get(), [] {
    CFilterEqualizerDlgConf c;
    c.setInterpolMode(CWaveEqualizer::interpolLinear);
    c.setPoint(60, -6.0);
    return c;
  }());
}

TEST(FilterDlgConfTest, LaterVersionsReadLikeVersionOne) {
  EXPECT_EQ(loaded<CFilterForeBackgroundDlgConf>(ByteWriter().i32(5).i32(1).i32(2).i32(7).get()).m_nHalfSize, 7);
  EXPECT_EQ(loaded<CFilterThresholdDlgConf>(ByteWriter().i32(5).f64(0.5).get()).m_dThreshold, 0.5);
  ByteWriter w;
  w.i32(5).i32(3).i32(4);
  grid(w, {});
  const CFilterMorphDlgConf m = loaded<CFilterMorphDlgConf>(w.get());
  EXPECT_EQ(m.m_nOperation, 3);
  // The default centre cell is "1". An empty cell in the archive must replace it and not be
  // mistaken for a missing one.
  EXPECT_EQ(m.m_grid[3][3], "");
}

TEST(FilterDlgConfTest, ChannelFormatRecordsAreIndependentAndKeepTheirModeCount) {
  CSpektrumChannelFormatDlgConf monoToStereo(3), stereoToMono(4);
  stereoToMono.m_nMode = 3;
  EXPECT_EQ(monoToStereo.m_nMode, 0);
  const Bytes three = ByteWriter().i32(1).i32(3).get();
  // With three modes the valid values are 0 to 2, so a stored 3 falls back to 0. The same bytes
  // are valid for a record with four modes.
  EXPECT_EQ(loaded(three, CSpektrumChannelFormatDlgConf(3)).m_nMode, 0);
  EXPECT_EQ(loaded(three, CSpektrumChannelFormatDlgConf(4)).m_nMode, 3);
}

TEST(FilterDlgConfTest, LoadedValuesAreBroughtIntoTheDialogRanges) {
  const CFilterForeBackgroundDlgConf fb =
      loaded<CFilterForeBackgroundDlgConf>(ByteWriter().i32(1).i32(2).i32(3).i32(0).get());
  EXPECT_EQ(fb.m_nIsolate, 0);
  EXPECT_EQ(fb.m_nWindow, 0);
  // A choice outside its table returns to its default, but a size moves to the nearest limit: 0
  // becomes 1, not the default 20.
  EXPECT_EQ(fb.m_nHalfSize, 1);
  EXPECT_EQ(loaded<CBoxDuplicateDlgConf>(ByteWriter().i32(1).i32(6).get()).m_nTargetProfile, 1);
  EXPECT_EQ(loaded<CFilterThresholdDlgConf>(ByteWriter().i32(1).f64(nan).get()).m_dThreshold, 0.001);
  const CFilterHarmNoisePeakDlgConf peak =
      loaded<CFilterHarmNoisePeakDlgConf>(ByteWriter().i32(1).i32(0).f64(nan).f64(5.0).get());
  // The NaN half window takes the default 0.5, while the value 5.0 is merely cut to the upper
  // limit 1.0.
  EXPECT_EQ(peak.m_dHalfWindow, 0.5);
  EXPECT_EQ(peak.m_dValue, 1.0);
  const CFilterHarmNoiseDlgConf mm =
      loaded<CFilterHarmNoiseDlgConf>(ByteWriter().i32(1).i32(0).f64(20.0).f64(-5.0).get());
  EXPECT_EQ(mm.m_dHalfWindow, 10.0);
  EXPECT_EQ(mm.m_dValue, 0.0);
  ByteWriter w;
  w.i32(1).i32(9).i32(0);
  grid(w, {});
  const CFilterMorphDlgConf m = loaded<CFilterMorphDlgConf>(w.get());
  EXPECT_EQ(m.m_nOperation, 2);
  // Iterations 0 rise to the limit 1, not to the default 10, whereas the unknown operation 9 above
  // takes its default 2.
  EXPECT_EQ(m.m_nIterations, 1);
}

TEST(FilterDlgConfTest, GridsAndVectorsOfOtherShapesAreNormalised) {
  // 8 columns, the first with 9 entries and the second with 2: the extra
  // column and entries are read and dropped, missing entries become empty.
  ByteWriter w;
  w.i32(1).i32(8);
  w.i32(9);
  // Writes "0" to "8". Entries 0 to 6 fill the column, and "7" and "8" must still be consumed or
  // the next column would start at the wrong byte.
  for (int r = 0; r < 9; ++r) w.u8(1).u8(static_cast<uint8_t>('0' + r));
  w.i32(2).u8(1).u8('x').u8(0);
  // Columns 2 to 7 arrive with no entries, which includes the middle one, so cell [3][3] ends up
  // empty instead of keeping its default "1".
  for (int c = 2; c < 8; ++c) w.i32(0);
  // Three frequencies (the third dropped), one strength (three defaults).
  w.i32(3).f64(1500.0).f64(100.0).f64(9.0).i32(1).f64(0.5);
  w.u8(1).u8('3').i32(1);
  const CFilterMaskDlgConf m = loaded<CFilterMaskDlgConf>(w.get());
  // Fatal checks, because the cell accesses below would be out of bounds on a smaller grid.
  ASSERT_EQ(m.m_grid.size(), 7u);
  for (const auto& column : m.m_grid) ASSERT_EQ(column.size(), 7u);
  EXPECT_EQ(m.m_grid[0][6], "6");
  EXPECT_EQ(m.m_grid[1][0], "x");
  EXPECT_EQ(m.m_grid[1][2], "");
  EXPECT_EQ(m.m_grid[3][3], "");
  // The upper frequency is not below the lower one.
  EXPECT_EQ(m.m_vFrequencies, (std::vector<double>{1500.0, 1500.0}));
  EXPECT_EQ(m.m_vStrengths, (std::vector<double>{0.5, 1.0, 1.0, 1.0}));
  EXPECT_EQ(m.m_strDivisor, "3");
  EXPECT_EQ(m.m_nMode, 1);
}

TEST(FilterDlgConfTest, CountsBeyondTheArchiveAreRefusedBeforeAllocating) {
  // The first archive claims a huge number of columns, the second a single column with a huge
  // number of rows, so both count reads are covered.
  for (const Bytes& b : {ByteWriter().i32(1).i32(0x7FFFFFFF).get(),
                         ByteWriter().i32(1).i32(1).i32(0x40000000).get()}) {
    CFilterMorphDlgConf m;
    m.m_nIterations = 3;
    ByteWriter w;
    // Puts the morphology header of version, operation and iterations in front and drops the 4
    // version bytes of b, so its counts land where the grid begins.
    w.i32(1).i32(0).i32(1).bytes(Bytes(b.begin() + 4, b.end()));
    EXPECT_THROW(load(w.get(), [&](CArchive& ar) { m.serialize(ar); }), CArchiveException);
    // The archive held iterations 1, read before the bad count. Seeing 3 shows that fields are not
    // taken over until the whole record has been read.
    EXPECT_EQ(m.m_nIterations, 3);
  }
  ByteWriter w;
  w.i32(1);
  // As doubles, 0x20000000 entries need exactly 2^32 bytes, a product that wraps to 0 in 32 bits.
  // A check on the multiplied size could miss it there.
  grid(w, {}).i32(0x20000000);
  CFilterMaskDlgConf mask;
  EXPECT_THROW(load(w.get(), [&](CArchive& ar) { mask.serialize(ar); }), CArchiveException);
  EXPECT_EQ(mask, CFilterMaskDlgConf());
}

}  // namespace

namespace {

// An equaliser record whose floor the test sets.
Bytes equalizerWithFloor(double floor) {
  // Neither setLevel nor storing objects to a bad floor, so such an archive can be produced and
  // the refusal is left to loading.
  return archive_test::store([floor](CArchive& ar) {
    CFilterEqualizerDlgConf c;
    c.setLevel(floor);
    c.serialize(ar);
  });
}

TEST(FilterDlgConfTest, EqualizerFloorsThatLeaveTheLevelAxisNoSpanAreRefused) {
  for (double floor : {25.0, 300.0}) {
    CFilterEqualizerDlgConf c;
    c.setPoint(60, 3.0);
    const CFilterEqualizerDlgConf before = c;
    EXPECT_THROW(archive_test::load(equalizerWithFloor(floor), [&](CArchive& ar) { c.serialize(ar); }),
                 CArchiveException)
        << floor;
    EXPECT_TRUE(c == before);
  }
  CFilterEqualizerDlgConf c;
  // 24.9 is accepted and 25.0 refused, which places the limit between them.
  archive_test::load(equalizerWithFloor(24.9), [&](CArchive& ar) { c.serialize(ar); });
  EXPECT_EQ(c.getFloorLevel(), 24.9);
  struct Case {
    double floor;
    int lo;
  };
  // The results fit a lower end of floor / 10 rounded down: -29.99 gives -3, not -2, and 29.0
  // gives 2, still below the upper end 3. The huge negative floor has to stop at -1000000, since
  // its quotient does not fit an int.
  for (const Case k : {Case{-29.99, -3}, Case{24.9, 2}, Case{29.0, 2}, Case{-1e300, -1000000}}) {
    int lo = 0, hi = 0;
    equalizerLevelAxis(k.floor, lo, hi);
    EXPECT_EQ(hi, 3);
    EXPECT_EQ(lo, k.lo) << k.floor;
  }
}

TEST(FilterDlgConfTest, MaskGridsCompileToAKernelCentredOnTheMiddle) {
  CTextGrid g(7, std::vector<std::string>(7));
  g[3][3] = "2";
  // The leading blank is deliberate: a cell with space before the number must still compile.
  g[4][3] = " -0.5";
  g[1][0] = "x";
  CFilterKernel k;
  int c = -1, r = -1;
  EXPECT_FALSE(compileMaskGrid(g, false, k, c, r));
  // On failure the column and row name the offending cell, here the "x" in g[1][0]. They start at
  // -1 so that an untouched output would show.
  EXPECT_EQ(c, 1);
  EXPECT_EQ(r, 0);
  g[1][0] = "";
  ASSERT_TRUE(compileMaskGrid(g, false, k, c, r));
  EXPECT_EQ(k.rows()[4][3], -0.5);
  EXPECT_EQ(k.getRowOrigin(), 3);
  // The unit range of morphology masks.
  EXPECT_FALSE(compileMaskGrid(g, true, k, c, r));
  // The "2" in the middle is what breaks the unit range. It is met before the -0.5 in column 4, so
  // this does not show how that cell would be judged.
  EXPECT_EQ(c, 3);
}

}  // namespace
