/*
 * Checks the drawing helpers for rounded rectangles, baseline text and lines. The path builder is
 * tested as pure geometry, through bounds, element types and contained points. The other tests
 * paint into a white image, end the painter and then read pixels back.
 */
#include "framework/ui/GdiPlus.h"

#include "TestImages.h"

#include <gtest/gtest.h>

namespace {

TEST(GdiPlusTest, RoundRectPathCornerDiameters) {
  QPainterPath path;
  buildRoundRectPath(QRect(10, 10, 50, 30), 0, path);
  EXPECT_EQ(path.elementCount(), 5);  // three lines and the closing side
  EXPECT_EQ(path.boundingRect(), QRectF(10, 10, 50, 30));
  buildRoundRectPath(QRect(10, 10, 0, 30), 5, path);  // no width: straight too
  // The path still held the 50 wide rectangle, so a width of 0 also shows that the builder starts
  // it afresh.
  EXPECT_EQ(path.boundingRect(), QRectF(10, 10, 0, 30));
  for (int i = 0; i < path.elementCount(); ++i) EXPECT_FALSE(path.elementAt(i).type == QPainterPath::CurveToElement);

  buildRoundRectPath(QRect(0, 0, 100, 40), 50, path);  // fully rounded ends
  EXPECT_EQ(path.boundingRect(), QRectF(0, 0, 100, 40));
  // With ends of radius 20, half the height, (2, 2) is about 25.5 from the centre (20, 20) and
  // lies outside, while (1, 20) is 19 from it and lies inside.
  EXPECT_FALSE(path.contains(QPointF(2, 2)));
  EXPECT_FALSE(path.contains(QPointF(98, 38)));
  EXPECT_TRUE(path.contains(QPointF(1, 20)));
  EXPECT_TRUE(path.contains(QPointF(20, 1)));
  EXPECT_TRUE(path.contains(QPointF(80, 39)));

  buildRoundRectPath(QRect(0, 0, 100, 40), 5, path);
  EXPECT_FALSE(path.contains(QPointF(0.5, 0.5)));
  EXPECT_TRUE(path.contains(QPointF(5, 1)));
}

TEST(GdiPlusTest, RoundRectFillsAndOutlinesOnlyWhatIsGiven) {
  QImage img(120, 40, QImage::Format_RGB32);
  img.fill(Qt::white);
  QPainter g(&img);
  setSmoothDrawing(g);
  const QPen pen(Qt::black, 1);
  const QBrush brush(fromArgb(0xFF00C000));
  drawRoundRect(g, nullptr, &brush, QRect(5, 5, 50, 30), 6);
  drawRoundRect(g, &pen, nullptr, QRect(65, 5, 50, 30), 6);
  drawRoundRect(g, nullptr, nullptr, QRect(0, 0, 120, 40), 0);  // nothing
  g.end();
  saveTestImage(img, "GdiPlusRoundRects");
  EXPECT_EQ(rgbAt(img, 30, 20), 0x00C000u);
  EXPECT_EQ(rgbAt(img, 30, 5), 0x00C000u);  // no outline over the fill
  EXPECT_EQ(rgbAt(img, 90, 20), 0xFFFFFFu);  // no fill inside the outline
  // A smoothed one pixel line may be shared between two rows, so a mid grey is enough.
  EXPECT_LT(qGray(img.pixel(90, 5)), 160);
  EXPECT_EQ(rgbAt(img, 0, 0), 0xFFFFFFu);
}

TEST(GdiPlusTest, TextStandsOnItsBaselineWhateverItsSize) {
  for (int px : {12, 40}) {
    SCOPED_TRACE(px);
    QImage img(200, 140, QImage::Format_RGB32);
    img.fill(Qt::white);
    QPainter g(&img);
    QFont font("Arial");
    font.setPixelSize(px);
    const QBrush brush(Qt::black);
    drawTextAtBaseline(g, 10.0, 100.0, QStringLiteral("HE"), &font, &brush);
    g.end();
    const QRect ink = inkBox(img, 0xFFFFFF);
    // The baseline is the edge above row 100, so flat letters without descenders end in row 99 at
    // either size.
    EXPECT_NEAR(ink.bottom(), 99, 1);
    EXPECT_NEAR(ink.height(), QFontMetrics(font).capHeight(), 2);
  }
}

TEST(GdiPlusTest, LinesBetweenFractionalPoints) {
  QImage img(20, 20, QImage::Format_RGB32);
  img.fill(Qt::white);
  QPainter g(&img);
  const QPen pen(Qt::red, 1);
  gdipDrawLine(g, &pen, 2.0, 10.0, 17.0, 10.0);
  EXPECT_EQ(g.pen().color(), QColor(Qt::black));  // the painter's own pen is back
  g.end();
  EXPECT_EQ(rgbAt(img, 10, 10) & 0xFF0000, 0xFF0000u);
  // The top byte is the alpha: 0x37, with full green below it.
  EXPECT_EQ(fromArgb(0x3700FF00), QColor(0, 255, 0, 0x37));
}

}  // namespace
