/*
 * Does the arithmetic on sixteen-value overtone structures and converts them to and from one-byte
 * level codes. The normalising functions measure a structure and divide a copy by the result, so
 * their input stays unchanged. Norms of whole arrays take a vector path for blocks of four and the
 * scalar getNorm for the rest; both must add in the same order to give equal bits.
 */
#include "recognition/OTStructure.h"

#include <cfloat>
#include <cmath>

#include "audio/FFT.h"
#include "audio/SpecCoding.h"
#include "framework/FastMath.h"

#if defined(__x86_64__) && defined(__GNUC__)
#include "recognition/OTStructureLanes.h"
#define QS_OT_AVX2 1
#endif

void COTStructure::fill(double v) {
  for (double& x : m_values) x = v;
}

void COTStructure::setHarmonicSeries() {
  for (int i = 0; i < count; ++i) m_values[i] = 1.0 / (i + 1);
}

void COTStructure::scale(double f) {
  for (double& x : m_values) x *= f;
}

void COTStructure::divide(double d) {
  for (double& x : m_values) x /= d;
}

void COTStructure::add(const COTStructure& o) {
  for (int i = 0; i < count; ++i) m_values[i] += o.m_values[i];
}

double COTStructure::dot(const COTStructure& o) const {
  double s = 0.0;
  for (int i = 0; i < count; ++i) s += m_values[i] * o.m_values[i];
  return s;
}

double COTStructure::getSum() const {
  double s = 0.0;
  for (double x : m_values) s += x;
  return s;
}

// 0.0625 is 1/16 and must follow count if that ever changes.
double COTStructure::getMean() const { return getSum() * 0.0625; }

double COTStructure::getNorm() const { return std::sqrt(dot(*this)); }

double COTStructure::getMax() const {
  double m = 0.0;
  for (double x : m_values)
    if (x > m) m = x;
  return m;
}

double COTStructure::getMin() const {
  double m = DBL_MAX;
  for (double x : m_values)
    if (x < m) m = x;
  return m;
}

COTStructure COTStructure::normalizeSum(const COTStructure& s) {
  const double sum = s.getSum();
  // The limit keeps tiny or negative sums out of the division. An all-zero structure comes back as
  // the fundamental alone, which still has the sum 1.
  if (sum > 0.0001) return divideOTStructure(s, sum);
  return COTStructure();
}

COTStructure COTStructure::normalizeNorm(const COTStructure& s) {
  const double norm = s.getNorm();
  if (norm > 0.0001) return divideOTStructure(s, norm);
  return COTStructure();
}

namespace {

#ifdef QS_OT_AVX2
// Four structures at a time, transposed so that each lane sums the squares
// of one structure in index order; products and sums round as the scalar
// ones do (no fused multiply-add).
__attribute__((target("avx2"))) size_t normsAvx2(const COTStructure* s, size_t count,
                                                 double* norms) {
  // Handles full blocks of four and returns how many norms it wrote: for 10 structures it returns
  // 8, and the caller does the last two.
  size_t i = 0;
  for (; i + 4 <= count; i += 4) {
    __m256d acc = _mm256_setzero_pd();
    for (int k = 0; k < COTStructure::count; k += 4) {
      __m256d c[4];
      loadOTValuesByLane(s + i, k, c);
      // The four squares are added one after the other on purpose; summing them in pairs would
      // round differently from dot().
      acc = _mm256_add_pd(acc, _mm256_mul_pd(c[0], c[0]));
      acc = _mm256_add_pd(acc, _mm256_mul_pd(c[1], c[1]));
      acc = _mm256_add_pd(acc, _mm256_mul_pd(c[2], c[2]));
      acc = _mm256_add_pd(acc, _mm256_mul_pd(c[3], c[3]));
    }
    // The unaligned store lets norms point anywhere in a caller's buffer, as getOTStructureNorms
    // promises no alignment.
    _mm256_storeu_pd(norms + i, _mm256_sqrt_pd(acc));
  }
  return i;
}
#endif

}  // namespace

void getOTStructureNorms(const COTStructure* structures, size_t count, double* norms) {
  size_t i = 0;
#ifdef QS_OT_AVX2
  // The AVX2 code is compiled for that one function whatever the build's target, so this test at
  // run time must come before the call.
  if (CFFT::usesWideVectors()) i = normsAvx2(structures, count, norms);
#endif
  for (; i < count; ++i) norms[i] = structures[i].getNorm();
}

COTStructure scaleOTStructure(double f, const COTStructure& s) {
  COTStructure r = s;
  r.scale(f);
  return r;
}

COTStructure divideOTStructure(const COTStructure& s, double d) {
  COTStructure r = s;
  r.divide(d);
  return r;
}

COTStructure addOTStructures(const COTStructure& a, const COTStructure& b) {
  COTStructure r = a;
  r.add(b);
  return r;
}

COTStructureCode::COTStructureCode() {
  m_codes[0] = encodeLevelFast(1.0);
  for (int i = 1; i < COTStructure::count; ++i) m_codes[i] = encodeLevelFast(0.0);
}

void COTStructureCode::encode(const COTStructure& s) {
  // Coding loses precision: each value is reduced to one of at most 256 codes, so decode gives
  // back an approximation.
  for (int i = 0; i < COTStructure::count; ++i) m_codes[i] = encodeLevelFast(s[i]);
}

COTStructure& COTStructureCode::decode(COTStructure& out) const {
  for (int i = 0; i < COTStructure::count; ++i) out[i] = decodeLevel(m_codes[i]);
  return out;
}
