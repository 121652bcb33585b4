#pragma once
// The entries of the tone popup: the project's named voices, then the tone
// commands, for the marked tones or for the one tone under the pointer.
#include <string>
#include <vector>

class CSpectrumViewModel;

struct CTonePopupEntry {
  int id = 0;  // 0: a separator
  std::string text;
  bool checked = false;
  // The voice an entry gives the tones, -1 for the other entries.
  int voice = -1;
};

constexpr int kVoiceCommandFirst = 40400;

// The voices 0..13 that have a name, in voice order.
std::vector<int> namedVoices(const CSpectrumViewModel& view);

// single: the popup opened on a tone that is not marked (m_hoverTone).
std::vector<CTonePopupEntry> tonePopupEntries(CSpectrumViewModel& view, bool single);
