#include "views/spectrum/model/WaveToneSynth.h"

#include "audio/PitchMath.h"
#include "audio/SampleAddition.h"
#include "audio/WaveSpectrum.h"
#include "documents/ProjectRecords.h"
#include "documents/SpektrumDok.h"
#include "framework/FastMath.h"
#include "recognition/InstrDatabase.h"
#include "recognition/ToneCarpet.h"
#include "recognition/ToneTable.h"
#include "recognition/WaveInstrument.h"
#include "views/spectrum/model/SpectrumViewModel.h"

#include <cfloat>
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

// A key's sample from an instrument, regrouped into the output's grid when
// the bin widths differ.
void instrumentSample(const CWaveInstrument& instr, int key, double shift, const CWaveSpectrum& outSpectrum,
                      CSpecSample& out) {
  instr.getKeySample(key, shift, out);
  const CWaveSpectrum& keySpec = instr.getKeySpectrum();
  const int frqs = outSpectrum.getFrqCount();
  if (frqs > 1 && keySpec.getFrqCount() > 1 && std::abs(keySpec.getFrq(1) / outSpectrum.getFrq(1) - 1.0) >= 0.0001) {
    CSpecSample regrouped;
    regrouped.setSize(frqs);
    regrouped.resetPoints(1, 1, 1);
    outSpectrum.regroupRealFrqs(keySpec, out, regrouped, 0);
    out = regrouped;
  }
}

// The tone carpet played key by key: the summed structure of each piano
// key, sounded as its overtone structure or through the most similar
// instrument of the view's carpet-sound record.
void carpetSound(CSpectrumViewModel& view, int index, int channel, double tuning, CSampleAddition& sum,
                 const CWaveSpectrum& outSpectrum, const CInstrDatabase* instruments) {
  CSpektrumDok* doc = view.document();
  const CCarpetSoundConf& conf = view.m_carpetSound;
  std::vector<const CWaveInstrument*> list;
  if (instruments)
    for (const std::string& name : conf.instrumentNames)
      if (const CWaveInstrument* i = instruments->getInstrument(name)) list.push_back(i);
  if (list.empty() || !doc->m_pToneCarpet || index >= doc->m_pToneCarpet->getNumSamples() ||
      !doc->isCarpetComputed(index) || !view.initToneRecog())
    return;
  constexpr int kKeys = CWaveInstrument::numKeys;
  std::vector<COTStructure> keys(kKeys);
  std::vector<double> pitchSum(kKeys, 0.0), levelSum(kKeys, 0.0);
  for (COTStructure& k : keys) k.clear();
  const CToneCarpetSample& cs = doc->m_pToneCarpet->getSample(index);
  for (int j = 0; j < cs.getNumPitches(); ++j) {
    const int pi = view.m_toneRecog.getCarpetShPitchInd(index, j, true);
    if (pi < 0) continue;
    const int key = std::min(pi / 10, kKeys - 1);
    const double l = decodeLevel(cs.getCellCodes(channel, j));
    COTStructure st = cs.getCellStructure(j);
    st.scale(l);
    keys[static_cast<size_t>(key)].add(st);
    if (!conf.exactSemitone) {
      // The tuned fine scale already counts from the standard pitch.
      pitchSum[static_cast<size_t>(key)] += l * (CWaveInstrument::firstPitch + pi / 10.0);
      levelSum[static_cast<size_t>(key)] += l;
    }
  }
  for (int key = 0; key < kKeys; ++key) {
    const COTStructure& ks = keys[static_cast<size_t>(key)];
    double best = -DBL_MAX;
    const CWaveInstrument* bestInstr = nullptr;
    for (const CWaveInstrument* instr : list) {
      double sim = -DBL_MAX;
      if (instr->getKeyValue(key) != 0) {
        COTStructure a = ks, b = instr->getKeyOTStructure(key);
        if (!conf.similarityMeasure) {
          const double ma = a.getMean(), mb = b.getMean();
          for (int k = 0; k < COTStructure::count; ++k) a[k] -= ma, b[k] -= mb;
        }
        const double na = a.getNorm(), nb = b.getNorm();
        if (na > 0.0001 && nb > 0.0001) sim = a.dot(b) / (na * nb);
      }
      if (sim > best) best = sim, bestInstr = instr;
    }
    if (!bestInstr || best == -DBL_MAX || best < conf.threshold) continue;
    const double g = std::max(0.0, best * conf.volumeWeight + conf.volumeShift) * conf.volumeFactor * 0.5;
    const int midi = key + CWaveInstrument::firstPitch;
    double p = midi;
    if (!conf.exactSemitone && levelSum[static_cast<size_t>(key)] > 0.0)
      p = pitchSum[static_cast<size_t>(key)] / levelSum[static_cast<size_t>(key)];
    CSpecSample tone;
    tone.setSize(outSpectrum.getFrqCount());
    if (conf.kind == 0) {
      const double f0 = pitchToFrq(doc->m_dStdPitch, p);
      std::vector<double> f(COTStructure::count), a(COTStructure::count);
      for (int k = 0; k < COTStructure::count; ++k) {
        f[static_cast<size_t>(k)] = (k + 1) * f0;
        a[static_cast<size_t>(k)] = ks[k];
      }
      outSpectrum.buildFrqTabSample(f, a, tone);
      sum.add(tone, g);
    } else {
      instrumentSample(*bestInstr, key, (p - midi) + tuning, outSpectrum, tone);
      sum.add(tone, ks.getNorm() * g);
    }
  }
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
  const double stdPitch = doc ? doc->m_dStdPitch : 440.0;
  const double tuning = stdPitch != 440.0 ? frqFactorToSemitones(stdPitch / 440.0) : 0.0;
  if (doc && soundMode == 5 && index >= 0) {
    carpetSound(view, index, channel, tuning, sum, outSpectrum, instruments);
    sum.getSample(out);
    return;
  }
  if (!table || (soundMode != 1 && soundMode != 3) || index < 0 || index >= table->getNumSamples()) {
    sum.getSample(out);
    return;
  }
  profile = std::clamp(profile, 0, CToneNote::numProfiles - 1);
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
      instrumentSample(*instr, key, (pitch - note->midiPitch) + tuning, outSpectrum, keySample);
      sum.add(keySample, ampl * voice.waveVolume);
    }
  }
  sum.getSample(out);
}
