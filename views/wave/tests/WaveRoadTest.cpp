// The program's road from a sound file to a wave window, as a user takes it:
// the main window, "Datei öffnen", the question answered with the wave pool.
#include "app/tests/AppFixture.h"

#include "app/Anwendung.h"
#include "app/ProgramImages.h"
#include "app/WelcomeDlg.h"
#include "documents/WaveDok.h"
#include "views/spectrum/SpectrumCommands.h"
#include "views/wave/WaveAnsicht.h"
#include "views/wave/WaveRahmen.h"
#include "views/wave/WaveRegelung.h"
#include "views/wave/WaveWindows.h"

#include <QMdiArea>
#include <QMdiSubWindow>
#include <QSlider>
#include <QStatusBar>
#include <QTest>

#include <gtest/gtest.h>

#include <filesystem>

namespace fs = std::filesystem;

namespace {

class WaveRoad : public RunningProgramTest {
 protected:
  void SetUp() override {
    makeFolders("waveRoad");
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

  // As main() does.
  void startProgram() {
    useCaptureSound();
    app = std::make_unique<CAnwendung>(folders);
    installWaveWindows(*app);
    ASSERT_TRUE(app->initInstance({}));
    frame = app->frame();
    frame->config().misc.m_bHintOff[CMiscOptions::hintWelcome] = 1;
    QApplication::processEvents();
  }

  std::vector<CWaveRahmen*> waveWindows() const {
    std::vector<CWaveRahmen*> out;
    for (QMdiSubWindow* s : frame->mdiArea()->subWindowList())
      if (auto* w = qobject_cast<CWaveRahmen*>(s->widget())) out.push_back(w);
    return out;
  }
};

TEST_F(WaveRoad, ASoundFileOpenedAsPoolShowsItsWaveWindow) {
  startProgram();
  const std::string path = writeWav("road.wav", true, 8000, 0.8);
  dialogs.answer(path);
  // "Wave-Datei öffnen": "Wave-Pool".
  onModal<COpenWaveDlg>([](COpenWaveDlg* d) { click(d, 1021); });
  app->onFileOpen();
  ASSERT_FALSE(HasFatalFailure());
  QApplication::processEvents();

  const auto pools = app->waveTemplate()->getDocuments();
  ASSERT_EQ(pools.size(), 1u) << (messages.shown().empty() ? "" : messages.shown()[0].text);
  const auto windows = waveWindows();
  ASSERT_EQ(windows.size(), 1u);
  CWaveRahmen* window = windows[0];
  CWaveAnsicht* view = window->getAnsicht();
  auto* sub = qobject_cast<QMdiSubWindow*>(window->keyWindow());
  ASSERT_NE(sub, nullptr);
  EXPECT_TRUE(sub->isVisible());
  EXPECT_EQ(frame->mdiArea()->activeSubWindow(), sub);
  EXPECT_EQ(view->GetDocument(), pools[0]);
  EXPECT_EQ(sub->windowTitle().toStdString(), pools[0]->GetTitle());
  EXPECT_EQ(view->numChannels(), 2);
  EXPECT_EQ(view->sampleCount(), 6400);
  EXPECT_EQ(window->getRegelung()->width(), 61);
  EXPECT_GT(view->viewport()->width(), 200);
  EXPECT_TRUE(messages.shown().empty()) << messages.shown()[0].text;

  // The window's commands stand in the main window's menus and reach it.
  CSpectrumCommands* commands = waveCommandsOf(frame->mdiArea());
  ASSERT_NE(commands, nullptr);
  EXPECT_TRUE(commands->entriesShown());
  view->setFocus();
  ASSERT_TRUE(commands->route(57642));
  EXPECT_EQ(view->model().m_selEnd, 6399);
  EXPECT_TRUE(commands->route(40043));
  EXPECT_TRUE(view->model().m_grid1s);
  // Zooming tells the status bar.
  window->getRegelung()->slider()->setValue(-3);
  EXPECT_EQ(frame->statusBar()->currentMessage(), QString("Anzahl Samples pro Pixel: 3"));
  grab(frame, "wave-road");
}

}  // namespace
