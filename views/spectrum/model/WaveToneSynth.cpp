#include "views/spectrum/model/WaveToneSynth.h"

#include "audio/PitchMath.h"
#include "audio/SampleAddition.h"
#include "audio/WaveSpectrum.h"
#include "documents/ProjectRecords.h"
#include "documents/SpektrumDok.h"
#include "framework/FastMath.h"
#include "recognition/InstrDatabase.h"
#include "recognition/ToneTable.h"
#include "recognition/WaveInstrument.h"
#include "views/spectrum/model/SpectrumViewModel.h"

#include <cmath>

namespace {

// Whether the tone through cell (s, c) is among the marked tones, which are
// held by their first cell.
bool isToneMarked(const CSpectrumViewModel& view, const CToneTable& table, int s, int c) {
  for (int guard = 0; guard <= s; ++guard) {
    const int prev = table.getCell(s, c).prev;
    if (prev < 0 || s == 0) break;
    --s;
    c = prev;
  }
  return view.findMarkedTone(s, c) >= 0;
}

}  // namespace

void synthWaveToneSample(CSpectrumViewModel& view, int index, int soundMode, int profile, bool markedOnly,
                         int channel, CSpecSample& out, const CWaveSpectrum& outSpectrum,
                         const CInstrDatabase* instruments) {
  const int frqs = outSpectrum.getFrqCount();
  const int dc = frqs > 0 && outSpectrum.getFrq(0) == 0.0 ? 1 : 0;
  CSampleAddition sum(frqs, dc);
  out.setSize(frqs);
  CSpektrumDok* doc = view.document();
  const CToneTable* table = doc ? doc->m_pToneTable.get() : nullptr;
  if (!table || (soundMode != 1 && soundMode != 3) || index < 0 || index >= table->getNumSamples()) {
    sum.getSample(out);
    return;
  }
  profile = std::clamp(profile, 0, CToneNote::numProfiles - 1);
  const double stdPitch = doc->m_dStdPitch;
  const double tuning = stdPitch != 440.0 ? frqFactorToSemitones(stdPitch / 440.0) : 0.0;
  const bool anyMarked = markedOnly && !view.m_markedTones.empty();
  const CToneTableSample& sample = table->getSample(index);
  for (int c = 0; c < sample.getNumTones(); ++c) {
    const CTableTone& cell = sample.cells[static_cast<size_t>(c)];
    const CToneNote* note = cell.note;
    if (!note || !note->hasWave[profile] || !cell.isPresent(profile)) continue;
    const size_t v = note->voice;
    // The view's sound flag, not the voice's MIDI switch, decides here.
    if (v >= doc->m_voices.size() || v >= view.m_voiceViewFlags.size() || doc->m_voices[v].name.empty() ||
        !view.m_voiceViewFlags[v].soundOn)
      continue;
    const CSpektrumVoice& voice = doc->m_voices[v];
    if (!voice.waveSoundOn) continue;
    if (anyMarked && !isToneMarked(view, *table, index, c)) continue;
    const double exact = decodeRange16(3, cell.pitchCodes[profile]);
    const double pitch = voice.pitchSource == 1 ? note->midiPitch : exact;
    const double ampl = cell.getWaveAmpl(profile, channel);
    if (voice.soundKind == 0) {
      COTStructure ot;
      cell.otCodes[profile].decode(ot);
      const double f0 = pitchToFrq(stdPitch, pitch);
      std::vector<double> f(COTStructure::count), a(COTStructure::count);
      for (int k = 0; k < COTStructure::count; ++k) {
        f[static_cast<size_t>(k)] = (k + 1) * f0;
        a[static_cast<size_t>(k)] = ampl * ot[k];
      }
      CSpecSample tone;
      tone.setSize(frqs);
      outSpectrum.buildFrqTabSample(f, a, tone);
      sum.add(tone, voice.waveVolume);
    } else if (voice.soundKind == 2 && instruments) {
      const CWaveInstrument* instr = instruments->getInstrument(voice.instrument);
      const int key = note->midiPitch - CWaveInstrument::firstPitch;
      if (!instr || instr->getKeyValue(key) == 0) continue;
      CSpecSample keySample;
      instr->getKeySample(key, (pitch - note->midiPitch) + tuning, keySample);
      const CWaveSpectrum& keySpec = instr->getKeySpectrum();
      // Key samples come in the instruments' own grid.
      if (frqs > 1 && keySpec.getFrqCount() > 1 &&
          std::abs(keySpec.getFrq(1) / outSpectrum.getFrq(1) - 1.0) >= 0.0001) {
        CSpecSample regrouped;
        regrouped.setSize(frqs);
        regrouped.resetPoints(1, 1, 1);
        outSpectrum.regroupRealFrqs(keySpec, keySample, regrouped, 0);
        keySample = regrouped;
      }
      sum.add(keySample, ampl * voice.waveVolume);
    }
  }
  sum.getSample(out);
}
