#pragma once
#include <vector>

#include "audio/SpecPoint.h"

// One time sample of a spectrum: one point per frequency of the owning
// spectrum and the sample's time in seconds (negative: not set, the
// spectrum derives it from the index). Copied by value.
class CSpecSample {
 public:
  // One default point, time -1.0.
  CSpecSample() : m_points(1), m_time(-1.0) {}

  // Exactly n points; new ones are default points.
  void setSize(int n);
  int getSize() const { return static_cast<int>(m_points.size()); }

  void setTime(double seconds) { m_time = seconds; }
  double getTime() const { return m_time; }

  CSpecPoint& operator[](int i) { return m_points[i]; }
  const CSpecPoint& operator[](int i) const { return m_points[i]; }
  std::vector<CSpecPoint>& getPoints() { return m_points; }
  const std::vector<CSpecPoint>& getPoints() const { return m_points; }

  // CSpecPoint::reset on every point.
  void resetPoints(int ampl, int phase, int frqOffset);
  // One amplitude per point; phases and offsets stay. Another length is fatal.
  void setAmpl(const std::vector<double>& ampl);
  // Decode, multiply, encode each amplitude.
  void scaleAmpl(double factor);
  // Euclidean length of the decoded amplitudes (0.0 for no points).
  double getNorm() const;
  // Scales the amplitudes to norm 1. A silent sample first becomes flat
  // (1.0 everywhere but its first and last point); a sample without points
  // stays as it is.
  void normalize();
  // Copies all points of an equally long sample (not the time); another
  // length is fatal.
  void copyFrom(const CSpecSample& other);

 private:
  std::vector<CSpecPoint> m_points;
  double m_time;
};
