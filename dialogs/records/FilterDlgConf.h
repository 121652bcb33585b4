#pragma once
#include "audio/FilterKernel.h"
#include "audio/WaveEqualizer.h"
#include "dialogs/records/SharedDlgConf.h"

#include <cstdint>
#include <string>
#include <vector>

class CArchive;

// Records of the channel-format, box-duplication and filter dialogs of the
// spectrum view, kept in the spectrum settings; the equaliser, mask and
// morphology records are also the payload of parameter files. Every record
// archives as version 1 and its fields; loading reads into a copy, brings
// the fields into the dialog's ranges and takes the copy over only when the
// archive was read whole (else CArchiveException, nothing changed).

// Mono to stereo: 3 modes; stereo to mono: 4. The count is not stored.
struct CSpektrumChannelFormatDlgConf {
  explicit CSpektrumChannelFormatDlgConf(int32_t modeCount = 4) : m_nModeCount(modeCount) {}
  int32_t m_nMode = 0;
  void serialize(CArchive& ar);
  bool operator==(const CSpektrumChannelFormatDlgConf&) const = default;

 private:
  int32_t m_nModeCount;
};

// Target edit profile 0..5.
struct CBoxDuplicateDlgConf {
  int32_t m_nTargetProfile = 1;
  void serialize(CArchive& ar);
  bool operator==(const CBoxDuplicateDlgConf&) const = default;
};
struct CBoxesDuplicateDlgConf : CBoxDuplicateDlgConf {};

struct CFilterThresholdDlgConf {
  double m_dThreshold = 0.001;  // 0..1
  void serialize(CArchive& ar);
  bool operator==(const CFilterThresholdDlgConf&) const = default;
};

struct CFilterForeBackgroundDlgConf {
  int32_t m_nIsolate = 0;   // 0 foreground, 1 background
  int32_t m_nWindow = 0;    // 0 left rectangle, 1 rectangle, 2 Gauss
  int32_t m_nHalfSize = 20; // 1..500 spectrum samples
  void serialize(CArchive& ar);
  bool operator==(const CFilterForeBackgroundDlgConf&) const = default;
};

struct CFilterPitchSmoothDlgConf {
  int32_t m_nWindow = 1;     // 0 rectangle, 1 Gauss
  double m_dHalfSize = 0.5;  // 0..10 semitones
  void serialize(CArchive& ar);
  bool operator==(const CFilterPitchSmoothDlgConf&) const = default;
};

// Min/max method; the peak method shares layout and archive with other
// defaults and another range of the value.
struct CFilterHarmNoiseDlgConf {
  CFilterHarmNoiseDlgConf() : CFilterHarmNoiseDlgConf(0.2, 1.1, 0.0, 100.0) {}
  int32_t m_nIsolate = 0;  // 0 harmonics, 1 noise
  double m_dHalfWindow;    // 0..10 semitones
  double m_dValue;
  void serialize(CArchive& ar);
  bool operator==(const CFilterHarmNoiseDlgConf&) const = default;

 protected:
  CFilterHarmNoiseDlgConf(double halfWindow, double value, double valueMin, double valueMax)
      : m_dHalfWindow(halfWindow), m_dValue(value), m_dValueMin(valueMin), m_dValueMax(valueMax) {}

 private:
  double m_dValueMin, m_dValueMax;
};
struct CFilterHarmNoisePeakDlgConf : CFilterHarmNoiseDlgConf {
  CFilterHarmNoisePeakDlgConf() : CFilterHarmNoiseDlgConf(0.5, 0.3, -1.0, 1.0) {}
};

struct CFilterResolutionDlgConf {
  int32_t m_bKeepContours = 1;
  void serialize(CArchive& ar);
  bool operator==(const CFilterResolutionDlgConf&) const = default;
};

// The equaliser curve itself (area 12..144, floor -29.99 dB, spline, flat).
struct CFilterEqualizerDlgConf : CWaveEqualizer {
  // The graph's level axis reaches up to +30 dB; a floor at or above this
  // would leave it no span, and such a record is refused on loading.
  static constexpr double kFloorLimit = 25.0;
  // Version, then the equaliser's own archive.
  void serialize(CArchive& ar);
  bool operator==(const CFilterEqualizerDlgConf& o) const;
};

struct CFilterMaskDlgConf {
  CFilterMaskDlgConf();
  CTextGrid m_grid;               // 7 x 7, "1" in the centre [3][3]
  std::string m_strDivisor = "1";
  int32_t m_nMode = 0;            // 0 replace, 1 only >=, 2 only <=
  std::vector<double> m_vFrequencies{1000.0, 2000.0};    // always 2
  std::vector<double> m_vStrengths{1.0, 1.0, 1.0, 1.0};  // always 4
  // Version, grid, frequencies, strengths, divisor, mode.
  void serialize(CArchive& ar);
  bool operator==(const CFilterMaskDlgConf&) const = default;
};

struct CFilterMorphDlgConf {
  CFilterMorphDlgConf();
  int32_t m_nOperation = 2;  // dilation, erosion, opening, closing
  int32_t m_nIterations = 10;  // 1..500
  CTextGrid m_grid;          // "1" in columns 2..4 of row 3
  void serialize(CArchive& ar);
  bool operator==(const CFilterMorphDlgConf&) const = default;
};

// The equaliser graph's level axis in steps of 10 dB: lo from the floor
// level, hi +30 dB, lo always below hi.
void equalizerLevelAxis(double floorLevel, int& lo, int& hi);

// The 7 x 7 texts of a mask (grid[column][row], rows counted up from the
// lowest) as a kernel with its centre at (3, 3), untrimmed. Empty texts are
// 0.0. False for a text that is no number, or one outside 0..1 with
// unitRange; badColumn and badRow then name it.
bool compileMaskGrid(const CTextGrid& grid, bool unitRange, CFilterKernel& kernel, int& badColumn, int& badRow);
