#include "views/tests/SpectrumRoadFixture.h"

#include "app/AssistPages.h"
#include "app/AssistWnd.h"
#include "app/HelpWnd.h"
#include "app/WelcomeDlg.h"
#include "dialogs/spectrum/NewSpectrumDlgs.h"
#include "documents/SpektrumDok.h"
#include "framework/ui/BackgrWorkDlg.h"
#include "views/spectrum/DeferredSetup.h"
#include "views/spectrum/SpectrumDialogHooks.h"
#include "views/spectrum/SpektrumAnsicht.h"

#include <QMenuBar>
#include <QScreen>
#include <QPushButton>
#include <QTest>
#include <QPointer>
#include <QTimer>
#include <QWindow>

namespace {

class AssistantRoad : public SpectrumRoad {
 protected:
  // "Neues Projekt" from the menu on a new WAV, script 0, in the express or
  // the normal manner.
  void newProject(const std::string& name, bool express) {
    dialogs.answer(writeToneSequence(root, name, {60, 64, 67, 72}));
    onModal<CNewProjectAssistDlg>([express](CNewProjectAssistDlg* d) {
      click(d, 1020);
      if ((d->m_express != 0) != express) click(d, 1040);
      if (!express) onModal<CSpecCreateDlg>([](CSpecCreateDlg* s) { click(s, IDOK); });
      click(d, IDOK);
    });
    frame->commandAction(40001)->trigger();
    QApplication::processEvents();
  }
};

QPushButton* assistButton(CAssistWnd* w, int id) { return qobject_cast<QPushButton*>(w->control(id)); }

TEST_F(AssistantRoad, NewProjectShowsTheStepWindowWhichWalksItsScript) {
  const std::string path = writeWav("piece.wav", false, 8000, 1.0);
  startProgram({});
  CSpektrumRahmen* window = newProjectFromMenu(path);
  ASSERT_FALSE(HasFatalFailure());
  ASSERT_NE(window, nullptr);
  CSpektrumAnsicht* view = window->getAnsicht();
  CSpektrumDok* doc = view->GetDocument();
  CAssistCtrl& assist = frame->assistCtrl();
  CAssistWnd* w = assist.getWnd();
  ASSERT_NE(w, nullptr);
  EXPECT_TRUE(w->isVisible());
  EXPECT_EQ(w->view(), view);
  EXPECT_EQ(w->step(), 3);
  EXPECT_EQ(w->templateId(), 505);
  // Owned by the main window, which a window manager keeps it in front of;
  // modeless.
  ASSERT_NE(w->windowHandle(), nullptr);
  EXPECT_EQ(w->windowHandle()->transientParent(), frame->windowHandle());
  EXPECT_FALSE(w->isModal());
  // Beside the main window's document area, at its right.
  const QRect client(frame->centralWidget()->mapToGlobal(QPoint(0, 0)), frame->centralWidget()->size());
  EXPECT_GT(w->x(), client.left());
  EXPECT_EQ(assist.shownRect().topLeft(), w->pos());
  EXPECT_FALSE(assistButton(w, assistBackId)->isEnabled());
  // Left of the assistant the test screen has no room for the project
  // window's whole menu bar: the main window stays maximised.
  QApplication::processEvents();
  const int menus = frame->menuBar()->sizeHint().width();
  EXPECT_GT(menus, w->frameGeometry().left() - 5);
  EXPECT_TRUE(frame->isMaximized());
  EXPECT_EQ(frame->frameGeometry().width(), frame->screen()->availableGeometry().width());
  // The help window arranges itself around it.
  ASSERT_NE(frame->helpSystem(), nullptr);
  ASSERT_TRUE(frame->helpSystem()->assistantWindowRect);
  EXPECT_EQ(frame->helpSystem()->assistantWindowRect(), w->frameGeometry());

  // The second button of the basic-use page switches to the tone view over a staff.
  const auto& b = w->pool().buttons()[1];
  QTest::mouseClick(w, Qt::LeftButton, {}, QPoint(b.x + 5, b.y + 5));
  EXPECT_EQ(view->model().m_viewMode, 1);
  EXPECT_EQ(view->model().m_toneBackground, 1);

  // Next through every step to the export, back once.
  for (int step = 4; step < assist.stepCount(0); ++step) {
    QTest::mouseClick(assistButton(assist.getWnd(), assistNextId), Qt::LeftButton);
    ASSERT_NE(assist.getWnd(), nullptr);
    EXPECT_EQ(assist.getWnd()->step(), step);
    EXPECT_EQ(doc->m_nAssistStep, step);
  }
  w = assist.getWnd();
  EXPECT_EQ(w->templateId(), 517);
  EXPECT_FALSE(assistButton(w, assistNextId)->isEnabled());
  QTest::mouseClick(assistButton(w, assistBackId), Qt::LeftButton);
  EXPECT_EQ(assist.getWnd()->step(), 14);
  EXPECT_TRUE(doc->IsModified());
  QApplication::processEvents();  // the replaced windows go
  // Without a window, no rectangle.
  frame->assistCtrl().closeWnd();
  EXPECT_TRUE(frame->helpSystem()->assistantWindowRect().isNull());
}

// The main window goes aside for the step window of the first project, its
// frame on the screen; the second project's step window stays where it was,
// beside the main window, not in the corner of its document area.
TEST_F(AssistantRoad, TheStepWindowStaysBesideTheMainWindowForASecondProject) {
  deferredSetupHooks() = {};
  startProgram({});
  // Menus narrow enough for the room left of the step window on the test
  // screen.
  frame->menuBar()->setStyleSheet("QMenuBar { font-size: 3px; } QMenuBar::item { padding: 0px; }");
  frame->runNewWindowDialog = [] { return false; };
  ASSERT_TRUE(frame->isMaximized());
  const QRect work = frame->screen()->availableGeometry();
  newProject("first.wav", false);
  ASSERT_EQ(spectrumWindows().size(), 1u);
  CAssistWnd* w = frame->assistCtrl().getWnd();
  ASSERT_NE(w, nullptr);
  const QRect first = w->frameGeometry();
  ASSERT_FALSE(frame->isMaximized()) << "not moved aside for the step window";
  EXPECT_EQ(frame->frameGeometry(), QRect(work.left(), work.top(), first.left() - 5 - work.left(), work.height()));

  newProject("second.wav", false);
  ASSERT_EQ(spectrumWindows().size(), 2u);
  w = frame->assistCtrl().getWnd();
  ASSERT_NE(w, nullptr);
  EXPECT_TRUE(w->isVisible());
  EXPECT_EQ(w->view(), qobject_cast<CSpektrumRahmen*>(spectrumWindows()[1]->widget())->getAnsicht());
  EXPECT_EQ(w->frameGeometry().topLeft(), first.topLeft());
  EXPECT_GT(w->frameGeometry().left(), frame->frameGeometry().right());
  EXPECT_FALSE(frame->isMaximized());
}

// Each project in the express manner computes its carpet under the real
// progress dialogs and ends with the success box; from the second project
// on, the carpet of the project before is stored first, under a progress
// dialog of its own. The real "Neues Fenster" comes once per new window,
// after its set-up has ended, with no other dialog open.
TEST_F(AssistantRoad, TheNewWindowHintComesOncePerProjectAfterItsSetUpsDialogs) {
  deferredSetupHooks() = {};
  startProgram({});
  frame->config().misc.m_bCloseCarpetDlg = 0;  // the carpet's dialog waits for "Schließen"
  installDeferredSetupDialogs();
  QtBackgrWorkService service;
  setBackgrWorkService(&service);
  struct Restore {
    ~Restore() {
      setBackgrWorkService(nullptr);
      deferredSetupHooks() = {};
    }
  } restore;
  const auto newestDoc = [this]() -> const CSpektrumDok* {
    const auto windows = spectrumWindows();
    return windows.empty() ? nullptr
                           : qobject_cast<CSpektrumRahmen*>(windows.back()->widget())->getAnsicht()->GetDocument();
  };
  // Each dialog as it comes, closed when it is done.
  std::vector<QString> shown;
  std::vector<std::string> faults;
  int hints = 0;
  QPointer<QWidget> current;
  QTimer poll;
  poll.setInterval(5);
  QObject::connect(&poll, &QTimer::timeout, [&] {
    QWidget* m = QApplication::activeModalWidget();
    if (!m || !m->isVisible()) return;
    auto* hint = qobject_cast<CNewWindowDlg*>(m);
    if (m != current) {
      current = m;
      shown.push_back(m->windowTitle());
      if (hint) {
        ++hints;
        const CSpektrumDok* doc = newestDoc();
        if (!doc || !doc->m_bAssistStepWnd) faults.push_back("hint " + std::to_string(hints) + " before the set-up ended");
        for (QWidget* w : QApplication::topLevelWidgets())
          if (w != m && w->isVisible() && w->isModal())
            faults.push_back("hint " + std::to_string(hints) + " with " + w->windowTitle().toStdString());
      }
    }
    if (auto* progress = qobject_cast<CBackgrWorkDlg*>(m); progress && progress->isFinishedWaiting())
      qobject_cast<QAbstractButton*>(progress->control(IDCANCEL))->click();
    else if (auto* success = qobject_cast<CCarpetSuccessDlg*>(m)) click(success, IDOK);
    else if (hint) click(hint, IDOK);
  });
  poll.start();
  const char* names[] = {"first.wav", "second.wav", "third.wav"};
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(names[i]);
    newProject(names[i], true);
    ASSERT_EQ(spectrumWindows().size(), static_cast<size_t>(i + 1));
    const CSpektrumDok* doc = newestDoc();
    // The set-up has ended when the step window shows the script's step.
    ASSERT_TRUE(QTest::qWaitFor([&] { return doc->m_bAssistStepWnd != 0; }, 30000));
    EXPECT_TRUE(doc->isCarpetComputed(0));
    // The first window covers no other: no hint.
    ASSERT_TRUE(QTest::qWaitFor([&] { return hints >= i && !QApplication::activeModalWidget(); }, 30000));
    QApplication::processEvents();
    QApplication::processEvents();
    EXPECT_EQ(hints, i) << QStringList(shown.begin(), shown.end()).join(" | ").toStdString();
  }
  poll.stop();
  for (const std::string& f : faults) ADD_FAILURE() << f;
  // Each project: its carpet's progress, then its success box, then the hint.
  const auto at = [&](const char* title) { return std::find(shown.begin(), shown.end(), title) - shown.begin(); };
  const auto success = at("Tonteppich und Zubehör: Erfolg");
  ASSERT_LT(success, static_cast<long>(shown.size())) << shown.size();
  EXPECT_LT(at("Tonteppich erkennen"), success);
  EXPECT_EQ(shown.back(), "Neues Fenster");
}

// With two projects open, the step window follows the active window: it
// shows the step that project keeps, and closes for a project whose step
// window was put away.
TEST_F(AssistantRoad, ActivatingAProjectWindowShowsThatProjectsStep) {
  answerRoad(true, 0);
  startProgram({writeWav("first.wav", false, 8000, 1.0)});
  ASSERT_EQ(spectrumWindows().size(), 1u);
  dialogs.answer(writeWav("second.wav", false, 8000, 1.0));
  answerRoad(false, 0);
  frame->commandAction(40001)->trigger();
  QApplication::processEvents();
  const auto subs = spectrumWindows();
  ASSERT_EQ(subs.size(), 2u);
  CSpektrumAnsicht* views[2];
  CSpektrumDok* docs[2];
  for (int i = 0; i < 2; ++i) {
    views[i] = qobject_cast<CSpektrumRahmen*>(subs[static_cast<size_t>(i)]->widget())->getAnsicht();
    docs[i] = views[i]->GetDocument();
    ASSERT_EQ(docs[i]->m_bAssistStepWnd, 1);
  }
  ASSERT_NE(docs[0], docs[1]);
  docs[0]->m_nAssistStep = 5;
  docs[1]->m_nAssistStep = 7;
  CAssistCtrl& assist = frame->assistCtrl();
  QMdiArea* area = frame->mdiArea();
  for (int i : {0, 1, 0}) {
    area->setActiveSubWindow(subs[static_cast<size_t>(i)]);
    QApplication::processEvents();
    ASSERT_TRUE(assist.shownStep().has_value()) << i;
    EXPECT_EQ(assist.shownStep()->step, docs[i]->m_nAssistStep) << i;
    EXPECT_EQ(assist.shownStep()->view, views[i]) << i;
  }
  docs[1]->m_bAssistStepWnd = 0;
  area->setActiveSubWindow(subs[1]);
  QApplication::processEvents();
  EXPECT_FALSE(assist.shownStep().has_value());
  EXPECT_EQ(assist.getWnd(), nullptr);
  // While a new project is being made the step window stays as it is.
  assist.setCloseOnActivate(0);
  area->setActiveSubWindow(subs[0]);
  QApplication::processEvents();
  EXPECT_FALSE(assist.shownStep().has_value());
  assist.setCloseOnActivate(1);
}

}  // namespace
