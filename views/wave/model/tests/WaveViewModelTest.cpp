/*
 * Checks the wave view model and its free functions without any window, mostly through tables of
 * cases whose expected numbers are worked out by hand. Each test builds its own model, so none
 * depends on another's state. Several tests rely on the defaults of a new model, above all the 10
 * s grid being on.
 */
#include "views/wave/model/WaveViewModel.h"

#include <gtest/gtest.h>

TEST(WaveViewModel, BandLayoutOfOneAndTwoBands) {
  struct Case {
    int h, channels, mode;
    int kind, curves;
    CWaveCurve c0, c1;
  };
  const Case cases[] = {
      // one band: centre mid, negative scale one more for an even height
      {101, 1, 0, 1, 1, {50, 50, 50}, {50, 50, 50}},
      {100, 1, 0, 1, 1, {49, 49, 50}, {49, 49, 50}},
      {100, 2, 1, 1, 2, {49, 49, 50}, {49, 49, 50}},
      {100, 2, 2, 1, 1, {49, 49, 50}, {49, 49, 50}},
      {100, 2, 4, 1, 1, {49, 49, 50}, {49, 49, 50}},
      // two bands: mid 49, c0 = 23, d = (100-49-1-2)/2 = 24, c1 = 24+49+2 = 75
      {100, 2, 0, 2, 2, {23, 23, 24}, {75, 24, 24}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "h " << c.h << " mode " << c.mode);
    CWaveViewModel m;
    m.m_channelMode = c.mode;
    CWaveLayout l;
    ASSERT_TRUE(m.calcLayout(c.h, c.channels, l));
    EXPECT_EQ(l.kind, c.kind);
    EXPECT_EQ(l.curves, c.curves);
    // Both curve entries are compared even where one curve is shown, because calcLayout fills both
    // in the one-band layout.
    for (int i = 0; i < 2; ++i) {
      const CWaveCurve& want = i ? c.c1 : c.c0;
      EXPECT_EQ(l.curve[i].centre, want.centre);
      EXPECT_EQ(l.curve[i].posScale, want.posScale);
      EXPECT_EQ(l.curve[i].negScale, want.negScale);
    }
  }
  CWaveViewModel m;
  CWaveLayout l;
  // 9 and 10 are the two sides of the height limit.
  EXPECT_FALSE(m.calcLayout(9, 2, l)) << "a view lower than 10 pixels draws nothing";
  EXPECT_TRUE(m.calcLayout(10, 2, l));
}

TEST(WaveViewModel, ChannelRangeColumnsAndClamping) {
  CWaveViewModel m;
  int a = -1, b = -1;
  // The row is the channel mode, the pair the first and last channel shown.
  const int expected[5][2] = {{0, 1}, {0, 1}, {0, 1}, {0, 0}, {1, 1}};
  for (int mode = 0; mode < 5; ++mode) {
    m.m_channelMode = mode;
    m.getChannelRange(2, a, b);
    EXPECT_EQ(a, expected[mode][0]);
    EXPECT_EQ(b, expected[mode][1]);
    m.getChannelRange(1, a, b);
    EXPECT_EQ(a + b, 0) << "a mono pool shows channel 0 alone";
  }
  m.m_samplesPerPixel = 500;
  EXPECT_EQ(m.getColumnCount(0), 0);
  EXPECT_EQ(m.getColumnCount(1), 1);
  // 1000 samples fill two columns exactly; one more opens a third that is almost empty.
  EXPECT_EQ(m.getColumnCount(1000), 2);
  EXPECT_EQ(m.getColumnCount(1001), 3);
  EXPECT_EQ(CWaveViewModel::clampSamplesPerPixel(0), 1);
  EXPECT_EQ(CWaveViewModel::clampSamplesPerPixel(5000), 1001);
  m.m_selStart = 10;
  m.m_selEnd = 90;
  m.m_playCursor = 95;
  m.m_hoverSample = 99;
  // The last sample of 50 is 49, so the range end and both cursors drop to 49 while the start at
  // 10 is left alone.
  m.clampToPool(50);
  EXPECT_EQ(m.m_selStart, 10);
  EXPECT_EQ(m.m_selEnd, 49);
  EXPECT_EQ(m.m_playCursor, 49);
  EXPECT_EQ(m.m_hoverSample, 49);
}

// Stores a state, reads it back, then feeds in values outside their ranges.
TEST(WaveViewModel, StoredStateKeepsItsFieldsAndRefusesNonsense) {
  CWaveViewModel m;
  m.m_selActive = 0;
  m.m_selStart = 3;
  m.m_selEnd = 7;
  m.m_playCursor = 5;
  m.m_grid10s = 0;
  m.m_grid01s = 1;
  m.m_samplesPerPixel = 17;
  m.m_channelMode = 4;
  m.m_followPlayback = 0;
  CWaveViewState s;
  m.fillState(s);
  // The values are looked up by index as well, since a round trip alone would not notice two
  // fields swapped in both directions.
  const auto v = s.toValues();
  EXPECT_EQ(v[CWaveViewState::idxRangeMarked], 0);
  EXPECT_EQ(v[CWaveViewState::idxRangeStart], 3);
  EXPECT_EQ(v[CWaveViewState::idxRangeEnd], 7);
  EXPECT_EQ(v[CWaveViewState::idxGrid100ms], 1);
  EXPECT_EQ(v[CWaveViewState::idxZoom], 17);
  EXPECT_EQ(v[CWaveViewState::idxChannelSel], 4);
  CWaveViewModel back;
  back.takeState(s);
  CWaveViewState again;
  back.fillState(again);
  EXPECT_EQ(again, s);

  // The remaining fields keep their good values from above, so the checks below show only the
  // correction of these four.
  s.m_nZoom = 0;
  s.m_nChannelSel = 9;
  s.m_nRangeStart = -5;
  // The end lies below the start as well as below 0; it follows the corrected start to 0.
  s.m_nRangeEnd = -9;
  back.takeState(s);
  EXPECT_EQ(back.m_samplesPerPixel, 1);
  EXPECT_EQ(back.m_channelMode, 4);
  EXPECT_EQ(back.m_selStart, 0);
  EXPECT_EQ(back.m_selEnd, 0);
}

TEST(WaveViewModel, GridCommandsKeepOneFlag) {
  CWaveViewModel m;
  // A new model has the 10 s grid on, which the next command must switch off.
  EXPECT_TRUE(m.gridChecked(40042));
  m.gridCommand(40044);
  EXPECT_TRUE(m.gridChecked(40044));
  EXPECT_FALSE(m.gridChecked(40042));
  m.gridCommand(40044);
  EXPECT_TRUE(m.gridChecked(40041)) << "toggling the only flag leaves the grid off";
  m.gridCommand(40043);
  m.gridCommand(40041);
  EXPECT_TRUE(m.gridChecked(40041));
  // The first id past the grid commands is turned down.
  EXPECT_FALSE(m.gridCommand(40046));
}

TEST(WaveViewModel, StatusTexts) {
  EXPECT_EQ(waveZoomText(1001), "Anzahl Samples pro Pixel: 1001");
  EXPECT_EQ(waveValueText(0.5, -0.25), "t = 0.500000 s, Wert = -0.250");
  // A range of one sample lasts one sample period, not 0 s, because both ends count.
  EXPECT_EQ(waveRangeText(0, 0, 0.001), "Bereich: 0.000000 s - 0.000000 s (Länge = 0.001000 s)");
  CWaveCurve c{49, 49, 50};
  // The two sides use different scales: row 0 gives 49 / 49 and row 99 gives -50 / 50. Row -1 lies
  // above the band and gives 50 / 49.
  EXPECT_DOUBLE_EQ(c.valueAt(0), 1.0);
  EXPECT_DOUBLE_EQ(c.valueAt(99), -1.0);
  EXPECT_GT(c.valueAt(-1), 1.0);
}

TEST(WaveViewModel, FollowingThePlayCursor) {
  struct Case {
    const char* name;
    int pos, scrollX, mode;
    int want;
  };
  // spp 10, width 1000, limit 5000: the cursor's column is pos / 10 - x.
  const Case cases[] = {
      {"page: inside stays", 5000, 0, 0, 0},
      {"page: at the right edge turns", 9000, 0, 0, 800},
      {"page: left of the margin turns back", 1000, 500, 0, 0},
      {"page: clamped to the limit", 60000, 0, 0, 5000},
      {"scroll: a small step is limited to 250", 6000, 0, 1, 250},
      {"scroll: backwards too", 0, 1000, 1, 750},
      {"scroll: a big jump is taken whole", 40000, 0, 1, 3750},
  };
  // Page mode has margins of 100 pixels: column 900 lies past 899, so x moves by 800, and column
  // -400 moves it from 500 back to 0. Scroll mode aims at column 250: column 600 is 350 off and
  // moves only 250, while column 4000 is 3750 off and jumps the whole way.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // intervalMs keeps its default of 50, which gives the step of 50 * 0.001 * 5000 = 250 pixels.
    CFollowInput in;
    in.pos = c.pos;
    in.spp = 10;
    in.scrollX = c.scrollX;
    in.width = 1000;
    in.scrollLimit = 5000;
    in.followMode = c.mode;
    EXPECT_EQ(followScrollX(in), c.want);
  }
}

TEST(WaveViewModel, GridLinesAndLabels) {
  struct Case {
    const char* name;
    int grid;  // command id
    int spp;
    int firstX, firstLevel;
    const char* firstText;
    int probeX, probeLevel;
    const char* probeText;
  };
  // 1000 samples per second: column x of spp 1 is (x + 0.5) ms.
  const Case cases[] = {
      {"0.01 s grid: the first label is 0.01 s", 40045, 1, 10, 0, "0.01 s", 100, 1, "0.1 s"},
      {"0.1 s grid: at 1 s the 1 s label", 40044, 10, 10, 1, "0.1 s", 100, 2, "1 s"},
      {"10 s grid alone", 40042, 100, 100, 3, "10 s", 200, 3, "20 s"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CWaveViewModel m;
    // Clears the default 10 s grid first; otherwise command 40042 would switch it off instead of
    // on.
    m.gridCommand(40041);
    m.gridCommand(c.grid);
    m.m_samplesPerPixel = c.spp;
    // Starting at -1 shows that the columns before the first grid time yield no line. At spp 10,
    // column 9 stands for 0.0905 s and column 10 for 0.1005 s, so the 0.1 s line falls on 10.
    const auto lines = waveGridLines(m, 0, -1, 300, 0.001);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0].x, c.firstX);
    EXPECT_EQ(lines[0].level, c.firstLevel);
    EXPECT_EQ(lines[0].text, c.firstText);
    bool found = false;
    for (const auto& l : lines)
      if (l.x == c.probeX) {
        found = true;
        EXPECT_EQ(l.level, c.probeLevel);
        EXPECT_EQ(l.text, c.probeText);
      }
    // Without this a missing line in the probed column would pass unnoticed.
    EXPECT_TRUE(found);
  }
  CWaveViewModel off;
  off.gridCommand(40041);
  EXPECT_TRUE(waveGridLines(off, 0, 0, 300, 0.001).empty());
  // Scrolled: the grid continues at the right times.
  CWaveViewModel m;
  // A column now lasts 0.1 s and client x 0 stands for 15 s, so 10 s, 20 s and 30 s fall on -50,
  // 50 and 150.
  m.m_samplesPerPixel = 100;
  const auto lines = waveGridLines(m, 150, -100, 200, 0.001);
  // Stops the test here on a wrong count, as the lines below index the vector.
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0].x, -50);
  EXPECT_EQ(lines[0].text, "10 s");
  EXPECT_EQ(lines[1].text, "20 s");
  EXPECT_EQ(lines[2].x, 150);
}
