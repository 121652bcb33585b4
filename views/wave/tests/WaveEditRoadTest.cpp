// A recording edited in the wave window as a user does it: opened as a wave
// pool through the program's question, a range marked, cut, exported, the
// cut undone; the menus' commands and dialogs all the way.
#include "app/tests/AppFixture.h"

#include "app/Anwendung.h"
#include "app/WelcomeDlg.h"
#include "dialogs/wave/WaveDialogs.h"
#include "documents/DocServices.h"
#include "audio/WaveSpectrum.h"
#include "documents/SpektrumDok.h"
#include "documents/WaveDok.h"
#include "documents/ui/SpecCreateDlg.h"
#include "platform/Process.h"
#include "testsupport/AllocFailure.h"
#include "views/panes/SpektrumWindows.h"
#include "views/spectrum/SpectrumCommands.h"
#include "views/wave/WaveAnsicht.h"
#include "views/wave/WaveRahmen.h"
#include "views/wave/WaveWindows.h"

#include <QAction>
#include <QComboBox>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>

#include <gtest/gtest.h>

namespace {

// A radio button takes clicks on its indicator and text, not on its whole row.
void pick(CBaseDialog* d, int id) {
  auto* b = qobject_cast<QAbstractButton*>(d->control(id));
  ASSERT_NE(b, nullptr) << id;
  QTest::mouseClick(b, Qt::LeftButton, {}, QPoint(6, b->height() / 2));
}

class WaveEditRoad : public RunningProgramTest {
 protected:
  void SetUp() override {
    makeFolders("wave-edit-road");
    for (const char* f : {"Sound-Demo", "Tutorial", "Filter"}) fs::create_directories(root / "program" / f);
    ASSERT_TRUE(writeProgramImages(QString::fromStdString(folders.program)));
    const fs::path resources = (fs::path(QS_TEST_DATA_DIR) / "../../../../resources").lexically_normal();
    for (const char* db : {"InstrumentDB0.cfg", "RecogProfileDB0.cfg"})
      fs::copy_file(resources / db, root / "program" / db);
    for (const char* click : {"program/Metronome1.wav", "program/MetronomeX.wav"}) writeWav(click, false, 44100, 0.05);
  }
  void TearDown() override {
    closeProgram();
    replaceSoundServices(nullptr);
  }
  void startProgram() {
    useCaptureSound();
    app = std::make_unique<CAnwendung>(folders);
    installSpektrumWindows(*app);
    installWaveWindows(*app);
    ASSERT_TRUE(app->initInstance({}));
    frame = app->frame();
    frame->config().misc.m_bHintOff[CMiscOptions::hintWelcome] = 1;
    QApplication::processEvents();
    EXPECT_TRUE(messages.shown().empty()) << messages.shown()[0].text;
  }
  // "Datei öffnen" on the file, answered "Wave-Pool": its wave window.
  CWaveRahmen* openAsPool(const std::string& path) {
    dialogs.answer(path);
    onModal<COpenWaveDlg>([](COpenWaveDlg* d) { click(d, 1021); });
    app->onFileOpen();
    QApplication::processEvents();
    return onlyWaveWindow();
  }
  // take.wav (stereo, 1 s at 8 kHz) opened as a pool whose undo steps go
  // to disk, as "Extras / Optionen / Verschiedenes" sets it.
  CWaveAnsicht* poolWithUndoOnDisk() {
    const std::string take = writeWav("take.wav", true, 8000, 1.0);
    startProgram();
    if (HasFatalFailure()) return nullptr;
    CWaveRahmen* window = openAsPool(take);
    if (!window) return nullptr;
    CMiscOptions& misc = frame->config().misc;
    misc.m_bWaveUndoOnDisk = 1;
    misc.m_undoFolder = (root / "undo").string();
    frame->initUndoCache();
    return window->getAnsicht();
  }
  CWaveRahmen* onlyWaveWindow() const {
    CWaveRahmen* found = nullptr;
    int n = 0;
    for (QMdiSubWindow* s : frame->mdiArea()->subWindowList())
      if (auto* w = qobject_cast<CWaveRahmen*>(s->widget())) {
        found = w;
        ++n;
      }
    return n == 1 ? found : nullptr;
  }
  // The command as its menu entry runs it, after the menu's update.
  bool run(int id) {
    CSpectrumCommands* commands = waveCommandsOf(frame->mdiArea());
    commands->updateUi();
    QAction* a = commands->action(id);
    if (!a || !a->isEnabled()) return false;
    a->trigger();
    return true;
  }
  static void type(CBaseDialog* d, int id, const QString& text) {
    auto* e = qobject_cast<QLineEdit*>(d->control(id));
    ASSERT_NE(e, nullptr);
    e->selectAll();
    QTest::keyClicks(e, text);
  }
};

TEST_F(WaveEditRoad, ARangeIsCutExportedAndTheCutUndone) {
  const std::string take = writeWav("take.wav", true, 8000, 1.0);
  startProgram();
  ASSERT_FALSE(HasFatalFailure());
  CWaveRahmen* window = openAsPool(take);
  ASSERT_NE(window, nullptr) << (messages.shown().empty() ? "" : messages.shown()[0].text);
  CWaveAnsicht* view = window->getAnsicht();
  CWaveDok* doc = view->GetDocument();
  ASSERT_NE(doc, nullptr);
  ASSERT_EQ(doc->m_pPool[0]->getSize(), 8000);
  ASSERT_EQ(doc->m_nNumChan, 2);

  // Nothing marked: cutting is not offered.
  view->model().m_selActive = 0;
  EXPECT_FALSE(run(40006));

  // "Markierter Bereich...": 0.25 s to 0.5 s.
  onModal<CMarkedRangeDlg>([](CMarkedRangeDlg* d) {
    type(d, 1000, "0.25");
    type(d, 1001, "0.5");
    click(d, IDOK);
  });
  ASSERT_TRUE(run(40014));
  EXPECT_EQ(view->model().m_selStart, 2000);
  EXPECT_EQ(view->model().m_selEnd, 4000);

  ASSERT_TRUE(run(40006));
  EXPECT_EQ(doc->m_pPool[0]->getSize(), 5999);
  EXPECT_EQ(doc->m_pPool[1]->getSize(), 5999);
  EXPECT_EQ(view->model().m_selActive, 0);
  EXPECT_EQ(frame->clipboards.wave.getSampleCount(), 2001);
  EXPECT_EQ(frame->clipboards.wave.m_channelCount, 2);
  EXPECT_TRUE(doc->IsModified());
  EXPECT_EQ(doc->m_nDeriveMode, -1);
  waveCommandsOf(frame->mdiArea())->updateUi();
  EXPECT_EQ(waveCommandsOf(frame->mdiArea())->action(57643)->text().toStdString(),
            "&Rückgängig: Pool-Signal ausschneiden\tStrg+Z");
  EXPECT_EQ(frame->undoToolTip, "Rückgängig: Pool-Signal ausschneiden [Strg+Z]");

  // "Wave-Export": 8 bits, then the file name.
  const std::string out = (root / "kurz.wav").string();
  dialogs.answer(out);
  onModal<CWaveExportDlg>([](CWaveExportDlg* d) {
    pick(d, 1000);
    click(d, IDOK);
  });
  ASSERT_TRUE(run(40003));
  EXPECT_TRUE(shown("Export erfolgreich durchgeführt.")) << (messages.shown().empty() ? "" : messages.shown()[0].text);
  ASSERT_FALSE(dialogs.requests().empty());
  EXPECT_EQ(dialogs.requests().back().title, "Wave-Export");
  EXPECT_EQ(dialogs.requests().back().defaultExt, "wav");
  EXPECT_EQ(frame->config().waveView.m_export.m_nSampleWidth, 0);
  ASSERT_TRUE(fs::exists(out));
  if (programAvailable("soxi")) {
    EXPECT_EQ(runProcess({"soxi", "-s", out}).output, "5999\n");
    EXPECT_EQ(runProcess({"soxi", "-c", out}).output, "2\n");
    EXPECT_EQ(runProcess({"soxi", "-b", out}).output, "8\n");
  }
  // The next export proposes the same file.
  dialogs.answerCancel();
  onModal<CWaveExportDlg>([](CWaveExportDlg* d) { click(d, IDOK); });
  ASSERT_TRUE(run(40003));
  EXPECT_EQ(dialogs.requests().back().fileName, out);

  // Undo puts the range back.
  ASSERT_TRUE(run(57643));
  EXPECT_EQ(doc->m_pPool[0]->getSize(), 8000);
  EXPECT_EQ(doc->m_nDeriveMode, CWaveDok::kWholeFile);
  EXPECT_FALSE(run(57643));
  EXPECT_EQ(waveCommandsOf(frame->mdiArea())->action(57643)->text().toStdString(),
            "&Rückgängig: Nicht möglich\tStrg+Z");
}

TEST_F(WaveEditRoad, RangeCommandsAskForTheWholePoolAndTheirDialogsRemember) {
  const std::string take = writeWav("mono.wav", false, 8000, 0.5);
  startProgram();
  ASSERT_FALSE(HasFatalFailure());
  CWaveRahmen* window = openAsPool(take);
  ASSERT_NE(window, nullptr);
  CWaveAnsicht* view = window->getAnsicht();
  CWaveDok* doc = view->GetDocument();
  view->model().m_selActive = 0;
  const float before = (*doc->m_pPool[0])[1000];

  // A mono pool has no channels to mix.
  EXPECT_FALSE(run(40049));

  // "Lautstärke" without a range: the whole pool after the question.
  messages.answer(IDOK);
  onModal<CWaveVolumeDlg>([](CWaveVolumeDlg* d) {
    type(d, 1000, "0.5");
    click(d, IDOK);
  });
  ASSERT_TRUE(run(40047));
  EXPECT_EQ(view->model().m_selStart, 0);
  EXPECT_EQ(view->model().m_selEnd, 3999);
  EXPECT_FLOAT_EQ((*doc->m_pPool[0])[1000], before * 0.5f);
  EXPECT_EQ(frame->config().waveView.m_volume.m_dFactor, 0.5);

  // Cancel changes nothing, not even the remembered record.
  onModal<CWaveVolumeDlg>([](CWaveVolumeDlg* d) {
    type(d, 1000, "4");
    click(d, IDCANCEL);
  });
  ASSERT_TRUE(run(40047));
  EXPECT_EQ(frame->config().waveView.m_volume.m_dFactor, 0.5);
  EXPECT_FLOAT_EQ((*doc->m_pPool[0])[1000], before * 0.5f);

  // "Eigenschaften": to stereo, the right channel silent.
  onModal<CWavePoolPropDlg>([](CWavePoolPropDlg* d) {
    qobject_cast<QComboBox*>(d->control(1000))->setCurrentIndex(1);
    onModal<CWavePoolChannelFormatDlg>([](CWavePoolChannelFormatDlg* f) {
      pick(f, 1001);
      click(f, IDOK);
    });
    click(d, IDOK);
  });
  ASSERT_TRUE(run(40066));
  EXPECT_EQ(doc->m_nNumChan, 2);
  EXPECT_EQ(doc->m_pPool[1]->getSize(), 4000);
  EXPECT_EQ((*doc->m_pPool[1])[1000], 0.0f);
  EXPECT_EQ(frame->config().waveView.m_monoToStereo.m_nMode, 1);
  onModal<CWaveChannelMixDlg>([](CWaveChannelMixDlg* d) { click(d, IDCANCEL); });
  EXPECT_TRUE(run(40049));
}

TEST_F(WaveEditRoad, TheMarkedRangeBecomesASpectrumProject) {
  const std::string take = writeWav("zwei.wav", true, 8000, 1.0);
  startProgram();
  ASSERT_FALSE(HasFatalFailure());
  CWaveRahmen* window = openAsPool(take);
  ASSERT_NE(window, nullptr);
  CWaveAnsicht* view = window->getAnsicht();
  view->model().m_selActive = 0;
  // The range command wants a range; the tone spectra are not offered.
  EXPECT_FALSE(run(40155));
  EXPECT_FALSE(run(40157));
  EXPECT_TRUE(run(40156));
  EXPECT_TRUE(app->spectrumTemplate()->getDocuments().empty());

  view->model().m_selActive = 1;
  view->model().m_selStart = 2000;
  view->model().m_selEnd = 5999;
  onModal<CSpecCreateDlg>([](CSpecCreateDlg* d) { click(d, IDOK); });
  ASSERT_TRUE(run(40155));
  QApplication::processEvents();
  const auto projects = app->spectrumTemplate()->getDocuments();
  ASSERT_EQ(projects.size(), 1u) << (messages.shown().empty() ? "" : messages.shown()[0].text);
  auto* project = dynamic_cast<CSpektrumDok*>(projects[0]);
  ASSERT_NE(project, nullptr);
  // Half a second of the pool.
  EXPECT_NEAR(project->getNumSamples() / project->m_pSpectrum[0]->getSampleRate(), 0.5, 0.15);
  // The pool is left as it was.
  EXPECT_EQ(view->GetDocument()->m_pPool[0]->getSize(), 8000);
  EXPECT_FALSE(view->GetDocument()->IsModified());
}

// The menu's undo of a cut whose undo file was cut short on disk: refused,
// the box says why and that the older steps went with it, as the spectrum
// window's does, and the pool is as it was.
TEST_F(WaveEditRoad, AnUndoFileCutShortIsRefusedWithItsReason) {
  CWaveAnsicht* view = poolWithUndoOnDisk();
  ASSERT_NE(view, nullptr);
  CWaveDok* doc = view->GetDocument();
  for (int cut = 0; cut < 2; ++cut) {
    view->model().m_selActive = 1;
    view->model().m_selStart = 1000;
    view->model().m_selEnd = 2999;
    ASSERT_TRUE(run(40006));
  }
  ASSERT_EQ(docUndoCache().getStepCount(doc), 2);
  ASSERT_EQ(doc->m_pPool[0]->getSize(), 4000);
  const std::string file = docUndoCache().getEntry(doc, 1)->fileName;
  ASSERT_EQ(fs::path(file).parent_path(), root / "undo");
  fs::resize_file(file, 4000);
  doc->SetModifiedFlag(false);
  const std::vector<float> left = doc->m_pPool[0]->getSamples();
  messages.clear();

  ASSERT_TRUE(run(57643));
  EXPECT_EQ(doc->m_pPool[0]->getSamples(), left);
  EXPECT_EQ(doc->m_pPool[1]->getSize(), 4000);
  EXPECT_FALSE(doc->IsModified());
  EXPECT_FALSE(docUndoCache().canUndo(doc));
  ASSERT_EQ(messages.shown().size(), 1u);
  const std::string text = messages.shown()[0].text;
  EXPECT_EQ(messages.shown()[0].style, unsigned(MB_OK | MB_ICONERROR));
  EXPECT_EQ(text.rfind("Ausführen des Rückgängig-Schritts konnte nicht erfolgen.\n\n", 0), 0u) << text;
  EXPECT_NE(text.find("'Pool-Signal ausschneiden' sind beschädigt oder unvollständig"), std::string::npos) << text;
  EXPECT_NE(text.find("Dieser und alle älteren Rückgängig-Schritte des Dokuments wurden verworfen."),
            std::string::npos)
      << text;
}

// Strg+X on a range whose copy memory cannot hold, pressed as a user does:
// the German box, the pool and the clipboard as they were, and the program
// goes on; with memory free again the same keys cut.
TEST_F(WaveEditRoad, CuttingWithoutMemoryForTheCopySaysSoAndKeepsPoolAndClipboard) {
  const std::string take = writeWav("take.wav", true, 8000, 1.0);
  startProgram();
  ASSERT_FALSE(HasFatalFailure());
  CWaveRahmen* window = openAsPool(take);
  ASSERT_NE(window, nullptr);
  CWaveAnsicht* view = window->getAnsicht();
  CWaveDok* doc = view->GetDocument();
  frame->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(frame));
  view->setFocus();
  // Something on the clipboard already: 100 samples copied with Strg+C.
  view->model().m_selActive = 1;
  view->model().m_selStart = 100;
  view->model().m_selEnd = 199;
  // The entries follow the marking as after any input.
  frame->requestCommandUiUpdate();
  QAction* cut = waveCommandsOf(frame->mdiArea())->action(40006);
  ASSERT_TRUE(QTest::qWaitFor([cut] { return cut->isEnabled(); }));
  QTest::keyClick(view, Qt::Key_C, Qt::ControlModifier);
  const CWaveClipboard& clip = frame->clipboards.wave;
  ASSERT_EQ(clip.getSampleCount(), 100);
  const std::vector<uint16_t> held = clip.m_codes[0];
  const std::vector<float> left = doc->m_pPool[0]->getSamples();
  messages.clear();

  view->model().m_selStart = 1000;
  view->model().m_selEnd = 4999;
  {
    // The copy of 4000 samples needs 8000 bytes a channel.
    allocfail::SizeScope tight(6000);
    QTest::keyClick(view, Qt::Key_X, Qt::ControlModifier);
    EXPECT_GT(allocfail::sizeFailures(), 0);
  }
  ASSERT_EQ(messages.shown().size(), 1u);
  EXPECT_EQ(messages.shown()[0].style, unsigned(MB_OK | MB_ICONERROR));
  EXPECT_NE(messages.shown()[0].text.find("nicht genügend Arbeitsspeicher"), std::string::npos);
  EXPECT_EQ(doc->m_pPool[0]->getSamples(), left);
  EXPECT_EQ(doc->m_pPool[1]->getSize(), 8000);
  EXPECT_FALSE(doc->IsModified());
  EXPECT_FALSE(docUndoCache().canUndo(doc));
  EXPECT_EQ(clip.getSampleCount(), 100);
  EXPECT_EQ(clip.m_codes[0], held);
  EXPECT_EQ(view->model().m_selActive, 1);

  QTest::keyClick(view, Qt::Key_X, Qt::ControlModifier);
  EXPECT_EQ(doc->m_pPool[0]->getSize(), 4000);
  EXPECT_EQ(clip.getSampleCount(), 4000);
  EXPECT_TRUE(doc->IsModified());
}

// The menu's undo after a cleaner deleted the newest undo file: one box
// says the file is gone and that its step and the older ones went, the undo
// is then off, and the next cut's undo works.
TEST_F(WaveEditRoad, ADeletedUndoFileDropsItsStepAndTheOlderOnesOnce) {
  CWaveAnsicht* view = poolWithUndoOnDisk();
  ASSERT_NE(view, nullptr);
  CWaveDok* doc = view->GetDocument();
  const auto cut = [&] {
    view->model().m_selActive = 1;
    view->model().m_selStart = 1000;
    view->model().m_selEnd = 1999;
    return run(40006);
  };
  for (int step = 0; step < 3; ++step) ASSERT_TRUE(cut());
  ASSERT_EQ(docUndoCache().getStepCount(doc), 3);
  const std::string file = docUndoCache().getEntry(doc, 2)->fileName;
  ASSERT_TRUE(fs::remove(file));
  doc->SetModifiedFlag(false);
  const std::vector<float> left = doc->m_pPool[0]->getSamples();
  messages.clear();

  ASSERT_TRUE(run(57643));
  for (int press = 1; press < 5; ++press) EXPECT_FALSE(run(57643));
  EXPECT_EQ(doc->m_pPool[0]->getSamples(), left);
  EXPECT_FALSE(doc->IsModified());
  EXPECT_FALSE(docUndoCache().canUndo(doc));
  ASSERT_EQ(messages.shown().size(), 1u);
  const std::string text = messages.shown()[0].text;
  EXPECT_EQ(messages.shown()[0].style, unsigned(MB_OK | MB_ICONERROR));
  EXPECT_NE(text.find("'Pool-Signal ausschneiden' ist nicht mehr vorhanden"), std::string::npos) << text;
  EXPECT_NE(text.find("Dieser und alle älteren Rückgängig-Schritte des Dokuments wurden verworfen."),
            std::string::npos)
      << text;

  ASSERT_TRUE(cut());
  ASSERT_TRUE(run(57643));
  EXPECT_EQ(doc->m_pPool[0]->getSamples(), left);
  EXPECT_FALSE(docUndoCache().canUndo(doc));
  EXPECT_EQ(messages.shown().size(), 1u);
}


}  // namespace
