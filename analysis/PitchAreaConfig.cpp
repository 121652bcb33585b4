/*
 * Weighs pitches by a trapezoid, derives the notation range from its outer corners on request, and
 * stores both. Loading also accepts older record versions and forces the values into order.
 */
#include "analysis/PitchAreaConfig.h"

#include "framework/NumericHelpers.h"
#include "platform/Archive.h"

#include <algorithm>

namespace {
constexpr int kLowest = 21;
constexpr int kHighest = 108;
}  // namespace

void CPitchAreaConfig::set(int a_, int b_, int c_, int d_) {
  a = a_;
  b = b_;
  c = c_;
  d = d_;
}

void CPitchAreaConfig::setNotationRange(int lo_, int hi_) {
  lo = lo_;
  hi = hi_;
}

void CPitchAreaConfig::applyOctaveShift() {
  if (shiftMode != 1) return;
  // The bounds differ by one so the range can't collapse at either end: corners 21 and 108 shifted
  // by 8 octaves give 107..108.
  lo = std::clamp(a + 12 * shift, kLowest, kHighest - 1);
  hi = std::clamp(d + 12 * shift, kLowest + 1, kHighest);
}

double CPitchAreaConfig::getWeight(double pitch) const {
  return trapezoidMembership(a, b, c, d, pitch);
}

void CPitchAreaConfig::serialize(CArchive& ar) {
  int32_t version = 3;
  ar.io(version);
  if (ar.IsStoring()) {
    ar << a << b << c << d << lo << hi << shiftMode << shift;
    return;
  }
  CPitchAreaConfig r;
  ar >> r.a >> r.b >> r.c >> r.d;
  if (version >= 2) {
    ar >> r.lo >> r.hi;
  } else {
    // Version 1 records have no notation range, so the outer corners stand in for it.
    r.lo = r.a;
    r.hi = r.d;
  }
  if (version >= 3) ar >> r.shiftMode >> r.shift;
  // A damaged record must not reach the tables indexed by pitch.
  r.a = ar.clampInto(r.a, kLowest, kHighest);
  // Each lower bound is the corner just clamped, so the order matters: a = 50 with b = 40 becomes
  // b = 50.
  r.b = ar.clampInto(r.b, r.a, kHighest);
  r.c = ar.clampInto(r.c, r.b, kHighest);
  r.d = ar.clampInto(r.d, r.c, kHighest);
  r.lo = ar.clampInto(r.lo, kLowest, kHighest);
  r.hi = ar.clampInto(r.hi, r.lo, kHighest);
  r.shiftMode = ar.inRangeOr(r.shiftMode, 0, 1, 0);
  r.shift = ar.clampInto(r.shift, -8, 8);
  *this = r;
}
