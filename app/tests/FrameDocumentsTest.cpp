// What the main frame hands the documents and its dialogs, tried as a user:
// the options a project's saving reads, the assistant's script and the
// piano profiles of a new project, the active window's wave pool, the
// welcome dialog's choices, the help of each dialog, a start without sound.
#include "app/tests/AppFixture.h"

#include "analysis/ui/ChordEditDlg.h"
#include "app/Anwendung.h"
#include "app/HelpWnd.h"
#include "app/NewProjectDlg.h"
#include "app/OptionDialogs.h"
#include "app/WelcomeDlg.h"
#include "audio/SoundServices.h"
#include "audio/WaveSpectrum.h"
#include "documents/DocServices.h"
#include "documents/SpektrumDok.h"
#include "documents/ui/RecoveryFileDlg.h"
#include "documents/ui/SaveHintDlg.h"
#include "documents/ui/SpecCreateDlg.h"
#include "framework/FileHelpers.h"

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QRadioButton>
#include <QTest>

#include <chrono>

namespace {

// A wave pool's window until the real one is built: a widget in the
// document area that is the document's view.
class StandInWaveView : public QWidget, public CView {
 public:
  void OnUpdate(CView*, LPARAM, void*) override {}
  CNotifyTarget* getNotifyTarget() override { return nullptr; }
};

FILETIME hoursAgo(double hours) {
  const auto now = std::chrono::duration_cast<std::chrono::seconds>(
                       std::chrono::system_clock::now().time_since_epoch())
                       .count();
  return fileTimeFromUnix(now - static_cast<int64_t>(hours * 3600.0), 0);
}

class FrameDocuments : public AppFixture {
 protected:
  void SetUp() override {
    AppFixture::SetUp();
    const fs::path resources = (fs::path(QS_TEST_DATA_DIR) / "../../../resources").lexically_normal();
    for (const char* db : {"InstrumentDB0.cfg", "RecogProfileDB0.cfg"})
      fs::copy_file(resources / db, root / "program" / db);
  }
  void TearDown() override {
    if (app) {
      app->frame()->mdiArea()->closeAllSubWindows();
      for (CDocTemplate* t : app->getDocTemplates())
        for (CDocument* d : t->getDocuments()) d->SetModifiedFlag(false);
      app->frame()->close();
    }
    app.reset();
    docOptions() = saved;
    AppFixture::TearDown();
  }
  void start() {
    app = std::make_unique<CAnwendung>(folders);
    ASSERT_TRUE(app->initInstance({}));
    frame = app->frame();
    frame->config().misc.m_bHintOff[CMiscOptions::hintWelcome] = 1;
    QApplication::processEvents();  // the welcome posted at start
    messages.clear();
  }
  QAction* option(int k) const { return frame->findChild<QAction*>(QString("options%1").arg(k)); }
  fs::path pages() const { return root / "program/Doc/qntSonolab-2-de"; }

  CDocOptions saved = docOptions();
  std::unique_ptr<CAnwendung> app;
  CRahmen* frame = nullptr;
};

// A project whose content lies in the content cache, ready to be saved.
void outsideProject(CSpektrumDok& doc) {
  for (auto& spec : doc.m_pSpectrum) {
    spec->setFFTFrqs(22050, 1024);
    spec->init(20, 10);
    spec->setSampleRate(100.0);
  }
  doc.m_bContentOutside = 1;
  doc.m_recoverySource.m_strFileName = "Lied.mp3";
}

// "Extras / Optionen / Verschiedenes": the save hint's mode and hours are the
// ones a project's saving follows.
TEST_F(FrameDocuments, SaveHintFollowsTheMiscellaneousOptions) {
  start();
  int hints = 0;
  docOptions().showSaveHint = [&](const std::string&, const std::string&, const std::string&) { ++hints; };
  const std::string path = (root / "Lied.fspec").string();
  struct Case {
    const char* choice;  // radio button of the dialog, or null: untouched defaults
    const char* hours;
    double stampHoursAgo;
    bool hint;
  };
  const Case cases[] = {
      {nullptr, nullptr, 4.0, true},    // every 3 hours by default
      {nullptr, nullptr, 2.0, false},
      {"ctl1041", nullptr, 1000.0, false},  // "nie"
      {"ctl1040", nullptr, 0.0, true},      // "immer"
      {"ctl1042", "5", 4.0, false},         // "alle" 5 hours
      {"ctl1042", "5", 6.0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.choice ? c.choice : "defaults") + " " + std::to_string(c.stampHoursAgo));
    if (c.choice) {
      onModal<CMiscOptionsDlg>([&c](CMiscOptionsDlg* d) {
        d->findChild<QRadioButton*>(c.choice)->setChecked(true);
        if (c.hours) d->findChild<QLineEdit*>("ctl1043")->setText(c.hours);
        click(d, IDOK);
      });
      option(2)->trigger();
    }
    CSpektrumDok doc;
    outsideProject(doc);
    doc.m_timeStamp = hoursAgo(c.stampHoursAgo);
    hints = 0;
    ASSERT_TRUE(doc.OnSaveDocument(path));
    EXPECT_EQ(hints, c.hint ? 1 : 0);
  }
}

// The new-project dialog's script is the frame's current one, which a new
// project takes; its piano voices get the predefined hand profiles.
TEST_F(FrameDocuments, NewProjectsTakeTheFramesScriptAndThePianoProfiles) {
  start();
  onModal<CNewProjectAssistDlg>([](CNewProjectAssistDlg* d) {
    if (d->collapsed()) click(d, 1050);
    click(d, 1022);
    click(d, IDOK);
  });
  dialogs.answerCancel();  // no file: the script stays chosen
  frame->commandAction(40001)->trigger();
  ASSERT_EQ(frame->config().newProjectScript, 2);

  CSpektrumDok doc;
  ASSERT_TRUE(doc.OnNewDocument());
  EXPECT_EQ(doc.m_nAssistScript, 2);
  EXPECT_EQ(doc.m_nAssistStep, frame->assistCtrl().defaultStep(2));
  const std::pair<int, const char*> hands[] = {{1, "Klavier, rechts [Std]"}, {2, "Klavier, links [Std]"}};
  for (const auto& [voice, name] : hands) {
    SCOPED_TRACE(name);
    const CVoiceRecogProfile* predefined = frame->profileDb().findProfile(name);
    ASSERT_NE(predefined, nullptr);
    const CVoiceRecogProfile& got = doc.m_voices[static_cast<size_t>(voice)].profile;
    EXPECT_EQ(got.instrumentName, predefined->instrumentName);
    EXPECT_EQ(got.colour, predefined->colour);
    EXPECT_EQ(got.getAttrEntry(1).corners[1], predefined->getAttrEntry(1).corners[1]);
  }
  EXPECT_TRUE(messages.shown().empty()) << messages.shown()[0].text;
}

// File/Open of a WAV as "Neuer Wave-Pool": with its window active,
// "Optionen Transformation" tells about that pool's rate.
TEST_F(FrameDocuments, TransformationOptionsKnowTheActiveWavePool) {
  app = std::make_unique<CAnwendung>(folders);
  app->setWaveFrameFactory([this](CDocument* doc, bool) {
    auto* view = new StandInWaveView;
    doc->AddView(view);
    QMdiSubWindow* sub = app->frame()->mdiArea()->addSubWindow(view);
    sub->setAttribute(Qt::WA_DeleteOnClose);
    sub->show();
    app->frame()->mdiArea()->setActiveSubWindow(sub);
    return true;
  });
  ASSERT_TRUE(app->initInstance({}));
  frame = app->frame();
  frame->config().misc.m_bHintOff[CMiscOptions::hintWelcome] = 1;
  QApplication::processEvents();
  QString info;
  onModal<CTransformOptionsDlg>([&info](CTransformOptionsDlg* d) {
    info = d->findChild<QLabel*>("ctl1008")->text();
    click(d, IDCANCEL);
  });
  option(1)->trigger();
  EXPECT_TRUE(info.startsWith("Wenn Sie vor dem Öffnen dieses Dialogs einen Wave-Pool aktivieren")) << info.toStdString();

  dialogs.answer(writeWav("pool.wav", false, 8000, 0.5));
  onModal<COpenWaveDlg>([](COpenWaveDlg* d) { click(d, 1021); });
  frame->commandAction(57601)->trigger();
  ASSERT_EQ(app->waveTemplate()->getDocuments().size(), 1u);
  EXPECT_EQ(frame->activeDocument(), app->waveTemplate()->getDocuments()[0]);
  onModal<CTransformOptionsDlg>([&info](CTransformOptionsDlg* d) {
    info = d->findChild<QLabel*>("ctl1008")->text();
    click(d, IDCANCEL);
  });
  option(1)->trigger();
  EXPECT_TRUE(info.contains("(Sample-Rate: 8000 Hz)")) << info.toStdString();
}

// Each way the welcome dialog ends: the quick starts and the sound examples
// open their help; cancel does nothing; only "Projekt / Beispiel öffnen"
// runs File/Open.
TEST_F(FrameDocuments, WelcomeResultsDoWhatTheyOffer) {
  start();
  CHelpSystem* help = app->help();
  struct Case {
    int result;
    int window;  // help window index, -1 none
    const char* page;
    bool fileOpen;
  };
  const Case cases[] = {
      {1000, 1, "quickstart1.html", false}, {1001, 2, "quickstart2.html", false},
      {1002, 3, "quickstart3.html", false}, {1003, 0, "soundExamples_tab.html", false},
      {IDCANCEL, -1, "", false},            {1005, -1, "", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.result);
    help->closeHelpWindows();
    QApplication::processEvents();
    dialogs.clear();
    dialogs.answerCancel();
    frame->config().misc.m_bHintOff[CMiscOptions::hintWelcome] = 0;
    frame->runWelcomeDialog = [&c] { return c.result; };
    frame->showWelcome();
    EXPECT_EQ(dialogs.requests().size(), c.fileOpen ? 1u : 0u);
    CHelpWnd* w = help->getHelpWindow();
    if (c.window < 0) {
      EXPECT_EQ(w, nullptr);
      continue;
    }
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->index(), c.window);
    EXPECT_EQ(w->currentPage(), c.page);
  }
  EXPECT_TRUE(messages.shown().empty()) << messages.shown()[0].text;

  // Clicked in the dialog itself: a quick start from its menu.
  help->closeHelpWindows();
  frame->config().misc.m_bHintOff[CMiscOptions::hintWelcome] = 0;
  frame->runWelcomeDialog = [this] {
    QTimer::singleShot(0, [] {
      auto* d = qobject_cast<CWelcomeDlg*>(QApplication::activeModalWidget());
      ASSERT_NE(d, nullptr);
      auto* poll = new QTimer;
      QObject::connect(poll, &QTimer::timeout, [poll] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (!menu || menu->actions().size() < 2) return;
        poll->stop();
        poll->deleteLater();
        menu->setActiveAction(menu->actions()[1]);
        QTest::keyClick(menu, Qt::Key_Return);
      });
      poll->start(5);
      click(d, 1020);
    });
    return runWelcome(*frame);
  };
  frame->showWelcome();
  ASSERT_NE(help->getHelpWindow(), nullptr);
  EXPECT_EQ(help->getHelpWindow()->currentPage(), "quickstart2.html");
}

// "Hilfe" in every dialog built so far shows that dialog's topic.
TEST_F(FrameDocuments, EveryDialogsHelpButtonShowsItsTopic) {
  start();
  CHelpSystem* help = app->help();
  int collapsed = 1;
  const FILETIME t = hoursAgo(1.0);
  std::vector<std::pair<std::unique_ptr<CBaseDialog>, const char*>> dialogsWithTopics;
  dialogsWithTopics.emplace_back(std::make_unique<CSpecCreateDlg>(frame), "menu_pool_transf_neu_spek");
  dialogsWithTopics.emplace_back(std::make_unique<CRecoveryFileDlg>("Lied.mp3", t, "Kopie.mp3", t, frame),
                                 "ref_spec_cache");
  dialogsWithTopics.emplace_back(std::make_unique<CSaveHintDlg>("Lied.fspec", "Lied.mp3", "", frame),
                                 "ref_spec_saveHint");
  dialogsWithTopics.emplace_back(
      std::make_unique<CNewProjectAssistDlg>(&frame->assistCtrl(), &collapsed, nullptr, frame), "ref_assist");
  for (const auto& [id, topic] : {std::pair{660, "menu_chord_config"}, std::pair{661, "menu_chord_new"}})
    dialogsWithTopics.emplace_back(
        std::make_unique<CChordEditDlg>(false, 0, RGB(234, 242, 251), RGB(32, 64, 192), RGB(0, 0, 0),
                                        RGB(100, 100, 255), nullptr, 0, 0, 100, QString(), QString(), id, frame),
        topic);
  for (auto& [d, topic] : dialogsWithTopics) {
    SCOPED_TRACE(topic);
    help->closeHelpWindows();
    d->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(d.get()));
    click(d.get(), IDHELP);
    EXPECT_TRUE(QTest::qWaitFor([&] { return help->getHelpWindow() != nullptr; }));
    EXPECT_TRUE(showsTopic(help->getHelpWindow(), topic, pages()));
    d->hide();
  }
  EXPECT_TRUE(messages.shown().empty()) << messages.shown()[0].text;
}

// On a machine without sound each device's failure is told once, with the
// device's own reason.
TEST_F(FrameDocuments, StartWithoutSoundTellsEachFailureOnce) {
  auto sound = std::make_shared<CCaptureSoundBackend>(std::vector<std::string>{});
  sound->setDefaultAvailable(false);
  replaceSoundServices(
      std::make_unique<CSoundServices>(sound, std::make_unique<CMidiRecordingBackend>(std::vector<std::string>{})));
  app = std::make_unique<CAnwendung>(folders);
  ASSERT_TRUE(app->initInstance({}));
  int wave = 0, midi = 0;
  for (const auto& m : messages.shown()) {
    const std::string& s = m.text;
    size_t count = 0;
    for (size_t at = s.find("aufgetreten."); at != std::string::npos; at = s.find("aufgetreten.", at + 1)) ++count;
    EXPECT_LE(count, 1u) << s;
    wave += s.rfind("Fehler beim Öffnen von Wave-Gerät (DirectSound) aufgetreten. Fehler beim Öffnen von DirectSound.", 0) == 0;
    midi += s.rfind("Fehler beim Öffnen von Midi-Gerät aufgetreten. ", 0) == 0;
  }
  EXPECT_EQ(wave, 1);
  EXPECT_EQ(midi, 1);
}

}  // namespace
