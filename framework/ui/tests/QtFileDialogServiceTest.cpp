/*
 * Drives the file dialog service through real Qt dialogs, and checks the filter conversion, the
 * German Qt texts and the wait cursor beside it. A dialog test first arms whenModal with an action
 * and only then calls promptFileName, which blocks until the dialog closes. The action runs from a
 * polling timer inside the dialog's own event loop, copies what the dialog shows into locals and
 * accepts or rejects it. The checks on those locals follow once the call has returned. Armed after
 * the call, the action would never run and the dialog would stay open.
 */
#include "framework/ui/QtFileDialogService.h"

#include "TestDriver.h"
#include "platform/Document.h"

#include <QFileDialog>
#include <QTranslator>

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <thread>

namespace fs = std::filesystem;

namespace {

TEST(QtFileDialogServiceTest, QtsOwnDialogTextsAreGerman) {
  QTranslator* t = installQtGermanTexts();
  ASSERT_NE(t, nullptr) << "qt6-translations-l10n is missing";
  EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Cancel"), QStringLiteral("Abbrechen"));
  EXPECT_EQ(QCoreApplication::translate("QFileDialog", "&Open"), QStringLiteral("&Öffnen"));
  // The test deletes the translator itself, so it first takes it out of the application; later
  // tests in this process then get Qt's texts without it.
  QCoreApplication::removeTranslator(t);
  delete t;
}

TEST(QtFileDialogServiceTest, FilterStringsBecomeQtNameFilters) {
  // Text and pattern alternate between the bars. The pattern *.* becomes *, because in Qt *.*
  // would leave out names without a dot.
  EXPECT_EQ(qtNameFilters("Spektrum-Dateien (*.fspec)|*.fspec|Alle Dateien (*.*)|*.*||"),
            (QStringList{"Spektrum-Dateien (*.fspec)", "Alle Dateien (*)"}));
  // Semicolons between patterns become the blanks Qt expects, and a single closing bar ends the
  // list as well as a double one.
  EXPECT_EQ(qtNameFilters("Alle quintor sonolab-Dateien (*.wavp;*.fspec)|*.wavp;*.fspec|"),
            QStringList{"Alle quintor sonolab-Dateien (*.wavp *.fspec)"});
  // A text without patterns in brackets gets them appended, and the blank after the semicolon adds
  // no empty pattern.
  EXPECT_EQ(qtNameFilters("Sounds|*.wav; *.mp3|"), QStringList{"Sounds (*.wav *.mp3)"});
  EXPECT_TRUE(qtNameFilters("").isEmpty());
}

// Gives each test an empty folder of its own, as a path and as a QString for comparing with what
// Qt reports, and a fresh service, so no last folder carries over from another test.
class QtFileDialogServiceDriven : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = fs::path(QS_TEST_OUT_DIR) /
          (std::string("QtFileDialogServiceTest") + "-" +
           ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // ctest runs every test in its own process at once: one folder each.
    fs::remove_all(dir);
    fs::create_directories(dir);
    folder = QString::fromStdString(dir.string());
  }
  fs::path dir;
  QString folder;
  QtFileDialogService service{false};
};

TEST_F(QtFileDialogServiceDriven, ASaveDialogShowsTheRequestAndAddsTheExtension) {
  FileDialogRequest req;
  req.title = "Speichern unter";
  // The full path is split by the dialog: its folder becomes the directory shown, its name the
  // proposed file.
  req.fileName = (dir / "Lied 1.fspec").string();
  req.defaultExt = "fspec";
  req.flags = OFN_HIDEREADONLY | OFN_PATHMUSTEXIST | OFN_OVERWRITEPROMPT;
  req.filter = "Spektrum-Dateien (*.fspec)|*.fspec|Alle Dateien (*.*)|*.*||";
  QString title, dirShown, filterShown;
  QStringList filters, proposed;
  bool saving = false, confirms = false;
  whenModal([&](QWidget* w) {
    auto* dlg = qobject_cast<QFileDialog*>(w);
    ASSERT_NE(dlg, nullptr);
    title = dlg->windowTitle();
    saving = dlg->acceptMode() == QFileDialog::AcceptSave;
    // Qt's option is the negative one: the overwrite prompt is on when DontConfirmOverwrite is
    // off.
    confirms = !dlg->testOption(QFileDialog::DontConfirmOverwrite);
    filters = dlg->nameFilters();
    filterShown = dlg->selectedNameFilter();
    dirShown = dlg->directory().absolutePath();
    proposed = dlg->selectedFiles();
    // Chosen without an extension, so the default one has to be added: Neu becomes Neu.fspec.
    dlg->selectFile(folder + "/Neu");
    // accept is protected in QFileDialog but public in QDialog; being virtual, the call through
    // the base still runs QFileDialog's version.
    static_cast<QDialog*>(dlg)->accept();  // QFileDialog's own accept
  });
  const auto r = service.promptFileName(req);
  ASSERT_TRUE(r.has_value());
  EXPECT_EQ(r->path, (dir / "Neu.fspec").string());
  // Filters count from 1, so this is the first of the two.
  EXPECT_EQ(r->filterIndex, 1);
  EXPECT_EQ(title, "Speichern unter");
  EXPECT_TRUE(saving);
  EXPECT_TRUE(confirms);
  EXPECT_EQ(filters, (QStringList{"Spektrum-Dateien (*.fspec)", "Alle Dateien (*)"}));
  EXPECT_EQ(filterShown, "Spektrum-Dateien (*.fspec)");
  EXPECT_EQ(dirShown, folder);
  EXPECT_EQ(proposed, QStringList{folder + "/Lied 1.fspec"});
}

TEST_F(QtFileDialogServiceDriven, AnOpenDialogAnswersTheChosenFilterAndCancelGivesNothing) {
  // The file must exist, or the open dialog would refuse the choice and stay open.
  std::ofstream((dir / "a.wavp").string()) << "x";
  FileDialogRequest req;
  req.openFileDialog = true;
  req.flags = OFN_FILEMUSTEXIST;
  req.initialFolder = dir.string();
  req.filter = "Wave-Pool-Dateien (*.wavp)|*.wavp|Spektrum-Dateien (*.fspec)|*.fspec||";
  // Preselects the second filter. The action then switches to the first, so the 1 expected below
  // can only come from the dialog and not from the request.
  req.filterIndex = 2;
  QString filterShown;
  whenModal([&](QWidget* w) {
    auto* dlg = qobject_cast<QFileDialog*>(w);
    ASSERT_NE(dlg, nullptr);
    filterShown = dlg->selectedNameFilter();
    dlg->selectNameFilter("Wave-Pool-Dateien (*.wavp)");
    dlg->selectFile(folder + "/a.wavp");
    static_cast<QDialog*>(dlg)->accept();  // QFileDialog's own accept
  });
  const auto r = service.promptFileName(req);
  ASSERT_TRUE(r.has_value());
  EXPECT_EQ(filterShown, "Spektrum-Dateien (*.fspec)");
  EXPECT_EQ(r->path, (dir / "a.wavp").string());
  EXPECT_EQ(r->filterIndex, 1);

  // Cancelled, asked from a worker: the dialog shows on the user-interface thread.
  whenModal([](QWidget* w) { static_cast<QDialog*>(w)->reject(); });
  // 0 means not answered yet, 1 a chosen file, 2 no file.
  std::atomic<int> answered{0};
  std::thread worker([&] { answered = service.promptFileName(req).has_value() ? 1 : 2; });
  // Events must be pumped before the join: the worker waits for a dialog that needs this thread's
  // event loop, so joining first would block both.
  EXPECT_TRUE(pumpUntil([&] { return answered != 0; }));
  worker.join();
  EXPECT_EQ(answered, 2);
}

// A dialog that names no folder opens in the default folder, later in the
// folder of the last file chosen; a named folder wins.
TEST_F(QtFileDialogServiceDriven, DialogsWithoutAFolderOpenInTheDefaultThenTheLastFolder) {
  fs::create_directories(dir / "Beispiele");
  fs::create_directories(dir / "Lieder");
  std::ofstream((dir / "Lieder/a.wav").string()) << "x";
  service.setDefaultFolder((dir / "Beispiele").string());
  FileDialogRequest req;
  req.openFileDialog = true;
  req.fileName = "";
  std::vector<QString> shownDirs;
  // Arms the reply to the next dialog: an empty name cancels, another is chosen. The name is
  // captured by value because the timer fires after this lambda has returned; shownDirs outlives
  // the dialogs and is captured by reference.
  auto answer = [&](const QString& chosen) {
    whenModal([&shownDirs, chosen](QWidget* w) {
      auto* dlg = qobject_cast<QFileDialog*>(w);
      ASSERT_NE(dlg, nullptr);
      shownDirs.push_back(dlg->directory().absolutePath());
      if (chosen.isEmpty()) return static_cast<QDialog*>(dlg)->reject();
      dlg->selectFile(chosen);
      static_cast<QDialog*>(dlg)->accept();
    });
  };
  answer({});
  EXPECT_FALSE(service.promptFileName(req).has_value());
  answer(folder + "/Lieder/a.wav");
  ASSERT_TRUE(service.promptFileName(req).has_value());
  answer({});
  service.promptFileName(req);
  req.initialFolder = dir.string();
  answer({});
  service.promptFileName(req);
  // The first dialog was cancelled, so the second still opens in Beispiele. Choosing Lieder/a.wav
  // there moves the third to Lieder, and the fourth follows its request's initialFolder.
  EXPECT_EQ(shownDirs, (std::vector<QString>{folder + "/Beispiele", folder + "/Beispiele", folder + "/Lieder", folder}));
}

TEST(QtWaitCursorTest, WaitCursorsShowQtsWaitCursorUntilTheLastEnds) {
  installQtWaitCursor();
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
  {
    CWaitCursor outer;
    ASSERT_NE(QApplication::overrideCursor(), nullptr);
    EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
    {
      CWaitCursor inner;
    }
    // The inner cursor has ended, but the outer one still holds the wait cursor.
    EXPECT_NE(QApplication::overrideCursor(), nullptr);
  }
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
  // Leaves an empty hook behind, so the setting does not carry over into later tests.
  setWaitCursorHook({});
}

}  // namespace
