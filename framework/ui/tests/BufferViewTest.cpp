/*
 * Drives the two buffered views through small subclasses that paint known shapes, then checks
 * scroll positions, notification counts and the pixels of a grab. The fixture shows a 200 x 150
 * view that scrolls and notifies by itself. Painting and slider moves may arrive through Qt's
 * event queue, so a test lets pending events run before it reads the draw counter or the last
 * drawn position. The two tests outside the fixture build their own view, because they look at its
 * buffers before the first resize.
 */
#include "framework/ui/BufferView.h"

#include "TestDriver.h"
#include "TestImages.h"

#include <QScrollBar>
#include <QTest>
#include <QWheelEvent>

#include <gtest/gtest.h>

namespace {

// Draws a red 10 x 10 square at the document point (20, 20) and a blue one
// through the pixel buffer at client (0, 0); records each call.
class TestScrollView : public CScrollBufferView {
 public:
  bool drawSomething = true;
  bool usePixels = false;
  int draws = 0;
  int notifies = 0;
  // Starts at a value that no clamped position can have, so a test cannot pass without a draw.
  QPoint lastScroll{-1, -1};

 protected:
  void OnDrawBuffer(CDC* dc, int sx, int sy) override {
    ++draws;
    lastScroll = QPoint(sx, sy);
    if (!drawSomething) return;
    dc->fillRect(QRect(20, 20, 10, 10), Qt::red);
    // The pixel buffer is null unless it was asked for and a resize has made it.
    if (usePixels && getDibBuffer()) {
      CPixelImage img;
      getDibBuffer()->getPixelImage(img);
      img.fillRect(0, 0, 4, 4, 0x0000FF);
    }
  }
  void OnScrollNotify() override { ++notifies; }
};

// Fills the client area white and frames it with pen 9; the frame shows up as blue in the corner
// pixels that the test reads.
class TestPlainView : public CBufferView {
 protected:
  void OnDrawBuffer(CDC* dc) override {
    dc->fillRect(rect(), Qt::white);
    CPenSel pen(dc, short(9));
    drawRectangle(dc, CRect(0, 0, width(), height()));
    pen.restore();
  }
};

class ScrollViewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    view.setOwnScrolling(true, true);
    view.setViewportMode(false);
    view.resize(200, 150);
    view.show();
    // The viewport has its final size and has been asked to paint once the window is exposed; the
    // scroll limits below depend on that size.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
  }
  // Delivers queued paint events, so that the counters include the repaint of an earlier move.
  void settle() { QApplication::processEvents(); }
  TestScrollView view;
};

TEST_F(ScrollViewTest, PageAndLineDefaultToTenths) {
  view.setScrollSizes(MM_TEXT, QSize(880, -500));
  // A tenth of the total, with the sign of the height dropped: 880 / 10 = 88 and 500 / 10 = 50.
  // The line is a tenth of the page, rounded down: 88 / 10 = 8.
  EXPECT_EQ(view.getPageSize(), QSize(88, 50));
  EXPECT_EQ(view.getLineSize(), QSize(8, 5));
  EXPECT_EQ(view.getTotalSize(), QSize(880, 500));
  EXPECT_EQ(view.getHorzScrollLimit(), 880 - view.viewport()->width());
}

TEST_F(ScrollViewTest, ScrollingClampsAndAMoveThatChangesNothingIsSilent) {
  view.setScrollSizes(MM_TEXT, QSize(1000, 800));
  settle();
  const int limitX = view.getHorzScrollLimit(), limitY = view.getVertScrollLimit();
  // With a limit of 0 the view could not move and the checks below would prove nothing.
  ASSERT_GT(limitX, 0);
  ASSERT_GT(limitY, 0);
  view.notifies = 0;
  EXPECT_TRUE(view.OnScrollBy(QSize(5000, 5000)));  // both bars: one notification
  EXPECT_EQ(view.getScrollPosition(), QPoint(limitX, limitY));
  EXPECT_EQ(view.notifies, 1);
  settle();
  // Taken after settling, so the repaint caused by the first move is already counted.
  const int draws = view.draws;
  EXPECT_FALSE(view.OnScrollBy(QSize(10, 10)));
  EXPECT_FALSE(view.OnScrollBy(QSize(0, 0)));
  settle();
  EXPECT_EQ(view.notifies, 1);
  EXPECT_EQ(view.draws, draws);  // not even repainted

  EXPECT_TRUE(view.OnScrollBy(QSize(-30, 0), false));  // would move, does not
  EXPECT_EQ(view.getScrollPosition().x(), limitX);

  view.scrollToPosition(QPoint(-50, 40));
  EXPECT_EQ(view.getScrollPosition(), QPoint(0, 40));
  view.scrollToPosition(QPoint(0, 40));  // no change, still a notification
  // One notification from the clamped move above and one from each of the two scrollToPosition
  // calls; the call with false added none.
  EXPECT_EQ(view.notifies, 3);
  settle();
  EXPECT_EQ(view.lastScroll, QPoint(0, 40));
}

TEST_F(ScrollViewTest, NotifyNeedsOwnScrolling) {
  view.setOwnScrolling(false, true);
  // The second argument asked for notifications, but without own scrolling the request has no
  // effect; the view still moves.
  EXPECT_FALSE(view.getNotify());
  view.setScrollSizes(MM_TEXT, QSize(1000, 800));
  view.notifies = 0;
  EXPECT_TRUE(view.OnScrollBy(QSize(10, 10)));
  EXPECT_EQ(view.notifies, 0);
}

TEST_F(ScrollViewTest, DraggingTheThumbBeyond65535) {
  // The range has to reach well past 80000 even after the viewport width is taken off, or the
  // position would be clamped.
  view.setScrollSizes(MM_TEXT, QSize(100000, 100));
  settle();
  view.notifies = 0;
  QScrollBar* bar = view.horizontalScrollBar();
  // Qt reports a new slider position as a drag while the slider is held down.
  bar->setSliderDown(true);
  bar->setSliderPosition(80000);  // as a drag does
  bar->setSliderDown(false);
  settle();
  EXPECT_EQ(view.getScrollPosition().x(), 80000);
  EXPECT_EQ(view.lastScroll.x(), 80000);
  EXPECT_GE(view.notifies, 1);
}

TEST_F(ScrollViewTest, BackgroundBufferAndViewportMode) {
  view.drawSomething = false;
  settle();
  const QImage empty = view.viewport()->grab().toImage();
  // Nothing is drawn, so the whole viewport shows the grey background.
  EXPECT_EQ(countColor(empty, 0xC0C0C0), empty.width() * empty.height());
  EXPECT_EQ(view.getDibBuffer(), nullptr);
  ASSERT_NE(view.getBuffer(), nullptr);
  EXPECT_EQ(view.getBuffer()->size(), view.viewport()->size());

  // Viewport mode: document coordinates; without: client coordinates.
  view.drawSomething = true;
  view.setScrollSizes(MM_TEXT, QSize(1000, 1000));
  view.scrollToPosition(QPoint(15, 15));
  view.setViewportMode(true);
  // Paints at once instead of queueing, so the grab follows the new mode without settling.
  view.viewport()->repaint();
  QImage img = view.viewport()->grab().toImage();
  saveTestImage(img, "ScrollBufferViewport");
  // The square at 20 is scrolled by 15 and appears at 20 - 15 = 5 in both directions.
  EXPECT_EQ(inkBox(img, 0xC0C0C0), QRect(5, 5, 10, 10));
  view.setViewportMode(false);
  view.viewport()->repaint();
  img = view.viewport()->grab().toImage();
  EXPECT_EQ(inkBox(img, 0xC0C0C0), QRect(20, 20, 10, 10));
}

TEST(ScrollViewDibTest, PixelBufferIsMadeAtResizeAndShownOpaque) {
  TestScrollView view;
  view.setOwnScrolling(true, false);
  // This is a request; the buffer itself waits for a size.
  view.setDibBuffer(true);
  EXPECT_EQ(view.getDibBuffer(), nullptr);  // before the first resize
  view.usePixels = true;
  view.setBackColor(RGB(255, 255, 255));
  view.resize(120, 90);
  view.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
  ASSERT_NE(view.getDibBuffer(), nullptr);
  EXPECT_EQ(view.getDibBuffer()->image().size(), view.viewport()->size());
  view.resize(160, 70);
  QApplication::processEvents();
  EXPECT_EQ(view.getDibBuffer()->image().size(), view.viewport()->size());
  const QImage img = view.viewport()->grab().toImage();
  saveTestImage(img, "ScrollBufferDib");
  EXPECT_EQ(rgbAt(img, 2, 2), 0x0000FFu);
  // The blue was written as 0x0000FF, without an alpha value, and must still come out opaque.
  EXPECT_EQ(img.pixelColor(2, 2).alpha(), 255);
  EXPECT_EQ(rgbAt(img, 25, 25), 0xFF0000u);
  // A point outside both shapes shows the background colour set above.
  EXPECT_EQ(rgbAt(img, 60, 50), 0xFFFFFFu);
}

TEST_F(ScrollViewTest, WheelScrollsUnlessShiftOrCtrlIsHeld) {
  view.setScrollSizes(MM_TEXT, QSize(100, 2000), QSize(0, 100), QSize(0, 10));
  settle();
  EXPECT_FALSE(view.doMouseWheel(Qt::ControlModifier, -120, QPoint()));
  EXPECT_FALSE(view.doMouseWheel(Qt::ShiftModifier, -120, QPoint()));
  EXPECT_EQ(view.getScrollPosition().y(), 0);
  EXPECT_TRUE(view.doMouseWheel(Qt::NoModifier, -120, QPoint()));
  // One notch of 120 moves by the system's number of lines: with 3 lines, 3 * 10 = 30.
  EXPECT_EQ(view.getScrollPosition().y(), QApplication::wheelScrollLines() * 10);
  EXPECT_TRUE(view.doMouseWheel(Qt::NoModifier, 120 * 20, QPoint()));
  EXPECT_EQ(view.getScrollPosition().y(), 0);
  EXPECT_TRUE(view.doMouseWheel(Qt::NoModifier, -120 * 20, QPoint()));  // at most a page
  // Twenty notches of 3 lines would be 600; the step is cut to the page of 100.
  EXPECT_EQ(view.getScrollPosition().y(), 100);
}

TEST_F(ScrollViewTest, ScaleToFitDisablesScrolling) {
  view.setScrollSizes(MM_TEXT, QSize(1000, 1000));
  view.scrollToPosition(QPoint(30, 30));
  view.setScaleToFitSize(QSize(1000, 1000));
  EXPECT_EQ(view.getMapMode(), MM_SCALETOFIT);
  // Entering this mode drops the old position of (30, 30) and leaves no range to scroll in.
  EXPECT_EQ(view.getScrollPosition(), QPoint(0, 0));
  EXPECT_FALSE(view.OnScrollBy(QSize(10, 10)));
  EXPECT_EQ(view.getHorzScrollLimit(), 0);
}

TEST(BufferViewTest, BufferHasTheClientSizeAndIsCopiedToTheScreen) {
  TestPlainView view;
  EXPECT_EQ(view.getBuffer(), nullptr);
  view.resize(50, 30);
  view.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
  ASSERT_NE(view.getBuffer(), nullptr);
  EXPECT_EQ(view.getBuffer()->size(), QSize(50, 30));
  const QImage img = view.grab().toImage();
  saveTestImage(img, "BufferView");
  EXPECT_EQ(rgbAt(img, 0, 0), 0x0000FFu);
  // The far corner of a 50 x 30 client area is (49, 29), so the frame must reach the last row and
  // column.
  EXPECT_EQ(rgbAt(img, 49, 29), 0x0000FFu);
  EXPECT_EQ(rgbAt(img, 25, 15), 0xFFFFFFu);
}

}  // namespace
