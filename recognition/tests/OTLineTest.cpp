/*
 * Checks the resizing rules of COTLine, whose two point lists lie on either side of a centre
 * point. Sizes change at the far end of a list, while reference pitch and centre stay as set.
 */
#include "recognition/OTLine.h"

#include <gtest/gtest.h>

namespace {

TEST(OTLine, SizesKeepNearPointsAndTheCentre) {
  COTLine line;
  EXPECT_EQ(line.refPitch, 60.0);
  EXPECT_EQ(line.centre.ampl, 0.0);
  EXPECT_TRUE(line.left.empty());
  EXPECT_TRUE(line.right.empty());

  line.refPitch = 69.0;
  line.centre = {0.5, 0.1};
  line.setLRSize(3, 2);
  ASSERT_EQ(line.left.size(), 3u);
  ASSERT_EQ(line.right.size(), 2u);
  EXPECT_EQ(line.left[2].ampl, 0.0);
  EXPECT_EQ(line.right[1].pitch, 0.0);
  line.left = {{1, 0}, {2, 0}, {3, 0}};

  // Shrinking drops the far end, growing appends zero points.
  line.setLSize(2);
  ASSERT_EQ(line.left.size(), 2u);
  EXPECT_EQ(line.left[1].ampl, 2.0);
  line.setRSize(4);
  EXPECT_EQ(line.right[3].ampl, 0.0);

  line.setLRSize(0, 0);
  EXPECT_TRUE(line.left.empty());
  EXPECT_TRUE(line.right.empty());
  EXPECT_EQ(line.refPitch, 69.0);
  EXPECT_EQ(line.centre.ampl, 0.5);
  EXPECT_EQ(line.centre.pitch, 0.1);

  line.setLRSize(100, 100);
  // Capacity 0 means that the memory is released; emptying a vector by size alone would keep room
  // for 100 points.
  line.clearVectors();
  EXPECT_EQ(line.left.capacity(), 0u);
  EXPECT_EQ(line.right.capacity(), 0u);
}

TEST(OTLineDeathTest, NegativeSizes) {
  COTLine line;
  EXPECT_EXIT(line.setLSize(-1), testing::ExitedWithCode(1), "COTLine::setLSize - Invalid left size");
  EXPECT_EXIT(line.setRSize(-1), testing::ExitedWithCode(1), "COTLine::setRSize - Invalid right size");
  // Either side being negative is fatal, even when the other is valid.
  EXPECT_EXIT(line.setLRSize(0, -1), testing::ExitedWithCode(1), "COTLine::setLRSize - Invalid size");
  EXPECT_EXIT(line.setLRSize(-1, 0), testing::ExitedWithCode(1), "COTLine::setLRSize - Invalid size");
}

}  // namespace
