/*
 * Stores and loads the settings of the filter dialogs and turns mask texts into a filter kernel.
 * Small records go through the shared serialize helpers and are brought into range afterwards, on
 * loading only. The equaliser, mask and morphology records read into a temporary, check or correct
 * it and then assign it. Loading follows the order of the writes, so both branches of a serialize
 * must change together.
 */
#include "dialogs/records/FilterDlgConf.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "framework/NumericHelpers.h"
#include "platform/Archive.h"
#include "records/RecordFields.h"

using namespace record_fields;

void CSpektrumChannelFormatDlgConf::serialize(CArchive& ar) {
  serializeOneInt(ar, m_nMode);
  // The upper bound comes from the constructor's mode count: 3 modes allow 0..2, 4 modes 0..3. The
  // count is not archived, so the record must be built with the right one before loading.
  if (ar.IsLoading()) m_nMode = choice(m_nMode, 0, m_nModeCount - 1, 0);
}

void CBoxDuplicateDlgConf::serialize(CArchive& ar) {
  serializeOneInt(ar, m_nTargetProfile);
  if (ar.IsLoading()) m_nTargetProfile = choice(m_nTargetProfile, 0, 5, 1);
}

void CFilterThresholdDlgConf::serialize(CArchive& ar) {
  serializeOneDouble(ar, m_dThreshold);
  if (ar.IsLoading()) m_dThreshold = clampDouble(m_dThreshold, 0.0, 1.0, 0.001);
}

void CFilterForeBackgroundDlgConf::serialize(CArchive& ar) {
  serializeThreeInts(ar, m_nIsolate, m_nWindow, m_nHalfSize);
  if (!ar.IsLoading()) return;
  m_nIsolate = choice(m_nIsolate, 0, 1, 0);
  m_nWindow = choice(m_nWindow, 0, 2, 0);
  m_nHalfSize = clampInt(m_nHalfSize, 1, 500);
}

void CFilterPitchSmoothDlgConf::serialize(CArchive& ar) {
  serializeIntDouble(ar, m_nWindow, m_dHalfSize);
  if (!ar.IsLoading()) return;
  m_nWindow = choice(m_nWindow, 0, 1, 1);
  m_dHalfSize = clampDouble(m_dHalfSize, 0.0, 10.0, 0.5);
}

void CFilterHarmNoiseDlgConf::serialize(CArchive& ar) {
  serializeIntTwoDoubles(ar, m_nIsolate, m_dHalfWindow, m_dValue);
  if (!ar.IsLoading()) return;
  // The defaults of this kind of record (min/max or peak).
  const double halfWindowDef = m_dValueMin < 0.0 ? 0.5 : 0.2;
  // The sign of the lower bound tells the two kinds apart: 0.0 gives 0.2 and 1.1, -1.0 gives 0.5
  // and 0.3. These repeat the numbers in the header's constructors and must change with them.
  const double valueDef = m_dValueMin < 0.0 ? 0.3 : 1.1;
  m_nIsolate = choice(m_nIsolate, 0, 1, 0);
  m_dHalfWindow = clampDouble(m_dHalfWindow, 0.0, 10.0, halfWindowDef);
  m_dValue = clampDouble(m_dValue, m_dValueMin, m_dValueMax, valueDef);
}

void CFilterResolutionDlgConf::serialize(CArchive& ar) {
  serializeOneInt(ar, m_bKeepContours);
  if (ar.IsLoading()) m_bKeepContours = flag(m_bKeepContours);
}

void CFilterEqualizerDlgConf::serialize(CArchive& ar) {
  if (ar.IsStoring()) {
    ar << int32_t{1};
    CWaveEqualizer::serialize(ar);
    return;
  }
  int32_t version;
  ar >> version;
  // The equaliser's reader changes nothing when its record is damaged.
  CWaveEqualizer t(*this);
  // t is a plain CWaveEqualizer, so this reads just the equaliser's own archive; the record's
  // version has already been consumed above.
  t.serialize(ar);
  // The negated comparison also refuses a NaN floor, which a test with >= would let through.
  if (!(t.getFloorLevel() < kFloorLimit))
    throw CArchiveException(CArchiveException::badFormat, "Ungültiges Dateiformat.");
  CWaveEqualizer::operator=(t);
}

void equalizerLevelAxis(double floorLevel, int& lo, int& hi) {
  hi = 3;
  // Clamping before the rounding keeps the result within int, and a floor that is not finite
  // counts as -30 dB. The default floor -29.99 gives -2.999, rounded to -3.
  const double tenth = std::isfinite(floorLevel) ? std::clamp(floorLevel * 0.1, -1e6, 1e6) : -3.0;
  // The cap at hi - 1 keeps a span of at least one step: a floor of 25 would round to 3 and is
  // held at 2.
  lo = std::min(static_cast<int>(std::lround(tenth)), hi - 1);
}

// Works column by column and stops at the first bad text. The values collect in a local table, so
// the kernel stays untouched when false is returned; badColumn and badRow are written only in that
// case.
bool compileMaskGrid(const CTextGrid& grid, bool unitRange, CFilterKernel& kernel, int& badColumn, int& badRow) {
  std::vector<std::vector<double>> rows(textGridSize, std::vector<double>(textGridSize, 0.0));
  for (size_t c = 0; c < textGridSize; ++c)
    for (size_t r = 0; r < textGridSize; ++r) {
      // A grid smaller than 7 x 7 is allowed; its missing cells count as empty.
      const std::string t = c < grid.size() && r < grid[c].size() ? grid[c][r] : std::string();
      if (t.find_first_not_of(" \t") == std::string::npos) continue;
      double v = 0.0;
      const bool number = stringToDouble(t, &v) && std::isfinite(v);
      if (!number || (unitRange && (v < 0.0 || v > 1.0))) {
        badColumn = static_cast<int>(c);
        badRow = static_cast<int>(r);
        return false;
      }
      rows[c][r] = v;
    }
  kernel.rows() = std::move(rows);
  kernel.setOrigin(3, 3);
  return true;
}

// Compares the curves through the equaliser's getters. Levels are compared exactly, so even a
// rounding difference makes two records unequal.
bool CFilterEqualizerDlgConf::operator==(const CFilterEqualizerDlgConf& o) const {
  int lo1, hi1, lo2, hi2;
  getPitchArea(lo1, hi1);
  o.getPitchArea(lo2, hi2);
  std::vector<int32_t> p1, p2;
  std::vector<double> l1, l2;
  getPoints(p1, l1);
  o.getPoints(p2, l2);
  return lo1 == lo2 && hi1 == hi2 && getFloorLevel() == o.getFloorLevel() &&
         getInterpolMode() == o.getInterpolMode() && p1 == p2 && l1 == l2;
}

namespace {

CTextGrid emptyGrid() {
  return CTextGrid(textGridSize, std::vector<std::string>(textGridSize));
}

}  // namespace

// The single 1 sits on the cell that compileMaskGrid makes the kernel's origin, so the default
// mask weights just the point itself.
CFilterMaskDlgConf::CFilterMaskDlgConf() : m_grid(emptyGrid()) { m_grid[3][3] = "1"; }

void CFilterMaskDlgConf::serialize(CArchive& ar) {
  if (ar.IsStoring()) {
    ar << int32_t{1};
    serializeTextGrid(ar, m_grid);
    // The defaults matter only on loading, so storing passes empty lists.
    serializeDoubleVector(ar, m_vFrequencies, {});
    serializeDoubleVector(ar, m_vStrengths, {});
    ar << m_strDivisor << m_nMode;
    return;
  }
  const CFilterMaskDlgConf def;
  CFilterMaskDlgConf t;
  int32_t version;
  ar >> version;
  serializeTextGrid(ar, t.m_grid);
  // The result has as many values as the defaults, whatever count was stored. The fixed indices 0
  // and 1 below rely on that.
  serializeDoubleVector(ar, t.m_vFrequencies, def.m_vFrequencies);
  serializeDoubleVector(ar, t.m_vStrengths, def.m_vStrengths);
  ar >> t.m_strDivisor >> t.m_nMode;
  t.m_nMode = choice(t.m_nMode, 0, 2, 0);
  for (size_t i = 0; i < 2; ++i)
    t.m_vFrequencies[i] = clampDouble(t.m_vFrequencies[i], 0.001, 1e6, def.m_vFrequencies[i]);
  // Keeps the pair ascending and must follow the clamping: 3000 and 2000 become 3000 and 3000.
  if (t.m_vFrequencies[1] < t.m_vFrequencies[0]) t.m_vFrequencies[1] = t.m_vFrequencies[0];
  for (double& s : t.m_vStrengths) s = clampDouble(s, 0.0, 1.0, 1.0);
  *this = std::move(t);
}

CFilterMorphDlgConf::CFilterMorphDlgConf() : m_grid(emptyGrid()) {
  for (int c = 2; c <= 4; ++c) m_grid[c][3] = "1";
}

void CFilterMorphDlgConf::serialize(CArchive& ar) {
  if (ar.IsStoring()) {
    ar << int32_t{1} << m_nOperation << m_nIterations;
    serializeTextGrid(ar, m_grid);
    return;
  }
  CFilterMorphDlgConf t;
  int32_t version;
  ar >> version >> t.m_nOperation >> t.m_nIterations;
  // May throw like the reads before it; this record is replaced only after the grid is complete
  // and both numbers are in range.
  serializeTextGrid(ar, t.m_grid);
  t.m_nOperation = choice(t.m_nOperation, 0, 3, 2);
  t.m_nIterations = clampInt(t.m_nIterations, 1, 500);
  *this = std::move(t);
}
