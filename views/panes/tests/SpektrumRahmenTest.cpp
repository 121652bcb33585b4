/*
 * Checks the spectrum window's frame from outside: the sizes of its five panes, how they are
 * hidden, dragged and restored from a saved record, which keys reach the view, and how the window
 * closes. The SpektrumFrame tests get a finished window with a stereo project from the fixture,
 * change the frame or send it events and compare the pane sizes with what they expect. The
 * NewSpektrumWindow tests build their own main window, because they look at the moment of
 * creation: the command set, the first place and size, the title and the cascade.
 */
#include "SpektrumWindowFixture.h"

#include <QAction>
#include <QKeyEvent>
#include <QScrollBar>
#include <QSplitterHandle>

#include <memory>
#include <new>

#include "platform/MessageService.h"
#include "testsupport/AllocFailure.h"
#include "views/spectrum/SpectrumCommands.h"

namespace {

using SpektrumFrame = SpektrumWindow;
// Indexed by pane number. The first three are widths of columns in the top row, the last two are
// heights of the rows below it; 143 is the notation row.
constexpr std::array<int, 5> kDefaults{123, 120, 290, 143, 120};

TEST_F(SpektrumFrame, OpensWithTheDefaultPaneSizesAndTheViewTakesTheRest) {
  EXPECT_EQ(paneSizes(), kDefaults);
  const int handle = frame->topSplitter()->handleWidth();
  EXPECT_EQ(view->width(), frame->width() - 123 - 120 - 290 - 3 * handle);
  EXPECT_EQ(view->height(), frame->height() - 143 - 120 - 2 * handle);
  EXPECT_EQ(getSpektrumAnsicht(frame->getKlav()), view);
  EXPECT_EQ(view->getRegelung(), regelung);
  grab("SpektrumRahmen-default");
}

TEST_F(SpektrumFrame, ShowingAndHidingEachPaneMovesOnlyTheViewsShare) {
  for (int pane = 0; pane < 5; ++pane) {
    SCOPED_TRACE(pane);
    const QSize viewBefore = view->size();
    frame->showPane(pane, true);  // shown already: nothing
    EXPECT_EQ(paneSizes(), kDefaults);

    frame->showPane(pane, false);
    QApplication::processEvents();
    EXPECT_FALSE(frame->isPaneShown(pane));
    std::array<int, 5> expected = kDefaults;
    expected[size_t(pane)] = 0;
    EXPECT_EQ(paneSizes(), expected);
    // These two are rows below the top row, so the view gains height from them; the other three
    // stand beside it and give it width.
    if (pane == CSpektrumRahmen::paneNoten || pane == CSpektrumRahmen::paneKlav) {
      EXPECT_EQ(view->width(), viewBefore.width());
      // At least the pane's own size: the bar beside a hidden pane can go too and free a few
      // pixels more.
      EXPECT_GE(view->height(), viewBefore.height() + kDefaults[size_t(pane)]);
    } else {
      EXPECT_EQ(view->height(), viewBefore.height());
      EXPECT_GE(view->width(), viewBefore.width() + kDefaults[size_t(pane)]);
    }
    if (pane == 2) grab("SpektrumRahmen-right-pane-hidden");

    frame->showPane(pane, false);  // hidden already: nothing
    EXPECT_EQ(paneSizes(), expected);
    frame->showPane(pane, true);
    QApplication::processEvents();
    EXPECT_EQ(paneSizes(), kDefaults);
    EXPECT_EQ(view->size(), viewBefore);
  }
}

TEST_F(SpektrumFrame, HidingBothLowerRowsGivesTheirSpaceToTheTopRow) {
  const int top = frame->rowSplitter()->sizes()[0];
  frame->showPane(CSpektrumRahmen::paneNoten, false);
  frame->showPane(CSpektrumRahmen::paneKlav, false);
  EXPECT_GE(frame->rowSplitter()->sizes()[0], top + 143 + 120);
  frame->showPane(CSpektrumRahmen::paneKlav, true);
  frame->showPane(CSpektrumRahmen::paneNoten, true);
  EXPECT_EQ(paneSizes(), kDefaults);
  EXPECT_EQ(frame->rowSplitter()->sizes()[0], top);
}

TEST_F(SpektrumFrame, MaximisingAndRestoringKeepsTheSidePanes) {
  frame->setRightPaneWidth(250);
  frame->setBottomRowHeights(100, 80);
  const auto sizes = paneSizes();
  const QSize viewBefore = view->size();
  sub()->showMaximized();
  QApplication::processEvents();
  EXPECT_EQ(paneSizes(), sizes);
  EXPECT_GT(view->width(), viewBefore.width());
  grab("SpektrumRahmen-maximised");
  sub()->showNormal();
  QApplication::processEvents();
  EXPECT_EQ(paneSizes(), sizes);
  EXPECT_EQ(view->size(), viewBefore);
  sub()->resize(sub()->width() - 100, sub()->height() - 50);
  QApplication::processEvents();
  EXPECT_EQ(paneSizes(), sizes);
}

// Drags the bar under the top row by dy pixels with the mouse.
void dragRowBar(CSpektrumSplitter* rows, int dy) {
  // In a QSplitter handle(0) is the hidden one before the first widget; handle(1) is the bar
  // between the top row and the notation row.
  QSplitterHandle* bar = rows->handle(1);
  const QPoint p = bar->rect().center();
  QTest::mousePress(bar, Qt::LeftButton, {}, p);
  QTest::mouseMove(bar, p + QPoint(0, dy));
  QTest::mouseRelease(bar, Qt::LeftButton, {}, p + QPoint(0, dy));
  QApplication::processEvents();
}

TEST_F(SpektrumFrame, TheRowBarTakesSpaceFromTheNotationRowOnly) {
  const int top = frame->rowSplitter()->sizes()[0];
  dragRowBar(frame->rowSplitter(), 30);
  EXPECT_EQ(frame->rowSplitter()->sizes()[0], top + 30);
  EXPECT_EQ(frame->paneSize(CSpektrumRahmen::paneNoten), 143 - 30);
  EXPECT_EQ(frame->paneSize(CSpektrumRahmen::paneKlav), 120);

  dragRowBar(frame->rowSplitter(), -60);
  EXPECT_EQ(frame->paneSize(CSpektrumRahmen::paneNoten), 143 + 30);
  EXPECT_EQ(frame->paneSize(CSpektrumRahmen::paneKlav), 120);

  // Further than the notation row is high: it collapses and the bottom
  // row gives only the remainder.
  dragRowBar(frame->rowSplitter(), 200);
  // The bar stood at top - 30, so 200 more make top + 170. The notation row gives its 173 and the
  // bottom row the 27 still needed, which leaves it 93.
  EXPECT_EQ(frame->rowSplitter()->sizes()[0], top + 170);
  EXPECT_EQ(frame->paneSize(CSpektrumRahmen::paneNoten), 0);
  EXPECT_EQ(frame->paneSize(CSpektrumRahmen::paneKlav), 120 - 27);
}

TEST_F(SpektrumFrame, TheControlPaneNeverGrowsBeyond123) {
  setControlWidth(200);
  EXPECT_EQ(frame->paneSize(CSpektrumRahmen::paneRegelung), 123);
  setControlWidth(80);
  EXPECT_EQ(frame->paneSize(CSpektrumRahmen::paneRegelung), 80);
}

TEST_F(SpektrumFrame, FunctionKeysToggleThePanes) {
  // In the order of the pane numbers, so that one index serves for both. F4 stands for two panes,
  // and Shift tells them apart.
  const std::array<std::pair<int, Qt::KeyboardModifiers>, 5> keys{{{Qt::Key_F4, Qt::NoModifier},
                                                                    {Qt::Key_F4, Qt::ShiftModifier},
                                                                    {Qt::Key_F7, Qt::NoModifier},
                                                                    {Qt::Key_F5, Qt::NoModifier},
                                                                    {Qt::Key_F6, Qt::NoModifier}}};
  for (int pane = 0; pane < 5; ++pane) {
    SCOPED_TRACE(pane);
    QTest::keyClick(view, Qt::Key(keys[size_t(pane)].first), keys[size_t(pane)].second);
    EXPECT_FALSE(frame->isPaneShown(pane));
    QTest::keyClick(view, Qt::Key(keys[size_t(pane)].first), keys[size_t(pane)].second);
    EXPECT_TRUE(frame->isPaneShown(pane));
  }
}

TEST_F(SpektrumFrame, KeysReachTheViewBeforeTheShortcutsOfTheWindow) {
  // Counts the runs of the window's own action. Qt first sends the focus widget a
  // ShortcutOverride; if that is accepted, the key arrives as an ordinary key press and the
  // shortcut does not fire.
  int fired = 0;
  auto* shortcut = new QAction(&main);
  shortcut->setShortcut(QKeySequence(Qt::Key_Z));
  QObject::connect(shortcut, &QAction::triggered, [&] { ++fired; });
  main.addAction(shortcut);

  // A held key (auto-repeat) is no command of the view: the window's
  // shortcut handling gets it.
  QKeyEvent overrideRepeat(QEvent::ShortcutOverride, Qt::Key_Z, Qt::NoModifier, "z", true);
  QApplication::sendEvent(view, &overrideRepeat);
  EXPECT_FALSE(overrideRepeat.isAccepted());
  EXPECT_FALSE(view->model().m_zoomSlidersShown);

  QTest::keyClick(view, Qt::Key_Z);
  EXPECT_TRUE(view->model().m_zoomSlidersShown);
  EXPECT_EQ(fired, 0);

  // With a modifier the view leaves Z alone, the one its event carries even
  // when the keyboard no longer holds it.
  paneKeyModifiers = [] { return Qt::KeyboardModifiers(); };
  // The live keyboard now reports no modifier while the event below carries Ctrl, so a view that
  // asked the keyboard would take it for a plain Z. The flag goes back to false to make that
  // visible.
  view->model().m_zoomSlidersShown = false;
  shortcut->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Z));
  QTest::keyClick(view, Qt::Key_Z, Qt::ControlModifier);
  EXPECT_FALSE(view->model().m_zoomSlidersShown);
  EXPECT_EQ(fired, 1);
}

TEST_F(SpektrumFrame, KeysReachTheViewWhileAPaneControlHasTheFocus) {
  regelung->m_sliderTempo->setFocus();
  const int before = regelung->m_sliderTempo->value();
  QTest::keyClick(regelung->m_sliderTempo, Qt::Key_Z);
  EXPECT_TRUE(view->model().m_zoomSlidersShown);
  QTest::keyClick(regelung->m_sliderTempo, Qt::Key_Up);
  EXPECT_NE(regelung->m_sliderTempo->value(), before);
}

TEST_F(SpektrumFrame, ASavedLayoutIsAppliedThroughTheTemplate) {
  CSpektrumViewConf record;
  // Entries 2, 3 and 4 come back as the notation row's height, the width of paneRegelung and that
  // of paneSkala; the first two are not compared below. The right pane and the bottom row have
  // fields of their own.
  record.m_splitterSizes = {700, 400, 100, 110, 90};
  record.m_amplDiagrColWidth = 200;
  record.m_lowerRowsHeight = 60;
  CSpektrumDokTemplate::applyWindowRecord(*frame, record);
  QApplication::processEvents();
  EXPECT_EQ(frame->paneSize(CSpektrumRahmen::paneRegelung), 110);
  EXPECT_EQ(frame->paneSize(CSpektrumRahmen::paneSkala), 90);
  EXPECT_EQ(frame->paneSize(CSpektrumRahmen::paneAmplDiagr), 200);
  EXPECT_EQ(frame->paneSize(CSpektrumRahmen::paneNoten), 100);
  EXPECT_EQ(frame->paneSize(CSpektrumRahmen::paneKlav), 60);
}

TEST_F(SpektrumFrame, ClosingAnUnmodifiedProjectsWindowAsksNothing) {
  ScriptedMessageService messages;
  ScopedMessageService scope(messages);
  EXPECT_TRUE(sub()->close());  // unmodified: no question
  // Closing schedules the deletion, and no event loop runs here to carry it out. Sending the
  // deferred deletes by hand destroys the window, which the QPointer then reports as null.
  QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(messages.shown().empty());
  EXPECT_TRUE(subWindow.isNull());
}

TEST_F(SpektrumFrame, CancelKeepsTheWindowOfAModifiedProjectOpen) {
  ScriptedMessageService messages;
  ScopedMessageService scope(messages);
  doc->SetModifiedFlag(true);
  // The answer is laid in before the close that needs it, since the question comes up inside
  // close().
  messages.answer(IDCANCEL);
  EXPECT_FALSE(sub()->close());
  ASSERT_EQ(messages.shown().size(), 1u);
  EXPECT_EQ(messages.shown()[0].text, "Änderungen in Test speichern?");
  EXPECT_TRUE(sub()->isVisible());
  messages.answer(IDNO);
  EXPECT_TRUE(sub()->close());
  QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(subWindow.isNull());
  EXPECT_TRUE(doc->getViews().empty());
}

// The commands of the spectrum windows are made once for the main window's
// area and found again by name: a set whose making ran out of memory
// half-way is made anew by the next window, not taken as made.
TEST(NewSpektrumWindow, ACommandSetWhoseMakingFailedIsMadeAgain) {
  long failed = 0;
  // The number of the allocation that fails: 0 to 100 one by one, then in steps of 29 (129, 158
  // and so on). Each pass has its own main window and area, so no command set of the pass before
  // can be found.
  for (long i = 0;; i = i < 100 ? i + 1 : i + 29) {
    QMainWindow main;
    auto* area = new QMdiArea(&main);
    main.setCentralWidget(area);
    allocfail::outsideQtOnly(true);
    allocfail::failAt(i);
    try {
      spectrumCommandsOf(area);
    } catch (const std::bad_alloc&) {
    }
    // Read before disarm(). The second call below runs with the failure switched off, so it must
    // succeed whatever the first one left behind.
    const bool hit = allocfail::fired();
    allocfail::disarm();
    allocfail::outsideQtOnly(false);
    CSpectrumCommands* commands = spectrumCommandsOf(area);
    ASSERT_NE(commands, nullptr);
    // The last entry the set gets.
    EXPECT_NE(commands->action(40058), nullptr) << "allocation " << i;
    // No failure came, so i lies past the last allocation the making needs and a larger number
    // would test nothing new.
    if (!hit) break;
    ++failed;
  }
  EXPECT_GT(failed, 0);
}

TEST(NewSpektrumWindow, GetsItsRoomAndTheTopLeftOnceAHiddenAreaShows) {
  QMainWindow main;
  auto* area = new QMdiArea(&main);
  main.setCentralWidget(area);
  main.resize(1400, 900);
  auto* frame = static_cast<CSpektrumRahmen*>(createSpektrumFrame(nullptr, area));
  auto* sub = static_cast<QMdiSubWindow*>(frame->keyWindow());
  // Done while the main window is still hidden and the area does not have its final size, so place
  // and size have to be settled when it shows.
  frame->initialUpdate(nullptr, true);
  main.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&main));
  QApplication::processEvents();
  const QSize room = area->viewport()->size();
  EXPECT_EQ(sub->pos(), QPoint(0, 0));
  // Nine tenths, multiplied before dividing in whole pixels: a room 1395 wide gives 12555 / 10 =
  // 1255, whereas 9 / 10 first would be 0.
  EXPECT_EQ(sub->size(), QSize(room.width() * 9 / 10, room.height() * 9 / 10));
  EXPECT_EQ(area->horizontalScrollBar()->maximum(), 0);
}

TEST(NewSpektrumWindow, TheMainWindowNamesTheActiveOneAndGoesWithAllItsWindows) {
  auto main = std::make_unique<QMainWindow>();
  main->setWindowTitle("quintor sonolab 2.0");
  auto* area = new QMdiArea(main.get());
  main->setCentralWidget(area);
  main->resize(1000, 700);
  // Another kind of window before the spectrum window.
  QMdiSubWindow* other = area->addSubWindow(new QWidget);
  other->setWindowTitle("Pool");
  other->show();
  main->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(main.get()));
  CSpektrumDok doc;
  doc.SetTitle("Lied");
  auto* frame = static_cast<CSpektrumRahmen*>(createSpektrumFrame(&doc, area));
  frame->initialUpdate(&doc, true);
  area->setActiveSubWindow(static_cast<QMdiSubWindow*>(frame->keyWindow()));
  EXPECT_EQ(main->windowTitle().toStdString(), "quintor sonolab 2.0 - Lied");
  area->setActiveSubWindow(other);
  EXPECT_EQ(main->windowTitle().toStdString(), "quintor sonolab 2.0 - Pool");
  // The document outlives the main window here, so it lets go of the view before main.reset()
  // destroys it. No check follows the reset: the test passes when the area and both windows go
  // without a crash.
  doc.RemoveView(frame->getAnsicht());
  main.reset();
}

TEST(NewSpektrumWindow, LaterOnesCascadeInsideTheRoom) {
  QMainWindow main;
  auto* area = new QMdiArea(&main);
  main.setCentralWidget(area);
  main.resize(1400, 900);
  main.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&main));
  const QRect room(QPoint(0, 0), area->viewport()->size());
  std::vector<QPoint> places;
  for (int i = 0; i < 5; ++i) {
    auto* frame = static_cast<CSpektrumRahmen*>(createSpektrumFrame(nullptr, area));
    frame->initialUpdate(nullptr, true);
    QApplication::processEvents();
    const QRect r = frame->keyWindow()->geometry();
    EXPECT_TRUE(room.contains(r)) << i;
    places.push_back(r.topLeft());
  }
  EXPECT_EQ(places[0], QPoint(0, 0));
  EXPECT_GT(places[1].y(), 15);  // below the first one's title bar
  EXPECT_EQ(places[1].x(), places[1].y());
  EXPECT_NE(places[2], places[1]);
  // At nine tenths of the room's height a tenth, about 90 pixels at most, is left to step into.
  // Five windows use it up once, so the first and one later window stand at the origin.
  EXPECT_EQ(std::count(places.begin(), places.end(), QPoint(0, 0)), 2);  // room for a few steps, then over

  // In a room smaller than a window the title bars still stay apart.
  main.resize(700, 450);
  QApplication::processEvents();
  QPoint last(-1, -1);
  for (int i = 0; i < 2; ++i) {
    auto* frame = static_cast<CSpektrumRahmen*>(createSpektrumFrame(nullptr, area));
    frame->initialUpdate(nullptr, true);
    QApplication::processEvents();
    EXPECT_NE(frame->keyWindow()->pos(), last);
    last = frame->keyWindow()->pos();
  }
}

}  // namespace
