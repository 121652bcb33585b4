// The program's road from a sound file to a spectrum window, as a user takes
// it: the main window, the questions answered, the dialogs accepted.
#include "app/tests/AppFixture.h"

#include "app/Anwendung.h"
#include "app/NewProjectDlg.h"
#include "app/ProgramImages.h"
#include "app/WelcomeDlg.h"
#include "audio/SoundServices.h"
#include "audio/WavFile.h"
#include "audio/WavePool.h"
#include "audio/WaveSpectrum.h"
#include "documents/DocServices.h"
#include "documents/SpektrumDok.h"
#include "documents/ui/SpecCreateDlg.h"
#include "platform/FileDialogService.h"
#include "platform/MessageService.h"
#include "views/panes/ButtonPoolWnd.h"
#include "views/panes/SpektrumPane.h"
#include "views/panes/SpektrumRahmen.h"
#include "views/panes/SpektrumRegelung.h"
#include "views/panes/SpektrumWindows.h"
#include "views/spectrum/SpektrumAnsicht.h"

#include <QAbstractButton>
#include <QApplication>
#include <QContextMenuEvent>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QScrollBar>
#include <QSlider>
#include <QSplitter>
#include <QStatusBar>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

namespace {

class SpectrumRoad : public RunningProgramTest {
 protected:
  void SetUp() override {
    makeFolders("road");
    for (const char* f : {"Sound-Demo", "Tutorial", "Filter"}) fs::create_directories(root / "program" / f);
    ASSERT_TRUE(writeProgramImages(QString::fromStdString(folders.program)));
    const fs::path resources = (fs::path(QS_TEST_DATA_DIR) / "../../../resources").lexically_normal();
    for (const char* db : {"InstrumentDB0.cfg", "RecogProfileDB0.cfg"})
      fs::copy_file(resources / db, root / "program" / db);
    for (const char* click : {"program/Metronome1.wav", "program/MetronomeX.wav"}) writeWav(click, false, 44100, 0.05);
  }
  void TearDown() override { closeProgram(); }

  // Starts the program as main() does, with the command line's files.
  void startProgram(const std::vector<std::string>& files) {
    useCaptureSound();
    app = std::make_unique<CAnwendung>(folders);
    installSpektrumWindows(*app);
    ASSERT_TRUE(app->initInstance(files));
    frame = app->frame();
    frame->config().misc.m_bHintOff[CMiscOptions::hintWelcome] = 1;
    QApplication::processEvents();
  }
  void closeProgram() {
    RunningProgramTest::closeProgram();
    docOptions().showFirstFrame = nullptr;
    replaceSoundServices(nullptr);
  }

  // "Wave-Datei öffnen": "Neues Spektrumprojekt (Assistent)"; then the
  // new-project dialog with the script; then "Erzeugen Spektrum".
  void answerRoad(bool question, int script, bool* ownerShown = nullptr) {
    auto newProject = [script] {
      onModal<CNewProjectAssistDlg>([script](CNewProjectAssistDlg* d) {
        click(d, 1020 + script);
        if (d->m_express) click(d, 1040);
        onModal<CSpecCreateDlg>([](CSpecCreateDlg* s) { click(s, IDOK); });
        click(d, IDOK);
      });
    };
    if (!question) return newProject();
    onModal<COpenWaveDlg>([newProject, ownerShown](COpenWaveDlg* d) {
      if (ownerShown) *ownerShown = mainFrame() && mainFrame()->isVisible();
      newProject();
      click(d, 1020);
    });
  }

  std::vector<QMdiSubWindow*> spectrumWindows() const {
    std::vector<QMdiSubWindow*> out;
    for (QMdiSubWindow* s : frame->mdiArea()->subWindowList())
      if (qobject_cast<CSpektrumRahmen*>(s->widget())) out.push_back(s);
    return out;
  }
  CSpektrumRahmen* onlyWindow() const {
    const auto windows = spectrumWindows();
    return windows.size() == 1 ? qobject_cast<CSpektrumRahmen*>(windows[0]->widget()) : nullptr;
  }
};

TEST_F(SpectrumRoad, EachWayToASoundFileOpensOneSpectrumWindowOfItsLength) {
  enum Way { commandLine, newProjectCommand, fileOpen };
  struct Case {
    const char* name;
    Way way;
    int script;  // 0: recognition preset (mono), 1: wave editing (stereo)
    bool stereo;
    int channels;
    double seconds;
  };
  const Case cases[] = {
      {"cmdline.wav", commandLine, 0, false, 1, 1.0},
      {"tune.mp3", newProjectCommand, 0, true, 1, 1.2},
      {"opened.wav", fileOpen, 1, true, 2, 0.8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = fs::path(c.name).extension() == ".mp3" ? writeMp3(c.name, c.seconds)
                                                                   : writeWav(c.name, c.stereo, 8000, c.seconds);
    ASSERT_FALSE(path.empty()) << "ffmpeg could not make the MP3";
    if (c.way == commandLine) {
      bool ownerShown = false;
      answerRoad(true, c.script, &ownerShown);
      startProgram({path});
      EXPECT_TRUE(ownerShown) << "the question came before the main window";
    } else {
      startProgram({});
      dialogs.answer(path);
      answerRoad(c.way == fileOpen, c.script);
      if (c.way == newProjectCommand) frame->commandAction(40001)->trigger();
      else app->onFileOpen();
    }
    ASSERT_FALSE(HasFatalFailure());
    QApplication::processEvents();

    const auto projects = app->spectrumTemplate()->getDocuments();
    ASSERT_EQ(projects.size(), 1u) << (messages.shown().empty() ? "" : messages.shown()[0].text);
    auto* doc = dynamic_cast<CSpektrumDok*>(projects[0]);
    ASSERT_NE(doc, nullptr);
    EXPECT_EQ(doc->m_nNumChan, c.channels);
    EXPECT_NEAR(doc->getNumSamples() / doc->m_pSpectrum[0]->getSampleRate(), c.seconds, 0.15);

    // One window, shown, active, on this project, every pane with room.
    CSpektrumRahmen* window = onlyWindow();
    ASSERT_NE(window, nullptr) << spectrumWindows().size();
    auto* sub = qobject_cast<QMdiSubWindow*>(window->keyWindow());
    EXPECT_TRUE(sub->isVisible());
    // Inside the area from its top left, whenever the area was shown.
    EXPECT_EQ(sub->pos(), QPoint(0, 0));
    EXPECT_EQ(frame->mdiArea()->activeSubWindow(), sub);
    EXPECT_EQ(window->getAnsicht()->GetDocument(), doc);
    EXPECT_EQ(sub->windowTitle().toStdString(), doc->GetTitle());
    const QWidget* panes[] = {window->getRegelung(), window->getSkala(), window->getAnsicht(),
                              window->getNoten(),    window->getKlav(),  window->getAmplDiagr()};
    for (const QWidget* p : panes) {
      EXPECT_TRUE(p->isVisible()) << p->metaObject()->className();
      EXPECT_GT(p->width(), 20) << p->metaObject()->className();
      EXPECT_GT(p->height(), 20) << p->metaObject()->className();
    }
    EXPECT_TRUE(window->getAnsicht()->switchStrip()->isVisible());
    EXPECT_TRUE(messages.shown().empty()) << messages.shown()[0].text;
    grab(frame, std::string("program-") + c.name);
    closeProgram();
  }
}

TEST_F(SpectrumRoad, TheMainFrameTogglesTheStripThatOpenedItsMenu) {
  answerRoad(true, 0);
  startProgram({writeWav("strip.wav", false, 8000, 0.5)});
  CSpektrumRahmen* window = onlyWindow();
  ASSERT_NE(window, nullptr);
  QAction* command = frame->commandAction(40208);
  frame->updateCommandUi();
  EXPECT_FALSE(command->isEnabled());

  CButtonPoolWnd* strips[] = {window->getAnsicht()->switchStrip(), window->getKlav()->switchStrip()};
  for (CButtonPoolWnd* s : strips) {
    const QPoint p(3, 3);
    QContextMenuEvent e(QContextMenuEvent::Mouse, p, s->mapToGlobal(p));
    QApplication::sendEvent(s, &e);
    ASSERT_NE(s->contextMenu(), nullptr);
    EXPECT_EQ(frame->contextButtonStrip(), s);
    QAction* option = s->contextMenu()->actions().first();
    EXPECT_FALSE(option->isChecked());
    s->contextMenu()->hide();
    option->trigger();
    EXPECT_TRUE(s->autoShow());
    frame->updateCommandUi();
    EXPECT_TRUE(command->isEnabled());
    EXPECT_TRUE(command->isChecked());
  }
  // Only the last strip to open its menu follows the frame's command.
  command->trigger();
  EXPECT_FALSE(strips[1]->autoShow());
  EXPECT_TRUE(strips[0]->autoShow());

  // The window goes (its project unsaved: "Nein"); the frame forgets the strip.
  messages.answer(IDNO);
  static_cast<QMdiSubWindow*>(window->keyWindow())->close();
  QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(spectrumWindows().empty());
  EXPECT_TRUE(app->spectrumTemplate()->getDocuments().empty());
  EXPECT_EQ(frame->contextButtonStrip(), nullptr);
  command->trigger();
  frame->updateCommandUi();
  EXPECT_FALSE(command->isEnabled());
}

TEST_F(SpectrumRoad, ANewProjectIsSavedUnderANameAskedForWhenTheProgramCloses) {
  answerRoad(true, 0);
  startProgram({writeWav("unsaved.wav", false, 8000, 0.5)});
  auto* doc = dynamic_cast<CSpektrumDok*>(app->spectrumTemplate()->getDocuments().at(0));
  ASSERT_NE(doc, nullptr);
  ASSERT_TRUE(doc->IsModified());
  ASSERT_TRUE(doc->GetPathName().empty());
  const std::string target = (root / "Lied.fspec").string();
  messages.clear();
  messages.answer(IDYES);
  dialogs.answer(target);
  frame->close();
  ASSERT_FALSE(dialogs.requests().empty());
  EXPECT_EQ(dialogs.requests().back().fileName, "unsaved.fspec");
  EXPECT_TRUE(fs::exists(target));
  EXPECT_FALSE(frame->isVisible());
  ASSERT_FALSE(messages.shown().empty());
  EXPECT_EQ(messages.shown()[0].text, "Änderungen in unsaved speichern?");
}

// The File menu as a new user takes it: a project made from a sound file is
// saved under a name chosen in "Speichern unter", reopens from that file,
// and after a change Ctrl+S writes it again without asking.
TEST_F(SpectrumRoad, AProjectIsSavedFromTheFileMenuAndReopens) {
  startProgram({});
  QAction* save = frame->commandAction(57603);
  QAction* saveAs = frame->commandAction(57604);
  ASSERT_NE(save, nullptr);
  ASSERT_NE(saveAs, nullptr);
  QWidget* saveButton = frame->toolbar(0)->widgetForAction(save);
  ASSERT_NE(saveButton, nullptr);
  // Nothing to save yet: the entries and the button are off, and Ctrl+S
  // asks for nothing.
  frame->updateCommandUi();
  EXPECT_FALSE(save->isEnabled());
  EXPECT_FALSE(saveAs->isEnabled());
  EXPECT_FALSE(saveButton->isEnabled());

  dialogs.answer(writeWav("Lied.wav", false, 8000, 0.5));
  answerRoad(false, 0);
  frame->commandAction(40001)->trigger();
  ASSERT_FALSE(HasFatalFailure());
  QApplication::processEvents();
  auto* doc = dynamic_cast<CSpektrumDok*>(app->spectrumTemplate()->getDocuments().at(0));
  ASSERT_NE(doc, nullptr);
  ASSERT_TRUE(doc->IsModified());
  CSpektrumRahmen* window = onlyWindow();
  ASSERT_NE(window, nullptr);
  // The project's window made the commands available, on the bar too.
  EXPECT_TRUE(save->isEnabled());
  EXPECT_TRUE(saveAs->isEnabled());
  EXPECT_TRUE(saveButton->isEnabled());

  // Datei > Speichern unter, chosen with its letter in the open menu.
  QMenu* file = frame->menu(0);
  file->popup(frame->mapToGlobal(QPoint(10, 10)));
  QTRY_VERIFY(file->isVisible());
  EXPECT_EQ(save->text(), "&Speichern\tStrg+S");
  EXPECT_EQ(saveAs->text(), "Speichern &unter...");
  const fs::path target = root / "Mein Lied.fspec";
  dialogs.clear();
  dialogs.answer(target.string());
  QTest::keyClick(file, Qt::Key_U);
  QTRY_VERIFY(!file->isVisible());
  ASSERT_EQ(dialogs.requests().size(), 1u);
  EXPECT_FALSE(dialogs.requests()[0].openFileDialog);
  EXPECT_EQ(dialogs.requests()[0].title, "Speichern unter");
  EXPECT_EQ(dialogs.requests()[0].fileName, "Lied.fspec");
  ASSERT_TRUE(fs::exists(target));
  EXPECT_EQ(doc->GetPathName(), target.string());
  EXPECT_FALSE(doc->IsModified());
  EXPECT_EQ(app->recentFiles().entries().value(0).toStdString(), target.string());
  const int samples = doc->getNumSamples();

  // Opening the file that is open already brings back its window.
  EXPECT_EQ(app->openDocumentFile(target.string()), doc);
  EXPECT_EQ(spectrumWindows().size(), 1u);

  // Ctrl+F4 closes the window; the file opens again as it was saved.
  frame->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(frame));
  QTest::keyClick(window->getAnsicht(), Qt::Key_F4, Qt::ControlModifier);
  QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(spectrumWindows().empty());
  ASSERT_TRUE(app->spectrumTemplate()->getDocuments().empty());
  EXPECT_FALSE(saveButton->isEnabled());

  doc = dynamic_cast<CSpektrumDok*>(app->openDocumentFile(target.string()));
  ASSERT_NE(doc, nullptr);
  EXPECT_EQ(doc->getNumSamples(), samples);
  EXPECT_DOUBLE_EQ(doc->m_dStdPitch, 440.0);
  window = onlyWindow();
  ASSERT_NE(window, nullptr);

  // A change, then Ctrl+S in the project's window: written without a question.
  doc->setTuning(442.0);
  doc->SetModifiedFlag(true);
  const auto written = fs::last_write_time(target);
  fs::last_write_time(target, written - std::chrono::hours(1));
  dialogs.clear();
  messages.clear();
  frame->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(frame));
  QTest::keyClick(window->getAnsicht(), Qt::Key_S, Qt::ControlModifier);
  EXPECT_TRUE(dialogs.requests().empty());
  EXPECT_TRUE(messages.shown().empty()) << messages.shown()[0].text;
  EXPECT_FALSE(doc->IsModified());
  EXPECT_GT(fs::last_write_time(target), written - std::chrono::hours(1));

  // The change is in the file.
  messages.answer(IDNO);
  static_cast<QMdiSubWindow*>(window->keyWindow())->close();
  QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  ASSERT_TRUE(app->spectrumTemplate()->getDocuments().empty());
  doc = dynamic_cast<CSpektrumDok*>(app->openDocumentFile(target.string()));
  ASSERT_NE(doc, nullptr);
  EXPECT_DOUBLE_EQ(doc->m_dStdPitch, 442.0);
  grab(frame, "program-saved-project");
}

// Two projects open: opening the one behind brings its window to the front
// instead of a second window of it.
TEST_F(SpectrumRoad, OpeningAnOpenProjectActivatesItsWindow) {
  answerRoad(true, 0);
  startProgram({writeWav("eins.wav", false, 8000, 0.4)});
  auto* first = app->spectrumTemplate()->getDocuments().at(0);
  const fs::path one = root / "eins.fspec", two = root / "zwei.fspec";
  dialogs.answer(one.string());
  frame->commandAction(57603)->trigger();  // no name yet: asked for
  ASSERT_TRUE(fs::exists(one));
  fs::copy_file(one, two);
  CDocument* second = app->openDocumentFile(two.string());
  ASSERT_NE(second, nullptr);
  ASSERT_NE(second, first);
  ASSERT_EQ(spectrumWindows().size(), 2u);
  EXPECT_EQ(frame->activeMdiDocument(), second);

  EXPECT_EQ(app->openDocumentFile(one.string()), first);
  EXPECT_EQ(frame->activeMdiDocument(), first);
  // The same file by another spelling of its path.
  EXPECT_EQ(app->openDocumentFile((root / "." / "zwei.fspec").string()), second);
  EXPECT_EQ(frame->activeMdiDocument(), second);
  EXPECT_EQ(spectrumWindows().size(), 2u);
  EXPECT_EQ(app->spectrumTemplate()->getDocuments().size(), 2u);

  // Ctrl+F4 closes the active window only, whichever has the focus.
  frame->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(frame));
  QTest::keyClick(frame->mdiArea(), Qt::Key_F4, Qt::ControlModifier);
  QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  ASSERT_EQ(spectrumWindows().size(), 1u);
  EXPECT_EQ(app->spectrumTemplate()->getDocuments(), std::vector<CDocument*>{first});
  EXPECT_EQ(frame->activeMdiDocument(), first);
}

// What a user changes in a spectrum window comes back when the project is
// saved and opened again; saving the reopened project writes the same bytes.
TEST_F(SpectrumRoad, AWindowKeepsItsStateThroughSaveAndReopen) {
  answerRoad(true, 0);
  startProgram({writeWav("state.wav", false, 8000, 3.0)});
  CSpektrumRahmen* window = onlyWindow();
  ASSERT_NE(window, nullptr);
  CSpektrumAnsicht* view = window->getAnsicht();
  CSpectrumViewModel& m = view->model();
  auto* doc = view->GetDocument();
  ASSERT_NE(doc, nullptr);
  auto press = [](CButtonPoolWnd* s, int id) {
    for (const auto& b : s->pool().buttons())
      if (b.id == id) {
        const QPoint p(b.x + 10, b.y + 10);
        QTest::mousePress(s, Qt::LeftButton, {}, p);
        QTest::mouseRelease(s, Qt::LeftButton, {}, p);
      }
  };
  CButtonPoolWnd* strip = view->switchStrip();

  // The strip switches to the tone view (keyboard), which stands in the
  // middle of its height, and back; each view keeps its own position.
  ASSERT_GT(view->getVertScrollLimit(), 40);
  view->scrollToPosition(QPoint(0, 40));
  press(strip, 2);
  ASSERT_EQ(m.m_viewMode, 1);
  EXPECT_EQ(view->getTotalSize().height(), 880);
  ASSERT_GT(view->getVertScrollLimit(), 100);
  EXPECT_EQ(view->getScrollPosition().y(), view->getVertScrollLimit() / 2);
  view->scrollToPosition(QPoint(0, 100));
  press(strip, 1);
  EXPECT_EQ(m.m_viewMode, 0);
  EXPECT_EQ(view->getTotalSize().height(), doc->m_pSpectrum[0]->getFrqCount());
  EXPECT_EQ(view->getScrollPosition().y(), 40);
  press(strip, 2);
  EXPECT_EQ(view->getScrollPosition().y(), 100);

  // The zoom sliders zoom: Z shows them, a step of the time slider gives
  // two samples per pixel, one of the pitch slider a taller key.
  QTest::keyClick(view, Qt::Key_Z);
  ASSERT_TRUE(view->timeZoomSlider()->isVisible());
  ASSERT_TRUE(view->pitchZoomSlider()->isVisible());
  view->timeZoomSlider()->triggerAction(QAbstractSlider::SliderSingleStepSub);
  EXPECT_EQ(m.m_samplesPerPixel, 2);
  EXPECT_EQ(view->getTotalSize().width(), (doc->getNumSamples() + 1) / 2);
  view->pitchZoomSlider()->triggerAction(QAbstractSlider::SliderSingleStepAdd);
  EXPECT_EQ(m.m_keyHeightKeyboard, 11);
  EXPECT_EQ(view->getTotalSize().height(), 88 * 11);
  EXPECT_EQ(frame->statusBar()->currentMessage().toStdString(), "Höhe einer Tontaste: 11 Pixel");

  // More of the state, then the bottom pane hidden and the window saved.
  m.m_rangeStart = 3;
  m.m_rangeEnd = 20;
  m.m_playCursor = 7;
  view->setRightPaneMode(2);
  window->showPane(CSpektrumRahmen::paneKlav, false);
  view->scrollToPosition(QPoint(0, 150));
  const int splitterTop = window->rowSplitter()->sizes().value(0);
  const std::string target = (root / "state.fspec").string();
  ASSERT_TRUE(doc->OnSaveDocument(target));
  ASSERT_EQ(doc->m_windowRecords.size(), 1u);
  closeProgram();

  startProgram({target});
  window = onlyWindow();
  ASSERT_NE(window, nullptr);
  view = window->getAnsicht();
  const CSpectrumViewModel& n = view->model();
  EXPECT_EQ(n.m_viewMode, 1);
  EXPECT_EQ(n.m_toneBackground, 0);
  EXPECT_EQ(n.m_samplesPerPixel, 2);
  EXPECT_EQ(n.m_keyHeightKeyboard, 11);
  EXPECT_EQ(n.m_rangeStart, 3);
  EXPECT_EQ(n.m_rangeEnd, 20);
  EXPECT_EQ(n.m_playCursor, 7);
  EXPECT_EQ(n.getRightPaneMode(), 2);
  EXPECT_EQ(view->timeZoomSlider()->value(), -2);
  EXPECT_EQ(view->getTotalSize().height(), 88 * 11);
  EXPECT_EQ(view->getScrollPosition().y(), 150);
  EXPECT_FALSE(window->isPaneShown(CSpektrumRahmen::paneKlav));
  EXPECT_EQ(window->rowSplitter()->sizes().value(0), splitterTop);
  // Shown again, the pane takes its size from before.
  window->showPane(CSpektrumRahmen::paneKlav, true);
  EXPECT_EQ(window->paneSize(CSpektrumRahmen::paneKlav), CSpektrumKlav::GetDefaultHeight());
  window->showPane(CSpektrumRahmen::paneKlav, false);

  // A stored -1 is the vertical limit whatever the height; an axis without
  // scroll bar goes to 0.
  {
    CSpektrumViewConf r = view->GetDocument()->m_windowRecords.at(0);
    r.m_scroll[0] = {500, -1};
    ASSERT_EQ(view->getHorzScrollLimit(), 0);
    view->restoreWindowLayout(r);
    EXPECT_EQ(view->getScrollPosition(), QPoint(0, view->getVertScrollLimit()));
    view->scrollToPosition(QPoint(0, 150));
  }

  // Load -> save keeps the bytes.
  auto* reopened = view->GetDocument();
  const std::string again = (root / "again.fspec").string();
  ASSERT_TRUE(reopened->OnSaveDocument(again));
  auto bytes = [](const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  };
  EXPECT_TRUE(bytes(target) == bytes(again));
}

// The spectrum window's entries stand in the main window's menus while it is
// active, show their shortcut after a tab and reach the view and the frame;
// the main window names the active project.
TEST_F(SpectrumRoad, TheWindowsMenusReachItsViewAndFrame) {
  answerRoad(true, 0);
  startProgram({writeWav("menus.wav", false, 8000, 1.0)});
  CSpektrumRahmen* window = onlyWindow();
  ASSERT_NE(window, nullptr);
  CSpektrumAnsicht* view = window->getAnsicht();
  const CSpectrumViewModel& m = view->model();
  EXPECT_EQ(frame->windowTitle().toStdString(), "quintor sonolab 2.0 - " + view->GetDocument()->GetTitle());

  QMenu* ansicht = nullptr;
  for (QAction* a : frame->menuBar()->actions())
    if (a->menu() && a->menu()->title() == "&Ansicht") ansicht = a->menu();
  ASSERT_NE(ansicht, nullptr);
  QAction* freq = frame->findChild<QAction*>("cmd40017");
  QAction* keyboard = frame->findChild<QAction*>("cmd40018");
  QAction* marked = frame->findChild<QAction*>("cmd40026");
  QAction* control = frame->findChild<QAction*>("cmd40020");
  ASSERT_TRUE(freq && keyboard && marked && control);
  EXPECT_TRUE(ansicht->actions().contains(freq));
  EXPECT_EQ(marked->text().toStdString(), "&Markierte Töne\tStrg+J");
  EXPECT_EQ(marked->data().toInt(), 40026);

  // Before the menu shows, the update handlers set the entries.
  emit ansicht->aboutToShow();
  EXPECT_TRUE(freq->isChecked());
  EXPECT_TRUE(marked->isEnabled());
  EXPECT_TRUE(marked->isChecked());
  EXPECT_TRUE(control->isChecked());

  // The shortcut reaches the view; the entries route to view and frame.
  frame->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(frame));
  QTest::keyClick(view, Qt::Key_J, Qt::ControlModifier);
  EXPECT_FALSE(m.m_showMarkedTonesFreq);
  keyboard->trigger();
  EXPECT_EQ(m.m_viewMode, 1);
  emit ansicht->aboutToShow();
  EXPECT_FALSE(freq->isChecked());
  EXPECT_TRUE(keyboard->isChecked());
  EXPECT_FALSE(marked->isEnabled());
  // Off, the entry does nothing, also by its key.
  QTest::keyClick(view, Qt::Key_J, Qt::ControlModifier);
  EXPECT_FALSE(m.m_showMarkedTonesFreq);
  control->trigger();
  EXPECT_FALSE(window->isPaneShown(CSpektrumRahmen::paneRegelung));
  emit ansicht->aboutToShow();
  EXPECT_FALSE(control->isChecked());

  // Without a spectrum window the entries and the project's name go.
  messages.answer(IDNO);
  static_cast<QMdiSubWindow*>(window->keyWindow())->close();
  QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_FALSE(ansicht->actions().contains(freq));
  EXPECT_EQ(frame->windowTitle().toStdString(), "quintor sonolab 2.0");
}

TEST_F(SpectrumRoad, TheViewDrawsTheSpectrumOfANewProject) {
  // Left 440 Hz, right 660 Hz: both channels shown, each tone's row in the
  // ramp of its louder channel.
  answerRoad(true, 1);
  startProgram({writeWav("drawn.wav", true, 8000, 1.0)});
  CSpektrumRahmen* window = onlyWindow();
  ASSERT_NE(window, nullptr);
  CSpektrumAnsicht* view = window->getAnsicht();
  CSpektrumDok* doc = view->GetDocument();
  ASSERT_EQ(doc->m_nNumChan, 2);
  view->model().m_barLineView[0] = view->model().m_barLineView[1] = 0;
  view->setVisibility(0, 1.0);
  const CWaveSpectrum& spec = *doc->m_pSpectrum[0];
  const int rows = spec.getFrqCount();
  const int top = std::max(0, rows - 1 - spec.getFrqIndex(660.0) - 20);
  view->scrollToPosition(QPoint(0, top));
  const int sy = view->getScrollPosition().y();
  view->viewport()->repaint();
  const QImage image = view->viewport()->grab().toImage();
  image.save(QString::fromStdString((root / "frequency-view.png").string()));
  const int x = view->model().samplesToPixels(doc->getNumSamples()) / 2;
  auto rowOf = [&](double hz) { return rows - 1 - spec.getFrqIndex(hz) - sy; };
  ASSERT_LT(rowOf(440.0), image.height());
  const QColor left = image.pixelColor(x, rowOf(440.0));
  const QColor right = image.pixelColor(x, rowOf(660.0));
  EXPECT_LT(left.red(), 128) << "teal: little red";
  EXPECT_EQ(left.green(), left.blue());
  EXPECT_EQ(right.red(), 255) << "orange: full red";
  EXPECT_GT(right.green(), right.blue());
  const QColor between = image.pixelColor(x, rowOf(550.0));
  EXPECT_GT(between.blue(), right.blue()) << "paler between the tones";

  // The stereo filter waits for its cache under the light red strip; the
  // worker's repaint shows the filtered picture.
  view->setChannelDisplayMode(4);
  view->viewport()->repaint();
  const int h = std::min(rows - sy - 1, view->viewport()->height() - 1);
  const QColor waiting(255, 128, 128);
  // The buffer of that paint: grabbing would paint again, maybe after the
  // worker finished.
  ASSERT_NE(view->getBuffer(), nullptr);
  EXPECT_EQ(view->getBuffer()->pixelColor(x, h - 17), waiting);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !view->stereoCache().isCalculating(); }, 60000));
  QApplication::processEvents();
  const QImage filtered = view->viewport()->grab().toImage();
  filtered.save(QString::fromStdString((root / "stereo-filter.png").string()));
  EXPECT_NE(filtered.pixelColor(x, h - 17), waiting);

  view->setViewMode(true, 0);
  view->viewport()->repaint();
  EXPECT_TRUE(view->viewport()->grab().save(QString::fromStdString((root / "tone-view.png").string())));
}

}  // namespace
