/*
 * Keeps a level curve as two parallel arrays, pitches and levels, ordered by pitch, and turns it
 * into gains for the points of a spectrum. Changing points, area or mode marks the cached
 * interpolators as stale, and getLevel rebuilds them when it next needs a value inside the area.
 * filterSpec works out one gain per whole pitch first and then only looks gains up. Loading checks
 * the complete record in local variables before any member changes.
 */
#include "audio/WaveEqualizer.h"

#include "audio/PitchMath.h"
#include "audio/WaveSpectrum.h"
#include "framework/Error.h"
#include "framework/FastMath.h"
#include "framework/NumericHelpers.h"
#include "platform/Archive.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr int32_t kArchiveVersion = 1;

// The loading half of serialize calls this before it assigns a member, so a refused record leaves
// the old curve in place.
[[noreturn]] void refuseRecord() {
  throw CArchiveException(CArchiveException::badFormat, "Ungültiges Dateiformat.");
}

// Pitches that a positive finite frequency can have lie well inside this
// bound, so the gain table never needs more than this many pitches either
// side whatever area a record holds.
constexpr int kReachablePitch = 20000;

}  // namespace

CWaveEqualizer::CWaveEqualizer() = default;

// The interpolators are left out: m_interpolValid starts at 0, so the copy builds its own from the
// copied points.
CWaveEqualizer::CWaveEqualizer(const CWaveEqualizer& other)
    : m_lowestPitch(other.m_lowestPitch),
      m_highestPitch(other.m_highestPitch),
      m_floorLevel(other.m_floorLevel),
      m_interpolMode(other.m_interpolMode),
      m_pointPitches(other.m_pointPitches),
      m_pointLevels(other.m_pointLevels) {}

CWaveEqualizer& CWaveEqualizer::operator=(const CWaveEqualizer& other) {
  if (this != &other) {
    m_lowestPitch = other.m_lowestPitch;
    m_highestPitch = other.m_highestPitch;
    m_floorLevel = other.m_floorLevel;
    m_interpolMode = other.m_interpolMode;
    m_pointPitches = other.m_pointPitches;
    m_pointLevels = other.m_pointLevels;
    // The interpolators here still describe the points held before the assignment.
    m_interpolValid = 0;
  }
  return *this;
}

void CWaveEqualizer::getPitchArea(int& lowest, int& highest) const {
  lowest = m_lowestPitch;
  highest = m_highestPitch;
}

void CWaveEqualizer::setPitchArea(int lowest, int highest) {
  if (highest <= lowest) fatalError("CWaveEqualizer::setPitchArea - Invalid pitch area");
  m_lowestPitch = lowest;
  m_highestPitch = highest;
  // Old points could lie outside the new area, so the curve starts again with its two ends, which
  // removePoint refuses to take away.
  m_pointPitches = {lowest, highest};
  m_pointLevels = {0.0, 0.0};
  m_interpolValid = 0;
}

// The interpolators stay valid, since only filterSpec compares with the floor; getLevel returns
// levels below it unchanged.
void CWaveEqualizer::setLevel(double dB) { m_floorLevel = dB; }

void CWaveEqualizer::setInterpolMode(int mode) {
  if (mode != interpolLinear && mode != interpolSpline)
    fatalError("CWaveEqualizer::setInterpolMode - Invalid mode");
  m_interpolMode = mode;
  m_interpolValid = 0;
}

bool CWaveEqualizer::setPoint(int pitch, double dB) {
  if (pitch < m_lowestPitch || pitch > m_highestPitch) return false;
  // Finds the first point not below pitch: either the point itself or the place that keeps the
  // order. With points at 12 and 144, pitch 60 gives index 1 and the list becomes 12, 60, 144.
  const auto it = std::lower_bound(m_pointPitches.begin(), m_pointPitches.end(), pitch);
  // Taken before the insert, which invalidates the iterator; using one index for both arrays keeps
  // each level with its pitch.
  const auto index = it - m_pointPitches.begin();
  if (it != m_pointPitches.end() && *it == pitch) {
    m_pointLevels[index] = dB;
  } else {
    m_pointPitches.insert(it, pitch);
    m_pointLevels.insert(m_pointLevels.begin() + index, dB);
  }
  m_interpolValid = 0;
  return true;
}

bool CWaveEqualizer::removePoint(int pitch) {
  const auto it = std::find(m_pointPitches.begin(), m_pointPitches.end(), pitch);
  // Keeping the first and last point leaves the two that the curve needs at least.
  if (it == m_pointPitches.end() || it == m_pointPitches.begin() ||
      it == m_pointPitches.end() - 1)
    return false;
  const auto index = it - m_pointPitches.begin();
  m_pointPitches.erase(it);
  m_pointLevels.erase(m_pointLevels.begin() + index);
  m_interpolValid = 0;
  return true;
}

bool CWaveEqualizer::hasPoint(int pitch) const {
  return std::find(m_pointPitches.begin(), m_pointPitches.end(), pitch) != m_pointPitches.end();
}

bool CWaveEqualizer::getPointLevel(int pitch, double& dB) const {
  const auto it = std::find(m_pointPitches.begin(), m_pointPitches.end(), pitch);
  if (it == m_pointPitches.end()) return false;
  dB = m_pointLevels[it - m_pointPitches.begin()];
  return true;
}

void CWaveEqualizer::getPoints(std::vector<int32_t>& pitches, std::vector<double>& levels) const {
  pitches = m_pointPitches;
  levels = m_pointLevels;
}

// Builds both kinds whatever the mode, so getLevel can choose either. It writes mutable members
// from const calls, so filterSpec, too, must not run on one equalizer in two threads.
void CWaveEqualizer::rebuildInterpolators() const {
  const std::vector<double> x(m_pointPitches.begin(), m_pointPitches.end());
  m_linear.init(x, m_pointLevels);
  m_spline.init(x, m_pointLevels);
  m_interpolValid = 1;
}

double CWaveEqualizer::getLevel(double pitch) const {
  // At or beyond the ends no interpolator is needed. A NaN pitch fails both comparisons and gets
  // the last level.
  if (pitch <= m_lowestPitch) return m_pointLevels.front();
  if (pitch < m_highestPitch) {
    if (!m_interpolValid) rebuildInterpolators();
    return m_interpolMode == interpolSpline ? m_spline.eval(pitch) : m_linear.eval(pitch);
  }
  return m_pointLevels.back();
}

void CWaveEqualizer::filterSpec(CWaveSpectrum* spec, int first, int last, double stdPitch) const {
  if (!spec) fatalError("CWaveEqualizer::filterSpec - No spectrum specified");
  if (first < 0 || last >= spec->getSampleCount() || last < first)
    fatalError("CWaveEqualizer::filterSpec - Invalid sample area");
  // Written as a negation so that NaN is refused as well.
  if (!(stdPitch > 0.0)) fatalError("CWaveEqualizer::filterSpec - Invalid std-pitch-frq");

  // A level below the floor gives gain 0, which silences the pitch; a level equal to the floor
  // still passes.
  const auto gainOf = [this](int pitch) {
    const double level = getLevel(pitch);
    return level < m_floorLevel ? 0.0 : fromDecibel(level);
  };
  // The table covers the area, cut to the pitches a frequency can reach.
  const int tableLo = std::max(m_lowestPitch, std::min(m_highestPitch, -kReachablePitch));
  // An area of 12..144 gives 133 entries and one of 0..1000000 stops at 20000. For an area wholly
  // beyond the bound, such as 30000..40000, both limits become 30000 and one entry remains.
  const int tableHi = std::min(m_highestPitch, std::max(m_lowestPitch, kReachablePitch));
  std::vector<double> gains(tableHi - tableLo + 1);
  for (int p = tableLo; p <= tableHi; ++p) gains[p - tableLo] = gainOf(p);
  // Taken from the area's own lower end, which the table does not contain when the area starts
  // below its bound.
  const double lowestGain = gainOf(m_lowestPitch);

  const int frqCount = spec->getFrqCount();
  for (int s = first; s <= last; ++s) {
    CSpecSample& sample = spec->getSample(s);
    for (int f = 0; f < frqCount; ++f) {
      CSpecPoint& point = sample[f];
      const double nominal = spec->getFrq(f);
      // The pitch follows the real frequency, the bin's nominal one plus the offset stored in the
      // point, so neighbouring bins can get the same gain.
      const double real = nominal + decodeRange16(1, point.frqOffsetCode);
      double gain;
      // A real frequency at or below 0 Hz (a low bin with a negative offset)
      // has no pitch; it lies below the area like the DC bin.
      if (nominal == 0.0 || !(real > 0.0)) {
        gain = lowestGain;
      } else {
        int p = roundToInt(frqToPitch(stdPitch, real));
        p = std::clamp(p, m_lowestPitch, m_highestPitch);
        // The first clamp gives pitches outside the area the gain of its nearer end; the second
        // keeps the index inside a table that was cut shorter than the area.
        gain = gains[std::clamp(p, tableLo, tableHi) - tableLo];
      }
      // Amplitudes are held as codes, so each one is decoded, scaled and encoded again.
      point.amplCode = encodeLevel(levelValues[point.amplCode] * gain);
    }
  }
}

void CWaveEqualizer::serialize(CArchive& ar) {
  if (ar.IsStoring()) {
    // The count is written before the pitches and again before the levels; loading demands that
    // both agree.
    const int32_t n = static_cast<int32_t>(m_pointPitches.size());
    ar << kArchiveVersion << m_lowestPitch << m_highestPitch << m_floorLevel << m_interpolMode;
    ar << n;
    for (int32_t p : m_pointPitches) ar << p;
    ar << n;
    for (double l : m_pointLevels) ar << l;
    return;
  }

  int32_t version = 0, lowest = 0, highest = 0, mode = 0, n = 0, m = 0;
  double floorLevel = 0.0;
  ar >> version >> lowest >> highest >> floorLevel >> mode >> n;
  // Checked before the allocation: with 100 bytes left, at most 25 pitches of 4 bytes can follow.
  if (n < 0 || static_cast<uint64_t>(n) > ar.bytesLeft() / 4) refuseRecord();
  std::vector<int32_t> pitches(n);
  for (int32_t& p : pitches) ar >> p;
  ar >> m;
  if (m != n) refuseRecord();
  if (static_cast<uint64_t>(m) > ar.bytesLeft() / 8) refuseRecord();
  std::vector<double> levels(m);
  for (double& l : levels) ar >> l;

  // The curve needs at least two points in strictly ascending pitch inside
  // an ascending area, finite levels and a known interpolation.
  if (n < 2 || highest <= lowest) refuseRecord();
  if (mode != interpolLinear && mode != interpolSpline) refuseRecord();
  if (!std::isfinite(floorLevel)) refuseRecord();
  for (int i = 1; i < n; ++i)
    if (pitches[i] <= pitches[i - 1]) refuseRecord();
  // The pitches are known to ascend by now, so testing the two ends covers those between.
  if (pitches.front() < lowest || pitches.back() > highest) refuseRecord();
  for (double l : levels)
    if (!std::isfinite(l)) refuseRecord();

  // From here on nothing is refused, so the members change together.
  m_lowestPitch = lowest;
  m_highestPitch = highest;
  m_floorLevel = floorLevel;
  m_interpolMode = mode;
  m_pointPitches = std::move(pitches);
  m_pointLevels = std::move(levels);
  m_interpolValid = 0;
}
