// The step window and the main window under a real window manager, which
// stacks and frames them: scripts/under-window-manager runs these on a
// display of their own with openbox. Elsewhere they are skipped.
#include "views/tests/SpectrumRoadFixture.h"

#include "app/AssistWnd.h"
#include "views/spectrum/DeferredSetup.h"

#include <QMenuBar>
#include <QTextBrowser>
#include <QWindow>

namespace {

class UnderAWindowManager : public SpectrumRoad {
 protected:
  void SetUp() override {
    if (QGuiApplication::platformName() != "xcb" || qEnvironmentVariableIsEmpty("QS_WINDOW_MANAGER"))
      GTEST_SKIP() << "needs a window manager: scripts/under-window-manager";
    SpectrumRoad::SetUp();
  }
  void start() {
    deferredSetupHooks() = {};
    startProgram({});
    ASSERT_TRUE(QTest::qWaitFor([&] { return frame->isMaximized() && frame->windowHandle()->isExposed(); }, kWait));
  }
  // The window the X server shows at the middle of w's client area.
  static bool inFront(QWidget* w) { return QApplication::topLevelAt(w->geometry().center()) == w; }
  // Shown, and the main window active again, as the step window leaves it.
  bool settled(CAssistWnd* w) const {
    return w && w->windowHandle() && w->windowHandle()->isExposed() && frame->isActiveWindow();
  }
  // Strg+Umschalt+A ("Ansicht" -> "Assistent") in the project window.
  void assistantKeys(CSpektrumAnsicht* view) {
    ASSERT_EQ(QApplication::focusWidget(), view);
    QTest::keyClick(view, Qt::Key_A, Qt::ControlModifier | Qt::ShiftModifier);
    QApplication::processEvents();
  }
  static constexpr int kWait = 20000;
};

// Owned by the main window, the step window stays in front of it: when it
// shows over the maximised main window, and at a place the user gave it
// over the main window.
TEST_F(UnderAWindowManager, TheStepWindowStaysInFrontOfTheMaximisedMainWindow) {
  start();
  frame->config().misc.m_bArrangeBesideAssistant = 0;
  CSpektrumRahmen* window = newProjectFromMenu(writeWav("piece.wav", false, 8000, 1.0));
  ASSERT_NE(window, nullptr);
  CSpektrumAnsicht* view = window->getAnsicht();
  CAssistCtrl& assist = frame->assistCtrl();
  ASSERT_TRUE(QTest::qWaitFor([&] { return view->GetDocument()->m_bAssistStepWnd && settled(assist.getWnd()); }, kWait));
  ASSERT_TRUE(frame->isMaximized());
  EXPECT_EQ(assist.getWnd()->windowHandle()->transientParent(), frame->windowHandle());
  EXPECT_TRUE(QTest::qWaitFor([&] { return inFront(assist.getWnd()); }, kWait)) << "after the new project";

  // Off and on again by its keys.
  assistantKeys(view);
  ASSERT_EQ(assist.getWnd(), nullptr);
  assistantKeys(view);
  ASSERT_TRUE(QTest::qWaitFor([&] { return settled(assist.getWnd()); }, kWait));
  EXPECT_TRUE(QTest::qWaitFor([&] { return inFront(assist.getWnd()); }, kWait)) << "after Strg+Umschalt+A";

  // Moved over the middle of the main window, it shows there again.
  const QPoint middle = frame->geometry().center() - QPoint(100, 100);
  assist.getWnd()->move(middle);
  ASSERT_TRUE(QTest::qWaitFor([&] { return assist.getWnd()->pos() == middle; }, kWait));
  assistantKeys(view);
  assistantKeys(view);
  CAssistWnd* w = assist.getWnd();
  ASSERT_TRUE(QTest::qWaitFor([&] { return settled(w); }, kWait));
  EXPECT_EQ(w->pos(), middle);
  EXPECT_TRUE(QTest::qWaitFor([&] { return inFront(w); }, kWait)) << "at the remembered place";
}

// The maximised main window goes beside the step window: the whole of its
// restored frame, whose borders the maximised one lacks, on the screen.
TEST_F(UnderAWindowManager, TheMainWindowBesideTheStepWindowHasItsWholeFrameOnTheScreen) {
  start();
  // Menus narrow enough for the room left of the step window.
  frame->menuBar()->setStyleSheet("QMenuBar { font-size: 3px; } QMenuBar::item { padding: 0px; }");
  const QRect work = frame->screen()->availableGeometry();
  CSpektrumRahmen* window = newProjectFromMenu(writeWav("piece.wav", false, 8000, 1.0));
  ASSERT_NE(window, nullptr);
  CAssistCtrl& assist = frame->assistCtrl();
  ASSERT_TRUE(QTest::qWaitFor(
      [&] { return window->getAnsicht()->GetDocument()->m_bAssistStepWnd && settled(assist.getWnd()); }, kWait));
  const QRect step = assist.getWnd()->frameGeometry();
  const QRect expected(work.left(), work.top(), step.left() - 5 - work.left(), work.height());
  EXPECT_TRUE(QTest::qWaitFor([&] { return !frame->isMaximized() && frame->frameGeometry() == expected; }, kWait))
      << "frame " << frame->frameGeometry().x() << "," << frame->frameGeometry().y() << " "
      << frame->frameGeometry().width() << "x" << frame->frameGeometry().height() << ", expected " << expected.x()
      << "," << expected.y() << " " << expected.width() << "x" << expected.height();
  EXPECT_NE(frame->frameGeometry(), frame->geometry()) << "the window manager gave it no frame";
}

// "Hilfefenster anordnen": the main window left of the split and the help
// window right of it, each with its whole frame, title bar and borders, in
// the work area, once the window manager has framed them.
TEST_F(UnderAWindowManager, ArrangedHelpWindowsHaveTheirWholeFramesOnTheScreen) {
  installHelpPages();
  start();
  const QRect work = frame->screen()->availableGeometry();
  CHelpSystem* help = frame->helpSystem();
  ASSERT_NE(help, nullptr);
  ASSERT_TRUE(help->showHelpTopic(0, CHelpSystem::showAndArrange, "helpsystem_arrange"));
  CHelpWnd* w = help->openWindow(0);
  ASSERT_NE(w, nullptr);
  const int split = work.left() + static_cast<int>(std::lround(work.width() * 0.75));
  const QRect mainFrame(work.left(), work.top(), split - work.left(), work.height());
  const auto framed = [](QWidget* x) { return x->frameGeometry() != x->geometry(); };
  const auto text = [](const QRect& r) {
    return QStringLiteral("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height()).toStdString();
  };
  EXPECT_TRUE(QTest::qWaitFor([&] { return framed(frame) && frame->frameGeometry() == mainFrame; }, kWait))
      << "main " << text(frame->frameGeometry()) << ", expected " << text(mainFrame);
  EXPECT_TRUE(QTest::qWaitFor(
      [&] {
        const QRect f = w->frameGeometry();
        return framed(w) && f.top() == work.top() && f.right() == work.right() && f.bottom() == work.bottom();
      },
      kWait))
      << "help " << text(w->frameGeometry()) << ", work " << text(work);
  EXPECT_EQ(w->pagePane()->mapToGlobal(QPoint(0, 0)).x(), split);
}

}  // namespace
