#pragma once
// The shell's test fixture: a user without settings and a program folder
// with what the build puts there, made per test in the test output folder.
#include "app/Anwendung.h"
#include "app/ProgramImages.h"
#include "audio/SoundServices.h"
#include "platform/FileDialogService.h"
#include "platform/MessageService.h"

#include <QTest>
#include <QToolBar>
#include <QWidget>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace fs = std::filesystem;

inline void grab(QWidget* w, const std::string& name) {
  w->grab().save(QString::fromStdString(std::string(QS_TEST_OUT_DIR) + "/" + name + ".png"));
}

inline bool shownContains(const ScriptedMessageService& m, const std::string& part) {
  for (const auto& s : m.shown())
    if (s.text.find(part) != std::string::npos) return true;
  return false;
}

class AppFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    root = fs::path(QS_TEST_OUT_DIR) / "app" / info->name();
    fs::remove_all(root);
    folders.program = (root / "program").string();
    folders.appData = (root / "home/.local/share").string();
    folders.documents = (root / "home/Documents").string();
    fs::create_directories(root / "program/Sound-Demo/Song");
    fs::create_directories(root / "program/Tutorial");
    fs::create_directories(root / "program/Filter");
    std::ofstream(root / "program/Sound-Demo/Song/a.txt") << "x";
    ASSERT_TRUE(writeProgramImages(QString::fromStdString(folders.program)));
    fs::create_directories(root / "program/Doc");
    fs::copy(helpSource(), root / "program/Doc/qntSonolab-2-de", fs::copy_options::recursive);
    fs::create_directories(folders.appData);
    fs::create_directories(folders.documents);
    CRahmen::setSplashShown(false);
    qputenv("XDG_CONFIG_HOME", QByteArray::fromStdString((root / "home/.config").string()));
    replaceSoundServices(std::make_unique<CSoundServices>(
        std::make_shared<CCaptureSoundBackend>(), std::make_unique<CMidiRecordingBackend>()));
  }
  void TearDown() override { replaceSoundServices(nullptr); }
  static fs::path helpSource() { return (fs::path(QS_TEST_DATA_DIR) / "../../../resources/help").lexically_normal(); }
  std::string configPath() const { return folders.user() + "/qntSonolab2.cfg"; }

  fs::path root;
  CAppFolders folders;
  ScriptedMessageService messages;
  ScopedMessageService scopeM{messages};
  ScriptedFileDialogService dialogs;
  ScopedFileDialogService scopeD{dialogs};
};

inline int visibleToolbars(CRahmen* f) {
  int n = 0;
  for (int i = 0; i < CRahmen::toolbarCount; ++i) n += f->toolbar(i)->isVisibleTo(f);
  return n;
}
