/*
 * Paints chord symbols into small white images and judges them by where red and blue ink lies, not
 * by comparing whole pictures. The chord is drawn in red and its bass note in blue, so the
 * bounding box of each colour tells the order, height and clipping of the pieces. This keeps the
 * checks independent of exact glyph shapes. The last test measures text through the installed
 * measurer without drawing.
 */
#include "analysis/ui/ChordSymbolDraw.h"

#include "analysis/ChordSymbol.h"
#include "framework/ui/GdiTools.h"
#include "framework/ui/tests/TestImages.h"

#include <gtest/gtest.h>

#include <QImage>

namespace {

constexpr COLORREF kRed = RGB(255, 0, 0);
constexpr COLORREF kBlue = RGB(0, 0, 255);

enum class Ink { none, red, blue };

// White and grey have equal red and blue and count as no ink. Smoothed edges count while the
// colour is strong enough: (255, 128, 128) differs by 127 and is red, (255, 200, 200) by 55 and is
// not.
Ink inkAt(const QImage& image, int x, int y) {
  const QColor c = image.pixelColor(x, y);
  if (c.red() - c.blue() > 60) return Ink::red;
  if (c.blue() - c.red() > 60) return Ink::blue;
  return Ink::none;
}

// Bounding box of the pixels of one ink within columns [x0, x1).
QRect boxOfInk(const QImage& image, Ink ink, int x0 = 0, int x1 = 1 << 20) {
  int l = image.width(), t = image.height(), r = -1, b = -1;
  for (int y = 0; y < image.height(); ++y)
    for (int x = std::max(x0, 0); x < std::min(x1, image.width()); ++x)
      if (inkAt(image, x, y) == ink) {
        l = std::min(l, x);
        r = std::max(r, x);
        t = std::min(t, y);
        b = std::max(b, y);
      }
  // Both corners belong to the box, so right() and bottom() are the last inked pixels. Without any
  // ink r stays -1 and the box is null.
  return r < 0 ? QRect() : QRect(QPoint(l, t), QPoint(r, b));
}

QImage draw(const CChordSymbol& chord, COLORREF bass, const CRect& r, const QString& name) {
  QImage image(240, 60, QImage::Format_RGB32);
  image.fill(Qt::white);
  CDC dc(&image);
  drawChordSymbol(&dc, chord, kRed, bass, r, true, 0);
  // Painting has to end before the image is saved and returned.
  dc.end();
  saveTestImage(image, name);
  return image;
}

TEST(ChordSymbolDrawTest, PiecesFollowEachOther) {
  const CRect r(10, 10, 230, 50);
  const QImage image = draw({9, 9, 7}, kBlue, r, "chord-Am7-over-G");
  const QRect red = boxOfInk(image, Ink::red), blue = boxOfInk(image, Ink::blue);
  ASSERT_FALSE(red.isNull());
  ASSERT_FALSE(blue.isNull());
  EXPECT_GE(red.left(), r.left);
  EXPECT_GT(blue.left(), red.right() - 2);  // the bass comes last
  EXPECT_LT(blue.right(), r.right);
  EXPECT_GE(red.top(), r.top);
  EXPECT_LT(std::max(red.bottom(), blue.bottom()), r.bottom);

  // Without a bass colour the bass piece is left out.
  EXPECT_TRUE(boxOfInk(draw({9, 9, 7}, CLR_NONE, r, "chord-Am7-no-bass"), Ink::blue).isNull());
}

TEST(ChordSymbolDrawTest, SuffixIsRaised) {
  const CRect r(10, 10, 230, 50);
  const QImage image = draw({8, 7, 7}, kBlue, r, "chord-G7");
  const CQtTextMeasurer measurer(const_cast<QImage*>(&image));
  // The measured width of the bold G splits the picture: ink left of this column is taken as the
  // root, the rest as the suffix. It fits only while the root is drawn at this size and weight.
  const int rootEnd = r.left + measurer.textWidth("Arial", 36, 700, "G");
  const QRect root = boxOfInk(image, Ink::red, 0, rootEnd);
  const QRect suffix = boxOfInk(image, Ink::red, rootEnd);
  ASSERT_FALSE(root.isNull());
  ASSERT_FALSE(suffix.isNull());
  EXPECT_LT(suffix.height(), root.height());
  EXPECT_LT(suffix.bottom(), root.bottom());
  EXPECT_LE(suffix.top(), root.top());
}

TEST(ChordSymbolDrawTest, ClippedToTheRectangleAndStateRestored) {
  QImage image(240, 60, QImage::Format_RGB32);
  image.fill(Qt::white);
  CDC dc(&image);
  CFont font;
  createFont(&font, "Courier New", 11, FW_NORMAL, false, false, 0);
  // Font, colour and background mode get unusual values so that a call that fails to restore them
  // is noticed.
  dc.setFont(font.font());
  dc.setTextColor(QColor(1, 2, 3));
  dc.setBackgroundMode(Qt::OpaqueMode);
  const QFont before = dc.font();
  const CFixedWidthMeasurer fixed(50);
  drawChordSymbol(&dc, {10, 11, 7}, kRed, kBlue, CRect(20, 10, 60, 40), true, 0, &fixed);
  EXPECT_EQ(dc.font(), before);
  EXPECT_EQ(dc.textColor(), QColor(1, 2, 3));
  EXPECT_EQ(dc.backgroundMode(), Qt::OpaqueMode);
  // This rectangle has no width, so nothing may appear: red ink at 100 or beyond would break the
  // check on red.right() below.
  drawChordSymbol(&dc, {2, 0, 0}, kRed, kBlue, CRect(100, 10, 100, 40), true, 0);
  dc.end();
  saveTestImage(image, "chord-clipped");
  const QRect red = boxOfInk(image, Ink::red), blue = boxOfInk(image, Ink::blue);
  ASSERT_FALSE(red.isNull());
  EXPECT_GE(red.left(), 20);
  EXPECT_LT(red.right(), 60);
  EXPECT_GE(red.top(), 10);
  EXPECT_LT(red.bottom(), 40);
  // The bass comes last and may be clipped away entirely, so a missing blue box is accepted.
  if (!blue.isNull()) {
    EXPECT_LT(blue.right(), 60);
  }
}

TEST(ChordSymbolDrawTest, QtMeasurerInstalled) {
  installQtTextMeasurer();
  const int narrow = getTextMeasurer().textWidth("Arial", -30, 400, "i");
  const int wide = getTextMeasurer().textWidth("Arial", -30, 400, "WWW");
  // The measurer is shared by the whole process, so it is reset for the tests that follow.
  setTextMeasurer(nullptr);
  EXPECT_GT(narrow, 0);
  // A measurer giving each character the same width would yield exactly three times narrow and
  // fail.
  EXPECT_GT(wide, 3 * narrow);
}

}  // namespace
