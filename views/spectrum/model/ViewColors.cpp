// Colour ramps of the amplitudes and of the voices.
#include "documents/SpektrumDok.h"
#include "framework/NumericHelpers.h"
#include "views/spectrum/model/SpectrumViewModel.h"

namespace {

// Red goes into the high byte, the reverse of COLORREF, where it is the low one. Components are
// not masked, so they must lie in 0..255.
uint32_t pixel(int r, int g, int b) {
  return (static_cast<uint32_t>(r) << 16) | (static_cast<uint32_t>(g) << 8) | static_cast<uint32_t>(b);
}

// 256 entries from the background (entry 0) to the colour (entry 255);
// pixels packed 0x00RRGGBB, or COLORREF when asked.
std::array<uint32_t, 256> colorRamp(COLORREF background, COLORREF colour, bool asColorRef) {
  std::array<uint32_t, 256> a{};
  for (int i = 0; i < 256; ++i) {
    const double t = i / 255.0;
    // From white to black, for example, entry 51 has t = 0.2 and each component becomes 0.8 * 255
    // = 204.
    auto mix = [t](int bg, int c) { return roundToInt((1 - t) * bg + t * c); };
    const int r = mix(GetRValue(background), GetRValue(colour));
    const int g = mix(GetGValue(background), GetGValue(colour));
    const int b = mix(GetBValue(background), GetBValue(colour));
    a[static_cast<size_t>(i)] = asColorRef ? RGB(r, g, b) : pixel(r, g, b);
  }
  return a;
}

}  // namespace

void CSpectrumViewModel::buildAmpRamps() {
  m_ampRamps.clear();
  // The bases are COLORREF values, so 0x0000FF is red and its ramp ends at the pixel 0xFF0000.
  for (COLORREF base : {COLORREF(0), COLORREF(0x808000), COLORREF(0x0080FF), COLORREF(0x0000FF)})
    m_ampRamps.push_back(colorRamp(0xFFFFFF, base, false));
}

// Each slot gets ten pixel ramps, one per background in 0..4 and their darkened copies in 5..9,
// and four COLORREF ramps. Slots without a voice, slot 14 among them, use black for the pixels and
// red for COLORREF.
void CSpectrumViewModel::buildVoiceColorRamps() {
  static constexpr COLORREF pixelBgs[5] = {0xFFFFFF, 0xE6E6E6, 0xC8FFFF, 0xFFFFFF, 0xFF8080};
  static constexpr COLORREF colorBgs[4] = {0xFFFFFF, 0xC8C8C8, 0xC8FFFF, 0xFFFFFF};
  constexpr size_t slots = 15;
  m_voicePixelRamps.assign(slots, {});
  m_voiceColorRamps.assign(slots, {});
  for (size_t v = 0; v < slots; ++v) {
    const bool voice = v < 14 && m_doc && v < m_doc->m_voices.size();
    const COLORREF pixelColour = voice ? static_cast<COLORREF>(m_doc->m_voices[v].colour) : 0;
    const COLORREF refColour = voice ? static_cast<COLORREF>(m_doc->m_voices[v].colour) : 0x0000FF;
    RampSet& pixels = m_voicePixelRamps[v];
    for (COLORREF bg : pixelBgs) pixels.push_back(colorRamp(bg, pixelColour, false));
    for (size_t k = 0; k < 5; ++k) {
      // A copy, so that the plain ramp at k stays as it is.
      std::array<uint32_t, 256> dark = pixels[k];
      for (uint32_t& p : dark) {
        // Red and green shrink to 200/255 while blue stays, so white becomes 0xC8C8FF.
        const int r = roundToInt(((p >> 16) & 0xFF) * 200.0 / 255.0);
        const int g = roundToInt(((p >> 8) & 0xFF) * 200.0 / 255.0);
        p = pixel(r, g, static_cast<int>(p & 0xFF));
      }
      pixels.push_back(dark);
    }
    for (COLORREF bg : colorBgs) m_voiceColorRamps[v].push_back(colorRamp(bg, refColour, true));
  }
}
