// Overtone amplitudes of a sample and the folding of stereo sample pairs
// into mono, difference and stereo-filter samples.
#include "audio/WaveSpectrum.h"
#include "framework/Error.h"
#include "framework/FastMath.h"
#include "framework/NumericHelpers.h"

#include <cmath>
#include <numbers>

// Sorts the lines by their real frequency into overtones of f0: out[k] receives the strongest
// level found nearest to (k + 1) * f0, or 0.0 if no line falls there. With sample1 given, the
// result is the mean of both channels.
void CWaveSpectrum::calcOTAmpl(const CSpecSample* sample0, double f0, int otCount,
                               std::vector<double>& out, const CSpecSample* sample1) const {
  const int n = getFrqCount();
  if (!sample0 || sample0->getSize() != n)
    fatalError("CWaveSpectrum::calcOTAmpl - Invalid sample0 size");
  if (sample1 && sample1->getSize() != n)
    fatalError("CWaveSpectrum::calcOTAmpl - Invalid sample1 size");
  // Written as a negation so that NaN is rejected too.
  if (!(f0 > 0.0)) fatalError("CWaveSpectrum::calcOTAmpl - Invalid f0 value");
  if (otCount < 1) fatalError("CWaveSpectrum::calcOTAmpl - Invalid ot count");

  out.assign(otCount, 0.0);
  for (int i = 0; i < n; ++i) {
    const double frq = getFrq(i);
    if (frq == 0.0) continue;
    const CSpecPoint& p0 = (*sample0)[i];
    const double a0 = levelValues[p0.amplCode];
    const double a1 = sample1 ? levelValues[(*sample1)[i].amplCode] : 0.0;
    const double sum = a0 + a1;
    if (sum == 0.0) continue;
    // The louder channel supplies the frequency offset; on equal levels it is sample0, whereas
    // foldSamples prefers the second.
    const CSpecPoint& louder = (sample1 && a1 > a0) ? (*sample1)[i] : p0;
    // For f0 = 100 Hz, a line at 290 Hz with an offset of 12 Hz gives 3.02, which rounds to 3 and
    // lands in out[2].
    const double ratio = (frq + decodeRange16(1, louder.frqOffsetCode)) / f0;
    // Ratios beyond the last overtone are skipped before rounding, which
    // could not hold them in an int.
    if (!(ratio < otCount + 0.5)) continue;
    const int k = roundToInt(ratio) - 1;
    // A ratio that rounds to 0 gives k = -1 and is dropped here. Lines sharing an overtone compete
    // and are not added up, so a peak spread over several lines counts once.
    if (k >= 0 && k < otCount && sum > out[k]) out[k] = sum;
  }
  // The loop compared sums of both channels; halving them afterwards gives the mean without
  // changing which line won.
  if (sample1)
    for (double& v : out) v *= 0.5;
}

namespace {

// Mean (difference false) or absolute difference of two samples; phase and
// offset from the louder channel, the second on equal amplitudes.
void foldSamples(const CWaveSpectrum& spec, const CSpecSample& s0, const CSpecSample& s1,
                 CSpecSample& out, bool difference) {
  const int n = spec.getFrqCount();
  out.setSize(n);
  for (int i = 0; i < n; ++i) {
    // Copies rather than references, so that writing o cannot alter the phase and offset still to
    // be read, even if o is the same point.
    const CSpecPoint p0 = s0[i];
    const CSpecPoint p1 = s1[i];
    const double a0 = levelValues[p0.amplCode];
    const double a1 = levelValues[p1.amplCode];
    CSpecPoint& o = out[i];
    // Only levels are compared: two channels of equal level but opposite phase have a difference
    // of 0.0.
    o.amplCode = encodeLevel(difference ? std::fabs(a0 - a1) : (a1 + a0) * 0.5);
    if (spec.getFrq(i) == 0.0) {
      o.phaseCode = encodeRange8(1, 0.0);
      o.frqOffsetCode = encodeRange16(1, 0.0);
    } else {
      const CSpecPoint& src = a0 <= a1 ? p1 : p0;
      o.phaseCode = src.phaseCode;
      o.frqOffsetCode = src.frqOffsetCode;
    }
  }
}

}  // namespace

// The sizes are checked here because foldSamples indexes both sources by the line count without a
// test of its own.
void CWaveSpectrum::getMonoSample(const CSpecSample& s0, const CSpecSample& s1,
                                  CSpecSample& out) const {
  if (s0.getSize() != getFrqCount() || s1.getSize() != getFrqCount())
    fatalError("CWaveSpectrum::getMonoSample - Invalid src-sample-sizes");
  foldSamples(*this, s0, s1, out, false);
}

void CWaveSpectrum::getMonoDifSample(const CSpecSample& s0, const CSpecSample& s1,
                                     CSpecSample& out) const {
  if (s0.getSize() != getFrqCount() || s1.getSize() != getFrqCount())
    fatalError("CWaveSpectrum::getMonoDifSample - Invalid src-sample-sizes");
  foldSamples(*this, s0, s1, out, true);
}

// Writes a pass (1.0) or block (0.0) code per line, judged by path difference in metres, phase
// difference in radians or level ratio in decibels, depending on mode. Lines at 0 Hz and unknown
// modes give 0.0.
void CWaveSpectrum::getStereoFilterSample(const CSpecSample& s0, const CSpecSample& s1, int mode,
                                          double minValue, double maxValue,
                                          std::vector<uint8_t>& out) const {
  const int n = getFrqCount();
  if (s0.getSize() != n || s1.getSize() != n)
    fatalError("CWaveSpectrum::getStereoFilterSample - Invalid src-sample-sizes");
  if (!(maxValue >= minValue))
    fatalError("CWaveSpectrum::getStereoFilterSample - Max filter-value must be >= min value");

  constexpr double twoPi = 2.0 * std::numbers::pi;
  constexpr double speedOfSound = 343.0;  // m/s
  // The decibel limits become plain ratios once, ahead of the loop, to be compared with a1 / a0.
  const double ratioLo = mode == stereoFilterIntensity ? fromDecibel(minValue) : 0.0;
  const double ratioHi = mode == stereoFilterIntensity ? fromDecibel(maxValue) : 0.0;

  out.assign(n, 0);
  for (int i = 0; i < n; ++i) {
    const double frq = getFrq(i);
    double pass = 0.0;
    if (frq == 0.0) {
      pass = 0.0;
    } else if (mode == stereoFilterPath || mode == stereoFilterPhase) {
      double lo = minValue, hi = maxValue;
      if (mode == stereoFilterPath) {
        // A path difference d shifts the phase by 2 pi * frq * d / c, so the same limits widen
        // with frequency: 0.5 m is half a turn at 343 Hz and a full turn at 686 Hz.
        lo = twoPi * frq * minValue / speedOfSound;
        hi = twoPi * frq * maxValue / speedOfSound;
      }
      if (hi - lo < twoPi) {
        const double delta =
            fmodPositive(rangeValues8[1][s0[i].phaseCode] - rangeValues8[1][s1[i].phaseCode], twoPi);
        const double lo2 = fmodPositive(lo, twoPi);
        const double hi2 = fmodPositive(hi, twoPi);
        // After reduction to one turn the window may straddle zero. Limits of -0.5 and 0.5 become
        // about 5.78 and 0.5, so a delta of 6.0 passes by the second test while 3.0 fails.
        const bool inside =
            lo2 <= hi2 ? (lo2 <= delta && delta <= hi2) : (delta >= lo2 || delta <= hi2);
        pass = inside ? 1.0 : 0.0;
      }
    } else if (mode == stereoFilterIntensity) {
      const double a0 = levelValues[s0[i].amplCode];
      const double a1 = levelValues[s1[i].amplCode];
      // Both channels must rise above the smallest level, as a ratio against silence says nothing
      // about direction.
      if (a0 > coreConstants.smallestLevel && a1 > coreConstants.smallestLevel) {
        const double ratio = a1 / a0;
        if (ratioLo <= ratio && ratio <= ratioHi) pass = 1.0;
      }
    }
    out[i] = encodeRange8(0, pass);
  }
}
