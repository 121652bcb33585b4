/*
 * Exercises a control for the harmony and rhythm bounds of a bar through simulated mouse input,
 * command ids and context menus, and checks the configuration, hits and signals that result. The
 * fixture puts a new control on a shown host window for each of its tests; its helpers turn beats
 * into pixels and replay hovers and drags. Commands act on the place last hovered, so a mouse move
 * has to come before them. Within a test, later expectations often build on the state that earlier
 * steps left.
 */
#include <gtest/gtest.h>

#include <QContextMenuEvent>
#include <QMenu>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include "analysis/ui/AccompHarmRhythmControl.h"
#include "analysis/ui/tests/MouseDriver.h"
#include "framework/ui/tests/TestImages.h"

namespace {

using Ctl = CAccompHarmRhythmControl;
// One row inside each zone: the harmony strip is 16 pixels high, and the rhythm areas lie below
// it.
constexpr int harmY = 8, rhythmY = 33;

// The control gets host as its parent but is a member here. Declared after host, it is destroyed
// first, so host does not try to delete it as a child.
struct AccompFixture : ::testing::Test {
  QWidget host;
  Ctl ctl;

  void SetUp() override {
    host.resize(330, 80);
    ctl.Create(CRect(0, 0, 302, 50), &host);
    host.show();
  }
  CAccompHarmRhythmConfig config() {
    CAccompHarmRhythmConfig c;
    ctl.getConfig(c);
    return c;
  }
  QPoint at(double beat, int y) { return {ctl.getBeatX(beat), y}; }
  // Replays a drag along one row in steps of 5 pixels, finer than a quarter beat, so that no snap
  // position is jumped over. Multiplying by step makes the loop condition work in both directions;
  // the last move lands exactly on the target.
  void drag(QPoint from, QPoint to) {
    mouseMove(&ctl, from);
    mousePress(&ctl, from);
    const int step = to.x() > from.x() ? 5 : -5;
    for (int x = from.x() + step; (to.x() - x) * step > 0; x += step)
      mouseMove(&ctl, {x, from.y()}, Qt::LeftButton);
    mouseMove(&ctl, to, Qt::LeftButton);
    mouseRelease(&ctl, to);
  }
  // Hovers the point and applies a command there.
  bool commandAt(QPoint p, unsigned id) {
    mouseMove(&ctl, p);
    return ctl.OnCommand(id);
  }
};

// Texts of the menu's items, enabled flag and checked flag, submenus by title.
QAction* findItem(QMenu* menu, const QString& text) {
  // Searches depth first. A submenu's title action matches before its entries are searched, so a
  // caller can find the submenu by its title and go on through menu().
  for (QAction* a : menu->actions()) {
    if (a->text() == text) return a;
    if (a->menu())
      if (QAction* sub = findItem(a->menu(), text)) return sub;
  }
  return nullptr;
}

// x = 95 lies close to beat 1.25 and snaps to it, while x = 2 would snap to the bar's start, which
// counts as no hover and reads -1.
TEST_F(AccompFixture, HoverSnapsToQuarterBeatsInsideTheBar) {
  EXPECT_EQ(ctl.getBeatX(2), 151);
  EXPECT_EQ(ctl.getHarmStripHeight(), 16);
  mouseMove(&ctl, {95, rhythmY});
  EXPECT_DOUBLE_EQ(ctl.getHover(), 1.25);
  EXPECT_EQ(ctl.getHitKind(), Ctl::hitArea);
  mouseMove(&ctl, {2, rhythmY});
  EXPECT_EQ(ctl.getHover(), -1.0);
  struct Case {
    QPoint p;
    int kind, index;
  };
  // The default bounds are 0, 2 and 4, so index 1 is the middle bound, and segments and areas
  // count from 0. Row 16, just below the harmony strip, hits nothing.
  for (const Case& c :
       {Case{at(2, harmY), Ctl::hitHarmBound, 1}, Case{at(2, rhythmY), Ctl::hitRhythmBound, 1},
        Case{at(3, harmY), Ctl::hitHarmSegment, 1}, Case{at(0.5, rhythmY), Ctl::hitArea, 0},
        Case{at(0, harmY), Ctl::hitHarmSegment, 0},  // no outer bound
        Case{at(4, rhythmY) - QPoint(1, 0), Ctl::hitArea, 1}, Case{{150, 16}, Ctl::hitNone, 0}}) {
    mouseMove(&ctl, c.p);
    EXPECT_EQ(ctl.getHitKind(), c.kind) << c.p.x() << "," << c.p.y();
    if (c.kind >= 0) {
      EXPECT_EQ(ctl.getHitIndex(), c.index);
    }
  }
}

// A harmony bound takes the rhythm bound at the same beat along, while a rhythm bound without a
// harmony bound moves alone. Targets beyond the bar show the limit: a quarter beat from the next
// bound, 0.25 on the left and 3.75 on the right.
TEST_F(AccompFixture, BoundsDragTogetherAndStopAQuarterBeforeTheirNeighbours) {
  QSignalSpy spy(&ctl, &Ctl::configNotify);
  drag(at(2, harmY), {-40, harmY});
  EXPECT_EQ(config().harmBounds, (std::vector<double>{0, 0.25, 4}));
  EXPECT_EQ(config().rhythmBounds, (std::vector<double>{0, 0.25, 4}));
  EXPECT_EQ(spy.count(), 7);  // 1.75 .. 0.25, one signal each

  mouseMove(&ctl, at(3, rhythmY));
  ASSERT_TRUE(ctl.OnCommand(Ctl::ID_NEW_RHYTHM_BOUND));
  drag(at(3, rhythmY), {400, rhythmY});  // a rhythm bound alone
  EXPECT_EQ(config().rhythmBounds, (std::vector<double>{0, 0.25, 3.75, 4}));
  EXPECT_EQ(config().harmBounds, (std::vector<double>{0, 0.25, 4}));
  // The neighbour is now the bound at 0.25, so the drag stops at 0.5.
  drag(at(3.75, rhythmY), at(0.25, rhythmY));
  EXPECT_EQ(config().rhythmBounds, (std::vector<double>{0, 0.25, 0.5, 4}));

  const std::vector<double> before = config().rhythmBounds;
  drag(at(4, rhythmY) - QPoint(1, 0), at(2, rhythmY));  // the last bound is no handle
  EXPECT_EQ(config().rhythmBounds, before);
}

// Bounds offer their deletion, free positions a new bound and rhythm areas their pattern entries.
// Where the hover snaps to an existing bound or the bar's start, the harmony strip yields a null
// menu instead of an empty one.
TEST_F(AccompFixture, ContextMenusFollowWhatIsHit) {
  struct Case {
    QPoint p;
    const char* item;  // null: no menu
    unsigned id;
  };
  const Case cases[] = {
      {at(2, harmY), "Teilung löschen", Ctl::ID_DELETE_HARM_BOUND},
      {at(2, rhythmY), "Teilung löschen", Ctl::ID_DELETE_RHYTHM_BOUND},
      {at(1.25, harmY), "Neue Teilung", Ctl::ID_NEW_HARM_BOUND},
      {at(2, harmY) + QPoint(5, 0), nullptr, 0},  // hover 2 is a bound already
      {{3, harmY}, nullptr, 0},                   // the bar's start
  };
  for (const Case& c : cases) {
    mouseMove(&ctl, c.p);
    std::unique_ptr<QMenu> menu = ctl.buildContextMenu();
    if (!c.item) {
      EXPECT_EQ(menu, nullptr) << c.p.x();
      continue;
    }
    ASSERT_NE(menu, nullptr);
    ASSERT_EQ(menu->actions().size(), 1);
    EXPECT_EQ(menu->actions()[0]->text(), QString::fromUtf8(c.item));
    EXPECT_EQ(menu->actions()[0]->data().toUInt(), c.id);
  }

  // An area's menu: its values checked, "Neue Teilung" only off the bounds.
  mouseMove(&ctl, at(1, rhythmY));
  std::unique_ptr<QMenu> menu = ctl.buildContextMenu();
  ASSERT_NE(menu, nullptr);
  // The search starts in the submenu, so an equal text in another submenu cannot be found instead.
  QAction* broken8 = findItem(findItem(menu.get(), "Akkorde, aufgebrochen")->menu(), "1 / 8");
  EXPECT_TRUE(broken8->isChecked());
  EXPECT_EQ(broken8->data().toUInt(), 50119u);
  EXPECT_TRUE(findItem(menu.get(), "Alle lauten Akkord-Töne")->isChecked());
  EXPECT_TRUE(findItem(menu.get(), "Nachklang bis zum nächsten Rhythmus-Bereich")->isChecked());
  EXPECT_FALSE(findItem(menu.get(), "höchster Ton")->isEnabled());  // special tones are off
  EXPECT_EQ(findItem(menu.get(), "Neue Teilung")->data().toUInt(), 50102u);

  // A rest greys its tone entries and the special tones.
  ASSERT_TRUE(ctl.OnCommand(Ctl::ID_REST));
  // Six pixels left of the bound still hits area 0, although the hover snaps to beat 2; this
  // separates the area hit from the hover position.
  mouseMove(&ctl, at(2, rhythmY) - QPoint(6, 0));
  menu = ctl.buildContextMenu();
  ASSERT_NE(menu, nullptr);
  EXPECT_TRUE(findItem(menu.get(), "Pause")->isChecked());
  EXPECT_FALSE(findItem(menu.get(), "Alle Akkord-Töne")->isEnabled());
  EXPECT_FALSE(findItem(menu.get(), "Spezielle Töne (Stimmengruppe)")->isEnabled());
  EXPECT_FALSE(findItem(menu.get(), "Ohne Nachklang")->isEnabled());
  EXPECT_EQ(findItem(menu.get(), "Neue Teilung"), nullptr);  // hover 2 is a bound
}

// Each row gives the complete expected pattern after its command, and the rows build on each
// other: the grid stays 32 after the broken-chord row because later commands leave it alone. The
// offset from the first grid id is the power of two, so + 4 gives 16 and + 5 gives 32.
TEST_F(AccompFixture, AreaCommandsSetThePatternByTheirIds) {
  const QPoint area0 = at(1, rhythmY);
  struct Case {
    unsigned id;
    int type, grid, selection, direction, sustain;
  };
  // Defaults: broken 8, selection 1, direction 0, sustain 1.
  const Case cases[] = {
      {Ctl::ID_REST, 0, 8, 1, 0, 1},
      {Ctl::ID_HELD, 1, 8, 1, 0, 1},
      {Ctl::ID_REPEATED_1 + 4, 2, 16, 1, 0, 1},
      {Ctl::ID_REPEATED_1, 2, 1, 1, 0, 1},
      {Ctl::ID_BROKEN_1 + 5, 3, 32, 1, 0, 1},
      {Ctl::ID_ALL_CHORD, 3, 32, 2, 0, 1},
      {Ctl::ID_ALL_LOUD, 3, 32, 0, 0, 1},
      {Ctl::ID_DOWN_UP, 3, 32, 0, 1, 1},
      {Ctl::ID_SUSTAIN_HARMONY, 3, 32, 0, 1, 2},
      {Ctl::ID_NO_SUSTAIN, 3, 32, 0, 1, 0},
  };
  QSignalSpy spy(&ctl, &Ctl::configNotify);
  for (const Case& c : cases) {
    ASSERT_TRUE(commandAt(area0, c.id)) << c.id;
    const CAccompPatternRecord p = config().rhythmAreas[0];
    EXPECT_EQ(p.type, c.type) << c.id;
    EXPECT_EQ(p.grid, c.grid) << c.id;
    EXPECT_EQ(p.toneSelection, c.selection) << c.id;
    EXPECT_EQ(p.brokenDirection, c.direction) << c.id;
    EXPECT_EQ(p.sustain, c.sustain) << c.id;
  }
  // One signal per command: each row changes the pattern and reports it once.
  EXPECT_EQ(spy.count(), static_cast<int>(std::size(cases)));
  EXPECT_EQ(config().rhythmAreas[1], CAccompPatternRecord());  // the other area stays
  EXPECT_FALSE(commandAt(area0, 50199));

  // Special tones: clearing the last set entry keeps the highest tone.
  ASSERT_TRUE(commandAt(area0, Ctl::ID_SPECIAL_ACTIVE));
  ASSERT_TRUE(commandAt(area0, Ctl::ID_SPECIAL_1 + 2));
  ASSERT_TRUE(commandAt(area0, Ctl::ID_SPECIAL_1));
  EXPECT_EQ(config().rhythmAreas[0].specialTones, (std::vector<int32_t>{0, 0, 1, 0}));
  // Entry 2 is the only one still set, so toggling it would leave none; entry 0 is set in its
  // place and the special tones stay active.
  ASSERT_TRUE(commandAt(area0, Ctl::ID_SPECIAL_1 + 2));
  EXPECT_EQ(config().rhythmAreas[0].specialTones, (std::vector<int32_t>{1, 0, 0, 0}));
  EXPECT_EQ(config().rhythmAreas[0].specialTonesActive, 1);

  // Bounds: a new harmony bound is a rhythm bound too; deleting the rhythm
  // bound takes the harmony bound with it.
  ASSERT_TRUE(commandAt(at(3, harmY), Ctl::ID_NEW_HARM_BOUND));
  EXPECT_EQ(config().harmBounds, (std::vector<double>{0, 2, 3, 4}));
  EXPECT_EQ(config().rhythmBounds, (std::vector<double>{0, 2, 3, 4}));
  ASSERT_TRUE(commandAt(at(3, rhythmY), Ctl::ID_DELETE_RHYTHM_BOUND));
  EXPECT_EQ(config().harmBounds, (std::vector<double>{0, 2, 4}));
  // The other way round the bounds are independent: deleting the harmony bound at 2 leaves the
  // rhythm bound there.
  ASSERT_TRUE(commandAt(at(2, harmY), Ctl::ID_DELETE_HARM_BOUND));
  EXPECT_EQ(config().harmBounds, (std::vector<double>{0, 4}));
  EXPECT_EQ(config().rhythmBounds, (std::vector<double>{0, 2, 4}));
  EXPECT_FALSE(commandAt(at(2, harmY), Ctl::ID_DELETE_HARM_BOUND));  // no bound left there
}

TEST_F(AccompFixture, ContextMenuChoiceAndTheClickThatClosesIt) {
  QSignalSpy spy(&ctl, &Ctl::configNotify);
  const QPoint p = at(1, rhythmY);
  mouseMove(&ctl, p);
  // The timer has to be armed before the event is sent: sendEvent returns only after the menu has
  // closed, so the keys must come from inside the menu's own event loop.
  QTimer::singleShot(20, [] {
    QWidget* popup = QApplication::activePopupWidget();
    ASSERT_NE(popup, nullptr);
    QTest::keyClick(popup, Qt::Key_Down);  // "Pause"
    QTest::keyClick(popup, Qt::Key_Return);
  });
  QContextMenuEvent e(QContextMenuEvent::Mouse, p, ctl.mapToGlobal(p));
  QApplication::sendEvent(&ctl, &e);
  EXPECT_EQ(config().rhythmAreas[0].type, CAccompPatternRecord::rest);
  EXPECT_EQ(spy.count(), 1);

  const QPoint bound = at(2, harmY);
  mouseMove(&ctl, bound);
  QTimer::singleShot(20,
                     [] { QTest::keyClick(QApplication::activePopupWidget(), Qt::Key_Escape); });
  QContextMenuEvent e2(QContextMenuEvent::Mouse, bound, ctl.mapToGlobal(bound));
  QApplication::sendEvent(&ctl, &e2);
  // The press after the menu closes lands on a bound, where it would normally start a drag, and
  // must not do so here.
  mousePress(&ctl, bound);
  EXPECT_FALSE(ctl.isDragging());
  mouseRelease(&ctl, bound);
}

TEST_F(AccompFixture, PatternsAreDrawnAsNotesInThreeLanes) {
  CAccompHarmRhythmConfig c;  // 4/4: areas 0..2 and 2..4
  c.rhythmAreas[0].type = CAccompPatternRecord::repeatedChords;
  c.rhythmAreas[0].grid = 8;
  c.rhythmAreas[1].grid = 16;  // broken
  // Splits the area from 2 to 4, so area 1 now covers beats 2 to 3 and area 2 beats 3 to 4.
  c.addRhythmBound(3);
  ctl.setConfig(c);
  const auto repeated = ctl.getAreaNotes(0);
  ASSERT_EQ(repeated.size(), 12u);  // two notes per beat over two beats, in each lane
  // Notes are inset from their time slots, 4 pixels at the start and 5 at the end, which leaves a
  // gap between neighbours.
  EXPECT_EQ(repeated[0].x0, ctl.getBeatX(0) + 4);
  EXPECT_EQ(repeated[0].x1, ctl.getBeatX(0.5) - 5);
  const auto broken = ctl.getAreaNotes(1);  // beat 2 to 3
  ASSERT_EQ(broken.size(), 4u);
  std::vector<int> lanes;
  for (const auto& n : broken) lanes.push_back(n.lane);
  // A broken chord plays one lane at a time, from the lowest lane 2 up to 0 and back; four
  // sixteenths fill the beat.
  EXPECT_EQ(lanes, (std::vector<int>{2, 1, 0, 1}));
  EXPECT_EQ(broken[0].sustainEnd, ctl.getBeatX(3) - 5);
  EXPECT_EQ(broken[3].sustainEnd, -1);  // the last note reaches the end itself

  c.rhythmAreas[0].specialTonesActive = 1;
  c.rhythmAreas[0].specialTones = {1, 0, 1, 0};
  c.rhythmAreas[2].type = CAccompPatternRecord::rest;
  c.rhythmAreas[1].toneSelection = 2;
  c.rhythmAreas[1].sustain = 2;
  ctl.setConfig(c);
  mouseMove(&ctl, at(1.5, harmY));
  QImage img = ctl.grab().toImage();
  saveTestImage(img, "accomp-control");
  // A note of the highest lane under the first beat's shading is purple.
  const int yLane0 = 16 + 3 + static_cast<int>(0.2708333 * (46 - 19));
  const QColor note = img.pixelColor((repeated[0].x0 + repeated[0].x1) / 2, yLane0);
  EXPECT_GT(note.red(), note.green() + 50);
  EXPECT_GT(note.blue(), note.green() + 50);
  // The rest shows its dark bar and nothing else in the middle lane.
  EXPECT_LT(img.pixelColor(ctl.getBeatX(3.5), 32).red(), 80);

  // Disabling clears the hit left by the last hover and also dulls the harmony strip, whose green
  // must fall below 200.
  ctl.setEnabled(false);
  img = ctl.grab().toImage();
  saveTestImage(img, "accomp-control-disabled");
  EXPECT_EQ(ctl.getHitKind(), Ctl::hitNone);
  EXPECT_LT(img.pixelColor(ctl.getBeatX(1), 8).green(), 200);
}

// A grid of 32 over a million beats would mean millions of notes in about 300 pixels. The control
// returns no notes for such an area and still paints. Two bounds enclose one area, hence the
// single pattern record.
TEST_F(AccompFixture, AHugeBarFromADamagedRecordStillPaints) {
  CAccompHarmRhythmConfig c;
  c.timeSig = {1000000, 1};
  c.harmBounds = c.rhythmBounds = {0, 1000000};
  c.rhythmAreas.assign(1, CAccompPatternRecord());
  c.rhythmAreas[0].grid = 32;
  ctl.setConfig(c);
  EXPECT_TRUE(ctl.getAreaNotes(0).empty());
  EXPECT_FALSE(ctl.grab().isNull());
}

// The statement runs in a child process, and its error output has to contain the message. The null
// parent makes Create end the program, so the fixture with its host is not used.
TEST(AccompHarmRhythmControlDeathTest, NeedsAParent) {
  EXPECT_DEATH(Ctl().Create(CRect(0, 0, 10, 10), nullptr),
               "CAccompHarmRhythmControl::Create - No parent window specified");
}

}  // namespace
