/*
 * Checks how CPixelScale maps values to pixels and back, and how it picks the grid lines of a
 * scale. The mapping is linear between the two ends given to init, and calcScaleLines looks for a
 * step made of a permitted factor times a power of ten. The lines helper gathers its output
 * parameters in one struct, so that pixels, values, decimals and factor can be compared together.
 */
#include "framework/PixelScale.h"

#include <gtest/gtest.h>

namespace {

struct Lines {
  std::vector<int> pixels;
  std::vector<double> values;
  // Starts at -1, as factor does, so that a call that leaves it unset shows up against the
  // expected 0 or 1.
  int decimals = -1;
  int factor = -1;
};

Lines lines(const CPixelScale& s, bool a1, bool a2, bool a5, int minExp, int maxExp, int minDist) {
  Lines l;
  s.calcScaleLines(a1, a2, a5, minExp, maxExp, minDist, l.pixels, l.values, l.decimals, l.factor);
  return l;
}

}  // namespace

TEST(PixelScaleTest, MapsBothWaysWithExactEnds) {
  CPixelScale s;
  EXPECT_EQ(s.valueToPixel(0.5), 1);  // defaults 0..1 on 0..1: 0.5 rounds away from zero
  // 300 pixels cover 0.3, so one unit is 1000 pixels: 0.05 lies 0.15 above the start and lands on
  // 10 + 150 = 160.
  s.init(10, 310, -0.1, 0.2);
  EXPECT_EQ(s.pixelToValue(310), 0.2);  // no rounding error at the ends
  EXPECT_EQ(s.pixelToValue(10), -0.1);
  EXPECT_NEAR(s.pixelToValue(160), 0.05, 1e-12);
  EXPECT_EQ(s.valueToPixel(0.05), 160);
  EXPECT_EQ(s.valueToPixel(0.3), 410);  // outside stays outside
  EXPECT_EQ(s.valueToPixel(-0.2), -90);
}

TEST(PixelScaleTest, FinestStepThatKeepsTheMinimumDistance) {
  CPixelScale s;
  s.init(0, 500, 0.0, 10.0);
  // At 50 pixels per unit a step of 0.2 gives only 10 pixels, while 0.5 gives 25. 0.5 is 5 times
  // 10^-1, hence one decimal and factor 5.
  Lines l = lines(s, true, true, true, -3, 3, 20);
  EXPECT_EQ(l.decimals, 1);
  EXPECT_EQ(l.factor, 5);
  ASSERT_EQ(l.pixels.size(), 21u);
  for (int i = 0; i < 21; ++i) {
    EXPECT_EQ(l.pixels[i], 25 * i);
    EXPECT_NEAR(l.values[i], 0.5 * i, 1e-12);
  }

  l = lines(s, true, false, false, -3, 3, 20);
  EXPECT_EQ(l.decimals, 0);
  EXPECT_EQ(l.factor, 1);
  ASSERT_EQ(l.pixels.size(), 11u);
  EXPECT_EQ(l.pixels.back(), 500);
  EXPECT_EQ(l.values.back(), 10.0);

  l = lines(s, true, true, false, 0, 0, 20);  // minExp == maxExp is allowed
  EXPECT_EQ(l.factor, 1);
  EXPECT_EQ(l.pixels.size(), 11u);
}

TEST(PixelScaleTest, FirstLineIsTheFirstMultipleInsideTheRange) {
  CPixelScale s;
  s.init(0, 200, -0.3, 1.7);  // 100 pixels per unit
  Lines l = lines(s, false, false, true, -1, -1, 10);
  ASSERT_EQ(l.values.size(), 4u);
  EXPECT_EQ(l.values[0], 0.0);  // ceil(-0.6) = 0, not -0.5
  EXPECT_EQ(l.pixels[0], 30);
  EXPECT_EQ(l.pixels[3], 180);
}

TEST(PixelScaleTest, NoQualifyingStepOrFactorGivesEmptyLines) {
  CPixelScale s;
  s.init(0, 500, 0.0, 10.0);
  // 5 * 10^3 is 250000 pixels; nothing reaches a million.
  for (const Lines& l : {lines(s, true, true, true, -3, 3, 1000000),
                         lines(s, false, false, false, -3, 3, 1)}) {
    EXPECT_TRUE(l.pixels.empty());
    EXPECT_TRUE(l.values.empty());
    EXPECT_EQ(l.decimals, 0);
    EXPECT_EQ(l.factor, 1);
  }
  // A step larger than the range whose first multiple lies beyond it.
  s.init(0, 100, 0.1, 0.9);
  const Lines l = lines(s, true, false, false, 0, 0, 1);
  EXPECT_TRUE(l.pixels.empty());
  EXPECT_EQ(l.factor, 1);  // the step was found, the line is outside
}

TEST(PixelScaleDeathTest, InvalidArgumentsAreFatal) {
  CPixelScale s;
  std::vector<int> p;
  std::vector<double> v;
  int d, f;
  // EXPECT_EXIT runs the call in a child process, so s still has its default range in the checks
  // below.
  EXPECT_EXIT(s.init(5, 5, 0, 1), testing::ExitedWithCode(1), "Invalid pixel range");
  EXPECT_EXIT(s.init(0, 5, 1, 1), testing::ExitedWithCode(1), "Invalid scale range");
  EXPECT_EXIT(s.calcScaleLines(true, true, true, 3, 2, 10, p, v, d, f), testing::ExitedWithCode(1),
              "Invalid exp range");
  EXPECT_EXIT(s.calcScaleLines(true, true, true, 0, 2, 0, p, v, d, f), testing::ExitedWithCode(1),
              "Invalid min pixel distance");
}
