/*
 * Checks the conversions behind the wave window: pane sizes, slider positions against factors,
 * samples against 16-bit clipboard codes, and view state against a flat array of integers. Most
 * cases pair an ordinary value with one beyond the limits, since the conversions are expected to
 * saturate and not fail. The groups share no state.
 */
#include "records/PaneMetrics.h"
#include "records/WaveClipboard.h"
#include "records/WaveViewState.h"

#include "audio/WavePool.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>

namespace {

using R = CSpektrumRegelungBase;

// From 2 to 4 staves the height grows by 96, or 48 a staff. Zero does not follow that line, which
// would give 47; it and negative counts yield 22.
TEST(PaneMetricsTest, DefaultSizes) {
  EXPECT_EQ(CSpektrumNotenBase::getHeightForStaves(2), 143);
  EXPECT_EQ(CSpektrumNotenBase::getHeightForStaves(0), 22);
  EXPECT_EQ(CSpektrumNotenBase::getHeightForStaves(4), 239);
  EXPECT_EQ(CSpektrumNotenBase::getHeightForStaves(-1), 22);
  EXPECT_EQ(R::GetDefaultWidth(), 123);
  EXPECT_EQ(R::GetMinWidth(), 43);
  EXPECT_EQ(CSpektrumSkalaBase::GetDefaultWidth(), 120);
  EXPECT_EQ(CSpektrumSkalaBase::GetMaxWidth(), -1);
  // The pane index selects a width for 0 to 2 and a height for 3 and 4, in this order; index 5 is
  // out of range and gives 0.
  const int expected[] = {R::GetDefaultWidth(), CSpektrumSkalaBase::GetDefaultWidth(),
                          CSpektrumAmplDiagrBase::GetDefaultWidth(),
                          CSpektrumNotenBase::getHeightForStaves(2),
                          CSpektrumKlavBase::GetDefaultHeight()};
  for (int i = 0; i < 5; ++i) EXPECT_EQ(CSpektrumRahmenBase::getDefaultPaneSize(i), expected[i]);
  EXPECT_EQ(CSpektrumRahmenBase::getDefaultPaneSize(5), 0);
}

// Both scales are logarithmic: 70 visibility steps multiply by e, 20 stretch steps by 2. A stretch
// of 16 would be position 80 and ends at 60; 0.1 would be about -66 and ends at -60.
TEST(PaneMetricsTest, VisibilityAndTimeStretchPositions) {
  EXPECT_EQ(R::VisibilityToPos(1.0), 0);
  EXPECT_NEAR(R::PosToVisibility(70), std::numbers::e, 1e-12);
  EXPECT_EQ(R::VisibilityToPos(std::numbers::e), 70);
  EXPECT_DOUBLE_EQ(R::PosToTimeStretch(20), 2.0);
  EXPECT_EQ(R::TimeStretchToPos(2.0), 20);
  EXPECT_EQ(R::TimeStretchToPos(16.0), 60);
  EXPECT_EQ(R::TimeStretchToPos(0.1), -60);
  // Factors whose logarithm is not finite stay at the slider's ends.
  const double nan = std::numeric_limits<double>::quiet_NaN();
  EXPECT_EQ(R::TimeStretchToPos(0.0), -60);
  // A negative factor has a NaN logarithm, yet must land at the low end like zero; only a NaN
  // factor goes to the middle.
  EXPECT_EQ(R::TimeStretchToPos(-2.0), -60);
  EXPECT_EQ(R::TimeStretchToPos(nan), 0);
  EXPECT_EQ(R::TimeStretchToPos(std::numeric_limits<double>::infinity()), 60);
  EXPECT_EQ(R::VisibilityToPos(0.0), -500);
  EXPECT_EQ(R::VisibilityToPos(nan), 0);
  EXPECT_EQ(R::VisibilityToPos(1e300), 500);
}

TEST(PaneMetricsTest, StereoFilterConversionsRoundTripAndOrder) {
  struct Case {
    int mode;
    int pos;
    double value;
  };
  const double phase = 210.0 * std::numbers::pi / 180.0;
  // Mode 1 spans 210 degrees in radians over 500 positions, so 250 is half of it.
  for (const Case& c : {Case{0, 100, 0.0144}, Case{0, -100, -0.0144}, Case{1, 250, 0.5 * phase},
                        Case{2, -500, -20.0}}) {
    SCOPED_TRACE(c.mode);
    double lo, hi;
    R::StereoFilterPosToRange(c.mode, c.pos, 0, lo, hi);
    // The range is ordered against position 0, so a negative position comes back in lo and a
    // positive one in hi.
    const double v = c.pos < 0 ? lo : hi;
    EXPECT_NEAR(v, c.value, 1e-12);
    int p0, p1;
    R::StereoFilterRangeToPos(c.mode, v, 0.0, p0, p1);
    EXPECT_EQ(c.pos < 0 ? p0 : p1, c.pos);
    EXPECT_LE(p0, p1);
  }
  int p0, p1;
  // The limits arrive reversed and far too large; the positions are still sorted and held to -500
  // and 500.
  R::StereoFilterRangeToPos(2, 1e9, -1e9, p0, p1);
  EXPECT_EQ(p0, -500);
  EXPECT_EQ(p1, 500);
}

TEST(WaveClipboardTest, SixteenBitCodes) {
  struct Case {
    double v;
    uint16_t code;
  };
  // The code is (v + 1) * 32767 with halves rounded up: 0.5 gives 49150.5, stored as 49151. Input
  // beyond -1 to 1 is clipped first.
  for (const Case& c : {Case{-1.0, 0}, Case{-2.0, 0}, Case{1.0, 65534}, Case{3.0, 65534},
                        Case{0.0, 32767}, Case{0.5, 49151}, Case{-0.5, 16384}}) {
    SCOPED_TRACE(c.v);
    EXPECT_EQ(CWaveClipboard::encodeSample(c.v), c.code);
  }
  EXPECT_EQ(CWaveClipboard::encodeSample(std::numeric_limits<double>::quiet_NaN()), 0);
  EXPECT_DOUBLE_EQ(CWaveClipboard::decodeSample(0), -1.0);
  EXPECT_DOUBLE_EQ(CWaveClipboard::decodeSample(32767), 0.0);
  EXPECT_DOUBLE_EQ(CWaveClipboard::decodeSample(65534), 1.0);
  EXPECT_DOUBLE_EQ(CWaveClipboard::decodeSample(100), -1.0 + 100.0 / 32767.0);
}

TEST(WaveClipboardTest, CopyTakesTheRangeOfEachShownChannel) {
  CWavePool left, right;
  left.setSampleRate(22050);
  left.setSize(5);
  right.setSize(5);
  for (int i = 0; i < 5; ++i) {
    left[i] = static_cast<float>(i * 0.25 - 0.5);
    right[i] = -left[i];
  }
  CWaveClipboard c;
  // Both ends are included, so 1 to 3 copies three samples. On the left these are -0.25, 0 and
  // 0.25; -0.25 becomes 0.75 * 32767 = 24575.25, stored as 24575.
  c.copyFrom({&left, &right}, 1, 3);
  EXPECT_EQ(c.m_hasContent, 1);
  EXPECT_EQ(c.m_sampleRate, 22050);
  EXPECT_EQ(c.m_channelCount, 2);
  EXPECT_EQ(c.m_codes[0], (std::vector<uint16_t>{24575, 32767, 40959}));
  EXPECT_EQ(c.m_codes[1], (std::vector<uint16_t>{40959, 32767, 24575}));
  // Copying one channel over an earlier stereo copy must also empty the second channel's codes.
  c.copyFrom({&right}, 0, 0);
  EXPECT_EQ(c.m_channelCount, 1);
  EXPECT_EQ(c.getSampleCount(), 1);
  EXPECT_TRUE(c.m_codes[1].empty());
}

TEST(WaveViewStateTest, ValueOrderOfTheStoredLayout) {
  CWaveViewState s;
  EXPECT_EQ(s.m_nZoom, 500);
  EXPECT_EQ(s.m_bFollowPlay, 1);
  std::array<int32_t, CWaveViewState::valueCount> v{};
  // Distinct values make each member reveal its index: 111 in the pane width means slot 11, right
  // after the eleven placement values.
  for (int i = 0; i < CWaveViewState::valueCount; ++i) v[i] = 100 + i;
  const CWaveViewState t = CWaveViewState::fromValues(v);
  EXPECT_EQ(t.m_placement[0], 100);
  EXPECT_EQ(t.m_placement[10], 110);
  EXPECT_EQ(t.m_nCtrlPaneWidth, 111);
  EXPECT_EQ(t.m_scrollX, 112);
  EXPECT_EQ(t.m_scrollY, 113);
  EXPECT_EQ(t.m_bRangeMarked, 114);
  EXPECT_EQ(t.m_nRangeEnd, 116);
  EXPECT_EQ(t.m_nCurPos, 117);
  EXPECT_EQ(t.m_bGrid10s, 118);
  EXPECT_EQ(t.m_bGrid10ms, 121);
  EXPECT_EQ(t.m_nZoom, 122);
  EXPECT_EQ(t.m_nChannelSel, 123);
  EXPECT_EQ(t.m_bFollowPlay, 124);
  // The round trip also covers slots not checked singly, and shows that even flags such as 118
  // pass through unclamped.
  EXPECT_EQ(t.toValues(), v);
}

}  // namespace
