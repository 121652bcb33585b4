#pragma once
#include "audio/Interpolator.h"

#include <cstdint>
#include <vector>

class CArchive;
class CWaveSpectrum;

// A level curve in dB over MIDI pitch, given by support points from the
// lowest to the highest pitch of its area and interpolated linearly or by a
// natural spline. It filters spectrum samples by scaling each point's
// amplitude with the gain of the pitch of its real frequency.
class CWaveEqualizer {
 public:
  enum { interpolLinear = 0, interpolSpline = 1 };

  // Area 12..144, floor -29.99 dB, spline, the flat curve (12, 0), (144, 0).
  CWaveEqualizer();
  // Copies area, floor level, mode and points; interpolators are rebuilt on
  // demand.
  CWaveEqualizer(const CWaveEqualizer& other);
  CWaveEqualizer& operator=(const CWaveEqualizer& other);

  void getPitchArea(int& lowest, int& highest) const;
  // highest must be above lowest (fatal otherwise). Resets the curve to the
  // two flat points (lowest, 0.0) and (highest, 0.0).
  void setPitchArea(int lowest, int highest);

  // The floor level in dB: curve levels below it mute their pitch.
  void setLevel(double dB);
  double getFloorLevel() const { return m_floorLevel; }

  // 0 linear, 1 spline; other values are fatal.
  void setInterpolMode(int mode);
  int getInterpolMode() const { return m_interpolMode; }

  // False when the pitch lies outside the area; otherwise sets the level of
  // the point of that pitch, inserting it in pitch order when new.
  bool setPoint(int pitch, double dB);
  // False when there is no such point or it is the first or the last.
  bool removePoint(int pitch);
  bool hasPoint(int pitch) const;
  bool getPointLevel(int pitch, double& dB) const;
  void getPoints(std::vector<int32_t>& pitches, std::vector<double>& levels) const;

  // The curve's level in dB at a pitch; the first point's level at or below
  // the area, the last point's at or above it. Not for two threads at once.
  double getLevel(double pitch) const;

  // Scales the amplitudes of samples first..last of spec with the gain of
  // each point's pitch at the standard pitch (Hz). Bad arguments are fatal.
  void filterSpec(CWaveSpectrum* spec, int first, int last, double stdPitch) const;

  // Stores or loads the record. A damaged record throws CArchiveException
  // and leaves this equalizer unchanged: fewer than two points, pitches not
  // strictly ascending or outside the area, a mode other than 0 or 1, levels
  // that are not finite.
  void serialize(CArchive& ar);

 private:
  void rebuildInterpolators() const;

  int32_t m_lowestPitch = 12;
  int32_t m_highestPitch = 144;
  double m_floorLevel = -29.99;
  int32_t m_interpolMode = interpolSpline;
  std::vector<int32_t> m_pointPitches{12, 144};
  std::vector<double> m_pointLevels{0.0, 0.0};
  // Derived from the points on the next getLevel.
  mutable int32_t m_interpolValid = 0;
  mutable CInterLinExt m_linear;
  mutable CInterSplineExt m_spline;
};
