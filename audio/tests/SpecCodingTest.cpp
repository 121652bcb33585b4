#include "audio/SpecCoding.h"

#include "audio/FFT.h"

#include "framework/NumericHelpers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace {
constexpr double pi = std::numbers::pi;
}

TEST(SpecCodingTest, FastLevelCodeEqualsThePlainOne) {
  std::vector<double> values = {0.0, -0.0, 1.0, 2.0, -1.0, -2.0, 1e-300, 0x1p-25, 0x1p-26,
                                std::numeric_limits<double>::infinity(),
                                -std::numeric_limits<double>::infinity(),
                                std::numeric_limits<double>::quiet_NaN(),
                                std::numeric_limits<double>::denorm_min()};
  for (double t : levelThresholds) {
    values.push_back(t);
    values.push_back(std::nextafter(t, 2.0));
    values.push_back(std::nextafter(t, -2.0));
  }
  for (double v : levelValues) values.push_back(v);
  seedRandom(21);
  for (int i = 0; i < 200000; ++i) {
    const double magnitude = std::pow(10.0, -9.0 + 9.5 * random01());
    values.push_back(random01() < 0.1 ? -magnitude : magnitude);
  }
  for (double v : values) ASSERT_EQ(encodeLevelFast(v), encodeLevel(v)) << v;
}

TEST(SpecCodingTest, FastWrapAngleEqualsThePlainOne) {
  constexpr double twoPi = 2.0 * pi;
  std::vector<double> values = {0.0, -0.0, twoPi, pi, -pi, 4.0 * pi, 1e15, 1e16, -1e3, 1e300,
                                std::numeric_limits<double>::infinity(),
                                -std::numeric_limits<double>::infinity(),
                                std::numeric_limits<double>::quiet_NaN()};
  // Around multiples of 2 pi and of pi, where the quotient estimate or the
  // final fold may go either way.
  for (int n = 1; n < 3000; n += n < 40 ? 1 : 37) {
    for (double centre : {n * twoPi, n * twoPi + pi, std::nextafter(n * twoPi, 0.0)}) {
      double up = centre, down = centre;
      for (int i = 0; i < 4; ++i) {
        values.push_back(up);
        values.push_back(down);
        up = std::nextafter(up, 1e300);
        down = std::nextafter(down, 0.0);
      }
    }
  }
  seedRandom(23);
  for (int i = 0; i < 300000; ++i) values.push_back(std::pow(10.0, -3.0 + 10.0 * random01()));
  for (double v : values) {
    const double fast = wrapAngleFast(v), plain = wrapAngle(v);
    if (std::isnan(plain)) {
      EXPECT_TRUE(std::isnan(fast)) << v;
      continue;
    }
    ASSERT_EQ(std::memcmp(&fast, &plain, sizeof(double)), 0) << std::hexfloat << v;
  }
}

TEST(SpecCodingTest, FastAnglePhaseEqualsThePlainOne) {
  std::vector<std::pair<double, double>> points = {
      {0.0, 0.0}, {-0.0, -1.0}, {0.0, -1.0}, {1.0, 0.0}, {-1.0, 0.0}, {0.0, 1.0},
      {1.0, 1.0}, {-1.0, -1.0}, {1e-310, -1.0}, {-1e-310, -1.0},
      {std::numeric_limits<double>::infinity(), 1.0},
      {std::numeric_limits<double>::quiet_NaN(), 1.0}, {1e305, 1e-305}};
  // Every code boundary, and a hair either side of it, at several radii.
  for (int c = 0; c <= 254; ++c) {
    const double boundary = -pi + (c + 0.5) * (2 * pi / 254);
    for (double hair : {0.0, 1e-12, -1e-12, 1e-9, -1e-9, 1e-7, -1e-7}) {
      for (double r : {1e-6, 0.5, 3.0}) {
        const double a = boundary + hair;
        points.emplace_back(r * std::sin(a), r * std::cos(a));
      }
    }
  }
  seedRandom(22);
  for (int i = 0; i < 1000000; ++i) {
    const double r = std::pow(10.0, -8.0 + 8.0 * random01());
    const double a = (2.0 * random01() - 1.0) * pi;
    points.emplace_back(r * std::sin(a), r * std::cos(a));
  }
  for (auto [y, x] : points)
    ASSERT_EQ(encodeAnglePhase(y, x), encodeRange8(1, std::atan2(y, x))) << y << " " << x;
}

TEST(SpecCodingTest, FrameBinsCodeLikeSingleValues) {
  // Random bins of every magnitude, exact boundary angles, zeros and the
  // values that need the careful forms, at every offset of a group of four.
  seedRandom(23);
  std::vector<std::complex<double>> x;
  for (int i = 0; i < 40000; ++i) {
    const double r = std::pow(10.0, -12.0 + 12.5 * random01());
    const double a = (2.0 * random01() - 1.0) * pi;
    x.emplace_back(r * std::cos(a), r * std::sin(a));
  }
  for (int c = 0; c <= 254; ++c) {
    const double a = -pi + (c + 0.5) * (2 * pi / 254);
    // atan2(-Re, -Im) = a for Re = -sin a, Im = -cos a.
    x.emplace_back(-std::sin(a), -std::cos(a));
  }
  // Where the angle estimate switches form: multiples of pi/12 (octant
  // edges and the reduction point tan(pi/12) in each octant).
  for (int k = -12; k <= 12; ++k)
    for (double d : {-1e-12, 0.0, 1e-12}) {
      const double a = k * pi / 12 + d;
      x.emplace_back(-std::sin(a), -std::cos(a));
    }
  // Magnitudes whose double lies on a level threshold and just beside it.
  for (double t : levelThresholds)
    for (double m : {t, std::nextafter(t, 2.0), std::nextafter(t, -2.0)}) x.emplace_back(0.0, m / 2);
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  for (auto v : {std::complex<double>(0, 0), {-0.0, 0}, {0, -0.0}, {1e-160, 0}, {1e200, 1e200},
                 {inf, 0}, {0, inf}, {nan, 1}, {1, nan}, {inf, nan}, {-1e-310, 1e-310}, {0.5, 0},
                 {0, -0.5}, {-0.25, 0}})
    x.push_back(v);
  std::vector<uint8_t> steps(x.size());
  for (size_t i = 0; i < steps.size(); ++i) steps[i] = static_cast<uint8_t>(i * 37 % 255);

  for (bool wide : {true, false}) {
    CFFT::allowWideVectors(wide);
    for (int offset = 0; offset < 4; ++offset) {
      const int count = static_cast<int>(x.size()) - offset;
      std::vector<CSpecPoint> points(count);
      encodeFrameBins(x.data() + offset, count, points.data(), steps.data() + offset);
      for (int k = 0; k < count; ++k) {
        const auto v = x[offset + k];
        ASSERT_EQ(points[k].amplCode, encodeLevel(2.0 * std::hypot(v.real(), v.imag())))
            << v << " wide " << wide;
        ASSERT_EQ(points[k].phaseCode,
                  phaseDiffCodes[encodeRange8(1, std::atan2(-v.real(), -v.imag()))][steps[offset + k]])
            << v << " wide " << wide;
      }
    }
  }
  CFFT::allowWideVectors(true);
}

TEST(SpecCodingTest, LevelOfSquareEqualsTheLevelOfTheRoot) {
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  std::vector<double> values = {0.0, -0.0, std::numeric_limits<double>::denorm_min(), 1e-300,
                                0.25, 1.0, 4.0, 1e300, inf, nan, -nan};
  const auto around = [&values, inf](double centre, int ulps) {
    double up = centre, down = centre;
    for (int i = 0; i <= ulps; ++i) {
      values.push_back(up);
      values.push_back(down);
      up = std::nextafter(up, inf);
      down = std::nextafter(down, 0.0);
    }
  };
  // Every sum whose root lies on or next to a positive level threshold.
  for (double t : levelThresholds)
    if (t > 0.0) around((0.5 * t) * (0.5 * t), 8);
  // Every bucket edge (a power of two and 5 mantissa bits) over the range
  // the buckets cover and one octave either side.
  for (int e = -52; e <= 0; ++e)
    for (int m = 0; m < 32; ++m) around(std::ldexp(1.0 + m / 32.0, e), 1);
  seedRandom(24);
  for (int i = 0; i < 200000; ++i) values.push_back(std::pow(10.0, -20.0 + 20.5 * random01()));
  for (double s : values)
    ASSERT_EQ(encodeLevelOfSquare(s), encodeLevel(2.0 * std::sqrt(s))) << std::hexfloat << s;
}

TEST(SpecCodingTest, WideFrameBinsEqualTheNarrowOnes) {
  seedRandom(25);
  std::vector<std::complex<double>> x;
  // Bins whose sum of squares crosses a level boundary only when one
  // product is fused into the sum: every form must round as the narrow one,
  // also the scalar form that takes the bins the estimate leaves (here on a
  // phase-code boundary) and the last bins of a frame.
  std::vector<std::complex<double>> onBoundary;
  for (double t : levelThresholds) {
    if (t <= 0.0) continue;
    const auto crosses = [](double re, double im) {
      return encodeLevel(2.0 * std::sqrt(re * re + im * im)) !=
             encodeLevel(2.0 * std::sqrt(std::fma(re, re, im * im)));
    };
    int found = 0;
    for (int i = 0; i < 400 && found < 4; ++i) {
      const double a = 2.0 * pi * random01();
      const double re = 0.5 * t * std::cos(a), im = 0.5 * t * std::sin(a);
      if (crosses(re, im)) {
        x.emplace_back(re, im);
        ++found;
      }
    }
    for (int c = 0; c <= 254 && onBoundary.size() < 8; ++c) {
      const double a = -pi + (c + 0.5) * (2 * pi / 254);
      const double re = -0.5 * t * std::sin(a), im = -0.5 * t * std::cos(a);
      if (crosses(re, im)) onBoundary.emplace_back(re, im);
    }
  }
  ASSERT_EQ(onBoundary.size(), 8u);
  ASSERT_GT(x.size(), 100u);
  // Every phase-code boundary, and the edges of the angle estimate's octants
  // and of its reduction (multiples of pi/8), exactly and a little either
  // side: inside the margin that sends a bin to the scalar form and just
  // outside it, where the estimate alone decides.
  const double step = 2 * pi / 254;
  std::vector<double> angles;
  for (int c = 0; c <= 254; ++c) angles.push_back(-pi + (c + 0.5) * step);
  for (int j = -8; j <= 8; ++j) angles.push_back(j * pi / 8);
  for (double a : angles)
    for (double hair : {0.0, 1e-12, -1e-12, 3e-7, -3e-7, 3e-6, -3e-6, 1e-5, -1e-5, 0.25, -0.25})
      for (double r : {1e-6, 0.7}) {
        // atan2(-Re, -Im) = a for Re = -r sin a, Im = -r cos a.
        const double b = a + hair * step;
        x.emplace_back(-r * std::sin(b), -r * std::cos(b));
      }
  // Zeros of each sign, the axes and diagonals of all four quadrants,
  // subnormal, huge, infinite and NaN parts.
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  for (double re : {0.0, -0.0, 1e-310, -1e-310, 0.3, -0.3, 1e200, -1e200, inf, -inf, nan})
    for (double im : {0.0, -0.0, 1e-310, -1e-310, 0.3, -0.3, 1e200, -1e200, inf, -inf, nan})
      x.emplace_back(re, im);
  for (int i = 0; i < 20000; ++i) {
    const double r = std::pow(10.0, -9.0 + 11.0 * random01());
    const double a = (2.0 * random01() - 1.0) * pi;
    x.emplace_back(r * std::cos(a), r * std::sin(a));
  }
  x.insert(x.end(), onBoundary.begin(), onBoundary.end());
  while (x.size() % 4 != 3) x.emplace_back(0.1, 0.2);
  x.insert(x.end(), onBoundary.begin(), onBoundary.begin() + 3);
  std::vector<uint8_t> steps(x.size());
  for (size_t i = 0; i < steps.size(); ++i) steps[i] = static_cast<uint8_t>(i * 53 % 256);

  const auto code = [&](bool wide) {
    CFFT::allowWideVectors(wide);
    // The offset codes are not the coding's to change.
    std::vector<CSpecPoint> points(x.size());
    for (size_t i = 0; i < points.size(); ++i)
      points[i].frqOffsetCode = static_cast<uint16_t>(i * 7919);
    encodeFrameBins(x.data(), static_cast<int>(x.size()), points.data(), steps.data());
    CFFT::allowWideVectors(true);
    return points;
  };
  const std::vector<CSpecPoint> wide = code(true), narrow = code(false);
  for (size_t i = 0; i < x.size(); ++i) {
    ASSERT_EQ(wide[i].amplCode, narrow[i].amplCode) << x[i];
    ASSERT_EQ(wide[i].phaseCode, narrow[i].phaseCode) << x[i];
    ASSERT_EQ(wide[i].frqOffsetCode, static_cast<uint16_t>(i * 7919)) << x[i];
    ASSERT_EQ(narrow[i].frqOffsetCode, static_cast<uint16_t>(i * 7919)) << x[i];
  }
}

// Opposite phases, where the phase table holds 0 or 254, in every place of a
// frame of every length up to 20 (groups of eight, of four and the rest).
TEST(SpecCodingTest, WideFrameBinsTakeOppositePhasesFromTheTable) {
  std::vector<std::pair<int, int>> cells;  // raw code, step
  for (int a = 0; a <= 254; ++a)
    for (int b = 0; b <= 254; ++b)
      if ((a - b + 127 + 254) % 254 == 0) cells.emplace_back(a, b);
  // The cells holding 254 first: most hold 0.
  std::stable_partition(cells.begin(), cells.end(),
                        [](auto c) { return phaseDiffCodes[c.first][c.second] == 254; });
  ASSERT_NE(phaseDiffCodes[cells.front().first][cells.front().second],
            phaseDiffCodes[cells.back().first][cells.back().second]);
  for (int count = 1; count <= 20; ++count)
    for (int shift = 0; shift < 4; ++shift) {
      std::vector<std::complex<double>> x;
      std::vector<uint8_t> steps;
      for (int i = 0; i < count; ++i) {
        const auto [raw, step] = cells[(i + shift * count) % cells.size()];
        // The middle of code raw: atan2(-Re, -Im) = a for Re = -sin a, Im = -cos a.
        const double a = -pi + raw * (2 * pi / 254);
        x.emplace_back(-std::sin(a), -std::cos(a));
        steps.push_back(static_cast<uint8_t>(step));
      }
      std::vector<CSpecPoint> wide(count), narrow(count);
      encodeFrameBins(x.data(), count, wide.data(), steps.data());
      CFFT::allowWideVectors(false);
      encodeFrameBins(x.data(), count, narrow.data(), steps.data());
      CFFT::allowWideVectors(true);
      for (int i = 0; i < count; ++i)
        ASSERT_EQ(wide[i].phaseCode, narrow[i].phaseCode) << count << " " << i;
    }
}

// The wide coding forms the phase code of a difference from the codes, and
// reads the table only for opposite phases; it may take the raw code 254 for
// 0 (both +pi).
TEST(SpecCodingTest, PhaseDiffCodesFollowTheCodeDifference) {
  for (int b = 0; b <= 255; ++b) ASSERT_EQ(phaseDiffCodes[0][b], phaseDiffCodes[254][b]) << b;
  for (int a = 0; a <= 254; ++a)
    for (int b = 0; b <= 255; ++b) {
      const int d = ((a - std::min(b, 254) + 127) % 254 + 254) % 254;
      if (d != 0) {
        ASSERT_EQ(phaseDiffCodes[a][b], d) << a << " " << b;
      }
    }
}

// The improved spectrum blends at weight one half through the mean table.
TEST(SpecCodingTest, HalfWeightBlendEqualsTheLevelMeanTable) {
  for (int a = 0; a < 256; ++a)
    for (int b = 0; b < 256; ++b)
      ASSERT_EQ(encodeLevelFast((1.0 - 0.5) * levelValues[a] + 0.5 * levelValues[b]),
                levelMeanCodes[a][b])
          << a << " " << b;
}
