// The program's windows as a user meets them: two projects and a wave pool
// open side by side, switched through "Fenster" and Ctrl+Tab; each window
// shows its own menus, none of them empty; the states of menus and toolbar
// buttons follow what happens without a menu being opened.
#include "views/wave/tests/WaveRoadFixture.h"

#include "app/NewProjectDlg.h"
#include "app/Rahmen.h"
#include "audio/tests/CaptureDrain.h"
#include "dialogs/spectrum/SettingsDlgs.h"
#include "documents/ui/SpecCreateDlg.h"
#include "documents/SpektrumDok.h"
#include "views/panes/SpektrumAmplDiagr.h"
#include "views/panes/SpektrumKlav.h"
#include "views/panes/SpektrumRahmen.h"
#include "views/panes/SpektrumWindows.h"
#include "views/spectrum/SpectrumCommands.h"
#include "views/spectrum/SpektrumAnsicht.h"
#include "views/spectrum/model/ToneClipNote.h"
#include "framework/ui/tests/WaitFor.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QTest>
#include <QToolBar>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <thread>

namespace {

using namespace std::chrono_literals;

class WindowMenusRoad : public WaveRoad {
 protected:
  WindowMenusRoad() : WaveRoad("windowMenusRoad") {}

  void startWithBothWindows() {
    startProgram(true);
    ASSERT_FALSE(HasFatalFailure());
    frame->runNewWindowDialog = [this] {
      ++newWindowHints;
      return false;
    };
    frame->show();
    QApplication::processEvents();
  }
  // The keys reach the shortcuts of the active main window.
  void activateFrame() {
    frame->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(frame));
  }
  QList<QMdiSubWindow*> windows() const { return frame->mdiArea()->subWindowList(QMdiArea::CreationOrder); }
  QMenu* topMenu(const QString& title) const {
    for (QAction* a : frame->menuBar()->actions())
      if (a->menu() && a->menu()->title() == title) return a->menu();
    return nullptr;
  }
  bool shows(const QString& title) const {
    QMenu* m = topMenu(title);
    return m && m->menuAction()->isVisible();
  }
  static bool holds(const QMenu* m, int id) {
    if (!m) return false;
    for (QAction* a : m->actions())
      if (a->isVisible() && (a->menu() ? holds(a->menu(), id) : a->data().toInt() == id)) return true;
    return false;
  }
  QMenu* submenu(QMenu* m, const QString& title) const {
    for (QAction* a : m ? m->actions() : QList<QAction*>{})
      if (a->menu() && a->menu()->title() == title && a->isVisible()) return a->menu();
    return nullptr;
  }
  // Every menu and submenu the user can open holds an entry.
  void expectNoEmptyMenu(const char* state) const {
    std::vector<QMenu*> open;
    for (QAction* a : frame->menuBar()->actions())
      if (a->menu() && a->isVisible()) open.push_back(a->menu());
    EXPECT_FALSE(open.empty()) << state;
    while (!open.empty()) {
      QMenu* m = open.back();
      open.pop_back();
      int entries = 0;
      for (QAction* a : m->actions()) {
        if (!a->isVisible() || a->isSeparator()) continue;
        ++entries;
        if (a->menu()) open.push_back(a->menu());
      }
      EXPECT_GT(entries, 0) << state << ": " << m->title().toStdString();
    }
  }
  QAction* command(int id) const { return frame->findChild<QAction*>(QStringLiteral("cmd%1").arg(id)); }
  QList<QAction*> windowEntries() const {
    QList<QAction*> out;
    for (QAction* a : frame->windowMenu()->actions())
      if (a->objectName().startsWith("windowEntry")) out << a;
    return out;
  }

  // What a user finds opening every menu and submenu in turn: each entry's
  // place, text and key, whether it is on and checked. Left out: the window
  // list of "Fenster", which names the windows, and "Wave-Instrumente...",
  // which the first project window brings for good.
  std::vector<std::string> menuEntries() const {
    frame->refreshCommandUi();
    std::vector<std::string> out;
    std::function<void(QMenu*, const QString&)> open = [&](QMenu* m, const QString& path) {
      emit m->aboutToShow();
      for (QAction* a : m->actions()) {
        if (!a->isVisible() || a->isSeparator() || a->objectName().startsWith("windowEntry") ||
            a->objectName() == "cmd40164")
          continue;
        if (a->menu()) {
          open(a->menu(), path + " > " + a->text());
          continue;
        }
        out.push_back(QStringLiteral("%1 | %2 | %3%4%5")
                          .arg(path, a->text(), a->shortcut().toString(), a->isEnabled() ? "" : " | aus",
                               a->isChecked() ? " | an" : "")
                          .toStdString());
      }
    };
    for (QAction* a : frame->menuBar()->actions())
      if (a->menu() && a->isVisible()) open(a->menu(), a->text());
    return out;
  }
  // The entries that went ("-") and came ("+") against a reference.
  static std::string changes(const std::vector<std::string>& reference, const std::vector<std::string>& now) {
    std::string out;
    for (const std::string& e : reference)
      if (std::find(now.begin(), now.end(), e) == now.end()) out += "- " + e + "\n";
    for (const std::string& e : now)
      if (std::find(reference.begin(), reference.end(), e) == reference.end()) out += "+ " + e + "\n";
    return out;
  }
  // "Fenster" -> "n ...", as the user chooses a window.
  void chooseWindow(int index) {
    frame->refreshCommandUi();
    emit frame->windowMenu()->aboutToShow();
    const QList<QAction*> entries = windowEntries();
    ASSERT_LT(index, entries.size());
    entries[index]->trigger();
    QApplication::processEvents();
    ASSERT_EQ(frame->mdiArea()->activeSubWindow(), windows()[index]);
  }
  // Every window closed, unsaved changes dropped.
  void closeAllWindows() {
    for (QMdiSubWindow* w : windows()) {
      messages.answer(IDNO);
      w->close();
      QApplication::processEvents();
    }
    ASSERT_TRUE(QTest::qWaitFor([&] { return windows().isEmpty(); }));
  }

  int newWindowHints = 0;
};

// The road of a user who makes a wave pool of the project and goes back:
// the spectrum window's menus are as they were before the wave window was
// active, and the wave window's as they were when it came, each time; with
// the windows closed the main window's own menus are as at the start.
TEST_F(WindowMenusRoad, MenusStayWholeWhenASpectrumAndItsWavePoolTakeTurns) {
  startWithBothWindows();
  const std::vector<std::string> welcome = menuEntries();
  openAsProject(writeWav("song.wav", false, 8000, 1.0));
  ASSERT_EQ(windows().size(), 1);
  const std::vector<std::string> spectrum = menuEntries();

  // Transformation -> "Erzeuge Wave-Pool aus Spektrum..." -> OK.
  QMenu* transformation = topMenu("&Transformation");
  ASSERT_NE(transformation, nullptr);
  emit transformation->aboutToShow();
  QAction* make = nullptr;
  for (QAction* a : transformation->actions())
    if (a->text().startsWith("Erzeuge &Wave-Pool aus Spektrum...")) make = a;
  ASSERT_TRUE(make && make->isEnabled());
  onModal<CWavePoolCreateDlg>([](CWavePoolCreateDlg* d) { click(d, IDOK); });
  make->trigger();
  QApplication::processEvents();
  ASSERT_EQ(windows().size(), 2);
  ASSERT_EQ(frame->mdiArea()->activeSubWindow(), windows()[1]);
  const std::vector<std::string> pool = menuEntries();
  EXPECT_TRUE(holds(topMenu("&Wave-Pool"), 40047));

  for (int round = 0; round < 2; ++round) {
    chooseWindow(0);
    EXPECT_EQ(changes(spectrum, menuEntries()), "") << "spectrum, round " << round;
    chooseWindow(1);
    EXPECT_EQ(changes(pool, menuEntries()), "") << "wave pool, round " << round;
  }
  closeAllWindows();
  EXPECT_EQ(changes(welcome, menuEntries()), "") << "no window";
}

// A wave pool made of a project is named by its own title and the
// project's name: the main window names it so at once, "Fenster" lists the
// two apart, and quitting asks for each by its name.
TEST_F(WindowMenusRoad, AWavePoolMadeOfAProjectIsNamedApartFromIt) {
  startWithBothWindows();
  openAsProject(writeWav("song.wav", false, 8000, 1.0));
  ASSERT_EQ(windows().size(), 1);
  onModal<CWavePoolCreateDlg>([](CWavePoolCreateDlg* d) { click(d, IDOK); });
  spectrumCommandsOf(frame->mdiArea())->updateUi();
  command(40158)->trigger();
  QApplication::processEvents();
  ASSERT_EQ(windows().size(), 2);
  QMdiSubWindow* pool = windows()[1];
  ASSERT_EQ(frame->mdiArea()->activeSubWindow(), pool);
  ASSERT_TRUE(pool->isMaximized());
  ASSERT_EQ(windows()[0]->windowTitle(), "song");
  const QString name = QStringLiteral("Wave1 (song)");
  EXPECT_EQ(pool->windowTitle(), name);
  const QString title = frame->windowTitle();
  EXPECT_EQ(title, QStringLiteral("quintor sonolab 2.0 - %1 - [%1]").arg(name));
  chooseWindow(0);
  chooseWindow(1);
  EXPECT_EQ(frame->windowTitle(), title);
  emit frame->windowMenu()->aboutToShow();
  QStringList entries;
  for (QAction* a : windowEntries()) entries << a->text().remove('&');
  EXPECT_EQ(entries, (QStringList{"1 song", "2 Wave1 (song)"}));

  // Quitting asks for each by its name; Cancel keeps the program.
  messages.clear();
  messages.answer(IDNO);
  messages.answer(IDCANCEL);
  EXPECT_FALSE(frame->close());
  std::vector<std::string> asked;
  for (const auto& m : messages.shown()) asked.push_back(m.text);
  EXPECT_EQ(asked, (std::vector<std::string>{"Änderungen in Wave1 (song) speichern?", "Änderungen in song speichern?"}));
  closeAllWindows();
}

// Two wave pools and two projects, the first pool opened first: every
// window shows the menus it had when it first came, after any switch.
TEST_F(WindowMenusRoad, MenusStayWholeAcrossTwoProjectsAndTwoWavePools) {
  startWithBothWindows();
  const std::vector<std::string> welcome = menuEntries();
  std::vector<std::vector<std::string>> first;
  openAsPool(writeWav("pool1.wav", false, 8000, 1.0));
  first.push_back(menuEntries());
  openAsProject(writeWav("song1.wav", false, 8000, 1.0));
  first.push_back(menuEntries());
  openAsPool(writeWav("pool2.wav", false, 8000, 1.0));
  first.push_back(menuEntries());
  openAsProject(writeWav("song2.wav", false, 8000, 1.0));
  first.push_back(menuEntries());
  ASSERT_EQ(windows().size(), 4);
  // Both pools and both projects have the same entries.
  EXPECT_EQ(changes(first[0], first[2]), "");
  EXPECT_EQ(changes(first[1], first[3]), "");

  // Each window after each other kind and after one of its own.
  for (int index : {0, 1, 0, 2, 3, 1, 3, 2, 0, 3, 0, 1, 2, 1}) {
    chooseWindow(index);
    EXPECT_EQ(changes(first[static_cast<size_t>(index)], menuEntries()), "") << "window " << index + 1;
  }
  closeAllWindows();
  EXPECT_EQ(changes(welcome, menuEntries()), "") << "no window";
}

TEST_F(WindowMenusRoad, TwoProjectsAreListedUnderFensterAndSwitchedThereAndByCtrlTab) {
  startWithBothWindows();
  openAsProject(writeWav("erstes.wav", false, 8000, 1.0));
  ASSERT_EQ(windows().size(), 1);
  openAsProject(writeWav("zweites.wav", false, 8000, 1.0));
  ASSERT_EQ(windows().size(), 2);
  QMdiSubWindow* first = windows()[0];
  QMdiSubWindow* second = windows()[1];
  EXPECT_EQ(frame->mdiArea()->activeSubWindow(), second);
  ASSERT_TRUE(second->isMaximized());
  // The note names the window menu: the menu is there to use.
  QS_WAIT_EQ(newWindowHints, 1);
  ASSERT_TRUE(shows("&Fenster"));

  // Both projects by name, the active one checked.
  QS_WAIT_EQ(windowEntries().size(), 2);
  QList<QAction*> entries = windowEntries();
  EXPECT_TRUE(entries[0]->text().startsWith("&1 ")) << entries[0]->text().toStdString();
  EXPECT_TRUE(entries[0]->text().contains("erstes"));
  EXPECT_TRUE(entries[1]->text().contains("zweites"));
  EXPECT_FALSE(entries[0]->isChecked());
  EXPECT_TRUE(entries[1]->isChecked());

  // Choosing the first brings it up maximised, over the second.
  entries[0]->trigger();
  EXPECT_EQ(frame->mdiArea()->activeSubWindow(), first);
  EXPECT_TRUE(first->isMaximized());
  ASSERT_TRUE(QTest::qWaitFor([&] { return windowEntries().size() == 2 && windowEntries()[0]->isChecked(); }));
  EXPECT_TRUE(frame->windowTitle().contains("erstes"));

  // Ctrl+Tab from inside the window, where the view has the keyboard.
  activateFrame();
  auto* view = qobject_cast<CSpektrumRahmen*>(first->widget())->getAnsicht();
  view->setFocus();
  QTest::keyClick(view->viewport(), Qt::Key_Tab, Qt::ControlModifier);
  EXPECT_EQ(frame->mdiArea()->activeSubWindow(), second);
  EXPECT_EQ(view->model().m_playMode, 0);  // not taken as the view's Tab
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab, Qt::ControlModifier | Qt::ShiftModifier);
  EXPECT_EQ(frame->mdiArea()->activeSubWindow(), first);

  // Side by side: both seen at once, each half of the area.
  command(57652)->trigger();
  EXPECT_FALSE(first->isMaximized());
  EXPECT_FALSE(second->isMaximized());
  EXPECT_FALSE(first->geometry().intersects(second->geometry()));
  EXPECT_NEAR(first->width(), frame->mdiArea()->viewport()->width() / 2, 1);
  messages.answer(IDNO);
}

TEST_F(WindowMenusRoad, EachWindowShowsItsOwnMenusAndNoneIsEmpty) {
  startWithBothWindows();
  // No window: the frame's own menus.
  ASSERT_TRUE(QTest::qWaitFor([&] { return !shows("S&pektrum") && !shows("&Transformation"); }));
  EXPECT_TRUE(shows("&Datei") && shows("&Extras"));
  expectNoEmptyMenu("no window");

  // A wave pool alone: no menu of the spectrum window.
  openAsPool(writeWav("pool.wav", false, 8000, 1.0));
  ASSERT_EQ(windows().size(), 1);
  ASSERT_TRUE(QTest::qWaitFor([&] { return shows("&Wave-Pool"); }));
  for (const char* spectrumMenu : {"S&pektrum", "F&ilter", "Bo&xen", "Ta&kt", "T&öne"})
    EXPECT_FALSE(shows(spectrumMenu)) << spectrumMenu;
  EXPECT_TRUE(holds(topMenu("&Transformation"), 40154));
  EXPECT_TRUE(holds(topMenu("&Transformation"), 40155));
  EXPECT_EQ(submenu(topMenu("&Datei"), "&Transformation"), nullptr);
  EXPECT_FALSE(holds(topMenu("&Vorspielen"), 40068));  // recording: not in this program
  expectNoEmptyMenu("wave window");

  // A project beside it: the spectrum window's menus, filters in their own
  // menu too, the transformation under "Datei" and in its own menu.
  openAsProject(writeWav("projekt.wav", false, 8000, 1.0));
  ASSERT_EQ(windows().size(), 2);
  ASSERT_TRUE(QTest::qWaitFor([&] { return shows("S&pektrum") && !shows("&Wave-Pool"); }));
  for (int id : {40106, 40116, 40120}) {
    EXPECT_TRUE(holds(topMenu("F&ilter"), id)) << id;
    EXPECT_TRUE(holds(submenu(topMenu("S&pektrum"), "Bereich: &Filter"), id)) << id;
  }
  EXPECT_TRUE(holds(submenu(topMenu("&Datei"), "&Transformation"), 40158));
  EXPECT_TRUE(holds(topMenu("&Transformation"), 40160));
  EXPECT_FALSE(holds(topMenu("&Transformation"), 40154));
  EXPECT_FALSE(holds(topMenu("&Transformation"), 40156));
  EXPECT_TRUE(shows("Bo&xen") && shows("Ta&kt") && shows("T&öne"));
  // The window's own menus stand before the frame's window and help menus.
  const QList<QAction*> bar = frame->menuBar()->actions();
  EXPECT_LT(bar.indexOf(topMenu("T&öne")->menuAction()), bar.indexOf(topMenu("&Fenster")->menuAction()));
  expectNoEmptyMenu("spectrum window");

  // Back to the pool.
  frame->mdiArea()->setActiveSubWindow(windows()[0]);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !shows("S&pektrum") && shows("&Wave-Pool"); }));
  EXPECT_FALSE(shows("T&öne"));
  expectNoEmptyMenu("wave window again");
  messages.answer(IDNO);
}

// A user's first project (note recognition) in the maximised program: the
// set-up hides the right and the bottom multifunction panes, and their
// entries say so.
TEST_F(WindowMenusRoad, TheFirstProjectsPanesAndMenusAreAsShown) {
  startWithBothWindows();
  frame->showMaximized();
  QApplication::processEvents();
  openAsProject(writeWav("erstes.wav", false, 8000, 1.0));
  ASSERT_EQ(windows().size(), 1);
  auto* window = qobject_cast<CSpektrumRahmen*>(windows()[0]->widget());
  QApplication::processEvents();
  QAction* right = command(40022);
  QAction* bottom = command(40024);
  ASSERT_TRUE(right && bottom);
  ASSERT_TRUE(QTest::qWaitFor([&] { return shows("S&pektrum"); }));
  // Shown as the panes are laid out, without a menu opening.
  EXPECT_EQ(right->isChecked(), window->getAmplDiagr()->width() > 0);
  EXPECT_EQ(bottom->isChecked(), window->getKlav()->height() > 0);
  EXPECT_FALSE(window->isPaneShown(CSpektrumRahmen::paneAmplDiagr));
  EXPECT_FALSE(window->isPaneShown(CSpektrumRahmen::paneKlav));

  // F7 and F6 bring them back, and the entries follow.
  activateFrame();
  window->getAnsicht()->setFocus();
  QTest::keyClick(window->getAnsicht()->viewport(), Qt::Key_F7);
  QTest::keyClick(window->getAnsicht()->viewport(), Qt::Key_F6);
  QApplication::processEvents();
  EXPECT_GT(window->getAmplDiagr()->width(), 0);
  EXPECT_GT(window->getKlav()->height(), 0);
  ASSERT_TRUE(QTest::qWaitFor([&] { return right->isChecked() && bottom->isChecked(); }));
  messages.answer(IDNO);
}

// The undo entry and the edit toolbar's undo button name the step as soon
// as it is done, and the Stopp button goes off when playback ends by itself:
// no menu is opened for them.
TEST_F(WindowMenusRoad, CommandStatesFollowWithoutAMenuOpening) {
  startWithBothWindows();
  openAsProject(writeWav("zustand.wav", false, 8000, 0.6));
  ASSERT_EQ(windows().size(), 1);
  auto* window = qobject_cast<CSpektrumRahmen*>(windows()[0]->widget());
  CSpektrumAnsicht* view = window->getAnsicht();
  CSpektrumDok* doc = view->GetDocument();
  QAction* undo = command(57643);
  ASSERT_NE(undo, nullptr);
  QS_WAIT_EQ(undo->text().toStdString(), "&Rückgängig: Nicht möglich\tStrg+Z");
  EXPECT_FALSE(undo->isEnabled());

  // A fixed bar line from the toolbar's button: undo names it at once.
  view->model().m_barLineView[0] = 1;
  view->model().m_markLine = doc->getNumSamples() / 2;
  frame->requestCommandUiUpdate();  // the state set here, not by a user's input
  QToolBar* barBar = frame->toolbar(9);
  QAction* newBarLine = command(40121);
  ASSERT_TRUE(barBar && newBarLine);
  frame->toolbar(9)->show();
  QApplication::processEvents();
  QWidget* button = barBar->widgetForAction(newBarLine);
  ASSERT_NE(button, nullptr);
  ASSERT_TRUE(QTest::qWaitFor([&] { return newBarLine->isEnabled(); }));
  QTest::mouseClick(button, Qt::LeftButton);
  ASSERT_EQ(doc->m_fixedBarLines.size(), 1u);
  QS_WAIT_EQ(undo->text().toStdString(), "&Rückgängig: Neuer fester Taktstrich\tStrg+Z");
  EXPECT_TRUE(undo->isEnabled());

  // Playback to its end: Stopp is on while it plays and off once it ended.
  QAction* fromStart = command(40072);
  QAction* stop = command(40076);
  ASSERT_TRUE(fromStart && stop);
  CSoundServices& sound = *frame->soundServices();
  auto* capture = dynamic_cast<CCaptureSoundBackend*>(&sound.getSoundDevice().backend());
  ASSERT_NE(capture, nullptr);
  ASSERT_TRUE(QTest::qWaitFor([&] { return fromStart->isEnabled(); }));
  fromStart->trigger();
  ASSERT_NE(view->model().m_playMode, 0);
  ASSERT_TRUE(QTest::qWaitFor([&] { return stop->isEnabled(); }));
  auto stream = capture->waitForCapture(1, 10s);
  ASSERT_TRUE(stream);
  // The sound card takes the frames while the program runs its ticks.
  std::atomic<bool> drained{false};
  std::thread card([&] {
    drainCapture(*stream, 256);
    drained = true;
  });
  const bool ended = QTest::qWaitFor([&] { return view->model().m_playMode == 0; }, 30000);
  if (!ended) stop->trigger();
  card.join();
  ASSERT_TRUE(ended);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !stop->isEnabled(); }));
  messages.answer(IDNO);
}

// The edit toolbar's three clipboard buttons and the clipboard entries of
// "Bearbeiten", with a project and a wave pool open in either order: the
// active window's kind gives the buttons their commands, the marking their
// state, and the entries are on when the menu opens as the user marked.
class ClipboardRoad : public WindowMenusRoad, public ::testing::WithParamInterface<bool> {
 protected:
  // A top menu opened from the menu bar, as a user clicks it.
  QMenu* openMenu(const QString& title) {
    QMenu* m = topMenu(title);
    if (!m) return nullptr;
    QMenuBar* bar = frame->menuBar();
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->actionGeometry(m->menuAction()).center());
    return QTest::qWaitFor([&] { return m->isVisible(); }) ? m : nullptr;
  }
  static QAction* entry(const QMenu* m, int id) {
    for (QAction* a : m->actions())
      if (a->isVisible() && !a->menu() && a->data().toInt() == id) return a;
    return nullptr;
  }
  // The entries of the open menu that are on, among ids.
  static std::vector<int> enabledEntries(const QMenu* m, std::initializer_list<int> ids) {
    std::vector<int> out;
    for (int id : ids)
      if (QAction* a = entry(m, id); a && a->isEnabled()) out.push_back(id);
    return out;
  }
  // An entry of the open menu chosen with the mouse.
  static void choose(QMenu* m, int id) {
    QAction* a = entry(m, id);
    ASSERT_TRUE(a && a->isEnabled()) << id;
    QTest::mouseClick(m, Qt::LeftButton, {}, m->actionGeometry(a).center());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !m->isVisible(); }));
  }
  static void close(QMenu* m) {
    m->hide();
    QApplication::processEvents();
  }
  // The buttons' texts, commands and whether they are on.
  std::vector<std::string> buttons() const {
    std::vector<std::string> out;
    for (int i = 0; i < 3; ++i) {
      QAction* a = frame->clipboardAction(i);
      QWidget* w = frame->toolbar(2)->widgetForAction(a);
      out.push_back(QStringLiteral("%1 %2 %3")
                        .arg(a->data().toInt())
                        .arg(a->text())
                        .arg(w && w->isEnabled() && a->isEnabled() ? "an" : "aus")
                        .toStdString());
    }
    return out;
  }
  void clickButton(int i) {
    QWidget* w = frame->toolbar(2)->widgetForAction(frame->clipboardAction(i));
    ASSERT_TRUE(w && w->isEnabled()) << i;
    QTest::mouseClick(w, Qt::LeftButton);
    QApplication::processEvents();
  }
};

TEST_P(ClipboardRoad, ButtonsAndEntriesFollowTheActiveWindowAndItsMarking) {
  const bool projectFirst = GetParam();
  startWithBothWindows();
  frame->toolbar(2)->show();
  if (projectFirst) openAsProject(writeWav("song.wav", false, 8000, 1.0));
  openAsPool(writeWav("pool.wav", false, 8000, 1.0));
  if (!projectFirst) openAsProject(writeWav("song.wav", false, 8000, 1.0));
  ASSERT_EQ(windows().size(), 2);
  const int poolIndex = projectFirst ? 1 : 0, projectIndex = 1 - poolIndex;
  auto* poolWindow = qobject_cast<CWaveRahmen*>(windows()[poolIndex]->widget());
  auto* projectWindow = qobject_cast<CSpektrumRahmen*>(windows()[projectIndex]->widget());
  ASSERT_TRUE(poolWindow && projectWindow);

  // The wave pool: range commands, off until a range is marked.
  chooseWindow(poolIndex);
  const std::vector<std::string> rangeButtonsOff = {"40006 Bereich ausschneiden aus", "40007 Bereich kopieren aus",
                                                    "40008 Bei Bereich einfügen aus"};
  QS_WAIT_EQ(buttons(), rangeButtonsOff);
  CWaveAnsicht* wave = poolWindow->getAnsicht();
  CWaveDok* pool = wave->GetDocument();
  activateFrame();
  QWidget* vp = wave->viewport();
  const auto mouse = [vp](QEvent::Type type, QPoint at, Qt::MouseButton button, Qt::MouseButtons held) {
    QMouseEvent e(type, QPointF(at), QPointF(vp->mapToGlobal(at)), button, held, Qt::NoModifier);
    QApplication::sendEvent(vp, &e);
  };
  // From an eighth to three quarters of the pool's width on screen.
  const int width = pool->m_pPool[0]->getSize() / std::max(1, wave->model().m_samplesPerPixel);
  ASSERT_GT(width, 8);
  mouse(QEvent::MouseButtonPress, QPoint(width / 8, 40), Qt::LeftButton, Qt::LeftButton);
  mouse(QEvent::MouseMove, QPoint(width * 3 / 4, 40), Qt::NoButton, Qt::LeftButton);
  mouse(QEvent::MouseButtonRelease, QPoint(width * 3 / 4, 40), Qt::LeftButton, Qt::NoButton);
  ASSERT_TRUE(wave->model().m_selActive);
  const int marked = wave->model().m_selEnd - wave->model().m_selStart + 1;
  ASSERT_GT(marked, 1);
  ASSERT_LT(marked, pool->m_pPool[0]->getSize());

  QMenu* edit = openMenu("&Bearbeiten");
  ASSERT_NE(edit, nullptr);
  EXPECT_EQ(enabledEntries(edit, {40006, 40007, 40008}), std::vector<int>({40006, 40007}))
      << "the clipboard is empty: nothing to paste";
  choose(edit, 40007);
  EXPECT_EQ(frame->clipboards.wave.getSampleCount(), marked);
  edit = openMenu("&Bearbeiten");
  ASSERT_NE(edit, nullptr);
  EXPECT_EQ(enabledEntries(edit, {40006, 40007, 40008}), std::vector<int>({40006, 40007, 40008}));
  close(edit);
  QS_WAIT_EQ(buttons(), std::vector<std::string>({"40006 Bereich ausschneiden an", "40007 Bereich kopieren an",
                                                  "40008 Bei Bereich einfügen an"}));
  const int before = pool->m_pPool[0]->getSize();
  clickButton(0);
  EXPECT_EQ(pool->m_pPool[0]->getSize(), before - marked);
  QS_WAIT_EQ(buttons(), rangeButtonsOff);

  // The project: tone commands; its menu holds the spectrum window's
  // entries, "Rückgängig" first.
  chooseWindow(projectIndex);
  QS_WAIT_EQ(buttons(), std::vector<std::string>({"40009 Töne ausschneiden aus", "40010 Töne kopieren aus",
                                                  "40011 Töne einfügen aus"}));
  edit = openMenu("&Bearbeiten");
  ASSERT_NE(edit, nullptr);
  QList<QAction*> shown;
  for (QAction* a : edit->actions())
    if (a->isVisible() && !a->isSeparator()) shown << a;
  ASSERT_FALSE(shown.isEmpty());
  EXPECT_EQ(shown[0]->data().toInt(), 57643);
  for (int id : {40006, 40007, 40008}) EXPECT_EQ(entry(edit, id), nullptr) << id;
  EXPECT_EQ(enabledEntries(edit, {40009, 40010, 40011}), std::vector<int>());
  close(edit);

  // A note copied before, pasted at the marking line: it is marked.
  CSpektrumAnsicht* view = projectWindow->getAnsicht();
  QAction* toneView = command(40018);
  ASSERT_NE(toneView, nullptr);
  toneView->trigger();
  ASSERT_EQ(view->model().m_viewMode, 1);
  CToneClipNote note;
  note.end = 0.2;
  note.note.midiPitch = 64;
  frame->clipboards.tones = {note};
  view->model().m_markLine = 5;
  edit = openMenu("&Bearbeiten");
  ASSERT_NE(edit, nullptr);
  choose(edit, 40011);
  ASSERT_EQ(view->model().m_markedTones.size(), 1u);
  QS_WAIT_EQ(buttons(), std::vector<std::string>({"40009 Töne ausschneiden an", "40010 Töne kopieren an",
                                                  "40011 Töne einfügen an"}));
  frame->clipboards.tones.clear();
  clickButton(0);
  EXPECT_TRUE(view->model().m_markedTones.empty());
  ASSERT_EQ(frame->clipboards.tones.size(), 1u);
  EXPECT_EQ(frame->clipboards.tones[0].note.midiPitch, 64);

  // Back to the pool: the range commands again.
  chooseWindow(poolIndex);
  QS_WAIT_EQ(buttons(), rangeButtonsOff);
}

INSTANTIATE_TEST_SUITE_P(, ClipboardRoad, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& p) {
                           return p.param ? "ProjectFirst" : "WavePoolFirst";
                         });

}  // namespace
