/*
 * Works on a sample's amplitude codes through their decoded levels. Every result is rounded to a
 * code again, so normalize, which measures with getNorm and rescales with scaleAmpl, reaches norm
 * 1 only approximately.
 */
#include "audio/SpecSample.h"

#include <cmath>

#include "framework/Error.h"
#include "framework/FastMath.h"

void CSpecSample::setSize(int n) { m_points.resize(n < 0 ? 0 : static_cast<size_t>(n)); }

void CSpecSample::resetPoints(int ampl, int phase, int frqOffset) {
  for (CSpecPoint& p : m_points) p.reset(ampl, phase, frqOffset);
}

void CSpecSample::setAmpl(const std::vector<double>& ampl) {
  if (ampl.size() != m_points.size()) fatalError("CSpecSample::setAmpl - Invalid vector size");
  for (size_t i = 0; i < m_points.size(); ++i) m_points[i].amplCode = encodeLevel(ampl[i]);
}

void CSpecSample::scaleAmpl(double factor) {
  // Products of 1.0 and above share the top code, so scaling back down does not restore them.
  for (CSpecPoint& p : m_points) p.amplCode = encodeLevel(levelValues[p.amplCode] * factor);
}

double CSpecSample::getNorm() const {
  double sum = 0.0;
  for (const CSpecPoint& p : m_points) {
    const double a = levelValues[p.amplCode];
    sum += a * a;
  }
  return std::sqrt(sum);
}

void CSpecSample::normalize() {
  // Without points there is no flat shape to fall back on.
  if (m_points.empty()) return;
  double norm = getNorm();
  // Keeps the division below away from zero: six silent points become 0, 1, 1, 1, 1, 0 with norm
  // 2, then about 0.5 each.
  if (norm < 1e-9) {
    const uint8_t zero = encodeLevel(0.0), one = encodeLevel(1.0);
    const size_t n = m_points.size();
    if (n == 1) {
      m_points[0].amplCode = one;
    } else {
      for (CSpecPoint& p : m_points) p.amplCode = one;
      m_points[0].amplCode = zero;
      // Of two points the last stays at one, or the norm would be zero again.
      if (n > 2) m_points[n - 1].amplCode = zero;
    }
    norm = getNorm();
  }
  scaleAmpl(1.0 / norm);
}

void CSpecSample::copyFrom(const CSpecSample& other) {
  if (other.m_points.size() != m_points.size())
    fatalError("CSpecSample::copyFrom - Invalid sizes");
  m_points = other.m_points;
}
