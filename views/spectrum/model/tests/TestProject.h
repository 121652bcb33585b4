// Small projects for the spectrum window's tests: sizes and tones made in code.
#pragma once

#include "audio/WaveSpectrum.h"
#include "documents/SpektrumDok.h"
#include "framework/FastMath.h"
#include "recognition/ToneCarpet.h"
#include "recognition/ToneTable.h"

#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <system_error>
#include <vector>

namespace modeltest {

// A new empty folder under the temp folder, removed at the end: two runs of
// the tests side by side share the temp folder but never a name in it.
class TempFolder {
 public:
  explicit TempFolder(const std::string& stem) {
    std::string name = (std::filesystem::temp_directory_path() / (stem + "-XXXXXX")).string();
    if (::mkdtemp(name.data())) m_path = name;
  }
  ~TempFolder() {
    std::error_code ec;
    if (!m_path.empty()) std::filesystem::remove_all(m_path, ec);
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  // Empty when the folder could not be made.
  const std::filesystem::path& path() const { return m_path; }

 private:
  std::filesystem::path m_path;
};

// An empty project of 100 samples a second over the given samples: both
// spectra, the tone table and a carpet of the given channels.
inline void sizeProject(CSpektrumDok& doc, int samples, int channels) {
  for (auto& spec : doc.m_pSpectrum) {
    spec->setFFTFrqs(8000, 8);
    spec->init(samples, 5);
    spec->setSampleRate(100.0);
  }
  doc.m_nNumChan = channels;
  doc.toneTable()->setNumSamples(samples);
  doc.m_pToneCarpet->setNumChan(channels);
  doc.m_pToneCarpet->setNumSamples(samples);
}

// A wave line of a test tone: profile k over first..last with a pitch per
// sample and one amplitude.
struct Line {
  int k, first, last;
  std::function<double(int)> pitch;
  double ampl = 0.5;
};

// A tone active over s0 .. s0 + length - 1 whose cells also cover its
// lines, the lines' level in the first `channels` channels. Returns the
// first cell at the earliest sample (first).
inline int insertTone(CToneTable& table, int s0, int length, int pitch, int voice, const std::vector<Line>& lines,
                      int channels, int& first, int velocity = -1) {
  first = s0;
  int last = s0 + length - 1;
  for (const Line& l : lines) first = std::min(first, l.first), last = std::max(last, l.last);
  CToneNote* note = table.addNote();
  note->midiPitch = static_cast<uint8_t>(pitch);
  note->voice = static_cast<uint8_t>(voice);
  if (velocity >= 0) note->velocity = static_cast<uint8_t>(velocity);
  std::vector<CTableTone> cells(static_cast<size_t>(last - first + 1));
  for (int s = first; s <= last; ++s) {
    CTableTone& c = cells[static_cast<size_t>(s - first)];
    c.note = note;
    c.active = s >= s0 && s < s0 + length ? 1 : 0;
    for (const Line& l : lines) {
      note->hasWave[l.k] = 1;
      if (s < l.first || s > l.last) continue;
      for (int ch = 0; ch < channels; ++ch) c.levelCodes[l.k][ch] = encodeLevel(l.ampl);
      c.pitchCodes[l.k] = encodeRange16(3, l.pitch(s));
    }
  }
  int c0 = -1;
  table.insertTone(cells, first, &c0);
  return c0;
}

}  // namespace modeltest
