#include "views/tests/SpectrumRoadFixture.h"

#include "app/AssistPages.h"
#include "app/AssistWnd.h"
#include "app/HelpWnd.h"
#include "documents/SpektrumDok.h"
#include "views/spectrum/SpektrumAnsicht.h"

#include <QMenuBar>
#include <QScreen>
#include <QPushButton>
#include <QTest>

namespace {

class AssistantRoad : public SpectrumRoad {};

QPushButton* button(CAssistWnd* w, int id) { return qobject_cast<QPushButton*>(w->control(id)); }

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
  // Beside the main window's document area, at its right.
  const QRect client(frame->centralWidget()->mapToGlobal(QPoint(0, 0)), frame->centralWidget()->size());
  EXPECT_GT(w->x(), client.left());
  EXPECT_EQ(assist.shownRect().topLeft(), w->pos());
  EXPECT_FALSE(button(w, assistBackId)->isEnabled());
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
    QTest::mouseClick(button(assist.getWnd(), assistNextId), Qt::LeftButton);
    ASSERT_NE(assist.getWnd(), nullptr);
    EXPECT_EQ(assist.getWnd()->step(), step);
    EXPECT_EQ(doc->m_nAssistStep, step);
  }
  w = assist.getWnd();
  EXPECT_EQ(w->templateId(), 517);
  EXPECT_FALSE(button(w, assistNextId)->isEnabled());
  QTest::mouseClick(button(w, assistBackId), Qt::LeftButton);
  EXPECT_EQ(assist.getWnd()->step(), 14);
  EXPECT_TRUE(doc->IsModified());
  QApplication::processEvents();  // the replaced windows go
  // Without a window, no rectangle.
  frame->assistCtrl().closeWnd();
  EXPECT_TRUE(frame->helpSystem()->assistantWindowRect().isNull());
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
