#pragma once
#include <cstdint>

class CArchive;

// One compact spectral point of 4 bytes: the amplitude as a level code
// (decodeLevel), the phase as an 8-bit phase code (8-bit range 1) and the
// real frequency minus the bin's nominal frequency as a 16-bit code of
// 16-bit range 1 (-60..60 Hz, saturating).
struct CSpecPoint {
  static constexpr uint8_t defaultAmplCode = 127;
  static constexpr uint8_t defaultPhaseCode = 127;
  static constexpr uint16_t defaultFrqOffsetCode = 32767;

  uint8_t amplCode = defaultAmplCode;
  uint8_t phaseCode = defaultPhaseCode;
  uint16_t frqOffsetCode = defaultFrqOffsetCode;

  // Sets each chosen field back to its default code (amplitude, phase and
  // offset 0.0).
  void reset(int ampl, int phase, int frqOffset);

  // Stores or loads the chosen fields in the order amplitude, phase, offset.
  // version is that of the caller's enclosing record: below 6 a loaded
  // amplitude and phase are 16-bit codes of the unit and the 16-bit phase
  // range; storing always writes the current layout (1 + 1 + 2 bytes).
  void serialize(CArchive& ar, int version, int ampl, int phase, int frqOffset);
};

static_assert(sizeof(CSpecPoint) == 4);

// The phase code of a phase in radians (wraps; +-pi give 0).
uint8_t encodePhase(double phase);
