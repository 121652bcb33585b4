#pragma once
#include "documents/SpektrumDok.h"
#include "framework/FastMath.h"
#include "framework/GdiTypes.h"
#include "recognition/ToneTable.h"
#include "views/spectrum/model/SpectrumViewModel.h"

#include <cstdint>

// Small conversions shared by the tone view and the overlays.

// A COLORREF (0x00BBGGRR) as a buffer pixel (0x00RRGGBB).
inline uint32_t pixelOf(COLORREF c) {
  return (static_cast<uint32_t>(GetRValue(c)) << 16) | (static_cast<uint32_t>(GetGValue(c)) << 8) |
         GetBValue(c);
}

// The buffer row of a fractional MIDI pitch in the tone view of total height H.
inline int toneRowOfPitch(const CSpectrumViewModel& v, int totalHeight, int sy, double pitch) {
  return totalHeight - v.getPitchPixelY(pitch, false) - 1 - sy;
}

// The wave-line pitch (MIDI, fractional) of a cell in profile k.
inline double wavePitchOf(const CTableTone& cell, int k) { return decodeRange16(3, cell.pitchCodes[k]); }

// A voice's colour as a pixel: the top of its ramp when the ramps are
// built, else the document's colour; black for a voice the project lacks.
inline uint32_t voicePixel(const CSpectrumViewModel& v, const CSpektrumDok& doc, int voice) {
  if (voice >= 0 && static_cast<size_t>(voice) < v.m_voicePixelRamps.size() &&
      v.m_voicePixelRamps[static_cast<size_t>(voice)].size() > 3)
    return v.m_voicePixelRamps[static_cast<size_t>(voice)][3][255];
  if (voice >= 0 && static_cast<size_t>(voice) < doc.m_voices.size())
    return pixelOf(static_cast<COLORREF>(doc.m_voices[static_cast<size_t>(voice)].colour));
  return 0;
}
