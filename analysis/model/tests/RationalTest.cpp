#include "analysis/model/Rational.h"

#include <gtest/gtest.h>

#include <climits>

namespace {

struct Fields {
  int32_t num, den;
};

void expectFields(CFraction f, Fields want) {
  EXPECT_EQ(f.numerator(), want.num);
  EXPECT_EQ(f.denominator(), want.den);
}

TEST(RationalTest, ConstructionNormalises) {
  struct Case {
    int32_t n, d;
    Fields want;
  };
  const Case cases[] = {
      {2, -4, {-1, 2}}, {0, 7, {0, 1}},   {6, 3, {2, 1}},    {-6, -9, {2, 3}},
      {5, 1, {5, 1}},   {0, -3, {0, 1}},  {7, 0, {1, 0}},    {-7, 0, {-1, 0}},
      {0, 0, {0, 0}},   {1, 1, {1, 1}},   {12, 16, {3, 4}},  {-1, 1, {-1, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.n << "/" << c.d);
    expectFields(CFraction(c.n, c.d), c.want);
  }
}

TEST(RationalTest, Arithmetic) {
  const CFraction q(1, 4);
  expectFields(CFraction::subtract(q, q), {0, 1});
  EXPECT_TRUE(CFraction::isEqual(CFraction::subtract(q, q), CFraction(0, 5)));
  expectFields(CFraction::add(CFraction(1, 8), CFraction(1, 12)), {5, 24});
  expectFields(CFraction::multiply(q, CFraction(3, 2)), {3, 8});
  expectFields(CFraction::multiply(q, CFraction(2, 3)), {1, 6});
  expectFields(CFraction::divide(CFraction(3, 4), q), {3, 1});
  expectFields(CFraction::divide(q, CFraction(-1, 2)), {-1, 2});
  expectFields(CFraction(3, 4).negate(), {-3, 4});
  expectFields(CFraction(0, 1).negate(), {0, 1});
}

TEST(RationalTest, CompoundFormsStoreAndReturnTheResult) {
  CFraction a(1, 2);
  expectFields(a.addAssign(CFraction(1, 3)), {5, 6});
  expectFields(a, {5, 6});
  expectFields(a.subtractAssign(CFraction(1, 6)), {2, 3});
  expectFields(a.multiplyAssign(CFraction(3, 4)), {1, 2});
  expectFields(a.divideAssign(CFraction(1, 4)), {2, 1});
  expectFields(a, {2, 1});
}

TEST(RationalTest, OrderingByExactDifference) {
  struct Case {
    CFraction a, b;
    bool less, lessEq, greater, greaterEq;
  };
  const Case cases[] = {
      {CFraction(1, 3), CFraction(1, 3), false, true, false, true},
      {CFraction(-1, 2), CFraction(-2, 3), false, false, true, true},
      {CFraction(1, 4), CFraction(1, 3), true, true, false, false},
      // Differ by far less than a double's rounding at 1e9 would hide.
      {CFraction(999999999, 1000000000), CFraction(1, 1), true, true, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.a.numerator() << "/" << c.a.denominator() << " vs "
                                    << c.b.numerator() << "/" << c.b.denominator());
    EXPECT_EQ(CFraction::isLess(c.a, c.b), c.less);
    EXPECT_EQ(CFraction::isLessOrEqual(c.a, c.b), c.lessEq);
    EXPECT_EQ(CFraction::isGreater(c.a, c.b), c.greater);
    EXPECT_EQ(CFraction::isGreaterOrEqual(c.a, c.b), c.greaterEq);
  }
  EXPECT_TRUE(CFraction::isNotEqual(CFraction(1, 2), CFraction(1, 3)));
  EXPECT_FALSE(CFraction::isNotEqual(CFraction(2, 4), CFraction(1, 2)));
}

TEST(RationalTest, ToDouble) {
  EXPECT_EQ(CFraction(1, 3).toDouble(), 1.0 / 3.0);
  EXPECT_EQ(CFraction(-3, 8).toDouble(), -0.375);
}

TEST(RationalTest, OverflowWrapsWithoutTrapping) {
  // No overflow check is made; the result must merely be defined.
  const CFraction big(INT_MAX, 1);
  const CFraction r = CFraction::multiply(big, CFraction(2, 1));
  EXPECT_GT(r.denominator(), 0);
}

TEST(RationalTest, Pow2Denominator) {
  const std::pair<double, int> cases[] = {
      {1.0, 1}, {0.25, 4}, {1.0 / 3.0, 32}, {0.375, 8}, {0.3, 32},
      {0.0, 1}, {2.5, 2},  {1.0 / 32.0, 32}, {-0.75, 4},
  };
  for (auto [x, d] : cases) EXPECT_EQ(getPow2Denominator(x), d) << x;
}

}  // namespace
