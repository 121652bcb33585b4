#pragma once
#include <cstdint>

class CArchive;

// Quantisation settings of a voice or a single note. 255 in a byte field and
// 0xFFFF in chordMinTime mean "[Global]": the enclosing setting applies.
class CNoteDisplayConf {
 public:
  static constexpr uint8_t globalByte = 255;
  static constexpr uint16_t globalWord = 0xFFFF;

  // Grid as a note-value denominator (1 .. 32).
  uint8_t grid = 8;
  // Shortest rest as a denominator; 0 = no rests.
  uint8_t smallestRest = 8;
  // 1 triplets allowed, 0 not.
  uint8_t triplets = 1;
  // Most ms between the real starts of tones written as one chord (0 .. 20000).
  uint16_t chordMinTime = 10000;

  void setGlobal();

  // int32 version 2, grid, smallestRest, triplets (from version 2; older
  // records load 0), chordMinTime. No version is refused; values outside
  // their ranges (grid 1..32 and smallestRest 0..32 powers of two, triplets
  // 0 or 1, chordMinTime 0..20000, each or "[Global]") are
  // (CArchiveException), and nothing changes then.
  void serialize(CArchive& ar);
  // The stored size without the version, for memory accounting.
  static int getMemSize() { return 9; }

  friend bool operator==(const CNoteDisplayConf&, const CNoteDisplayConf&) = default;
};
