/*
 * Drives the three button strips of a spectrum window with simulated mouse and key input and
 * compares the effect with the view's model. The strips belong to the view (kind 0), the amplitude
 * pane (kind 1) and the keyboard pane (kind 2), and button ids run on from 1 to 12 across them. A
 * click goes through the strip into the view's modes, and the strip's button states are then read
 * back: 0 released, 1 pressed, 2 disabled. Later steps in a test build on the modes left by
 * earlier ones, so their order matters.
 */
#include "SpektrumWindowFixture.h"

#include <QContextMenuEvent>
#include <QMenu>

namespace {

using SwitchStrip = SpektrumWindow;

CButtonPoolWnd* strip(SpektrumWindow& w, int kind) {
  switch (kind) {
    case 0: return w.view->switchStrip();
    case 1: return w.frame->getAmplDiagr()->switchStrip();
    default: return w.frame->getKlav()->switchStrip();
  }
}

// Gives -1 for an id the strip does not have, which cannot be confused with the states 0 to 2.
int stateOf(CButtonPoolWnd* s, int id) {
  for (const auto& b : s->pool().buttons())
    if (b.id == id) return b.state;
  return -1;
}

// Presses and releases 10 pixels inside the button's top left corner. An id the strip lacks sends
// no event at all, so a wrong id shows up just in the expectations that follow.
void clickButton(CButtonPoolWnd* s, int id) {
  for (const auto& b : s->pool().buttons())
    if (b.id == id) {
      const QPoint p(b.x + 10, b.y + 10);
      QTest::mousePress(s, Qt::LeftButton, {}, p);
      QTest::mouseRelease(s, Qt::LeftButton, {}, p);
    }
}

TEST_F(SwitchStrip, EachKindHasItsButtonsAtTheTopLeftOfItsPane) {
  const std::array<std::vector<int>, 3> ids{{{1, 2, 3, 4}, {5, 6, 7, 8, 9}, {10, 11, 12}}};
  // Each button takes 23 pixels plus 4 for the strip, and kind 0 has 5 more for its separator:
  // 101, 119 and 73 pixels.
  const std::array<int, 3> widths{4 * 23 + 4 + 5, 5 * 23 + 4, 3 * 23 + 4};
  for (int kind = 0; kind < 3; ++kind) {
    SCOPED_TRACE(kind);
    CButtonPoolWnd* s = strip(*this, kind);
    EXPECT_EQ(s->ids(), ids[size_t(kind)]);
    EXPECT_TRUE(s->isVisible());
    EXPECT_EQ(s->geometry(), QRect(5, 5, widths[size_t(kind)], 26));
    CRect r;
    COLORREF c = 0;
    s->GetLayout(r, c);
    // The frame lies one pixel outside the strip on each side: for kind 0 the strip covers 5 to
    // 106 across, the frame 4 to 107.
    EXPECT_EQ(r, CRect(4, 4, 6 + widths[size_t(kind)], 32));
    EXPECT_EQ(c, RGB(128, 128, 255));
  }
  // The zoom button sits right of the separator.
  EXPECT_EQ(strip(*this, 0)->pool().buttons()[3].x, 2 + 3 * 23 + 5);
  saveTestImage(strip(*this, 0)->grab().toImage(), "ButtonPoolWnd-kind0");
  saveTestImage(strip(*this, 1)->grab().toImage(), "ButtonPoolWnd-kind1");
  saveTestImage(strip(*this, 2)->grab().toImage(), "ButtonPoolWnd-kind2");
}

TEST_F(SwitchStrip, TonePropertiesAreDisabledInTheFrequencyView) {
  CButtonPoolWnd* right = strip(*this, 1);
  ASSERT_EQ(view->model().m_viewMode, 0);
  EXPECT_EQ(stateOf(right, 9), 2);
  EXPECT_EQ(stateOf(right, 5), 1);  // right-pane mode 0 of the frequency view
  // A click on the disabled button must leave the mode at 0. Ids 5 to 9 stand for the right-pane
  // modes 0 to 4, so id 7 then gives mode 2.
  clickButton(right, 9);
  EXPECT_EQ(view->getRightPaneMode(), 0);
  clickButton(right, 7);
  EXPECT_EQ(view->model().m_rightPaneModeFreq, 2);
  EXPECT_EQ(stateOf(right, 7), 1);

  // The tone view keeps its own mode and allows tone properties.
  clickButton(strip(*this, 0), 2);
  EXPECT_EQ(view->model().m_viewMode, 1);
  EXPECT_EQ(view->model().m_toneBackground, 0);
  EXPECT_EQ(stateOf(right, 9), 1);  // tone-view default 4
  // The tone view already starts in mode 4, so another mode is chosen first to make the click on 9
  // a real change.
  clickButton(right, 6);
  clickButton(right, 9);
  EXPECT_EQ(view->model().m_rightPaneModeTone, 4);
  EXPECT_EQ(view->model().m_rightPaneModeFreq, 2);
}

TEST_F(SwitchStrip, ViewStripButtonsSwitchTheView) {
  CButtonPoolWnd* s = strip(*this, 0);
  clickButton(s, 3);
  EXPECT_EQ(view->model().m_viewMode, 1);
  EXPECT_EQ(view->model().m_toneBackground, 1);
  EXPECT_EQ(stateOf(s, 3), 1);
  clickButton(s, 1);
  EXPECT_EQ(view->model().m_viewMode, 0);
  EXPECT_EQ(view->model().m_toneBackground, 1);  // kept
  EXPECT_EQ(stateOf(s, 1), 1);
  clickButton(s, 4);
  EXPECT_TRUE(view->model().m_zoomSlidersShown);
  EXPECT_EQ(stateOf(s, 4), 0);  // never pressed
}

TEST_F(SwitchStrip, BottomStripModeZeroPressesNothing) {
  CButtonPoolWnd* s = strip(*this, 2);
  EXPECT_EQ(stateOf(s, 10), 1);  // frequency-view mode 1
  // Ids 10 to 12 stand for modes 1 to 3, which leaves mode 0 without a button to press.
  view->setBottomPaneMode(0);
  for (int id : s->ids()) EXPECT_EQ(stateOf(s, id), 0) << id;
  clickButton(s, 12);
  EXPECT_EQ(view->getBottomPaneMode(), 3);
}

TEST_F(SwitchStrip, CtrlUHidesAllStripsAndShowsThoseWithoutAutoHide) {
  strip(*this, 1)->setAutoShow(true);
  // The mouse over a strip does not keep it.
  QTest::mouseMove(strip(*this, 0), QPoint(10, 10));
  QTest::keyClick(view, Qt::Key_U, Qt::ControlModifier);
  EXPECT_FALSE(view->model().m_showSwitchStrips);
  for (int kind = 0; kind < 3; ++kind) EXPECT_FALSE(strip(*this, kind)->isVisible()) << kind;
  grab("ButtonPoolWnd-strips-off");

  QTest::keyClick(view, Qt::Key_U, Qt::ControlModifier);
  EXPECT_TRUE(strip(*this, 0)->isVisible());
  EXPECT_FALSE(strip(*this, 1)->isVisible());
  EXPECT_TRUE(strip(*this, 2)->isVisible());

  // An auto-hidden strip appears while the mouse is inside its frame.
  CSpektrumAmplDiagr* pane = frame->getAmplDiagr();
  // The move goes to the pane because a hidden strip gets no mouse events itself. The point (20,
  // 15) lies inside the frame, which starts at (4, 4) and ends at y 32; (200, 200) lies outside.
  QTest::mouseMove(pane, QPoint(20, 15));
  EXPECT_TRUE(strip(*this, 1)->isVisible());
  QTest::mouseMove(pane, QPoint(200, 200));
  EXPECT_FALSE(strip(*this, 1)->isVisible());
}

TEST_F(SwitchStrip, TheContextMenuTogglesAutoHideButNotWhileAButtonIsHeld) {
  CButtonPoolWnd* s = strip(*this, 2);
  const QPoint p(s->pool().buttons()[0].x + 5, 10);
  QTest::mousePress(s, Qt::LeftButton, {}, p);
  QContextMenuEvent held(QContextMenuEvent::Mouse, p, s->mapToGlobal(p));
  QApplication::sendEvent(s, &held);
  EXPECT_EQ(s->contextMenu(), nullptr);
  QTest::mouseRelease(s, Qt::LeftButton, {}, p);

  QContextMenuEvent free(QContextMenuEvent::Mouse, p, s->mapToGlobal(p));
  QApplication::sendEvent(s, &free);
  ASSERT_NE(s->contextMenu(), nullptr);
  EXPECT_TRUE(view->m_contextMenu);
  QAction* option = s->contextMenu()->actions().first();
  EXPECT_EQ(option->data().toInt(), 40208);
  EXPECT_FALSE(option->isChecked());
  s->contextMenu()->hide();
  // Triggering the action directly needs no click in the popup. The strip's kind is its index in
  // m_stripHidden.
  option->trigger();
  EXPECT_TRUE(view->model().m_stripHidden[2]);
  EXPECT_TRUE(s->OnUpdateOption());
}

}  // namespace
