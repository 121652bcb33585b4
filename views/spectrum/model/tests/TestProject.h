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

// A stereo FFT project of `samples` samples, 100 a second from a wave of
// 8000 Hz, `frqs` frequencies of distinct points, a carpet cell every third
// sample and three named voices; no tones yet, each sample's time unset.
inline void fillStereoProject(CSpektrumDok& doc, int samples, int frqs) {
  for (int c = 0; c < 2; ++c) {
    CWaveSpectrum& spec = *doc.m_pSpectrum[c];
    spec.init(samples, frqs);
    spec.setFFTFrqs(8000, 2 * (frqs - 1));
    spec.setWaveSampleRate(8000);
    spec.setSampleRate(100.0);
    spec.setFFT(1);
    spec.setWindow(1, 2.0);
    spec.setPhaseTimeOffset(spec.getWindowDuration() / 2.0);
    for (int s = 0; s < samples; ++s)
      for (int f = 0; f < frqs; ++f) {
        CSpecPoint& p = spec.getSample(s)[f];
        p.amplCode = static_cast<uint8_t>(60 + (s * 7 + f * 13 + c * 5) % 150);
        p.phaseCode = static_cast<uint8_t>((s * 11 + f * 3 + c) % 251);
        p.frqOffsetCode = static_cast<uint16_t>(1000 * c + 17 * f + s);
      }
  }
  doc.m_nNumChan = 2;
  CToneTable& table = *doc.toneTable();
  table.setNumChan(2);
  table.setNumSamples(samples);
  doc.m_pToneCarpet->setNumChan(2);
  doc.m_pToneCarpet->setNumSamples(samples);
  for (int s = 0; s < samples; s += 3) {
    CToneCarpetCell cell;
    cell.level[0] = static_cast<uint8_t>(130 + s % 90);
    cell.level[1] = static_cast<uint8_t>(140 + s % 80);
    cell.pitchIndex = static_cast<int16_t>(100 + s % 400);
    doc.m_pToneCarpet->getSample(s).getCells().push_back(cell);
  }
  doc.m_voices.assign(CSpektrumDok::kVoices, {});
  for (int v = 0; v < 3; ++v) {
    doc.m_voices[static_cast<size_t>(v)].name = "Stimme " + std::to_string(v);
    doc.m_voices[static_cast<size_t>(v)].displayMode = 2;
  }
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
