/*
 * Implements exact fraction arithmetic by cross-multiplying in wrapping 32-bit integers. Results
 * of the four operations pass through the constructor, which moves the sign to the numerator and
 * reduces. Comparisons rest on that normal form, so they hold only while the products fit into 32
 * bits.
 */
#include "analysis/model/Rational.h"

#include "framework/NumericHelpers.h"

#include <cmath>
#include <cstdlib>

namespace {
// Wrapping 32-bit arithmetic: overflow is the caller's business, and must not
// be undefined behaviour here.
int32_t wrapMul(int32_t a, int32_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) * static_cast<uint32_t>(b));
}
int32_t wrapAdd(int32_t a, int32_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}
int32_t wrapNeg(int32_t a) { return static_cast<int32_t>(0u - static_cast<uint32_t>(a)); }
int32_t wrapAbs(int32_t a) { return a < 0 ? wrapNeg(a) : a; }
}  // namespace

CFraction::CFraction(int32_t numerator, int32_t denominator)
    : m_num(numerator), m_den(denominator) {
  if (m_den < 0) {
    m_num = wrapNeg(m_num);
    m_den = wrapNeg(m_den);
  }
  // Runs after the sign change, so the divisor is taken from magnitudes: 4/-6 becomes -4/6, then
  // -2/3.
  const int g = gcd(wrapAbs(m_num), m_den);
  if (g >= 2) {
    m_num /= g;
    m_den /= g;
  }
}

CFraction CFraction::negate() const {
  // Skips the constructor, since changing the sign keeps a fraction reduced.
  CFraction r;
  r.m_num = wrapNeg(m_num);
  r.m_den = m_den;
  return r;
}

double CFraction::toDouble() const {
  return static_cast<double>(m_num) / static_cast<double>(m_den);
}

CFraction CFraction::add(CFraction a, CFraction b) {
  // 1/4 + 1/6 gives (6 + 4)/24, which the constructor reduces to 5/12.
  return CFraction(wrapAdd(wrapMul(a.m_num, b.m_den), wrapMul(b.m_num, a.m_den)),
                   wrapMul(a.m_den, b.m_den));
}

CFraction CFraction::subtract(CFraction a, CFraction b) { return add(a, b.negate()); }

CFraction CFraction::multiply(CFraction a, CFraction b) {
  return CFraction(wrapMul(a.m_num, b.m_num), wrapMul(a.m_den, b.m_den));
}

CFraction CFraction::divide(CFraction a, CFraction b) {
  // A negative b makes the denominator negative here, and the constructor turns the sign round.
  return CFraction(wrapMul(a.m_num, b.m_den), wrapMul(a.m_den, b.m_num));
}

bool CFraction::isEqual(CFraction a, CFraction b) {
  return a.m_num == b.m_num && a.m_den == b.m_den;
}
// The denominator is positive, so the numerator's sign decides: 1/4 - 1/3 is -1/12, hence less.
bool CFraction::isLess(CFraction a, CFraction b) { return subtract(a, b).m_num < 0; }
bool CFraction::isLessOrEqual(CFraction a, CFraction b) { return subtract(a, b).m_num < 1; }
bool CFraction::isGreater(CFraction a, CFraction b) { return subtract(a, b).m_num > 0; }
bool CFraction::isGreaterOrEqual(CFraction a, CFraction b) { return subtract(a, b).m_num >= 0; }

int getPow2Denominator(double x) {
  // Powers of two have exact reciprocals in binary, so comparing the remainder with 0 needs no
  // tolerance. Trying small d first returns the coarsest grid; 0 gives 1.
  for (int d = 1; d <= 32; d *= 2)
    if (std::fmod(x, 1.0 / d) == 0.0) return d;
  return 32;
}
