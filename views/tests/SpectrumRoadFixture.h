// The program started as main() does, for tests that take its road from a
// sound file to a spectrum window and on.
#pragma once
#include "app/tests/AppFixture.h"

#include "app/Anwendung.h"
#include "app/NewProjectDlg.h"
#include "app/ProgramImages.h"
#include "app/WelcomeDlg.h"
#include "audio/SoundServices.h"
#include "audio/WavFile.h"
#include "audio/WavePool.h"
#include "documents/DocServices.h"
#include "documents/ui/SpecCreateDlg.h"
#include "views/panes/SpektrumRahmen.h"
#include "views/panes/SpektrumWindows.h"

#include <QApplication>
#include <QMdiArea>
#include <QMdiSubWindow>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

class SpectrumRoad : public RunningProgramTest {
 protected:
  void SetUp() override {
    makeFolders("road");
    for (const char* f : {"Sound-Demo", "Tutorial", "Filter"}) std::filesystem::create_directories(root / "program" / f);
    ASSERT_TRUE(writeProgramImages(QString::fromStdString(folders.program)));
    const std::filesystem::path resources = (std::filesystem::path(QS_TEST_DATA_DIR) / "../../../resources").lexically_normal();
    for (const char* db : {"InstrumentDB0.cfg", "RecogProfileDB0.cfg"})
      std::filesystem::copy_file(resources / db, root / "program" / db);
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

// Tones of four harmonics, half a second each after a quarter second of
// silence and with a tail of silence after them, as a mono WAV in folder:
// what the recognition reads back note for note. decay lets each tone die
// away as a struck string does.
inline std::string writeToneSequence(const std::filesystem::path& folder, const std::string& name,
                                     const std::vector<int>& pitches, int tailTones = 1, bool decay = true) {
  constexpr int rate = 44100, lead = rate / 4, length = rate / 2;
  const int count = static_cast<int>(pitches.size());
  CWavePool pool;
  pool.setSampleRate(rate);
  pool.setSize(lead + (count + tailTones) * length);
  for (int i = 0; i < pool.getSize(); ++i) {
    const int k = (i - lead) / length;
    if (i < lead || k >= count) {
      pool[i] = 0;
      continue;
    }
    const double t = static_cast<double>(i - lead - k * length) / rate;
    const double f = 440.0 * std::pow(2.0, (pitches[static_cast<size_t>(k)] - 69) / 12.0);
    double v = 0.0;
    for (int h = 1; h <= 4; ++h) v += std::sin(2 * M_PI * h * f * t) / h;
    const double envelope = std::min({1.0, t / 0.02, (0.5 - t) / 0.03}) * (decay ? std::exp(-2.0 * t) : 1.0);
    pool[i] = static_cast<int16_t>(7000.0 * envelope * v);
  }
  const std::string wav = (folder / name).string();
  std::string error;
  EXPECT_EQ(saveWavePoolsToWaveFile(&pool, nullptr, wav, 1, error), 1) << error;
  return wav;
}
