/*
 * Tests a smoothing filter that replaces each value by a weighted mean of its neighbours, with
 * weights that depend on distance and are renormalised at the ends of the vector. A filter must be
 * set up with init before filter is called, and init may be repeated. Results are compared with
 * values worked out by hand and with a plain double loop that evaluates the defining sum directly.
 * Bad arguments are expected to end the process with a message.
 */
#include "audio/EffFilter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

// The defining sum: weights p^(1-|j|) inside the vector, divided by their sum.
std::vector<double> directSmooth(const std::vector<double>& x, int k, double p, int mode) {
  const int n = static_cast<int>(x.size());
  std::vector<double> out(n);
  for (int i = 0; i < n; ++i) {
    double sum = 0.0, weights = 0.0;
    for (int j = -k; j <= k; ++j) {
      // Neighbours outside the vector are skipped, not treated as zero, and any non-zero mode
      // leaves out the centre. With at least two values and k of at least 1 some neighbour always
      // remains, so the division below never meets a zero sum.
      if (i + j < 0 || i + j >= n || (j == 0 && mode != 0)) continue;
      const double w = std::pow(p, 1 - std::abs(j));
      sum += w * x[i + j];
      weights += w;
    }
    out[i] = sum / weights;
  }
  return out;
}

std::vector<double> run(const CEffFilter& f, const std::vector<double>& in) {
  // The fill value lies outside the results expected here, so a position that filter leaves
  // unwritten shows up.
  std::vector<double> out(in.size(), -99.0);
  f.filter(in.data(), out.data());
  return out;
}

}  // namespace

TEST(EffFilterTest, BinomialWindowOnAnImpulse) {
  CEffFilter f;
  f.init(5, 1, 2.0, 0);  // window 1, 2, 1
  const auto out = run(f, {0, 0, 1, 0, 0});
  // The weights sum to 4, so the impulse leaves 1/4 on each side and 2/4 at the centre.
  const double expected[] = {0, 0.25, 0.5, 0.25, 0};
  for (int i = 0; i < 5; ++i) EXPECT_NEAR(out[i], expected[i], 1e-15) << i;
}

TEST(EffFilterTest, ConstantInputStaysConstantAtTheEnds) {
  // The recogniser's set-up: 16 overtone levels, centre left out.
  CEffFilter f;
  f.init(16, 5, 1.4, 1);
  for (double v : run(f, std::vector<double>(16, 0.37))) EXPECT_NEAR(v, 0.37, 1e-14);
}

TEST(EffFilterTest, ImpulseAtTheStartWithoutCentre) {
  CEffFilter f;
  f.init(16, 5, 1.4, 1);
  std::vector<double> in(16, 0.0);
  in[0] = 1.0;
  const auto out = run(f, in);
  EXPECT_EQ(out[0], 0.0);
  // Position 1: x[0] with weight 1, x[2..6] with 1, 1/1.4, ..., 1.4^-4.
  double weights = 1.0;
  // The weights come to about 3.849, so position 1 receives about 0.26 of the impulse. Position 0
  // gets exactly nothing, because its own value is left out.
  for (int j = 1; j <= 5; ++j) weights += std::pow(1.4, 1 - j);
  EXPECT_NEAR(out[1], 1.0 / weights, 1e-14);
  EXPECT_NEAR(out[7], 0.0, 1e-15);  // beyond the window; running sums leave rounding only
}

TEST(EffFilterTest, WindowWiderThanTheVector) {
  CEffFilter f;
  f.init(2, 5, 1.4, 1);
  const auto out = run(f, {3.0, 7.0});
  EXPECT_NEAR(out[0], 7.0, 1e-15);  // only x[1] on the right
  EXPECT_NEAR(out[1], 3.0, 1e-15);  // only x[0] on the left
}

TEST(EffFilterTest, RunningSumsMatchTheDefiningSum) {
  struct Case {
    int n, k;
    double p;
    int mode;
  };
  // Covers windows wider than the vector, equal weights with p = 1, and p = 0.8, where weights
  // grow with distance: 0.8^-1 = 1.25 at two steps. Mode 2 must act like mode 1.
  const Case cases[] = {{16, 5, 1.4, 1}, {16, 5, 1.4, 0}, {7, 3, 0.8, 0}, {9, 1, 3.0, 2},
                        {3, 4, 2.0, 0},  {40, 6, 1.1, 1}, {2, 1, 1.0, 0}};
  for (const Case& c : cases) {
    std::vector<double> in(c.n);
    for (int i = 0; i < c.n; ++i) in[i] = std::sin(0.7 * i) + 0.1 * i;
    CEffFilter f;
    f.init(c.n, c.k, c.p, c.mode);
    const auto out = run(f, in);
    const auto ref = directSmooth(in, c.k, c.p, c.mode);
    for (int i = 0; i < c.n; ++i)
      EXPECT_NEAR(out[i], ref[i], 1e-12) << "n " << c.n << " k " << c.k << " i " << i;
  }
}

// If the first call's omission of the centre survived, the impulse at position 2 would give 0
// there instead of 0.5.
TEST(EffFilterTest, InitAgainReplacesEverything) {
  CEffFilter f;
  f.init(16, 5, 1.4, 1);
  f.init(5, 1, 2.0, 0);
  EXPECT_EQ(f.getVectorSize(), 5);
  const auto out = run(f, {0, 0, 1, 0, 0});
  EXPECT_NEAR(out[2], 0.5, 1e-15);
}

TEST(EffFilterDeathTest, BadArgumentsAndUseBeforeInitAreFatal) {
  // Each checked statement runs in a child process, so f is still not set up in the parent when
  // the last expectation calls filter.
  CEffFilter f;
  EXPECT_EXIT(f.init(1, 5, 1.4, 1), testing::ExitedWithCode(1),
              "CEffFilter::init - Vector size must be >= 2");
  EXPECT_EXIT(f.init(16, 0, 1.4, 1), testing::ExitedWithCode(1),
              "CEffFilter::init - Filter size must be >= 1");
  EXPECT_EXIT(f.init(16, 5, 0.0, 1), testing::ExitedWithCode(1),
              "CEffFilter::init - Filter exp must be > 0.0");
  // The checks run in this order.
  EXPECT_EXIT(f.init(1, 0, 0.0, 1), testing::ExitedWithCode(1), "Vector size must be >= 2");
  double in[2] = {0, 0}, out[2];
  EXPECT_EXIT(f.filter(in, out), testing::ExitedWithCode(1), "CEffFilter::filter - Not init");
}
