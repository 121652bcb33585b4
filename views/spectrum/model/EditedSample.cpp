/*
 * Computes one spectrum sample as the edit boxes and edited wave lines of a profile leave it, for
 * one channel, the mix or a stereo pair. The source is decoded to amplitudes, and a fixed sequence
 * of stages scales, cuts or refills them in place. Shifted and synthesised sound is collected in a
 * separate accumulator and joined with the remaining amplitudes only at the end. Bridge boxes call
 * the same function again for their two edge samples, with a flag that prevents further nesting.
 */
#include "views/spectrum/model/EditedSample.h"

#include "audio/FrqLine.h"
#include "audio/PitchMath.h"
#include "audio/SampleAddition.h"
#include "documents/SpecBox.h"
#include "documents/SpektrumDok.h"
#include "framework/FastMath.h"
#include "recognition/ToneTable.h"
#include "views/spectrum/model/SpectrumViewModel.h"
#include "views/spectrum/model/WaveToneSynth.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

namespace {

// Highest level code written to a result; louder amplitudes saturate here.
constexpr int kEditedTopLevel = 254;
constexpr int kToneRows = CSpecBoxHandle::kToneRows;

// Takes the first table level that is not below v, so a value between two levels is rounded up.
// This relies on levelValues rising with the code.
int editedFirstLevelNotBelow(double v) {
  for (int c = 0; c <= kEditedTopLevel; ++c)
    if (levelValues[c] >= v) return c;
  return kEditedTopLevel;
}

// The sample range is half open: first is covered, end is not. A handle without a box covers
// nothing.
bool covers(const CSpecBoxHandle& h, int index) { return h.box && h.first <= index && index < h.end; }

// Frequency indices of a frequency-view box, whose rows count from the top.
void freqRows(const CSpecBoxHandle& h, int frqs, int& lo, int& hi) {
  // With 100 frequencies, rows 10 up to but not including 20 give indices 80 to 89. A box wholly
  // outside the picture gives lo > hi, so the callers' loops do nothing.
  lo = std::max(0, frqs - h.high);
  hi = std::min(frqs - 1, frqs - 1 - h.low);
}

// The tone rows (pitch steps) a tone-view box of rows [low, high) covers.
void pitchRows(const CSpecBoxHandle& h, int& lo, int& hi) {
  // Both ends are clamped to valid rows because the multi-transpose stage uses them directly as
  // mask indices.
  lo = std::clamp(kToneRows - h.high, 0, kToneRows - 1);
  hi = std::clamp(kToneRows - 1 - h.low, 0, kToneRows - 1);
}

// Reads one channel's unedited sample. The output has its full size and reset points before the
// index is checked, so a position outside the spectrum still yields a usable sample.
void channelSource(CSpectrumViewModel& view, int channel, int index, CSpecSample& out) {
  CSpektrumDok* doc = view.document();
  const int frqs = view.getFrqCount();
  out.setSize(frqs);
  out.resetPoints(1, 1, 1);
  const CWaveSpectrum* spec = doc->m_pSpectrum[channel] ? doc->m_pSpectrum[channel].get() : doc->m_pSpectrum[0].get();
  if (!spec || index < 0 || index >= spec->getSampleCount()) return;
  // This is a copy, so the preview dialog can alter the sample without touching the document's
  // spectrum.
  CSpecSample s = spec->getSample(index);
  if (view.m_previewOn && view.m_previewDialog) view.m_previewDialog(channel, index, s);
  const int n = std::min(s.getSize(), frqs);
  for (int i = 0; i < n; ++i) out[i] = s[i];
  out.setTime(s.getTime());
}

// Smooths with an 11-point rectangle, dividing by the weights inside.
void filterFillVector(std::vector<double>& v) {
  const int n = static_cast<int>(v.size());
  // The averages go into a second vector, otherwise values already smoothed would flow into their
  // neighbours.
  std::vector<double> out(v.size(), 0.0);
  for (int i = 0; i < n; ++i) {
    double sum = 0.0, weights = 0.0;
    // The window is cut off at the ends: at i = 0 it spans indices 0 to 5, so a lone 6.0 at index
    // 0 becomes 1.0 there.
    for (int k = std::max(0, i - 5); k <= std::min(n - 1, i + 5); ++k) {
      sum += v[static_cast<size_t>(k)];
      weights += 1.0;
    }
    out[static_cast<size_t>(i)] = weights > 0.0 ? sum / weights : 0.0;
  }
  v.swap(out);
}

// Hides the choice between mono and stereo accumulation from the stages. The member used records
// whether anything was put in, which decides at the end whether the accumulator is read at all.
struct Adder {
  bool stereo;
  CSampleAddition mono;
  CSampleAdditionStereo pair;
  bool used = false;
  Adder(bool s, int frqs, int dc) : stereo(s), mono(frqs, dc), pair(frqs, dc) {}
  void add(const CSpecSample& a, const CSpecSample* b, double w) {
    // A zero weight must not set used, otherwise a silent contribution would force the final
    // merge.
    if (w == 0.0) return;
    used = true;
    if (stereo) pair.add(a, *b, w);
    else mono.add(a, w);
  }
  void clearRange(int lo, int hi) {
    if (stereo) pair.clearRange(lo, hi);
    else mono.clearRange(lo, hi);
  }
};

}  // namespace

// With out1 given, both channels are computed and channel is ignored; without it, a negative
// channel means the mix and other values are clamped to 0 or 1. The list changed is emptied on
// each call and gets one flag per frequency only if something was accumulated. The flag inner
// marks the nested call for a bridge edge.
void getEditedSpecSample(CSpectrumViewModel& view, int channel, int index, const CEditedSampleOptions& options,
                         CSpecSample* out0, CSpecSample* out1, std::vector<int>* changed,
                         std::array<CWaveSpectrum, 2>* work, bool inner) {
  if (changed) changed->clear();
  CSpektrumDok* doc = view.document();
  // The outputs are left as they were when there is no document or no first spectrum.
  if (!out0 || !doc || !doc->m_pSpectrum[0]) return;
  const CWaveSpectrum& spec = *doc->m_pSpectrum[0];
  const int frqs = spec.getFrqCount();
  const int nch = out1 ? 2 : 1;
  const bool mix = !out1 && channel < 0;
  if (out1) channel = -1;
  CSpecSample* out[2] = {out0, out1};

  // 1. Source.
  if (mix) {
    view.getSpecSample(index, *out0, true);
    out0->setSize(frqs);
  } else {
    for (int c = 0; c < nch; ++c) channelSource(view, out1 ? c : std::clamp(channel, 0, 1), index, *out[c]);
  }
  // Clamped because it indexes the box lists and the per-profile wave data below.
  const int profile = std::clamp(options.profile, 0, CSpektrumDok::kProfiles - 1);
  const bool fft = spec.getFFT() != 0;
  // Profile 0 is the reference that the other profiles are compared with, so it has no target
  // waves of its own.
  const bool targetWaves = options.targetWaves && profile != 0 && fft;

  // 2. Nothing to apply: the source, or the tap dialog's click.
  if (!options.freqBoxes && !options.toneBoxes && !targetWaves) {
    // Without a tap period the output already holds the finished source.
    if (options.tapPeriod <= 0) return;
    const int p = std::max(1, options.tapPeriod);
    // Silence is level 0.0; the lowest code would decode as -1.0.
    if (index / p == 0) {
      out0->resetPoints(1, 0, 0);
      return;
    }
    // Position since the last click. With a period of 50, samples 0 to 49 are silent and sample
    // 125 lies 25 samples after a click.
    const int t = index % p;
    // MIDI note 60 relative to note 69: a standard pitch of 440 Hz gives about 261.6 Hz.
    const double f0 = doc->m_dStdPitch * std::pow(2.0, (60 - 69) / 12.0);
    // The volume acts squared, so a setting of 50 gives a gain of 0.25 before the decay.
    const double v = options.tapVolume / 100.0;
    const double g = v * v * std::exp(-0.0005 * t / spec.getSamplePeriod());
    std::vector<double> f, a;
    // Sixteen harmonics with amplitudes falling as 1/k.
    for (int k = 1; k <= 16; ++k) {
      f.push_back(k * f0);
      a.push_back(g / k);
    }
    spec.buildFrqTabSample(f, a, *out0);
    return;
  }

  // 3. Working amplitudes.
  const bool recog = options.toneBoxes && view.initToneRecog() && doc->isCarpetComputed(index);
  // In the carpet calls -1 stands for the mix.
  const int carpetChannel[2] = {mix ? -1 : (out1 ? 0 : std::clamp(channel, 0, 1)), 1};
  // These work samples are scratch space for shifts, synthesis and noise, and the nested bridge
  // calls are handed the same ones. No stage may expect its contents to survive into the next.
  std::array<CWaveSpectrum, 2>& ws = view.readyWorkSpectra(work, frqs);
  std::vector<double> src[2], amp[2], fill[2];
  for (int c = 0; c < nch; ++c) {
    src[c].resize(static_cast<size_t>(frqs));
    for (int k = 0; k < frqs; ++k) src[c][static_cast<size_t>(k)] = decodeLevel((*out[c])[k].amplCode);
    // From here on src stays unedited and only amp is changed. The samples in out also keep the
    // source until step 12, because later stages still take phases and levels from them.
    amp[c] = src[c];
  }
  const int dc = frqs > 0 && spec.getFrq(0) == 0.0 ? 1 : 0;
  Adder adder(nch == 2, frqs, dc);
  const auto& fb = doc->m_freqBoxes[static_cast<size_t>(profile)];
  const auto& tb = doc->m_toneBoxes[static_cast<size_t>(profile)];
  const int mode = doc->m_nPhaseCorrMode;
  const int halfWidth = doc->m_nPhaseCorrParam;

  // Extracts the amplitudes belonging to the tone rows lo to hi. It measures on src, not on amp,
  // so a tone box sees the same tone whatever earlier boxes did to it.
  auto carpetPart = [&](int c, int lo, int hi, double minLevel, const std::vector<int32_t>* mask,
                        std::vector<double>& part) {
    view.m_toneRecog.getCarpetFilterSampleAmpl(carpetChannel[c], index, lo, hi, *out[c], part, minLevel, mask,
                                               &src[c]);
    part.resize(static_cast<size_t>(frqs), 0.0);
  };
  // Writes per-channel amplitudes into the work samples (source phases),
  // shifts them and adds them to the addition.
  // anchorPitch: the formant correction's pitch (-DBL_MAX none), whose
  // envelope the shifted tone keeps.
  auto addShifted = [&](std::vector<double>* parts, double semitones, double weight, double anchorPitch = -DBL_MAX) {
    CWaveSpectrum* pair[2] = {&ws[0], &ws[1]};
    for (int c = 0; c < nch; ++c) {
      CSpecSample& s = ws[static_cast<size_t>(c)].getSample(0);
      s = *out[c];
      // Only the amplitudes are replaced; the copy made just before supplies the phases that the
      // shift needs.
      s.setAmpl(parts[c]);
    }
    CFrqEnvelope envelope;
    const CFrqEnvelope* env = nullptr;
    if (anchorPitch != -DBL_MAX) {
      // The envelope has to be taken before the shift, while the work samples still hold the tone
      // at its old pitch.
      envelope.initFromSpec(pitchToFrq(doc->m_dStdPitch, anchorPitch), 16, &ws[0], &ws[0].getSample(0),
                            nch == 2 ? &ws[1].getSample(0) : nullptr, 0);
      env = &envelope;
    }
    if (nch == 2) shiftPitchStereo(pair, 0, 0, semitones, mode, halfWidth, env);
    else ws[0].shiftPitch(0, 0, semitones, mode, halfWidth, env);
    adder.add(ws[0].getSample(0), nch == 2 ? &ws[1].getSample(0) : nullptr, weight);
  };

  // 4. Isolation.
  bool isolated = false;
  if (options.freqBoxes)
    for (const CSpecBoxHandle& h : fb[0]) isolated |= covers(h, index);
  // A tone-view box has no effect where the carpet is missing.
  if (recog)
    for (const CSpecBoxHandle& h : tb[0]) isolated |= covers(h, index);
  // One covering isolation box is enough to silence the rest of the sample; without any, the
  // source passes on unchanged.
  if (isolated) {
    // The isolated parts are then brought back by maximum, so overlapping boxes do not add up:
    // with a source of 0.8, factors 1.0 and 0.5 give 0.8, not 1.2.
    for (int c = 0; c < nch; ++c) std::fill(amp[c].begin(), amp[c].end(), 0.0);
    if (options.freqBoxes)
      for (const CSpecBoxHandle& h : fb[0]) {
        const auto* b = dynamic_cast<const CFreqIsolBox*>(h.box.get());
        if (!b || !covers(h, index)) continue;
        const double v = calcBoxRampValue(h, index, b->n, b->factor);
        int lo = 0, hi = 0;
        freqRows(h, frqs, lo, hi);
        for (int c = 0; c < nch; ++c)
          for (int k = lo; k <= hi; ++k)
            amp[c][static_cast<size_t>(k)] = std::max(amp[c][static_cast<size_t>(k)], v * src[c][static_cast<size_t>(k)]);
      }
    if (recog)
      for (const CSpecBoxHandle& h : tb[0]) {
        const auto* b = dynamic_cast<const CToneIsolBox*>(h.box.get());
        if (!b || !covers(h, index)) continue;
        const double v = calcBoxRampValue(h, index, b->n, b->factor);
        int lo = 0, hi = 0;
        pitchRows(h, lo, hi);
        for (int c = 0; c < nch; ++c) {
          std::vector<double> part;
          carpetPart(c, lo, hi, 0.0, nullptr, part);
          for (int k = 0; k < frqs; ++k)
            amp[c][static_cast<size_t>(k)] = std::max(amp[c][static_cast<size_t>(k)], v * part[static_cast<size_t>(k)]);
        }
      }
  }

  // 5. Volume.
  if (options.freqBoxes)
    for (const CSpecBoxHandle& h : fb[1]) {
      const auto* b = dynamic_cast<const CFreqVolumeBox*>(h.box.get());
      if (!b || !covers(h, index)) continue;
      const double v = calcBoxRampValue(h, index, b->n, b->factor);
      int lo = 0, hi = 0;
      freqRows(h, frqs, lo, hi);
      // Overlapping volume boxes multiply: two factors of 0.5 leave a quarter.
      for (int c = 0; c < nch; ++c)
        for (int k = lo; k <= hi; ++k) amp[c][static_cast<size_t>(k)] *= v;
    }
  if (recog)
    for (const CSpecBoxHandle& h : tb[1]) {
      const auto* b = dynamic_cast<const CToneVolumeBox*>(h.box.get());
      if (!b || !covers(h, index)) continue;
      // The first value scales the tone, the second says how much of the removed amplitude may be
      // refilled with noise in step 10.
      const double t = calcBoxRampValue(h, index, b->n, b->factor);
      const double r = calcBoxRampValue(h, index, b->n, b->compensation);
      int lo = 0, hi = 0;
      pitchRows(h, lo, hi);
      for (int c = 0; c < nch; ++c) {
        std::vector<double> part;
        carpetPart(c, lo, hi, 0.0, nullptr, part);
        for (int k = 0; k < frqs; ++k) {
          double& a = amp[c][static_cast<size_t>(k)];
          // Only the tone's share is scaled. With a = 1.0, a share of 0.6 and t = 0.5 the result
          // is 0.7. The lower limit is needed because shares come from the source, so overlapping
          // boxes can take away more than is left.
          const double now = std::max(0.0, a + (t - 1.0) * part[static_cast<size_t>(k)]);
          // In that example the hole is 0.3 times r. With a positive r, a box that makes the tone
          // louder gives a negative hole, which is ignored.
          const double hole = (a - now) * r;
          a = now;
          if (hole > 0.0) {
            // Allocated at the first hole, so an empty vector tells step 10 that this channel
            // needs no filling.
            fill[c].resize(static_cast<size_t>(frqs), 0.0);
            fill[c][static_cast<size_t>(k)] = std::max(fill[c][static_cast<size_t>(k)], hole);
          }
        }
      }
    }

  // 6. Tone-view transpose boxes.
  if (recog)
    for (const CSpecBoxHandle& h : tb[2]) {
      const auto* b = dynamic_cast<const CToneTransposeBox*>(h.box.get());
      if (!b || !covers(h, index)) continue;
      // The old factor scales the tone where it stands, the new factor its shifted copy. They are
      // independent: 1 and 1 keep the tone and add the copy.
      const double semis = calcBoxRampValue(h, index, b->n, b->semitones);
      const double oldF = calcBoxRampValue(h, index, b->n, b->oldFactor);
      const double newF = calcBoxRampValue(h, index, b->n, b->newFactor);
      int lo = 0, hi = 0;
      pitchRows(h, lo, hi);
      std::vector<double> parts[2];
      for (int c = 0; c < nch; ++c) {
        carpetPart(c, lo, hi, 0.0, nullptr, parts[c]);
        for (int k = 0; k < frqs; ++k) {
          double& a = amp[c][static_cast<size_t>(k)];
          // The parts themselves stay unscaled, so the shifted copy keeps its full strength even
          // if the original is removed entirely.
          a = std::max(0.0, a + (oldF - 1.0) * parts[c][static_cast<size_t>(k)]);
        }
      }
      // Shifting needs an FFT spectrum; without one only the old tone's reduction above takes
      // effect.
      if (newF > 0.0 && fft) {
        // "Formantkorrektur": the strongest carpet tone under the box keeps
        // its envelope through the shift.
        const double anchor = b->formantCorrection
                                  ? view.m_toneRecog.getCarpetMaxAmplPitch(nch == 2 ? -1 : carpetChannel[0], index, lo,
                                                                           hi, nullptr)
                                  : -DBL_MAX;
        addShifted(parts, semis, newF, anchor);
      }
    }

  // 7. Multi-transpose boxes: one shift per group of keys.
  if (recog)
    for (const CSpecBoxHandle& h : tb[3]) {
      const auto* b = dynamic_cast<const CToneMultiTransposeBox*>(h.box.get());
      if (!b || !covers(h, index)) continue;
      std::vector<double> values;
      std::vector<std::vector<uint8_t>> flags;
      // Keys with the same shift are handled together, which costs one shift per distinct value
      // instead of one per key.
      b->groupByValue(values, flags);
      for (size_t g = 0; g < values.size(); ++g) {
        std::vector<int32_t> mask(flags[g].begin(), flags[g].end());
        mask.resize(kToneRows, 0);
        // Rows under a single transpose box at this sample are taken out of the mask, so a tone
        // that step 6 has already handled is not moved a second time.
        for (const CSpecBoxHandle& t : tb[2]) {
          if (!dynamic_cast<const CToneTransposeBox*>(t.box.get()) || !covers(t, index)) continue;
          int lo = 0, hi = 0;
          pitchRows(t, lo, hi);
          for (int r = lo; r <= hi; ++r) mask[static_cast<size_t>(r)] = 0;
        }
        std::vector<double> parts[2];
        for (int c = 0; c < nch; ++c) {
          // The whole row range is asked for, because the mask alone picks the keys; the box's
          // threshold is passed as the minimum level.
          carpetPart(c, 0, kToneRows - 1, b->threshold, &mask, parts[c]);
          for (int k = 0; k < frqs; ++k) {
            double& a = amp[c][static_cast<size_t>(k)];
            a = std::max(0.0, a + (b->oldFactor - 1.0) * parts[c][static_cast<size_t>(k)]);
          }
        }
        if (b->newFactor > 0.0 && fft) addShifted(parts, values[g], b->newFactor);
      }
    }

  // 8. Frequency-view transpose boxes.
  if (options.freqBoxes && fft)
    for (const CSpecBoxHandle& h : fb[3]) {
      // This stage reads amp, not src, so it moves what the earlier stages have left. Without an
      // FFT it is skipped altogether, including the reduction of the original.
      const auto* b = dynamic_cast<const CFreqTransposeBox*>(h.box.get());
      if (!b || !covers(h, index)) continue;
      const double semis = calcBoxRampValue(h, index, b->n, b->semitones);
      const double oldF = calcBoxRampValue(h, index, b->n, b->oldFactor);
      const double newF = calcBoxRampValue(h, index, b->n, b->newFactor);
      int lo = 0, hi = 0;
      freqRows(h, frqs, lo, hi);
      if (newF > 0.0) {
        std::vector<double> parts[2];
        for (int c = 0; c < nch; ++c) {
          parts[c].assign(static_cast<size_t>(frqs), 0.0);
          // Rows outside the box stay zero, so only the boxed band is shifted.
          for (int k = lo; k <= hi; ++k) parts[c][static_cast<size_t>(k)] = amp[c][static_cast<size_t>(k)];
        }
        addShifted(parts, semis, newF);
      }
      // The reduction must follow the copying above. With an old factor of 0 the other order would
      // leave nothing to shift.
      for (int c = 0; c < nch; ++c)
        for (int k = lo; k <= hi; ++k) amp[c][static_cast<size_t>(k)] *= oldF;
    }

  // 9. Target wave lines: each tone changed in the edit profile sounds as
  // there, the original suppressed.
  const CToneTable* table = doc->toneTable();
  if (targetWaves && table && index >= 0 && index < table->getNumSamples() && view.initToneRecog()) {
    const CToneTableSample& ts = table->getSample(index);
    // -1 for a stereo pair as well as for the mix, otherwise the single channel.
    const int toneChannel = nch == 2 ? -1 : carpetChannel[0];
    for (int c = 0; c < ts.getNumTones(); ++c) {
      const CTableTone& cell = ts.cells[static_cast<size_t>(c)];
      const CToneNote* note = cell.note;
      // A tone needs a wave line in both profile 0 and the edit profile, otherwise there is
      // nothing to compare.
      if (!note || !note->hasWave[0] || !note->hasWave[profile]) continue;
      // The codes first: the extents take a walk along the tone.
      bool same = cell.levelCodes[0][0] == cell.levelCodes[profile][0] &&
                  cell.levelCodes[0][1] == cell.levelCodes[profile][1] &&
                  cell.pitchCodes[0] == cell.pitchCodes[profile] &&
                  std::equal(std::begin(cell.otCodes[0].m_codes), std::end(cell.otCodes[0].m_codes),
                             std::begin(cell.otCodes[profile].m_codes));
      // Equal codes at this sample do not yet prove an unchanged tone, as its extent may differ.
      // The two areas are therefore looked up from the tone's first cell and their entries 0 and 2
      // compared.
      if (same) {
        int s0 = index, c0 = c;
        table->findToneStart(index, c, &s0, &c0);
        CToneRange a{}, e{};
        table->getNoteProfileArea(s0, c0, 0, a);
        table->getNoteProfileArea(s0, c0, profile, e);
        same = a[0] == e[0] && a[2] == e[2];
      }
      // An unchanged tone is already contained in amp; synthesising it too would double it.
      if (same)
        continue;
      // The original is reduced only where it sounds in profile 0, which may be at other samples
      // than the edited tone.
      if (cell.isPresent(0) && note->suppressFactor != 1.0)
        for (int ch = 0; ch < nch; ++ch) {
          std::vector<double> w;
          view.m_toneRecog.getWaveToneSampleProf0(nch == 2 ? ch : carpetChannel[0], index, c, 0, *out[ch], w, nullptr);
          w.resize(static_cast<size_t>(frqs), 0.0);
          for (int k = 0; k < frqs; ++k) {
            double& av = amp[ch][static_cast<size_t>(k)];
            // Same scheme as the volume boxes: a suppress factor of 0 removes the whole wave
            // share, and the note's own compensation factor sets the hole to be refilled.
            const double now = std::max(0.0, av + (note->suppressFactor - 1.0) * w[static_cast<size_t>(k)]);
            const double hole = (av - now) * note->holeCompFactor;
            av = now;
            if (hole > 0.0) {
              fill[ch].resize(static_cast<size_t>(frqs), 0.0);
              fill[ch][static_cast<size_t>(k)] = std::max(fill[ch][static_cast<size_t>(k)], hole);
            }
          }
        }
      // If the edited tone is not sounding at this sample, the suppression above is all that
      // happens.
      if (!cell.isPresent(profile) || cell.getWaveAmpl(profile, toneChannel) <= 0.0) continue;
      int srcIndex = -1, srcCell = -1;
      // The edited position is mapped back to the source cell that supplies its sound, which can
      // lie at another sample. The tone must be present there in profile 0.
      if (!mapToActualProfile(*table, index, c, profile, srcIndex, srcCell) ||
          !table->getCell(srcIndex, srcCell).isPresent(0))
        continue;
      CSpecSample srcSamples[2];
      for (int ch = 0; ch < nch; ++ch) {
        // The source at another position is fetched in the same way as in step 1, so mix and
        // channel choice stay consistent.
        if (srcIndex == index) srcSamples[ch] = *out[ch];
        else if (mix) view.getSpecSample(srcIndex, srcSamples[ch], true);
        else channelSource(view, nch == 2 ? ch : std::clamp(channel, 0, 1), srcIndex, srcSamples[ch]);
      }
      getWaveToneSampleProfMod(view, toneChannel, srcIndex, srcCell, index, c, profile, -DBL_MAX, &srcSamples[0],
                               nch == 2 ? &srcSamples[1] : nullptr, &ws[0].getSample(0),
                               nch == 2 ? &ws[1].getSample(0) : nullptr, &ws, false);
      adder.add(ws[0].getSample(0), nch == 2 ? &ws[1].getSample(0) : nullptr, 1.0);
    }
  }

  // 10. Fill the holes of removed tones with the local noise floor.
  for (int c = 0; c < nch; ++c) {
    if (fill[c].empty()) continue;
    CWaveSpectrum& w = ws[static_cast<size_t>(c)];
    // The noise floor is derived from the unedited source, whose copy the filter then works on.
    w.getSample(0) = *out[c];
    w.filterHarmNoiseMinMax(0, 0, 1.0, 1, 2.0, 1.1, false, false);
    filterFillVector(fill[c]);
    const CSpecSample& noise = w.getSample(0);
    // The smaller of smoothed hole and noise is added: a hole of 0.3 over noise of 0.05 is filled
    // with 0.05, so a removed tone does not come back.
    for (int k = 0; k < frqs; ++k)
      amp[c][static_cast<size_t>(k)] += std::min(fill[c][static_cast<size_t>(k)], decodeLevel(noise[k].amplCode));
  }

  // 11. Bridge boxes: a crossfade of the edited edges.
  if (options.freqBoxes && !inner)
    for (const CSpecBoxHandle& h : fb[2]) {
      const auto* b = dynamic_cast<const CFreqBridgeBox*>(h.box.get());
      // The edge samples themselves are excluded because they supply the sound. A box with first
      // 100 and end 120 replaces samples 101 to 118 and reads 100 and 119.
      if (!b || !(h.first < index && index < h.end - 1)) continue;
      int lo = 0, hi = 0;
      freqRows(h, frqs, lo, hi);
      for (int c = 0; c < nch; ++c)
        for (int k = lo; k <= hi; ++k) amp[c][static_cast<size_t>(k)] = 0.0;
      // Shifted and synthesised tones from the earlier stages lie in the accumulator, so clearing
      // amp alone would leave them sounding inside the bridge.
      adder.clearRange(lo, hi);
      // Set by hand so that the final merge runs even if neither edge has a positive weight.
      adder.used = true;
      double weights[2] = {0.0, 0.0};
      calcFadeWeights(*b, h, index, weights[0], weights[1]);
      for (int side = 0; side < 2; ++side) {
        if (weights[side] <= 0.0) continue;
        CSpecSample e0, e1;
        // The edge is computed with the same options, so the bridge joins edited sound. The last
        // argument skips this stage in the nested call, which keeps overlapping bridges from
        // calling each other endlessly.
        getEditedSpecSample(view, channel, side == 0 ? h.first : h.end - 1, options, &e0, out1 ? &e1 : nullptr,
                            nullptr, &ws, true);
        // Only the box's rows come from the edges.
        std::vector<double> keep0(static_cast<size_t>(frqs), 0.0), keep1(static_cast<size_t>(frqs), 0.0);
        // Everything outside the box is set to zero; otherwise the edges' other frequencies would
        // be added to those of this sample.
        for (int k = lo; k <= hi; ++k) {
          keep0[static_cast<size_t>(k)] = decodeLevel(e0[k].amplCode);
          if (out1) keep1[static_cast<size_t>(k)] = decodeLevel(e1[k].amplCode);
        }
        e0.setAmpl(keep0);
        if (out1) e1.setAmpl(keep1);
        adder.add(e0, out1 ? &e1 : nullptr, weights[side]);
      }
    }

  // 12. Result.
  for (int c = 0; c < nch; ++c)
    for (int k = 0; k < frqs; ++k)
      (*out[c])[k].amplCode = static_cast<uint8_t>(editedFirstLevelNotBelow(amp[c][static_cast<size_t>(k)]));
  // With nothing accumulated, the source phases together with the new levels are already the
  // result.
  if (!adder.used) return;
  std::vector<double> sums[2];
  if (nch == 2) adder.pair.getAmplitudeSums(sums[0], sums[1]);
  else adder.mono.getAmplitudeSums(sums[0]);
  // Has to run before the remaining sample joins the accumulator, while the sums hold only added
  // sound. A frequency is flagged if that sound is louder than what remained in at least one
  // channel.
  if (changed) {
    changed->assign(static_cast<size_t>(frqs), 0);
    for (int c = 0; c < nch; ++c)
      for (int k = 0; k < frqs && k < static_cast<int>(sums[c].size()); ++k)
        if (sums[c][static_cast<size_t>(k)] > decodeLevel((*out[c])[k].amplCode)) (*changed)[static_cast<size_t>(k)] = 1;
    // The 0 Hz entry is never reported as changed.
    if (frqs > 0 && spec.getFrq(0) == 0.0) (*changed)[0] = 0;
  }
  // What remains of the edited source joins at full weight, and the accumulator then overwrites
  // the outputs with the combined sample.
  adder.add(*out0, out1, 1.0);
  if (nch == 2) adder.pair.getSample(*out0, *out1);
  else adder.mono.getSample(*out0);
}
