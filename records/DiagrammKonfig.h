#pragma once
#include <cstdint>

class CArchive;

// Display settings of the tone properties panel's wave-line diagrams; a
// plain value kept in each spectrum window record of the project file.
struct CDiagrammKonfig {
  int32_t m_nXZoomMode = 1;        // 0 as the main window, 1 individual
  int32_t m_nSamplesPerPixel = 1;  // 1..100
  double m_dOvertoneIntensity = 20.0;
  double m_dAmplPixels = 1000.0;
  int32_t m_nPitchZoomMode = 1;
  int32_t m_nKeyHeight = 21;  // 2..100
  int32_t m_nBackground = 0;     // 0 tone carpet, 1 overtone sums
  int32_t m_nCarpetDisplay = 0;  // 0..4
  int32_t m_nSumMode = 1;
  double m_dPitchIntensity = 20.0;

  // No version of its own: nVersion is the enclosing window record's; below
  // 4 the background and carpet display are absent. Storing writes all ten
  // fields. Loaded fields are brought into the dialog's ranges; an archive
  // that ends early throws and leaves the record unchanged.
  void serialize(CArchive& ar, int nVersion);
  bool operator==(const CDiagrammKonfig&) const = default;
};
