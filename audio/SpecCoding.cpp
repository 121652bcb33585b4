#include "audio/SpecCoding.h"

#include "audio/FFT.h"
#include "framework/NumericHelpers.h"

#include <algorithm>
#include <iterator>
#include <limits>

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#define QS_SPEC_CODING_AVX 1
#endif

namespace spec_coding_detail {
namespace {

struct CLevelStartTable {
  uint8_t codes[bucketCount];
  double thresholds[256];
  CLevelStartTable() {
    for (int i = 0; i < bucketCount; ++i)
      codes[i] = encodeLevel(std::bit_cast<double>((firstBucket + i) << bucketShift));
    std::copy(std::begin(levelThresholds), std::end(levelThresholds), thresholds);
    thresholds[254] = thresholds[255] = std::numeric_limits<double>::infinity();
  }
};

// Built during static initialisation, after the level tables (FastMath.h
// builds them ahead of this file's statics).
const CLevelStartTable levelStartTable;

}  // namespace

const uint8_t (&levelStartCodes)[bucketCount] = levelStartTable.codes;
const double (&paddedLevelThresholds)[256] = levelStartTable.thresholds;

}  // namespace spec_coding_detail

uint8_t encodeAnglePhaseSlow(double y, double x) { return encodeRange8(1, std::atan2(y, x)); }

double wrapAngleSlow(double x) { return wrapAngle(x); }

namespace {

// |x| without overflow or underflow of the squares.
inline double magnitude(double re, double im) {
  const double m = std::max(std::abs(re), std::abs(im));
  if (m > 1e150 || (m < 1e-150 && m > 0.0)) return std::hypot(re, im);
  return std::sqrt(re * re + im * im);
}

inline void encodeBin(const std::complex<double>& v, CSpecPoint& point, uint8_t step) {
  const double re = v.real();
  const double im = v.imag();
  point.amplCode = encodeLevelFast(2.0 * magnitude(re, im));
  point.phaseCode = phaseDiffCodes[encodeAnglePhase(-re, -im)][step];
}

void encodeBinsScalar(const std::complex<double>* x, int count, CSpecPoint* points,
                      const uint8_t* steps) {
  for (int k = 0; k < count; ++k) encodeBin(x[k], points[k], steps[k]);
}

#ifdef QS_SPEC_CODING_AVX

// The magnitude is formed as in the scalar form (products, sum, square
// root; no fused multiply-add, which the standard mode of the build does not
// contract into), so the level codes are the same; the angle is an estimate
// whose error lies far inside the margin that sends a value to atan2.
__attribute__((target("avx2,fma"))) void encodeBinsAvx2(const std::complex<double>* x, int count,
                                                         CSpecPoint* points, const uint8_t* steps) {
  constexpr double pi = std::numbers::pi;
  const __m256d signBit = _mm256_set1_pd(-0.0);
  const __m256d zero = _mm256_setzero_pd();
  const __m256d one = _mm256_set1_pd(1.0);
  const __m256d tanPi12 = _mm256_set1_pd(0.26794919243112270);
  const __m256d sqrt3 = _mm256_set1_pd(1.7320508075688772);
  const __m256d piV = _mm256_set1_pd(pi);
  const __m256d halfPi = _mm256_set1_pd(pi / 2.0);
  const __m256d sixthPi = _mm256_set1_pd(pi / 6.0);
  const __m256d invStep = _mm256_set1_pd(rangeInvStep8[1]);
  const __m256d half = _mm256_set1_pd(0.5);
  const __m256d margin = _mm256_set1_pd(1e-6);
  const __m256d top = _mm256_set1_pd(254.0 - 1e-6);
  const __m256d magLow = _mm256_set1_pd(1e-150);
  const __m256d magHigh = _mm256_set1_pd(1e150);
  const __m256d huge = _mm256_set1_pd(1e300);
  const __m256d c3 = _mm256_set1_pd(-1.0 / 3), c5 = _mm256_set1_pd(1.0 / 5),
                c7 = _mm256_set1_pd(-1.0 / 7), c9 = _mm256_set1_pd(1.0 / 9),
                c11 = _mm256_set1_pd(-1.0 / 11), c13 = _mm256_set1_pd(1.0 / 13);
  alignas(32) double mags[4];
  alignas(32) int32_t codes[4];
  const CLevelCoder encode = levelCoder();
  const uint8_t(*diffCodes)[256] = phaseDiffCodes;
  int k = 0;
  for (; k + 4 <= count; k += 4) {
    const __m256d v0 = _mm256_loadu_pd(reinterpret_cast<const double*>(x + k));
    const __m256d v1 = _mm256_loadu_pd(reinterpret_cast<const double*>(x + k + 2));
    const __m256d re = _mm256_permute4x64_pd(_mm256_unpacklo_pd(v0, v1), 0b11011000);
    const __m256d im = _mm256_permute4x64_pd(_mm256_unpackhi_pd(v0, v1), 0b11011000);
    const __m256d ax = _mm256_andnot_pd(signBit, im);  // |x| of the angle's x = -Im
    const __m256d ay = _mm256_andnot_pd(signBit, re);  // |y|, y = -Re

    const __m256d mx = _mm256_max_pd(ax, ay);
    const __m256d sq = _mm256_add_pd(_mm256_mul_pd(re, re), _mm256_mul_pd(im, im));
    _mm256_store_pd(mags, _mm256_sqrt_pd(sq));
    // NaN lanes go the scalar way in both codings (the vector maximum
    // would hide them).
    const __m256d unordered = _mm256_cmp_pd(re, im, _CMP_UNORD_Q);
    const __m256d magOdd = _mm256_or_pd(
        _mm256_or_pd(_mm256_cmp_pd(mx, magHigh, _CMP_GT_OQ), unordered),
        _mm256_and_pd(_mm256_cmp_pd(mx, magLow, _CMP_LT_OQ), _mm256_cmp_pd(mx, zero, _CMP_GT_OQ)));

    const __m256d mn = _mm256_min_pd(ax, ay);
    const __m256d steep = _mm256_cmp_pd(ay, ax, _CMP_GT_OQ);
    // t = mn / mx, reduced as (t sqrt3 - 1) / (t + sqrt3) above tan(pi/12):
    // both forms as one quotient of mn and mx.
    const __m256d reduce = _mm256_cmp_pd(mn, _mm256_mul_pd(mx, tanPi12), _CMP_GT_OQ);
    const __m256d num = _mm256_blendv_pd(mn, _mm256_fmsub_pd(mn, sqrt3, mx), reduce);
    const __m256d den = _mm256_blendv_pd(mx, _mm256_fmadd_pd(mx, sqrt3, mn), reduce);
    const __m256d t = _mm256_div_pd(num, den);
    const __m256d base = _mm256_and_pd(sixthPi, reduce);
    const __m256d t2 = _mm256_mul_pd(t, t);
    __m256d p = _mm256_fmadd_pd(t2, c13, c11);
    p = _mm256_fmadd_pd(t2, p, c9);
    p = _mm256_fmadd_pd(t2, p, c7);
    p = _mm256_fmadd_pd(t2, p, c5);
    p = _mm256_fmadd_pd(t2, p, c3);
    p = _mm256_fmadd_pd(t2, p, one);
    __m256d a = _mm256_fmadd_pd(t, p, base);
    a = _mm256_blendv_pd(a, _mm256_sub_pd(halfPi, a), steep);
    // x = -Im < 0 when Im > 0; y = -Re < 0 when Re > 0.
    a = _mm256_blendv_pd(a, _mm256_sub_pd(piV, a), _mm256_cmp_pd(im, zero, _CMP_GT_OQ));
    a = _mm256_blendv_pd(a, _mm256_xor_pd(a, signBit), _mm256_cmp_pd(re, zero, _CMP_GT_OQ));
    const __m256d sv = _mm256_fmadd_pd(_mm256_add_pd(a, piV), invStep, half);
    const __m256d whole = _mm256_floor_pd(sv);
    const __m256d frac = _mm256_sub_pd(sv, whole);
    // Zero vectors, infinities and NaN also take the plain form.
    const __m256d plain = _mm256_or_pd(
        _mm256_or_pd(_mm256_cmp_pd(frac, margin, _CMP_LT_OQ),
                     _mm256_cmp_pd(_mm256_sub_pd(one, frac), margin, _CMP_LT_OQ)),
        _mm256_or_pd(_mm256_or_pd(_mm256_cmp_pd(sv, top, _CMP_GT_OQ), unordered),
                     _mm256_or_pd(_mm256_cmp_pd(mx, zero, _CMP_LE_OQ),
                                  _mm256_cmp_pd(mx, huge, _CMP_NLT_UQ))));
    _mm_store_si128(reinterpret_cast<__m128i*>(codes), _mm256_cvttpd_epi32(whole));
    const int plainMask = _mm256_movemask_pd(plain);
    const int magMask = _mm256_movemask_pd(magOdd);
    for (int i = 0; i < 4; ++i) {
      const double re_ = x[k + i].real();
      const double im_ = x[k + i].imag();
      const double mag = (magMask >> i) & 1 ? magnitude(re_, im_) : mags[i];
      const uint8_t raw = (plainMask >> i) & 1 ? encodeAnglePhaseSlow(-re_, -im_)
                                               : static_cast<uint8_t>(codes[i]);
      points[k + i].amplCode = encode(2.0 * mag);
      points[k + i].phaseCode = diffCodes[raw][steps[k + i]];
    }
  }
  encodeBinsScalar(x + k, count - k, points + k, steps + k);
}
#endif

}  // namespace

void encodeFrameBins(const std::complex<double>* x, int count, CSpecPoint* points,
                     const uint8_t* steps) {
#ifdef QS_SPEC_CODING_AVX
  if (CFFT::usesWideVectors()) {
    encodeBinsAvx2(x, count, points, steps);
    return;
  }
#endif
  encodeBinsScalar(x, count, points, steps);
}
