/*
 * Converts between slider positions and the values they stand for, and gives the default sizes of
 * panes. Each pair of methods is a function and its inverse, and the way back to a position is
 * rounded and limited to the slider's range. The stereo filter does both ways by mode, once for
 * each end of its range.
 */
#include "records/PaneMetrics.h"

#include "framework/NumericHelpers.h"

#include <algorithm>
#include <cmath>

int CSpektrumRahmenBase::getDefaultPaneSize(int pane) {
  return pane >= 0 && pane < paneCount ? defaultPaneSizes[static_cast<size_t>(pane)] : 0;
}

namespace {

// roundToInt of a value limited to -range..range first, so that no huge or
// infinite value reaches the integer conversion.
int roundLimited(double x, int range) {
  // Tested first because clamp passes NaN through.
  if (std::isnan(x)) return 0;
  return roundToInt(std::clamp(x, -static_cast<double>(range), static_cast<double>(range)));
}

double phaseUnit() { return degToRad(210.0); }

double stereoPosToValue(int mode, int p) {
  switch (mode) {
    case 0: {
      // Squaring gives fine steps near the centre, and the sign is put back: 500 gives 0.6 * 0.6 =
      // 0.36, -500 gives -0.36.
      const double s = 0.0012 * p;
      return p < 0 ? -s * s : s * s;
    }
    // Position 500 is one full unit, 210 degrees or about 3.67 radians.
    case 1: return p * 0.002 * phaseUnit();
    case 2: return 0.04 * p;
    default: return 0.0;
  }
}

double stereoValueToPos(int mode, double v) {
  switch (mode) {
    case 0: return (v < 0 ? -1.0 : 1.0) * std::sqrt(std::abs(v)) / 0.0012;
    case 1: return v / phaseUnit() * 500.0;
    case 2: return 25.0 * v;
    default: return 0.0;
  }
}

}  // namespace

double CSpektrumRegelungBase::PosToVisibility(int pos) { return std::exp(pos / 70.0); }

int CSpektrumRegelungBase::VisibilityToPos(double v) {
  if (std::isnan(v)) return 0;
  if (v <= 0.0) return -spectrumVisibilityRange;
  // A factor of 2 gives 70 * 0.693 = 48.5, rounded to 49.
  return roundLimited(70.0 * std::log(v), spectrumVisibilityRange);
}

double CSpektrumRegelungBase::PosToTimeStretch(int pos) { return std::exp2(pos / 20.0); }

int CSpektrumRegelungBase::TimeStretchToPos(double v) {
  if (std::isnan(v)) return 0;
  if (v <= 0.0) return -tempoRange;
  // Double tempo is position 20, half tempo -20.
  return roundLimited(20.0 * std::log2(v), tempoRange);
}

void CSpektrumRegelungBase::StereoFilterPosToRange(int mode, int pos0, int pos1, double& lo,
                                                   double& hi) {
  lo = stereoPosToValue(mode, pos0);
  hi = stereoPosToValue(mode, pos1);
  if (lo > hi) std::swap(lo, hi);
}

void CSpektrumRegelungBase::StereoFilterRangeToPos(int mode, double lo, double hi, int& pos0,
                                                   int& pos1) {
  pos0 = roundLimited(stereoValueToPos(mode, lo), stereoRange);
  pos1 = roundLimited(stereoValueToPos(mode, hi), stereoRange);
  if (pos0 > pos1) std::swap(pos0, pos1);
}

int CSpektrumNotenBase::getHeightForStaves(int n) { return n <= 0 ? 22 : 48 * n + 47; }
