/*
 * Drives the main frame's commands in a running program and checks the documents, dialogs,
 * messages and settings that result. SetUp starts the application with captured sound and a
 * factory that supplies recording frames as spectrum windows. Because the dialogs are modal, a
 * test prepares its answers first, through onModal, dialogs or a replaced callback, and only then
 * triggers the command. Check marks and enabled states are refreshed by updateCommandUi or by
 * opening a menu, so one of these has to happen before they are read.
 */
#include "app/tests/AppFixture.h"

#include "app/Anwendung.h"
#include "app/ButtonStripToggle.h"
#include "app/NewProjectDlg.h"
#include "app/WelcomeDlg.h"
#include "audio/SoundServices.h"
#include "audio/WavFile.h"
#include "audio/WavePool.h"
#include "audio/WaveSpectrum.h"
#include "documents/SpektrumDok.h"
#include "documents/WaveDok.h"
#include "documents/ui/SpecCreateDlg.h"
#include "framework/BackgrWork.h"
#include "platform/FileDialogService.h"
#include "platform/MessageService.h"

#include <QApplication>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolBar>

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

namespace {

// The spectrum window until the real one is wired: records its documents.
class StandInFrame : public CSpektrumFrameLayout {
 public:
  // The document last passed to initialUpdate, not owned; null until the frame has been
  // initialised.
  CDocument* doc = nullptr;
  void initialUpdate(CDocument* d, bool) override { doc = d; }
  void setWindowPlacement(const WINDOWPLACEMENT&) override {}
  void setSplitterSize(int, int, int) override {}
  void recalcSplitterLayout(int) override {}
  void setRightPaneWidth(int) override {}
  void setLowerRowsHeight(int) override {}
  void restoreWindowLayout(const CSpektrumViewConf&) override {}
};

class CountingStrip : public CButtonStripToggle {
 public:
  // Plain storage for the auto-show state, so a test can read directly whether the menu command
  // reached the strip.
  bool on = true;
  bool autoShow() const override { return on; }
  void setAutoShow(bool v) override { on = v; }
};

// Refuses every background work, as a user's cancel does.
class CancelWork : public IBackgrWorkService {
 public:
  // Descriptions of the requested works in call order. run only records and returns false, so the
  // work itself is never executed.
  std::vector<std::string> runs;
  bool run(const BackgrWorkRequest& r) override {
    runs.push_back(r.description);
    return false;
  }
};

class FrameCommands : public RunningProgramTest {
 protected:
  // The order matters: folders and sound have to be ready before the application is built, and the
  // frame factory before initInstance. The welcome hint is switched off before the events are
  // processed, otherwise the posted welcome would open a modal dialog that nobody answers.
  // Clearing the messages last lets each test count from zero.
  void SetUp() override {
    makeFolders("frame-commands");
    fs::create_directories(root / "program/Sound-Demo");
    useCaptureSound();
    app = std::make_unique<CAnwendung>(folders);
    // The fixture owns the frames and the application gets a bare pointer. Holding them by
    // unique_ptr keeps those addresses valid when the vector grows.
    app->setSpectrumFrameFactory([this](CDocument*) {
      frames.push_back(std::make_unique<StandInFrame>());
      return frames.back().get();
    });
    ASSERT_TRUE(app->initInstance({}));
    frame = app->frame();
    frame->config().misc.m_bHintOff[CMiscOptions::hintWelcome] = 1;
    QApplication::processEvents();  // the welcome posted at start
    messages.clear();
  }
  // The program is closed before the sound services are removed, so it does not run on without
  // them.
  void TearDown() override {
    closeProgram();
    replaceSoundServices(nullptr);
  }

  // Answers the new-project dialog with a script and the express flag.
  void answerNewProject(int script, bool express, bool ok = true) {
    // Only registers the handler, so it has to be called before the command that opens the dialog.
    // Scripts above 1 are clicked after a collapsed dialog has been expanded with 1050; script 2,
    // for example, is button 1022. The express box is clicked only when its state differs from the
    // wanted one, as a click toggles it.
    onModal<CNewProjectAssistDlg>([script, express, ok](CNewProjectAssistDlg* d) {
      if (script > 1 && d->collapsed()) click(d, 1050);
      click(d, 1020 + script);
      if ((d->m_express != 0) != express) click(d, 1040);
      click(d, ok ? IDOK : IDCANCEL);
    });
  }
  std::vector<CDocument*> projects() const { return app->spectrumTemplate()->getDocuments(); }

  std::vector<std::unique_ptr<StandInFrame>> frames;
};

TEST_F(FrameCommands, NewProjectFromMonoStereoAndMp3Files) {
  struct Case {
    const char* name;
    int script;
    bool express;
    int channels;  // the recognition preset makes mono, the wave-editing one stereo
    double seconds;
  };
  const Case cases[] = {
      {"mono.wav", 0, false, 1, 1.0},
      {"stereo.WAV", 1, true, 2, 1.5},
      {"tune.mp3", 0, false, 1, 1.2},
  };
  // Starts empty because no file has been chosen yet; from the second round on it holds the path
  // the file dialog should propose.
  std::string previous;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string ext = fs::path(c.name).extension().string();
    std::string path = ext == ".mp3" ? writeMp3(c.name, c.seconds)
                                     : writeWav(c.name, std::string(c.name) != "mono.wav", 8000, c.seconds);
    // An empty path means that the MP3 could not be made. It counts as a failure, but the loop
    // goes on so the other cases still run.
    if (path.empty()) {
      ADD_FAILURE() << "ffmpeg could not make the MP3";
      continue;
    }
    answerNewProject(c.script, c.express);
    dialogs.answer(path);
    // Stays empty unless the creation dialog really opens, which is asserted below for the normal
    // mode. In express mode no handler is registered, since no dialog is expected.
    std::optional<CAssistStep> stepDuringCreation;
    if (!c.express)
      onModal<CSpecCreateDlg>([&](CSpecCreateDlg* d) {
        // Has to be read while the dialog is open: once the project exists, the assistant already
        // shows the following step.
        stepDuringCreation = frame->assistCtrl().shownStep();
        if (std::string(c.name) == "tune.mp3") grab(d, "spectrum-create-during-assistant");
        click(d, IDOK);
      });
    const size_t before = projects().size();
    frame->commandAction(40001)->trigger();
    ASSERT_EQ(projects().size(), before + 1) << (messages.shown().empty() ? "" : messages.shown()[0].text);
    auto* doc = dynamic_cast<CSpektrumDok*>(projects().back());
    ASSERT_NE(doc, nullptr);
    EXPECT_EQ(frames.back()->doc, doc);
    EXPECT_EQ(doc->m_nNumChan, c.channels);
    EXPECT_EQ(doc->m_nAssistScript, c.script);
    EXPECT_EQ(doc->m_bAssistExpress, c.express ? 1 : 0);
    // Length is the spectrum's sample count divided by its own rate, not by the rate of the sound
    // file. With the tolerance, the 1.2 second MP3 may come out between 1.05 and 1.35 seconds.
    const double seconds = doc->getNumSamples() / doc->m_pSpectrum[0]->getSampleRate();
    EXPECT_NEAR(seconds, c.seconds, 0.15);
    EXPECT_EQ(frame->config().newProjectScript, c.script);
    EXPECT_EQ(frame->config().newProjectExpress, c.express ? 1 : 0);

    // The file dialog: its title, the sound filters, the last choice.
    ASSERT_FALSE(dialogs.requests().empty());
    const FileDialogRequest r = dialogs.requests().back();
    EXPECT_EQ(r.title, "Wave-Datei auswählen");
    EXPECT_EQ(r.defaultExt, "wav");
    EXPECT_EQ(r.flags, unsigned(OFN_HIDEREADONLY | OFN_FILEMUSTEXIST));
    // rfind with position 0 yields 0 only if the filter starts with this text, so "Alle Sounds"
    // has to be the first and therefore preselected entry.
    EXPECT_EQ(r.filter.rfind("Alle Sounds (*.wav;*.mp3;*.wma;*.wmv)|", 0), 0u);
    EXPECT_EQ(r.filter.substr(r.filter.size() - 2), "||");
    EXPECT_EQ(r.fileName, previous);
    previous = path;

    // Creation steps: the file choice, then in normal mode the creation step.
    if (!c.express) {
      ASSERT_TRUE(stepDuringCreation);
      EXPECT_EQ(*stepDuringCreation, (CAssistStep{c.script, 0, 1, nullptr}));
    }
    // The window stays for the new project to continue.
    ASSERT_TRUE(frame->assistCtrl().shownStep());
    // Express mode skips the creation dialog and stays at step 0, while normal mode has finished
    // step 0 and stands at step 1.
    EXPECT_EQ(frame->assistCtrl().shownStep()->step, c.express ? 0 : 1);
    EXPECT_EQ(frame->assistCtrl().getCloseOnActivate(), 0);
    EXPECT_TRUE(messages.shown().empty()) << messages.shown()[0].text;
  }
}

TEST_F(FrameCommands, EveryFailureAndCancelPutsTheAssistantBack) {
  const std::string wav = writeWav("song.wav", false, 8000, 0.5);
  const std::string gone = writeWav("gone.wav", false, 8000, 0.5);
  std::ofstream((root / "notes.txt").string()) << "x";
  CancelWork cancelWork;
  struct Stage {
    const char* what;
    std::function<void()> script;
    const char* message;  // part of the one message shown, or null
  };
  // The stages are ordered by how far the creation gets, from the first dialog to the last one.
  // Each script only prepares answers; the command itself runs in the loop below.
  const Stage stages[] = {
      {"new-project dialog cancelled", [&] { answerNewProject(0, false, false); }, nullptr},
      {"file dialog cancelled", [&] { answerNewProject(0, false); dialogs.answerCancel(); }, nullptr},
      {"not a sound file",
       [&] {
         answerNewProject(0, false);
         dialogs.answer((root / "notes.txt").string());
       },
       "Fehler: Ungültiges Dateiformat"},
      {"file vanished after the choice",
       [&] {
         answerNewProject(0, false);
         dialogs.answer(gone);
         // The choice is already queued, so the file disappears between being chosen and being
         // read.
         fs::remove(gone);
       },
       "Fehler beim Zugriff auf Datei '"},
      {"import cancelled",
       [&] {
         answerNewProject(1, true);
         dialogs.answer(wav);
         // Installed for this stage only; the loop resets the service after each stage, so the
         // spectrum stage can import normally. Express mode keeps the creation dialog out of the
         // way.
         setBackgrWorkService(&cancelWork);
       },
       "Aktion abgebrochen."},
      {"spectrum dialog cancelled",
       [&] {
         answerNewProject(2, false);
         dialogs.answer(wav);
         onModal<CSpecCreateDlg>([](CSpecCreateDlg* d) { click(d, IDCANCEL); });
       },
       nullptr},
  };
  CAssistCtrl& a = frame->assistCtrl();
  // Script 3 and step 7 differ from what the stages choose, so a state left over from a failed
  // creation cannot pass for the restored one. The view pointer refers to no object and is only
  // compared; nothing on this path may dereference it.
  const CAssistStep before{3, 0, 7, reinterpret_cast<CSpektrumAnsicht*>(0x4000)};
  for (const Stage& s : stages) {
    SCOPED_TRACE(s.what);
    a.setWndPos(321, 123);
    a.showStep(before.script, before.express, before.step, before.view);
    a.setCloseOnActivate(1);
    // Taken from the window actually shown instead of assuming 321, 123, and compared again after
    // the failure.
    const QPoint place = a.shownRect().topLeft();
    const int script = frame->config().newProjectScript;
    messages.clear();
    s.script();
    EXPECT_EQ(frame->newProjectFromWave({}), nullptr);
    setBackgrWorkService(nullptr);
    EXPECT_TRUE(projects().empty());
    ASSERT_TRUE(a.shownStep());
    EXPECT_EQ(*a.shownStep(), before);
    EXPECT_EQ(a.shownRect().topLeft(), place);
    EXPECT_EQ(a.getCloseOnActivate(), 1);
    a.closeWnd();
    // Closing the window stores its place, so this also proves that the restored window, not just
    // the remembered position, was at the old spot.
    EXPECT_EQ(a.getWndPos(), place);
    if (s.message) {
      ASSERT_EQ(messages.shown().size(), 1u);
      EXPECT_NE(messages.shown()[0].text.find(s.message), std::string::npos) << messages.shown()[0].text;
      EXPECT_EQ(messages.shown()[0].style & MB_ICONMASK, unsigned(MB_ICONERROR));
    } else {
      EXPECT_TRUE(messages.shown().empty());
    }
    // Checked for this stage alone: the others confirm the new-project dialog, so their script
    // choice may be kept.
    if (std::string(s.what) == "new-project dialog cancelled") {
      EXPECT_EQ(frame->config().newProjectScript, script);
    }
  }
  // Exactly one entry: the cancelling service was installed in one stage, and the creation stopped
  // after its first refused work.
  EXPECT_EQ(cancelWork.runs, std::vector<std::string>{"Importiere Wave-Datei..."});
}

TEST_F(FrameCommands, OpeningASoundFileAsksHowAndMakesAWavePool) {
  const std::string wav = writeWav("pool.wav", true, 11025, 0.5);
  onModal<COpenWaveDlg>([](COpenWaveDlg* d) {
    grab(d, "open-wave-question");
    click(d, 1021);
  });
  // The modal question is answered from inside this call, so the handler above has to be
  // registered first.
  auto* pool = dynamic_cast<CWaveDok*>(app->openDocumentFile(wav));
  ASSERT_NE(pool, nullptr);
  EXPECT_TRUE(pool->GetTitle().ends_with(" (" + wav + ")")) << pool->GetTitle();
  EXPECT_EQ(pool->m_nNumChan, 2);
  ASSERT_TRUE(pool->m_pPool[1]);
  // Half a second at 11025 Hz is 5512.5 samples, cut to 5512. The size counts samples of one
  // channel, not of both together.
  EXPECT_EQ(pool->m_pPool[0]->getSize(), 5512);
  EXPECT_EQ(pool->m_pPool[0]->getSampleRate(), 11025);
  EXPECT_EQ(pool->m_strSrcName, "pool.wav");
  EXPECT_EQ(fs::path(pool->m_strSrcFolder), root);
  EXPECT_FALSE(pool->IsModified());
  EXPECT_TRUE(messages.shown().empty());

  // A mono file, and the question cancelled.
  const std::string mono = writeWav("mono.wav", false, 8000, 0.25);
  // Replaces the modal question by its result, so no dialog has to be clicked; 1001 leads to a
  // wave pool, as the checks below show.
  frame->openWaveQuestion = [] { return 1001; };
  auto* m = dynamic_cast<CWaveDok*>(app->openDocumentFile(mono));
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->m_nNumChan, 1);
  EXPECT_FALSE(m->m_pPool[1]);
  frame->openWaveQuestion = [] { return int(IDCANCEL); };
  EXPECT_EQ(app->openDocumentFile(mono), nullptr);
  // The stereo and the mono pool; the cancelled opening must not leave a third document behind.
  EXPECT_EQ(app->waveTemplate()->getDocuments().size(), 2u);

  // A vanished file as a pool.
  EXPECT_EQ(frame->openWaveAsPool((root / "nothing.wav").string()), nullptr);
  EXPECT_TRUE(shown("Kann Dateidatum nicht lesen."));

  // "Neuer Wave-Pool" opens an empty one.
  frame->commandAction(40002)->trigger();
  // Three, because the vanished file added nothing and the empty pool added one.
  EXPECT_EQ(app->waveTemplate()->getDocuments().size(), 3u);
}

TEST_F(FrameCommands, ToolbarAssistantAndStripEntries) {
  frame->showDefaultToolbars();
  frame->updateCommandUi();
  QAction* view = frame->commandAction(40213);
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(view->text(), "&Ansicht");
  EXPECT_FALSE(view->isChecked());
  view->trigger();
  // Triggering changes the toolbar but not yet the check mark, so the states are refreshed before
  // they are compared.
  frame->updateCommandUi();
  EXPECT_TRUE(frame->toolbar(3)->isVisibleTo(frame));
  EXPECT_TRUE(view->isChecked());
  // The toolbar commands count up from 40210 by index: 40213 showed toolbar 3 above, and this one
  // hides toolbar 0, which the defaults had made visible.
  frame->commandAction(40210)->trigger();
  EXPECT_FALSE(frame->toolbar(0)->isVisibleTo(frame));

  QAction* arrange = frame->commandAction(40015);
  const int flag = frame->config().toolbarsAutoArrange;
  arrange->trigger();
  frame->updateCommandUi();
  // Compared with the negated old value, so the test does not depend on the default; the setting
  // has to be stored as 0 or 1.
  EXPECT_EQ(frame->config().toolbarsAutoArrange, !flag);
  EXPECT_EQ(arrange->isChecked(), !flag);

  // The assistant's mode entries follow the shown window.
  CAssistCtrl& a = frame->assistCtrl();
  // The second argument is the express flag; with 0 the normal entry 40206 has to be checked and
  // the express entry 40207 not.
  a.showStep(0, 0, 5, reinterpret_cast<CSpektrumAnsicht*>(0x4000));
  frame->updateCommandUi();
  EXPECT_TRUE(frame->commandAction(40206)->isChecked());
  EXPECT_FALSE(frame->commandAction(40207)->isChecked());
  frame->commandAction(40207)->trigger();
  frame->updateCommandUi();
  EXPECT_EQ(a.getExpressMode(), 1);
  EXPECT_TRUE(frame->commandAction(40207)->isChecked());
  EXPECT_FALSE(frame->commandAction(40206)->isChecked());

  // The strip that opened its menu last is toggled; none registered: nothing.
  QAction* strip = frame->commandAction(40208);
  strip->trigger();
  frame->updateCommandUi();
  EXPECT_FALSE(strip->isEnabled());
  CountingStrip s;
  frame->setContextButtonStrip(&s);
  frame->updateCommandUi();
  EXPECT_TRUE(strip->isChecked());
  strip->trigger();
  EXPECT_FALSE(s.on);
  frame->updateCommandUi();
  EXPECT_FALSE(strip->isChecked());
  // The frame keeps the bare pointer, and the strip is a local of this test, so it has to be
  // unregistered before it goes out of scope.
  frame->setContextButtonStrip(nullptr);
}

TEST_F(FrameCommands, AssistantPositionSurvivesARestart) {
  // A window still shown at exit leaves its own place.
  frame->assistCtrl().setWndPos(222, 111);
  frame->assistCtrl().showStep(0, 0, 0, nullptr);
  frame->close();
  // The old application is destroyed before the new one is built on the same folders, so the
  // position can only come from what was saved. This leaves frame dangling until it is fetched
  // again below.
  app.reset();
  app = std::make_unique<CAnwendung>(folders);
  ASSERT_TRUE(app->initInstance({}));
  frame = app->frame();
  EXPECT_EQ(frame->assistCtrl().getWndPos(), QPoint(222, 111));
}

TEST_F(FrameCommands, ToolDialogEntriesNeedTheirDialogs) {
  frame->updateCommandUi();
  EXPECT_FALSE(frame->commandAction(40164)->isEnabled());
  EXPECT_FALSE(frame->commandAction(40168)->isEnabled());
  CInstrDatabase* seen = nullptr;
  // Setting the callback is what makes the command available; the entry itself changes only with
  // the next updateCommandUi.
  frame->waveInstrumentsDialog = [&](CInstrDatabase& db) { seen = &db; };
  frame->updateCommandUi();
  ASSERT_TRUE(frame->commandAction(40164)->isEnabled());
  frame->commandAction(40164)->trigger();
  EXPECT_EQ(seen, &frame->instrumentDb());
  // Once the dialog ran, the user's instruments are written at exit.
  const std::string userDb = folders.user() + "/InstrumentDB2.cfg";
  // Triggering the command does not write the file yet; closing the frame does, even though the
  // callback changed no instrument.
  EXPECT_FALSE(fs::exists(userDb));
  frame->close();
  EXPECT_TRUE(fs::exists(userDb));
}

TEST_F(FrameCommands, WelcomeNewProjectAsksForAFile) {
  // SetUp switched this hint off; it has to be on again for showWelcome to run the dialog.
  frame->config().misc.m_bHintOff[CMiscOptions::hintWelcome] = 0;
  frame->runWelcomeDialog = [] { return 1004; };
  answerNewProject(0, true);
  // The file choice is cancelled because the request alone proves that the welcome result 1004
  // started a new project.
  dialogs.answerCancel();
  frame->showWelcome();
  ASSERT_EQ(dialogs.requests().size(), 1u);
  EXPECT_EQ(dialogs.requests()[0].title, "Wave-Datei auswählen");
}

// With no document window the File menu's saves, their button and the
// range clipboard commands are off, and their keys ask for nothing.
TEST_F(FrameCommands, WithoutADocumentWindowTheSaveAndRangeCommandsAreOff) {
  frame->commandAction(40002)->trigger();  // a wave pool, which has no window here
  ASSERT_EQ(app->waveTemplate()->getDocuments().size(), 1u);
  QMenu* file = frame->menu(0);
  QStringList order;
  for (QAction* a : file->actions())
    if (!a->isSeparator()) order << a->objectName();
  // Only the first five entries are compared, with separators left out, so later entries of the
  // menu may change freely.
  EXPECT_EQ(order.mid(0, 5), QStringList({"cmd40001", "cmd40002", "cmd57601", "cmd57603", "cmd57604"}));

  // Opening the menus runs the update handlers; the bars show the same state.
  for (int menu : {0, 2}) {
    QMenu* m = frame->menu(menu);
    m->popup(frame->mapToGlobal(QPoint(10, 10)));
    // Waiting until the popup is visible makes sure that its update handlers have run before the
    // states are checked.
    ASSERT_TRUE(QTest::qWaitFor([&] { return m->isVisible(); }));
    m->hide();
  }
  struct Entry {
    QAction* action;
    int toolbar;
    const char* text;
  };
  const Entry entries[] = {
      {frame->commandAction(57603), 0, "&Speichern\tStrg+S"},
      {frame->commandAction(57604), 0, "Speichern &unter..."},
      {frame->clipboardAction(0), 2, "Bereich ausschneiden"},
      {frame->clipboardAction(1), 2, "Bereich kopieren"},
      {frame->clipboardAction(2), 2, "Bei Bereich einfügen"},
  };
  for (const Entry& e : entries) {
    ASSERT_NE(e.action, nullptr);
    SCOPED_TRACE(e.text);
    EXPECT_EQ(e.action->text(), QString::fromUtf8(e.text));
    EXPECT_FALSE(e.action->isEnabled());
    // widgetForAction returns null when the toolbar does not contain the action, so this also
    // checks that the button is there.
    QWidget* button = frame->toolbar(e.toolbar)->widgetForAction(e.action);
    ASSERT_NE(button, nullptr);
    EXPECT_FALSE(button->isEnabled());
  }
  frame->activateWindow();
  // Shortcuts only take effect in the active window; without this wait the key presses below could
  // prove nothing.
  ASSERT_TRUE(QTest::qWaitForWindowActive(frame));
  QTest::keyClick(frame, Qt::Key_S, Qt::ControlModifier);
  QTest::keyClick(frame, Qt::Key_F4, Qt::ControlModifier);
  // Called directly, past the disabled actions, so the handlers themselves have to cope with there
  // being no active document.
  frame->OnFileSave();
  frame->OnFileSaveAs();
  EXPECT_TRUE(dialogs.requests().empty());
  // Ctrl+F4 must not have closed the wave pool, which exists without a window.
  EXPECT_EQ(app->waveTemplate()->getDocuments().size(), 1u);
  EXPECT_TRUE(messages.shown().empty());
}

}  // namespace
