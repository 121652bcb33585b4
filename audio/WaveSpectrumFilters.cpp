// Filters that change amplitude codes bin by bin over time or along the
// frequency axis of one sample.
#include "audio/FFT.h"
#include "audio/PitchMath.h"
#include "audio/WaveSpectrum.h"
#include "framework/FastMath.h"
#include "framework/NumericHelpers.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

// Amplitudes are stored as codes, so the filters decode them to levels, compute in double and
// encode the result back into the same points. A filter must not read a neighbour it has already
// changed: depending on the method, the results for a bin or a sample are collected first, the
// samples are walked backwards, or the old codes are copied aside. The get...Sample forms run the
// same helpers on the untouched spectrum and write to a separate sample. The in-place filters take
// an inclusive range of samples and leave a 0 Hz bin as it is.
constexpr uint8_t zeroLevelCode = 127;

// Index of the first bin to process: 1 when the grid starts at 0 Hz, which has no finite pitch,
// else 0.
int firstBin(const CWaveSpectrum& s) { return s.getFrqCount() > 0 && s.getFrq(0) == 0.0 ? 1 : 0; }

double level(const CSpecPoint& p) { return levelValues[p.amplCode]; }

// The code of a foreground (excess over bg, never below 0.0) or background.
uint8_t foreBackCode(double a, double bg, bool foreground) {
  if (!foreground) return encodeLevel(bg);
  // The difference goes through the code table before it is clamped, so the comparison with 0.0 is
  // made on the level as it would be stored. With a = 0.2 and bg = 0.5 the excess is negative and
  // the result is the code of 0.0.
  return encodeLevel(std::max(levelValues[encodeLevel(a - bg)], 0.0));
}

// Returns 2 * halfWidth + 1 weights that sum to 1, with the centre at index halfWidth; callers
// rely on that index layout.
std::vector<double> normalizedWindow(int halfWidth, int type, double param) {
  CDoubleVector w;
  w.resize(2 * halfWidth + 1, type, param);
  w.normalizeSum();
  std::vector<double> out(2 * halfWidth + 1, 0.0);
  w.assignTo(out);
  return out;
}

// The background of bin i at sample s from the samples lo..hi.
double windowedBackground(const CWaveSpectrum& spec, int i, int s, int lo, int hi, int h,
                          const std::vector<double>& w) {
  double sum = 0.0, weights = 0.0;
  for (int k = lo; k <= hi; ++k) {
    // Sample s meets the centre weight w[h]. Callers clip lo and hi to s - h and s + h, which
    // keeps the index within 0..2h: for s = 5, h = 2 and lo = 4 the first weight used is w[1].
    sum += level(spec.getSample(k)[i]) * w[k - s + h];
    weights += w[k - s + h];
  }
  // Dividing by the weights really used keeps the level from sagging where the range cuts the
  // window off; a weight sum of 0 must not become a divisor.
  return weights > 0.0 ? sum / weights : sum;
}

double pastBackground(const CWaveSpectrum& spec, int i, int lo, int s) {
  // Without earlier samples the background is 0.0, which also keeps the divisor s - lo at 1 or
  // more. A length of 0 or less ends here too, since lo is then at least s.
  if (lo > s - 1) return 0.0;
  double sum = 0.0;
  for (int k = lo; k <= s - 1; ++k) sum += level(spec.getSample(k)[i]);
  return sum / (s - lo);
}

// A random phase and a random offset within the distance to the next bin.
void randomizePoint(CSpecPoint& p, double delta) {
  const double r = random01();
  // Maps a draw of 0..1 linearly onto pi..-pi. The offset below takes a second draw and only
  // points upwards, towards the next bin.
  p.phaseCode = encodeRange8(1, (1.0 - 2.0 * r) * std::numbers::pi);
  p.frqOffsetCode = encodeRange16(1, random01() * delta);
}

}  // namespace

void CWaveSpectrum::filterThreshold(int from, int to, double threshold) {
  for (int i = 0; i < m_frqCount; ++i) {
    if (m_frequencies[i] == 0.0) continue;
    for (int s = from; s <= to; ++s) {
      CSpecPoint& p = m_samples[s][i];
      // A level equal to the threshold stays. The negated form also silences the bin when the
      // threshold is NaN.
      if (!(level(p) >= threshold)) p.amplCode = zeroLevelCode;
    }
  }
}

void CWaveSpectrum::filterForeBackground(int from, int to, int halfWidth, int windowType,
                                         double windowParam, bool foreground) {
  // An empty range must leave before the buffer below is sized from to - from + 1.
  if (to < from) return;
  const int h = std::max(halfWidth, 0);
  const std::vector<double> w = normalizedWindow(h, windowType, windowParam);
  std::vector<double> bg(to - from + 1);
  for (int i = 0; i < m_frqCount; ++i) {
    if (m_frequencies[i] == 0.0) continue;
    // The window reaches to both sides of s, so the backgrounds of the whole row are finished
    // before the first code of this bin is overwritten.
    for (int s = from; s <= to; ++s)
      bg[s - from] = windowedBackground(*this, i, s, std::max(from, s - h), std::min(to, s + h), h, w);
    for (int s = from; s <= to; ++s) {
      CSpecPoint& p = m_samples[s][i];
      p.amplCode = foreBackCode(level(p), bg[s - from], foreground);
    }
  }
}

void CWaveSpectrum::getForeBackgroundSample(int from, int to, int s, int halfWidth, int windowType,
                                            double windowParam, bool foreground,
                                            CSpecSample& out) const {
  const int h = std::max(halfWidth, 0);
  const std::vector<double> w = normalizedWindow(h, windowType, windowParam);
  out.setSize(m_frqCount);
  out.copyFrom(m_samples[s]);
  const int lo = std::max(from, s - h), hi = std::min(to, s + h);
  for (int i = 0; i < m_frqCount; ++i) {
    if (m_frequencies[i] == 0.0) continue;
    out[i].amplCode =
        foreBackCode(level(out[i]), windowedBackground(*this, i, s, lo, hi, h, w), foreground);
  }
}

void CWaveSpectrum::filterForeBackgroundPast(int from, int to, int length, bool foreground) {
  // Downwards, so each sample still sees the unfiltered samples before it.
  for (int s = to; s >= from; --s) {
    // The past never reaches before from: with from = 10, length = 4 and s = 12 the mean covers
    // samples 10 and 11 only.
    const int lo = std::max(from, s - length);
    for (int i = 0; i < m_frqCount; ++i) {
      if (m_frequencies[i] == 0.0) continue;
      CSpecPoint& p = m_samples[s][i];
      p.amplCode = foreBackCode(level(p), pastBackground(*this, i, lo, s), foreground);
    }
  }
}

void CWaveSpectrum::getForeBackgroundPastSample(int from, int s, int length, bool foreground,
                                                CSpecSample& out) const {
  out.setSize(m_frqCount);
  out.copyFrom(m_samples[s]);
  const int lo = std::max(from, s - length);
  for (int i = 0; i < m_frqCount; ++i) {
    if (m_frequencies[i] == 0.0) continue;
    out[i].amplCode = foreBackCode(level(out[i]), pastBackground(*this, i, lo, s), foreground);
  }
}

void CWaveSpectrum::filterPitchSmooth(int from, int to, double semitones, int windowType,
                                      double windowParam) {
  const int first = firstBin(*this);
  std::vector<double> p;
  for (int s = from; s <= to; ++s) {
    getSmoothedAmplByPitch(s, semitones, windowType, windowParam, p);
    // The profile p is complete before the first write, so the smoothing never sees its own
    // output.
    for (int i = first; i < m_frqCount; ++i) m_samples[s][i].amplCode = encodeLevel(p[i]);
  }
}

void CWaveSpectrum::filterHarmNoiseMinMax(int from, int to, double semitones, int windowType,
                                          double windowParam, double factor, bool harmonic,
                                          bool randomize) {
  const int first = firstBin(*this);
  const int n = m_frqCount;
  std::vector<double> p;
  std::vector<int> peakOf, gs, ge;
  for (int s = from; s <= to; ++s) {
    getSmoothedAmplByPitch(s, semitones, windowType, windowParam, p);
    splitAmplInGroups(p, peakOf, &gs, &ge);
    CSpecSample& sample = m_samples[s];
    double delta = 0.0;
    for (int i = first; i < n; ++i) {
      const double lo = p[gs[i]], hi = p[ge[i]];
      CSpecPoint& pt = sample[i];
      if (harmonic) {
        // The comparison uses the smoothed profile, but a kept peak retains its unsmoothed level.
        // With minima 0.1 and 0.2 and factor 2, a smoothed peak of 0.5 stays because 0.4 < 0.5.
        const bool keep = i == peakOf[i] && std::max(lo, hi) * factor < p[i];
        pt.amplCode = encodeLevel(keep ? level(pt) : 0.0);
        continue;
      }
      // The boundaries take their own value, which also avoids dividing by 0 in a group of one
      // bin. Between them, with gs = 10, ge = 14, lo = 0.1 and hi = 0.3, bin 11 gets (3 * 0.1 + 1
      // * 0.3) / 4 = 0.15.
      const double value = i == gs[i] || i == ge[i]
                               ? p[i]
                               : ((ge[i] - i) * lo + (i - gs[i]) * hi) / (ge[i] - gs[i]);
      pt.amplCode = encodeLevel(value);
      // The last bin has no successor and reuses the spacing of the bin before it.
      if (i + 1 < n) delta = m_frequencies[i + 1] - m_frequencies[i];
      if (randomize) randomizePoint(pt, delta);
    }
  }
}

void CWaveSpectrum::filterHarmNoisePeak(int from, int to, double semitones, double threshold,
                                        bool harmonic) {
  const int first = firstBin(*this);
  const int n = m_frqCount;
  if (n <= first) return;
  std::vector<int> halfWidths;
  getPitchHalfWidths(semitones, halfWidths);
  // The half-widths never decrease with the index, so the first and last bins bound every width
  // needed and templates[h - hMin] stays in range. The minimum of 3 gives each comparison at least
  // 7 bins.
  const int hMin = std::max(3, halfWidths[first]), hMax = std::max(3, halfWidths[n - 1]);
  std::vector<std::vector<double>> templates(hMax - hMin + 1);
  for (int h = hMin; h <= hMax; ++h) {
    std::vector<double>& t = templates[h - hMin];
    t = normalizedWindow(h, WINDOW_GAUSS, 2.0);
    vectorNormalizeCentered(t);
  }
  std::vector<double> values(n), x;
  for (int s = from; s <= to; ++s) {
    CSpecSample& sample = m_samples[s];
    for (int i = first; i < n; ++i) {
      const int h = std::max(hMin, halfWidths[i]);
      x.assign(2 * h + 1, 0.0);
      double mean = 0.0;
      for (int k = 0; k <= 2 * h; ++k) {
        const int j = i - h + k;
        // Places beyond the grid, and a DC bin, stay 0.0 but still count in the mean.
        if (j >= first && j < n) x[k] = level(sample[j]);
        mean += x[k];
      }
      mean /= 2 * h + 1;
      double norm2 = 0.0;
      for (double& v : x) {
        v -= mean;
        norm2 += v * v;
      }
      const double norm = std::sqrt(norm2);
      // Dividing by the norm makes the correlation independent of loudness. A neighbourhood that
      // is practically flat has no usable norm and counts as correlation 0.0.
      const double corr =
          norm >= coreConstants.smallestLevel ? vectorDot(x, templates[h - hMin]) / norm : 0.0;
      // Results wait in values because the following bins still need this bin's original level. A
      // correlation of 0.8 against a threshold of 0.5 keeps the bin when harmonic is true and
      // silences it otherwise.
      values[i] = (corr > threshold) == harmonic ? level(sample[i]) : 0.0;
    }
    double delta = 0.0;
    for (int i = first; i < n; ++i) {
      CSpecPoint& pt = sample[i];
      pt.amplCode = encodeLevel(values[i]);
      if (i + 1 < n) delta = m_frequencies[i + 1] - m_frequencies[i];
      if (!harmonic) randomizePoint(pt, delta);
    }
  }
}

void CWaveSpectrum::filterStablePitch(int from, int to, int runLength, double maxDeviation,
                                      double maxSpread, bool setMeanPitch, bool useFrqFlags) {
  if (to < from) return;
  const int first = firstBin(*this);
  const int length = runLength;
  // Original codes and pitch deviations of one bin over time. The runs overlap and are judged on
  // these copies, so rewriting an accepted run cannot influence the next one.
  std::vector<uint8_t> ampl(to - from + 1);
  std::vector<double> dev(to - from + 1);
  for (int i = first; i < m_frqCount; ++i) {
    const double f = m_frequencies[i];
    const double pBin = frqToPitch(440.0, f);
    for (int s = from; s <= to; ++s) {
      CSpecPoint& p = m_samples[s][i];
      ampl[s - from] = p.amplCode;
      dev[s - from] = frqToPitch(440.0, f + decodeRange16(1, p.frqOffsetCode)) - pBin;
      // Everything is silenced first; accepted runs then restore their samples, so a sample
      // survives if at least one run containing it is accepted.
      p.amplCode = zeroLevelCode;
    }
    // A run of no samples keeps nothing: the range stays cleared.
    if (length < 1) continue;
    // A flag below 1 would walk backwards or stand still.
    const int step = useFrqFlags ? std::max(m_frqFlags[i], 1) : 1;
    // The last start still leaves room for a whole run: for samples 0..9, length 3 and step 2 it
    // is w = 5, covering 5, 7 and 9. A range too short for one run stays silent.
    for (int w = from; w <= to - (length - 1) * step; ++w) {
      bool accepted = true;
      if (maxDeviation != 0.0)
        for (int k = 0; k < length && accepted; ++k)
          if (std::abs(dev[w + k * step - from]) > maxDeviation) accepted = false;
      if (!accepted) continue;
      double mean = 0.0;
      // When this is skipped, mean remains 0.0 and the offset computed from it below is not
      // stored.
      if (maxSpread != 0.0 || setMeanPitch) {
        for (int k = 0; k < length; ++k) mean += dev[w + k * step - from];
        mean /= length;
      }
      if (maxSpread != 0.0)
        for (int k = 0; k < length && accepted; ++k)
          if (std::abs(dev[w + k * step - from] - mean) > maxSpread) accepted = false;
      if (!accepted) continue;
      // Converts the mean deviation back into a distance in Hz from the bin frequency, the form in
      // which offsets are stored. Where accepted runs overlap, the later run's offset replaces the
      // earlier one.
      const uint16_t offset = encodeRange16(1, pitchToFrq(440.0, mean + pBin) - f);
      for (int k = 0; k < length; ++k) {
        const int s = w + k * step;
        CSpecPoint& p = m_samples[s][i];
        p.amplCode = ampl[s - from];
        if (setMeanPitch) p.frqOffsetCode = offset;
      }
    }
  }
}
