/*
 * Checks linear and spline interpolators, each in one form for the grid 0, 1, 2 and so on and one
 * for given x positions. init takes the table, then eval answers for an x inside or outside it,
 * with the end pieces continued beyond the table. CInterLinExt keeps the last interval between
 * calls, so results must not depend on the call order and init has to reset that state.
 */
#include "audio/Interpolator.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

namespace {

TEST(InterpolatorTest, LinearOnTheGridExtrapolatesWithTheEndIntervals) {
  CInterLin lin;
  lin.init({0.0, 10.0});
  const std::pair<double, double> cases[] = {{0.25, 2.5}, {-1.0, -10.0}, {3.0, 30.0},
                                             {0.0, 0.0},  {1.0, 10.0},   {-0.5, -5.0}};
  for (auto [x, y] : cases) EXPECT_DOUBLE_EQ(lin.eval(x), y) << x;

  CInterLin three;
  three.init({1.0, 3.0, 2.0});
  EXPECT_DOUBLE_EQ(three.eval(1.5), 2.5);
  EXPECT_DOUBLE_EQ(three.eval(3.0), 1.0);  // beyond the end: last interval continues
}

TEST(InterpolatorTest, SplineOnTheGrid) {
  CInterPoly p;
  // The natural spline through 0, 1, 0 has second derivatives 0, -3, 0 at its nodes. Halfway
  // between two nodes this adds 3/16 to the straight line's 0.5, hence 0.6875.
  p.init({0.0, 1.0, 0.0});
  EXPECT_DOUBLE_EQ(p.eval(1.0), 1.0);
  EXPECT_DOUBLE_EQ(p.eval(0.5), 0.6875);
  EXPECT_DOUBLE_EQ(p.eval(1.5), 0.6875);
  // Two points: the spline is the straight line.
  CInterPoly two;
  two.init({2.0, 4.0});
  EXPECT_DOUBLE_EQ(two.eval(0.25), 2.5);
  EXPECT_DOUBLE_EQ(two.eval(-1.0), 0.0);
}

TEST(InterpolatorTest, ExtSplineOnIntegersMatchesTheGridSpline) {
  const std::vector<double> y{0.3, -1.0, 2.5, 2.0, 0.0, 4.0, -3.0};
  std::vector<double> x(y.size());
  for (size_t i = 0; i < x.size(); ++i) x[i] = static_cast<double>(i);
  CInterPoly grid;
  grid.init(y);
  CInterSplineExt ext;
  ext.init(x, y);
  // The step 0.125 is exact in binary, so t hits the nodes without drift and reaches 7.5. The
  // range runs 1.5 past the nodes 0 and 6 to compare the extrapolation too.
  for (double t = -1.5; t <= 7.5; t += 0.125) EXPECT_NEAR(ext.eval(t), grid.eval(t), 1e-12) << t;

  CInterSplineExt small;
  small.init({0.0, 1.0, 2.0}, {0.0, 1.0, 0.0});
  EXPECT_DOUBLE_EQ(small.eval(0.5), 0.6875);
  EXPECT_DOUBLE_EQ(small.eval(1.0), 1.0);
}

// Second derivative of the ext spline by central differences.
double secondDerivative(CInterSplineExt& s, double x, double h) {
  // The three samples should lie in one cubic piece, or the result mixes the curvature of two
  // pieces.
  return (s.eval(x + h) - 2.0 * s.eval(x) + s.eval(x - h)) / (h * h);
}

TEST(InterpolatorTest, ExtSplineIsANaturalInterpolatingSpline) {
  const std::vector<double> x{-2.0, -0.5, 0.0, 1.7, 4.0, 4.25};
  const std::vector<double> y{1.0, 3.0, -2.0, 0.5, 0.0, 1.0};
  CInterSplineExt s;
  s.init(x, y);
  for (size_t i = 0; i < x.size(); ++i) EXPECT_NEAR(s.eval(x[i]), y[i], 1e-12);
  // Dividing by h * h = 1e-8 magnifies rounding errors of eval by 1e8, so a much smaller step
  // would drown the curvature in noise.
  const double h = 1e-4;
  // Zero curvature at both ends, continuous curvature at the inner nodes.
  EXPECT_NEAR(secondDerivative(s, x.front() + h, h), 0.0, 1e-2);
  // The samples run from the end node to 2h inside it. Curvature is zero at the node itself and
  // only close to zero one step away, hence the wide tolerance.
  EXPECT_NEAR(secondDerivative(s, x.back() - h, h), 0.0, 1e-2);
  for (size_t i = 1; i + 1 < x.size(); ++i) {
    // With the centre 2h from the node, the samples lie between h and 3h away and stay on one side
    // of it.
    const double left = secondDerivative(s, x[i] - 2 * h, h);
    const double right = secondDerivative(s, x[i] + 2 * h, h);
    EXPECT_NEAR(left, right, 0.05 * (1.0 + std::abs(left))) << x[i];
  }
}

TEST(InterpolatorTest, ExtLinearAndTheCachedIntervalInAnyOrder) {
  const std::vector<double> x{0.0, 1.0, 3.0, 7.0};
  const std::vector<double> y{0.0, 2.0, 2.0, -2.0};
  // The order jumps between intervals and past both ends, so an interval kept from the previous
  // call is usually the wrong one for the next.
  const std::pair<double, double> cases[] = {
      {5.0, 0.0}, {0.5, 1.0}, {2.0, 2.0}, {7.0, -2.0}, {9.0, -4.0},
      {-1.0, -2.0}, {3.0, 2.0}, {1.0, 2.0}, {6.0, -1.0}, {0.0, 0.0},
  };
  CInterLinExt cached;
  cached.init(x, y);
  for (auto [at, want] : cases) {
    CInterLinExt fresh;
    fresh.init(x, y);
    EXPECT_DOUBLE_EQ(cached.eval(at), want) << at;
    EXPECT_DOUBLE_EQ(fresh.eval(at), want) << at;
  }
  // A new init forgets the cached interval of the old table.
  cached.eval(6.0);
  // 6.0 lies in the third interval of the old table, while the new table has only one; a kept
  // index would point past it.
  cached.init({0.0, 10.0}, {0.0, 1.0});
  EXPECT_DOUBLE_EQ(cached.eval(5.0), 0.5);
}

TEST(InterpolatorTest, OnePointTablesAndUninitialisedObjects) {
  CInterLin lin;
  CInterPoly poly;
  CInterLinExt linExt;
  CInterSplineExt splineExt;
  for (double at : {-5.0, 0.0, 3.5}) {
    EXPECT_EQ(lin.eval(at), 0.0);
    EXPECT_EQ(poly.eval(at), 0.0);
    EXPECT_EQ(linExt.eval(at), 0.0);
    EXPECT_EQ(splineExt.eval(at), 0.0);
  }
  // A single point has no interval to take a slope from, so the value is constant for any x, at
  // the node and far away.
  lin.init({4.0});
  poly.init({4.0});
  linExt.init({2.0}, {4.0});
  splineExt.init({2.0}, {4.0});
  for (double at : {-5.0, 0.0, 2.0, 3.5, 1e9}) {
    EXPECT_EQ(lin.eval(at), 4.0);
    EXPECT_EQ(poly.eval(at), 4.0);
    EXPECT_EQ(linExt.eval(at), 4.0);
    EXPECT_EQ(splineExt.eval(at), 4.0);
  }
}

TEST(InterpolatorDeathTest, InvalidTablesEndTheProgram) {
  struct Case {
    std::function<void()> call;
    const char* message;
  };
  // The sizes must match and be at least 1, and x must rise strictly: equal neighbours would make
  // an interval of width 0 to divide by. NaN has to be refused as well, although it compares false
  // with everything.
  const Case cases[] = {
      {[] { CInterLin().init({}); }, "CInterLin::init - Invalid size"},
      {[] { CInterPoly().init({}); }, "CInterPoly::init - Invalid size"},
      {[] { CInterLinExt().init({0.0, 1.0}, {0.0}); }, "CInterLinExt::init - Invalid sizes"},
      {[] { CInterLinExt().init({}, {}); }, "CInterLinExt::init - Invalid sizes"},
      {[] { CInterSplineExt().init({0.0}, {}); }, "CInterSplineExt::init - Invalid sizes"},
      {[] { CInterLinExt().init({0.0, 1.0, 1.0}, {0.0, 1.0, 2.0}); },
       "CInterLinExt::init - Invalid x values"},
      {[] { CInterSplineExt().init({0.0, 1.0, 1.0}, {0.0, 1.0, 2.0}); },
       "CInterSplineExt::init - Invalid x values"},
      {[] { CInterSplineExt().init({0.0, 2.0, 1.0}, {0.0, 1.0, 2.0}); },
       "CInterSplineExt::init - Invalid x values"},
      {[] { CInterLinExt().init({0.0, std::nan("")}, {0.0, 1.0}); },
       "CInterLinExt::init - Invalid x values"},
  };
  for (const Case& c : cases) EXPECT_EXIT(c.call(), testing::ExitedWithCode(1), c.message);
}

}  // namespace
