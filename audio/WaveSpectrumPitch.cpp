// Pitch shifting of mono spectra and stereo pairs, and the pitch estimate.
#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "audio/FrqLine.h"
#include "audio/PitchMath.h"
#include "audio/WaveSpectrum.h"
#include "framework/Error.h"
#include "framework/FastMath.h"

namespace {

double pitchPhaseOf(const CSpecPoint& p) { return rangeValues8[1][p.phaseCode]; }
double pitchOffsetOf(const CSpecPoint& p) { return rangeValues16[1][p.frqOffsetCode]; }
double pitchLevelOf(const CSpecPoint& p) { return levelValues[p.amplCode]; }

// The target bin of a frequency, or -1 when it lies at or beyond the last
// bin (checked before rounding, which could not hold it in an int).
int targetBin(const CWaveSpectrum& spec, double frq) {
  const int n = spec.getFrqCount();
  // The negated test refuses a NaN ratio as well. The frequency of bin 1 serves as the bin
  // spacing, so callers need at least two bins.
  if (!(frq / spec.getFrq(1) < n)) return -1;
  const int t = spec.frqDistToBins(frq);
  // Rounding up can still reach n: with 513 bins a ratio of 512.7 becomes 513.
  return t < n ? t : -1;
}

// Calls visit(b, e, g) for each maximal run b..e of bins from 1 on that
// share the peak g.
template <class Visit>
void forEachGroup(const std::vector<int>& peakOf, Visit visit) {
  const int n = static_cast<int>(peakOf.size());
  // For peakOf {0, 2, 2, 2, 5, 5, 5} the visits are (1, 3, 2) and (4, 6, 5).
  for (int b = 1; b < n;) {
    int e = b;
    while (e + 1 < n && peakOf[e + 1] == peakOf[b]) ++e;
    visit(b, e, peakOf[b]);
    b = e + 1;
  }
}

// The formant correction of one bin's amplitude.
double keepEnvelope(const CFrqEnvelope& env, double frq, double factor, double ampl) {
  // e0 is the envelope where the bin came from, e1 where it lands. With ampl 0.3, e0 0.4 and e1
  // 0.2 the result is 0.15; the cap of twice e1 stops a small e0 from blowing a bin up.
  const double e0 = env.calcValue(frq / factor);
  if (!(e0 > coreConstants.smallestLevel)) return ampl;
  const double e1 = env.calcValue(frq);
  return std::min(ampl * e1 / e0, 2.0 * e1);
}

// Target values of one channel's sample, collected apart so that the source bins stay readable
// until all groups have been moved. Bin 0 is neither loaded nor stored. store leaves the phases to
// the caller, because in stereo they may depend on the other channel.
struct ShiftWork {
  std::vector<double> ampl, phase, offset;
  // The other channel's phase minus the reference's, for bins whose phase
  // follows the other channel (stereo only).
  std::vector<double> phaseDiff;
  std::vector<char> pending;

  void prepare(const CSpecSample& s, int n) {
    // Zero amplitude marks a bin on which nothing has landed; it is stored silent but keeps its
    // old phase and offset.
    ampl.assign(n, 0.0);
    phase.resize(n);
    offset.resize(n);
    phaseDiff.assign(n, 0.0);
    pending.assign(n, 0);
    for (int i = 1; i < n; ++i) {
      phase[i] = pitchPhaseOf(s[i]);
      offset[i] = pitchOffsetOf(s[i]);
    }
  }
  void store(CSpecSample& s, int n) const {
    for (int i = 1; i < n; ++i) {
      s[i].amplCode = encodeLevel(ampl[i]);
      s[i].frqOffsetCode = encodeRange16(1, offset[i]);
    }
  }
};

}  // namespace

void CWaveSpectrum::shiftPitch(int from, int to, double semitones, int mode, int halfWidth,
                               const CFrqEnvelope* env) {
  if (!m_fft) fatalError("CWaveSpectrum::shiftPitch - Spectrum is no FFT spectrum");
  const int n = m_frqCount;
  if (n < 2) return;
  const double factor = semitonesToFrqFactor(semitones);
  std::vector<double> profile;
  std::vector<int> peakOf;
  ShiftWork w;
  for (int s = from; s <= to; ++s) {
    CSpecSample& sample = m_samples[s];
    w.prepare(sample, n);
    getSmoothedAmpl(sample, mode == 2 ? halfWidth : 0, profile);
    splitAmplInGroups(profile, peakOf);
    forEachGroup(peakOf, [&](int b, int e, int g) {
      // The peak's frequency sets the move of its whole group. With bins 10 Hz apart, a peak in
      // bin 44 with offset 2 and factor 1.5 goes from 442 to 663 Hz, bin 66. Its neighbour in bin
      // 45 goes to bin 67 with offset -7, so the group shares one frequency.
      const double fr = (pitchOffsetOf(sample[g]) + m_frequencies[g]) * factor;
      const int t = targetBin(*this, fr);
      if (t < 0) return;
      for (int j = b; j <= e; ++j) {
        const int to = j + (t - g);
        if (to < 1 || to > n - 1) continue;
        const double a = pitchLevelOf(sample[j]);
        // Where moved groups overlap the louder bin wins, and on a tie the one that came first.
        if (!(a > w.ampl[to])) continue;
        w.ampl[to] = a;
        w.phase[to] = pitchPhaseOf(sample[j]);
        w.offset[to] = fr - m_frequencies[to];
      }
    });
    if (env)
      for (int i = 1; i < n; ++i)
        if (w.ampl[i] > 0.0) w.ampl[i] = keepEnvelope(*env, m_frequencies[i], factor, w.ampl[i]);
    w.store(sample, n);
    for (int i = 1; i < n; ++i) sample[i].phaseCode = encodeRange8(1, w.phase[i]);
  }
}

void shiftPitchStereo(CWaveSpectrum* pair[2], int from, int to, double semitones, int mode,
                      int halfWidth, const CFrqEnvelope* env) {
  if (!pair[0]->getFFT() || !pair[1]->getFFT())
    fatalError("shiftPitchStereo - Spectrums are no FFT spectrums");
  const CWaveSpectrum& spec = *pair[0];
  const int n = spec.getFrqCount();
  if (n < 2) return;
  const double factor = semitonesToFrqFactor(semitones);
  std::vector<double> profile;
  std::vector<int> peakOf;
  ShiftWork w[2];
  for (int s = from; s <= to; ++s) {
    CSpecSample* sample[2] = {&pair[0]->getSample(s), &pair[1]->getSample(s)};
    for (int c = 0; c < 2; ++c) w[c].prepare(*sample[c], n);
    spec.getSmoothedAmpl(*sample[0], mode == 2 ? halfWidth : 0, profile, sample[1]);
    spec.splitAmplInGroups(profile, peakOf);
    forEachGroup(peakOf, [&](int b, int e, int g) {
      // The channel louder at the peak, channel 1 on a tie, supplies the frequency for both, so
      // they move by the same number of bins.
      const int r = pitchLevelOf((*sample[0])[g]) <= pitchLevelOf((*sample[1])[g]) ? 1 : 0;
      const double fr = (pitchOffsetOf((*sample[r])[g]) + spec.getFrq(g)) * factor;
      const int t = targetBin(spec, fr);
      if (t < 0) return;
      for (int j = b; j <= e; ++j) {
        const int to = j + (t - g);
        if (to < 1 || to > n - 1) continue;
        for (int c = 0; c < 2; ++c) {
          const double a = pitchLevelOf((*sample[c])[j]);
          if (!(a > w[c].ampl[to])) continue;
          w[c].ampl[to] = a;
          w[c].offset[to] = fr - spec.getFrq(to);
          // Each channel keeps its own moved phase; where it followed the
          // other channel's group, its difference to that channel is noted.
          w[c].phase[to] = pitchPhaseOf((*sample[c])[j]);
          w[c].pending[to] = c != r;
          if (c != r) w[c].phaseDiff[to] = pitchPhaseOf((*sample[c])[j]) - pitchPhaseOf((*sample[r])[j]);
        }
      }
    });
    if (env) {
      for (int i = 1; i < n; ++i) {
        if (!(w[0].ampl[i] > 0.0 || w[1].ampl[i] > 0.0)) continue;
        const double e0 = env->calcValue(spec.getFrq(i) / factor);
        if (!(e0 > coreConstants.smallestLevel)) continue;
        const double e1 = env->calcValue(spec.getFrq(i));
        for (ShiftWork& cw : w) cw.ampl[i] = std::min(cw.ampl[i] * e1 / e0, 2.0 * e1);
      }
    }
    // Phases are settled after all groups are placed, when it is known which channel led in each
    // bin. A follower takes the leader's phase plus the wrapped difference times the factor: a
    // difference of 0.3 at factor 1.5 adds 0.45.
    for (int c = 0; c < 2; ++c) {
      w[c].store(*sample[c], n);
      const ShiftWork& other = w[1 - c];
      for (int i = 1; i < n; ++i) {
        // Both pending: no reference is left, the channel's own phase holds.
        const double phase = w[c].pending[i] && !other.pending[i]
                                 ? wrapAngle(w[c].phaseDiff[i]) * factor + other.phase[i]
                                 : w[c].phase[i];
        (*sample[c])[i].phaseCode = encodeRange8(1, phase);
      }
    }
  }
}

// Scores count candidate pitches, step apart, by how far the bins' frequencies lie from multiples
// of the candidate, weighted by level, and returns the candidate with the lowest score. The first
// one wins a tie, and a count of zero returns startPitch.
double CWaveSpectrum::estimatePitch(int sampleIndex, double startPitch, double step,
                                    int count) const {
  const CSpecSample& sample = m_samples[sampleIndex];
  double best = std::numeric_limits<double>::infinity();
  int bestK = 0;
  for (int k = 0; k < count; ++k) {
    const double f0 = pitchToFrq(440.0, startPitch + k * step);
    double err = 0.0;
    for (int i = 0; i < m_frqCount; ++i) {
      if (m_frequencies[i] == 0.0) continue;
      const double fr = m_frequencies[i] + pitchOffsetOf(sample[i]);
      int h = roundToInt(fr / f0);
      // A frequency far below the fundamental is measured against the fundamental itself, not
      // against multiple 0.
      if (h < 2) h = 1;
      // For f0 100 and fr 310 the nearest multiple is 300 and the distance 10. The cap of 50
      // limits what a far-off bin can add.
      err += std::min(std::fabs(h * f0 - fr), 50.0) * pitchLevelOf(sample[i]);
    }
    if (err < best) {
      best = err;
      bestK = k;
    }
  }
  return startPitch + bestK * step;
}
