// The program started as main() does, for tests that take its road from a
// sound file to a spectrum window and on.
#pragma once
#include "app/tests/AppFixture.h"

#include "app/Anwendung.h"
#include "app/NewProjectDlg.h"
#include "app/ProgramImages.h"
#include "app/WelcomeDlg.h"
#include "app/HelpWnd.h"
#include "app/Rahmen.h"
#include "audio/SoundServices.h"
#include "audio/WavFile.h"
#include "audio/WavePool.h"
#include "documents/DocServices.h"
#include "documents/ui/SpecCreateDlg.h"
#include "dialogs/recognition/ToeneExtraktDlg.h"
#include "documents/ProjectRoad.h"
#include "framework/FastMath.h"
#include "recognition/ToneTable.h"
#include "views/spectrum/SpectrumCommands.h"
#include "views/spectrum/SpektrumAnsicht.h"
#include "views/spectrum/model/RecognitionCommands.h"
#include "platform/MessageService.h"
#include "views/panes/PaneSupport.h"
#include "views/panes/SpektrumRahmen.h"
#include "views/panes/SpektrumWindows.h"

#include <QAction>
#include <QApplication>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QScreen>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

// The modifiers the keyboard holds by the time the program handles an event,
// as long as it lives: on a busy machine they differ from the ones the event
// carries.
class LiveKeyboard {
 public:
  explicit LiveKeyboard(Qt::KeyboardModifiers held) : m_saved(paneKeyModifiers) { hold(held); }
  ~LiveKeyboard() { paneKeyModifiers = m_saved; }
  LiveKeyboard(const LiveKeyboard&) = delete;
  LiveKeyboard& operator=(const LiveKeyboard&) = delete;
  static void hold(Qt::KeyboardModifiers held) {
    paneKeyModifiers = [held] { return held; };
  }

 private:
  std::function<Qt::KeyboardModifiers()> m_saved;
};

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
  // The main window not maximised and narrower than the test screen, for
  // tests that need a view narrower than their piece or a frequency axis
  // taller than the view.
  void narrowMainWindow() {
    const QRect work = frame->screen()->availableGeometry();
    frame->showNormal();
    frame->setGeometry(work.left(), work.top(), 494, work.height());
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
  // A program started on a WAV of the pitches (writeToneSequence) whose
  // tones are recognised tone by tone from the menu over a carpet computed
  // here; the recognised tones stay marked. The window's view, or null
  // after a failed check.
  CSpektrumAnsicht* startRecognised(const std::string& name, const std::vector<int>& pitches);
  // The help pages where the build puts them, for tests that open help.
  void installHelpPages() {
    std::filesystem::create_directories(root / "program/Doc");
    std::filesystem::copy((std::filesystem::path(QS_TEST_DATA_DIR) / "../../../resources/help").lexically_normal(),
                          helpPages(), std::filesystem::copy_options::recursive);
  }
  std::filesystem::path helpPages() const { return root / "program/Doc/qntSonolab-2-de"; }
  // No "no help on this topic" message was shown.
  bool noHelpShown() const {
    for (const auto& m : messages.shown())
      if (m.text == "Zu diesem Thema steht keine Hilfe zur Verfügung.") return false;
    return true;
  }
  // "Neues Projekt" from the menu on the WAV, the road answered with the
  // script. The new window; null when there is none or more than one.
  CSpektrumRahmen* newProjectFromMenu(const std::string& wav, int script = 0) {
    dialogs.answer(wav);
    answerRoad(false, script);
    frame->commandAction(40001)->trigger();
    QApplication::processEvents();
    return onlyWindow();
  }
  // Shift+F1 as a user gives it: direct help, then a click at the point in
  // the widget. The help window then shown, null for none.
  CHelpWnd* shiftF1(QWidget* w, QPoint at) {
    QAction* direct = frame->findChild<QAction*>("cmd57669");
    CHelpSystem* help = frame->helpSystem();
    if (!direct || !help) {
      ADD_FAILURE() << "no direct help";
      return nullptr;
    }
    messages.clear();
    direct->trigger();
    QTest::mouseClick(w, Qt::LeftButton, {}, at);
    return help->getHelpWindow();
  }
  // The project's tone carpet as its menu entry computes it; false, with
  // the failure reported, when no recogniser can be bound to the project.
  static bool computeCarpet(CSpektrumDok& doc) {
    std::string error;
    CToneRecog recog;
    if (!bindProjectRecogniser(doc, recog, error)) {
      ADD_FAILURE() << error;
      return false;
    }
    calcProjectCarpet(doc, recog, 1);
    return true;
  }
  // Gives `tone` a wave line in profile k (half level at the tone's pitch)
  // when the recognition left it without one, so that the tone panel's
  // diagrams draw its cells.
  static void giveWaveLine(CToneTable& table, const CToneRange& tone, int k) {
    CToneNote* note = table.getCell(tone[0], tone[1]).note;
    if (note->hasWave[k]) return;
    note->hasWave[k] = true;
    for (int s = tone[0]; s <= tone[2]; ++s) {
      CTableTone& c = table.getCell(s, table.getCellAt(tone[0], tone[1], s));
      c.levelCodes[k][0] = c.levelCodes[k][1] = encodeLevel(0.5);
      c.pitchCodes[k] = encodeRange16(3, note->midiPitch);
    }
  }
  // Fixed bar lines at samples 0 and 40 and their beats, without analysing
  // the sound: what the holistic recognition needs.
  static void twoFixedBarLines(CSpektrumDok& doc) {
    doc.m_barLineAutoConf.adaptToSound = 0;
    doc.m_fixedBarLines = {{0, 0, 0}, {40, 0, 0}};
    doc.calcBeatList();
  }
  // A menu command as a click runs it: after the menus' update, enabled.
  void triggerCommand(int id) {
    spectrumCommandsOf(frame->mdiArea())->updateUi();
    QAction* a = frame->findChild<QAction*>(QStringLiteral("cmd%1").arg(id));
    ASSERT_NE(a, nullptr) << id;
    ASSERT_TRUE(a->isEnabled()) << id;
    a->trigger();
    QApplication::processEvents();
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

inline CSpektrumAnsicht* SpectrumRoad::startRecognised(const std::string& name, const std::vector<int>& pitches) {
  const std::string wav = writeToneSequence(root, name, pitches);
  answerRoad(true, 0);
  startProgram({wav});
  CSpektrumRahmen* window = onlyWindow();
  if (!window) {
    ADD_FAILURE() << "no spectrum window";
    return nullptr;
  }
  CSpektrumAnsicht* view = window->getAnsicht();
  CSpektrumDok* doc = view->GetDocument();
  if (!computeCarpet(*doc)) return nullptr;
  messages.clear();
  messages.answer(IDOK);
  // The recognition's hooks are filled by the first window that uses them;
  // one of an earlier test in this process is gone.
  recognitionHooks() = {};
  onModal<CToeneExtraktDlg>([](CToeneExtraktDlg* d) { click(d, IDOK); });
  triggerCommand(40060);
  messages.clear();
  return view;
}
