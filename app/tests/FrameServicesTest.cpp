/*
 * Checks services of the main frame and the list of recently used files. The frame tests start a
 * CAnwendung on the fixture's folders, go on only if initInstance succeeds, and close the frame at
 * the end. Where views matter, RecordingView objects are added to a wave pool document by hand,
 * and the frame's calls then show up as recorded messages or as a count of dialogs run. The list
 * of recent files is tested both alone and through the File menu, which gets its entries from the
 * saved list.
 */
#include "app/tests/AppFixture.h"
#include "app/RecentFiles.h"
#include "documents/WaveDok.h"
#include "framework/ui/tests/WaitFor.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QMenu>
#include <QSettings>

namespace {
// A view in a window of its own that records what reaches it.
class RecordingView : public QWidget, public CView, public CNotifyTarget {
 public:
  explicit RecordingView(QWidget* frame) : QWidget(frame) {}
  void OnUpdate(CView*, LPARAM, void*) override {}
  // The view is its own target, so whatever is sent to its notify target ends up in messages.
  CNotifyTarget* getNotifyTarget() override { return this; }
  // Posted and sent messages go into the same list at once, without an event loop, so a test sees
  // them in calling order but cannot tell the two kinds apart.
  void postMessage(unsigned msg, WPARAM, LPARAM) override { messages.push_back(msg); }
  LRESULT sendMessage(unsigned msg, WPARAM, LPARAM) override {
    messages.push_back(msg);
    return 0;
  }
  std::vector<unsigned> messages;
};

// Picks the entries by their dynamic property "recentFile", not by text or position; a separator
// is left out even if it carries the property.
QStringList recentEntriesOf(QMenu* file) {
  QStringList texts;
  for (QAction* a : file->actions())
    if (a->property("recentFile").isValid() && !a->isSeparator()) texts << a->text();
  return texts;
}
}  // namespace

TEST_F(AppFixture, StopAllSoundReachesEveryViewOfEveryDocument) {
  CAnwendung app(folders);
  ASSERT_TRUE(app.initInstance({}));
  QWidget frameA, frameB;
  // Declared after their frames, so these stack objects are destroyed first and a parent never
  // deletes them.
  RecordingView a(&frameA), b(&frameB);
  CDocument* pool = app.waveTemplate()->CreateNewDocument();
  ASSERT_NE(pool, nullptr);
  pool->AddView(&a);
  pool->AddView(&b);
  app.frame()->stopAllSound();
  // Comparing the whole list also catches a message that arrives twice.
  EXPECT_EQ(a.messages, std::vector<unsigned>{WM_APP + 15});
  EXPECT_EQ(b.messages, std::vector<unsigned>{WM_APP + 15});
  // The views die before app does, so they must leave the document first, or it would keep
  // pointers to destroyed objects.
  pool->RemoveView(&a);
  pool->RemoveView(&b);
  app.frame()->close();
}

TEST_F(AppFixture, NewWindowNoteOnlyOverAnotherWindowAndUntilSwitchedOff) {
  CAnwendung app(folders);
  ASSERT_TRUE(app.initInstance({}));
  CRahmen* f = app.frame();
  int shown = 0;
  bool tick = false;
  // Replaces the real dialog: counts the calls and returns tick as the user's "do not show again"
  // answer.
  f->runNewWindowDialog = [&] {
    ++shown;
    return tick;
  };
  QWidget oldFrame, newFrame;
  RecordingView oldView(&oldFrame), newView(&newFrame);
  CDocument* pool = app.waveTemplate()->CreateNewDocument();
  pool->AddView(&newView);
  newFrame.showMaximized();
  f->onNewWindowDlg(&newFrame);  // the only window: nothing covered
  EXPECT_EQ(shown, 0);
  // Now there is another window to cover, so only the missing maximised state can hold the note
  // back.
  pool->AddView(&oldView);
  newFrame.showNormal();
  f->onNewWindowDlg(&newFrame);  // not maximised
  EXPECT_EQ(shown, 0);
  newFrame.showMaximized();
  f->onNewWindowDlg(&newFrame);
  EXPECT_EQ(shown, 1);
  // The dialog returned false, so the hint stays enabled and the next call may show it again.
  EXPECT_EQ(f->config().misc.m_bHintOff[CMiscOptions::hintNewWindow], 0);
  tick = true;
  f->onNewWindowDlg(&newFrame);
  EXPECT_EQ(shown, 2);
  EXPECT_EQ(f->config().misc.m_bHintOff[CMiscOptions::hintNewWindow], 1);
  // Both window conditions still hold; only the stored option suppresses the note.
  f->onNewWindowDlg(&newFrame);  // switched off
  EXPECT_EQ(shown, 2);
  pool->RemoveView(&oldView);
  pool->RemoveView(&newView);
  f->close();
}

// Asked for while the work that opened the window still shows its progress
// dialog: the note waits until that dialog has gone.
TEST_F(AppFixture, NewWindowNoteWaitsForTheRunningProgressDialog) {
  CAnwendung app(folders);
  ASSERT_TRUE(app.initInstance({}));
  CRahmen* f = app.frame();
  int shown = 0;
  bool overModal = false;
  f->runNewWindowDialog = [&] {
    ++shown;
    overModal = QApplication::activeModalWidget() != nullptr;
    return false;
  };
  QWidget oldFrame, newFrame;
  RecordingView oldView(&oldFrame), newView(&newFrame);
  CDocument* pool = app.waveTemplate()->CreateNewDocument();
  pool->AddView(&oldView);
  pool->AddView(&newView);
  newFrame.showMaximized();
  // Stays at -1 if the callback never runs, which the check for 0 below then reports.
  int shownDuringWork = -1;
  QDialog progress(f);
  progress.setWindowTitle("Tonteppich");
  // Must be set up before exec(), which blocks until the callback accepts the dialog.
  onModal<QDialog>([&](QDialog* d) {
    f->onNewWindowDlg(&newFrame);
    // Gives a note that does not wait the chance to appear while the dialog is still open.
    QApplication::processEvents();
    shownDuringWork = shown;
    d->accept();
  });
  progress.exec();
  EXPECT_EQ(shownDuringWork, 0);
  // The note comes later from the event loop, so the test waits for the count instead of reading
  // it once.
  QS_WAIT_EQ(shown, 1);
  EXPECT_FALSE(overModal);
  pool->RemoveView(&oldView);
  pool->RemoveView(&newView);
  f->close();
}

TEST_F(AppFixture, HelpSwitchTimerFollowsItsOption) {
  CAnwendung app(folders);
  ASSERT_TRUE(app.initInstance({}));
  CRahmen* f = app.frame();
  EXPECT_TRUE(f->helpSwitchTimerRunning());  // on by default
  f->config().misc.m_bHelpSwitchByMouse = 0;
  // The changed option is applied by this call: with the option off it also stops a timer that is
  // already running.
  f->startHelpSwitchTimer();
  EXPECT_FALSE(f->helpSwitchTimerRunning());
  f->config().misc.m_bHelpSwitchByMouse = 1;
  f->startHelpSwitchTimer();
  EXPECT_TRUE(f->helpSwitchTimerRunning());
  EXPECT_TRUE(f->clipboards.tones.empty());
  EXPECT_EQ(f->clipboards.wave.m_hasContent, 0);
  f->close();
  EXPECT_FALSE(f->helpSwitchTimerRunning());
}

// After ten additions songs 9 to 2 remain. Adding song5 again moves it to the front, giving 5, 9,
// 8, 7, 6, 4, 3, 2, and the spelling with "/./" counts as the same file.
TEST(RecentFiles, NewestFirstWithoutDuplicatesAtMostEight) {
  CRecentFileList list;
  for (int i = 0; i < 10; ++i) list.add(QString("/music/song%1.fspec").arg(i));
  list.add("/music/song5.fspec");
  list.add("/music/./song5.fspec");
  ASSERT_EQ(list.entries().size(), 8);
  EXPECT_EQ(list.entries()[0], "/music/song5.fspec");
  EXPECT_EQ(list.entries()[1], "/music/song9.fspec");
  EXPECT_EQ(list.entries().count("/music/song5.fspec"), 1);
  EXPECT_FALSE(list.entries().contains("/music/song0.fspec"));
  list.remove(0);
  // An index past the end leaves the list unchanged.
  list.remove(99);
  EXPECT_EQ(list.entries()[0], "/music/song9.fspec");

  EXPECT_EQ(CRecentFileList::menuText(0, "/a/b.fspec"), "&1 /a/b.fspec");
  // The index counts from 0 and the shown number from 1. An ampersand in the path is doubled, or
  // the menu would take it for a mnemonic.
  EXPECT_EQ(CRecentFileList::menuText(2, "/Rock & Roll/b.fspec"), "&3 /Rock && Roll/b.fspec");
  // 98 characters long: the shortened text keeps the beginning and the whole file name and, with
  // its "&8 " prefix, stays within 64.
  const QString longPath = "/" + QString(80, 'x') + "/final take.fspec";
  const QString shortened = CRecentFileList::menuText(7, longPath);
  EXPECT_TRUE(shortened.startsWith("&8 /xxx"));
  EXPECT_TRUE(shortened.endsWith(".../final take.fspec"));
  EXPECT_LE(shortened.size(), 64);
}

TEST_F(AppFixture, RecentFilesShowInTheFileMenuAndAMissingOneLeaves) {
  {
    // Saved before the application exists, so that it finds the list at its start; the entry added
    // last comes first in the menu.
    CRecentFileList stored;
    stored.add(QString::fromStdString((root / "gone.wavp").string()));
    stored.add(QString::fromStdString((root / "other.fspec").string()));
    stored.save();
  }
  CAnwendung app(folders);
  ASSERT_TRUE(app.initInstance({}));
  QMenu* file = app.frame()->menu(0);
  // Stands for opening the menu, which is when the entries are filled in.
  emit file->aboutToShow();
  const QStringList texts = recentEntriesOf(file);
  ASSERT_EQ(texts.size(), 2);
  EXPECT_TRUE(texts[0].startsWith("&1 ") && texts[0].endsWith("other.fspec"));
  // The list stands between a separator and the one before "Beenden".
  const QList<QAction*> actions = file->actions();
  ASSERT_EQ(actions.last()->objectName(), "cmd57665");
  EXPECT_TRUE(actions[actions.size() - 2]->isSeparator());
  // With two entries the menu ends in separator, entry, entry, separator, "Beenden", which puts
  // the first separator fifth from the end.
  EXPECT_TRUE(actions[actions.size() - 5]->isSeparator());
  // Showing the menu again does not repeat the entries.
  emit file->aboutToShow();
  EXPECT_EQ(recentEntriesOf(file).size(), 2);

  // Cleared so that a message found below comes from triggering the missing file.
  messages.clear();
  for (QAction* a : file->actions())
    if (a->text().endsWith("gone.wavp")) a->trigger();
  EXPECT_FALSE(messages.shown().empty());
  ASSERT_EQ(app.recentFiles().entries().size(), 1);
  // A list loaded afresh shows that the removal was also saved, not just made in memory.
  CRecentFileList reloaded;
  reloaded.load();
  EXPECT_EQ(reloaded.entries(), app.recentFiles().entries());
  app.frame()->close();
}

TEST_F(AppFixture, ProjectsAndWavePoolsShareFileOpen) {
  CAnwendung app(folders);
  ASSERT_TRUE(app.initInstance({}));
  const auto templates = app.getDocTemplates();
  ASSERT_EQ(templates.size(), 2u);
  EXPECT_EQ(templates[0]->getFilterExt(), ".wavp");
  EXPECT_EQ(templates[1], app.spectrumTemplate());
  EXPECT_EQ(templates[1]->getFilterExt(), ".fspec");
  // Prepared before the call, so the file dialog returns at once and leaves its request to be
  // examined.
  dialogs.answerCancel();
  app.onFileOpen();
  ASSERT_EQ(dialogs.requests().size(), 1u);
  // The combined filter names the extensions in the order of the templates.
  EXPECT_NE(dialogs.requests()[0].filter.find("Alle quintor sonolab-Dateien (*.wavp;*.fspec)|"),
            std::string::npos);
  app.frame()->close();
}
