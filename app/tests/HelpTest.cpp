/*
 * Checks the help system from the mapping of help ids to topics up to the windows that show the
 * pages. Most tests start the application, ask for help by a menu command, a key, a click or a
 * direct call, and then compare the help window's page with the topic expected. Window 0 holds the
 * manual with its contents list, and the quick starts have windows of their own. Closing and
 * deleting windows is partly left to the event loop, so several tests process events before they
 * look at the result. The last test needs no application and works on a small menu bar of its own.
 */
#include "app/tests/AppFixture.h"
#include "app/HelpWnd.h"
#include "app/OptionDialogs.h"
#include "framework/ui/BaseDialog.h"

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QListWidget>
#include <QMdiArea>
#include <QPointer>
#include <QMenu>
#include <QMenuBar>
#include <QScreen>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextCursor>
#include <QTextDocument>

#include <cmath>
#include <set>
#include <string>
#include <vector>

namespace {
// Finds a menu command by the id in its action's data, going down through all submenus. An action
// that opens a submenu is never returned itself. The result is null if no menu has the id, and
// callers that trigger it directly rely on its being there. Do not ask for id 0: actions without
// data, such as separators, read as 0.
QAction* command(CRahmen* f, unsigned id) {
  std::vector<QMenu*> stack;
  for (QAction* a : f->menuBar()->actions())
    if (a->menu()) stack.push_back(a->menu());
  while (!stack.empty()) {
    QMenu* m = stack.back();
    stack.pop_back();
    for (QAction* a : m->actions()) {
      if (a->menu()) stack.push_back(a->menu());
      else if (a->data().toUInt() == id) return a;
    }
  }
  return nullptr;
}

// Clicks the page's link to href as a user does, at a point inside its text.
void clickLink(QTextBrowser* page, const QString& href) {
  // Goes through the document fragment by fragment; a fragment is a run of text in one character
  // format, so a link's text can be recognised by its format.
  for (QTextBlock b = page->document()->begin(); b.isValid(); b = b.next())
    for (auto it = b.begin(); !it.atEnd(); ++it) {
      const QTextFragment f = it.fragment();
      if (!f.charFormat().isAnchor() || f.charFormat().anchorHref() != href) continue;
      QTextCursor c(page->document());
      // The middle of the text keeps the click away from the link's edges.
      c.setPosition(f.position() + f.length() / 2);
      page->setTextCursor(c);
      // Must come before cursorRect(), whose result is in viewport coordinates and changes with
      // scrolling.
      page->ensureCursorVisible();
      const QPoint at = page->cursorRect(c).center();
      // Makes sure the point really hits the link. A failing ASSERT leaves only this helper, not
      // the test that called it.
      ASSERT_EQ(page->anchorAt(at), href);
      QTest::mouseClick(page->viewport(), Qt::LeftButton, {}, at);
      // Only the first link to href is clicked.
      return;
    }
  FAIL() << "no link to " << href.toStdString();
}

}  // namespace

TEST(HelpTopics, HelpIdsMapToTheirTopics) {
  // helpData is a base plus an id: 0x20000 for windows and dialogs, 0x10000 for commands. wavePool
  // says whether a wave pool is active, and an empty topic means there is no help for the id.
  struct Case {
    unsigned long helpData;
    bool wavePool;
    const char* topic;
  };
  // Some ids depend on the active document: 0x10000 + 40014 gives menu_pool_select_area with a
  // wave pool and menu_spec_select_area without. Ranges are checked at their ends: 600 and 649
  // belong to the cognition assistant, 650 no longer does.
  const Case cases[] = {
      {0x20000 + 465, false, "menu_opt_sound"},
      {0x20000 + 172, false, "ref_startDlg"},
      {0x20000 + 509, false, "ref_bar"},
      {0x20000 + 310, false, "tut_toneCognUse"},  // dialogs without a topic of their own
      {0x20000 + 484, false, "menu_spec_teppich_extrakt"},
      {0x20000 + 111, false, "ref_toneWindowVoiceMidi"},
      {0x20000 + 112, false, "ref_toneWindowWave"},
      {0x20000 + 600, false, "tut-toneCogn"},  // the cognition assistant's step pages
      {0x20000 + 649, true, "tut-toneCogn"},
      {0x20000 + 650, false, ""},
      {0x20000 + 486, false, "tut_playMouse"},
      {0x20000 + 179, true, "menu_pool_select_area"},
      {0x20000 + 179, false, "menu_spec_select_area"},
      {0x10000 + 40006, false, "menu_pool_edit_cut"},
      {0x10000 + 40014, true, "menu_pool_select_area"},
      {0x10000 + 40014, false, "menu_spec_select_area"},
      {0x10000 + 40713, false, "menu_spec_toene_extrakt"},  // context command -> 40060
      {0x10000 + 40704, true, "ref_poolSoundGen"},           // -> 40072
      {0x10000 + 57643, false, "menu_spec_edit_undo"},
      {0x10000 + 57669, false, "helpsystem"},
      {0x10000 + 59393, false, "tut_menuBars"},
      {0x10000 + 40215, false, "tut_menuBars"},
      {0x10000 + 40302, false, "tut-boxes"},
      {0x10000 + 40413, false, "menu_spec_tone_voice"},
      {0x10000 + 40530, false, "ref_poolBut_wave_ampl_draw"},
      {0x10000 + 40045, false, "menu_pool_view_x_s"},
      {0x10000 + 40055, false, ""},
      {0x20000 + 999, false, ""},
      {0x20000 + 104, false, ""},
      {42, false, ""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(CHelpSystem::topicOf(c.helpData, c.wavePool), c.topic) << std::hex << c.helpData;
}

TEST_F(AppFixture, HelpMenuShowsItsTopicsAndOneHelpWindowAtATime) {
  CAnwendung app(folders);
  ASSERT_TRUE(app.initInstance({}));
  CRahmen* f = app.frame();
  CHelpSystem* help = app.help();
  const fs::path pages = root / "program/Doc/qntSonolab-2-de";
  // A help path is the page folder, then '>' and the name of the window, here that of window 2.
  EXPECT_EQ(help->getHelpFilePath(2), pages.string() + ">quickstart2Wnd");
  struct Entry {
    unsigned id;
    const char* text;
    int window;
    const char* topic;
  };
  // Each entry names the window its command must open. Command 40178 is left out because it has
  // its own check below.
  const Entry entries[] = {
      {40176, "In&halt", 0, "qntSonolab-2-de"},
      {40177, "Schnellstart Notenerkennung (Song '&Go')", 1, "quickstart1"},
      {40179, "Schnellstart &Wave-Bearbeitung", 3, "quickstart3"},
      {40300, "Lehrgang &1: Noten- und Midi-Erkennung (ganzheitlich)", 0, "tut-toneCogn"},
      {40305, "Lehrgang &6: Spezielle Anwendungen", 0, "tut-misc"},
      {40180, "Sound-&Beispiele / Notenergebnisse", 0, "soundExamples_tab"},
      {40181, "&Videos ansehen", 0, "videos"},
  };
  for (const Entry& e : entries) {
    SCOPED_TRACE(e.id);
    QAction* a = command(f, e.id);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->text(), QString::fromUtf8(e.text));
    a->trigger();
    // Besides being open, the expected window must be the current one.
    EXPECT_EQ(help->getHelpWindow(), help->openWindow(e.window));
    EXPECT_TRUE(showsTopic(help->getHelpWindow(), e.topic, pages));
  }
  // Quick start 2 while the manual is open: the manual closes after the
  // quick start's window has appeared.
  command(f, 40176)->trigger();
  // Lets closings still pending from the entries above finish, so that the next steps start from a
  // settled state.
  QApplication::processEvents();
  ASSERT_NE(help->openWindow(0), nullptr);
  command(f, 40178)->trigger();
  // Directly after the command the manual must still be there, as it closes only later from the
  // event loop.
  EXPECT_NE(help->openWindow(0), nullptr);
  QApplication::processEvents();
  // processEvents() alone does not delete objects passed to deleteLater() here, so their deletion
  // is carried out explicitly.
  QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_EQ(help->openWindow(0), nullptr);
  ASSERT_NE(help->openWindow(2), nullptr);
  EXPECT_EQ(help->getHelpWindow()->currentPage(), "quickstart2.html");
  grab(help->openWindow(2), "help-quickstart2");

  // The topics the program's windows ask for are in the pages.
  for (const char* topic : {"introduction", "helpsystem", "helpsystem_arrange", "tut_menuBars",
                            "ref_startDlg", "menu_opt_sound", "menu_opt_transf", "menu_opt_misc",
                            "menu_pool_file", "menu_spec_edit_undo", "tut_newProject"}) {
    EXPECT_TRUE(help->showHelpTopic(0, CHelpSystem::showTopic, topic));
    EXPECT_TRUE(showsTopic(help->getHelpWindow(), topic, pages)) << topic;
  }
  // Other messages are allowed; only one that speaks of the help counts as a failure.
  EXPECT_TRUE(messages.shown().empty() || !shownContains(messages, "Hilfe"));
  f->close();
}

// Every help id the program can ask for, of windows, dialogs and commands,
// with a wave pool active and without, lands on a written page.
TEST_F(AppFixture, EveryHelpIdOpensAWrittenPage) {
  CAnwendung app(folders);
  ASSERT_TRUE(app.initInstance({}));
  CHelpSystem* help = app.help();
  const fs::path pages = root / "program/Doc/qntSonolab-2-de";
  std::vector<unsigned long> ids;
  // The ranges are wider than the ids in use. Ids without a topic give an empty text and are
  // skipped below.
  for (unsigned long r = 100; r <= 700; ++r) ids.push_back(0x20000 + r);
  for (unsigned long c = 40000; c <= 40800; ++c) ids.push_back(0x10000 + c);
  for (unsigned long c = 57600; c <= 57700; ++c) ids.push_back(0x10000 + c);
  ids.push_back(0x10000 + 59393);
  // Many ids share a topic, so the set has each page opened only once.
  std::set<std::string> topics;
  for (unsigned long id : ids)
    for (bool pool : {false, true}) {
      const std::string topic = CHelpSystem::topicOf(id, pool);
      if (!topic.empty()) topics.insert(topic);
    }
  // Guards against a mapping that returns next to nothing, with which the loop below would pass
  // without checking much.
  EXPECT_GT(topics.size(), 200u);
  for (const std::string& topic : topics) {
    EXPECT_TRUE(help->showHelpTopic(0, CHelpSystem::showTopic, topic)) << topic;
    EXPECT_TRUE(showsTopic(help->getHelpWindow(), QString::fromStdString(topic), pages)) << topic;
  }
  EXPECT_FALSE(shownContains(messages, "Hilfe"));
  app.frame()->close();
}

TEST_F(AppFixture, ContextHelpOfDialogsAndMissingTopics) {
  CAnwendung app(folders);
  ASSERT_TRUE(app.initInstance({}));
  CHelpSystem* help = app.help();
  const fs::path pages = root / "program/Doc/qntSonolab-2-de";
  // The dialog is never shown; the help request is made for it directly.
  CSoundOptionsDlg sound(CSoundOptions{}, {}, {}, false, app.frame());
  requestDialogHelp(&sound);
  EXPECT_TRUE(showsTopic(help->getHelpWindow(), "menu_opt_sound", pages));
  grab(help->getHelpWindow(), "help-context-sound-options");
  messages.clear();
  // This command has no topic, so the call must end in one message to the user.
  help->winHelp(0x10000 + 40055, CHelpSystem::helpContext);
  ASSERT_EQ(messages.shown().size(), 1u);
  EXPECT_EQ(messages.shown()[0].text, "Zu diesem Thema steht keine Hilfe zur Verfügung.");
  // Shift+F1, then a click on a toolbar button: that command's topic.
  command(app.frame(), 57669)->trigger();
  // The action found in the menu also leads to the toolbar button, because both share it.
  QWidget* open = app.frame()->toolbar(0)->widgetForAction(command(app.frame(), 57601));
  ASSERT_NE(open, nullptr);
  QTest::mouseClick(open, Qt::LeftButton);
  // In this mode the click asks for help on the button's command.
  EXPECT_TRUE(showsTopic(help->getHelpWindow(), "menu_spec_file", pages));
  // The keyword index.
  help->winHelp(0, CHelpSystem::helpIndex);
  EXPECT_EQ(help->getHelpWindow()->currentPage(), "stichwortverzeichnis.html");
  app.frame()->close();
}

TEST_F(AppFixture, ArrangingPutsTheHelpBesideTheProgram) {
  CAnwendung app(folders);
  ASSERT_TRUE(app.initInstance({}));
  CRahmen* f = app.frame();
  CHelpSystem* help = app.help();
  messages.clear();
  // Kept to show that a failed arrangement does not move the program's window.
  const QRect before = f->geometry();
  // No help window is open yet, so there is nothing to arrange: the call returns false and reports
  // why.
  EXPECT_FALSE(help->arrangeHelpWindow(-1));
  ASSERT_EQ(messages.shown().size(), 1u);
  EXPECT_EQ(messages.shown()[0].text, "Im Moment ist kein Hilfefenster geöffnet. Rufen Sie zunächst "
                                      "die Hilfe auf, und wählen Sie dann erneut dieses Kommando.");
  EXPECT_EQ(f->geometry(), before);

  ASSERT_TRUE(help->showHelpTopic(0, CHelpSystem::showTopic, "tut-boxes"));
  command(f, 40182)->trigger();
  const QRect work = f->screen()->availableGeometry();
  // The split lies at three quarters of the work area: with left 0 and width 1920 it is at 1440,
  // the program to its left and the help page to its right.
  const int split = work.left() + static_cast<int>(std::lround(work.width() * 0.75));
  EXPECT_FALSE(f->isMaximized());
  // The whole frames, title bars and borders, in the work area.
  CHelpWnd* w = help->openWindow(0);
  // If the platform drew no frame, both rectangles would be equal and the checks below would say
  // nothing about title bars and borders.
  ASSERT_NE(f->frameGeometry(), f->geometry()) << "the platform gave the window no frame";
  EXPECT_EQ(f->frameGeometry(), QRect(work.left(), work.top(), split - work.left(), work.height()));
  EXPECT_EQ(w->frameGeometry().top(), work.top());
  EXPECT_EQ(w->frameGeometry().right(), work.right());
  EXPECT_EQ(w->frameGeometry().bottom(), work.bottom());
  // The manual's page, not its contents pane, begins at the split.
  EXPECT_EQ(w->pagePane()->mapToGlobal(QPoint(0, 0)).x(), split);
  // Arranged again, the newer placement takes over and the windows keep
  // all they hold.
  std::vector<QPointer<QWidget>> parts;
  // A QPointer becomes null when its widget is deleted, so these show whether a child was lost in
  // the second arrangement.
  for (QWidget* x : {static_cast<QWidget*>(f), static_cast<QWidget*>(w)})
    for (QWidget* child : x->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) parts.emplace_back(child);
  command(f, 40182)->trigger();
  QApplication::processEvents();
  // Carries out pending deletions, so that a child already marked for deletion is also noticed.
  QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  for (const QPointer<QWidget>& part : parts) EXPECT_FALSE(part.isNull());
  ASSERT_NE(f->mdiArea(), nullptr);
  EXPECT_EQ(f->frameGeometry(), QRect(work.left(), work.top(), split - work.left(), work.height()));
  f->close();
}

// F1 in a modal dialog shows the dialog's topic, and the help window it
// opens takes clicks while the dialog stays open.
TEST_F(AppFixture, F1InAModalDialogShowsItsTopicBesideTheDialog) {
  CAnwendung app(folders);
  ASSERT_TRUE(app.initInstance({}));
  CHelpSystem* help = app.help();
  const fs::path pages = root / "program/Doc/qntSonolab-2-de";
  // Filled in while the dialog is open and checked after it has closed, so that a failure cannot
  // leave the dialog running.
  bool dialogTopic = false, stillModal = false;
  QString clickedPage, pageBefore;
  // Must be set up before OnOptionsSound(), which does not return until the dialog is closed.
  onModal<CSoundOptionsDlg>([&](CSoundOptionsDlg* d) {
    QWidget* focus = QApplication::focusWidget();
    // The key goes to the focused control, as it would for a user, and to the dialog itself if the
    // focus is elsewhere.
    QTest::keyClick(focus && focus->window() == d ? focus : d, Qt::Key_F1);
    CHelpWnd* w = help->getHelpWindow();
    dialogTopic = showsTopic(w, "menu_opt_sound", pages);
    // If the window or its contents list is missing, clickedPage stays empty and the check after
    // the dialog reports it.
    if (w && w->contentsPane() && w->contentsPane()->count() > 1) {
      pageBefore = w->currentPage();
      // A contents entry of another page, clicked through the window system.
      QListWidget* list = w->contentsPane();
      // Looks for the first entry that leads to another page, since clicking the current one would
      // prove nothing.
      int row = 0;
      while (row + 1 < list->count() && list->item(row)->data(Qt::UserRole).toString() == pageBefore) ++row;
      list->scrollToItem(list->item(row));
      // A long entry is wider than the pane: click its visible part.
      const QRect shown = list->visualItemRect(list->item(row)).intersected(list->viewport()->rect());
      // The click is sent to the window, so the point has to be in the window's coordinates, not
      // the list's.
      const QPoint at = list->viewport()->mapTo(w, shown.center());
      // A click sent straight to the widget would bypass the blocking by a modal dialog. Sent to
      // the window handle, it arrives only if the help window may take input.
      QTest::mouseClick(w->windowHandle(), Qt::LeftButton, {}, at);
      clickedPage = w->currentPage();
    }
    stillModal = QApplication::activeModalWidget() == d;
    // Ends the dialog's event loop; without it OnOptionsSound() would not return.
    d->reject();
  });
  app.frame()->OnOptionsSound();
  EXPECT_TRUE(dialogTopic);
  EXPECT_TRUE(stillModal);
  EXPECT_FALSE(clickedPage.isEmpty());
  EXPECT_NE(clickedPage.toStdString(), pageBefore.toStdString());
  app.frame()->close();
}

// A help window opens beside the program, below its menu bar and toolbars.
TEST_F(AppFixture, HelpOpensBelowTheMenuBarBesideTheProgram) {
  CAnwendung app(folders);
  ASSERT_TRUE(app.initInstance({}));
  CRahmen* f = app.frame();
  // Positions on screen are reliable only once the window is exposed.
  ASSERT_TRUE(QTest::qWaitForWindowExposed(f));
  ASSERT_TRUE(app.help()->showHelpTopic(0, CHelpSystem::showTopic, "tut-boxes"));
  CHelpWnd* w = app.help()->openWindow(0);
  ASSERT_NE(w, nullptr);
  // Both rectangles must be in screen coordinates to be compared.
  const QRect bar(f->menuBar()->mapToGlobal(QPoint(0, 0)), f->menuBar()->size());
  EXPECT_FALSE(w->frameGeometry().intersects(bar));
  // The MDI area starts below the toolbars, so this covers them as well as the menu bar.
  EXPECT_GE(w->geometry().top(), f->mdiArea()->mapToGlobal(QPoint(0, 0)).y());
  const QRect work = f->screen()->availableGeometry();
  const int split = work.left() + static_cast<int>(std::lround(work.width() * 0.75));
  // The same split as when arranging, measured at the page, not at the window's left edge.
  EXPECT_EQ(w->geometry().left() + w->pagePane()->mapTo(w, QPoint(0, 0)).x(), split);
  EXPECT_EQ(w->frameGeometry().right(), work.right());
  EXPECT_LE(w->frameGeometry().bottom(), work.bottom());
  f->close();
}

// The contents list marks the page shown, however it came: a Help menu
// entry, a link in the page, back and forward.
TEST_F(AppFixture, TheContentsFollowThePageShown) {
  CAnwendung app(folders);
  ASSERT_TRUE(app.initInstance({}));
  CRahmen* f = app.frame();
  command(f, 40176)->trigger();
  CHelpWnd* w = app.help()->openWindow(0);
  ASSERT_NE(w, nullptr);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(w));
  QTextBrowser* page = w->pagePane();
  QListWidget* list = w->contentsPane();
  // Returns the entry's text only if exactly one entry is selected and it is also the current one.
  // Otherwise it returns a count such as "0 marked", so a failed comparison shows what went wrong.
  auto marked = [&] {
    const QList<QListWidgetItem*> selected = list->selectedItems();
    return selected.size() == 1 && selected[0] == list->currentItem() ? selected[0]->text().toStdString()
                                                                        : std::to_string(selected.size()) + " marked";
  };
  // The contents page itself is no entry of the list.
  EXPECT_EQ(marked(), "0 marked");
  // Clicks the middle of the first entry as the list shows it.
  QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(0)).center());
  EXPECT_EQ(w->currentPage(), "start.html");
  EXPECT_EQ(marked(), "Programmstart, Willkommen und Dateien");

  command(f, 40181)->trigger();  // "Videos ansehen"
  EXPECT_EQ(w->currentPage(), "videos.html");
  EXPECT_EQ(marked(), "Videos");
  // The page was not chosen in the list here, so the mark has to follow from the page itself.
  clickLink(page, "tut-boxes.html");
  EXPECT_EQ(w->currentPage(), "tut-boxes.html");
  EXPECT_EQ(marked(), "Lehrgang 3: Wave-Bearbeitung mit Boxen");
  clickLink(page, "boxen.html#tut_onBoxes");
  // The link's "#tut_onBoxes" part is not included in currentPage().
  EXPECT_EQ(w->currentPage(), "boxen.html");
  EXPECT_EQ(marked(), "Boxen");

  // The history now ends in videos, tut-boxes, boxen. Two steps back reach videos, and one forward
  // returns to tut-boxes.
  const struct {
    Qt::Key key;
    const char* page;
    const char* entry;
  } steps[] = {{Qt::Key_Left, "tut-boxes.html", "Lehrgang 3: Wave-Bearbeitung mit Boxen"},
               {Qt::Key_Left, "videos.html", "Videos"},
               {Qt::Key_Right, "tut-boxes.html", "Lehrgang 3: Wave-Bearbeitung mit Boxen"}};
  for (const auto& s : steps) {
    QTest::keyClick(page, s.key, Qt::AltModifier);
    EXPECT_EQ(w->currentPage(), s.page);
    EXPECT_EQ(marked(), s.entry) << s.page;
  }
  grab(w, "help-contents-follow");
  // Going to the contents page must clear the old mark, as no entry stands for that page.
  clickLink(page, "qntSonolab-2-de.html");
  EXPECT_EQ(marked(), "0 marked");
  f->close();
}

TEST_F(AppFixture, HelpWithoutItsPagesReportsTheFailure) {
  // The pages go before the application starts, so it never finds them.
  fs::remove_all(root / "program/Doc");
  CAnwendung app(folders);
  ASSERT_TRUE(app.initInstance({}));
  messages.clear();
  EXPECT_FALSE(app.help()->showHelpTopic(1, CHelpSystem::showAndArrange, "quickstart1"));
  ASSERT_EQ(messages.shown().size(), 1u);
  EXPECT_EQ(messages.shown()[0].text, "Fehler beim Aufruf der Hilfe.");
  // A failed call must not leave an empty help window behind.
  EXPECT_EQ(app.help()->getHelpWindow(), nullptr);
  app.frame()->close();
}

TEST(HelpMenu, UnavailableEntriesAndTheirSeparatorsGo) {
  QMainWindow w;
  QMenu* extras = w.menuBar()->addMenu("&Extras");
  QMenu* options = extras->addMenu("&Optionen");
  // Stores the id in the action's data, where command() looks for it too.
  auto add = [](QMenu* m, unsigned id) { m->addAction(QString::number(id))->setData(id); };
  add(options, 40162);
  options->addSeparator();
  add(options, 40167);
  QMenu* file = w.menuBar()->addMenu("&Datei");
  add(file, 57600);
  file->addSeparator();
  add(file, 57601);
  // Takes 40167 and 57600 out. The first leaves a separator at the end of its menu and the second
  // one at the beginning, and both separators must go too, which leaves one action in each menu.
  removeUnavailableMenuItems(&w);
  ASSERT_EQ(options->actions().size(), 1);
  EXPECT_EQ(options->actions()[0]->data().toUInt(), 40162u);
  ASSERT_EQ(file->actions().size(), 1);
  EXPECT_EQ(file->actions()[0]->data().toUInt(), 57601u);
}
