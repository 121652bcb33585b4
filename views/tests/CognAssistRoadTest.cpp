// The holistic recognition's own assistant as a user meets it: Ctrl+R in a
// project, the dialog's "Assistent", a few steps, hot words that make the
// dialog frame their control; and the main assistant's recognition step,
// which opens the dialog with its assistant.
#include "views/tests/SpectrumRoadFixture.h"

#include "app/AssistCtrl.h"
#include "app/AssistWnd.h"
#include "dialogs/recognition/ToneCognAssist.h"
#include "dialogs/recognition/ToneCognDlg.h"
#include "dialogs/recognition/ToneCognPages.h"
#include "documents/ProjectRoad.h"
#include "documents/SpektrumDok.h"
#include "framework/ui/tests/DialogTestSupport.h"
#include "views/spectrum/SpectrumCommands.h"
#include "views/spectrum/SpektrumAnsicht.h"

#include <QLabel>
#include <QMouseEvent>
#include <QScreen>
#include <QPointer>
#include <QTabWidget>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

class CognAssistRoad : public SpectrumRoad {
 protected:
  void TearDown() override {
    toneCognAssistEnvironment() = {};
    CToneCognAssistSteps::resetSharedPosition();
    SpectrumRoad::TearDown();
  }
  // A fresh project with its tone carpet, ready for the recognition.
  CSpektrumAnsicht* openProject() {
    answerRoad(true, 0);
    startProgram({writeWav("cogn.wav", false, 8000, 1.0)});
    CSpektrumRahmen* window = onlyWindow();
    if (!window) return nullptr;
    CSpektrumAnsicht* view = window->getAnsicht();
    CSpektrumDok* doc = view->GetDocument();
    computeCarpet(*doc);
    twoFixedBarLines(*doc);
    // The cursor is the test's: it stays over the step window.
    toneCognAssistEnvironment().cursorInside = [](const CToneCognAssistStepWnd&) { return false; };
    return view;
  }
  // The dialog's blink is ticked by the test.
  static void takeOverTicks(CToneCognDlg* d) {
    for (QTimer* t : d->findChildren<QTimer*>(Qt::FindDirectChildrenOnly)) t->stop();
  }
  // The pointer moved over the step window. On a narrow screen the window
  // overlaps its dialog and, a tool window of it, stands above it; the
  // offscreen platform would hand a moved cursor to the older window under
  // it, so the move goes to the step window as the window system sends it.
  static void hover(QWidget* w, QPoint at) {
    QMouseEvent move(QEvent::MouseMove, at, w->mapToGlobal(at), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(w, &move);
  }
  // Every pixel of the window on the screen.
  static bool onScreen(const QWidget* w) {
    return QGuiApplication::primaryScreen()->availableGeometry().contains(w->frameGeometry());
  }
  static CToneCognAssistFrame* frameOf(CToneCognDlg* d, const CToneCognAssistStepId& id) {
    for (int i = 0; i < 4; ++i) {
      d->assistTick();
      if (d->assistHighlight()->shown() == id && d->assistHighlight()->visibleFrame())
        return d->assistHighlight()->visibleFrame();
    }
    return nullptr;
  }
};

TEST_F(CognAssistRoad, CtrlRThenTheAssistantWalksTheStepsAndFramesTheirControls) {
  CSpektrumAnsicht* view = openProject();
  ASSERT_NE(view, nullptr);
  spectrumCommandsOf(frame->mdiArea())->updateUi();

  bool reached = false;
  QPointer<CToneCognAssistStepWnd> last;
  onModal<CToneCognDlg>([&](CToneCognDlg* d) {
    takeOverTicks(d);
    // Not guided: no step window until the button asks for one.
    QApplication::processEvents();
    EXPECT_FALSE(d->assistSteps()->IsStepWndShown());
    dlgtest::click(d, 1002);
    CToneCognAssistStepWnd* w = d->assistSteps()->wnd();
    ASSERT_NE(w, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w));
    EXPECT_EQ(w->templateId(), 600);
    EXPECT_TRUE(onScreen(w)) << w->frameGeometry().x();
    EXPECT_EQ(dlgtest::ctl<QLabel>(w, 1020)->text(), QString::fromUtf8("Schritt 1: Einführung"));
    // Step 1: the play button.
    hover(w, dlgtest::ctl(w, 2000)->geometry().center());
    CToneCognAssistFrame* f = frameOf(d, {1, -1});
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->framed(), dlgtest::ctl(d, 1110)->geometry());

    // Two steps on: the melody's rough set-up; its preset button is on the
    // melody page, which comes to the front.
    dlgtest::click(w, 1001);
    dlgtest::click(d->assistSteps()->wnd(), 1001);
    w = d->assistSteps()->wnd();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w));
    EXPECT_EQ(w->templateId(), 602);
    d->sheet()->setCurrentIndex(d->sheet()->count() - 1);  // "[Verwaltung]"
    hover(w, dlgtest::ctl(w, 2000)->geometry().center());
    f = frameOf(d, {6, 0});
    ASSERT_NE(f, nullptr);
    auto* page = qobject_cast<CToneCognPage*>(d->sheet()->currentWidget());
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->voiceType(), 0);
    EXPECT_EQ(f->parentWidget(), page);
    QWidget* presets = dlgtest::ctl(page, 3000);
    EXPECT_EQ(f->framed(), QRect(presets->mapTo(page, QPoint(0, 0)), presets->size()));

    // Leaving the window takes the frame away.
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(w, &leave);
    for (int i = 0; i < 3; ++i) d->assistTick();
    EXPECT_EQ(d->assistHighlight()->visibleFrame(), nullptr);
    EXPECT_TRUE(d->assistHighlight()->shown() == CToneCognAssistStepId());

    // The step window closes with Escape; the dialog goes on.
    last = w;
    QTest::keyClick(w, Qt::Key_Escape);
    EXPECT_FALSE(d->assistSteps()->IsStepWndShown());
    EXPECT_TRUE(d->isVisible());
    reached = true;
    dlgtest::click(d, 1200);
  });
  frame->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(frame));
  view->setFocus();
  QTest::keyClick(view, Qt::Key_R, Qt::ControlModifier);
  EXPECT_TRUE(reached);
  // The only question: the whole time range, answered yes.
  for (const auto& m : messages.shown())
    EXPECT_NE(m.text.find("gesamten Zeitbereich markieren"), std::string::npos) << m.text;
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(last.isNull());
}

// At the main assistant's recognition step its button opens the dialog
// with the tone-cognition assistant already showing.
TEST_F(CognAssistRoad, TheRecognitionStepOpensTheDialogWithItsAssistant) {
  CSpektrumAnsicht* view = openProject();
  ASSERT_NE(view, nullptr);
  frame->assistCtrl().showStep(0, 0, 9, view);
  CAssistWnd* step = frame->assistCtrl().getWnd();
  ASSERT_NE(step, nullptr);
  ASSERT_TRUE(frame->assistCtrl().isAtRecognitionStep());

  int shownTemplate = 0;
  onModal<CToneCognDlg>([&](CToneCognDlg* d) {
    takeOverTicks(d);
    EXPECT_TRUE(QTest::qWaitFor([&] { return d->assistSteps()->IsStepWndShown(); }, 60000));
    if (d->assistSteps()->wnd()) shownTemplate = d->assistSteps()->wnd()->templateId();
    dlgtest::click(d, 1200);
  });
  spectrumCommandsOf(frame->mdiArea())->updateUi();
  step->onButtonPoolCommand(29);  // "Ganzheitliche Tonerkennung"
  EXPECT_EQ(shownTemplate, 600);
}

}  // namespace
