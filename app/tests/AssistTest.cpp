/*
 * Checks the assistant's controller and its dialogs by calling them directly, with made-up view
 * addresses and a few callbacks in place of the application. The controller tests go from the
 * fixed step tables through window placement to showing, saving and closing steps, where the shown
 * step and the remembered place carry over from one call to the next. The dialog tests click real
 * buttons; where a dialog blocks its caller, the clicks are queued on a zero timer before it
 * opens.
 */
#include "app/AssistCtrl.h"
#include "app/AssistWnd.h"
#include "app/NewProjectDlg.h"
#include "documents/DocServices.h"

#include <QApplication>
#include <QCheckBox>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <map>

namespace {

void grab(QWidget* w, const std::string& name) {
  w->grab().save(QString::fromStdString(std::string(QS_TEST_OUT_DIR) + "/" + name + ".png"));
}

// Stand-ins for views: only their addresses matter to the controller.
CSpektrumAnsicht* fakeView(int i) { return reinterpret_cast<CSpektrumAnsicht*>(static_cast<uintptr_t>(0x1000 * i)); }

std::vector<int> expressSteps(const CAssistCtrl& c, int script) {
  std::vector<int> out;
  for (int s = 0; s < c.stepCount(script); ++s)
    if (c.stepInExpress(script, s)) out.push_back(s);
  return out;
}

// One screen of 1920 x 1080 with a task bar of 40 below; the frame's
// document area at (100, 150) sized 1200 x 700.
CAssistEnvironment oneScreen() {
  // Fills in just these two callbacks; a test that needs another, such as activateMainFrame, adds
  // it to the returned copy before setEnvironment.
  CAssistEnvironment env;
  env.screens = [] { return std::vector<CAssistScreen>{{QRect(0, 0, 1920, 1080), QRect(0, 0, 1920, 1040)}}; };
  env.clientArea = [] { return QRect(100, 150, 1200, 700); };
  return env;
}

}  // namespace

TEST(AssistCtrl, ScriptTables) {
  CAssistCtrl c("/prog/Images");
  EXPECT_EQ(c.stepCount(0), 16);
  EXPECT_EQ(c.stepCount(3), 17);
  EXPECT_EQ(c.stepCount(4), 0);
  EXPECT_EQ(c.scriptImage(2), "/prog/Images/ImageMidiRecog.png");
  EXPECT_EQ(c.getStepName(2, 0), "Wave-Datei auswählen");
  EXPECT_EQ(c.getStepName(1, 12), "Export als Wave-Datei");
  EXPECT_EQ(c.getStepName(3, 16), "Export als Notendatei");
  EXPECT_EQ(c.getStepName(3, 5), "Takt, Tonart und Stimmung");
  // These pairs lie outside the tables: script 0 ends at step 15, script 1 at step 12, and -1 and
  // 4 are no scripts. The answer is an empty name.
  for (auto [script, step] : {std::pair{0, 16}, {1, 13}, {2, -1}, {-1, 0}, {4, 0}})
    EXPECT_EQ(c.getStepName(script, step), "") << script << " " << step;
  for (int s = 0; s < 4; ++s)
    for (int i = 0; i < c.stepCount(s); ++i) EXPECT_NE(c.getStepName(s, i), "") << s << " " << i;

  // Express mode drops step 1 in all four scripts. Script 0 loses nothing else, while script 1
  // keeps just 7 and 12 after step 4.
  EXPECT_EQ(expressSteps(c, 0), (std::vector<int>{0, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}));
  EXPECT_EQ(expressSteps(c, 1), (std::vector<int>{0, 2, 3, 4, 7, 12}));
  EXPECT_EQ(expressSteps(c, 2), (std::vector<int>{0, 2, 3, 4, 10, 11, 13}));
  EXPECT_EQ(expressSteps(c, 3), (std::vector<int>{0, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 16}));

  // The creation steps cannot be reached again.
  for (int s = 0; s < 4; ++s)
    for (int e = 0; e < 2; ++e) EXPECT_EQ(c.prevAvailableStep(s, e, 3), -1) << s << e;
  struct Case {
    bool next;
    int script, express, step, expected;
  };
  // In express mode the search passes over the steps left out above: script 1 goes from 4 to 7,
  // script 3 back from 16 to 12. From step 0 the next is 3, since 1 and 2 are creation steps. A
  // start outside the table still works: 99 in script 2 leads back to its last step 13, and -5
  // leads on to 3.
  const Case cases[] = {
      {true, 0, 0, 15, -1}, {true, 1, 1, 4, 7},   {true, 2, 1, 4, 10}, {false, 3, 1, 16, 12},
      {true, 0, 0, 0, 3},   {true, 1, 1, 12, -1}, {true, 3, 1, 12, 16}, {false, 1, 1, 12, 7},
      {false, 2, 0, 99, 13}, {true, 2, 0, -5, 3},
  };
  for (const Case& k : cases) {
    const int got = k.next ? c.nextAvailableStep(k.script, k.express, k.step)
                           : c.prevAvailableStep(k.script, k.express, k.step);
    EXPECT_EQ(got, k.expected) << (k.next ? "next " : "prev ") << k.script << k.express << " " << k.step;
  }
}

TEST(AssistCtrl, PlacementFallsBackWhenTheRememberedPlaceIsOffScreen) {
  const std::vector<CAssistScreen> two = {{QRect(0, 0, 1920, 1080), QRect(0, 0, 1920, 1040)},
                                          {QRect(1920, 0, 1280, 1024), QRect(1920, 0, 1280, 1024)}};
  const QRect r(0, 0, 270, 420), client(100, 150, 1200, 700);
  // Top-right corner of the document area, 5 pixels in.
  const QPoint fallback(1300 - 270 - 5, 155);
  struct Case {
    const char* what;
    QPoint remembered;
    std::vector<CAssistScreen> screens;
    QPoint expected;
  };
  // The window is 270 wide, so its middle is 135 right of its left edge: x -120 puts it at 15, on
  // the screen, and x -140 at -5, off it. A y of 1030 is still above the work area's end at 1040
  // but counts as off, so the check looks below the window's top edge.
  const Case cases[] = {
      {"none remembered", {CAssistCtrl::noPosition, 0}, two, fallback},
      {"on the first screen", {40, 60}, two, {40, 60}},
      {"on the second screen", {2500, 300}, two, {2500, 300}},
      {"second screen removed", {2500, 300}, {two[0]}, fallback},
      {"caption under the task bar", {40, 1030}, two, fallback},
      {"caption above every screen", {40, -30}, two, fallback},
      // The caption's middle decides, not the window's edge.
      {"window hangs off the left", {-120, 60}, two, {-120, 60}},
      {"caption middle off the left", {-140, 60}, two, fallback},
      {"no screens at all", {40, 60}, {}, fallback},
  };
  for (const Case& k : cases)
    EXPECT_EQ(CAssistCtrl::placeWindow(r, 22, k.remembered, k.screens, client), k.expected) << k.what;
  // A document area reaching past the screen's right edge: the window stays
  // on the screen.
  EXPECT_EQ(CAssistCtrl::placeWindow(r, 22, {CAssistCtrl::noPosition, 0}, {two[0]}, QRect(100, 150, 2400, 700)),
            QPoint(1920 - 270, 155));

  // Through showStep: the window goes to the fallback and closing keeps it.
  CAssistCtrl c;
  auto env = oneScreen();
  int activations = 0;
  env.activateMainFrame = [&] { ++activations; };
  c.setEnvironment(env);
  c.setWndPos(5000, 5000);
  c.showStep(0, 0, 0, nullptr);
  // The step window's real frame decides the place.
  ASSERT_TRUE(c.getWnd());
  // The window's own width replaces the nominal 270 used above, so the expected x can be worked
  // out only after showStep.
  const QPoint besideClient(1300 - c.getWnd()->width() - 5, 155);
  EXPECT_EQ(c.shownRect().topLeft(), besideClient);
  EXPECT_EQ(c.getWnd()->pos(), besideClient);
  EXPECT_EQ(activations, 1);
  c.closeWnd();
  // closeWnd stores the place really used, in place of the 5000, 5000 set before.
  EXPECT_EQ(c.getWndPos(), besideClient);
  c.setWndPos(300, 200);
  c.showStep(0, 0, 3, fakeView(1));
  EXPECT_EQ(c.shownRect().topLeft(), QPoint(300, 200));
}

// A new project keeps the step window's place only where it stands clear of
// a main window that was moved aside for it.
TEST(AssistCtrl, ANewProjectKeepsThePlaceBesideTheMainWindow) {
  // Covers the columns 0 to 1295, so x 1296 is the first one clear of it.
  const QRect main(0, 0, 1296, 1000);
  struct Case {
    const char* what;
    QPoint remembered;
    QSize size;
    bool maximised;
    bool kept;
  };
  // The corner case ends at 998 + 294 = 1292, wholly inside the main window; 1295 still shares one
  // column with it. An empty size makes the nominal size count instead. A maximised main window
  // gives false even for the place that is kept in the first case.
  const Case cases[] = {
      {"right of the main window", {1302, 5}, {294, 450}, false, true},
      {"touching its right edge", {1296, 5}, {294, 450}, false, true},
      {"one pixel over it", {1295, 5}, {294, 450}, false, false},
      {"in the document area's corner", {998, 5}, {294, 450}, false, false},
      {"main window maximised", {1302, 5}, {294, 450}, true, false},
      {"none remembered", {CAssistCtrl::noPosition, 0}, {294, 450}, false, false},
      {"never shown: the nominal size", {1030, 5}, {}, false, false},
      {"never shown, clear of it", {1300, 5}, {}, false, true},
  };
  for (const Case& k : cases)
    EXPECT_EQ(CAssistCtrl::keepsPlaceBeside(k.remembered, k.size, main, k.maximised), k.kept) << k.what;
}

TEST(AssistCtrl, ShowStepSaveAndRestore) {
  CAssistCtrl c;
  c.setEnvironment(oneScreen());
  EXPECT_EQ(c.getWnd(), nullptr);
  c.showStep(1, 0, 5, fakeView(1));
  EXPECT_EQ(c.windowsCreated(), 1);
  c.showStep(1, 0, 5, fakeView(1));
  EXPECT_EQ(c.windowsCreated(), 1);
  c.showStep(1, 0, 5, fakeView(2));
  EXPECT_EQ(c.windowsCreated(), 2);
  // Creation steps have no view, whatever the caller passes.
  c.showStep(1, 0, 1, fakeView(2));
  EXPECT_EQ(c.shownStep()->view, nullptr);
  // The call before dropped its view, so this one asks for the same step and makes no new window:
  // 2 plus 1 gives 3.
  c.showStep(1, 0, 1, nullptr);
  EXPECT_EQ(c.windowsCreated(), 3);

  // Saved while shown: restore brings the same step back.
  c.showStep(0, 0, 9, fakeView(1));
  EXPECT_TRUE(c.isAtRecognitionStep());
  c.saveState();
  c.closeWnd();
  EXPECT_FALSE(c.shownStep());
  c.restoreState();
  ASSERT_TRUE(c.shownStep());
  EXPECT_EQ(*c.shownStep(), (CAssistStep{0, 0, 9, fakeView(1)}));
  // Saved while none was shown: restore closes what came in between.
  c.closeWnd();
  c.saveState();
  c.showStep(2, 0, 4, fakeView(1));
  c.restoreState();
  EXPECT_FALSE(c.shownStep());

  for (int s = 1; s < 4; ++s) {
    c.showStep(s, 0, 9, fakeView(1));
    EXPECT_FALSE(c.isAtRecognitionStep()) << s;
  }
  // Express mode: a step it offers stays, one it skips gives way to the default step.
  c.showStep(1, 0, 7, fakeView(1));
  EXPECT_EQ(c.getExpressMode(), 0);
  c.setExpressMode(1);
  EXPECT_EQ(*c.shownStep(), (CAssistStep{1, 1, 7, fakeView(1)}));
  EXPECT_EQ(c.getExpressMode(), 1);
  c.setExpressMode(0);
  // Step 9 is missing from script 1's express list 0, 2, 3, 4, 7, 12, so switching over leads to
  // step 3, while 7 above could stay.
  c.showStep(1, 0, 9, fakeView(1));
  c.setExpressMode(1);
  EXPECT_EQ(*c.shownStep(), (CAssistStep{1, 1, 3, fakeView(1)}));
  c.closeWnd();
  // With no step shown, setting the mode opens no window and is not remembered: getExpressMode
  // reads 0.
  c.setExpressMode(1);
  EXPECT_FALSE(c.shownStep());
  EXPECT_EQ(c.getExpressMode(), 0);
}

TEST(AssistCtrl, DocumentsReachTheControllerWhileItLives) {
  {
    // The controller lives in an inner block, because docOptions outlasts it: after the block the
    // callback must be gone, or it would reach into a destroyed controller.
    CAssistCtrl c;
    c.setEnvironment(oneScreen());
    c.registerWithDocuments();
    c.showStep(0, 0, 4, fakeView(1));
    ASSERT_TRUE(docOptions().closeAssistWnd);
    docOptions().closeAssistWnd();
    EXPECT_FALSE(c.shownStep());
    EXPECT_EQ(docOptions().assistDefaultStep(2), 3);
    // The arguments are script, step and express mode. In script 1, step 8 exists in normal mode
    // but not in express mode, step 2 is a creation step, and 13 is one past the last step.
    EXPECT_TRUE(docOptions().assistStepAvailable(1, 7, true));
    EXPECT_FALSE(docOptions().assistStepAvailable(1, 8, true));
    EXPECT_TRUE(docOptions().assistStepAvailable(1, 8, false));
    EXPECT_FALSE(docOptions().assistStepAvailable(1, 2, false));
    EXPECT_FALSE(docOptions().assistStepAvailable(1, 13, false));
  }
  EXPECT_FALSE(docOptions().closeAssistWnd);
}

namespace {

struct ControlState {
  QRect geometry;
  bool visible;
  bool operator==(const ControlState&) const = default;
};

// Takes the controls whose object name begins with ctl, and the dialog's size under the extra key
// dialog. The size is put at the origin, so moving the dialog makes no difference to a comparison.
std::map<QString, ControlState> controlStates(QWidget* d) {
  std::map<QString, ControlState> out;
  for (QWidget* w : d->findChildren<QWidget*>())
    if (w->objectName().startsWith("ctl")) out[w->objectName()] = {w->geometry(), w->isVisibleTo(d)};
  out["dialog"] = {QRect(QPoint(), d->size()), true};
  return out;
}

// Gives null if the id belongs to something other than a button. The tests use the result at once,
// so pass only ids of buttons.
QAbstractButton* button(CBaseDialog& d, int id) { return qobject_cast<QAbstractButton*>(d.control(id)); }

}  // namespace

TEST(NewProjectDlg, CollapseAndExpand) {
  CAssistCtrl ctrl(QS_IMAGES_DIR);
  // The dialog works on this variable through the pointer: 1 means collapsed, and a click on
  // button 1050 writes the new state back.
  int collapsedFlag = 1;
  CNewProjectAssistDlg d(&ctrl, &collapsedFlag);
  d.m_script = 3;
  d.m_express = 1;
  d.show();
  // First use: two scripts, and script 3 gives way to script 0.
  EXPECT_EQ(d.collapsed(), 1);
  EXPECT_EQ(d.m_script, 0);
  EXPECT_TRUE(button(d, 1020)->isChecked());
  EXPECT_TRUE(button(d, 1040)->isChecked());
  EXPECT_EQ(button(d, 1050)->text(), "Mehr v");
  for (int id : {1022, 1023, 1031, 1032, 1033, 1034}) EXPECT_FALSE(d.control(id)->isVisible()) << id;
  EXPECT_GT(d.collapseDelta(), 0);
  // Shorter by the hidden part, with the buttons still inside.
  const int collapsedHeight = d.height();
  EXPECT_LT(d.control(IDOK)->geometry().bottom(), collapsedHeight);
  EXPECT_GT(d.control(IDOK)->y(), d.control(1030)->geometry().bottom());
  EXPECT_EQ(QFont(d.control(1021)->font()).weight(), QFont::Bold);
  grab(&d, "new-project-collapsed");

  // Both states are recorded once and compared again after further clicks, so a shift that adds up
  // from one toggle to the next would show.
  const auto collapsed = controlStates(&d);
  QTest::mouseClick(button(d, 1050), Qt::LeftButton);
  EXPECT_EQ(collapsedFlag, 0);
  EXPECT_EQ(button(d, 1050)->text(), "Weniger ^");
  EXPECT_EQ(d.height(), collapsedHeight + d.collapseDelta());
  EXPECT_GT(d.control(IDOK)->y(), d.control(1034)->geometry().bottom());
  grab(&d, "new-project-expanded");
  const auto expanded = controlStates(&d);
  EXPECT_NE(collapsed, expanded);
  for (int round = 0; round < 2; ++round) {
    QTest::mouseClick(button(d, 1050), Qt::LeftButton);
    EXPECT_EQ(controlStates(&d), collapsed) << round;
    QTest::mouseClick(button(d, 1050), Qt::LeftButton);
    EXPECT_EQ(controlStates(&d), expanded) << round;
  }
  // Expanded, script 3 is kept; collapsing drops it to script 0.
  QTest::mouseClick(button(d, 1023), Qt::LeftButton);
  EXPECT_EQ(d.m_script, 3);
  QTest::mouseClick(button(d, 1050), Qt::LeftButton);
  EXPECT_EQ(d.m_script, 0);
  EXPECT_TRUE(button(d, 1020)->isChecked());
  EXPECT_EQ(collapsedFlag, 1);

  // Values out of range, as a damaged configuration may hold them.
  int expandedFlag = 0;
  CNewProjectAssistDlg bad(&ctrl, &expandedFlag);
  // The dialog is expanded here, so script 0 comes from 7 being out of range and not from
  // collapsing.
  bad.m_script = 7;
  bad.m_express = 5;
  bad.show();
  EXPECT_EQ(bad.m_script, 0);
  EXPECT_EQ(bad.m_express, 1);
  EXPECT_TRUE(button(bad, 1020)->isChecked());
}

TEST(NewProjectDlg, RunThroughTheControllerCancelKeepsTheCallersValues) {
  CAssistCtrl ctrl;
  int collapsedFlag = 0;
  CAssistEnvironment env;
  env.newProjectCollapsed = &collapsedFlag;
  ctrl.setEnvironment(env);
  for (bool ok : {false, true}) {
    SCOPED_TRACE(ok);
    // Queued first, since runNewProjectDlg returns only once the dialog closes; the clicks run in
    // the dialog's own event loop.
    QTimer::singleShot(0, [ok] {
      auto* d = qobject_cast<CNewProjectAssistDlg*>(QApplication::activeModalWidget());
      ASSERT_NE(d, nullptr);
      EXPECT_TRUE(button(*d, 1021)->isChecked());
      QTest::mouseClick(button(*d, 1023), Qt::LeftButton);
      QTest::mouseClick(button(*d, 1040), Qt::LeftButton);
      QTest::mouseClick(button(*d, ok ? IDOK : IDCANCEL), Qt::LeftButton);
    });
    // Passed in and out: script 1 checks button 1021 at the start, and OK brings back 3 and 1.
    // After Cancel the same clicks must leave 1 and 0.
    int script = 1, express = 0;
    EXPECT_EQ(ctrl.runNewProjectDlg(script, express), ok);
    EXPECT_EQ(script, ok ? 3 : 1);
    EXPECT_EQ(express, ok ? 1 : 0);
  }
}

TEST(NewProjectDlg, CloseDialogTakesTheBoxAtOnce) {
  CCloseAssistDlg d;
  EXPECT_EQ(d.m_dontShowAgain, 0);
  QTimer::singleShot(0, [&d] {
    grab(&d, "close-assistant");
    QTest::mouseClick(button(d, 1000), Qt::LeftButton);
    // Set by the click itself, while the dialog is still open.
    EXPECT_EQ(d.m_dontShowAgain, 1);
    QTest::mouseClick(button(d, IDCANCEL), Qt::LeftButton);
  });
  // Cancelled: the caller does not take the box over.
  EXPECT_EQ(d.exec(), QDialog::Rejected);
}
