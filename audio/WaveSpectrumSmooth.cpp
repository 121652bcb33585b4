// Smoothed amplitude profiles of spectrum samples and their division into
// groups around the local maxima.
#include "audio/FFT.h"
#include "audio/PitchMath.h"
#include "audio/ThreadObjectCache.h"
#include "audio/WaveSpectrum.h"
#include "framework/Error.h"
#include "framework/FastMath.h"

#include <algorithm>
#include <cmath>

namespace {

// Working lists of splitAmplInGroups, leased from a cache so that repeated calls can reuse their
// memory. They may arrive with old contents, so the user must reset both.
struct CGroupScratch {
  std::vector<int> peaks;
  std::vector<int> bounds;
};

CThreadObjectCache<CGroupScratch>& groupScratchCache() {
  static CThreadObjectCache<CGroupScratch> cache(60);
  return cache;
}

// Equal neighbouring values alternate between v and v + 1e-9, so every
// plateau yields a strict local maximum.
void breakPlateaus(std::vector<double>& out, int first) {
  const int n = static_cast<int>(out.size());
  // Each value is compared with its already changed predecessor: four times 0.5 becomes 0.5,
  // 0.500000001, 0.5, 0.500000001. Zeros are left alone, so silence forms no peaks.
  for (int i = first + 1; i < n; ++i)
    if (out[i] != 0.0 && out[i - 1] != 0.0 && out[i] == out[i - 1]) out[i] += 1e-9;
}

// 1 when index 0 is a DC bin, which profiles and groups leave out.
int firstProfileIndex(const CWaveSpectrum& spec) {
  return spec.getFrqCount() > 0 && spec.getFrq(0) == 0.0 ? 1 : 0;
}

}  // namespace

void CWaveSpectrum::getSmoothedAmpl(const CSpecSample& sample0, int halfWidth,
                                    std::vector<double>& out, const CSpecSample* sample1) const {
  const int n = getFrqCount();
  if (sample0.getSize() != n) fatalError("CWaveSpectrum::getSmoothedAmpl - Invalid sample size");
  if (sample1 && sample1->getSize() != n)
    fatalError("CWaveSpectrum::getSmoothedAmpl - Invalid chan1-sample size");

  std::vector<double> ampl(n);
  for (int i = 0; i < n; ++i) {
    ampl[i] = levelValues[sample0[i].amplCode];
    if (sample1) ampl[i] = (ampl[i] + levelValues[(*sample1)[i].amplCode]) * 0.5;
  }
  out.assign(n, 0.0);
  const int first = firstProfileIndex(*this);
  if (first == 1) out[0] = ampl[0];

  const int h = std::max(halfWidth, 0);
  if (h == 0) {
    for (int i = first; i < n; ++i) out[i] = ampl[i];
  } else if (n - first < 2 * h + 1) {
    return;  // too few bins for the kernel: all zero
  } else {
    std::vector<double> kernel(2 * h + 1);
    double kernelSum = 0.0;
    for (int j = -h; j <= h; ++j) {
      // A triangle: for h = 2 the weights 1/3, 2/3, 1, 2/3, 1/3 sum to 3 and become 1/9, 2/9, 3/9,
      // 2/9, 1/9.
      kernel[j + h] = 1.0 - std::abs(j) / static_cast<double>(h + 1);
      kernelSum += kernel[j + h];
    }
    for (double& w : kernel) w /= kernelSum;
    // Bins without a full kernel are skipped, so the h bins at either end stay zero. With n 513,
    // first 1 and h 2 the loop covers 3 to 510.
    for (int i = first + h; i <= n - 1 - h; ++i) {
      double sum = 0.0;
      for (int j = -h; j <= h; ++j) sum += ampl[i + j] * kernel[j + h];
      out[i] = sum;
    }
  }
  breakPlateaus(out, first);
}

// Finds for each bin how many bins above it lie within the interval. j moves only upwards, which
// needs ascending frequencies and makes this a single pass. With bins 10 Hz apart and factor 1.1,
// bin 25 reaches 275 Hz, so j is 27 and the width 2.
void CWaveSpectrum::getPitchHalfWidths(double semitones, std::vector<int>& out) const {
  const int n = getFrqCount();
  out.assign(n, 0);
  const int first = firstProfileIndex(*this);
  const double factor = semitonesToFrqFactor(semitones);
  int j = first;
  for (int i = first; i < n; ++i) {
    const double upper = getFrq(i) * factor;
    while (j < n - 1 && getFrq(j + 1) <= upper) ++j;
    out[i] = j - i;
    // Near the top j stops at the last bin and j - i would shrink. Holding the maximum keeps the
    // widths from falling, which lets getSmoothedAmplByPitch build each window once.
    if (i > first) out[i] = std::max(out[i], out[i - 1]);
  }
}

void CWaveSpectrum::getSmoothedAmplByPitch(int sampleIndex, double semitones, int windowType,
                                           double windowParam, std::vector<double>& out) const {
  const int n = getFrqCount();
  const CSpecSample& sample = getSample(sampleIndex);

  out.assign(n, 0.0);
  if (n == 0) return;
  const int first = firstProfileIndex(*this);
  if (first == 1) out[0] = levelValues[sample[0].amplCode];

  std::vector<int> widths;
  getPitchHalfWidths(semitones, widths);
  // The widths never decrease with the index, so one window at a time is
  // enough.
  CDoubleVector window;
  int windowHalf = -1;
  for (int i = first; i < n; ++i) {
    const int h = widths[i];
    if (h != windowHalf) {
      window.resize(2 * h + 1, windowType, windowParam);
      window.normalizeSum();
      windowHalf = h;
    }
    // At the edges the window is cut to the available bins without rescaling its weights: at i =
    // first, jLo is 0.
    const int jLo = std::max(-h, first - i);
    const int jHi = std::min(h, n - 1 - i);
    double sum = 0.0;
    for (int j = jLo; j <= jHi; ++j) sum += levelValues[sample[i + j].amplCode] * window.get(j + h);
    out[i] = sum;
  }
  breakPlateaus(out, first);
}

void CWaveSpectrum::splitAmplInGroups(const std::vector<double>& ampl, std::vector<int>& peakOf,
                                      std::vector<int>* groupStart,
                                      std::vector<int>* groupEnd) const {
  const int n = getFrqCount();
  if (static_cast<int>(ampl.size()) != n)
    fatalError("CWaveSpectrum::splitAmplInGroups - Invalid vector length");
  peakOf.assign(n, 0);
  if (groupStart) groupStart->assign(n, 0);
  if (groupEnd) groupEnd->assign(n, 0);
  if (n == 0) return;
  const int first = firstProfileIndex(*this);

  const auto assign = [&](int from, int to, int peak, int start, int end) {
    for (int i = from; i <= to; ++i) {
      peakOf[i] = peak;
      if (groupStart) (*groupStart)[i] = start;
      if (groupEnd) (*groupEnd)[i] = end;
    }
  };

  CThreadObjectCache<CGroupScratch>::Lease scratch(groupScratchCache());
  std::vector<int>& peaks = scratch->peaks;
  std::vector<int>& bounds = scratch->bounds;
  peaks.clear();
  // Being strict on both sides, the test never yields adjacent peaks, so the boundary search below
  // has at least one bin between two of them. The first and last bins cannot be peaks.
  for (int i = first + 1; i <= n - 2; ++i)
    if (ampl[i - 1] < ampl[i] && ampl[i + 1] < ampl[i]) peaks.push_back(i);

  if (peaks.empty()) {
    // Without a peak all bins from first on form one group around the middle bin, which is 4 for n
    // = 9 and first = 1.
    assign(first, n - 1, (n - 1 + first) / 2, first, n - 1);
    return;
  }
  const int peakCount = static_cast<int>(peaks.size());
  bounds.assign(peakCount + 1, 0);
  bounds[0] = first;
  bounds[peakCount] = n - 1;
  for (int k = 1; k < peakCount; ++k) {
    int lowest = peaks[k - 1] + 1;
    // With 0.5, 0.2, 0.4 in bins 4 to 6 between peaks 3 and 7 the boundary is bin 5. That bin ends
    // up with peak 7, while groupEnd for the bins of peak 3 still says 5.
    for (int i = lowest + 1; i < peaks[k]; ++i)
      if (ampl[i] < ampl[lowest]) lowest = i;
    bounds[k] = lowest;
  }
  // A boundary bin is written twice and ends up in the later group.
  for (int k = 0; k < peakCount; ++k) assign(bounds[k], bounds[k + 1], peaks[k], bounds[k], bounds[k + 1]);
}
