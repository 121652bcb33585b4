#pragma once
#include "audio/SpecPoint.h"
#include "framework/FastMath.h"

#include <complex>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <numbers>

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#endif

// Faster forms of two codings that the frame coding runs for every point.
// Each returns exactly what the plain form returns: a cheap estimate decides
// the code, and the plain form runs where the estimate lies too near a code
// boundary to be sure.

namespace spec_coding_detail {
// Start codes of the level search per bucket of positive doubles: the
// exponent and the top 7 mantissa bits, from 2^-25 to 1.
constexpr int bucketShift = 45;
constexpr uint64_t firstBucket = 0x3e6ull << 7;  // the bucket of 2^-25
constexpr int bucketCount = 25 * 128;
extern const uint8_t (&levelStartCodes)[bucketCount];
// levelThresholds with +infinity for codes 254 and 255.
extern const double (&paddedLevelThresholds)[256];
constexpr double lowestBucketValue = 0x1p-25;  // below the first positive threshold

// The same search on squared magnitudes s, for the level of 2 sqrt(s): the
// buckets (exponent and top 5 mantissa bits of s) run from 2^-50, below
// which every code is 127, to 2^-2, from which every code is 254; entry 0
// stands for all below, the last entry for all above (and NaN). Each word
// holds the bucket's start code c in its top 16 bits and, in the low 48, the
// low 47 bits of the smallest s in the bucket whose level is c + 1, or 2^47
// where no s in the bucket reaches c + 1: within a bucket the low bits
// order the values.
constexpr int squareBucketShift = 47;
constexpr int firstSquareBucket = (1023 - 50) << 5;
constexpr int squareBucketCount = 48 * 32 + 2;
constexpr uint64_t squareLowBits = (uint64_t{1} << squareBucketShift) - 1;
constexpr uint64_t squareReachBits = (uint64_t{1} << 48) - 1;
extern const uint64_t (&squareBucketWords)[squareBucketCount];

inline int squareBucket(uint64_t absBits) {
  const int b = static_cast<int>(absBits >> squareBucketShift) - firstSquareBucket + 1;
  return std::clamp(b, 0, squareBucketCount - 1);
}
}  // namespace spec_coding_detail

// encodeLevel(2 sqrt(s)) of a sum of squares s (so not below zero, or NaN)
// without the square root: the rounded root only grows with s, so each
// level threshold has a smallest s that reaches it.
inline uint8_t encodeLevelOfSquare(double s) {
  using namespace spec_coding_detail;
  const uint64_t bits = std::bit_cast<uint64_t>(s) & ~(uint64_t{1} << 63);
  const uint64_t word = squareBucketWords[squareBucket(bits)];
  return static_cast<uint8_t>((word >> 48) + ((bits & squareLowBits) >= (word & squareReachBits)));
}

// encodeLevel(v) with the tables held in locals: hot loops make one before
// they start, so the tables' addresses are not read again after every store
// of a code (a byte store may alias anything).
struct CLevelCoder {
  const uint8_t* startCodes;
  const double* thresholds;

  uint8_t operator()(double v) const {
    using namespace spec_coding_detail;
    if (v >= lowestBucketValue) {
      if (v >= 1.0) return 254;
      // A bucket spans at most one threshold (a third of one at most, as the
      // levels grow with the cube), so one comparison finishes the search
      // and takes no branch that the processor could guess wrong.
      const int c = startCodes[(std::bit_cast<uint64_t>(v) >> bucketShift) - firstBucket];
      return static_cast<uint8_t>(c + (thresholds[c] <= v));
    }
    if (v >= 0.0) return 127;  // 0 up to the first positive threshold
    return encodeLevel(v);
  }
};

inline CLevelCoder levelCoder() {
  return {spec_coding_detail::levelStartCodes, spec_coding_detail::paddedLevelThresholds};
}

// encodeLevel(v).
inline uint8_t encodeLevelFast(double v) { return levelCoder()(v); }

// wrapAngle(x). For 2 pi <= x < 1e15 the remainder x - n 2 pi is formed
// exactly from a quotient estimate n (the product split into its rounded
// value and its error), which is what fmod returns without fmod's long
// division; a wrong estimate shows as a remainder outside [0, 2 pi), and
// that case and every other x take wrapAngle itself. Relies on separate
// rounding of each product and sum (the build's standard mode contracts
// nothing into fused multiply-adds).
double wrapAngleSlow(double x);

inline double wrapAngleFast(double x) {
  constexpr double twoPi = 2.0 * std::numbers::pi;
  constexpr double pi = std::numbers::pi;
  if (!(x >= twoPi && x < 1e15)) return wrapAngleSlow(x);
  const double n = std::floor(x * (1.0 / twoPi));
  // n twoPi = p + e exactly (Dekker's product with Veltkamp's split).
  constexpr double splitter = 134217729.0;  // 2^27 + 1
  constexpr double tHi = twoPi * splitter - (twoPi * splitter - twoPi);
  constexpr double tLo = twoPi - tHi;
  const double nc = n * splitter;
  const double nHi = nc - (nc - n);
  const double nLo = n - nHi;
  const double p = n * twoPi;
  const double e = ((nHi * tHi - p) + nHi * tLo + nLo * tHi) + nLo * tLo;
  // x - p is exact (p lies within a factor 2 of x), and so is the result
  // when n is right: the remainder is a double.
  const double r = (x - p) - e;
  if (!(r >= 0.0 && r < twoPi)) return wrapAngleSlow(x);
  return r > pi ? r - twoPi : r;
}

#if defined(__x86_64__) && defined(__GNUC__)
// encodeRange16(1, v) of four values, as 32-bit lanes: the same arithmetic
// ((v - min) * invStep + 0.5, truncated), the same saturation, NaN to 0.
__attribute__((target("avx2"))) inline __m128i encodeOffsetCodes4(__m256d v) {
  const CCodedRange& rg = coreConstants.range16[1];
  const __m256d x = _mm256_add_pd(
      _mm256_mul_pd(_mm256_sub_pd(v, _mm256_set1_pd(rg.min)), _mm256_set1_pd(rangeInvStep16[1])),
      _mm256_set1_pd(0.5));
  const __m128i c = _mm256_cvttpd_epi32(x);
  // The compare masks as 32-bit lanes (the low half of each 64-bit lane).
  const __m256i pick = _mm256_setr_epi32(0, 2, 4, 6, 1, 3, 5, 7);
  const __m128i above = _mm256_castsi256_si128(_mm256_permutevar8x32_epi32(
      _mm256_castpd_si256(_mm256_cmp_pd(v, _mm256_set1_pd(rg.min), _CMP_GT_OQ)), pick));
  const __m128i atTop = _mm256_castsi256_si128(_mm256_permutevar8x32_epi32(
      _mm256_castpd_si256(_mm256_cmp_pd(v, _mm256_set1_pd(rg.max), _CMP_GE_OQ)), pick));
  // Not above the minimum (NaN included): 0; at or above the maximum: top.
  return _mm_and_si128(_mm_blendv_epi8(c, _mm_set1_epi32(CCoreConstants::range16Top), atTop),
                       above);
}
#endif

// encodeRange8(1, atan2(y, x)): the phase code of the angle of (x, y).
uint8_t encodeAnglePhaseSlow(double y, double x);

inline uint8_t encodeAnglePhase(double y, double x) {
  constexpr double pi = std::numbers::pi;
  const double ax = std::abs(x);
  const double ay = std::abs(y);
  // Zeros, infinities and NaN take the plain form.
  if (!(ax > 0.0 || ay > 0.0) || !(ax < 1e300 && ay < 1e300)) return encodeAnglePhaseSlow(y, x);
  const bool steep = ay > ax;
  double t = steep ? ax / ay : ay / ax;  // in [0, 1]
  // atan on [0, 1] from atan on |u| <= tan(pi/12), where the odd series to
  // u^13 is within 2e-10.
  constexpr double tanPi12 = 0.26794919243112270;
  constexpr double sqrt3 = 1.7320508075688772;
  double base = 0.0;
  if (t > tanPi12) {
    t = (t * sqrt3 - 1.0) / (t + sqrt3);
    base = pi / 6.0;
  }
  const double t2 = t * t;
  const double series =
      t * (1.0 + t2 * (-1.0 / 3 + t2 * (1.0 / 5 + t2 * (-1.0 / 7 + t2 * (1.0 / 9 +
      t2 * (-1.0 / 11 + t2 * (1.0 / 13)))))));
  double a = base + series;
  if (steep) a = pi / 2.0 - a;
  if (x < 0.0) a = pi - a;
  if (y < 0.0) a = -a;
  // As encodeRange8 of the cyclic range -pi..pi: a + pi lies in [0, 2 pi].
  const double s = (a + pi) * rangeInvStep8[1] + 0.5;
  // The estimate is within 1e-9 rad, 4e-8 code steps; near a boundary, and
  // near +pi where the code wraps from 254 to 0, the plain form decides.
  constexpr double margin = 1e-6;
  const double whole = std::floor(s);
  if (s - whole < margin || whole + 1.0 - s < margin || s > 254.0 - margin)
    return encodeAnglePhaseSlow(y, x);
  return static_cast<uint8_t>(whole);
}

// Codes count frame values x into points: amplitude code encodeLevel(2 |x|)
// and phase code phaseDiffCodes[raw][steps[k]], raw the code of
// atan2(-Re x, -Im x). Four values at a time on processors with AVX2 (when
// CFFT allows wide vectors), one at a time otherwise; the codes are the same.
void encodeFrameBins(const std::complex<double>* x, int count, CSpecPoint* points,
                     const uint8_t* steps);
