/*
 * Drives a shown CDiagramWindow and checks tick layout, area validation, item painting and mouse
 * zoom. The tests set an area, ask the window for pixel positions and then probe a grabbed picture
 * at those positions, so that geometry and painting are checked against each other. The pixel
 * numbers rest on the 400 x 300 size that the fixture sets. Each test gets a fresh fixture, so no
 * area, item or zoom history carries over to the next.
 */
#include "framework/ui/DiagramWindow.h"

#include "TestImages.h"

#include <QLabel>
#include <QMenu>
#include <QTest>

#include <gtest/gtest.h>

namespace {

constexpr unsigned kPlotBack = 0xFFFFC8;  // 0xC8FFFF as 0xRRGGBB
constexpr unsigned kMargin = 0xFFF0F0;

struct Diagram : ::testing::Test {
  void SetUp() override {
    win.resize(400, 300);
    win.setZoomHintSeconds(0.0);
    win.show();
    // A fatal failure here makes gtest skip the test body, so no test sends mouse events to a
    // window that never appeared.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&win));
  }
  QImage shot(const char* name) {
    // RGB32 has no real alpha channel, so pixels compare as plain 0xRRGGBB values.
    const QImage img = win.grab().toImage().convertToFormat(QImage::Format_RGB32);
    saveTestImage(img, name);
    return img;
  }
  CDiagramWindow win;
};

// A graph with a gap in the middle of the view 0..1.
class GapGraph : public CDiagramGraph {
 public:
  // A flat curve at 0.5 with no value strictly between 0.45 and 0.55: x = 0.3 and x = 0.7 lie on
  // it, x = 0.5 falls into the gap. Calls that pass noValue as the previous x are counted.
  double getValue(double x, double previousX) override {
    if (previousX == noValue) firstCalls++;
    return x > 0.45 && x < 0.55 ? noValue : 0.5;
  }
  int firstCalls = 0;
};

TEST_F(Diagram, TicksLabelsAndSubTicksOfRoundAreas) {
  const QString xt = "Zeit / s", yt = "Bewertung / %";
  win.setArea(0, 100, 0, 120, 0.15, &xt, &yt);
  ASSERT_TRUE(win.isValidView());
  // A step of 10 gives 100 / 10 + 1 = 11 ticks on x and 120 / 10 + 1 = 13 on y.
  EXPECT_EQ(win.getXTickPixels().size(), 11u);
  EXPECT_EQ(win.getYTickPixels().size(), 13u);
  EXPECT_EQ(win.getXLabels().front(), "0");
  EXPECT_EQ(win.getXLabels().back(), "100");
  EXPECT_EQ(win.getYLabels()[12], "120");
  // Sub ticks halve each step and include the main ticks: 2 * 10 + 1 = 21 and 2 * 12 + 1 = 25. An
  // even index therefore falls on a main tick, an odd one such as 7 between two of them.
  EXPECT_EQ(win.getXSubTickPixels().size(), 21u);
  EXPECT_EQ(win.getYSubTickPixels().size(), 25u);
  // Margin 0.15 of 300 = 45: plot 45..354 x 45..254.
  EXPECT_EQ(win.getPlotRect(), CRect(45, 45, 354, 254));
  // The plot's right and bottom are its last pixels (400 - 45 - 1 = 354), and round areas put the
  // outer ticks exactly on the edges.
  EXPECT_EQ(win.getXTickPixels().front(), 45);
  EXPECT_EQ(win.getXTickPixels().back(), 354);
  EXPECT_EQ(win.getYTickPixels().front(), 254);  // y grows upwards
  EXPECT_EQ(win.getYTickPixels().back(), 45);
  EXPECT_EQ(win.getXSubTickPixels()[2], win.getXTickPixels()[1]);
  const QImage img = shot("DiagramWindow");
  // Pixel (100, 100) is about x = 17.8, y = 88.4, clear of main and sub grid lines alike.
  EXPECT_EQ(rgbAt(img, 100, 100), kPlotBack);
  EXPECT_EQ(rgbAt(img, win.getXTickPixels()[3], 150), 0x808080u);     // main grid
  EXPECT_EQ(rgbAt(img, win.getXSubTickPixels()[7], 150), 0xC8C8C8u);  // sub grid
  EXPECT_EQ(rgbAt(img, 5, 5), kMargin);
  EXPECT_EQ(rgbAt(img, 0, 5), 0u);  // border
  // Labels below the plot, the y title in the right margin.
  EXPECT_GT(countColor(img.copy(0, 256, 400, 44), 0x000000u), 30);
  EXPECT_GT(countColor(img.copy(356, 45, 43, 210), 0x000000u), 20);
}

TEST_F(Diagram, TickStepsAndDecimals) {
  // The counts follow from the steps: 0..0.003 in steps of 0.0002 has 15 steps, so 16 ticks with
  // four decimals. For -0.3..1.7 the step 0.2 runs from -0.4 to 1.8, which makes 12 ticks.
  const struct {
    double min, max;
    int count;
    const char* first;
    const char* second;
  } cases[] = {
      {0, 1, 11, "0.0", "0.1"},
      {0, 0.003, 16, "0.0000", "0.0002"},
      {-0.3, 1.7, 12, "-0.4", "-0.2"},  // ticks enclose the view
      {1000, 5000, 9, "1000", "1500"},
  };
  for (const auto& c : cases) {
    win.setArea(c.min, c.max, 0, 1, -1.0, nullptr, nullptr);
    ASSERT_TRUE(win.isValidView()) << c.max;
    EXPECT_EQ(int(win.getXLabels().size()), c.count) << c.max;
    EXPECT_EQ(win.getXLabels()[0], c.first);
    EXPECT_EQ(win.getXLabels()[1], c.second);
    EXPECT_LE(win.getTickArea().xmin, c.min);
    EXPECT_GE(win.getTickArea().xmax, c.max);
  }
}

TEST_F(Diagram, InvalidAreasAndTinyWindowsShowTheMessage) {
  // In order: an empty span, a span of only 6e-13, an end at 1e12, reversed ends, and a span of
  // 1e-7 beside values near 1, which is too narrow relative to them.
  const struct {
    double xmin, xmax;
  } bad[] = {{1, 1}, {-1e-13, 5e-13}, {0, 1e12}, {2, 1}, {1, 1 + 1e-7}};
  for (const auto& b : bad) {
    win.setArea(b.xmin, b.xmax, 0, 1, -1.0, nullptr, nullptr);
    EXPECT_FALSE(win.isValidView()) << b.xmin << " " << b.xmax;
  }
  QImage img = shot("DiagramWindowInvalid");
  EXPECT_GT(countColor(img, 0xFF0000u), 20);  // red message text
  EXPECT_EQ(rgbAt(img, 5, 5), kMargin);

  // A valid area comes first, so that only the window's size can make the view invalid below. The
  // margin is 0.4 * 60 = 24 pixels on each side there.
  win.setArea(0, 1, 0, 1, 0.4, nullptr, nullptr);
  EXPECT_TRUE(win.isValidView());
  win.resize(60, 60);
  QApplication::processEvents();
  EXPECT_FALSE(win.isValidView());  // plot 24..35: narrower than 20
  win.resize(400, 300);
  QApplication::processEvents();
  // The area outlives the tiny size: growing the window makes the view valid again without another
  // setArea.
  EXPECT_TRUE(win.isValidView());
}

TEST_F(Diagram, ItemsGapsFarPointsAndBlendedRectangles) {
  win.setArea(0, 1, 0, 1, 0.1, nullptr, nullptr);
  auto* graph = new GapGraph;
  win.addItem(graph);
  // At more than 300 pixels per unit the end would lie beyond pixel 3e11, which no 32-bit
  // coordinate holds, so the line has to be cut before it is drawn.
  win.addItem(new CDiagramLine(RGB(0, 0, 255), 1, 0.5, 0.8, 1e9, 0.8));  // far to the right
  auto* rect = new CDiagramRect;
  rect->setRect(0.1, 0.1, 0.3, 0.3);
  rect->setFillColor(RGB(0, 0, 0));
  rect->setFillAlpha(128);
  rect->setFrameColor(RGB(0, 0, 0));
  win.addItem(rect);
  win.addItem(new CDiagramPoint(CDiagramPoint::circle, 5, RGB(0, 128, 0), 1, 0.8, 0.2));
  const QImage img = shot("DiagramWindowItems");
  // At least one, since the window may paint more than once before the check.
  EXPECT_GE(graph->firstCalls, 1);
  const int yGraph = win.yToPixel(0.5);
  EXPECT_EQ(rgbAt(img, win.xToPixel(0.3), yGraph), 0xFF0000u);
  EXPECT_EQ(rgbAt(img, win.xToPixel(0.7), yGraph), 0xFF0000u);
  EXPECT_NE(rgbAt(img, win.xToPixel(0.5), yGraph), 0xFF0000u);  // two curves
  // The far line reaches the plot's right edge; the margin hides the rest.
  const int yLine = win.yToPixel(0.8);
  EXPECT_EQ(rgbAt(img, win.getPlotRect().right - 1, yLine), 0x0000FFu);
  EXPECT_EQ(rgbAt(img, win.getPlotRect().right + 5, yLine), kMargin);
  // Half covered: background and grid both show through, darkened.
  const int gx = win.getXTickPixels()[2];  // x = 0.2, inside the rectangle
  const int yIn = win.yToPixel(0.15);
  const unsigned back = rgbAt(img, gx + 3, yIn), grid = rgbAt(img, gx, yIn);
  EXPECT_NE(back, grid);
  // Black at alpha 128 keeps 127 / 255 of what lies below: 200 becomes about 99.6 and the main
  // grid's 128 about 63.7. The low byte is 0xC8 in the plot background and in the sub grid's grey,
  // so either may lie at gx + 3.
  EXPECT_NEAR(int(back & 0xFF), 0xC8 / 2, 2);
  EXPECT_NEAR(int(grid & 0xFF), 0x80 / 2, 2);
  EXPECT_GT(countColor(img, 0x008000u), 10);  // the circle
  win.clearItems();
}

TEST_F(Diagram, ZoomWithRubberBandHistoryAndAspect) {
  win.setArea(0, 10, 0, 10, 0.1, nullptr, nullptr);
  win.enableZoom(true);
  win.enableAspectOption(true);
  QLabel pos;
  win.setPositionWindow(&pos);
  const CRect plot = win.getPlotRect();

  QTest::mouseMove(&win, QPoint(plot.left, plot.bottom));
  EXPECT_EQ(pos.text(), "Position: (0.00, 0.00)");  // 10 / 319 units per pixel: 2 decimals
  EXPECT_EQ(win.cursor().shape(), Qt::CrossCursor);
  QTest::mouseMove(&win, QPoint(3, 3));
  EXPECT_EQ(pos.text(), "Position: /");
  EXPECT_EQ(win.cursor().shape(), Qt::ArrowCursor);

  // Not when the 10 x 10 square leaves the plot.
  QTest::mousePress(&win, Qt::LeftButton, {}, QPoint(plot.right - 5, 100));
  // The smallest band covers the start pixel and nine more, so from right - 5 it would end at
  // right + 4.
  EXPECT_FALSE(win.isDragging());
  QTest::mouseRelease(&win, Qt::LeftButton, {}, QPoint(plot.right - 5, 100));

  const QImage before = shot("DiagramWindowZoomable");
  // Dragging to the left of the start keeps the band 10 pixels wide.
  QTest::mousePress(&win, Qt::LeftButton, {}, QPoint(100, 80));
  ASSERT_TRUE(win.isDragging());
  QTest::mouseMove(&win, QPoint(50, 60));
  // Both coordinates lie before the start, so each side stays at start + 9.
  EXPECT_EQ(win.getRubberBand(), CRect(100, 80, 109, 89));
  QTest::mouseMove(&win, QPoint(200, 150));
  EXPECT_EQ(win.getRubberBand(), CRect(100, 80, 200, 150));
  const QImage band = shot("DiagramWindowRubberBand");
  int changed = 0;
  for (int x = 100; x <= 200; ++x) changed += rgbAt(band, x, 80) != rgbAt(before, x, 80);
  EXPECT_GT(changed, 30);  // a dashed line across the band's top
  // Read before the release, because the zoom changes the mapping from pixels to units.
  const double x1 = win.pixelToX(100), x2 = win.pixelToX(200);
  QTest::mouseRelease(&win, Qt::LeftButton, {}, QPoint(200, 150));
  EXPECT_FALSE(win.isDragging());
  // The history holds the starting area too, so one zoom makes two entries.
  ASSERT_EQ(win.getHistory().size(), 2u);
  EXPECT_DOUBLE_EQ(win.getViewArea().xmin, x1);
  EXPECT_DOUBLE_EQ(win.getViewArea().xmax, x2);

  QMenu menu;
  win.fillContextMenu(&menu);
  ASSERT_EQ(menu.actions().size(), 4);  // back, all back, separator, 1:1
  EXPECT_EQ(menu.actions()[0]->text(), "Zoom: Zurück");
  EXPECT_EQ(menu.actions()[3]->data().toInt(), 50102);

  // 1:1 widens the axis with fewer units per pixel.
  win.onCommand(CDiagramWindow::cmdAspect11);
  EXPECT_TRUE(win.isAspect11());
  const auto v = win.getViewArea();
  const CRect p = win.getPlotRect();
  // Equal units per pixel on both axes is what 1:1 means here; view and plot are both read after
  // the command.
  EXPECT_NEAR((v.xmax - v.xmin) / (p.right - p.left), (v.ymax - v.ymin) / (p.bottom - p.top),
              1e-12);
  win.onCommand(CDiagramWindow::cmdAspect11);

  win.onCommand(CDiagramWindow::cmdZoomBack);
  EXPECT_EQ(win.getHistory().size(), 1u);
  // Compared exactly: going back must return the earlier bounds without rounding.
  EXPECT_EQ(win.getViewArea().xmax, 10.0);
  QMenu after;
  win.fillContextMenu(&after);
  ASSERT_EQ(after.actions().size(), 1);  // only 1:1 with one entry
}

TEST_F(Diagram, ZoomIntoAnInvalidAreaIsRefused) {
  win.enableZoom(true);
  // The span is 1e6 / 1e11 = 1e-5 of its values, ten times the limit, so the starting view is
  // valid.
  win.setArea(1e11, 1e11 + 1e6, 0, 1, 0.1, nullptr, nullptr);
  ASSERT_TRUE(win.isValidView());
  // A 10-pixel band spans about 3e4 around 1e11: below 1e-6 relative.
  QTest::mousePress(&win, Qt::LeftButton, {}, QPoint(100, 100));
  // Released where it was pressed, the band has its smallest size, so even a plain click asks for
  // a zoom.
  QTest::mouseRelease(&win, Qt::LeftButton, {}, QPoint(100, 100));
  EXPECT_EQ(win.getHistory().size(), 1u);
  EXPECT_TRUE(win.isValidView());
  EXPECT_EQ(win.getViewArea().xmax, 1e11 + 1e6);
}

}  // namespace
