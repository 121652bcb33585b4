// The mouse over the spectrum view of a project made from a sound file, in
// the program's own window: hover, presses and the wheel.
#include "views/tests/SpectrumRoadFixture.h"

#include "dialogs/spectrum/BoxDlgs.h"
#include "documents/SpektrumDok.h"
#include "views/panes/SpektrumRahmen.h"
#include "views/spectrum/SpectrumCommands.h"
#include "views/spectrum/SpektrumAnsicht.h"
#include "views/spectrum/model/MouseHover.h"

#include <QAction>
#include <QMouseEvent>
#include <QStatusBar>
#include <QTest>
#include <QWheelEvent>

namespace {

class MouseRoad : public SpectrumRoad {
 protected:
  CSpektrumAnsicht* view = nullptr;
  CSpektrumDok* doc = nullptr;

  void open() {
    answerRoad(true, 0);
    startProgram({writeWav("mouse.wav", true, 8000, 1.0)});
    CSpektrumRahmen* window = onlyWindow();
    ASSERT_NE(window, nullptr);
    view = window->getAnsicht();
    doc = view->GetDocument();
    ASSERT_TRUE(doc && doc->m_pSpectrum[0]);
  }
  bool run(int id) {
    spectrumCommandsOf(frame->mdiArea())->updateUi();
    QAction* a = frame->findChild<QAction*>(QStringLiteral("cmd%1").arg(id));
    if (!a || !a->isEnabled()) return false;
    a->trigger();
    return true;
  }
  QWidget* port() const { return view->viewport(); }
  // A move straight to the view (the offscreen platform places the pointer
  // of window-level moves off by the frame's decorations).
  void moveTo(QPoint p) {
    QMouseEvent e(QEvent::MouseMove, p, port()->mapToGlobal(p), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(port(), &e);
  }
  QString status() const { return frame->statusBar()->currentMessage(); }
};

TEST_F(MouseRoad, HoveringABoxTellsWhereItIsAndADoubleClickOpensIt) {
  open();
  CSpectrumViewModel& m = view->model();
  ASSERT_TRUE(run(40096));  // a transposition box around the centre of the view
  const CRect r = boxClientRect(m, 3, 0, m.host().scrollX(), m.host().scrollY());
  const QPoint inside((r.left + r.right) / 2, (r.top + r.bottom) / 2);
  ASSERT_TRUE(port()->rect().contains(inside));
  ASSERT_EQ(hitTestBoxes(m, inside.x(), inside.y(), m.host().scrollX(), m.host().scrollY()).code, 1)
      << r.left << "," << r.top << "," << r.right << "," << r.bottom;
  moveTo(inside);
  EXPECT_EQ(m.m_boxHit, 1);
  EXPECT_EQ(m.m_boxKind, 3);
  EXPECT_EQ(port()->cursor().shape(), Qt::SizeAllCursor);
  EXPECT_TRUE(status().startsWith("t = ")) << status().toStdString();
  EXPECT_TRUE(status().contains("Hz:   Ampl = ")) << status().toStdString();

  moveTo(QPoint(r.left, inside.y()));
  EXPECT_EQ(m.m_boxHit, 4);
  EXPECT_EQ(port()->cursor().shape(), Qt::SizeHorCursor);

  bool shown = false;
  onModal<CTransBoxFrqDlg>([&shown](CTransBoxFrqDlg* d) {
    shown = true;
    d->reject();
  });
  moveTo(inside);
  QTest::mouseDClick(port(), Qt::LeftButton, {}, inside);
  EXPECT_TRUE(shown);
}

TEST_F(MouseRoad, TheWheelWithShiftZoomsInWholeStepsAndAClickBelowTheDataBeeps) {
  open();
  CSpectrumViewModel& m = view->model();
  const int spp = m.m_samplesPerPixel;
  const QPoint at(100, 40);
  for (int i = 0; i < 2; ++i) {
    QWheelEvent e(at, port()->mapToGlobal(at), QPoint(), QPoint(0, 60), Qt::NoButton, Qt::ShiftModifier,
                  Qt::NoScrollPhase, false);
    QApplication::sendEvent(port(), &e);
    EXPECT_EQ(m.m_samplesPerPixel, spp + i);
  }

  // Below the lowest row when the rows end above the view's bottom, else
  // right of the last sample at the widest zoom.
  view->setSamplesPerPixel(20);
  QApplication::processEvents();
  const int right = m.samplesToPixels(m.getNumSamples()) - m.host().scrollX();
  const int bottom = m.contentHeight() - m.host().scrollY();
  QPoint outside(-1, -1);
  if (bottom < port()->height() - 2) outside = QPoint(50, bottom + 1);
  else if (right < port()->width() - 2) outside = QPoint(right + 1, 50);
  ASSERT_NE(outside, QPoint(-1, -1));
  const int beeps = view->mouseBeepCount();
  const bool fixed = m.m_markLineFixed;
  view->keyState().setDown('F', true);
  QTest::mouseClick(port(), Qt::LeftButton, {}, outside);
  view->keyState().setDown('F', false);
  EXPECT_EQ(view->mouseBeepCount(), beeps + 1);
  EXPECT_EQ(m.m_markLineFixed, fixed);
}

}  // namespace
