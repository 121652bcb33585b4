/*
 * Adds up the sound of one spectrum index, tone by tone, into a sample on the caller's frequency
 * grid. synthWaveToneSample picks the source: mode 5 goes to the carpet, while modes 1 and 3 walk
 * the tones at the index and branch on the voice's sound kind into built partials, a cut from the
 * project's spectrum or an instrument key. A tone is first made as its own sample, then added to
 * the one CSampleAddition that is read out at the end. Cuts are made and shifted on the project's
 * grid and regrouped only afterwards.
 */
#include "views/spectrum/model/WaveToneSynth.h"

#include "audio/PitchMath.h"
#include "audio/SampleAddition.h"
#include "audio/WaveSpectrum.h"
#include "documents/ProjectRecords.h"
#include "documents/SpektrumDok.h"
#include "framework/Error.h"
#include "framework/FastMath.h"
#include "recognition/InstrDatabase.h"
#include "recognition/OTProfileFormat.h"
#include "recognition/ToneCarpet.h"
#include "recognition/ToneTable.h"
#include "recognition/WaveInstrument.h"
#include "views/spectrum/model/SpectrumViewModel.h"

#include <algorithm>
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
  // Bin 1 stands for the bin width, since bin 0 may lie at 0 Hz and give no ratio; both grids
  // therefore need two bins. A relative difference below 0.0001 counts as equal: 10.0005 Hz
  // against 10 Hz gives 0.00005, and the sample is kept.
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
  // An empty instrument list means silence even when kind 0 builds pure overtones, because the
  // similarity to an instrument decides below whether a key sounds and how loud.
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
    // The pitch index counts tenths of a semitone from the lowest key, so 437 falls to key 43.
    // Indices past the top are folded into the last key.
    const int key = std::min(pi / 10, kKeys - 1);
    const double l = decodeLevel(cs.getCellCodes(channel, j));
    COTStructure st = cs.getCellStructure(j);
    // Scaling by level before adding lets loud cells outweigh faint ones, and leaves the key's
    // loudness in the norm of its summed structure.
    st.scale(l);
    keys[static_cast<size_t>(key)].add(st);
    // The key's fine pitch is a mean weighted by level: level 2 at index 430 and level 1 at 436
    // end up 43.2 semitones above firstPitch.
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
        // Copies, because the means are taken off in place and ks has to stay intact for the next
        // instrument and for the sound itself.
        COTStructure a = ks, b = instr->getKeyOTStructure(key);
        // With the means removed, the quotient below is a correlation coefficient; otherwise it is
        // the cosine between the two structures.
        if (!conf.similarityMeasure) {
          const double ma = a.getMean(), mb = b.getMean();
          for (int k = 0; k < COTStructure::count; ++k) a[k] -= ma, b[k] -= mb;
        }
        const double na = a.getNorm(), nb = b.getNorm();
        // A norm near zero would spoil the division. sim then stays at -DBL_MAX, which cannot beat
        // the starting value of best, so a key without any level finds no instrument and stays
        // silent.
        if (na > 0.0001 && nb > 0.0001) sim = a.dot(b) / (na * nb);
      }
      // The strict comparison keeps the instrument named earlier in the record when two are
      // equally similar.
      if (sim > best) best = sim, bestInstr = instr;
    }
    if (!bestInstr || best == -DBL_MAX || best < conf.threshold) continue;
    // Similarity becomes loudness along a line cut off at zero before the factor applies: 0.8 with
    // weight 1, shift 0.1 and factor 1 gives 0.9 * 0.5 = 0.45.
    const double g = std::max(0.0, best * conf.volumeWeight + conf.volumeShift) * conf.volumeFactor * 0.5;
    const int midi = key + CWaveInstrument::firstPitch;
    double p = midi;
    if (!conf.exactSemitone && levelSum[static_cast<size_t>(key)] > 0.0)
      p = pitchSum[static_cast<size_t>(key)] / levelSum[static_cast<size_t>(key)];
    CSpecSample tone;
    tone.setSize(outSpectrum.getFrqCount());
    // ks still holds the summed levels, so the built partials need only g, while an instrument's
    // sample has to be multiplied by the norm of ks as well.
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
      // The shift is the distance from the key's semitone plus that of the standard pitch from
      // 440. Kind 0 has the standard pitch in f0 already.
      instrumentSample(*bestInstr, key, (p - midi) + tuning, outSpectrum, tone);
      sum.add(tone, ks.getNorm() * g);
    }
  }
}

// Halves go away from zero on both sides, 2.5 to 3 and -2.5 to -3, where floor(x + 0.5) alone
// would turn -2.5 into -2.
int synthRoundHalfAway(double x) { return static_cast<int>(x < 0 ? -std::floor(-x + 0.5) : std::floor(x + 0.5)); }

double exactPitch(const CTableTone& cell, int profile) { return decodeRange16(3, cell.pitchCodes[profile]); }

// A sample of the project's grid on the output's grid when their bin widths
// differ.
void toOutputGrid(const CWaveSpectrum& spec, const CWaveSpectrum& outSpectrum, CSpecSample& s) {
  const int frqs = outSpectrum.getFrqCount();
  if (frqs > 1 && spec.getFrqCount() > 1 && std::abs(spec.getFrq(1) / outSpectrum.getFrq(1) - 1.0) >= 0.0001) {
    CSpecSample regrouped;
    regrouped.setSize(frqs);
    regrouped.resetPoints(1, 1, 1);
    outSpectrum.regroupRealFrqs(spec, s, regrouped, 0);
    s = regrouped;
  } else {
    // Equal bin widths still allow different bin counts, so the sample is fitted to the output's
    // count.
    s.setSize(frqs);
  }
}

// Kind 1: the tone cut out of the mono spectrum, in profile 0 directly, in
// another profile from the original note's corresponding position.
void spectrumToneSound(CSpectrumViewModel& view, const CToneTable& table, int index, int c, int profile,
                       const CSpektrumVoice& voice, const CWaveSpectrum& outSpectrum, CSampleAddition& sum,
                       std::array<CWaveSpectrum, 2>* work) {
  CSpektrumDok* doc = view.document();
  const CWaveSpectrum& spec = *doc->m_pSpectrum[0];
  if (!spec.getFFT() || !view.initToneRecog()) return;
  const CTableTone& cell = table.getCell(index, c);
  const CToneNote* note = cell.note;
  CSpecSample tone;
  if (profile == 0) {
    view.m_toneRecog.getMonoSample(index, tone);
    const double exact = exactPitch(cell, 0);
    std::vector<double> values;
    if (voice.soundComplete) view.m_toneRecog.getWaveToneSampleProf0Compl(exact, tone, values);
    else view.m_toneRecog.getWaveToneSampleProf0(-1, index, c, 0, tone, values, nullptr);
    tone.setAmpl(values);
    // pitchSource 1 moves the tone from its exact pitch to the note's semitone: 59.7 on note 60 is
    // shifted by 0.3. shiftPitch works on a spectrum, hence the detour through sample 0 of a work
    // spectrum.
    if (voice.pitchSource == 1) {
      CWaveSpectrum& w = view.readyWorkSpectra(work, spec.getFrqCount())[0];
      w.getSample(0) = tone;
      w.shiftPitch(0, 0, note->midiPitch - exact, doc->m_nPhaseCorrMode, doc->m_nPhaseCorrParam, nullptr);
      tone = w.getSample(0);
    }
  } else {
    int srcIndex = -1, srcCell = -1;
    if (!mapToActualProfile(table, index, c, profile, srcIndex, srcCell)) return;
    // getWaveToneSampleProfMod ends the program when the source cell lacks profile 0, so such a
    // cell is left silent here.
    if (!table.getCell(srcIndex, srcCell).isPresent(0)) return;
    CSpecSample mono;
    view.m_toneRecog.getMonoSample(srcIndex, mono);
    getWaveToneSampleProfMod(view, -1, srcIndex, srcCell, index, c, profile,
                             voice.pitchSource == 1 ? static_cast<double>(note->midiPitch) : -DBL_MAX, &mono, nullptr,
                             &tone, nullptr, work, voice.soundComplete != 0);
  }
  // Regrouping comes last, since the cut and the shift above work on the project's own bins.
  toOutputGrid(spec, outSpectrum, tone);
  sum.add(tone, voice.waveVolume);
}

// The preview notes of the recognition dialog that have a wave line: cut
// out completely at the line's pitch.
void previewVoicesSound(CSpectrumViewModel& view, int index, const CWaveSpectrum& outSpectrum, CSampleAddition& sum) {
  CSpektrumDok* doc = view.document();
  const CCognPreview& preview = view.m_cognPreview;
  if (!doc->m_pSpectrum[0]->getFFT() || !view.initToneRecog()) return;
  for (size_t k = 0; k < preview.voices.size() && k < preview.notes.size(); ++k) {
    const int v = preview.voices[k];
    if (v < 0 || v >= static_cast<int>(doc->m_voices.size()) || !doc->m_voices[static_cast<size_t>(v)].waveSoundOn)
      continue;
    for (const CRecogNote& n : preview.notes[k]) {
      if (!n.hasWaveData || index < n.waveStart || index > n.waveEnd) continue;
      // The wave holds one entry per index from waveStart on: at index 15, a note starting at 12
      // reads entry 3. The size check covers a wave shorter than its stated extent.
      const size_t at = static_cast<size_t>(index - n.waveStart);
      if (at >= n.wave.size()) continue;
      const double pitch = view.m_toneRecog.getOTFormatT0().getPitch(n.wave[at]);
      CSpecSample tone;
      // Fetched anew for each note, because setAmpl below overwrites the amplitudes with that
      // note's cut.
      view.m_toneRecog.getMonoSample(index, tone);
      std::vector<double> values;
      view.m_toneRecog.getWaveToneSampleProf0Compl(pitch, tone, values);
      tone.setAmpl(values);
      toOutputGrid(*doc->m_pSpectrum[0], outSpectrum, tone);
      sum.add(tone, doc->m_voices[static_cast<size_t>(v)].waveVolume);
    }
  }
}

}  // namespace

bool mapToActualProfile(const CToneTable& table, int index, int cell, int profile, int& srcIndex, int& srcCell) {
  // The outputs count only when true is returned: a failure can leave a mapped index outside the
  // table in srcIndex.
  srcIndex = srcCell = -1;
  const CToneNote* note = table.getCell(index, cell).note;
  if (!note || !note->hasWave[0] || !note->hasWave[profile]) return false;
  int s0 = index, c0 = cell;
  table.findToneStart(index, cell, &s0, &c0);
  CToneRange e{}, a{};
  table.getNoteProfileArea(s0, c0, profile, e);
  table.getNoteProfileArea(s0, c0, 0, a);
  // Relative position in the edit extent: index 15 in 10..20 gives 0.5, which lands on 120 in an
  // actual extent of 100..140. An edit extent of one sample has no length to divide by, so its
  // sample counts as the middle, 0.5.
  const double r = e[2] != e[0] ? static_cast<double>(index - e[0]) / (e[2] - e[0]) : index - e[0] + 0.5;
  // If the actual extent is a single sample, positions from 0 to 1 all map to it, and those beyond
  // step away by one sample per unit: r = 1.5 gives a[0] + 1.
  if (a[2] != a[0]) srcIndex = a[0] + synthRoundHalfAway((a[2] - a[0]) * r);
  else srcIndex = r >= 0.0 && r <= 1.0 ? a[0] : a[0] + synthRoundHalfAway(r - 0.5);
  if (srcIndex < 0 || srcIndex >= table.getNumSamples()) return false;
  srcCell = table.getCellAt(index, cell, srcIndex);
  return srcCell >= 0;
}

// Lays the cut amplitudes over a copy of each source in a work spectrum, shifts the pitch there
// and copies the result out. Callers must make sure beforehand that both cells belong to one note
// and carry their profiles.
void getWaveToneSampleProfMod(CSpectrumViewModel& view, int channel, int srcIndex, int srcCell, int dstIndex,
                              int dstCell, int profile, double targetPitch, const CSpecSample* src0,
                              const CSpecSample* src1, CSpecSample* out0, CSpecSample* out1,
                              std::array<CWaveSpectrum, 2>* work, bool completeCut) {
  const char* where = "CSpektrumAnsicht::getWaveToneSampleProfMod - ";
  if (profile == 0) fatalError(std::string(where) + "profile must be not-ideal");
  if ((src1 == nullptr) != (out1 == nullptr)) fatalError(std::string(where) + "inconsistency 1-samples");
  CSpektrumDok* doc = view.document();
  const CToneTable& table = *doc->toneTable();
  const CTableTone& src = table.getCell(srcIndex, srcCell);
  const CTableTone& dst = table.getCell(dstIndex, dstCell);
  if (src.note != dst.note) fatalError(std::string(where) + "src and dest profile have not the same note");
  if (!src.note->hasWave[0] || !src.isPresent(0)) fatalError(std::string(where) + "no src profile");
  if (!dst.note->hasWave[profile] || !dst.isPresent(profile)) fatalError(std::string(where) + "no dest profile");
  // The second source alone selects stereo. channel is then ignored and each pass reads the
  // amplitudes of its own channel.
  const int nch = src1 ? 2 : 1;
  const CSpecSample* srcs[2] = {src0, src1};
  CSpecSample* outs[2] = {out0, out1};
  const CWaveSpectrum& spec = *doc->m_pSpectrum[0];
  const int frqs = spec.getFrqCount();
  // A missing FFT or a silent destination gives reset samples of full size, so the caller can add
  // them like any other result.
  if (!spec.getFFT() || dst.getWaveAmpl(profile, nch == 2 ? -1 : channel) == 0.0) {
    for (int c = 0; c < nch; ++c) {
      outs[c]->setSize(frqs);
      outs[c]->resetPoints(1, 1, 1);
    }
    return;
  }
  view.initToneRecog();
  std::array<CWaveSpectrum, 2>& ws = view.readyWorkSpectra(work, frqs);
  const double srcPitch = exactPitch(src, 0);
  for (int c = 0; c < nch; ++c) {
    const int ch = nch == 2 ? c : channel;
    std::vector<double> values;
    if (completeCut) {
      view.m_toneRecog.getWaveToneSampleProf0Compl(srcPitch, *srcs[c], values);
    } else {
      COTStructure a, b;
      src.otCodes[0].decode(a);
      dst.otCodes[profile].decode(b);
      const double aa = src.getWaveAmpl(0, ch), ba = dst.getWaveAmpl(profile, ch);
      double ratio[COTStructure::count];
      // Each partial's factor is its destination amplitude over its source amplitude: 0.1 wanted
      // from 0.2 gives 0.5. A source partial of zero gets 1.0, which avoids the division.
      for (int k = 0; k < COTStructure::count; ++k) {
        const double sv = a[k] * aa;
        ratio[k] = sv != 0.0 ? b[k] * ba / sv : 1.0;
      }
      view.m_toneRecog.getWaveToneSampleProf0(ch, srcIndex, srcCell, 0, *srcs[c], values, ratio);
    }
    CSpecSample& w = ws[static_cast<size_t>(c)].getSample(0);
    w = *srcs[c];
    w.setSize(frqs);
    // setAmpl gets one value per bin of the project's grid; bins the cut did not return are filled
    // with zero.
    values.resize(static_cast<size_t>(frqs), 0.0);
    w.setAmpl(values);
  }
  const double to = targetPitch == -DBL_MAX ? exactPitch(dst, profile) : targetPitch;
  if (nch == 2) {
    CWaveSpectrum* pair[2] = {&ws[0], &ws[1]};
    shiftPitchStereo(pair, 0, 0, to - srcPitch, doc->m_nPhaseCorrMode, doc->m_nPhaseCorrParam, nullptr);
  } else {
    ws[0].shiftPitch(0, 0, to - srcPitch, doc->m_nPhaseCorrMode, doc->m_nPhaseCorrParam, nullptr);
  }
  // An output may itself be the work sample, which then already holds the result.
  for (int c = 0; c < nch; ++c)
    if (outs[c] != &ws[static_cast<size_t>(c)].getSample(0)) *outs[c] = ws[static_cast<size_t>(c)].getSample(0);
}

void synthWaveToneSample(CSpectrumViewModel& view, int index, int soundMode, int profile, bool markedOnly,
                         int channel, CSpecSample& out, const CWaveSpectrum& outSpectrum,
                         const CInstrDatabase* instruments, std::array<CWaveSpectrum, 2>* work) {
  const int frqs = outSpectrum.getFrqCount();
  // Tells the adder whether the grid's first bin is the one at 0 Hz.
  const int dc = frqs > 0 && outSpectrum.getFrq(0) == 0.0 ? 1 : 0;
  CSampleAddition sum(frqs, dc);
  out.setSize(frqs);
  CSpektrumDok* doc = view.document();
  const CToneTable* table = doc ? doc->toneTable() : nullptr;
  const double stdPitch = doc ? doc->m_dStdPitch : 440.0;
  // In semitones: a standard pitch of 466.16 gives about 1. Only instrument samples need it, as
  // built partials take stdPitch directly.
  const double tuning = stdPitch != 440.0 ? frqFactorToSemitones(stdPitch / 440.0) : 0.0;
  // Handled before the table check because the carpet needs no tone table; carpetSound tests the
  // upper end of index itself.
  if (doc && soundMode == 5 && index >= 0) {
    carpetSound(view, index, channel, tuning, sum, outSpectrum, instruments);
    sum.getSample(out);
    return;
  }
  // Reading out the empty sum fills out with silence, so this path delivers a sample too.
  if (!table || (soundMode != 1 && soundMode != 3) || index < 0 || index >= table->getNumSamples()) {
    sum.getSample(out);
    return;
  }
  profile = std::clamp(profile, 0, CToneNote::numProfiles - 1);
  // With no tone marked, markedOnly has no effect and unmarked tones play.
  const bool anyMarked = markedOnly && !view.m_markedTones.empty();
  const CToneTableSample& sample = table->getSample(index);
  // A recognition preview: its voices sound from its own notes, the others
  // only when it lets them.
  const CCognPreview& preview = view.m_cognPreview;
  const bool previewShown = view.m_cognPreviewItem >= 0;
  auto inPreview = [&](int v) {
    return std::find(preview.voices.begin(), preview.voices.end(), v) != preview.voices.end();
  };
  for (int c = 0; c < sample.getNumTones(); ++c) {
    const CTableTone& cell = sample.cells[static_cast<size_t>(c)];
    const CToneNote* note = cell.note;
    if (!note || !note->hasWave[profile] || !cell.isPresent(profile)) continue;
    // A previewed voice is skipped here because previewVoicesSound adds its notes after the loop;
    // it would otherwise sound from both.
    if (previewShown && (!preview.playOthers || inPreview(note->voice))) continue;
    // Unsigned, so a negative voice number would turn into a huge one and fail the bounds checks
    // below.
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
      // Partials lie at whole multiples of the fundamental: f0 = 220 gives 220, 440, 660 and so
      // on, each with the tone's amplitude times its share in the structure.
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
    } else if (voice.soundKind == 1) {
      // ampl is not passed on, since the cut takes its strength from the spectrum. The cut is mono
      // whichever channel is asked for.
      spectrumToneSound(view, *table, index, c, profile, voice, outSpectrum, sum, work);
    } else if (voice.soundKind == 2 && instruments) {
      const CWaveInstrument* instr = instruments->getInstrument(voice.instrument);
      const int key = note->midiPitch - CWaveInstrument::firstPitch;
      if (!instr || instr->getKeyValue(key) == 0) continue;
      CSpecSample keySample;
      // An exact pitch of 60.3 on note 60 shifts the key's sample by 0.3, plus the tuning.
      instrumentSample(*instr, key, (pitch - note->midiPitch) + tuning, outSpectrum, keySample);
      sum.add(keySample, ampl * voice.waveVolume);
    }
  }
  if (previewShown) previewVoicesSound(view, index, outSpectrum, sum);
  sum.getSample(out);
}
