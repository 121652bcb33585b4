#include "audio/SpecCoding.h"

#include "audio/FFT.h"
#include "framework/NumericHelpers.h"

#include <algorithm>
#include <cstring>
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

// The smallest s with 2 sqrt(s) >= t. The rounded root never falls as s
// grows, so the search from the rounded square only steps to the boundary.
double smallestSquareReaching(double t) {
  const auto reaches = [t](double s) { return 2.0 * std::sqrt(s) >= t; };
  double s = (0.5 * t) * (0.5 * t);
  while (reaches(std::nextafter(s, 0.0))) s = std::nextafter(s, 0.0);
  while (!reaches(s)) s = std::nextafter(s, 1.0);
  return s;
}

struct CSquareBucketTable {
  uint64_t words[squareBucketCount];
  CSquareBucketTable() {
    double reach[256];
    for (int c = 127; c < 254; ++c) reach[c] = smallestSquareReaching(levelThresholds[c]);
    for (int i = 0; i < squareBucketCount; ++i) {
      const uint64_t bucket = static_cast<uint64_t>(firstSquareBucket + i - 1);
      int c;
      uint64_t reachBits = uint64_t{1} << squareBucketShift;  // out of reach
      if (i == 0) {
        c = 127;
      } else if (i == squareBucketCount - 1) {
        c = 254;
      } else {
        c = encodeLevel(2.0 * std::sqrt(std::bit_cast<double>(bucket << squareBucketShift)));
        const uint64_t bits = c < 254 ? std::bit_cast<uint64_t>(reach[c]) : 0;
        if (c < 254 && bits >> squareBucketShift == bucket) reachBits = bits & squareLowBits;
      }
      words[i] = static_cast<uint64_t>(c) << 48 | reachBits;
    }
  }
};

// Built during static initialisation, after the level tables (FastMath.h
// builds them ahead of this file's statics).
const CLevelStartTable levelStartTable;
const CSquareBucketTable squareBucketTable;

}  // namespace

const uint8_t (&levelStartCodes)[bucketCount] = levelStartTable.codes;
const double (&paddedLevelThresholds)[256] = levelStartTable.thresholds;
const uint64_t (&squareBucketWords)[squareBucketCount] = squareBucketTable.words;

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

// The scalar form for the wide one's leftovers, kept out of line: inlined
// there, it would be compiled with FMA enabled, and the compiler would fuse
// the magnitude's products into the sum.
[[gnu::noinline]] void encodeBinsPlain(const std::complex<double>* x, int count, CSpecPoint* points,
                                       const uint8_t* steps) {
  encodeBinsScalar(x, count, points, steps);
}

#ifdef QS_SPEC_CODING_AVX

// Four bins' sum of squares, sv - 0.5 + 2^52 of their phase code estimate
// sv (the code in the low bits) and the mask of those that go the scalar way.
// Lanes hold bins 0, 2, 1, 3 (no cross-lane shuffle on the way in).
struct CBinEstimates {
  __m256d sq, shifted, plain;
};

__attribute__((target("avx2,fma"), always_inline)) inline CBinEstimates estimateBins(
    const std::complex<double>* x) {
  constexpr double pi = std::numbers::pi;
  const __m256d signBit = _mm256_set1_pd(-0.0);
  const __m256d zero = _mm256_setzero_pd();
  const __m256d tanPi8 = _mm256_set1_pd(0.41421356237309504880);
  const __m256d piV = _mm256_set1_pd(pi);
  const __m256d halfPi = _mm256_set1_pd(pi / 2.0);
  const __m256d eighthPi = _mm256_set1_pd(pi / 8.0);
  const __m256d invStep = _mm256_set1_pd(rangeInvStep8[1]);
  const __m256d half = _mm256_set1_pd(0.5);
  const __m256d nearHalf = _mm256_set1_pd(0.5 - 1e-6);
  const __m256d huge = _mm256_set1_pd(1e300);
  // atan(u) / u as a polynomial in u^2 for |u| <= tan(pi/8), fitted at
  // Chebyshev nodes: atan within 2.3e-10.
  const __m256d p0 = _mm256_set1_pd(0.9999999993712283);
  const __m256d p1 = _mm256_set1_pd(-0.3333330689305115);
  const __m256d p2 = _mm256_set1_pd(0.1999818304118484);
  const __m256d p3 = _mm256_set1_pd(-0.1423953267113557);
  const __m256d p4 = _mm256_set1_pd(0.10569828815736663);
  const __m256d p5 = _mm256_set1_pd(-0.060263052486675205);
  const __m256d floorShift = _mm256_set1_pd(0x1p52 - 0.5);
  const __m256d floorBias = _mm256_set1_pd(0x1p52);
  const __m256d v0 = _mm256_loadu_pd(reinterpret_cast<const double*>(x));
  const __m256d v1 = _mm256_loadu_pd(reinterpret_cast<const double*>(x + 2));
  const __m256d re = _mm256_unpacklo_pd(v0, v1);
  const __m256d im = _mm256_unpackhi_pd(v0, v1);
  // The products stay separate roundings, as in the scalar form: with FMA
  // enabled here the compiler would otherwise fuse one into the sum.
  __m256d reSquared = _mm256_mul_pd(re, re);
  __m256d imSquared = _mm256_mul_pd(im, im);
  asm("" : "+x"(reSquared), "+x"(imSquared));
  const __m256d sq = _mm256_add_pd(reSquared, imSquared);

  // Angle of (x, y) = (-Im, -Re): phi = atan(mn / mx) in [0, pi/4] is
  // pi/8 + atan(u), u = (mn - k mx) / (mx + k mn), k = tan(pi/8); the
  // angle is O + S phi with the octant's offset O and sign S, both known
  // before phi, and (angle + pi) invStep + 0.5 = K + (S invStep u) P(u^2).
  const __m256d ax = _mm256_andnot_pd(signBit, im);
  const __m256d ay = _mm256_andnot_pd(signBit, re);
  const __m256d mx = _mm256_max_pd(ax, ay);
  const __m256d mn = _mm256_min_pd(ax, ay);
  const __m256d u =
      _mm256_div_pd(_mm256_fnmadd_pd(tanPi8, mx, mn), _mm256_fmadd_pd(tanPi8, mn, mx));
  const __m256d steep = _mm256_cmp_pd(ay, ax, _CMP_GT_OQ);
  const __m256d left = _mm256_cmp_pd(im, zero, _CMP_GT_OQ);   // x < 0
  const __m256d below = _mm256_cmp_pd(re, zero, _CMP_GT_OQ);  // y < 0
  const __m256d sign = _mm256_and_pd(_mm256_xor_pd(_mm256_xor_pd(steep, left), below), signBit);
  const __m256d offset = _mm256_xor_pd(
      _mm256_add_pd(_mm256_xor_pd(_mm256_and_pd(halfPi, steep), _mm256_and_pd(left, signBit)),
                    _mm256_and_pd(piV, left)),
      _mm256_and_pd(below, signBit));
  const __m256d kConst = _mm256_fmadd_pd(
      _mm256_add_pd(_mm256_add_pd(offset, _mm256_xor_pd(eighthPi, sign)), piV), invStep, half);
  const __m256d uScaled = _mm256_mul_pd(u, _mm256_xor_pd(invStep, sign));
  // Estrin's form, for a short dependency chain.
  const __m256d s = _mm256_mul_pd(u, u);
  const __m256d s2 = _mm256_mul_pd(s, s);
  const __m256d s4 = _mm256_mul_pd(s2, s2);
  const __m256d series = _mm256_fmadd_pd(
      _mm256_fmadd_pd(p5, s, p4), s4,
      _mm256_fmadd_pd(_mm256_fmadd_pd(p3, s, p2), s2, _mm256_fmadd_pd(p1, s, p0)));
  const __m256d sv = _mm256_fmadd_pd(uScaled, series, kConst);
  // floor(sv) for 0 <= sv < 2^51 as the low bits of sv - 0.5 + 2^52, which
  // rounds to the integer below sv unless sv is one (inside the margin).
  const __m256d shifted = _mm256_add_pd(sv, floorShift);
  const __m256d frac = _mm256_sub_pd(sv, _mm256_sub_pd(shifted, floorBias));
  // The estimate is within 1e-8 code steps: within 1e-6 of a code boundary
  // the plain form decides; so it does for zero, tiny, huge, infinite and
  // NaN parts. Near +pi, where atan2 may give the code 0 and the estimate
  // 254, both codes stand for the same phase.
  const __m256d plain = _mm256_or_pd(
      _mm256_cmp_pd(_mm256_andnot_pd(signBit, _mm256_sub_pd(frac, half)), nearHalf, _CMP_GT_OQ),
      _mm256_or_pd(_mm256_cmp_pd(sq, zero, _CMP_NGT_UQ), _mm256_cmp_pd(sq, huge, _CMP_GE_OQ)));
  return {sq, shifted, plain};
}

// Eight bins per step (then four), all in vectors. The level code comes from
// the sum of squares (rounded as in the scalar form) through the table of
// encodeLevelOfSquare: for every sum it equals the scalar form's code, which
// hypot only reaches for sums that are coded 127 or 254 either way. The
// angle is an estimate whose error lies far inside the margin that sends a
// bin to the scalar form, as do zeros, infinities and NaN. The dependency
// chain per bin is kept short, and the integer work runs on eight bins at
// once: the loop is bound by its latency and by the vector ports.
__attribute__((target("avx2,fma"))) void encodeBinsAvx2(const std::complex<double>* x, int count,
                                                         CSpecPoint* points, const uint8_t* steps) {
  using namespace spec_coding_detail;
  const __m256i upperHalves = _mm256_setr_epi32(1, 3, 5, 7, 1, 3, 5, 7);
  const __m256i lowerHalvesInOrder = _mm256_setr_epi32(0, 4, 2, 6, 0, 4, 2, 6);
  const __m256i absBits = _mm256_set1_epi32(0x7fffffff);
  const __m256i bucketBase = _mm256_set1_epi32(firstSquareBucket - 1);
  const __m256i lastBucket = _mm256_set1_epi32(squareBucketCount - 1);
  const __m256i lowBits = _mm256_set1_epi64x(static_cast<long long>(squareLowBits));
  const __m256i reachBits = _mm256_set1_epi64x(static_cast<long long>(squareReachBits));
  const __m256i oneV = _mm256_set1_epi64x(1);
  const __m256i topRaw = _mm256_set1_epi32(254);
  const __m256i lastCode = _mm256_set1_epi32(253);
  const __m256i halfTurn = _mm256_set1_epi32(127);
  const __m256i fullTurn = _mm256_set1_epi32(254);
  const __m256i offsetBits = _mm256_set1_epi32(static_cast<int>(0xffff0000u));
  const long long* words = reinterpret_cast<const long long*>(squareBucketWords);

  // The level of each lane: the bucket word of the sum of squares, its start
  // code plus one comparison of low bits.
  const auto levels = [&](__m256d sq, __m128i bucket) __attribute__((target("avx2"))) {
    const __m256i word = _mm256_i32gather_epi64(words, bucket, 8);
    // start + 1, less one where the reach lies above the sum's low bits.
    return _mm256_add_epi64(
        _mm256_srli_epi64(word, 48),
        _mm256_andnot_si256(_mm256_cmpgt_epi64(_mm256_and_si256(word, reachBits),
                                               _mm256_and_si256(_mm256_castpd_si256(sq), lowBits)),
                            oneV));
  };
  // The phase code of raw - step: (raw - step + 127) mod 254, but for
  // opposite phases (0 here), where the table holds 0 or 254 (the same
  // phase); raw 254 stands for 0 (both +pi).
  const auto phaseDiffs = [&](__m256i raw, __m256i stepCodes) __attribute__((target("avx2"))) {
    __m256i diff = _mm256_add_epi32(_mm256_sub_epi32(raw, _mm256_min_epu32(stepCodes, topRaw)),
                                    halfTurn);
    diff = _mm256_sub_epi32(diff, _mm256_and_si256(_mm256_cmpgt_epi32(diff, lastCode), fullTurn));
    return _mm256_add_epi32(diff, _mm256_and_si256(_mm256_srai_epi32(diff, 31), fullTurn));
  };
  // Bins the table or the scalar form must settle: opposite phases (mask in
  // the order of raw, bin order[i] for lane i) and the estimate's leftovers.
  const auto settle = [&](int k, int opposite, const int32_t* raws, const int* order, int plain) {
    for (int i = 0; opposite; ++i, opposite >>= 1)
      if (opposite & 1) {
        const int b = k + order[i];
        points[b].phaseCode = phaseDiffCodes[raws[i]][steps[b]];
      }
    for (int i = 0; i < 8; ++i)
      if ((plain >> i) & 1) encodeBinsPlain(x + k + i, 1, points + k + i, steps + k + i);
  };
  // The plain masks of two groups of four, as bits of bins 0..7.
  const auto plainBits = [](__m256d a, __m256d b) __attribute__((target("avx2"))) {
    const int ma = _mm256_movemask_pd(a), mb = _mm256_movemask_pd(b);
    const auto inOrder = [](int m) { return (m & 9) | (m & 2) << 1 | (m & 4) >> 1; };
    return inOrder(ma) | inOrder(mb) << 4;
  };

  int k = 0;
  // Eight bins per step: the integer work runs on all eight at once, in the
  // lane order 0, 4, 2, 6, 1, 5, 3, 7 that interleaving two groups gives.
  static constexpr int interleaved[8] = {0, 4, 2, 6, 1, 5, 3, 7};
  const __m256i toInterleaved = _mm256_setr_epi32(0, 4, 2, 6, 1, 5, 3, 7);  // its own inverse
  const __m256i groupsApart = _mm256_setr_epi32(0, 2, 4, 6, 1, 3, 5, 7);
  for (; k + 8 <= count; k += 8) {
    const CBinEstimates a = estimateBins(x + k), b = estimateBins(x + k + 4);
    const __m256i sqA = _mm256_castpd_si256(a.sq), sqB = _mm256_castpd_si256(b.sq);
    const __m256i upper = _mm256_blend_epi32(_mm256_srli_epi64(sqA, 32), sqB, 0b10101010);
    const __m256i bucket = _mm256_permutevar8x32_epi32(
        _mm256_min_epi32(
            _mm256_max_epi32(_mm256_sub_epi32(_mm256_srli_epi32(_mm256_and_si256(upper, absBits),
                                                                squareBucketShift - 32),
                                              bucketBase),
                             _mm256_setzero_si256()),
            lastBucket),
        groupsApart);
    const __m256i levelA = levels(a.sq, _mm256_castsi256_si128(bucket));
    const __m256i levelB = levels(b.sq, _mm256_extracti128_si256(bucket, 1));
    const __m256i ampl = _mm256_blend_epi32(levelA, _mm256_slli_epi64(levelB, 32), 0b10101010);
    const __m256i raw = _mm256_min_epu32(
        _mm256_blend_epi32(_mm256_castpd_si256(a.shifted),
                           _mm256_slli_epi64(_mm256_castpd_si256(b.shifted), 32), 0b10101010),
        topRaw);
    uint64_t stepBytes;
    std::memcpy(&stepBytes, steps + k, 8);
    const __m256i stepCodes = _mm256_permutevar8x32_epi32(
        _mm256_cvtepu8_epi32(_mm_cvtsi64_si128(static_cast<long long>(stepBytes))), toInterleaved);
    const __m256i diff = phaseDiffs(raw, stepCodes);

    // Each point keeps its frequency offset code.
    __m256i* out = reinterpret_cast<__m256i*>(points + k);
    const __m256i kept = _mm256_and_si256(_mm256_loadu_si256(out), offsetBits);
    const __m256i codes = _mm256_or_si256(ampl, _mm256_slli_epi32(diff, 8));
    _mm256_storeu_si256(out,
                        _mm256_or_si256(kept, _mm256_permutevar8x32_epi32(codes, toInterleaved)));
    const int opposite =
        _mm256_movemask_ps(_mm256_castsi256_ps(_mm256_cmpeq_epi32(diff, _mm256_setzero_si256())));
    const int plain = plainBits(a.plain, b.plain);
    if (opposite | plain) [[unlikely]] {
      alignas(32) int32_t raws[8];
      _mm256_store_si256(reinterpret_cast<__m256i*>(raws), raw);
      settle(k, opposite, raws, interleaved, plain);
    }
  }
  // Four bins, in the lane order 0, 2, 1, 3 of one group.
  static constexpr int grouped[4] = {0, 2, 1, 3};
  for (; k + 4 <= count; k += 4) {
    const CBinEstimates a = estimateBins(x + k);
    const __m128i upper = _mm256_castsi256_si128(
        _mm256_permutevar8x32_epi32(_mm256_castpd_si256(a.sq), upperHalves));
    const __m128i bucket = _mm_min_epi32(
        _mm_max_epi32(
            _mm_sub_epi32(_mm_srli_epi32(_mm_and_si128(upper, _mm256_castsi256_si128(absBits)),
                                         squareBucketShift - 32),
                          _mm256_castsi256_si128(bucketBase)),
            _mm_setzero_si128()),
        _mm256_castsi256_si128(lastBucket));
    // Levels in lane order, at the even 32-bit places.
    const __m256i ampl = levels(a.sq, bucket);
    const __m256i raw = _mm256_min_epu32(_mm256_castpd_si256(a.shifted), topRaw);
    uint32_t stepBytes;
    std::memcpy(&stepBytes, steps + k, 4);
    // Steps to lane order, at the even places.
    const __m256i stepCodes = _mm256_permutevar8x32_epi32(
        _mm256_castsi128_si256(_mm_cvtepu8_epi32(_mm_cvtsi32_si128(static_cast<int>(stepBytes)))),
        _mm256_setr_epi32(0, 0, 2, 2, 1, 1, 3, 3));
    const __m256i diff = phaseDiffs(raw, stepCodes);
    const __m128i codes = _mm256_castsi256_si128(_mm256_permutevar8x32_epi32(
        _mm256_or_si256(ampl, _mm256_slli_epi32(diff, 8)), lowerHalvesInOrder));
    __m128i* out = reinterpret_cast<__m128i*>(points + k);
    const __m128i kept = _mm_and_si128(_mm_loadu_si128(out), _mm256_castsi256_si128(offsetBits));
    _mm_storeu_si128(out, _mm_or_si128(kept, codes));
    // The even places only: the odd ones hold the upper halves of raw.
    const int opposite =
        _mm256_movemask_ps(_mm256_castsi256_ps(_mm256_cmpeq_epi32(diff, _mm256_setzero_si256()))) &
        0b01010101;
    const int plain = plainBits(a.plain, _mm256_setzero_pd());
    if (opposite | plain) [[unlikely]] {
      alignas(32) int32_t raws[8], evenRaws[4];
      _mm256_store_si256(reinterpret_cast<__m256i*>(raws), raw);
      int evenOpposite = 0;
      for (int i = 0; i < 4; ++i) {
        evenRaws[i] = raws[2 * i];
        evenOpposite |= ((opposite >> (2 * i)) & 1) << i;
      }
      settle(k, evenOpposite, evenRaws, grouped, plain);
    }
  }
  encodeBinsPlain(x + k, count - k, points + k, steps + k);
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
