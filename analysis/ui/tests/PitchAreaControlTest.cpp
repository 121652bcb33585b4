/*
 * Drives a pitch range control with simulated mouse input and checks the configuration, signals
 * and pixels that result. The tests on the fixture call create first, load a state with setConfig,
 * act at positions the control itself reports, and read the outcome back through get. Handles 0 to
 * 3 are the corners a, b, c and d, 4 and 5 the left and right slopes, 6 and 7 the notation limits
 * lo and hi. Pitches stay within 21 to 108, a range of 88 keys.
 */
#include <gtest/gtest.h>

#include <QSignalSpy>

#include "analysis/ui/PitchAreaControl.h"
#include "analysis/ui/tests/MouseDriver.h"
#include "framework/ui/tests/TestImages.h"

namespace {

struct PitchAreaFixture : ::testing::Test {
  // Declared before ctl so that it is destroyed after it. A parent widget deletes its children,
  // and ctl is a member that must not be deleted that way.
  QWidget host;
  CPitchAreaControl ctl;

  // Call this before anything that asks for positions. The two flags come in the opposite order to
  // those of the control's Create, which takes editable first.
  void create(int width = 300, bool notifyHover = false, bool editable = true) {
    host.resize(width + 20, 80);
    ctl.Create(CRect(0, 0, width, 50), &host, RGB(240, 240, 240), editable, notifyHover);
    host.show();
  }
  CPitchAreaConfig config(int a, int b, int c, int d, int lo, int hi, int shiftMode = 0,
                          int shift = 0) {
    CPitchAreaConfig cfg;
    cfg.set(a, b, c, d);
    cfg.setNotationRange(lo, hi);
    cfg.shiftMode = shiftMode;
    cfg.shift = shift;
    return cfg;
  }
  CPitchAreaConfig get() {
    CPitchAreaConfig c;
    ctl.getConfig(c);
    return c;
  }
  // Drags handle h by a number of semitones (key widths).
  void dragHandle(int h, int semitones) {
    // The start point is read afresh because it depends on the current configuration. At the
    // default width a key is 3 pixels wide, so -20 semitones become a move of -60 pixels.
    const QPoint p = ctl.getHandlePos(h);
    mouseDrag(&ctl, p, p + QPoint(semitones * ctl.getKeyWidth(), 0));
  }
};

TEST_F(PitchAreaFixture, KeyWidthFollowsTheClientWidth) {
  create(300);
  EXPECT_EQ(ctl.getKeyWidth(), 3);  // 294 / 88
  // Pitch 21 is the first key, so pitch 60 lies 39 keys further on. A left margin of 3, 39 * 3
  // pixels and 1 pixel to the middle of the key give 121.
  EXPECT_EQ(ctl.getPitchX(60), 3 + 39 * 3 + 1);
  ctl.resize(100, 50);
  // (100 - 6) / 88 would give 1.
  EXPECT_EQ(ctl.getKeyWidth(), 2);  // the minimum
}

struct DragCase {
  const char* name;
  int handle, semitones;
  CPitchAreaConfig start, expected;
};

// Leaves shiftMode and shift at their defaults, so the drag cases run with a freely movable
// notation range.
CPitchAreaConfig cfg(int a, int b, int c, int d, int lo, int hi) {
  CPitchAreaConfig r;
  r.set(a, b, c, d);
  r.setNotationRange(lo, hi);
  return r;
}

TEST_F(PitchAreaFixture, DragsStopAtTheirLimits) {
  create();
  // Most moves overshoot on purpose to reach a limit. A slope moves its two corners together and
  // keeps their distance: with 60 semitones to the right b stops at 77, one below c, and a stops
  // at 74, still 3 below b.
  const DragCase cases[] = {
      {"b left stops at a + 1", 1, -20, cfg(40, 43, 78, 81, 30, 90), cfg(40, 41, 78, 81, 30, 90)},
      {"a left stops at 21", 0, -40, cfg(40, 43, 78, 81, 30, 90), cfg(21, 43, 78, 81, 30, 90)},
      {"c right stops at d - 1", 2, 30, cfg(40, 43, 78, 81, 30, 90), cfg(40, 43, 80, 81, 30, 90)},
      {"d right stops at 108", 3, 60, cfg(40, 43, 78, 81, 30, 90), cfg(40, 43, 78, 108, 30, 90)},
      {"left slope carries lo that sat on a", 4, -5, cfg(40, 43, 78, 81, 40, 90),
       cfg(35, 38, 78, 81, 35, 90)},
      {"left slope leaves a different lo", 4, -5, cfg(40, 43, 78, 81, 30, 90),
       cfg(35, 38, 78, 81, 30, 90)},
      {"left slope stops with b at c - 1", 4, 60, cfg(40, 43, 78, 81, 30, 90),
       cfg(74, 77, 78, 81, 30, 90)},
      {"right slope stops at 108 and carries hi", 5, 60, cfg(40, 43, 78, 81, 30, 81),
       cfg(40, 43, 105, 108, 30, 108)},
      {"right slope stops with c at b + 1", 5, -60, cfg(40, 43, 78, 81, 30, 90),
       cfg(40, 43, 44, 47, 30, 90)},
      {"lo stops at hi - 1", 6, 80, cfg(40, 43, 78, 81, 30, 90), cfg(40, 43, 78, 81, 89, 90)},
      {"lo stops at 21", 6, -30, cfg(40, 43, 78, 81, 30, 90), cfg(40, 43, 78, 81, 21, 90)},
      {"hi stops at lo + 1", 7, -80, cfg(40, 43, 78, 81, 30, 90), cfg(40, 43, 78, 81, 30, 31)},
  };
  for (const DragCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Loading the start state on each pass keeps the cases independent of one another.
    ctl.setConfig(c.start, RGB(255, 0, 0));
    dragHandle(c.handle, c.semitones);
    EXPECT_EQ(get(), c.expected);
    EXPECT_FALSE(ctl.isDragging());
  }
}

TEST_F(PitchAreaFixture, OneNotificationPerChangedStep) {
  create();
  ctl.setConfig(config(40, 43, 78, 81, 30, 90), RGB(255, 0, 0));
  QSignalSpy spy(&ctl, &CPitchAreaControl::configNotify);
  const QPoint p = ctl.getHandlePos(1);  // b: room for two semitones to the left
  mouseMove(&ctl, p);
  mousePress(&ctl, p);
  // The offsets count from the press point, not from the previous move. With 3 pixel keys, -3 and
  // -4 take b from 43 to 42 and -6 takes it to 41; -9 and -30 ask for less than a + 1 and change
  // nothing.
  for (int dx : {-1, -3, -4, -6, -9, -30}) mouseMove(&ctl, p + QPoint(dx, 0), Qt::LeftButton);
  mouseRelease(&ctl, p);
  // -1 px rounds to no step; -3 and -4 px are one semitone; from -6 px on b
  // sits at a + 1.
  ASSERT_EQ(spy.count(), 2);
  // Code 0 reports a changed configuration; the hover test below sees the codes 1 to 3.
  EXPECT_EQ(spy[0][0].toInt(), 0);
  EXPECT_EQ(get().b, 41);
  // A move after the release drags nothing.
  mouseMove(&ctl, p + QPoint(30, 0));
  EXPECT_EQ(spy.count(), 2);
}

TEST_F(PitchAreaFixture, OctaveButtonsStepTheShiftWithinEightOctaves) {
  create();
  ctl.setConfig(config(40, 43, 78, 81, 40, 81, 1, 6), RGB(0, 128, 0));
  QSignalSpy spy(&ctl, &CPitchAreaControl::configNotify);
  const CRect r = ctl.getButtonRect(CPitchAreaControl::rightButton);
  const QPoint right((r.left + r.right) / 2, (r.top + r.bottom) / 2);
  mouseClick(&ctl, right);
  EXPECT_EQ(get().shift, 7);
  EXPECT_EQ(ctl.getCursorId(), 32649);
  mouseClick(&ctl, right);
  mouseClick(&ctl, right);  // +8 is the end
  EXPECT_EQ(get().shift, 8);
  // Three clicks but two signals: the click at the end of the range changes nothing and stays
  // silent.
  EXPECT_EQ(spy.count(), 2);
  // hi is held at 108, and lo has to stay below it, hence 107 and not 108.
  EXPECT_EQ(get().lo, 107);  // 40 + 96 clamped
  EXPECT_EQ(get().hi, 108);

  ctl.setConfig(config(40, 43, 78, 81, 40, 81, 1, -1), RGB(0, 128, 0));
  const CRect l = ctl.getButtonRect(CPitchAreaControl::leftButton);
  const QPoint left((l.left + l.right) / 2, (l.top + l.bottom) / 2);
  mouseDoubleClick(&ctl, left);  // one step on the press, one on the double click
  EXPECT_EQ(get().shift, -3);
  EXPECT_EQ(get().lo, 21);  // 40 - 36 clamped
  EXPECT_EQ(get().hi, 45);
  // Six double clicks ask for twelve steps where five are left, so the lower end at -8 is surely
  // reached. The button's rectangle is fetched again on each pass, in case a shift moves it.
  for (int i = 0; i < 6; ++i) {
    const CRect b = ctl.getButtonRect(CPitchAreaControl::leftButton);
    mouseDoubleClick(&ctl, {(b.left + b.right) / 2, (b.top + b.bottom) / 2});
  }
  EXPECT_EQ(get().shift, -8);
  EXPECT_EQ(CPitchAreaControl::getOctaveLabel(-2), "-2 Okt.");
  EXPECT_EQ(CPitchAreaControl::getOctaveLabel(0), "+0 Okt.");
}

TEST_F(PitchAreaFixture, NotationHandlesFollowTheShiftMode) {
  create();
  // In shift mode 1 the notation range is the analysis range moved by whole octaves: a = 24 gives
  // lo = 36, and d = 104 gives 116, which is cut to 108.
  ctl.setConfig(config(24, 28, 100, 104, 36, 108, 1, 1), RGB(0, 128, 0));
  const QPoint lo = ctl.getHandlePos(6);
  mouseMove(&ctl, lo);
  EXPECT_EQ(ctl.getHoverHandle(), -1);
  mouseDrag(&ctl, lo, lo + QPoint(-30, 0));
  EXPECT_EQ(get().lo, 36);
  // The analysis corners recompute the range from the shift.
  dragHandle(0, 2);
  EXPECT_EQ(get().a, 26);
  EXPECT_EQ(get().lo, 38);
  EXPECT_EQ(get().hi, 108);
}

TEST_F(PitchAreaFixture, AnalysisHandlesOnlyWhenEditable) {
  create(300, false, false);
  const CPitchAreaConfig start = config(40, 43, 78, 81, 30, 90);
  ctl.setConfig(start, RGB(255, 0, 0));
  // Handles 0 to 5 belong to the analysis area. Hovering and dragging are both tried, since each
  // could let a locked handle through.
  for (int h = 0; h < 6; ++h) {
    mouseMove(&ctl, ctl.getHandlePos(h));
    EXPECT_EQ(ctl.getHoverHandle(), -1) << h;
    dragHandle(h, 2);
  }
  EXPECT_EQ(get(), start);
  dragHandle(7, -2);  // the notation stays editable
  EXPECT_EQ(get().hi, 88);
}

TEST_F(PitchAreaFixture, HoverBarIsReportedOnlyWhenAskedFor) {
  create(300, true);
  ctl.setConfig(config(40, 43, 78, 81, 30, 90), RGB(255, 0, 0));
  QSignalSpy spy(&ctl, &CPitchAreaControl::configNotify);
  mouseMove(&ctl, {150, 6});   // analysis bar
  mouseMove(&ctl, {151, 7});   // still there: no news
  mouseMove(&ctl, {150, 28});  // notation bar
  mouseMove(&ctl, {150, 45});  // keyboard
  mouseMove(&ctl, {150, 6});
  mouseLeave(&ctl);
  std::vector<int> codes;
  for (const auto& args : spy) codes.push_back(args[0].toInt());
  // Entering the analysis bar gives 2, the notation bar 3, and leaving both gives 1, whether the
  // pointer goes to the keyboard or out of the control.
  EXPECT_EQ(codes, (std::vector<int>{2, 3, 1, 2, 1}));

  QWidget host2;
  CPitchAreaControl quiet;
  quiet.Create(CRect(0, 0, 300, 50), &host2, RGB(255, 255, 255), true, false);
  QSignalSpy quietSpy(&quiet, &CPitchAreaControl::configNotify);
  mouseMove(&quiet, {150, 6});
  // The hovered bar is still tracked without the flag; just the signal is left out.
  EXPECT_EQ(quiet.getHoverBar(), 0);
  EXPECT_EQ(quietSpy.count(), 0);
}

TEST_F(PitchAreaFixture, PaintsAreasHandlesAndTheDisabledCover) {
  create(300);
  ctl.setPassiveConfigs({config(28, 33, 52, 57, 28, 57), config(60, 65, 90, 96, 60, 96)},
                        {RGB(0, 0, 255), RGB(0, 160, 0)});
  ctl.setConfig(config(40, 43, 78, 81, 40, 81), RGB(255, 0, 0));
  ctl.setMarkedArea(1);
  QImage img = ctl.grab().toImage();
  saveTestImage(img, "pitch-area-control");
  const QPoint h = ctl.getHandlePos(1);
  const QColor handle = img.pixelColor(h);
  EXPECT_GT(handle.blue(), 150);
  EXPECT_LT(handle.green(), 150);
  const QPoint marked = ctl.getHandlePos(6) + QPoint(5, 0);  // on the red circle
  EXPECT_GT(img.pixelColor(marked).red(), 180);
  EXPECT_LT(img.pixelColor(marked).green(), 120);

  // Shift 2 matches the range given here: 40 + 24 = 64 and 81 + 24 = 105. Corner b stays at 43, so
  // the point h taken earlier still lies on its handle in the disabled picture.
  ctl.setConfig(config(40, 43, 78, 81, 64, 105, 1, 2), RGB(255, 0, 0));
  saveTestImage(ctl.grab().toImage(), "pitch-area-control-shift");

  ctl.setEnabled(false);
  img = ctl.grab().toImage();
  saveTestImage(img, "pitch-area-control-disabled");
  const QColor covered = img.pixelColor(h);
  EXPECT_LT(std::abs(covered.red() - covered.blue()), 40);  // no blue handle
  const CRect r = ctl.getButtonRect(CPitchAreaControl::rightButton);
  const QColor button = img.pixelColor(r.left + 1, r.top + 1);
  EXPECT_LT(button.red(), 200);  // grey cover, no white button
}

TEST(PitchAreaControlDeathTest, PassiveVectorsMustMatch) {
  QWidget host;
  CPitchAreaControl ctl;
  ctl.Create(CRect(0, 0, 300, 50), &host, 0, true, false);
  // Three configurations against two colours. The statement runs in a child process, so the abort
  // does not end the test program, and the text is matched against what that process writes to
  // stderr.
  EXPECT_DEATH(ctl.setPassiveConfigs({{}, {}, {}}, {1, 2}),
               "CPitchAreaControl::setPassiveConfigs - Vector sizes must be identical");
  EXPECT_DEATH(CPitchAreaControl().Create(CRect(0, 0, 10, 10), nullptr, 0, true, false),
               "No parent window specified");
}

}  // namespace
