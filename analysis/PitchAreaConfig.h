#pragma once
#include <cstdint>

class CArchive;

// Where a voice's tones lie on the piano range (MIDI 21..108) and where they
// are written. The analysis area is a trapezoid: full weight between the inner
// corners b and c, linear ramps down to 0 at the outer corners a and d.
class CPitchAreaConfig {
 public:
  int32_t a = 21;
  int32_t b = 22;
  int32_t c = 107;
  int32_t d = 108;
  // Notation range.
  int32_t lo = 21;
  int32_t hi = 108;
  // 0: lo and hi set directly; 1: they follow the corners shifted by `shift` octaves.
  int32_t shiftMode = 0;
  int32_t shift = 0;

  void set(int a, int b, int c, int d);
  void setNotationRange(int lo, int hi);
  // With shift mode 1: lo = a + 12·shift clamped to 21..107, hi = d + 12·shift
  // clamped to 22..108.
  void applyOctaveShift();
  double getWeight(double pitch) const;
  bool isInNotationRange(int pitch) const { return lo <= pitch && pitch <= hi; }

  // Version 3. Loaded values are brought into the piano range and into
  // order, since readers index tables with them.
  void serialize(CArchive& ar);

  friend bool operator==(const CPitchAreaConfig&, const CPitchAreaConfig&) = default;
};
