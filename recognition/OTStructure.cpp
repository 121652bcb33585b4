#include "recognition/OTStructure.h"

#include <cfloat>
#include <cmath>

#include "framework/FastMath.h"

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
  if (sum > 0.0001) return divideOTStructure(s, sum);
  return COTStructure();
}

COTStructure COTStructure::normalizeNorm(const COTStructure& s) {
  const double norm = s.getNorm();
  if (norm > 0.0001) return divideOTStructure(s, norm);
  return COTStructure();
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
  m_codes[0] = encodeLevel(1.0);
  for (int i = 1; i < COTStructure::count; ++i) m_codes[i] = encodeLevel(0.0);
}

void COTStructureCode::encode(const COTStructure& s) {
  for (int i = 0; i < COTStructure::count; ++i) m_codes[i] = encodeLevel(s[i]);
}

COTStructure& COTStructureCode::decode(COTStructure& out) const {
  for (int i = 0; i < COTStructure::count; ++i) out[i] = decodeLevel(m_codes[i]);
  return out;
}
