#pragma once
#include <algorithm>
#include <cstdint>
#include <numbers>

#include "framework/NumericHelpers.h"

// The coded value ranges of the core and the lookup tables that decode codes
// and combine them without decoding. The tables are built once before any
// code of a translation unit that includes this header runs its own static
// initialisation, and are read-only afterwards: any thread may read them
// without a lock.

// One coded range: codes 0..top stand for min..max.
struct CCodedRange {
  double min;
  double max;
  bool cyclic;
};

// The program-wide constant set. Exists before the tables are built.
struct CCoreConstants {
  static constexpr int range16Count = 4;
  static constexpr int range8Count = 2;
  static constexpr int range16Top = 65534;
  static constexpr int range8Top = 254;

  // 16-bit ranges: 0 unit values, 1 frequency offset of spectral points in
  // Hz, 2 phase, 3 pitch of tone-table cells in semitones.
  CCodedRange range16[range16Count] = {
      {-1.0, 1.0, false},
      {-60.0, 60.0, false},
      {-std::numbers::pi, std::numbers::pi, true},
      {-150.0, 150.0, false},
  };
  // 8-bit ranges: 0 unit fractions, 1 phase of spectral points.
  CCodedRange range8[range8Count] = {
      {0.0, 1.0, false},
      {-std::numbers::pi, std::numbers::pi, true},
  };

  // The smallest positive level of the level code, (1/127)^3: amplitudes
  // below it count as absent.
  double smallestLevel = (1.0 / 127.0) * (1.0 / 127.0) * (1.0 / 127.0);
  // The overtone pitch limit of MIDI 108: 108 + 50.
  int otPitchLimit = 158;

  // Placeholder names shown in device and database lists.
  const char* defaultSoundDeviceName = "[Standardgerät]";
  const char* midiMapperName = "[Midi-Mapper]";
  const char* otherEntryName = "[Anderes]";
};

inline constexpr CCoreConstants coreConstants{};

// ---- Tables (read-only views of the storage in FastMath.cpp) --------------

// Value of each 16-bit code per range; 65534 and 65535 are exactly max.
extern const double (&rangeValues16)[CCoreConstants::range16Count][65536];
// 65534 / (max - min) per range.
extern const double (&rangeInvStep16)[CCoreConstants::range16Count];
// Value of each 8-bit code per range; 254 and 255 are exactly max.
extern const double (&rangeValues8)[CCoreConstants::range8Count][256];
// 254 / (max - min) per range.
extern const double (&rangeInvStep8)[CCoreConstants::range8Count];

// The level code: a signed cube law, 0 = -1.0, 127 = 0.0, 254 = 1.0, 255
// decodes as 1.0 and is never produced.
extern const double (&levelValues)[256];
// The 254 ascending decision points between neighbouring levels.
extern const double (&levelThresholds)[254];
// Code of the absolute level of each code.
extern const uint8_t (&levelAbsCodes)[256];
// [a][b]: code of the mean of levels a and b.
extern const uint8_t (&levelMeanCodes)[256][256];

// [a][b] over the 8-bit phase code (8-bit range 1): code of phase a + phase b
// and of phase a - phase b, wrapped into the range.
extern const uint8_t (&phaseSumCodes)[256][256];
extern const uint8_t (&phaseDiffCodes)[256][256];

// Builds every table. Runs once; later calls do nothing.
void initFastMathTables();

// ---- Coding ---------------------------------------------------------------

namespace fastmath_detail {
inline int encodeRange(const CCodedRange& rg, double invStep, int top, double v) {
  double x;
  if (!rg.cyclic) {
    // Written so that NaN encodes as 0.
    if (!(v > rg.min)) return 0;
    if (v >= rg.max) return top;
    x = (v - rg.min) * invStep + 0.5;
  } else {
    x = fmodPositive(v - rg.min, rg.max - rg.min) * invStep + 0.5;
    if (!(x >= 0.0)) return 0;  // NaN or infinity
    if (x >= top) return top;
  }
  return static_cast<int>(x);  // x >= 0: truncation is floor
}
}  // namespace fastmath_detail

// 16-bit code 0..65534 of v in range r (saturating, or wrapping when cyclic).
inline uint16_t encodeRange16(int r, double v) {
  return static_cast<uint16_t>(fastmath_detail::encodeRange(
      coreConstants.range16[r], rangeInvStep16[r], CCoreConstants::range16Top, v));
}
inline double decodeRange16(int r, uint16_t code) { return rangeValues16[r][code]; }

// 8-bit code 0..254 of v in range r.
inline uint8_t encodeRange8(int r, double v) {
  return static_cast<uint8_t>(fastmath_detail::encodeRange(
      coreConstants.range8[r], rangeInvStep8[r], CCoreConstants::range8Top, v));
}
inline double decodeRange8(int r, uint8_t code) { return rangeValues8[r][code]; }

// Level code 0..254: the number of thresholds at or below v, so the nearest
// level, a value on a threshold going up; beyond +-1 saturates.
inline uint8_t encodeLevel(double v) {
  return static_cast<uint8_t>(std::upper_bound(levelThresholds, levelThresholds + 254, v) -
                              levelThresholds);
}
inline double decodeLevel(uint8_t code) { return levelValues[code]; }

// ---- Start-up -------------------------------------------------------------

// Every translation unit that includes this header holds one of these ahead
// of its own statics, so the tables are complete before any of them runs.
namespace fastmath_detail {
struct CFastMathInit {
  CFastMathInit();
  ~CFastMathInit();
  CFastMathInit(const CFastMathInit&) = delete;
  CFastMathInit& operator=(const CFastMathInit&) = delete;
};
static const CFastMathInit fastMathInit;
}  // namespace fastmath_detail
