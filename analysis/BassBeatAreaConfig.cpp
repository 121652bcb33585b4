/*
 * Divides a bar into areas for a bass voice, keeping just a sorted list of positions in beats. A
 * preset first resets the bounds and then, if it applies to the given index, replaces or refines
 * them; otherwise the reset bounds stay. Regular divisions are generated by a fixed step, uneven
 * ones by a step function that depends on the position reached.
 */
#include "analysis/BassBeatAreaConfig.h"

#include "analysis/model/Rational.h"
#include "analysis/model/VectorArchive.h"
#include "framework/Error.h"
#include "platform/Archive.h"

#include <algorithm>
#include <cmath>

namespace {

// Appends x = 0, then x + step(x), ... while x <= n.
template <typename Step>
void generate(std::vector<double>& bounds, int n, Step step) {
  bounds.clear();
  // The step must stay above 0 for the loop to end. The steps used here are multiples of 0.25,
  // which doubles add exactly, so the comparisons in the step functions are reliable.
  for (double x = 0; x <= n; x += step(x)) bounds.push_back(x);
}

// Four beats give 0, 1, 1.5, 2, 3, 3.5, 4.
double stepA(double x) { return std::fmod(x, 2) == 0 ? 1 : 0.5; }
// Four beats give 0, 1, 1.5, 2, 3, 3.5, 3.75, 4.
double stepB(double x) {
  if (std::fmod(x, 2) == 0) return 1;
  return std::fmod(x, 3.5) < 0.5 ? 0.25 : 0.5;
}
// Four beats give 0, 0.5, 0.75, 1, 1.5, 2, 2.25, 2.5, 3, 3.5, 4.
double stepC(double x) {
  const double r = std::fmod(x, 4);
  return (r == 0.5 || r == 0.75 || r == 2 || r == 2.25) ? 0.25 : 0.5;
}
// Four beats give 0, 0.25, 0.5, 1, 1.5, 1.75, 2, 2.5, 3, 3.25, 3.5, 4.
double stepD(double x) {
  const double r = std::fmod(x, 4);
  return (r == 0 || r == 0.25 || r == 1.5 || r == 1.75 || r == 3 || r == 3.25) ? 0.25 : 0.5;
}

void everyBeat(std::vector<double>& bounds, int n, double step) {
  bounds.clear();
  for (int i = 0; i * step <= n; ++i) bounds.push_back(i * step);
}

}  // namespace

CBassBeatAreaConfig::CBassBeatAreaConfig() { reset(1, 0, CTimeSignature()); }

void CBassBeatAreaConfig::reset(int, int index, CTimeSignature ts) {
  timeSig = ts;
  const int n = ts.numerator;
  if (index == 0 && n >= 4 && n % 2 == 0) bounds = {0.0, double(n / 2), double(n)};
  else bounds = {0.0, double(n)};
}

bool CBassBeatAreaConfig::setTimeSignature(int first, int index, CTimeSignature ts) {
  const CTimeSignature old = timeSig;
  // Bounds count beats and not note values, so a new denominator needs no scaling.
  if (ts.numerator == old.numerator) {
    timeSig = ts;
    return ts.denominator != old.denominator;
  }
  reset(first, index, ts);
  return true;
}

void CBassBeatAreaConfig::setPreset(int preset, int index, CTimeSignature ts) {
  reset(1, index, ts);
  const int n = ts.numerator;
  switch (preset) {
    case 0:
      bounds = {0.0, double(n)};
      break;
    case 1:
      // An odd bar is split on a whole beat, with the shorter part first: n = 5 gives 0, 2, 5. A
      // one-beat bar is split at 0.5.
      if (index == 0) bounds = {0.0, (n % 2 == 0 || n == 1) ? n / 2.0 : (n - 1) / 2, double(n)};
      break;
    case 2:
      if (index == 1) everyBeat(bounds, n, 1);
      break;
    case 3:
      if (index == 1) everyBeat(bounds, n, 0.5);
      break;
    case 4:
      if (index == 0) everyBeat(bounds, n, 1);
      break;
    case 5:
      if (index == 1) {
        // Resetting with index 0 brings in the half-bar bound that index 1 does not get by itself:
        // n = 4 ends as 0, 2, 3, 4.
        reset(1, 0, ts);
        if (n >= 2) insertBound(n - 1);
      }
      break;
    case 6:
      if (index == 0) {
        // For n = 4 this gives 0, 2, 3, 3.5, 4. In a one-beat bar the first position is 0 and is
        // ignored as a duplicate.
        insertBound(n - 1);
        insertBound(n - 0.5);
      }
      break;
    case 7:
      if (index == 1) generate(bounds, n, stepA);
      break;
    case 8:
      if (index == 1) {
        everyBeat(bounds, n, 1);
        insertBound(n - 0.5);
        insertBound(n - 0.25);
      }
      break;
    case 9:
      if (index == 1) generate(bounds, n, stepB);
      break;
    case 10:
      if (index == 1) generate(bounds, n, stepC);
      break;
    case 11:
      if (index == 1) generate(bounds, n, stepD);
      break;
    default:
      break;
  }
}

std::string CBassBeatAreaConfig::getPresetName(int preset) {
  static const char* const names[numPresets] = {
      "ganztaktig", "halbtaktig", "pulsierend", "pulsierend, schnell", "häufige Tonwechsel",
      "letzter Schlag abgeteilt", "mit Durchgangstönen", "Pop 1", "Pop 2", "Pop 3",
      "Rock 1", "Rock 2"};
  if (preset < 0 || preset >= numPresets)
    fatalError("CBassBeatAreaConfig::getPresetName - Invalid preset value");
  return names[preset];
}

void CBassBeatAreaConfig::getPresetMenuGroups(std::vector<int>& first, std::vector<int>& last) {
  first = {0, 7};
  last = {6, 11};
}

// The binary search relies on sorted bounds. There is no range check, so the caller must pass a
// position inside the bar.
void CBassBeatAreaConfig::insertBound(double pos) {
  if (std::find(bounds.begin(), bounds.end(), pos) != bounds.end()) return;
  bounds.insert(std::lower_bound(bounds.begin(), bounds.end(), pos), pos);
}

int CBassBeatAreaConfig::getGridResolution() const {
  int res = 1;
  // Beat 3.5 with denominator 4 is 7/8 of a whole note and needs 8; the largest need of any bound
  // wins.
  for (double b : bounds) res = std::max(res, getPow2Denominator(b * (1.0 / timeSig.denominator)));
  return res;
}

void CBassBeatAreaConfig::serialize(CArchive& ar) {
  int32_t version = 1;
  ar.io(version);
  if (ar.IsStoring()) {
    timeSig.serialize(ar, -1);
    ar << static_cast<int32_t>(bounds.size());
    for (double b : bounds) ar << b;
    return;
  }
  CBassBeatAreaConfig r;
  r.timeSig.serialize(ar, -1);
  r.bounds.resize(vector_archive_detail::readCount(ar, sizeof(double)));
  for (double& b : r.bounds) ar >> b;
  *this = std::move(r);
}
