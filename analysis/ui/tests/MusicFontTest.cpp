#include "analysis/ui/MusicFont.h"

#include "framework/ui/GdiTools.h"

#include <gtest/gtest.h>

namespace {

TEST(MusicFontTest, HeightIsTheStaffHeight) {
  const std::pair<double, int> cases[] = {{0.1, 1}, {0.0, 1}, {6.0, 24}, {2.5, 10}, {7.375, 30}};
  for (auto [distance, pixels] : cases) {
    CFont font;
    createMusicFont(&font, distance);
    EXPECT_TRUE(font.isCreated());
    EXPECT_EQ(font.font().pixelSize(), pixels) << distance;
    EXPECT_EQ(font.font().family(), "quintor3");
    EXPECT_EQ(font.font().weight(), QFont::Normal);
  }
}

}  // namespace
