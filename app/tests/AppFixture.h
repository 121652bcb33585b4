/*
 * Gives the shell's tests a throwaway user and scripted services in place of message boxes and
 * file dialogs. makeFolders has to run first, since the helpers that write sound files build on
 * root. AppFixture does this in SetUp, fills the program folder and puts in capturing sound
 * services; RunningProgramTest leaves the setup to its users and adds only the closing. The free
 * functions press controls, act on modal dialogs, save screenshots and inspect windows.
 */
#pragma once
// The shell's test fixtures and helpers: a user without settings and a
// program folder, made per test in the test output folder.
#include "app/Anwendung.h"
#include "app/HelpWnd.h"
#include "app/ProgramImages.h"
#include "audio/SoundServices.h"
#include "audio/WavFile.h"
#include "audio/WavePool.h"
#include "framework/ui/BaseDialog.h"
#include "platform/FileDialogService.h"
#include "platform/MessageService.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFile>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QWidget>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace fs = std::filesystem;

inline void grab(QWidget* w, const std::string& name) {
  fs::create_directories(QS_TEST_OUT_DIR);
  w->grab().save(QString::fromStdString(std::string(QS_TEST_OUT_DIR) + "/" + name + ".png"));
}

inline bool shownContains(const ScriptedMessageService& m, const std::string& part) {
  for (const auto& s : m.shown())
    if (s.text.find(part) != std::string::npos) return true;
  return false;
}

// Runs `act` on the next modal dialog of type T once it shows.
template <class T>
void onModal(std::function<void(T*)> act) {
  // Call this before the code that blocks in exec(): the timer fires inside the dialog's own event
  // loop. It stops before act runs, so that an event loop started within act cannot run it again,
  // and uses deleteLater because the timer is still emitting its signal.
  auto* timer = new QTimer;
  timer->setInterval(5);
  QObject::connect(timer, &QTimer::timeout, [timer, act] {
    auto* d = qobject_cast<T*>(QApplication::activeModalWidget());
    if (!d || !d->isVisible()) return;
    timer->stop();
    timer->deleteLater();
    act(d);
  });
  timer->start();
}

// The help window shows the topic: a page of that name, or a page that
// holds the topic as an anchor.
inline bool showsTopic(const CHelpWnd* w, const QString& topic, const fs::path& pages) {
  if (!w) return false;
  if (w->currentPage() == topic + ".html") return true;
  QFile f(QString::fromStdString((pages / w->currentPage().toStdString()).string()));
  // The page is opened only when the anchor matches, and must itself hold the name: an anchor the
  // page lacks does not count.
  return w->currentAnchor() == topic && f.open(QIODevice::ReadOnly) &&
         QString::fromUtf8(f.readAll()).contains("name=\"" + topic + "\"");
}

inline void click(CBaseDialog* d, int id) {
  auto* b = qobject_cast<QAbstractButton*>(d->control(id));
  // ASSERT leaves only this function; the calling test goes on.
  ASSERT_NE(b, nullptr) << id;
  QTest::mouseClick(b, Qt::LeftButton);
}

// A user without settings, made per test in the test output folder below
// `group`, with the messages and file dialogs answered by the test.
class ProgramTest : public ::testing::Test {
 protected:
  void makeFolders(const std::string& group) {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    // The name comes without its suite, so suites with equal test names need different groups.
    // What an earlier run left there is removed.
    root = fs::path(QS_TEST_OUT_DIR) / group / info->name();
    fs::remove_all(root);
    folders.program = (root / "program").string();
    folders.appData = (root / "home/.local/share").string();
    folders.documents = (root / "home/Documents").string();
    fs::create_directories(folders.appData);
    fs::create_directories(folders.documents);
    CRahmen::setSplashShown(false);
    CRahmen::forgetChosenSoundFile();
    // Keeps settings that follow the XDG convention out of the real user's home.
    qputenv("XDG_CONFIG_HOME", QByteArray::fromStdString((root / "home/.config").string()));
  }
  static void useCaptureSound() {
    replaceSoundServices(std::make_unique<CSoundServices>(
        std::make_shared<CCaptureSoundBackend>(), std::make_unique<CMidiRecordingBackend>()));
  }

  std::string writeWav(const std::string& name, bool stereo, int rate, double seconds) {
    const int n = static_cast<int>(rate * seconds);
    CWavePool l, r;
    for (CWavePool* p : {&l, &r}) {
      p->setSampleRate(rate);
      p->setSize(n);
    }
    for (int i = 0; i < n; ++i) {
      l[i] = static_cast<int16_t>(8000 * std::sin(2 * M_PI * 440.0 * i / rate));
      r[i] = static_cast<int16_t>(6000 * std::sin(2 * M_PI * 660.0 * i / rate));
    }
    std::string error;
    const std::string path = (root / name).string();
    // EXPECT, because ASSERT needs a function returning void. Without stereo the right pool is
    // filled but not passed on.
    EXPECT_EQ(saveWavePoolsToWaveFile(&l, stereo ? &r : nullptr, path, 1, error), 1) << error;
    return path;
  }
  // Gives an empty string when ffmpeg is missing or fails, so the caller has to check. Input from
  // /dev/null keeps ffmpeg from reading the terminal.
  std::string writeMp3(const std::string& name, double seconds) {
    const std::string path = (root / name).string();
    const std::string cmd = "ffmpeg -loglevel error -y -f lavfi -i sine=frequency=440:sample_rate=44100:duration=" +
                            std::to_string(seconds) + " -ac 2 '" + path + "' </dev/null";
    return std::system(cmd.c_str()) == 0 ? path : std::string();
  }
  bool shown(const std::string& part) const { return shownContains(messages, part); }

  fs::path root;
  CAppFolders folders;
  ScriptedMessageService messages;
  // Declared after messages and so destroyed before the service it refers to; the same holds for
  // dialogs and scopeD.
  ScopedMessageService scopeM{messages};
  ScriptedFileDialogService dialogs;
  ScopedFileDialogService scopeD{dialogs};
};

// The shell's fixture: a program folder with what the build puts there.
class AppFixture : public ProgramTest {
 protected:
  void SetUp() override {
    makeFolders("app");
    fs::create_directories(root / "program/Sound-Demo/Song");
    fs::create_directories(root / "program/Tutorial");
    fs::create_directories(root / "program/Filter");
    std::ofstream(root / "program/Sound-Demo/Song/a.txt") << "x";
    ASSERT_TRUE(writeProgramImages(QString::fromStdString(folders.program)));
    // fs::copy makes the last folder of its target but not the parents.
    fs::create_directories(root / "program/Doc");
    fs::copy(helpSource(), root / "program/Doc/qntSonolab-2-de", fs::copy_options::recursive);
    useCaptureSound();
  }
  void TearDown() override { replaceSoundServices(nullptr); }
  static fs::path helpSource() { return (fs::path(QS_TEST_DATA_DIR) / "../../../resources/help").lexically_normal(); }
  std::string configPath() const { return folders.user() + "/qntSonolab2.cfg"; }
};

// A fixture that runs the program itself and closes it without questions.
class RunningProgramTest : public ProgramTest {
 protected:
  void closeProgram() {
    if (app) {
      // With the flags cleared no document counts as modified when the frame closes, so no
      // question about saving needs an answer. A second call finds app empty and does nothing.
      for (CDocTemplate* t : app->getDocTemplates())
        for (CDocument* d : t->getDocuments()) d->SetModifiedFlag(false);
      app->frame()->close();
    }
    app.reset();
  }

  std::unique_ptr<CAnwendung> app;
  // Not owned and not touched by closeProgram; whoever creates app has to set it.
  CRahmen* frame = nullptr;
};

inline int visibleToolbars(CRahmen* f) {
  int n = 0;
  // isVisibleTo asks whether a bar would show along with the frame, so the count does not depend
  // on the frame being on screen.
  for (int i = 0; i < CRahmen::toolbarCount; ++i) n += f->toolbar(i)->isVisibleTo(f);
  return n;
}
