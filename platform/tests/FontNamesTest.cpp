/*
 * Checks that getFontSubstitutes finds a face whatever its case, puts the expected font first and
 * answers an unknown or empty name with an empty list.
 */
#include "platform/FontNames.h"

#include <gtest/gtest.h>

namespace {

TEST(FontNamesTest, WindowsFacesMapToMetricCompatibleFonts) {
  const std::pair<const char*, const char*> cases[] = {
      {"Arial", "Liberation Sans"},           {"arial", "Liberation Sans"},
      {"MS Sans Serif", "Liberation Sans"},   {"Times New Roman", "Liberation Serif"},
      {"COURIER NEW", "Liberation Mono"},
  };
  for (auto [face, first] : cases) {
    const auto subs = getFontSubstitutes(face);
    // front() on an empty list is undefined, so the test must end here.
    ASSERT_FALSE(subs.empty()) << face;
    EXPECT_EQ(subs.front(), first) << face;
  }
  EXPECT_TRUE(getFontSubstitutes("quintor3").empty());
  EXPECT_TRUE(getFontSubstitutes("").empty());
  EXPECT_EQ(textFontSubstitutes().size(), 4u);
}

}  // namespace
