/*
 * Checks that a project whose stored content is gone can be opened with a renamed sound file, but
 * only after the user confirms that file in a dialog. The fixture creates a sound file, saves a
 * project made from it, empties the cache and renames the sound file, so that opening has to ask
 * for it. Scripted services hold the answers to the message and the file choice, and a callback
 * handles the modal dialog; all of these are set up before the open, which blocks until the dialog
 * is closed.
 */
#include "documents/ui/RecoveryFileDlg.h"

#include "audio/WavFile.h"
#include "audio/WavePool.h"
#include "documents/ContentCache.h"
#include "documents/DocServices.h"
#include "documents/SpektrumDok.h"
#include "framework/ui/tests/TestDriver.h"
#include "framework/ui/tests/TestImages.h"
#include "platform/Document.h"
#include "platform/FileDialogService.h"
#include "platform/MessageService.h"

#include <QAbstractButton>
#include <QDateTime>
#include <QFile>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

namespace fs = std::filesystem;

namespace {

// A project saved with its content in the cache, whose sound file the user
// later renamed: loading asks for it, and taking the renamed file asks once
// more, in "Wiederherstellungsdatei für Spektrum".
class RecoveryFileDlgTest : public ::testing::Test {
 protected:
  fs::path dir = fs::path(QS_TEST_OUT_DIR) / "recovery-file-dlg";
  fs::path cacheDir = dir / "cache";
  // Copied before SetUp changes the process-wide options, so TearDown can put the old values back
  // for the tests that follow.
  CDocOptions saved = docOptions();
  CWinApp app;
  // Each service stands before its scope object: members are destroyed in reverse order, so the
  // scope ends while its service still exists.
  ScriptedMessageService messages;
  ScopedMessageService scopeM{messages};
  ScriptedFileDialogService files;
  ScopedFileDialogService scopeF{files};
  fs::path project = dir / "Lied.fspec";
  fs::path renamed = dir / "moved" / "Umbenannt.wav";
  const QDateTime written = QDateTime::fromSecsSinceEpoch(1592222400);  // 15 June 2020, 12:00 UTC

  void SetUp() override {
    fs::remove_all(dir);
    fs::create_directories(cacheDir);
    fs::create_directories(renamed.parent_path());
    app.AddDocTemplate(std::make_unique<CMultiDocTemplate>(
        CSpektrumDok::kDocString, [] { return std::make_unique<CSpektrumDok>(); },
        [](CDocument*, bool) { return true; }));
    // The cache folder is set before the project is created, so the files deleted further down are
    // those of this test.
    docContentCache().setFolder(cacheDir.string());
    docOptions().showFirstFrame = nullptr;
    installRecoveryFileDlg();

    CWavePool l;
    l.setSampleRate(8000);
    l.setSize(8000);
    for (int i = 0; i < 8000; ++i) l[i] = static_cast<int16_t>(8000.0 * std::sin(2.0 * M_PI * 440.0 * i / 8000));
    std::string error;
    const std::string sound = (dir / "Lied.wav").string();
    ASSERT_EQ(saveWavePoolsToWaveFile(&l, nullptr, sound, 1, error), 1) << error;
    QFile file(QString::fromStdString(sound));
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    // The time is set after the samples are written, since a later write would replace it.
    ASSERT_TRUE(file.setFileTime(written, QFileDevice::FileModificationTime));
    file.close();
    CSpektrumDok* doc = newProjectFromSoundFile(sound, 0, true);
    ASSERT_NE(doc, nullptr) << (messages.shown().empty() ? "" : messages.shown()[0].text);
    ASSERT_EQ(doc->m_bContentOutside, 1);
    ASSERT_TRUE(doc->OnSaveDocument(project.string()));
    doc->OnCloseDocument();
    // The cache is gone and the sound file renamed.
    for (const auto& e : fs::directory_iterator(cacheDir)) fs::remove(e.path());
    // The file gets a new name and a new folder, so neither matches what the project recorded.
    fs::rename(sound, renamed);
  }
  void TearDown() override {
    docOptions() = saved;
    fs::remove_all(dir);
  }
};

TEST_F(RecoveryFileDlgTest, ARenamedSoundFileIsTakenOnlyAfterAsking) {
  // Cancelling comes first, so the second pass also shows that a refused open leaves the project
  // loadable.
  for (bool take : {false, true}) {
    SCOPED_TRACE(take);
    messages.clear();
    messages.answer(IDOK);  // "Bitte wählen Sie die Datei von Hand."
    files.answer(renamed.string());
    QStringList shown;
    bool readOnly = true;
    // An ASSERT in here leaves just the lambda, not the test.
    whenModal([&](QWidget* w) {
      auto* d = qobject_cast<CRecoveryFileDlg*>(w);
      ASSERT_NE(d, nullptr);
      EXPECT_EQ(d->windowTitle(), "Wiederherstellungsdatei für Spektrum");
      if (!take) saveTestImage(d->grab().toImage(), "RecoveryFileDlg");
      // The four fields in id order give the missing file's name and time, then the chosen file's
      // name and time.
      for (int id = 1000; id <= 1003; ++id) {
        auto* e = qobject_cast<QLineEdit*>(d->control(id));
        shown << e->text();
        readOnly = readOnly && e->isReadOnly();
      }
      qobject_cast<QAbstractButton*>(d->control(take ? IDOK : IDCANCEL))->click();
    });
    CSpektrumDok doc;
    EXPECT_EQ(doc.OnOpenDocument(project.string()), take);
    // The list stays empty if the dialog never came up, so this guards the indexing below.
    ASSERT_EQ(shown.size(), 4);
    EXPECT_EQ(shown[0], "Lied.wav");
    EXPECT_EQ(shown[2], "Umbenannt.wav");
    // Renaming kept the file's time: both show it as local time.
    const QString local = written.toLocalTime().toString("dd.MM.yyyy HH:mm:ss");
    EXPECT_EQ(shown[1], local);
    EXPECT_EQ(shown[3], local);
    EXPECT_TRUE(readOnly);
    ASSERT_EQ(messages.shown().size(), 1u) << messages.shown().back().text;
    EXPECT_NE(messages.shown()[0].text.find("' vom " + shown[1].toStdString() + "\n\nnicht finden."), std::string::npos)
        << messages.shown()[0].text;
    if (take) {
      // Accepting records the new name and folder, which differ from the saved project, hence the
      // modified state.
      EXPECT_EQ(doc.m_recoverySource.m_strFileName, "Umbenannt.wav");
      EXPECT_EQ(fs::path(doc.m_strRecoveryPath), renamed.parent_path());
      EXPECT_TRUE(doc.IsModified());
    }
  }
}

}  // namespace
