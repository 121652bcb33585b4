/*
 * Drives a beat bar control with made mouse, key and command events, then checks the bounds it
 * reports, the signals it sends and the pixels it paints. The fixture holds one control on a shown
 * host, and its helpers turn beats into pixels through the control itself, so the tests can speak
 * in beats. Menus and commands take no position: they act on where the mouse last moved, so a move
 * has to come before them. Results are read back through the config.
 */
#include <gtest/gtest.h>

#include <QContextMenuEvent>
#include <QMenu>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include "analysis/ui/BassBeatAreaControl.h"
#include "analysis/ui/tests/MouseDriver.h"
#include "framework/ui/tests/TestImages.h"

namespace {

// The colour under the soft shading that ends each beat.
bool nearColour(const QImage& img, QPoint p, QColor c) {
  const QColor got = img.pixelColor(p);
  return std::abs(got.red() - c.red()) <= 8 && std::abs(got.green() - c.green()) <= 8 &&
         std::abs(got.blue() - c.blue()) <= 8;
}

struct BassBeatFixture : ::testing::Test {
  // Declared before ctl so that ctl is destroyed first: a Qt parent deletes the children it still
  // has, and ctl is a member, not a heap object.
  QWidget host;
  CBassBeatAreaControl ctl;

  void SetUp() override {
    host.resize(320, 80);
    ctl.Create(CRect(0, 0, 300, 50), &host, 0);
    host.show();
  }
  std::vector<double> bounds() {
    CBassBeatAreaConfig c;
    ctl.getConfig(c);
    return c.bounds;
  }
  // Starts from a fresh config, so every setting other than the bounds goes back to its default as
  // well.
  void setBounds(std::vector<double> b) {
    CBassBeatAreaConfig c;
    c.bounds = std::move(b);
    ctl.setConfig(c);
  }
  QPoint at(double beat) { return {ctl.getBeatX(beat), 25}; }
  // A drag as the mouse makes it: through every 5th pixel on the way.
  void drag(QPoint from, QPoint to) {
    mouseMove(&ctl, from);
    mousePress(&ctl, from);
    const int step = to.x() > from.x() ? 5 : -5;
    // The product stays positive until x reaches the target, in either direction: from 150 to -50
    // the step is -5 and the loop ends at x = -50, which the move after it delivers. With equal
    // ends the loop does not run.
    for (int x = from.x() + step; (to.x() - x) * step > 0; x += step)
      mouseMove(&ctl, {x, from.y()}, Qt::LeftButton);
    mouseMove(&ctl, to, Qt::LeftButton);
    mouseRelease(&ctl, to);
  }
  // Opens the context menu where the mouse is and, once it shows, presses
  // the keys given (none: Escape closes it).
  void contextMenu(QPoint p, std::vector<int> keys) {
    // Armed before the event is sent, because the menu may hold sendEvent in its own event loop
    // until it closes. The assertion leaves only this lambda, not the test.
    QTimer::singleShot(20, [keys] {
      QWidget* popup = QApplication::activePopupWidget();
      ASSERT_NE(popup, nullptr);
      if (keys.empty()) QTest::keyClick(popup, Qt::Key_Escape);
      for (int k : keys) QTest::keyClick(popup, static_cast<Qt::Key>(k));
    });
    QContextMenuEvent e(QContextMenuEvent::Mouse, p, ctl.mapToGlobal(p));
    QApplication::sendEvent(&ctl, &e);
  }
};

TEST_F(BassBeatFixture, BeatsAndPixelsMapBothWays) {
  // The 4 beats span the 298 pixels from 1 to 299, so a beat is 74.5 pixels wide: beat 2 lies at 1
  // + 149 = 150.
  EXPECT_EQ(ctl.getBeatX(2), 150);
  EXPECT_DOUBLE_EQ(ctl.getXBeat(150), 2.0);
  EXPECT_EQ(ctl.getBeatX(0), 1);
  EXPECT_EQ(ctl.getBeatX(4), 299);
}

TEST_F(BassBeatFixture, InnerBoundsDragInQuarterBeatsUpToTheirNeighbours) {
  QSignalSpy spy(&ctl, &CBassBeatAreaControl::configNotify);
  drag(at(2), {-50, 25});
  EXPECT_EQ(bounds(), (std::vector<double>{0, 0.25, 4}));
  // A quarter beat is about 18.6 pixels, so the 5-pixel steps of drag() skip none and each of the
  // seven positions signals once. The bound stops a quarter before its neighbour although the
  // mouse goes on to -50.
  EXPECT_EQ(spy.count(), 7);  // 1.75 .. 0.25
  drag(at(0.25), {400, 25});
  EXPECT_EQ(bounds(), (std::vector<double>{0, 3.75, 4}));

  setBounds({0, 2, 4});
  spy.clear();
  mouseMove(&ctl, at(2));
  mousePress(&ctl, at(2));
  // 1.9 still snaps to 2 and 1.7 to 1.75, so neither changes anything; nor does the second 1.25.
  for (double beat : {1.9, 1.75, 1.7, 1.25, 1.25, 1.0}) mouseMove(&ctl, at(beat), Qt::LeftButton);
  mouseRelease(&ctl, at(1.0));
  EXPECT_EQ(bounds(), (std::vector<double>{0, 1, 4}));
  EXPECT_EQ(spy.count(), 3);  // 1.75, 1.25, 1: one signal per change

  // The outer bounds are no handles.
  for (double edge : {0.0, 4.0}) {
    mouseMove(&ctl, at(edge));
    EXPECT_NE(ctl.getHoverKind(), 0);
    drag(at(edge), at(2));
  }
  EXPECT_EQ(bounds(), (std::vector<double>{0, 1, 4}));
}

TEST_F(BassBeatFixture, ContextMenuOffersWhatFitsTheMousePosition) {
  struct Case {
    double beat;
    int dx;
    const char* item;  // null: no menu
  };
  const Case cases[] = {
      {2, 0, "Teilung löschen"},                   // on the bound
      {1.25, 0, "Neue Teilung"}, {2, 5, nullptr},  // hover beat 2 is a bound already
      {0, 2, nullptr},                             // the bar's start is no position
      {4, -2, nullptr},                            // nor its end
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.beat);
    mouseMove(&ctl, at(c.beat) + QPoint(c.dx, 0));
    std::unique_ptr<QMenu> menu = ctl.buildContextMenu();
    if (!c.item) {
      EXPECT_EQ(menu, nullptr);
      continue;
    }
    ASSERT_NE(menu, nullptr);
    ASSERT_EQ(menu->actions().size(), 1);
    EXPECT_EQ(menu->actions()[0]->text(), QString::fromUtf8(c.item));
  }
}

TEST_F(BassBeatFixture, CommandsChangeTheBoundsByTheirIds) {
  QSignalSpy spy(&ctl, &CBassBeatAreaControl::configNotify);
  mouseMove(&ctl, at(1.25));
  EXPECT_FALSE(ctl.OnCommand(CBassBeatAreaControl::ID_DELETE_BOUND));  // not over a bound
  EXPECT_TRUE(ctl.OnCommand(CBassBeatAreaControl::ID_NEW_BOUND));
  EXPECT_EQ(bounds(), (std::vector<double>{0, 1.25, 2, 4}));
  mouseMove(&ctl, at(2));
  EXPECT_TRUE(ctl.OnCommand(CBassBeatAreaControl::ID_DELETE_BOUND));
  EXPECT_EQ(bounds(), (std::vector<double>{0, 1.25, 4}));
  // The refused delete sent no signal; only the two commands that changed the bounds count.
  EXPECT_EQ(spy.count(), 2);

  // Through the real menu: "Neue Teilung" at 3 is chosen with the keyboard.
  mouseMove(&ctl, at(3));
  contextMenu(at(3), {Qt::Key_Down, Qt::Key_Return});
  EXPECT_EQ(bounds(), (std::vector<double>{0, 1.25, 3, 4}));
  EXPECT_EQ(spy.count(), 3);
}

TEST_F(BassBeatFixture, FirstClickAfterAMenuStartsNoDrag) {
  mouseMove(&ctl, at(2));
  contextMenu(at(2), {});
  // The first press after the menu is swallowed even though it hits a bound; the next one, after a
  // release and a move, drags again.
  mousePress(&ctl, at(2));
  EXPECT_FALSE(ctl.isDragging());
  mouseRelease(&ctl, at(2));
  mouseMove(&ctl, at(2));
  mousePress(&ctl, at(2));
  EXPECT_TRUE(ctl.isDragging());
  mouseRelease(&ctl, at(2));
}

TEST_F(BassBeatFixture, PaintsBoxesPerModeAndTheDisabledCover) {
  CBassBeatAreaConfig c;
  c.setPreset(7, 1, {4, 4});  // "Pop 1": 0, 1, 1.5, 2, 3, 3.5, 4
  ctl.setConfig(c);
  mouseMove(&ctl, at(2.5));
  QImage img = ctl.grab().toImage();
  saveTestImage(img, "bass-beat-area-control-mode0");
  EXPECT_EQ(rgbAt(img, 0, 0), 0x808080u);  // the frame
  // Late in a beat the shading has faded: the box colour shows.
  EXPECT_TRUE(nearColour(img, {ctl.getBeatX(1) - 8, 25}, QColor(200, 255, 255)));
  // The hovered area is darker, with the hover line at 2.5.
  const QColor hovered = img.pixelColor(ctl.getBeatX(3) - 5, 25);
  EXPECT_LT(hovered.green(), 235);
  EXPECT_LT(img.pixelColor(ctl.getBeatX(2.5), 25).green(), hovered.green());

  // Never shown: grab() renders the widget all the same. It also has to outlive the control
  // declared after it.
  QWidget host2;
  CBassBeatAreaControl other;
  other.Create(CRect(0, 0, 300, 50), &host2, 1);
  other.setConfig(c);
  img = other.grab().toImage();
  saveTestImage(img, "bass-beat-area-control-mode1");
  EXPECT_TRUE(nearColour(img, {other.getBeatX(1) - 8, 25}, QColor(255, 230, 120)));

  ctl.setEnabled(false);
  EXPECT_EQ(ctl.getHoverKind(), -1);
  img = ctl.grab().toImage();
  saveTestImage(img, "bass-beat-area-control-disabled");
  const QColor grey = img.pixelColor(ctl.getBeatX(1) - 4, 25);
  // The plain box colour has 200 in red, so a lower value shows that the cover lies over it.
  EXPECT_LT(grey.red(), 200);
}

TEST(BassBeatAreaControlDeathTest, NeedsAParent) {
  EXPECT_DEATH(CBassBeatAreaControl().Create(CRect(0, 0, 10, 10), nullptr, 0),
               "CBassBeatAreaControl::Create - No parent window specified");
}

}  // namespace
