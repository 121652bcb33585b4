/*
 * Turns bar lines fixed by the user into a list of beats with sample, beat number and bar, and
 * converts between samples and musical positions. Bar lines are first filtered into strictly
 * ascending order. They then go straight to the beat calculation, or the tracker first finds
 * further downbeats between and around them from the onset curve. Both ways end in calcFromLines,
 * which spaces beats evenly between lines and extends them over the whole recording. The lookups
 * need the ascending list this produces.
 */
#include "analysis/BeatList.h"

#include "analysis/model/TimeSignature.h"
#include "framework/Error.h"
#include "framework/NumericHelpers.h"
#include "platform/Archive.h"

#include <algorithm>

void CFixedBarLine::serialize(CArchive& ar) {
  int32_t version = 1;
  ar.io(version);
  if (ar.IsStoring()) {
    ar << sample << beat << exact;
    return;
  }
  CFixedBarLine r;
  ar >> r.sample >> r.beat >> r.exact;
  *this = r;
}

// Returns the first beat at or after the sample, or -1 when all beats lie before it.
int CBeatList::findBeat(int sample) const {
  const auto it = std::lower_bound(beats.begin(), beats.end(), CBeatEntry{sample, 0, 0, 0},
                                   [](const CBeatEntry& a, const CBeatEntry& b) {
                                     return lessByPosition(a, b);
                                   });
  return it == beats.end() ? -1 : static_cast<int>(it - beats.begin());
}

double CBeatList::getBeatPos(int startBeat, int sample, const CTimeSignature& ts) const {
  const int count = getNumBeats();
  if (count < 2) return 0.0;
  int j = findBeat(sample);
  if (j < 0)
    j = count - 1;
  else if (beats[j].sample != sample)
    j -= 1;
  // Keeps j + 1 valid and lets samples outside the list be extrapolated from the first or last
  // interval. With beats at 0, 100, 200, start beat 0 and denominator 4, sample 150 gives 1.5 / 4
  // = 0.375, and sample 250 gives j = 1, f = 1.5 and 0.625.
  j = std::clamp(j, 0, count - 2);
  // In doubles: the sample may come from a file and lie far away.
  const double span = double(beats[j + 1].sample) - beats[j].sample;
  const double f = span == 0 ? 0.0 : (double(sample) - beats[j].sample) / span;
  return (j - startBeat + f) / ts.denominator;
}

int CBeatList::getSampleOfBeatPos(int startBeat, double position, const CTimeSignature& ts) const {
  const int count = getNumBeats();
  if (count == 0) return 0;
  // Unlike getBeatPos, this does not extrapolate: positions outside the list end at the first or
  // last beat. With beats at 0, 100, 200 and denominator 4, position 0.375 is x = 1.5 and gives
  // sample 150.
  const double x = std::clamp(position * ts.denominator + startBeat, 0.0, double(count - 1));
  const int i = static_cast<int>(x);
  if (i >= count - 1) return beats[count - 1].sample;
  return beats[i].sample + roundToInt((x - i) * (beats[i + 1].sample - beats[i].sample));
}

// Gives each sample from one beat to another, both included, its position in whole notes after
// fromBeat. With beats at 0, 4, 8 and denominator 4, the range 0 to 2 gives nine entries, with
// 0.125 at sample 2 and 0.5 at the end. An empty range gives a single 0, a beat outside the list
// an empty result.
void CBeatList::getSubdivisionSamples(int fromBeat, int toBeat, const CTimeSignature& ts,
                                      std::vector<double>& out) const {
  out.clear();
  if (fromBeat >= toBeat) {
    out.push_back(0.0);
    return;
  }
  if (fromBeat < 0 || toBeat >= getNumBeats()) return;
  const int first = beats[fromBeat].sample;
  out.assign(static_cast<size_t>(std::max(0, beats[toBeat].sample - first)) + 1, 0.0);
  for (int b = fromBeat; b < toBeat; ++b) {
    const int s0 = beats[b].sample;
    const int s1 = beats[b + 1].sample;
    for (int s = s0; s < s1; ++s)
      out[s - first] = (b - fromBeat + double(s - s0) / (s1 - s0)) / ts.denominator;
  }
  // The loop stops before the sample of toBeat, so the last entry is set here.
  out.back() = double(toBeat - fromBeat) / ts.denominator;
}

bool CBeatList::isUsableTimeSignature(const CTimeSignature& ts) {
  return ts.numerator >= 1 && ts.numerator <= 32 && isPowerOf(2, ts.denominator);
}

bool CBeatList::filterFixedBarLines(int sampleCount, const CTimeSignature& ts,
                                    const std::vector<CFixedBarLine>& lines,
                                    std::vector<CFixedBarLine>& accepted) {
  accepted.clear();
  // Without a usable time signature no line is accepted, and the result is true only if there was
  // none to drop.
  if (!isUsableTimeSignature(ts)) return lines.empty();
  for (const CFixedBarLine& l : lines) {
    if (l.sample < 0 || l.sample >= sampleCount || l.beat < 0 || l.beat >= ts.numerator) continue;
    // The earlier line in the list wins: samples 100, 50, 200 leave 100 and 200.
    if (!accepted.empty() && l.sample <= accepted.back().sample) continue;
    accepted.push_back(l);
  }
  return accepted.size() == lines.size();
}

void CBeatList::calcFromLines(int sampleCount, int n, const std::vector<BarLine>& lines,
                              bool addBars) {
  beats.clear();
  if (lines.size() < 2) return;
  int beat = lines[0].beat;
  int bar = 0;
  double lFirst = 0, lLast = 0, lPrev = 0;
  for (size_t i = 0; i + 1 < lines.size(); ++i) {
    const BarLine& a = lines[i];
    const BarLine& b = lines[i + 1];
    int k = b.beat - a.beat;
    // Beat numbers wrap at the bar: with n = 4, from beat 3 to beat 1 is 2 beats, and from 0 to 0
    // a whole bar.
    if (k <= 0) k += n;
    const int len = b.sample - a.sample;
    // A stretch much longer than the previous tempo suggests is taken to hold more whole bars.
    // With n = 4, 800 samples, a previous beat of 50 and k = 4, x is 12, so three bars are added
    // and k becomes 16. The first stretch has no tempo before it to compare with.
    if (addBars && i > 0 && !b.exact && lPrev > 0) {
      const double x = len / lPrev - k;
      k += n * std::max(0, roundToInt(x / n));
    }
    const double L = double(len) / k;
    if (i == 0) lFirst = L;
    lLast = lPrev = L;
    for (int j = 0; j < k; ++j) {
      // Each beat is rounded from the start of the stretch, so rounding errors do not add up.
      beats.push_back({a.sample + roundToInt(j * L), beat, (j == 0 && a.fixed) ? 1 : 0, bar});
      beat = (beat + 1) % n;
      if (beat == 0) ++bar;
    }
  }

  // Backwards to a bar line at or before sample 0. Both extensions need a
  // beat length above 0 to end; a stretch of length 0 would give none.
  const BarLine& first = lines.front();
  if (!(first.sample <= 0 && first.beat == 0) && lFirst > 0) {
    std::vector<CBeatEntry> front;
    int b = first.beat;
    int fbar = 0;
    for (int j = -1;; --j) {
      b = modPositive(b - 1, n);
      if (b == n - 1) --fbar;
      const int s = first.sample + roundToInt(j * lFirst);
      front.push_back({s, b, 0, fbar});
      // Stops only on a downbeat at or before sample 0, so the first bar is complete.
      if (!(s > 0 || b != 0)) break;
    }
    // The beats were collected going backwards and must be ascending in the list.
    std::reverse(front.begin(), front.end());
    beats.insert(beats.begin(), front.begin(), front.end());
  }

  const BarLine& last = lines.back();
  for (int j = 0;; ++j) {
    const int s = last.sample + roundToInt(j * lLast);
    beats.push_back({s, beat, (j == 0 && last.fixed) ? 1 : 0, bar});
    // Ends on a downbeat at or after the end of the recording. With no beat length, only the last
    // line itself is added.
    if ((s >= sampleCount && beat == 0) || lLast <= 0) break;
    beat = (beat + 1) % n;
    if (beat == 0) ++bar;
  }

  for (const CBeatEntry& e : beats)
    if (e.sample >= 0 && e.beat == 0) {
      // Makes the first downbeat at or after sample 0 the start of bar 0; bars before it become
      // negative. The shift is copied because the loop also changes e.bar itself.
      const int shift = e.bar;
      for (CBeatEntry& x : beats) x.bar -= shift;
      break;
    }
}

bool CBeatList::calcFromBarLines(int sampleCount, const CTimeSignature& ts,
                                 const std::vector<CFixedBarLine>& lines) {
  std::vector<CFixedBarLine> fixedLines;
  const bool allUsed = filterFixedBarLines(sampleCount, ts, lines, fixedLines);
  std::vector<BarLine> bl;
  for (const CFixedBarLine& f : fixedLines) bl.push_back({f.sample, f.beat, true, f.exact != 0});
  calcFromLines(sampleCount, ts.numerator, bl, true);
  return allUsed;
}

bool CBeatList::calcBeats(int sampleCount, const CTimeSignature& ts,
                          const std::vector<CFixedBarLine>& lines,
                          const std::vector<double>& onsets, double downbeatWeight,
                          BeatDistFunc distFunc, double maxRelativeChange,
                          double maxGlobalFactor, int maxBarLength) {
  // The tracker needs an onset value for every sample; with fewer, only the fixed lines are used.
  if (static_cast<int64_t>(onsets.size()) < sampleCount)
    return calcFromBarLines(sampleCount, ts, lines);
  std::vector<CFixedBarLine> F;
  const bool allUsed = filterFixedBarLines(sampleCount, ts, lines, F);
  beats.clear();
  if (F.size() < 2) return allUsed;

  const int n = ts.numerator;
  CBeatTrackParam par;
  par.timeNumerator = n;
  par.downbeatWeight = downbeatWeight;
  par.distFunc = distFunc;
  par.maxRelChange = maxRelativeChange;
  par.minRelChange = 1 / maxRelativeChange;
  par.maxGlobalFactor = maxGlobalFactor;
  par.minGlobalFactor = 1 / maxGlobalFactor;
  CBeatRecog recog;
  std::vector<int> T;
  std::vector<int> result;

  // Beat length before line i, from the line before it or the latest
  // tracked bar line after that.
  auto beatLengthBefore = [&](size_t i) {
    int r = F[i - 1].sample, rBeat = F[i - 1].beat;
    if (!T.empty() && T.back() > F[i - 1].sample) {
      r = T.back();
      rBeat = 0;
    }
    int k = F[i].beat - rBeat;
    if (k <= 0) k += n;
    return double(F[i].sample - r) / k;
  };

  const size_t last = F.size() - 1;
  // Looks for downbeats between line i and the next. The first stretch is left out, as no tempo is
  // known before it, and so is one whose end line is marked exact.
  for (size_t i = 1; i < last; ++i) {
    if (F[i + 1].exact) continue;
    const double L = beatLengthBefore(i);
    // Estimates the downbeat of the bar holding line i, and the one a bar earlier. With n = 4,
    // sample 1000, beat 1 and L = 100 they are 900 and 500. The minimum keeps b0 below b1, which
    // calcBeatTrack demands.
    const int b1 = F[i].sample - roundToInt(F[i].beat * L);
    const int b0 = std::min(F[i].sample - roundToInt((n + F[i].beat) * L), b1 - 1);
    CBeatTrackParam p = par;
    p.closedEnd = 1;
    p.closingBeat = F[i + 1].beat;
    calcBeatTrack(recog, b0, b1, F[i + 1].sample, p, onsets, maxBarLength, result);
    const size_t before = T.size();
    for (int r : result)
      if (r > F[i].sample) T.push_back(r);
    if (T.size() != before) continue;
    // When tracking adds nothing, whole bars are spread evenly as in calcFromLines. With n = 4,
    // both lines on beat 0, 800 samples and L = 50, m is 16 and downbeats go 200, 400 and 600
    // samples after the line.
    int k2 = F[i + 1].beat - F[i].beat;
    if (k2 <= 0) k2 += n;
    const int len = F[i + 1].sample - F[i].sample;
    const double x = len / L - k2;
    const int m = k2 + n * std::max(0, roundToInt(x / n));
    if (m <= k2) continue;
    for (int j = 0; j < m; ++j) {
      if ((F[i].beat + j) % n != 0) continue;
      const int s = F[i].sample + roundToInt(j * (double(len) / m));
      if (s > F[i].sample && s < F[i + 1].sample && (T.empty() || T.back() != s)) T.push_back(s);
    }
  }

  {
    // Tracks on from the last fixed line to the end of the recording, with no line to close on.
    const double L = beatLengthBefore(last);
    const int b1 = F[last].sample - roundToInt(F[last].beat * L);
    const int b0 = std::min(F[last].sample - roundToInt((n + F[last].beat) * L), b1 - 1);
    CBeatTrackParam p = par;
    p.closedEnd = 0;
    calcBeatTrack(recog, b0, b1, sampleCount - 1, p, onsets, maxBarLength, result);
    for (int r : result)
      if (r > F[last].sample) T.push_back(r);
  }

  {
    int r = F[1].sample, rBeat = F[1].beat;
    if (!T.empty() && T.front() < F[1].sample) {
      r = T.front();
      rBeat = 0;
    }
    int k = rBeat - F[0].beat;
    if (k <= 0) k += n;
    const double L = double(r - F[0].sample) / k;
    // Beats from the first line to the next downbeat, 3 for beat 1 of 4 and 0 for a downbeat.
    // Tracking then runs backwards from there to sample 0, so b0 is the later of the two bar
    // lines.
    const int u = modPositive(n - F[0].beat, n);
    const int b1 = F[0].sample + roundToInt(u * L);
    const int b0 = std::max(F[0].sample + roundToInt((u + n) * L), b1 + 1);
    CBeatTrackParam p = par;
    p.closedEnd = 0;
    calcBeatTrackRL(recog, b0, b1, 0, p, onsets, maxBarLength, result);
    std::vector<int> front;
    for (int x : result)
      if (x < F[0].sample) front.push_back(x);
    std::reverse(front.begin(), front.end());
    T.insert(T.begin(), front.begin(), front.end());
  }

  // Merges the two ascending lists, as calcFromLines needs its lines in order.
  std::vector<BarLine> merged;
  size_t ti = 0;
  for (const CFixedBarLine& f : F) {
    while (ti < T.size() && T[ti] <= f.sample) merged.push_back({T[ti++], 0, false, false});
    merged.push_back({f.sample, f.beat, true, f.exact != 0});
  }
  while (ti < T.size()) merged.push_back({T[ti++], 0, false, false});
  // The extra bars are already present as tracked lines, so none are to be added by tempo.
  calcFromLines(sampleCount, n, merged, false);
  return allUsed;
}

// Copies the window from barLine0 to endSample into an array that starts at 0, runs the tracker
// and shifts its results back. barLine0 may be negative; samples before the recording count as 0.
// With barLine0 = -50, a result of 150 becomes sample 100.
void CBeatList::calcBeatTrack(CBeatRecog& recog, int barLine0, int barLine1, int endSample,
                              const CBeatTrackParam& param, const std::vector<double>& onsets,
                              int maxBarLength, std::vector<int>& barLines) {
  const int64_t size = static_cast<int64_t>(onsets.size());
  if (size < 2) fatalError("CBeatList::calcBeatTrack - Invalid original sample count");
  if (endSample < 0 || endSample >= size) fatalError("CBeatList::calcBeatTrack - Invalid end sample");
  if (endSample < barLine1) fatalError("CBeatList::calcBeatTrack - Invalid barline-1");
  if (barLine1 <= barLine0) fatalError("CBeatList::calcBeatTrack - Invalid barline-0");
  CBeatTrackParam p = param;
  p.sampleCount = endSample - barLine0 + 1;
  p.firstBarLength = barLine1 - barLine0;
  std::vector<double> local(p.sampleCount);
  for (int i = 0; i < p.sampleCount; ++i) {
    const int64_t s = int64_t(barLine0) + i;
    local[i] = s < 0 ? 0.0 : onsets[s];
  }
  recog.trackBeatEff(p, local, maxBarLength, barLines);
  for (int& b : barLines) b += barLine0;
}

// Mirrors the window so that the same forward tracker works backwards in time: local index i is
// sample barLine0 - i, and samples past the end count as 0. With barLine0 = 900, a result of 400
// becomes sample 500. Ascending tracker results therefore come back descending, and calcBeats
// reverses them.
void CBeatList::calcBeatTrackRL(CBeatRecog& recog, int barLine0, int barLine1, int endSample,
                                const CBeatTrackParam& param, const std::vector<double>& onsets,
                                int maxBarLength, std::vector<int>& barLines) {
  const int64_t size = static_cast<int64_t>(onsets.size());
  if (size < 2) fatalError("CBeatList::calcBeatTrackRL - Invalid original sample count");
  if (endSample < 0 || endSample >= size)
    fatalError("CBeatList::calcBeatTrackRL - Invalid end sample");
  if (barLine1 < endSample) fatalError("CBeatList::calcBeatTrackRL - Invalid barline-1");
  if (barLine0 <= barLine1) fatalError("CBeatList::calcBeatTrackRL - Invalid barline-0");
  CBeatTrackParam p = param;
  p.sampleCount = barLine0 - endSample + 1;
  p.firstBarLength = barLine0 - barLine1;
  std::vector<double> local(p.sampleCount);
  for (int i = 0; i < p.sampleCount; ++i) {
    const int64_t s = int64_t(barLine0) - i;
    local[i] = s >= size ? 0.0 : onsets[s];
  }
  recog.trackBeatEff(p, local, maxBarLength, barLines);
  for (int& b : barLines) b = barLine0 - b;
}
