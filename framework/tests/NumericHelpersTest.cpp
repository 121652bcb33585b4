/*
 * Pins the results of the helpers for integer arithmetic, parsing, formatting, statistics,
 * membership functions and index areas, mostly through tables of inputs and expected values. The
 * weight lies on the edges: empty vectors, reversed ranges, overflow, zero widths and the process
 * locale. Output variables often start with a marker such as -99, so that a test can tell an
 * untouched output from one that was set. The random number tests start from a fixed seed.
 */
#include "framework/NumericHelpers.h"

#include "audio/ResizeMatrix.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <climits>
#include <clocale>
#include <cmath>
#include <numbers>
#include <set>
#include <thread>

namespace {
constexpr double kPi = std::numbers::pi;
}

TEST(NumericHelpersTest, RoundingHalfAwayFromZero) {
  const struct {
    double x;
    int expected;
  } cases[] = {{2.5, 3}, {-2.5, -3}, {-0.4, 0}, {0.0, 0}, {0.49999, 0}, {1.5, 2}, {-1.5, -2},
               {1e9, 1000000000}};
  for (const auto& c : cases) EXPECT_EQ(roundToInt(c.x), c.expected) << c.x;
}

TEST(NumericHelpersTest, IntegerArithmeticOnNegativeNumbers) {
  // In C++ -7 % 3 is -1 and -7 / 2 is -3, because division cuts towards zero. These helpers go
  // down instead, giving 2 and -4. The exact multiples -6, -8 and -10 must not be moved one step
  // further.
  EXPECT_EQ(modPositive(-7, 3), 2);
  EXPECT_EQ(modPositive(7, 3), 1);
  EXPECT_EQ(modPositive(-6, 3), 0);
  EXPECT_EQ(floorDiv(-7, 2), -4);
  EXPECT_EQ(floorDiv(-8, 2), -4);
  EXPECT_EQ(floorDiv(7, 2), 3);
  EXPECT_EQ(floorToMultiple(-7, 5), -10);
  EXPECT_EQ(floorToMultiple(-10, 5), -10);
  EXPECT_EQ(floorToMultiple(7, 5), 5);
  EXPECT_EQ(gcd(12, 18), 6);
  EXPECT_EQ(gcd(7, 0), 7);
  // A second argument below zero ends the calculation just as 0 does, so the first comes back.
  EXPECT_EQ(gcd(7, -3), 7);
  EXPECT_TRUE(isInteger(3.0));
  EXPECT_FALSE(isInteger(3.25));
}

TEST(NumericHelpersTest, PowersAndLogarithms) {
  EXPECT_EQ(intPower(3, 4), 81);
  EXPECT_EQ(intPower(3, 0), 1);
  // A negative exponent gives 1, the same as exponent 0.
  EXPECT_EQ(intPower(3, -2), 1);
  // The result is the smallest exponent whose power reaches the value: 2^9 = 512 is too small for
  // 1000, 2^10 = 1024 is enough.
  EXPECT_EQ(intLogCeil(2, 1000), 10);
  EXPECT_EQ(intLogCeil(2, 1024), 10);
  EXPECT_EQ(intLogCeil(2, 1025), 11);
  EXPECT_EQ(intLogCeil(2, 1), 0);
  // The power 2^31 belonging to this result no longer fits in an int, so the search must not
  // compute it in one.
  EXPECT_EQ(intLogCeil(2, INT_MAX), 31);
  EXPECT_TRUE(isPowerOf(2, 1));
  EXPECT_FALSE(isPowerOf(2, 12));
  EXPECT_TRUE(isPowerOf(3, 243));
  // Multiplying by 1 or 0 never grows, so these bases need an answer that does not depend on
  // reaching the value.
  EXPECT_TRUE(isPowerOf(1, 1));
  EXPECT_FALSE(isPowerOf(1, 5));
  EXPECT_FALSE(isPowerOf(0, 0));
  EXPECT_FALSE(isPowerOf(2, INT_MAX));
  EXPECT_DOUBLE_EQ(logBase(2, 8), 3.0);
  // Decibels of a power ratio, 10 * log10(x). The amplitude form with factor 20 would give 40.
  EXPECT_DOUBLE_EQ(toDecibel(100.0), 20.0);
  EXPECT_DOUBLE_EQ(fromDecibel(-20.0), 0.01);
}

// Ranges include both ends, so touching ones share a single value. An empty intersection is
// reported as 1 to 0, with the start behind the end. A range given in the wrong order is not
// sorted but counts as empty.
TEST(NumericHelpersTest, IntersectRanges) {
  const struct {
    int a1, a2, b1, b2, r1, r2;
  } cases[] = {
      {0, 10, 5, 20, 5, 10},  // overlap
      {0, 10, 10, 20, 10, 10},  // touching
      {0, 10, 11, 20, 1, 0},  // disjoint
      {10, 0, 0, 10, 1, 0},  // unordered
      {3, 4, 0, 10, 3, 4},  // inside
  };
  for (const auto& c : cases) {
    int r1 = -5, r2 = -5;
    intersectRanges(c.a1, c.a2, c.b1, c.b2, &r1, &r2);
    EXPECT_EQ(r1, c.r1);
    EXPECT_EQ(r2, c.r2);
  }
}

// The interval excludes -pi and includes pi, so -pi comes back as pi. Other angles move by whole
// turns: 3 pi / 2 - 2 pi = -pi / 2.
TEST(NumericHelpersTest, AnglesWrapIntoHalfOpenInterval) {
  EXPECT_DOUBLE_EQ(wrapAngle(kPi), kPi);
  EXPECT_DOUBLE_EQ(wrapAngle(-kPi), kPi);
  EXPECT_NEAR(wrapAngle(3 * kPi / 2), -kPi / 2, 1e-12);
  EXPECT_NEAR(wrapAngle(-5 * kPi / 2), -kPi / 2, 1e-12);
  EXPECT_DOUBLE_EQ(fmodPositive(-1.0, 3.0), 2.0);
  EXPECT_DOUBLE_EQ(fmodPositive(4.0, 3.0), 1.0);
  EXPECT_DOUBLE_EQ(degToRad(180.0), kPi);
  EXPECT_DOUBLE_EQ(radToDeg(kPi / 2), 90.0);
  EXPECT_DOUBLE_EQ(qs::lerp(2.0, 4.0, 0.25), 2.5);
  // At the mean the exponential is 1, which leaves the factor in front, with 2.0 as the standard
  // deviation.
  EXPECT_NEAR(normalDensity(1.0, 2.0, 1.0), 1.0 / (std::sqrt(2 * kPi) * 2.0), 1e-15);
}

TEST(NumericHelpersTest, Random01IsUniformInHalfOpenUnitInterval) {
  seedRandom(12345);
  int buckets[10] = {};
  double lo = 1.0, hi = 0.0;
  const int n = 100000;
  for (int i = 0; i < n; ++i) {
    const double r = random01();
    ASSERT_GE(r, 0.0);
    ASSERT_LT(r, 1.0);
    lo = std::min(lo, r);
    hi = std::max(hi, r);
    // The assertions above guarantee r < 1, so the index stays within 0 to 9.
    ++buckets[static_cast<int>(r * 10)];
  }
  // Allows 1000 either way around 10000. The standard deviation of a bucket is only about 95, so
  // an even generator stays far inside.
  for (int b : buckets) EXPECT_NEAR(b, n / 10, n / 100);
  // Far finer than rand() / 32768 on a 15-bit generator.
  EXPECT_LT(lo, 1e-4);
  EXPECT_GT(hi, 1.0 - 1e-4);
}

TEST(NumericHelpersTest, SeedRandomReproducesTheCallingThreadsSequence) {
  seedRandom(7);
  const double a = random01(), b = random01();
  seedRandom(7);
  EXPECT_EQ(random01(), a);
  EXPECT_EQ(random01(), b);
  seedRandom(8);
  EXPECT_NE(random01(), a);
}

TEST(NumericHelpersTest, ThreadsDrawDifferentStreams) {
  seedRandom(99);
  // Each thread writes its own element and is joined before the array is read, so no lock is
  // needed.
  double first[4] = {};
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&first, t] {
      for (int i = 0; i < 1000; ++i) random01();
      first[t] = random01();
    });
  for (auto& th : threads) th.join();
  // A set drops duplicates, so four entries mean that no two threads drew the same number.
  EXPECT_EQ(std::set<double>(std::begin(first), std::end(first)).size(), 4u);
}

// Success needs the whole text to be used. Otherwise the value read so far is still stored, so
// 1.5x fails but leaves 1.5. Blanks are accepted in front but not behind. Too large a number
// counts as success and gives plus or minus HUGE_VAL; too small a one gives 0.
TEST(NumericHelpersTest, StringToDoubleLikeTheCParser) {
  const struct {
    const char* text;
    bool ok;
    double value;
  } cases[] = {
      {"1.5", true, 1.5},       {"1.5x", false, 1.5},   {"  -2.25", true, -2.25},
      {"+3", true, 3.0},        {"1e3", true, 1000.0},  {".5", true, 0.5},
      {"abc", false, 0.0},      {"1,5", false, 1.0},    {"1.5 ", false, 1.5},
      {"--1", false, 0.0},      {"1e999", true, HUGE_VAL}, {"-1e999", true, -HUGE_VAL},
      {"1e-999", true, 0.0},
  };
  for (const auto& c : cases) {
    double v = -99.0;
    EXPECT_EQ(stringToDouble(c.text, &v), c.ok) << c.text;
    EXPECT_EQ(v, c.value) << c.text;
  }
  double v = -99.0;
  // Unlike abc, which stores 0, an empty text leaves the output untouched.
  EXPECT_FALSE(stringToDouble("", &v));
  EXPECT_EQ(v, -99.0);
}

// Numbers beyond the range of int are clamped to INT_MIN or INT_MAX and still count as read. The
// longest entry exceeds 64 bits as well, so clamping must not rely on a wider type holding the
// number.
TEST(NumericHelpersTest, StringToIntLikeTheCParser) {
  const struct {
    const char* text;
    bool ok;
    int value;
  } cases[] = {
      {"42", true, 42},         {" -17", true, -17},      {"+8", true, 8},
      {"12ab", false, 12},      {"ab", false, 0},         {"1.5", false, 1},
      {"2147483647", true, INT_MAX}, {"-2147483648", true, INT_MIN},
      {"99999999999", true, INT_MAX}, {"-99999999999999999999999", true, INT_MIN},
  };
  for (const auto& c : cases) {
    int v = -99;
    EXPECT_EQ(stringToInt(c.text, &v), c.ok) << c.text;
    EXPECT_EQ(v, c.value) << c.text;
  }
  int v = -99;
  EXPECT_FALSE(stringToInt("", &v));
  EXPECT_EQ(v, -99);
}

TEST(NumericHelpersTest, NumberTextsIgnoreTheProcessLocale) {
  // A German locale writes decimal commas through printf; ours must not.
  const char* old = std::setlocale(LC_NUMERIC, nullptr);
  // Copied because the next setlocale call may overwrite the string behind the pointer.
  const std::string saved = old ? old : "C";
  const bool german = std::setlocale(LC_NUMERIC, "de_DE.UTF-8") != nullptr;
  double v = 0;
  EXPECT_TRUE(stringToDouble("2.5", &v));
  EXPECT_EQ(v, 2.5);
  EXPECT_EQ(formatSignificant(2.5, 3), "2.50");
  EXPECT_EQ(roundToDecimals(2.345678, 2), 2.35);
  // The locale belongs to the whole process, so it is put back before the skip below, which leaves
  // the function.
  std::setlocale(LC_NUMERIC, saved.c_str());
  // Without the locale the checks above ran with the old one and say nothing about decimal commas,
  // so the test reports itself as skipped.
  if (!german) GTEST_SKIP() << "no German locale installed";
}

// The number of decimals follows from the size of the value: 0.012345 needs four for three digits.
// Digits before the point are never cut, so 1234.4 stays 1234. Rounding can reach the next power
// of ten: 0.96 with one digit becomes 1 and then needs no decimal.
TEST(NumericHelpersTest, FormatSignificant) {
  const struct {
    double x;
    int digits;
    const char* text;
  } cases[] = {
      {1234.4, 3, "1234"}, {0.012345, 3, "0.0123"}, {0.0, 2, "0.00"},
      {-0.012345, 3, "-0.0123"}, {0.96, 1, "1"}, {0.94, 1, "0.9"},
      {9.96, 2, "10"}, {1.0, 3, "1.00"}, {123.456, 5, "123.46"},
  };
  for (const auto& c : cases) EXPECT_EQ(formatSignificant(c.x, c.digits), c.text) << c.x;
  // Infinity must not hang the scaling loop.
  EXPECT_EQ(formatSignificant(HUGE_VAL, 3), "inf");
  EXPECT_EQ(intToString(-305), "-305");
  EXPECT_EQ(roundToDecimals(1.23456, 3), 1.235);
  EXPECT_EQ(roundToDecimals(-1.5, 0), -2.0);
}

TEST(NumericHelpersTest, VectorExtremaAndOrderStatistics) {
  const std::vector<double> v = {3, 1, 4, 1, 5};
  int at = -2;
  EXPECT_EQ(vectorMin(v, &at), 1);
  // Of equal extremes the first one counts: the value 1 stands at 1 and at 3.
  EXPECT_EQ(at, 1);
  EXPECT_EQ(vectorMax(v, &at), 5);
  EXPECT_EQ(at, 4);
  // An empty vector gives the value that any element could replace, together with index -1.
  EXPECT_EQ(vectorMin({}, &at), DBL_MAX);
  EXPECT_EQ(at, -1);
  EXPECT_EQ(vectorMax({}, &at), -DBL_MAX);
  EXPECT_EQ(at, -1);
  // The element equals the value given for an empty vector, yet it must be found with index 0.
  EXPECT_EQ(vectorMax({-DBL_MAX}, &at), -DBL_MAX);
  EXPECT_EQ(at, 0);
  EXPECT_EQ(vectorMaxInt({2, 7, 7}, &at), 7);
  EXPECT_EQ(at, 1);
  EXPECT_EQ(vectorMaxInt({}, &at), INT_MIN);
  EXPECT_EQ(at, -1);

  std::vector<double> work = v;
  EXPECT_EQ(vectorNthSmallest(work, 0), 1);
  work = v;
  EXPECT_EQ(vectorNthSmallest(work, 1), 1);
  work = v;
  EXPECT_EQ(vectorNthSmallest(work, 2), 3);
  // The function marks each smaller element it has passed with DBL_MAX. Both ones are gone here,
  // and the result 3 is still in place. That is why a fresh copy is made before each call.
  EXPECT_EQ(work, (std::vector<double>{3, DBL_MAX, 4, DBL_MAX, 5}));
}

TEST(NumericHelpersTest, VectorStatistics) {
  double mean = 0, sd = 0;
  EXPECT_FALSE(vectorMean({}, &mean));
  // The squared deviations add up to 32, and 32 / 8 = 4 gives 2: the sum is divided by n, not by n
  // - 1.
  ASSERT_TRUE(vectorStdDev({2, 4, 4, 4, 5, 5, 7, 9}, &mean, &sd));
  EXPECT_DOUBLE_EQ(mean, 5.0);
  EXPECT_DOUBLE_EQ(sd, 2.0);

  // The second vector holds the weights: (3 * 1 + 1 * 3) / 4 = 1.5.
  ASSERT_TRUE(vectorWeightedStdDev({1, 3}, {3, 1}, &mean, &sd));
  EXPECT_DOUBLE_EQ(mean, 1.5);
  EXPECT_DOUBLE_EQ(sd, std::sqrt((3 * 0.25 + 1 * 2.25) / 4));
  EXPECT_FALSE(vectorWeightedMean({}, {}, &mean));
  EXPECT_FALSE(vectorWeightedMean({1, 2}, {1}, &mean));
  // These weights add up to zero, which leaves nothing to divide by. Empty vectors and vectors of
  // different length are refused too.
  EXPECT_FALSE(vectorWeightedMean({1, 2}, {1, -1}, &mean));
  EXPECT_FALSE(vectorWeightedMean({1, 2}, {0, 0}, &mean));
  EXPECT_FALSE(vectorWeightedStdDev({1, 2}, {0, 0}, &mean, &sd));

  EXPECT_DOUBLE_EQ(vectorDot({1, 2, 3}, {4, 5, 6}), 32.0);
  EXPECT_DOUBLE_EQ(vectorNorm({3, 4}), 5.0);
  std::vector<double> s = {1, 2};
  vectorScale(s, 3);
  vectorAddScalar(s, 1);
  EXPECT_EQ(s, (std::vector<double>{4, 7}));
}

// The mean is taken off first, then the vector is scaled to length 1: 1 and 3 become -1 and 1,
// then -0.707 and 0.707.
TEST(NumericHelpersTest, NormalizeCentered) {
  std::vector<double> v = {1, 3};
  ASSERT_TRUE(vectorNormalizeCentered(v));
  EXPECT_NEAR(v[0], -std::sqrt(0.5), 1e-15);
  EXPECT_NEAR(v[1], std::sqrt(0.5), 1e-15);
  std::vector<double> flat = {2, 2, 2};
  // After centring nothing is left to scale. The call fails, but the vector has already been
  // changed to zeros.
  EXPECT_FALSE(vectorNormalizeCentered(flat));
  EXPECT_EQ(flat, (std::vector<double>{0, 0, 0}));
  std::vector<double> empty;
  EXPECT_FALSE(vectorNormalizeCentered(empty));
}

// The arguments are the peak, the width to its left, the width to its right and x. At 9 half of
// the left width 2 is used up, at 12 half of the right width 4. With zero widths only the peak
// itself counts, without a division by zero.
TEST(NumericHelpersTest, TriangleMembership) {
  EXPECT_DOUBLE_EQ(triangleMembership(10, 2, 4, 10), 1.0);
  EXPECT_DOUBLE_EQ(triangleMembership(10, 2, 4, 9), 0.5);
  EXPECT_DOUBLE_EQ(triangleMembership(10, 2, 4, 12), 0.5);
  EXPECT_DOUBLE_EQ(triangleMembership(10, 2, 4, 5), 0.0);
  EXPECT_DOUBLE_EQ(triangleMembership(10, 2, 4, 20), 0.0);
  EXPECT_DOUBLE_EQ(triangleMembership(10, 0, 0, 10), 1.0);
  EXPECT_DOUBLE_EQ(triangleMembership(10, 0, 0, 9), 0.0);
}

// The corners are 0, 2, 4 and 8. The smooth form bends each slope with two parabolas that meet in
// the middle: a linear 0.25 becomes 2 * 0.25^2 = 0.125, and 0.75 becomes 1 - 2 * 0.25^2 = 0.875.
TEST(NumericHelpersTest, TrapezoidMembership) {
  const double c[4] = {0, 2, 4, 8};
  const struct {
    double x, linear, smooth;
  } cases[] = {
      {-1, 0, 0},   {0, 0, 0},        {0.5, 0.25, 0.125}, {1, 0.5, 0.5},
      {1.5, 0.75, 0.875}, {2, 1, 1}, {3, 1, 1},          {4, 1, 1},
      {5, 0.75, 0.875}, {6, 0.5, 0.5}, {7, 0.25, 0.125},  {8, 0, 0},
      {9, 0, 0},
  };
  for (const auto& k : cases) {
    EXPECT_DOUBLE_EQ(trapezoidMembership(c, k.x), k.linear) << k.x;
    EXPECT_DOUBLE_EQ(smoothTrapezoidMembership(c, k.x), k.smooth) << k.x;
    EXPECT_EQ(trapezoidMembership(0, 2, 4, 8, k.x), trapezoidMembership(c, k.x));
    EXPECT_EQ(smoothTrapezoidMembership(0, 2, 4, 8, k.x), smoothTrapezoidMembership(c, k.x));
  }
  // Both slopes have zero width, so the corners themselves must count as fully inside.
  const double steep[4] = {1, 1, 3, 3};
  for (double x : {1.0, 2.0, 3.0}) {
    EXPECT_EQ(trapezoidMembership(steep, x), 1.0) << x;
    EXPECT_EQ(smoothTrapezoidMembership(steep, x), 1.0) << x;
  }
  EXPECT_EQ(trapezoidMembership(steep, 0.999), 0.0);
  EXPECT_EQ(trapezoidMembership(steep, 3.001), 0.0);
}

TEST(NumericHelpersTest, PartitionAreas) {
  std::vector<int> s, e;
  // Both ends belong to the interval, so ten numbers are split into 3, 4 and 3.
  partitionAreas(0, 9, 3, s, e);
  EXPECT_EQ(s, (std::vector<int>{0, 3, 7}));
  EXPECT_EQ(e, (std::vector<int>{2, 6, 9}));
  // Two numbers cannot fill five areas, so only two are returned and none is empty.
  partitionAreas(0, 1, 5, s, e);
  EXPECT_EQ(s, (std::vector<int>{0, 1}));
  EXPECT_EQ(e, (std::vector<int>{0, 1}));
  partitionAreas(5, 4, 2, s, e);
  EXPECT_TRUE(s.empty());
  EXPECT_TRUE(e.empty());
  // Disjoint, gap-free, lengths within one of each other.
  partitionAreas(-13, 1000, 7, s, e);
  // 1014 numbers in seven areas make lengths of 144 or 145. An assertion is used because front and
  // back need a filled vector.
  ASSERT_EQ(s.size(), 7u);
  EXPECT_EQ(s.front(), -13);
  EXPECT_EQ(e.back(), 1000);
  int shortest = INT_MAX, longest = 0;
  for (size_t i = 0; i < s.size(); ++i) {
    if (i > 0) {
      EXPECT_EQ(s[i], e[i - 1] + 1);
    }
    shortest = std::min(shortest, e[i] - s[i] + 1);
    longest = std::max(longest, e[i] - s[i] + 1);
  }
  EXPECT_LE(longest - shortest, 1);
}

TEST(NumericHelpersTest, AreaMapping) {
  // An area of a single index has no extent to measure against, so its fraction is set to the
  // middle, 0.5. Otherwise the fraction runs from first to last index: 1 in 0 to 4 gives 0.25.
  EXPECT_DOUBLE_EQ(getAreaF(10, 10, 10), 0.5);
  EXPECT_DOUBLE_EQ(getAreaF(0, 4, 1), 0.25);
  EXPECT_EQ(getAreaInd(10, 10, 0.5), 10);
  EXPECT_EQ(getAreaInd(10, 10, 1.0), 10);
  // Fractions beyond 0 to 1 are not clamped but lead outside the area.
  EXPECT_EQ(getAreaInd(10, 10, 1.5), 11);
  EXPECT_EQ(getAreaInd(10, 10, -1.5), 8);
  EXPECT_EQ(getAreaInd(0, 10, 0.25), 3);
  // Index 55 of 0 to 100 is the fraction 0.55, which is 5.5 on 0 to 10 and rounds to 6.
  EXPECT_EQ(getArea(0, 100, 0, 10, 55), 6);
  EXPECT_EQ(getArea(5, 5, 0, 10, 5), 5);
}

TEST(NumericHelpersTest, IntersectAreas) {
  std::vector<int> s, e;
  std::vector<std::vector<int>> members;
  // The first vector holds the starts, the second the ends, both included. The areas 0 to 9 and 5
  // to 14 are cut wherever one begins or ends, and each piece lists the indexes of the input areas
  // covering it.
  getIntersectAreas({0, 5}, {9, 14}, s, e, members);
  EXPECT_EQ(s, (std::vector<int>{0, 5, 10}));
  EXPECT_EQ(e, (std::vector<int>{4, 9, 14}));
  EXPECT_EQ(members, (std::vector<std::vector<int>>{{0}, {0, 1}, {1}}));

  // A gap gives a piece without members; empty areas are ignored.
  getIntersectAreas({20, 0, 7}, {25, 4, 3}, s, e, members);
  // Pieces come in ascending order, but members keep the input numbering, so the piece 0 to 4
  // names area 1. The area 7 to 3 is empty and leaves no cut.
  EXPECT_EQ(s, (std::vector<int>{0, 5, 20}));
  EXPECT_EQ(e, (std::vector<int>{4, 19, 25}));
  EXPECT_EQ(members, (std::vector<std::vector<int>>{{1}, {}, {0}}));

  getIntersectAreas({}, {}, s, e, members);
  EXPECT_TRUE(s.empty());
  EXPECT_TRUE(members.empty());
}

// EXPECT_EXIT runs the statement in a child process, so the exit does not end the test run. A
// suite name ending in DeathTest makes googletest run it before the others, and so before the
// tests that start threads.
TEST(NumericHelpersDeathTest, AreaInputErrorsAreFatal) {
  std::vector<int> s, e;
  std::vector<std::vector<int>> m;
  EXPECT_EXIT(partitionAreas(0, 9, 0, s, e), testing::ExitedWithCode(1),
              "partitionAreas - Area count must be >= 1");
  EXPECT_EXIT(getAreaF(5, 4, 4), testing::ExitedWithCode(1), "getAreaF - Invalid area");
  EXPECT_EXIT(getAreaInd(5, 4, 0.5), testing::ExitedWithCode(1), "getAreaInd - Invalid area");
  EXPECT_EXIT(getIntersectAreas({1}, {}, s, e, m), testing::ExitedWithCode(1),
              "getIntersectAreas - Invalid vector sizes");
}

// The flags ask for tick marks, then for marks at the top or left, then at the bottom or right.
// Bottom or right alone adds no side style, since that is the default. With no side the result has
// TBS_NOTICKS, even if automatic ticks were requested.
TEST(NumericHelpersTest, TrackbarStyles) {
  const unsigned base = WS_CHILD | WS_VISIBLE;
  EXPECT_EQ(trackbarStyleHorz(false, true, true), base | TBS_BOTH);
  EXPECT_EQ(trackbarStyleHorz(true, true, false), base | TBS_AUTOTICKS | TBS_TOP);
  EXPECT_EQ(trackbarStyleHorz(false, false, true), base);
  EXPECT_EQ(trackbarStyleHorz(false, false, false), base | TBS_NOTICKS);
  EXPECT_EQ(trackbarStyleVert(false, true, false), base | TBS_VERT | TBS_LEFT);
  EXPECT_EQ(trackbarStyleVert(true, false, false), base | TBS_VERT | TBS_AUTOTICKS | TBS_NOTICKS);
  comInitialize();
  comInitialize();
  comUninitialize();
}

TEST(NumericHelpersTest, ResizeMatrixKeepsEntriesAndFillsNewOnes) {
  std::vector<std::vector<double>> t = {{1, 2, 3}, {4, 5, 6}};
  // The arguments are rows, columns and the fill value. Kept entries stay at their row and column;
  // the fill goes only into cells that are new.
  resizeMatrix(t, 3, 2, 1.0);
  EXPECT_EQ(t, (std::vector<std::vector<double>>{{1, 2}, {4, 5}, {1, 1}}));
  resizeMatrix(t, 1, 4, -1.0);
  EXPECT_EQ(t, (std::vector<std::vector<double>>{{1, 2, -1, -1}}));
  resizeMatrix(t, 0, 4, 0.0);
  EXPECT_TRUE(t.empty());
}

// The formula as written, to the last bit; std::lerp rounds some of these
// cases differently.
TEST(NumericHelpersTest, LerpIsTheWrittenFormula) {
  int differFromStd = 0;
  for (int i = 1; i < 200; ++i) {
    const double a = 0.1 * i, b = 0.37 * i + 0.11, t = 0.01 * (i % 97);
    EXPECT_EQ(qs::lerp(a, b, t), (1 - t) * a + t * b);
    differFromStd += qs::lerp(a, b, t) != std::lerp(a, b, t);
  }
  // Makes sure the inputs can tell the two formulas apart; otherwise the loop would also pass with
  // std::lerp in place of qs::lerp.
  EXPECT_GT(differFromStd, 0);
}
