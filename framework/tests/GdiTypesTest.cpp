/*
 * Checks colour blending and the helpers for integer rectangles, including ones whose edges are
 * out of order.
 */
#include "framework/GdiTypes.h"

#include <gtest/gtest.h>

namespace {

TEST(GdiTypesTest, BlendColorsClampsTheFactorAndRounds) {
  const COLORREF white = RGB(255, 255, 255), black = RGB(0, 0, 0);
  // The factor weights the first colour: 0.25 * 255 = 63.75 rounds to 64.
  EXPECT_EQ(blendColors(0.25, white, black), RGB(64, 64, 64));
  EXPECT_EQ(blendColors(1.5, RGB(10, 20, 30), black), RGB(10, 20, 30));
  EXPECT_EQ(blendColors(-1.0, RGB(10, 20, 30), RGB(1, 2, 3)), RGB(1, 2, 3));
  EXPECT_EQ(blendColors(0.5, RGB(255, 0, 0), RGB(0, 0, 255)), RGB(128, 0, 128));
  EXPECT_EQ(GetRValue(0x0000FF), 255);
  EXPECT_EQ(GetBValue(0xFF0000), 255);
}

TEST(GdiTypesTest, RectangleHelpers) {
  CRect r;
  // A right edge left of the left edge is moved onto it, not swapped with it.
  setRectNormalized(&r, 10, 10, 5, 20);
  EXPECT_EQ(r, CRect(10, 10, 10, 20));
  EXPECT_TRUE(r.isEmpty());
  EXPECT_EQ(getRectArea(&r), 0);

  CRect inverted(5, 8, 1, 2);
  clampRectEmpty(&inverted);
  EXPECT_EQ(inverted, CRect(5, 8, 5, 8));

  CRect m(1, 2, 11, 7);
  moveRectTo(&m, -3, 4);
  EXPECT_EQ(m, CRect(-3, 4, 7, 9));
  EXPECT_EQ(getRectArea(&m), 50);

  const CRect outer(0, 0, 10, 10), touching(0, 5, 10, 10), over(1, 1, 11, 5);
  EXPECT_TRUE(rectInsideRect(&touching, &outer));
  EXPECT_FALSE(rectInsideRect(&over, &outer));
  // Right and bottom edges lie outside the rectangle, so 9 is in and 10 is not.
  EXPECT_TRUE(outer.contains(0, 9));
  EXPECT_FALSE(outer.contains(10, 0));
}

}  // namespace
