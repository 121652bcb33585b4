#pragma once
// The program as a user starts it, with its wave windows: the main window,
// the program folder, the sound device in memory.
#include "app/tests/AppFixture.h"

#include "app/Anwendung.h"
#include "app/NewProjectDlg.h"
#include "app/ProgramImages.h"
#include "app/WelcomeDlg.h"
#include "documents/WaveDok.h"
#include "documents/ui/SpecCreateDlg.h"
#include "views/panes/SpektrumWindows.h"
#include "views/wave/WaveAnsicht.h"
#include "views/wave/WaveRahmen.h"
#include "views/wave/WaveRegelung.h"
#include "views/wave/WaveWindows.h"

#include <QMdiArea>
#include <QMdiSubWindow>

#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

class WaveRoad : public RunningProgramTest {
 protected:
  // The test folders lie below group.
  explicit WaveRoad(std::string group = "waveRoad") : group(std::move(group)) {}
  void SetUp() override {
    makeFolders(group);
    for (const char* f : {"Sound-Demo", "Tutorial", "Filter"}) std::filesystem::create_directories(root / "program" / f);
    ASSERT_TRUE(writeProgramImages(QString::fromStdString(folders.program)));
    const std::filesystem::path resources = (std::filesystem::path(QS_TEST_DATA_DIR) / "../../../../resources").lexically_normal();
    for (const char* db : {"InstrumentDB0.cfg", "RecogProfileDB0.cfg"})
      std::filesystem::copy_file(resources / db, root / "program" / db);
    for (const char* click : {"program/Metronome1.wav", "program/MetronomeX.wav"}) writeWav(click, false, 44100, 0.05);
  }
  void TearDown() override {
    closeProgram();
    replaceSoundServices(nullptr);
  }

  // As main() does, with the sound device in memory; the spectrum windows
  // too where asked.
  void startProgram(bool withSpectrumWindows = false) {
    useCaptureSound();
    launch(withSpectrumWindows);
  }
  // As main() does, on the sound services in place.
  void launch(bool withSpectrumWindows = false) {
    app = std::make_unique<CAnwendung>(folders);
    if (withSpectrumWindows) installSpektrumWindows(*app);
    installWaveWindows(*app);
    ASSERT_TRUE(app->initInstance({}));
    frame = app->frame();
    frame->config().misc.m_bHintOff[CMiscOptions::hintWelcome] = 1;
    QApplication::processEvents();
  }

  // "Öffnen" on a sound file, answered as a new project (note recognition).
  void openAsProject(const std::string& wav) {
    dialogs.answer(wav);
    onModal<COpenWaveDlg>([](COpenWaveDlg* d) {
      onModal<CNewProjectAssistDlg>([](CNewProjectAssistDlg* n) {
        click(n, 1020);
        if (n->m_express) click(n, 1040);
        onModal<CSpecCreateDlg>([](CSpecCreateDlg* s) { click(s, IDOK); });
        click(n, IDOK);
      });
      click(d, 1020);
    });
    app->onFileOpen();
    QApplication::processEvents();
  }
  void openAsPool(const std::string& wav) {
    dialogs.answer(wav);
    onModal<COpenWaveDlg>([](COpenWaveDlg* d) { click(d, 1021); });
    app->onFileOpen();
    QApplication::processEvents();
  }

  // The wave windows of the main window, in the area's order.
  std::vector<CWaveRahmen*> waveWindows() const {
    std::vector<CWaveRahmen*> out;
    for (QMdiSubWindow* s : frame->mdiArea()->subWindowList())
      if (auto* w = qobject_cast<CWaveRahmen*>(s->widget())) out.push_back(w);
    return out;
  }

  std::string group;
};
