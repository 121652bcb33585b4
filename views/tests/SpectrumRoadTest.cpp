// The program's road from a sound file to a spectrum window, as a user takes
// it: the main window, the questions answered, the dialogs accepted.
#include "views/tests/SpectrumRoadFixture.h"

#include "app/Anwendung.h"
#include "analysis/model/KeyRecog.h"
#include "app/NewProjectDlg.h"
#include "app/OptionDialogs.h"
#include "app/ProgramImages.h"
#include "app/WelcomeDlg.h"
#include "audio/SoundServices.h"
#include "audio/WavFile.h"
#include "audio/WavePool.h"
#include "audio/WaveSpectrum.h"
#include "dialogs/export/ExportDialogs.h"
#include "dialogs/recognition/ToeneExtraktDlg.h"
#include "documents/DocServices.h"
#include "documents/ProjectRoad.h"
#include "documents/SpektrumDok.h"
#include "documents/SpektrumUndo.h"
#include "documents/ui/SpecCreateDlg.h"
#include "framework/UndoCache.h"
#include "framework/ui/BackgrWorkDlg.h"
#include "platform/FileDialogService.h"
#include "recognition/ToneCarpet.h"
#include "platform/MessageService.h"
#include "framework/FastMath.h"
#include "framework/PythonRunner.h"
#include "platform/Process.h"
#include "views/panes/PaneSupport.h"
#include "framework/UndoCache.h"
#include "recognition/ToneCarpet.h"
#include "recognition/ToneTable.h"
#include "views/spectrum/SpectrumCommands.h"
#include "views/panes/ButtonPoolWnd.h"
#include "views/panes/SpektrumPane.h"
#include "views/panes/SpektrumAmplDiagr.h"
#include "views/panes/SpektrumKlav.h"
#include "views/panes/SpektrumSkala.h"
#include "views/panes/SpektrumRahmen.h"
#include "views/panes/SpektrumRegelung.h"
#include "views/panes/SpektrumWindows.h"
#include "views/spectrum/DeferredSetup.h"
#include "views/spectrum/SpektrumAnsicht.h"
#include "views/spectrum/SpectrumDialogHooks.h"
#include "dialogs/spectrum/NewSpectrumDlgs.h"
#include "dialogs/spectrum/SettingsDlgs.h"
#include "documents/WaveDok.h"
#include "framework/ui/tests/WaitFor.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QLineEdit>
#include <QRadioButton>
#include <QApplication>
#include <QContextMenuEvent>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QProgressBar>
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
#include <map>

namespace fs = std::filesystem;

namespace {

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
    // The assistant's layout: the recognition script hides the keyboard and
    // amplitude panes, the wave-editing script the score pane.
    std::vector<const QWidget*> panes = {window->getRegelung(), window->getSkala(), window->getAnsicht()};
    std::vector<int> hidden;
    if (c.script == 0) {
      panes.push_back(window->getNoten());
      hidden = {CSpektrumRahmen::paneKlav, CSpektrumRahmen::paneAmplDiagr};
    } else {
      panes.insert(panes.end(), {window->getKlav(), window->getAmplDiagr()});
      hidden = {CSpektrumRahmen::paneNoten};
    }
    for (int pane : hidden) EXPECT_FALSE(window->isPaneShown(pane)) << pane;
    // New windows open maximised.
    EXPECT_TRUE(sub->isMaximized());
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
  ASSERT_TRUE(QTest::qWaitFor([&] { return file->isVisible(); }));
  EXPECT_EQ(save->text(), "&Speichern\tStrg+S");
  EXPECT_EQ(saveAs->text(), "Speichern &unter...");
  const fs::path target = root / "Mein Lied.fspec";
  dialogs.clear();
  dialogs.answer(target.string());
  QTest::keyClick(file, Qt::Key_U);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !file->isVisible(); }));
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
  // Both runs start from the same main window: narrow enough for the frequency
  // axis to scroll, placed and with its toolbars as the last run left them.
  startProgram({});
  narrowMainWindow();
  closeProgram();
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
  // The set-up of the new window scrolled to the lowest frequencies.
  EXPECT_EQ(view->getScrollPosition(), QPoint(0, view->getVertScrollLimit()));
  const int freqY = view->getVertScrollLimit() / 2;
  ASSERT_GT(freqY, 5);
  view->scrollToPosition(QPoint(0, freqY));
  press(strip, 2);
  ASSERT_EQ(m.m_viewMode, 1);
  EXPECT_EQ(view->getTotalSize().height(), 880);
  ASSERT_GT(view->getVertScrollLimit(), 100);
  EXPECT_EQ(view->getScrollPosition().y(), view->getVertScrollLimit() / 2);
  view->scrollToPosition(QPoint(0, 100));
  press(strip, 1);
  EXPECT_EQ(m.m_viewMode, 0);
  EXPECT_EQ(view->getTotalSize().height(), doc->m_pSpectrum[0]->getFrqCount());
  EXPECT_EQ(view->getScrollPosition().y(), freqY);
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

// A restart with the placement the last run left shows the toolbars in the
// rows that run showed them, with its project open again; each run shows
// the rows its window's real width gives.
TEST_F(SpectrumRoad, ARestartKeepsTheToolbarRows) {
  const std::string wav = writeWav("rows.wav", false, 8000, 1.0);
  const std::string project = (root / "rows.fspec").string();
  // The visible toolbars from the top row down, left to right in each.
  auto rows = [this] {
    QApplication::processEvents();
    std::map<int, std::map<int, int>> byTop;
    for (int i = 0; i < CRahmen::toolbarCount; ++i)
      if (QToolBar* b = frame->toolbar(i); b->isVisibleTo(frame)) byTop[b->y()][b->x()] = i;
    std::vector<std::vector<int>> out;
    for (const auto& [top, row] : byTop) {
      out.emplace_back();
      for (const auto& [x, bar] : row) out.back().push_back(bar);
    }
    return out;
  };
  std::vector<std::vector<int>> first;
  for (int run = 0; run < 2; ++run) {
    SCOPED_TRACE(run);
    startProgram({});
    if (run == 0) {
      CSpektrumRahmen* window = newProjectFromMenu(wav);
      ASSERT_NE(window, nullptr);
      ASSERT_TRUE(window->getAnsicht()->GetDocument()->OnSaveDocument(project));
    } else {
      ASSERT_TRUE(frame->config().placementValid);
      dialogs.answer(project);
      frame->commandAction(57601)->trigger();
      ASSERT_NE(onlyWindow(), nullptr);
    }
    const auto shown = rows();
    ASSERT_GT(shown.size(), 1u);
    if (run == 0) first = shown;
    else EXPECT_EQ(shown, first);
    frame->arrangeToolbars();
    EXPECT_EQ(rows(), shown);
    closeProgram();
  }
}

// Saved and opened again, a window brings back where its amplitude and
// keyboard panes stood and how each of its three keyboards sounds.
TEST_F(SpectrumRoad, TheWindowRecordKeepsThePanesScrollingAndTheKeyboardsSounds) {
  answerRoad(true, 0);
  startProgram({writeWav("panes.wav", false, 8000, 1.0)});
  CSpektrumRahmen* window = onlyWindow();
  ASSERT_NE(window, nullptr);
  for (int pane = 0; pane <= CSpektrumRahmen::paneKlav; ++pane) window->showPane(pane, true);
  CSpektrumAnsicht* view = window->getAnsicht();
  // The frequency view's amplitude pane scrolls along its own pitch axis.
  view->setRightPaneMode(1);
  QApplication::processEvents();
  ASSERT_TRUE(window->getAmplDiagr()->amplHasVertScrollBar());
  ASSERT_GT(window->getAmplDiagr()->amplVertScrollLimit(), 37);
  ASSERT_TRUE(window->getKlav()->hasHorzScrollBar());
  window->getAmplDiagr()->amplScrollToY(37);
  window->getKlav()->scrollToX(123);
  CClaviature* keyboards[3] = {&window->getSkala()->m_clav, &window->getAmplDiagr()->m_clav,
                               &window->getKlav()->m_clav};
  CClavSoundSettings sounds[3];
  for (int i = 0; i < 3; ++i) {
    ASSERT_TRUE(keyboards[i]->isSoundMode()) << i;
    keyboards[i]->getSoundSettings(sounds[i]);
  }
  sounds[0].soundKind = CClaviature::soundMidi;
  sounds[0].midiInstrument = 40;
  sounds[1].waveVolume = 0.7;
  sounds[2].soundKind = CClaviature::soundMidi;
  sounds[2].midiVolume = 100;
  for (int i = 0; i < 3; ++i) keyboards[i]->setSoundSettings(sounds[i]);
  const std::string target = (root / "panes.fspec").string();
  ASSERT_TRUE(view->GetDocument()->OnSaveDocument(target));
  closeProgram();

  startProgram({target});
  window = onlyWindow();
  ASSERT_NE(window, nullptr);
  QApplication::processEvents();
  EXPECT_EQ(window->getAmplDiagr()->amplScrollY(), 37);
  EXPECT_EQ(window->getKlav()->scrollX(), 123);
  CClaviature* reopened[3] = {&window->getSkala()->m_clav, &window->getAmplDiagr()->m_clav,
                              &window->getKlav()->m_clav};
  for (int i = 0; i < 3; ++i) {
    CClavSoundSettings now;
    reopened[i]->getSoundSettings(now);
    EXPECT_TRUE(now == sounds[i]) << i << ": kind " << now.soundKind << ", instrument " << now.midiInstrument
                                  << ", volume " << now.waveVolume << ", velocity " << now.midiVolume;
  }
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
  // The window opened maximised: the main window names it twice.
  EXPECT_EQ(frame->windowTitle().toStdString(),
            "quintor sonolab 2.0 - " + view->GetDocument()->GetTitle() + " - [" + view->GetDocument()->GetTitle() + "]");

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

// "Extras / Optionen / Verschiedenes" -> OK: unchanged undo settings keep
// the project's undo steps; a change of where the project keeps them drops
// them, and its next steps go there.
TEST_F(SpectrumRoad, TheMiscellaneousOptionsDropUndoStepsOnlyWhenTheUndoSettingsChange) {
  answerRoad(true, 0);
  startProgram({writeWav("undo.wav", false, 8000, 1.0)});
  CSpektrumRahmen* window = onlyWindow();
  ASSERT_NE(window, nullptr);
  CSpektrumDok* doc = window->getAnsicht()->GetDocument();
  QAction* misc = frame->findChild<QAction*>("options2");
  ASSERT_NE(misc, nullptr);
  const auto retune = [doc](double pitch) {
    ASSERT_TRUE(docUndoCache().pushStep(new CSpektrumUndoTuning(doc, "Stimmung verändern")));
    doc->m_dStdPitch = pitch;
  };
  retune(441.0);
  retune(442.0);
  ASSERT_EQ(docUndoCache().getStepCount(doc), 2);
  messages.clear();

  // Twice OK, once with a setting beside the undo ones changed.
  onModal<CMiscOptionsDlg>([](CMiscOptionsDlg* d) { click(d, IDOK); });
  misc->trigger();
  onModal<CMiscOptionsDlg>([](CMiscOptionsDlg* d) {
    d->findChild<QCheckBox*>("ctl1031")->toggle();
    click(d, IDOK);
  });
  misc->trigger();
  EXPECT_EQ(docUndoCache().getStepCount(doc), 2);
  EXPECT_EQ(docUndoCache().getUndoText(doc), "Stimmung verändern");
  spectrumCommandsOf(frame->mdiArea())->updateUi();
  frame->findChild<QAction*>("cmd57643")->trigger();
  EXPECT_EQ(doc->m_dStdPitch, 441.0);
  EXPECT_EQ(docUndoCache().getStepCount(doc), 1);

  // The project's steps to disk, in a folder of this test.
  const std::filesystem::path folder = root / "undo";
  onModal<CMiscOptionsDlg>([&folder](CMiscOptionsDlg* d) {
    d->findChild<QRadioButton*>("ctl1013")->setChecked(true);
    d->findChild<QLineEdit*>("ctl1016")->setText(QString::fromStdString(folder.string()));
    click(d, IDOK);
  });
  misc->trigger();
  EXPECT_TRUE(messages.shown().empty()) << messages.shown()[0].text;
  EXPECT_EQ(docUndoCache().getStepCount(doc), 0);
  EXPECT_GE(docUndoCache().getFileLimitKB(), 0);
  retune(443.0);
  ASSERT_EQ(docUndoCache().getStepCount(doc), 1);
  const std::string file = docUndoCache().getEntry(doc, 0)->fileName;
  EXPECT_EQ(std::filesystem::path(file).parent_path(), folder) << file;
  spectrumCommandsOf(frame->mdiArea())->updateUi();
  frame->findChild<QAction*>("cmd57643")->trigger();
  EXPECT_EQ(doc->m_dStdPitch, 441.0);
}

TEST_F(SpectrumRoad, TuningFromTheSpectrumMenuIsUndoneFromTheEditMenu) {
  answerRoad(true, 0);
  startProgram({writeWav("tuning.wav", false, 8000, 1.0)});
  CSpektrumRahmen* window = onlyWindow();
  ASSERT_NE(window, nullptr);
  CSpektrumAnsicht* view = window->getAnsicht();
  CSpektrumDok* doc = view->GetDocument();
  const CSpectrumViewModel& m = view->model();
  auto topMenu = [&](const QString& title) {
    QMenu* found = nullptr;
    int count = 0;
    for (QAction* a : frame->menuBar()->actions())
      if (a->menu() && a->menu()->title() == title) {
        found = a->menu();
        ++count;
      }
    EXPECT_EQ(count, 1) << title.toStdString();
    return found;
  };
  // The entries join the main window's menus of the same titles.
  QMenu* spektrum = topMenu("S&pektrum");
  QMenu* bearbeiten = topMenu("&Bearbeiten");
  ASSERT_TRUE(spektrum && bearbeiten);
  QAction* tuning = frame->findChild<QAction*>("cmd40057");
  QAction* key = frame->findChild<QAction*>("cmd40058");
  QAction* undo = nullptr;
  for (QAction* a : bearbeiten->actions())
    if (a->data().toInt() == 57643) undo = a;
  ASSERT_TRUE(tuning && key && undo);
  EXPECT_TRUE(spektrum->actions().contains(tuning));
  emit bearbeiten->aboutToShow();
  EXPECT_FALSE(undo->isEnabled());
  EXPECT_EQ(undo->text().toStdString(), "&Rückgängig: Nicht möglich\tStrg+Z");

  // No carpet yet: after marking everything the key detection reports the
  // empty range and changes nothing, without a dialog.
  int keyDialogs = 0;
  spectrumViewHooks().chooseKey = [&](const std::vector<CKeyInfo>&) { return ++keyDialogs, 0; };
  messages.answer(IDOK);
  key->trigger();
  ASSERT_EQ(messages.shown().size(), 2u);
  EXPECT_EQ(messages.shown()[1].text.rfind("Fehler: Die Tonart kann nicht ermittelt werden", 0), 0u);
  EXPECT_EQ(keyDialogs, 0);
  EXPECT_EQ(m.m_viewMode, 1);
  EXPECT_EQ(m.m_rangeEnd, doc->getNumSamples() - 1);
  EXPECT_FALSE(docUndoCache().canUndo(doc));

  // A carpet a quarter tone sharp: the tuning is taken and undone.
  for (int s = 0; s < 3; ++s)
    for (int midi : {60, 64, 67}) {
      CToneCarpetCell c;
      c.pitchIndex = static_cast<int16_t>(std::lround((midi + 0.25 - 20.5) / 0.1 - 0.5 + 1e-9));
      c.level[0] = encodeLevel(0.5);
      doc->m_pToneCarpet->getSample(s).getCells().push_back(c);
    }
  double shown = 0.0;
  spectrumViewHooks().confirmTuning = [&](double pitch, double) { return shown = pitch, true; };
  tuning->trigger();
  EXPECT_NEAR(shown, 446.4, 1.0);
  EXPECT_EQ(doc->m_dStdPitch, std::round(shown * 1000.0) / 1000.0);
  emit bearbeiten->aboutToShow();
  EXPECT_TRUE(undo->isEnabled());
  EXPECT_EQ(undo->text().toStdString(), "&Rückgängig: Stimmung verändern\tStrg+Z");
  EXPECT_EQ(frame->undoToolTip, "Rückgängig: Stimmung verändern [Strg+Z]");
  undo->trigger();
  EXPECT_EQ(doc->m_dStdPitch, 440.0);
  emit bearbeiten->aboutToShow();
  EXPECT_FALSE(undo->isEnabled());
  spectrumViewHooks().confirmTuning = nullptr;
  spectrumViewHooks().chooseKey = nullptr;

  // "Assistent" shows the project's stored step and hides it again.
  QAction* assistant = frame->findChild<QAction*>("cmd40016");
  ASSERT_NE(assistant, nullptr);
  doc->m_bAssistStepWnd = 0;
  doc->m_nAssistStep = 1;
  assistant->trigger();
  EXPECT_EQ(doc->m_bAssistStepWnd, 1);
  ASSERT_TRUE(frame->assistCtrl().shownStep().has_value());
  EXPECT_EQ(frame->assistCtrl().shownStep()->step, 1);
  emit topMenu("&Ansicht")->aboutToShow();
  EXPECT_TRUE(assistant->isChecked());
  assistant->trigger();
  EXPECT_EQ(doc->m_bAssistStepWnd, 0);
  EXPECT_FALSE(frame->assistCtrl().shownStep().has_value());

  // What neither the view nor its frame takes goes to the main window.
  CSpectrumCommands* commands = spectrumCommandsOf(frame->mdiArea());
  ASSERT_NE(commands, nullptr);
  QAction* arrange = frame->commandAction(40015);
  ASSERT_NE(arrange, nullptr);
  const bool arranged = arrange->isChecked();
  EXPECT_TRUE(commands->route(40015));
  EXPECT_NE(arrange->isChecked(), arranged);
  EXPECT_FALSE(commands->route(49999));
  messages.answer(IDNO);
}

TEST_F(SpectrumRoad, TonesAreRecognisedFromTheMarkedRangeAsTheMeasuringRoadFindsThem) {
  // A scale C4 D4 E4 F4 G4, half a second a tone with soft edges.
  const std::string wav = writeToneSequence(root, "scale.wav", {60, 62, 64, 65, 67});
  std::string error;
  ProjectRoad measuring;
  ASSERT_TRUE(measuring.transcribe(wav, 1, error)) << error;
  ASSERT_FALSE(measuring.notes.empty());

  answerRoad(true, 0);
  startProgram({wav});
  CSpektrumRahmen* window = onlyWindow();
  ASSERT_NE(window, nullptr);
  CSpektrumAnsicht* view = window->getAnsicht();
  CSpektrumDok* doc = view->GetDocument();
  ASSERT_TRUE(computeCarpet(*doc));
  QAction* recognise = frame->findChild<QAction*>("cmd40060");
  ASSERT_NE(recognise, nullptr);

  // No range marked: the whole one, then the dialog's OK.
  messages.clear();
  messages.answer(IDOK);
  bool dialogShown = false;
  onModal<CToeneExtraktDlg>([&](CToeneExtraktDlg* d) {
    dialogShown = true;
    click(d, IDOK);
  });
  recognise->trigger();
  EXPECT_TRUE(dialogShown);
  ASSERT_EQ(messages.shown().size(), 1u);
  const CSpectrumViewModel& m = view->model();
  EXPECT_EQ(m.m_viewMode, 1);
  const CToneTable& table = *doc->toneTable();
  const double period = doc->m_pSpectrum[0]->getSamplePeriod();
  const double centre = doc->m_pSpectrum[0]->getPhaseTimeOffset();
  std::vector<TranscribedNote> found;
  for (const CToneRange& t : m.m_markedTones) {
    CToneRange seg = t;
    table.findActiveSegment(t[0], t[1], seg);
    found.push_back({seg[0] * period + centre, (seg[2] + 1) * period + centre, table.getCell(t[0], t[1]).note->midiPitch,
                     table.getCell(t[0], t[1]).note->velocity});
  }
  const NoteScore score = scoreNotes(measuring.notes, found);
  EXPECT_GE(score.fMeasure(), 0.98) << score.matched << " of " << score.reference << " / " << score.found;
  EXPECT_EQ(docUndoCache().getUndoText(doc), "Töne erkennen");
  ASSERT_TRUE(docUndoCache().undo(doc));
  int left = 0;
  for (int s = 0; s < table.getNumSamples(); ++s) left += table.getSample(s).getNumTones();
  EXPECT_EQ(left, 0);
  messages.answer(IDNO);
}

}  // namespace

// Tones of a project leave through "&Datei": a MIDI file and a MusicXML
// score through their dialogs, and with Ctrl+Shift the pitch curve of the
// tone carpet.
TEST_F(SpectrumRoad, TheFileMenuExportsMidiScoreAndPitchCurve) {
  answerRoad(true, 0);
  startProgram({writeWav("export.wav", false, 8000, 2.0)});
  CSpektrumRahmen* window = onlyWindow();
  ASSERT_NE(window, nullptr);
  CSpektrumAnsicht* view = window->getAnsicht();
  CSpektrumDok* doc = view->GetDocument();
  const int n = doc->getNumSamples();
  ASSERT_GT(n, 100);
  // Two tones of voice 1 and uniform 4/4 bar lines of 25 samples a beat.
  doc->m_voices[1].name = "Melodie";
  for (int k = 0; k < 2; ++k) {
    CToneNote* note = doc->toneTable()->addNote();
    note->voice = 1;
    note->midiPitch = static_cast<uint8_t>(60 + 4 * k);
    CTableTone cell;
    cell.note = note;
    int first = 0;
    doc->toneTable()->insertTone(std::vector<CTableTone>(20, cell), 10 + 50 * k, &first);
  }
  doc->m_barLineAutoConf.adaptToSound = 0;
  doc->m_fixedBarLines = {{0, 0, 0}, {100, 0, 0}};
  doc->calcBeatList();
  ASSERT_FALSE(doc->m_beatList.beats.empty());
  QAction* midi = frame->findChild<QAction*>("cmd40004");
  QAction* score = frame->findChild<QAction*>("cmd40005");
  ASSERT_TRUE(midi && score);
  // The score export needs bar lines; the entries' states follow as the
  // menu opens.
  spectrumCommandsOf(frame->mdiArea())->updateUi();
  EXPECT_TRUE(score->isEnabled());

  const std::string mid = (root / "out" / "lied.mid").string();
  fs::create_directories(root / "out");
  onModal<CMidiExportDlg>([](CMidiExportDlg* d) { click(d, IDOK); });
  dialogs.answer(mid);
  messages.answer(IDOK);
  midi->trigger();
  ASSERT_FALSE(dialogs.requests().empty());
  EXPECT_EQ(dialogs.requests().back().title, "Midi-Export");
  EXPECT_EQ(messages.shown().back().text, "Export erfolgreich durchgeführt.");
  const ProcessResult notes = runProcess(
      {"/usr/bin/python3", "-c",
       "import sys, mido; print(sorted(m.note for t in mido.MidiFile(sys.argv[1]).tracks for m in t "
       "if m.type == 'note_on' and m.velocity > 0))",
       mid});
  if (notes.exitCode == 0) {
    EXPECT_EQ(notes.output, "[60, 64]\n");
  }

  setPythonPathsForTest({"", QS_PYTHON_SCRIPTS_DIR, ""});
  const std::string xml = (root / "out" / "lied.xml").string();
  onModal<CNoteExportDlg>([](CNoteExportDlg* d) {
    auto* musicXml = qobject_cast<QAbstractButton*>(d->control(1001));
    QTest::mouseClick(musicXml, Qt::LeftButton, {}, QPoint(6, musicXml->height() / 2));
    click(d, IDOK);
  });
  dialogs.answer(xml);
  messages.answer(IDOK);
  score->trigger();
  setPythonPathsForTest({});
  EXPECT_EQ(messages.shown().back().text, "Export erfolgreich durchgeführt.");
  std::ifstream in(xml);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_NE(text.find("<part-name>Melodie</part-name>"), std::string::npos);
  EXPECT_NE(text.find("<step>E</step>"), std::string::npos);

  // Ctrl+Shift: the pitch curve, first refused for the empty carpet.
  const auto keys = paneKeyModifiers;
  paneKeyModifiers = [] { return Qt::ControlModifier | Qt::ShiftModifier; };
  messages.answer(IDOK);
  messages.answer(IDOK);
  midi->trigger();
  EXPECT_EQ(view->model().m_viewMode, 1);
  EXPECT_EQ(messages.shown().back().text.rfind("Fehler: Der Export kann nicht erfolgen", 0), 0u);
  for (int s = 0; s < n; ++s) {
    CToneCarpetCell c;
    c.pitchIndex = static_cast<int16_t>(std::lround((69 - 20.5) / 0.1 - 0.5 + 1e-9));
    c.level[0] = encodeLevel(0.5);
    doc->m_pToneCarpet->getSample(s).getCells().push_back(c);
  }
  const std::string curve = (root / "out" / "kurve.xml").string();
  dialogs.answer(curve);
  messages.answer(IDOK);
  messages.answer(IDOK);
  midi->trigger();
  paneKeyModifiers = keys;
  EXPECT_EQ(dialogs.requests().back().title, "Tonhöhenexport");
  EXPECT_EQ(messages.shown().back().text, "Export erfolgreich durchgeführt.");
  std::ifstream c(curve);
  const std::string curveText((std::istreambuf_iterator<char>(c)), std::istreambuf_iterator<char>());
  EXPECT_NE(curveText.find("<pitchCurve>"), std::string::npos);
  EXPECT_EQ(static_cast<int>(std::count(curveText.begin(), curveText.end(), '\n')), n + 6);
}

// A new project whose carpet offer is answered "Jetzt berechnen": the carpet
// is computed under its own progress dialog, which waits at 100 % for
// "Schließen"; the window then shows the tone view and nothing can be undone.
TEST_F(SpectrumRoad, ANewProjectComputesItsCarpetWhenAsked) {
  int offers = 0;
  deferredSetupHooks().carpetOffer = [&](CSpektrumAnsicht&) {
    ++offers;
    return IDOK;
  };
  bool closedAtFull = false;
  auto* poll = new QTimer;
  poll->setInterval(5);
  QObject::connect(poll, &QTimer::timeout, [poll, &closedAtFull] {
    auto* d = qobject_cast<CBackgrWorkDlg*>(QApplication::activeModalWidget());
    if (!d || d->windowTitle() != QStringLiteral("Tonteppich erkennen") || !d->isFinishedWaiting()) return;
    poll->stop();
    poll->deleteLater();
    auto* bar = d->findChild<QProgressBar*>(ctlName(1001));
    closedAtFull = bar && bar->value() == 100;
    if (auto* b = d->findChild<QAbstractButton*>(ctlName(IDCANCEL))) b->click();
  });
  poll->start();
  // The progress dialogs of the program's background work.
  QtBackgrWorkService service;
  setBackgrWorkService(&service);
  answerRoad(true, 0);
  startProgram({writeWav("carpet.wav", false, 8000, 1.0)});
  QApplication::processEvents();
  setBackgrWorkService(nullptr);
  deferredSetupHooks() = {};
  CSpektrumRahmen* window = onlyWindow();
  ASSERT_NE(window, nullptr);
  CSpektrumAnsicht* view = window->getAnsicht();
  CSpektrumDok* doc = view->GetDocument();
  EXPECT_EQ(offers, 1);
  EXPECT_TRUE(closedAtFull);
  EXPECT_EQ(view->model().m_viewMode, 1);
  const int n = doc->getNumSamples();
  int withTones = 0;
  for (int i = 0; i < n; ++i) {
    EXPECT_TRUE(doc->isCarpetComputed(i)) << i;
    withTones += doc->m_pToneCarpet->getSample(i).getNumPitches() > 0;
  }
  EXPECT_GT(withTones, n / 2);
  EXPECT_EQ(docUndoCache().getStepCount(doc), 0);
  EXPECT_TRUE(messages.shown().empty()) << messages.shown()[0].text;
}

// The program's own set-up dialogs: "später durchführen" in 482, Cancel in
// 483 brings 482 back, and its OK with the box ticked ends the offer and
// keeps the flag.
TEST_F(SpectrumRoad, TheCarpetOfferUsesTheProgramsDialogs) {
  installDeferredSetupDialogs();
  int offers = 0, hints = 0;
  auto hint = [&](bool tick, bool ok) {
    onModal<CCarpetHintDlg>([&, tick, ok](CCarpetHintDlg* d) {
      ++hints;
      if (tick) {
        auto* box = qobject_cast<QAbstractButton*>(d->control(1000));
        QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(6, box->height() / 2));
      }
      click(d, ok ? IDOK : IDCANCEL);
    });
  };
  onModal<CCarpetNewSpecDlg>([&](CCarpetNewSpecDlg* d) {
    ++offers;
    hint(false, false);
    onModal<CCarpetNewSpecDlg>([&](CCarpetNewSpecDlg* again) {
      ++offers;
      hint(true, true);
      click(again, IDCANCEL);
    });
    click(d, IDCANCEL);
  });
  answerRoad(true, 0);
  startProgram({writeWav("offer.wav", false, 8000, 1.0)});
  QS_WAIT_EQ(hints, 2);
  deferredSetupHooks() = {};
  EXPECT_EQ(offers, 2);
  EXPECT_EQ(frame->config().misc.m_bHintOff[CMiscOptions::hintCarpet], 1);
  ASSERT_NE(onlyWindow(), nullptr);
  EXPECT_FALSE(onlyWindow()->getAnsicht()->GetDocument()->isCarpetComputed(0));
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


// "Bereich: Tonteppich löschen..." asks, then drops the carpet of the
// range (a project whose content is kept outside keeps the cache's columns
// and stops using them); "Nein" keeps it.
TEST_F(SpectrumRoad, TheSpectrumMenuDeletesTheCarpetOfTheRange) {
  answerRoad(true, 0);
  startProgram({writeWav("delete.wav", false, 8000, 1.0)});
  CSpektrumRahmen* window = onlyWindow();
  ASSERT_NE(window, nullptr);
  CSpektrumDok* doc = window->getAnsicht()->GetDocument();
  const int n = doc->getNumSamples();
  for (int s = 0; s < 3; ++s) {
    CToneCarpetCell c;
    c.pitchIndex = 485;
    c.level[0] = encodeLevel(0.5);
    doc->m_pToneCarpet->getSample(s).getCells().push_back(c);
  }
  doc->m_carpetComputed.assign(static_cast<size_t>(n), 1);
  QAction* del = frame->findChild<QAction*>("cmd40063");
  ASSERT_NE(del, nullptr);
  spectrumCommandsOf(frame->mdiArea())->updateUi();
  messages.answer(IDOK);  // mark everything
  messages.answer(IDNO);
  del->trigger();
  EXPECT_TRUE(doc->isCarpetComputed(1));
  EXPECT_EQ(doc->m_pToneCarpet->getSample(1).getCells().size(), 1u);
  EXPECT_EQ(window->getAnsicht()->model().m_viewMode, 1);
  messages.answer(IDYES);
  del->trigger();
  for (int s : {0, 1, n - 1}) {
    if (doc->m_bContentOutside) {
      EXPECT_FALSE(doc->isCarpetComputed(s)) << s;
    } else {
      EXPECT_TRUE(doc->m_pToneCarpet->getSample(s).getCells().empty()) << s;
    }
  }
  EXPECT_TRUE(doc->IsModified());
}

// "Erzeuge Wave-Pool aus Spektrum..." through its dialog: a new, unsaved
// wave pool of the project's length.
TEST_F(SpectrumRoad, TheTransformationMenuMakesAWavePoolOfTheSpectrum) {
  answerRoad(true, 0);
  startProgram({writeWav("pool.wav", false, 8000, 1.0)});
  ASSERT_NE(onlyWindow(), nullptr);
  auto pools = [] {
    std::vector<CDocument*> out;
    for (CDocTemplate* t : AfxGetApp()->getDocTemplates())
      if (t->getFilterExt() == ".wavp")
        for (CDocument* d : t->getDocuments()) out.push_back(d);
    return out;
  };
  ASSERT_TRUE(pools().empty());
  QAction* make = frame->findChild<QAction*>("cmd40158");
  ASSERT_NE(make, nullptr);
  spectrumCommandsOf(frame->mdiArea())->updateUi();
  onModal<CWavePoolCreateDlg>([](CWavePoolCreateDlg* d) { click(d, IDOK); });
  make->trigger();
  const auto made = pools();
  ASSERT_EQ(made.size(), 1u);
  auto* wave = dynamic_cast<CWaveDok*>(made.front());
  ASSERT_NE(wave, nullptr);
  EXPECT_TRUE(wave->m_strFilePath.empty());
  ASSERT_NE(wave->m_pPool[0], nullptr);
  EXPECT_GT(wave->m_pPool[0]->getSize(), 4000);
  messages.answer(IDNO);
}
