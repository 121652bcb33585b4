/*
 * Checks the GDI-style helpers on top of QPainter: palette pens and brushes, selectors, shapes,
 * raster operations and text placement. Most tests draw through a CDC on a white image, restore
 * the selectors, end the context and then measure single pixels or the box around the ink.
 * Selectors on the same context share its state, so their order of restoring matters. Expected
 * sizes follow GDI: a rectangle leaves out its right and bottom edge, a line its last pixel.
 */
#include "framework/ui/GdiTools.h"

#include "TestImages.h"

#include <QFontMetrics>

#include <gtest/gtest.h>

namespace {

constexpr unsigned white = 0xFFFFFF;

QImage canvas(int w = 60, int h = 40) {
  QImage img(w, h, QImage::Format_RGB32);
  img.fill(Qt::white);
  return img;
}

TEST(GdiToolsTest, PaletteColoursReachPensBrushesAndTextColour) {
  // The position is the palette number. The other tests use 6 for red, 7 for green, 9 for blue, 12
  // for black and 13 for grey.
  const unsigned rgb[16] = {0x800000, 0x008000, 0x808000, 0x000080, 0x800080, 0x008080,
                            0xFF0000, 0x00FF00, 0xFFFF00, 0x0000FF, 0xFF00FF, 0x00FFFF,
                            0x000000, 0x808080, 0xC0C0C0, 0xFFFFFF};
  for (short i = 0; i < 16; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(palettePen(i).color().rgb() & 0xFFFFFF, rgb[i]);
    EXPECT_EQ(palettePen(i).width(), 1);
    EXPECT_EQ(paletteBrush(i).color().rgb() & 0xFFFFFF, rgb[i]);
    QImage img = canvas(4, 4);
    CDC dc(&img);
    CPenSel pen(&dc, i);
    // A rectangle of 1 x 1, so exactly the pixel (1, 2) takes the pen's colour.
    drawRectOrPixel(&dc, CRect(1, 2, 2, 3));
    pen.restore();
    dc.end();
    EXPECT_EQ(rgbAt(img, 1, 2), rgb[i]);
  }
  QImage img = canvas();
  CDC dc(&img);
  CTextColorSel text(&dc, short(13));
  EXPECT_EQ(dc.textColor(), QColor(0x80, 0x80, 0x80));
  text.restore();
  EXPECT_EQ(dc.textColor(), QColor(Qt::black));
  EXPECT_EQ(nullPen().style(), Qt::NoPen);
  EXPECT_EQ(nullBrush().style(), Qt::NoBrush);
}

TEST(GdiToolsTest, SelectorsRestoreWhatTheyReplaced) {
  QImage img = canvas();
  CDC dc(&img);
  const QPen before(Qt::green, 2);
  dc.setPen(before);
  CPenSel pen(&dc, RGB(255, 0, 0), 3);
  EXPECT_EQ(dc.pen().width(), 3);
  pen.setColor(RGB(0, 0, 255), 1);
  EXPECT_EQ(dc.pen().color(), QColor(Qt::blue));
  pen.setPalettePen(12);
  EXPECT_EQ(dc.pen(), palettePen(12));
  // However often the selector changed the pen, restoring goes back to the one found at its
  // construction, not to the last change.
  pen.restore();
  EXPECT_EQ(dc.pen(), before);

  CBrushSel brush(&dc, RGB(1, 2, 3));
  brush.setBrush(&nullBrush());
  EXPECT_EQ(dc.brush().style(), Qt::NoBrush);
  brush.restore();
  EXPECT_EQ(dc.brush().style(), Qt::NoBrush);  // a fresh painter has no brush

  CBkModeSel mode(&dc, TRANSPARENT);
  CBkColorSel back(&dc, 9);
  EXPECT_EQ(dc.backgroundMode(), Qt::TransparentMode);
  EXPECT_EQ(dc.background().color(), QColor(Qt::blue));
  back.restore();
  mode.restore();
  EXPECT_EQ(dc.backgroundMode(), Qt::OpaqueMode);  // the device context's default
  EXPECT_EQ(dc.background().color(), QColor(Qt::white));

  CFont font;
  // The negative height asks for a character height of 20 pixels. The escapement is in tenths of a
  // degree, so 2700 is 270 degrees; a QFont has no place for it, which is why it is read from the
  // device context.
  ASSERT_TRUE(createFont(&font, "Arial", -20, FW_BOLD, true, false, 2700));
  const QFont oldFont = dc.font();
  CFontSel fs(&dc, &font);
  EXPECT_EQ(dc.font().pixelSize(), 20);
  EXPECT_TRUE(dc.font().bold());
  EXPECT_EQ(dc.escapement(), 2700);
  fs.restore();
  EXPECT_EQ(dc.font(), oldFont);
  EXPECT_EQ(dc.escapement(), 0);

  CTextAlignSel align(&dc, TA_BASELINE | TA_CENTER);
  align.setAlign(TA_RIGHT);
  EXPECT_EQ(dc.textAlign(), unsigned(TA_RIGHT));
  align.restore();
  EXPECT_EQ(dc.textAlign(), 0u);
}

TEST(GdiToolsTest, ShapesCoverExactlyTheirPixels) {
  QImage img = canvas(40, 40);
  CDC dc(&img);
  CPenSel pen(&dc, 12);
  // The cast picks the palette number; the same class also takes an RGB colour.
  CBrushSel brush(&dc, short(6));
  drawRectangle(&dc, CRect(2, 2, 12, 8));  // 10 x 6, outline included
  drawRectOrPixel(&dc, CRect(20, 2, 22, 3));  // 2 x 1: a rectangle of two pixels
  drawLine(&dc, 2, 20, 10, 20);
  drawLine(&dc, 2, 22, 7, 27);
  // Radius 0 still marks its centre pixel. Radius 3 covers 2 * 3 + 1 = 7 pixels each way.
  drawCircle(&dc, 30, 30, 0);
  drawCircle(&dc, 30, 15, 3);
  pen.setPalettePen(12);
  CPenSel none(&dc, &nullPen());
  drawRectangle(&dc, CRect(2, 30, 12, 36));  // no outline: one pixel less each way
  // Innermost first: this selector remembers the black pen. Restored after the outer one, it would
  // put that black pen back and leave it on the context.
  none.restore();
  brush.restore();
  pen.restore();
  dc.end();
  saveTestImage(img, "GdiToolsShapes");

  EXPECT_EQ(inkBox(img.copy(0, 0, 15, 10), white), QRect(2, 2, 10, 6));
  EXPECT_EQ(rgbAt(img, 2, 2), 0u);
  EXPECT_EQ(rgbAt(img, 11, 7), 0u);
  EXPECT_EQ(rgbAt(img, 5, 5), 0xFF0000u);
  // Ink boxes count from the corner of the copied part: x = 20 in the picture is 20 - 15 = 5 here.
  EXPECT_EQ(inkBox(img.copy(15, 0, 10, 10), white), QRect(5, 2, 2, 1));

  // Lines leave out their last pixel.
  EXPECT_EQ(inkBox(img.copy(0, 18, 15, 3), white), QRect(2, 2, 8, 1));
  for (int k = 0; k < 5; ++k) EXPECT_EQ(rgbAt(img, 2 + k, 22 + k), 0u) << k;
  EXPECT_EQ(rgbAt(img, 7, 27), white);

  EXPECT_EQ(inkBox(img.copy(25, 25, 10, 10), white), QRect(5, 5, 1, 1));
  EXPECT_EQ(inkBox(img.copy(25, 10, 10, 10), white), QRect(2, 2, 7, 7));
  EXPECT_EQ(inkBox(img.copy(0, 28, 15, 12), white), QRect(2, 2, 9, 5));
}

TEST(GdiToolsTest, NotXorDrawnTwiceRestoresThePicture) {
  QImage img = canvas(30, 30);
  {
    // The inner scope ends this painter before the picture is copied and before another one opens
    // on it.
    QPainter p(&img);
    p.fillRect(0, 0, 15, 30, QColor(10, 200, 30));
  }
  const QImage before = img.copy();
  auto drawFeedback = [&img] {
    CDC dc(&img);
    // The result is not(pen xor picture), which undoes itself. On the left half 0x0AC81E becomes
    // 0x0A37E1 under the red pen, and the second pass turns that back into 0x0AC81E.
    CRop2Sel rop(&dc, R2_NOTXORPEN);
    CPenSel pen(&dc, 6);
    drawLine(&dc, 0, 5, 30, 5);
    // Crosses the first line, so pixels shared by both are inverted twice within one pass; they
    // too must come back.
    drawLine(&dc, 3, 0, 20, 29);
    pen.restore();
    rop.restore();
  };
  drawFeedback();
  EXPECT_NE(img, before);
  EXPECT_EQ(rgbAt(img, 20, 5), 0xFF0000u);  // not(red xor white) is red
  drawFeedback();
  EXPECT_EQ(img, before);
}

TEST(GdiToolsTest, TextIsCentredAndClippedAsAsked) {
  QImage img = canvas(300, 90);
  CDC dc(&img);
  CFont font;
  createFont(&font, "Arial", -16, FW_NORMAL, false, false, 0);
  CFontSel fs(&dc, &font);
  CBkModeSel mode(&dc, TRANSPARENT);
  const QFontMetrics fm(font.font());
  const QString text = QStringLiteral("Hallo Welt");
  // The rectangle's centre is (100, 20), which the ink is measured against below.
  drawTextCentered(&dc, 20, 5, 180, 35, text);
  // Clipped to a narrow rectangle versus unclipped around a point.
  drawTextCentered(&dc, 40, 45, 60, 65, QStringLiteral("MMMMMMMMMM"));
  drawTextCenteredAt(&dc, 200, 55, QStringLiteral("MMMMMMMM"));
  fs.restore();
  mode.restore();
  dc.end();
  saveTestImage(img, "GdiToolsText");

  const QRect ink = inkBox(img.copy(0, 0, 200, 40), white);
  ASSERT_FALSE(ink.isNull());
  EXPECT_NEAR(ink.center().x(), 100, 3);
  EXPECT_NEAR(ink.center().y(), 20, 4);
  // The advance includes the space beside the outer letters, which leaves no ink, hence the
  // tolerance.
  EXPECT_NEAR(ink.width(), fm.horizontalAdvance(text), 4);

  const QRect clipped = inkBox(img.copy(0, 40, 120, 50), white);
  EXPECT_GE(clipped.left(), 40);
  // The right edge 60 is exclusive, so the last pixel that may carry ink is 59.
  EXPECT_LE(clipped.right(), 59);
  const QRect free = inkBox(img.copy(120, 40, 180, 50), white);
  EXPECT_NEAR(free.center().x() + 120, 200, 3);
  EXPECT_NEAR(free.width(), fm.horizontalAdvance("MMMMMMMM"), 4);
}

TEST(GdiToolsTest, TextBlocksCentreOrStandOnTheBottom) {
  QImage img = canvas(300, 100);
  CDC dc(&img);
  CFont font;
  createFont(&font, "Arial", -14, FW_NORMAL, false, false, 0);
  CFontSel fs(&dc, &font);
  CBkModeSel mode(&dc, TRANSPARENT);
  const QFontMetrics fm(font.font());
  const QString five = QStringLiteral("eins\nzwei\ndrei\nvier\nfünf");
  // A block taller than its rectangle overflows equally, clipped.
  drawTextBlockCentered(&dc, 0, 40, 100, 60, false, five);
  drawTextBlockBottom(&dc, CRect(100, 0, 200, 90), false, QStringLiteral("unten\nunten"));
  // The flag turns on word wrapping, which the 60 pixel wide rectangle forces here.
  drawTextBlockCentered(&dc, CRect(200, 0, 260, 100), true, QStringLiteral("ein langer Text zum Umbrechen"));
  fs.restore();
  mode.restore();
  dc.end();
  saveTestImage(img, "GdiToolsTextBlocks");

  const QRect mid = inkBox(img.copy(0, 0, 100, 100), white);
  EXPECT_GE(mid.top(), 40);
  EXPECT_LE(mid.bottom(), 59);
  // Only the middle line ("drei") shows, around the rectangle's centre.
  EXPECT_NEAR(mid.width(), fm.horizontalAdvance(QStringLiteral("drei")), 4);

  const QRect bottom = inkBox(img.copy(100, 0, 100, 100), white);
  EXPECT_LE(bottom.bottom(), 89);
  // The letters of the last line have no descenders, so their ink may end a descent above the
  // bottom edge.
  EXPECT_GE(bottom.bottom(), 89 - fm.descent() - 2);
  EXPECT_NEAR(bottom.height(), fm.lineSpacing() + fm.ascent(), 6);

  const QRect wrapped = inkBox(img.copy(200, 0, 100, 100), white);
  EXPECT_LE(wrapped.right(), 59);
  EXPECT_GT(wrapped.height(), 2 * fm.height());  // several lines
  EXPECT_NEAR(wrapped.center().y(), 50, 4);
}

TEST(GdiToolsTest, TextOutFollowsAlignmentAndOpaqueBackground) {
  QImage img = canvas(120, 60);
  CDC dc(&img);
  CFont font;
  createFont(&font, "Arial", -20, FW_NORMAL, false, false, 0);
  CFontSel fs(&dc, &font);
  CTextAlignSel align(&dc, TA_BASELINE | TA_CENTER);
  CTextColorSel color(&dc, short(9));
  CBkModeSel mode(&dc, TRANSPARENT);
  dc.textOut(40, 40, QStringLiteral("HH"));
  // Going back to the opaque default here is what gives the next text its filled box.
  mode.restore();
  align.setAlign(TA_LEFT | TA_TOP);
  CBkColorSel back(&dc, 7);
  dc.textOut(80, 5, QStringLiteral("H"));  // opaque: a green box behind
  back.restore();
  color.restore();
  align.restore();
  fs.restore();
  dc.end();
  saveTestImage(img, "GdiToolsTextOut");

  const QRect h = inkBox(img.copy(0, 0, 80, 60), white);
  EXPECT_NEAR(h.bottom(), 39, 1);  // standing on the baseline
  EXPECT_NEAR(h.center().x(), 40, 2);
  EXPECT_GT(countColor(img.copy(0, 0, 80, 60), 0x0000FF), 20);
  const QFontMetrics fm(font.font());
  const QRect box = inkBox(img.copy(80, 0, 40, 60), white);
  EXPECT_EQ(box.topLeft(), QPoint(0, 5));
  // The opaque box is as high as the font's full line, not just as the letter.
  EXPECT_EQ(box.height(), fm.height());
  EXPECT_EQ(rgbAt(img, 80, 5), 0x00FF00u);
}

TEST(GdiToolsTest, FittingFontIsTheLargestThatFits) {
  QImage img = canvas();
  CDC dc(&img);
  CFont font;
  // Starts at a value that no fitted size has, so the checks below depend on the call writing it.
  int used = -1;
  const QString text = QStringLiteral("Klavier");
  ASSERT_TRUE(createFittingFont(&dc, &font, CRect(0, 0, 80, 30), text, &used, "Arial", 40, FW_BOLD,
                                false, false, 0));
  QFontMetrics fm(font.font());
  EXPECT_LE(fm.horizontalAdvance(text), 80);
  EXPECT_LE(fm.height(), 30);
  CFont bigger;
  createFont(&bigger, "Arial", used + 1, FW_BOLD, false, false, 0);
  QFontMetrics fmb(bigger.font());
  // One size up must break at least one limit; otherwise the font found was not the largest.
  EXPECT_TRUE(fmb.horizontalAdvance(text) > 80 || fmb.height() > 30);

  EXPECT_FALSE(createFittingFont(&dc, &font, CRect(0, 0, 2, 2), text, &used, "Arial", 0, 0, false,
                                 false, 0));
  // When nothing fits, the call returns false but still leaves a usable font of size 1 behind.
  EXPECT_EQ(used, 1);
  EXPECT_TRUE(font.isCreated());
}

}  // namespace
