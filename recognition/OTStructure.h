#pragma once
#include <cstddef>
#include <cstdint>

// The timbre of a tone as the relative amplitudes of its first sixteen
// partials; value i belongs to overtone i + 1 (the fundamental is overtone 1).
// A plain value type.
class COTStructure {
 public:
  static constexpr int count = 16;

  // 1.0 for the fundamental, 0.0 for the other fifteen.
  COTStructure() { clear(); m_values[0] = 1.0; }

  double& operator[](int i) { return m_values[i]; }
  double operator[](int i) const { return m_values[i]; }

  void clear() { fill(0.0); }
  void fill(double v);
  // Overtone n gets 1/n.
  void setHarmonicSeries();
  void scale(double f);
  // d must not be 0.
  void divide(double d);
  void add(const COTStructure& o);

  double dot(const COTStructure& o) const;
  double getSum() const;
  double getMean() const;
  double getNorm() const;
  // The largest value, at least 0.0.
  double getMax() const;
  double getMin() const;

  // s / sum(s), or a new structure when the sum is at most 0.0001.
  static COTStructure normalizeSum(const COTStructure& s);
  // s / norm(s), or a new structure when the norm is at most 0.0001.
  static COTStructure normalizeNorm(const COTStructure& s);

  double m_values[count];
};

// norms[i] = structures[i].getNorm() for each of count structures; four
// side by side where the processor allows (the same sums in the same order,
// so the same bits).
void getOTStructureNorms(const COTStructure* structures, size_t count, double* norms);

COTStructure scaleOTStructure(double f, const COTStructure& s);
COTStructure divideOTStructure(const COTStructure& s, double d);
COTStructure addOTStructures(const COTStructure& a, const COTStructure& b);

// An overtone structure stored as sixteen level codes (encodeLevel).
class COTStructureCode {
 public:
  // The coded form of a new COTStructure: 254, then fifteen 127.
  COTStructureCode();

  uint8_t& operator[](int i) { return m_codes[i]; }
  uint8_t operator[](int i) const { return m_codes[i]; }

  void encode(const COTStructure& s);
  // Writes the decoded values into out and returns it.
  COTStructure& decode(COTStructure& out) const;

  uint8_t m_codes[COTStructure::count];
};
