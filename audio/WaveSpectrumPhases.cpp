// Phase correction of mono spectra and stereo pairs.
#include <cmath>
#include <numbers>
#include <vector>

#include "audio/WaveSpectrum.h"
#include "framework/Error.h"
#include "framework/FastMath.h"

namespace {

constexpr double phasesTwoPi = 2.0 * std::numbers::pi;

// 2 pi f dt less whole turns: the phase coding then wraps a small angle,
// which is quicker than a remainder of a large one and codes the same.
double advance(double f, double dt) {
  // At 440 Hz over 0.01 s this is 4.4 turns; less the nearest whole 4 it leaves 0.4 turns, about
  // 2.51 rad. The result stays within half a turn either way.
  const double turns = f * dt;
  return phasesTwoPi * (turns - std::nearbyint(turns));
}

double phaseOf(const CSpecPoint& p) { return rangeValues8[1][p.phaseCode]; }
double offsetOf(const CSpecPoint& p) { return rangeValues16[1][p.frqOffsetCode]; }
double levelOf(const CSpecPoint& p) { return levelValues[p.amplCode]; }

// Without a mask each bin takes part, and so do bins past the end of a short one: a mask of 10
// entries can exclude bins 0 to 9 only.
bool included(const std::vector<int>* mask, int i) {
  return !mask || i >= static_cast<int>(mask->size()) || (*mask)[i] != 0;
}

// The time from sample prev to sample s; across the wrap from the last
// sample to sample 0 one whole spectrum length is added.
double stepTime(const CWaveSpectrum& spec, int s, int prev) {
  double dt = spec.getSampleTime(s) - spec.getSampleTime(prev);
  // With 100 samples at 50 per second, the step from sample 99 to sample 0 is first -1.98 s;
  // adding the 2 s length leaves 0.02 s.
  if (dt <= 0.0) dt += spec.getSampleCount() / spec.getSampleRate();
  return dt;
}

void silenceNyquist(CWaveSpectrum& spec, int from, int to) {
  const int last = spec.getFrqCount() - 1;
  if (last < 0) return;
  for (int s = from; s <= to; ++s) spec.getSample(s)[last].amplCode = encodeLevel(0.0);
}

}  // namespace

// Makes the samples from..to continue the phases of the one before. They must be taken upwards,
// because each step reads phases the previous step has just rewritten. Mode 1 predicts each bin by
// itself; mode 2 turns all bins around a peak by one common angle, which keeps the phase relations
// inside the group. Other modes change nothing.
void CWaveSpectrum::correctPhases(int from, int to, int mode, int halfWidth,
                                  const std::vector<int>* mask) {
  if (mode != 1 && mode != 2) return;
  const int n = m_sampleCount;
  const int bins = m_frqCount;
  std::vector<double> smoothed;
  std::vector<int> peakOf;
  for (int s = from; s <= to; ++s) {
    const int prev = s == 0 ? n - 1 : s - 1;
    const double dt = stepTime(*this, s, prev);
    const CSpecSample& before = m_samples[prev];
    CSpecSample& now = m_samples[s];
    if (mode == 1) {
      for (int i = 0; i < bins; ++i) {
        if (!included(mask, i) || m_frequencies[i] == 0.0) continue;
        const double f = m_frequencies[i] + offsetOf(before[i]);
        now[i].phaseCode = encodeRange8(1, phaseOf(before[i]) - advance(f, dt));
      }
      continue;
    }
    getSmoothedAmpl(before, halfWidth, smoothed);
    splitAmplInGroups(smoothed, peakOf);
    int group = -1;
    double shift = 0.0;
    for (int i = bins > 0 && m_frequencies[0] == 0.0 ? 1 : 0; i < bins; ++i) {
      const int g = peakOf[i];
      // The shift is taken at the first bin of a group. The peak lies at or after that bin, so
      // now[g] still has its old phase here. A masked peak still sets the shift for the rest of
      // its group.
      if (g != group) {
        group = g;
        const double fg = m_frequencies[g] + offsetOf(before[g]);
        shift = phaseOf(before[g]) - advance(fg, dt) - phaseOf(now[g]);
      }
      if (included(mask, i)) now[i].phaseCode = encodeRange8(1, phaseOf(now[i]) + shift);
    }
  }
  // The last bin of an FFT spectrum is set to level zero, unless the mask ends in 0.
  if (m_fft && !(mask && !mask->empty() && mask->back() == 0)) silenceNyquist(*this, from, to);
}

void CWaveSpectrum::correctAllPhases(int mode, int halfWidth) {
  // Sample 0 is left out as the fixed starting point; including it would tie it to the last sample
  // across the wrap.
  correctPhases(1, m_sampleCount - 1, mode, halfWidth, nullptr);
}

// Stereo counterpart that also keeps the phase difference between the channels: in both modes one
// channel is predicted and the other is turned by the same angle.
void correctPhasesStereoRange(CWaveSpectrum* pair[2], int from, int to, int mode, int halfWidth,
                              const std::vector<int>* mask) {
  if (mode != 1 && mode != 2) return;
  CWaveSpectrum& first = *pair[0];
  const int n = first.getSampleCount();
  const int bins = first.getFrqCount();
  std::vector<double> smoothed;
  std::vector<int> peakOf;
  for (int s = from; s <= to; ++s) {
    const int prev = s == 0 ? n - 1 : s - 1;
    const double dt[2] = {stepTime(*pair[0], s, prev), stepTime(*pair[1], s, prev)};
    const CSpecSample* before[2] = {&pair[0]->getSample(prev), &pair[1]->getSample(prev)};
    CSpecSample* now[2] = {&pair[0]->getSample(s), &pair[1]->getSample(s)};
    if (mode == 1) {
      for (int i = 0; i < bins; ++i) {
        const double F = first.getFrq(i);
        if (!included(mask, i) || F == 0.0) continue;
        const int loud = levelOf((*now[1])[i]) > levelOf((*now[0])[i]) ? 1 : 0;
        const int other = 1 - loud;
        // Must be read before either phase is written. With the louder channel at 1.2 and the
        // other at 0.7, delta is 0.5, so a predicted phase of 2.0 puts the other at 1.5.
        const double delta = phaseOf((*now[loud])[i]) - phaseOf((*now[other])[i]);
        const double f = pair[loud]->getFrq(i) + offsetOf((*before[loud])[i]);
        const double phase = phaseOf((*before[loud])[i]) - advance(f, dt[loud]);
        (*now[loud])[i].phaseCode = encodeRange8(1, phase);
        (*now[other])[i].phaseCode = encodeRange8(1, phase - delta);
      }
      continue;
    }
    first.getSmoothedAmpl(*before[0], halfWidth, smoothed, before[1]);
    first.splitAmplInGroups(smoothed, peakOf);
    int group = -1;
    double shift = 0.0;
    for (int i = bins > 0 && first.getFrq(0) == 0.0 ? 1 : 0; i < bins; ++i) {
      const int g = peakOf[i];
      if (g != group) {
        group = g;
        // The channel that was louder at the peak in the previous sample gives the shift for both,
        // channel 0 on a tie.
        const int c = levelOf((*before[1])[g]) > levelOf((*before[0])[g]) ? 1 : 0;
        const double fg = pair[c]->getFrq(g) + offsetOf((*before[c])[g]);
        shift = phaseOf((*before[c])[g]) - advance(fg, dt[c]) - phaseOf((*now[c])[g]);
      }
      if (!included(mask, i)) continue;
      for (CSpecSample* sample : now)
        (*sample)[i].phaseCode = encodeRange8(1, phaseOf((*sample)[i]) + shift);
    }
  }
  for (int c = 0; c < 2; ++c)
    if (pair[c]->getFFT()) silenceNyquist(*pair[c], from, to);
}

void correctPhasesStereo(CWaveSpectrum* pair[2], int mode, int halfWidth) {
  if (pair[0]->getSampleCount() != pair[1]->getSampleCount())
    fatalError("correctPhasesStereo - Invalid spectrum sizes");
  correctPhasesStereoRange(pair, 1, pair[0]->getSampleCount() - 1, mode, halfWidth, nullptr);
}
