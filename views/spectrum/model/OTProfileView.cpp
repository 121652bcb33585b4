// The overtone profile of the current sample for the keyboard and
// amplitude panes.
#include "documents/SpektrumDok.h"
#include "framework/FastMath.h"
#include "recognition/OTProfileFormat.h"
#include "recognition/ToneCarpet.h"
#include "recognition/ToneProfile.h"
#include "recognition/ToneTable.h"
#include "views/spectrum/model/SpectrumViewModel.h"

#include <algorithm>
#include <mutex>

namespace {

constexpr int kProfileKeys = 88;
constexpr int kNoVoice = 14;

// Mixes per colour channel: level 0 gives white, 255 gives own. With white 255, own 0 and level 51
// a channel becomes 255 * 204 / 255 = 204. Callers clamp level to 0..255.
COLORREF blend(COLORREF white, COLORREF own, int level) {
  auto mix = [&](int o, int w) { return (o * level + w * (255 - level)) / 255; };
  return RGB(mix(GetRValue(own), GetRValue(white)), mix(GetGValue(own), GetGValue(white)),
             mix(GetBValue(own), GetBValue(white)));
}

// Whether a row or key holding voice held with value x passes to voice v
// with value value: a tone of voice 0 gives way to every other voice.
bool takesOver(int held, double x, int v, double value) {
  // The comparisons are strict, so on equal values the tone that came first keeps the place.
  if (held == kNoVoice) return true;
  if (held == 0) return v != 0 || value > x;
  return v != 0 && value > x;
}

bool profileIsBlackKey(int midi) {
  switch (midi % 12) {
    case 1: case 3: case 6: case 8: case 10: return true;
  }
  return false;
}

}  // namespace

// Works in two passes: the source chosen by kind (1 spectrum, 2 tone carpet, 3 tone table) first
// fills a value and a voice for each pitch row and key, then these become colours. The output
// vectors get their full size before any check, so callers can index them even when the sample is
// out of range or the source is absent.
void CSpectrumViewModel::getCurrentOTProfile(int sample, int kind, std::vector<COTStructure>& otStructures,
                                             double& visibility, std::vector<COLORREF>& rowColours,
                                             std::vector<COLORREF>& keyColours) {
  const double stdPitch = m_doc ? m_doc->m_dStdPitch : 440.0;
  COTProfileFormat scale;
  // Ten rows per key from MIDI 21 on, which is why r / 10 below yields the key index.
  scale.initToneScala(21, 108, 10, stdPitch);
  visibility = kind == 3 ? m_visibility[1] : m_visibility[0];
  // A value of 1.0 at visibility 1 gives 255.5, which truncates to the top level 255.
  const double levelScale = 255.5 * visibility;
  const int channel = getSingleChannel();
  const bool recog = initToneRecog();

  COTStructure empty;
  empty.clear();
  otStructures.assign(kPitchRows, empty);
  rowColours.assign(kPitchRows, 0);
  keyColours.assign(kProfileKeys, 0);
  std::vector<double> rowValue(kPitchRows, 0.0), keyValue(kProfileKeys, 0.0);
  std::vector<COLORREF> rowOwn(kPitchRows, 0), keyOwn(kProfileKeys, 0);
  // Three kinds of marks are used: a voice index, kNoVoice for the neutral ramp, and -1 for a
  // colour of its own kept in rowOwn or keyOwn.
  std::vector<int> rowVoice(kPitchRows, kNoVoice), keyVoice(kProfileKeys, kNoVoice);

  if (sample >= 0 && sample < getNumSamples() && m_doc && m_doc->m_pSpectrum[0]) {
    if (kind == 1) {
      CSpecSample s;
      getSpecSample(sample, s, false);
      std::vector<COTStructure> profile;
      getOTProfileFromSpectrum(m_doc->m_pSpectrum[0].get(), s, scale, profile);
      const int rows = std::min(kPitchRows, static_cast<int>(profile.size()));
      for (int r = 0; r < rows; ++r) {
        otStructures[r] = profile[r];
        const double norm = profile[r].getNorm();
        if (norm <= 0.0) continue;
        rowValue[r] = norm * levelScale;
        // A key shows the loudest of its ten rows: rows 390 to 399 all feed key 39, MIDI 60.
        keyValue[r / 10] = std::max(keyValue[r / 10], rowValue[r]);
      }
    } else if (kind == 2 && recog && m_doc->m_pToneCarpet && m_doc->isCarpetComputed(sample) &&
               sample < m_doc->m_pToneCarpet->getNumSamples() && sample < m_toneRecog.getNumSamples()) {
      // cs refers into the document's carpet, so the lock is held until the whole sample has been
      // read.
      const std::lock_guard<std::recursive_mutex> lock(m_doc->m_lock);
      const CToneCarpetSample& cs = m_doc->m_pToneCarpet->getSample(sample);
      const int display = m_toneViewBg[1];
      for (int i = 0; i < cs.getNumPitches(); ++i) {
        const int r = m_toneRecog.getCarpetShPitchInd(sample, i, true);
        if (r < 0 || r >= kPitchRows) continue;
        const uint8_t code = display == 3 ? cs.getCellCodesR(channel, i) : cs.getCellCodes(channel, i);
        const double a = levelValues[code];
        otStructures[r] = cs.getCellStructure(i);
        otStructures[r].scale(a);
        rowValue[r] = a * levelScale;
        if (display > 0) {
          int red = 0, green = 0, blue = 0;
          m_toneRecog.getToneCarpetColor(channel, sample, i, display, &red, &green, &blue);
          rowOwn[r] = RGB(red, green, blue);
          // -1 sends the row to the blending branch at the end; with display 0 it stays at
          // kNoVoice and uses the neutral ramp.
          rowVoice[r] = -1;
        }
        const int k = r / 10;
        // The key takes its colour along with its value, so it matches its loudest row. A silent
        // row never passes the strict comparison.
        if (rowValue[r] > keyValue[k]) {
          keyValue[k] = rowValue[r];
          if (display > 0) {
            keyVoice[k] = -1;
            keyOwn[k] = rowOwn[r];
          }
        }
      }
    } else if (const CToneTable* t = kind == 3 ? m_doc->toneTable() : nullptr; t && sample < t->getNumSamples()) {
      // t is null unless kind is 3, so a carpet request that failed its conditions does not end up
      // here.
      const CToneTable& table = *t;
      const int p = std::clamp(m_editProfile, 0, CTableTone::numProfiles - 1);
      // The smaller size keeps v within both the voice list and the view flags.
      const int voices = static_cast<int>(std::min(m_doc->m_voices.size(), m_voiceViewFlags.size()));
      const double keyFactor = 2.0 * m_visibility[2];
      // A one-channel table has no second level to read.
      const int c = table.getNumChan() == 1 ? -1 : channel;
      for (const CTableTone& cell : table.getSample(sample).cells) {
        const CToneNote* note = cell.note;
        if (!note) continue;
        const int v = note->voice;
        if (v >= voices || !m_voiceViewFlags[static_cast<size_t>(v)].shown) continue;
        const CSpektrumVoice& voice = m_doc->m_voices[static_cast<size_t>(v)];
        // displayMode decides where a voice appears: 0 on the rows only, 1 on the keys only,
        // higher values on both.
        if (voice.displayMode != 1 && note->hasWave[p] && cell.isPresent(p)) {
          const int row = scale.getIndex(decodeRange16(3, cell.pitchCodes[p]), true);
          if (row >= 0 && row < kPitchRows) {
            const double a = cell.getWaveAmpl(p, c) * voice.waveVolume;
            COTStructure structure;
            cell.otCodes[p].decode(structure);
            structure.scale(a);
            const double value = a * levelScale;
            // The tone is widened by one row on each side, so row 400 fills 399 to 401; at either
            // end of the range the missing neighbour is dropped.
            for (int r = std::max(row - 1, 0); r <= std::min(row + 1, kPitchRows - 1); ++r) {
              // Overtones merge by maximum over all tones reaching the row, whichever voice wins
              // its colour below.
              for (int o = 0; o < COTStructure::count; ++o)
                otStructures[r][o] = std::max(otStructures[r][o], structure[o]);
              // If voice 0 holds the row with 200, voice 2 takes it even with 50; a later tone of
              // voice 0 cannot win it back.
              if (takesOver(rowVoice[r], rowValue[r], v, value)) {
                rowValue[r] = value;
                rowVoice[r] = v;
              }
            }
          }
        }
        if (voice.displayMode >= 1 && cell.active) {
          const int k = note->midiPitch - 21;
          // Keys follow the note's velocity, not its wave amplitude. With volume factor 1 and
          // m_visibility[2] at 1, velocity 127 gives 254.
          const double value = voice.getVolumeFactor() * note->velocity * keyFactor;
          if (k >= 0 && k < kProfileKeys && takesOver(keyVoice[k], keyValue[k], v, value)) {
            keyValue[k] = value;
            keyVoice[k] = v;
          }
        }
      }
    }
  }

  // Colours from the ramps; without them (not built yet) all stays black.
  if (m_voiceColorRamps.size() <= kNoVoice) return;
  // The size check above covers voice indices up to kNoVoice, so callers cap theirs with std::min.
  // A set without the wanted ramp yields null and leaves the colour black.
  auto ramp = [&](int voice, int index) -> const std::array<uint32_t, 256>* {
    const RampSet& set = m_voiceColorRamps[static_cast<size_t>(voice)];
    return index < static_cast<int>(set.size()) ? &set[static_cast<size_t>(index)] : nullptr;
  };
  for (int r = 0; r < kPitchRows; ++r) {
    // Visibility or volume can push a value beyond 255, so it is clamped before it indexes the 256
    // entries.
    const int level = std::clamp(static_cast<int>(rowValue[r]), 0, 255);
    if (rowVoice[r] >= 0) {
      if (const auto* rp = ramp(std::min(rowVoice[r], kNoVoice), 3)) rowColours[r] = (*rp)[level];
    } else if (const auto* white = ramp(kNoVoice, 3)) {
      // Entry 0 of the neutral ramp serves as the background that the row's own colour fades into
      // as its level falls.
      rowColours[r] = blend((*white)[0], rowOwn[r], level);
    }
  }
  for (int k = 0; k < kProfileKeys; ++k) {
    const int level = std::clamp(static_cast<int>(keyValue[k]), 0, 255);
    const int midi = k + 21;
    // Keys use ramps 0 to 2 (white, black and MIDI 60 apart), rows use ramp 3. For k = 39 midi is
    // 60, so index is 2.
    const int index = midi == 60 ? 2 : profileIsBlackKey(midi) ? 1 : 0;
    if (keyVoice[k] >= 0) {
      if (const auto* rp = ramp(std::min(keyVoice[k], kNoVoice), index)) keyColours[k] = (*rp)[level];
    } else if (const auto* white = ramp(kNoVoice, index)) {
      keyColours[k] = blend((*white)[0], keyOwn[k], level);
    }
  }
}
