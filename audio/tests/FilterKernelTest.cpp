/*
 * Checks that trimming cuts the zero rows and columns off the border of a kernel and moves its
 * origin accordingly.
 */
#include "audio/FilterKernel.h"

#include <gtest/gtest.h>

TEST(FilterKernelTest, TrimsEmptyBorders) {
  struct Case {
    std::vector<std::vector<double>> rows;
    std::vector<std::vector<double>> trimmed;
    int rowOrigin, columnOrigin;
  };
  // An origin of -1 means one leading row or column was cut. A kernel of zeros keeps one cell.
  const Case cases[] = {
      {{{1.0}}, {{1.0}}, 0, 0},
      {{{0, 0, 0}, {0, 5, 0}, {0, 0, 0}}, {{5}}, -1, -1},
      {{{0, 0, 0}, {0, 0, 0}, {0, 0, 0}}, {{0}}, -2, -2},
      {{{0, 0, 0, 0}, {0, 1, 0, 2}, {0, 0, 0, 3}}, {{1, 0, 2}, {0, 0, 3}}, -1, -1},
      {{{2, 0}, {0, 0}}, {{2}}, 0, 0},
  };
  for (const Case& c : cases) {
    CFilterKernel k;
    EXPECT_EQ(k.rows(), (std::vector<std::vector<double>>{{1.0}}));
    k.rows() = c.rows;
    k.trim();
    EXPECT_EQ(k.rows(), c.trimmed);
    EXPECT_EQ(k.getRowOrigin(), c.rowOrigin);
    EXPECT_EQ(k.getColumnOrigin(), c.columnOrigin);
  }
}
