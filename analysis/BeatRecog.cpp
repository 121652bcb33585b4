/*
 * Finds bar lines in an onset curve by dynamic programming over pairs of bar line position and bar
 * length. trackBeat checks its arguments, fills a score table and a table of back pointers from
 * left to right, picks the best final state and walks back to the first bar line. distFunc1
 * supplies the default weight for a change of length between neighbouring bars. For long bars
 * trackBeatEff shrinks the curve first, runs trackBeat on it and then moves each result to the
 * strongest onset within its cell.
 */
#include "analysis/BeatRecog.h"

#include "framework/Error.h"
#include "framework/NumericHelpers.h"

#include <algorithm>
#include <cmath>

CBeatTrackParam::CBeatTrackParam() : distFunc(&CBeatRecog::distFunc1) {}

// Shrinking is measured on 1 / ratio, so speeding up and slowing down by the same factor weigh the
// same. With limits 1/1.1 and 1.1, a ratio of 1/1.05 gives d = -0.5 and 1.05 gives 0.5, both with
// weight of about 0.32; at the limits it drops to about 0.011.
double CBeatRecog::distFunc1(double ratio, double minRatio, double maxRatio) {
  // Written as a negated test so that a NaN ratio is rejected too.
  if (!(ratio >= minRatio && ratio <= maxRatio))
    fatalError("CBeatRecog::distFunc1 - x is out of range");
  // A ratio of exactly 1 keeps d = 0 and skips both divisions, which would be 0 / 0 when a limit
  // is itself 1.
  double d = 0;
  if (ratio < 1)
    d = (1 - 1 / ratio) / (1 / minRatio - 1);
  else if (ratio > 1)
    d = (ratio - 1) / (maxRatio - 1);
  return normalDensity(0, 1, 3 * d) / normalDensity(0, 1, 0);
}

// The score of a path is the sum over its bars of the length-change weight times the bar's onset
// score. Time and memory grow with sampleCount times the number of allowed bar lengths, which is
// why trackBeatEff limits the length of the first bar.
void CBeatRecog::trackBeat(const CBeatTrackParam& par, const std::vector<double>& o,
                           std::vector<int>& barLines) {
  const int N = par.sampleCount;
  const int B1 = par.firstBarLength;
  const int n = par.timeNumerator;
  if (N < 2) fatalError("CBeatRecog::trackBeat - Invalid sample count");
  if (B1 < 1 || B1 >= N) fatalError("CBeatRecog::trackBeat - Invalid barline-1-sample");
  if (par.closedEnd && (par.closingBeat < 0 || par.closingBeat >= n))
    fatalError("CBeatRecog::trackBeat - Invalid closed-beat");
  if (n < 1) fatalError("CBeatRecog::trackBeat - Invalid time numerator");
  if (static_cast<int64_t>(o.size()) != N)
    fatalError("CBeatRecog::trackBeat - Invalid onset-vector length");
  if (!(par.downbeatWeight >= 0)) fatalError("CBeatRecog::trackBeat - Invalid beat-1 weight factor");
  if (!(par.minRelChange > 0 && par.minRelChange <= 1))
    fatalError("CBeatRecog::trackBeat - Invalid min-dist-rel factor");
  if (!(par.maxRelChange >= 1)) fatalError("CBeatRecog::trackBeat - Invalid max-dist-rel factor");
  if (!(par.minGlobalFactor > 0 && par.minGlobalFactor <= 1))
    fatalError("CBeatRecog::trackBeat - Invalid min-dist-glo factor");
  if (!(par.maxGlobalFactor >= 1)) fatalError("CBeatRecog::trackBeat - Invalid max-dist-glo factor");

  barLines.clear();
  if (B1 == N - 1) return;

  // The global factors are at most 1 and at least 1, so B1 itself lies in pMin..pMax and the start
  // state below has a valid column.
  const int pMin = std::max(1, roundToInt(B1 * par.minGlobalFactor));
  const int pMax = roundToInt(B1 * par.maxGlobalFactor);
  const int K = pMax - pMin + 1;

  // Row i is the previous bar length, column j the new one, both counted from pMin.
  std::vector<double> W(static_cast<size_t>(K) * K, 0.0);
  for (int i = 0; i < K; ++i)
    for (int j = 0; j < K; ++j) {
      const double r = double(pMin + j) / double(pMin + i);
      if (r >= par.minRelChange && r <= par.maxRelChange)
        W[size_t(i) * K + j] = par.distFunc(r, par.minRelChange, par.maxRelChange);
    }

  // Row-major by position: S[s * K + j].
  std::vector<float> S(static_cast<size_t>(N) * K, -1.0f);
  // A negative score marks a state no path reaches. The only start is a bar line at B1 whose bar
  // began at 0, so every path begins with that first bar.
  std::vector<int32_t> back(static_cast<size_t>(N) * K, -1);
  S[size_t(B1) * K + (B1 - pMin)] = 0.0f;

  // Inner beat offsets depend on the length only.
  std::vector<int> inner(static_cast<size_t>(K) * std::max(0, n - 1));
  // For a bar of 12 samples and 4 beats the offsets are 3, 6 and 9.
  for (int j = 0; j < K; ++j)
    for (int k = 1; k < n; ++k)
      inner[size_t(j) * (n - 1) + (k - 1)] = roundToInt(double(k) * (pMin + j) / n);

  for (int s = B1 + pMin; s < N; ++s) {
    for (int j = 0; j < K; ++j) {
      const int p = pMin + j;
      const int q = s - p;
      // p grows with j, so all further lengths would start before sample 0 as well.
      if (q < 0) break;
      // Previous lengths whose ratio to p stays within the relative limits. For p = 45 and limits
      // 1/1.1 and 1.1 these are 41 to 49, before clipping to pMin..pMax.
      const int ppLo = std::max(pMin, static_cast<int>(std::ceil(p / par.maxRelChange)));
      const int ppHi = std::min(pMax, static_cast<int>(std::floor(p / par.minRelChange)));
      if (ppLo > ppHi) continue;
      const float* prev = &S[size_t(q) * K];
      bool any = false;
      for (int pp = ppLo; pp <= ppHi; ++pp)
        if (prev[pp - pMin] >= 0) {
          any = true;
          break;
        }
      if (!any) continue;
      double sum = 0;
      for (int k = 1; k < n; ++k) sum += o[q + inner[size_t(j) * (n - 1) + (k - 1)]];
      // The factor p lets a bar count in proportion to its length; otherwise paths with many short
      // bars would collect more onsets and win.
      const double e = p * (par.downbeatWeight * o[s] + sum);
      double best = -1;
      int bestPp = -1;
      for (int pp = ppLo; pp <= ppHi; ++pp) {
        const int i = pp - pMin;
        if (prev[i] < 0) continue;
        const double c = W[size_t(i) * K + j] * e + prev[i];
        if (c > best) {
          best = c;
          bestPp = pp;
        }
      }
      if (bestPp >= 0) {
        S[size_t(s) * K + j] = static_cast<float>(best);
        // Holds the start of the bar before this one, two bar lines back from s; the bar line at q
        // already follows from s and j.
        back[size_t(s) * K + j] = q - bestPp;
      }
    }
  }

  // Starting at 0 with a strict comparison means a path needs a positive score, so a curve without
  // onsets yields no bar lines.
  double best = 0;
  int bestS = -1, bestJ = -1;
  // The last bar line must lie so near the end that a bar of the greatest length would reach
  // beyond it.
  const int sLow = std::max(B1 + pMin, N - pMax);
  if (!par.closedEnd) {
    for (int s = N - 1; s >= sLow; --s)
      for (int j = 0; j < K; ++j)
        if (S[size_t(s) * K + j] > best) {
          best = S[size_t(s) * K + j];
          bestS = s;
          bestJ = j;
        }
  } else if (par.closingBeat == 0) {
    // The end is itself a bar line, so only paths that finish exactly there count.
    const int s = N - 1;
    for (int j = 0; j < K; ++j)
      if (S[size_t(s) * K + j] > best) {
        best = S[size_t(s) * K + j];
        bestS = s;
        bestJ = j;
      }
  } else {
    for (int s = N - 2; s >= sLow; --s) {
      // The rest after s holds closingBeat beats, which fixes the tempo and thus the length the
      // last full bar must have. With 4 beats per bar, closing beat 2 and 20 samples left, that is
      // 20 / 2 * 4 = 40.
      const int j = roundToInt(double(N - 1 - s) / par.closingBeat * n) - pMin;
      if (j < 0 || j >= K) continue;
      if (S[size_t(s) * K + j] > best) {
        best = S[size_t(s) * K + j];
        bestS = s;
        bestJ = j;
      }
    }
  }
  if (bestS < 0) return;

  int current = bestS;
  int previous = bestS - (pMin + bestJ);
  barLines.push_back(current);
  while (previous != B1) {
    // A path with a score always leads back to B1; the guard keeps a broken
    // chain from running away.
    if (previous < B1 || current - previous - pMin < 0 || current - previous - pMin >= K) break;
    barLines.push_back(previous);
    const int before = back[size_t(current) * K + (current - previous - pMin)];
    current = previous;
    previous = before;
  }
  std::reverse(barLines.begin(), barLines.end());
  // The caller already knows the closing bar line, so it is not part of the result.
  if (par.closedEnd && !barLines.empty() && barLines.back() == N - 1) barLines.pop_back();
}

void CBeatRecog::trackBeatEff(const CBeatTrackParam& par, const std::vector<double>& o,
                              int maxBarLength, std::vector<int>& barLines) {
  const int N = par.sampleCount;
  const int B1 = par.firstBarLength;
  if (N < 2) fatalError("CBeatRecog::trackBeatEff - Invalid sample count");
  if (B1 < 1 || B1 >= N) fatalError("CBeatRecog::trackBeatEff - Invalid barline-1-sample");
  if (static_cast<int64_t>(o.size()) != N)
    fatalError("CBeatRecog::trackBeatEff - Invalid onset-vector length");
  maxBarLength = std::max(1, maxBarLength);
  if (B1 <= maxBarLength) {
    trackBeat(par, o, barLines);
    return;
  }
  // Smallest step that makes the first bar short enough: 1000 samples with a limit of 300 give
  // 500, 333, then 250, so f = 4.
  int f = 2;
  while (B1 / f > maxBarLength) ++f;
  // Rounded up, so the final partial cell is kept, sample N - 1 falls into the last cell and B1 /
  // f stays below nc as trackBeat demands.
  const int nc = (N + f - 1) / f;
  std::vector<double> coarse(nc, 0.0);
  // The maximum keeps a single sharp onset at full height, where a mean would flatten it.
  for (int i = 0; i < N; ++i) coarse[i / f] = std::max(coarse[i / f], o[i]);
  CBeatTrackParam cp = par;
  cp.sampleCount = nc;
  cp.firstBarLength = B1 / f;
  std::vector<int> coarseLines;
  trackBeat(cp, coarse, coarseLines);
  barLines.clear();
  for (int b : coarseLines) {
    // Cells do not overlap, so the refined positions stay strictly ascending. Equal onsets keep
    // the earliest sample.
    const int lo = b * f;
    const int hi = std::min(b * f + f - 1, N - 1);
    int bestPos = lo;
    for (int x = lo + 1; x <= hi; ++x)
      if (o[x] > o[bestPos]) bestPos = x;
    barLines.push_back(bestPos);
  }
}
