/*
 * Finds one melody line per active melody voice and turns it into notes. A score per key and
 * sample feeds a best-path search; the path's levels are cut into segments by a threshold, and
 * calcMelTonePitch splits each segment into parts of steady pitch. Octave shift, velocity, rhythm
 * and chord role follow on the finished notes. The chord-based corrections read chords and
 * run.chordTrack, so these must be filled before. Positions count from nFirst until notes are
 * made, which hold absolute samples.
 */
#include "analysis/BeatList.h"
#include "analysis/CognNoteFields.h"
#include "analysis/RhythmQuantization.h"
#include "analysis/ScoreContent.h"
#include "analysis/ToneCognRun.h"
#include "framework/Error.h"
#include "framework/NumericHelpers.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

namespace {

// Weight of a pitch movement by its size in tenths of a semitone; larger
// movements take the last weight.
double movementWeight(int diff) {
  // Standing still counts little and a clear movement most: 0 gives 0.5, 3 to 9 tenths give 4.0,
  // 12 tenths up or down give 2.0, and 19 or more give 1.0.
  static const double table[20] = {0.5, 0.7, 3.0, 4.0, 4.0, 4.0, 4.0, 4.0, 4.0, 4.0,
                                   3.0, 3.0, 2.0, 2.0, 2.0, 2.0, 1.0, 1.0, 1.0, 1.0};
  return table[std::min(std::abs(diff), 19)];
}

// The most frequent value in v[from, to), the lower winning ties; count out.
int modeOf(const std::vector<int>& v, int from, int to, int& count) {
  // Equal values form runs once sorted, and a later run must be strictly longer to win. An empty
  // span gives -1 with count 0.
  std::vector<int> sorted(v.begin() + from, v.begin() + to);
  std::sort(sorted.begin(), sorted.end());
  int best = -1;
  count = 0;
  for (size_t i = 0; i < sorted.size();) {
    size_t j = i;
    while (j < sorted.size() && sorted[j] == sorted[i]) ++j;
    if (int(j - i) > count) {
      count = int(j - i);
      best = sorted[i];
    }
    i = j;
  }
  return best;
}

int countOf(const std::vector<int>& v, int from, int to, int value) {
  return int(std::count(v.begin() + from, v.begin() + to, value));
}

}  // namespace

// Marks the positions where the pitch holds still, splits where the steady pitch moves to another
// key, and lets each part vote for its semitone. Note and wave must cover the same samples, as one
// index serves both.
void CToneCogn::calcMelTonePitch(CRecogNote& note, std::vector<CRecogNote>& out, int minLen,
                                 int improve, const std::vector<int>& chordTrack) const {
  if (!note.hasWaveData) fatalError("CToneCogn::calcMelTonePitch - Input note has no wave");
  if (note.end - note.start + 1 < minLen)
    fatalError("CToneCogn::calcMelTonePitch - Invalid note size");
  if (note.waveStart != note.start || note.waveEnd != note.end ||
      int(note.wave.size()) != note.waveEnd - note.waveStart + 1)
    fatalError("CToneCogn::calcMelTonePitch - Invalid note wave size");
  const int len = note.end - note.start + 1;
  // Window lengths of the two steadiness tests. A minLen of 8 gives 15 and 8, a minLen of 50 gives
  // 30 and 30.
  const int W2 = std::clamp(minLen, 15, 30);
  const int W3 = std::min(minLen, 30);

  std::vector<double> pitch(len);
  for (int i = 0; i < len; ++i)
    pitch[i] = m_source->getFinePitch(std::min<int>(note.wave[i], numKeys * 10 - 1));
  // Eleven equal weights form a moving mean that evens out vibrato; the length must be odd for
  // filterVector.
  const std::vector<double> smooth = filterVector(pitch, std::vector<double>(11, 1.0));
  std::vector<int> rawKey(len), smoothKey(len);
  for (int i = 0; i < len; ++i) {
    rawKey[i] = roundToInt(pitch[i]);
    smoothKey[i] = roundToInt(smooth[i]);
  }

  // Number of starts from which a part of minLen still fits: length 100 and minLen 20 give 81.
  const int P = std::max(0, len - minLen + 1);
  std::vector<double> stable(P, -1.0);
  // Returns the distance between highest and lowest value of the span and hands out its mean.
  auto spanMean = [](const std::vector<double>& v, int from, int count, double& mean) {
    const auto [lo, hi] = std::minmax_element(v.begin() + from, v.begin() + from + count);
    double sum = 0.0;
    for (int j = from; j < from + count; ++j) sum += v[j];
    mean = sum / count;
    return *hi - *lo;
  };
  for (int i = 0; i < P; ++i) {
    double mean = 0.0;
    // The smoothed curve may vary by 1.05 semitones. The first test keeps the window inside the
    // note when W2 is longer than minLen.
    if (i < len - W2 + 1 && spanMean(smooth, i, W2, mean) <= 1.05) stable[i] = mean;
  }
  for (int i = 0; i < std::min(P, len - W3 + 1); ++i) {
    double mean = 0.0;
    // Second chance on the raw pitch with the tighter limit 0.65, just for positions the smoothed
    // curve left open.
    if (stable[i] == -1.0 && spanMean(pitch, i, W3, mean) <= 0.65) stable[i] = mean;
  }
  std::vector<int> stableKey(P, -1);
  for (int i = 0; i < P; ++i)
    if (stable[i] >= 0.0) stableKey[i] = roundToInt(stable[i]);

  std::vector<int> bounds = {0};
  int current = -1, last = 0;
  for (int i = 0; i < P; ++i) {
    if (stableKey[i] == current || stableKey[i] < 0) continue;
    // The first steady key sets no bound, so an unsteady beginning belongs to the first part.
    if (current < 0) {
      current = stableKey[i];
      continue;
    }
    // Keeps each part at least minLen long; the last one is as well, because i stays below P.
    if (i - last < minLen) continue;
    bool moved = false;
    // A mere change in rounding is not enough: 60.45 to 60.55 changes the key but not the note.
    // The mean must lie 0.55 away from an earlier one of this part.
    for (int j = last; j < i && !moved; ++j)
      moved = stable[j] >= 0.0 && std::abs(stable[i] - stable[j]) >= 0.55;
    if (moved) {
      bounds.push_back(i);
      current = stableKey[i];
      last = i;
    }
  }
  bounds.push_back(len);

  const int numParts = int(bounds.size()) - 1;
  std::vector<int> partPitch(numParts);
  for (int k = 0; k < numParts; ++k) {
    const int b0 = bounds[k], b1 = bounds[k + 1];
    int c1 = 0, c2 = 0;
    const int m1 = modeOf(smoothKey, b0, b1, c1);
    const int m2 = modeOf(rawKey, b0, b1, c2);
    // The curve with the clearer majority decides, the smoothed one on a tie.
    int p = c1 >= c2 ? m1 : m2;
    if (improve) {
      const int c = std::max(c1, c2);
      const int partLen = b1 - b0;
      // Just doubtful parts are corrected: shorter than 30 samples, or with a majority below 80
      // percent. Of 50 samples, 38 equal votes are too few, 40 are enough.
      if (partLen < 30 || c < roundToInt(partLen * 0.8)) {
        const int mid = note.start + (b0 + b1 - 1) / 2 - nFirst;
        const int chord = mid >= 0 && mid < int(chordTrack.size()) ? chordTrack[mid] : -1;
        if (chord >= 0 && chord < int(chords.size()) && !chords[chord].symbol.fitsScale(p)) {
          int best = p, bestCount = 0;
          // Moves to a semitone neighbour that fits the scale of the chord, but only if some
          // samples voted for it; otherwise p stays. On a tie the lower one wins.
          for (int cand : {p - 1, p + 1}) {
            if (cand < 21 || cand > 108 || !chords[chord].symbol.fitsScale(cand)) continue;
            const int count =
                std::max(countOf(smoothKey, b0, b1, cand), countOf(rawKey, b0, b1, cand));
            if (count > bestCount) {
              bestCount = count;
              best = cand;
            }
          }
          p = best;
        }
      }
    }
    partPitch[k] = p;
  }
  std::vector<int> joinedBounds = {0};
  std::vector<int> joinedPitch = {partPitch[0]};
  for (int k = 1; k < numParts; ++k) {
    // Neighbouring parts can end up on the same key after the vote or the correction and become
    // one note again.
    if (partPitch[k] == joinedPitch.back()) continue;
    joinedBounds.push_back(bounds[k]);
    joinedPitch.push_back(partPitch[k]);
  }
  joinedBounds.push_back(len);

  // Copied before the note is shortened, because the further parts cut their waves from the full
  // one.
  const CRecogNote whole = note;
  note.pitch = joinedPitch[0];
  chordRole(note) = 0;
  if (joinedPitch.size() > 1) {
    note.end = note.waveEnd = note.start + joinedBounds[1] - 1;
    note.wave.resize(joinedBounds[1]);
  }
  for (size_t k = 1; k < joinedPitch.size(); ++k) {
    CRecogNote part = whole;
    part.pitch = joinedPitch[k];
    chordRole(part) = 0;
    part.start = part.waveStart = whole.start + joinedBounds[k];
    part.end = part.waveEnd = whole.start + joinedBounds[k + 1] - 1;
    part.hasWaveData = 1;
    part.wave.assign(whole.wave.begin() + joinedBounds[k], whole.wave.begin() + joinedBounds[k + 1]);
    out.push_back(std::move(part));
  }
}

// Works per active melody voice and replaces the notes of its group. It searches over the range of
// the voice's pitch area, clipped to keys 21..108.
void CToneCogn::melodyPhase(Step2Run& run) {
  const int n = nLast - nFirst + 1;
  const int numVoices = run.params.getNumVoices();
  for (int v = 0; v < numVoices; ++v) {
    CToneCognVoice& voice = run.params.vVoices[v];
    if (voice.nType != CToneCognVoice::melody || !run.isActive(v)) continue;
    const CToneCognMelodyParams& mp = voice.melodySection;
    const CPitchAreaConfig& area = mp._pitchArea;
    const double thr = mp._dThr;
    const double period = m_source->getSamplePeriod();
    // Minimum length in samples, at least 1: 0.1 seconds at a period of 0.01 gives 10.
    const int minLen = std::max(1, period > 0.0 ? roundToInt(mp.dMinDur / period) : 1);
    const int a = std::clamp(area.a, 21, 108);
    const int d = std::clamp(area.d, 21, 108);
    const int m = d - a + 1;
    if (m <= 0) continue;
    std::vector<double> weight(m);
    for (int i = 0; i < m; ++i) weight[i] = area.getWeight(a + i);

    std::vector<float> score(size_t(m) * n);
    for (int t = 0; t < n; ++t) {
      double acc = 0.0;
      // Runs from the top key down, because acc gathers the levels of the keys above the current
      // one.
      for (int i = m - 1; i >= 0; --i) {
        const int k = a + i - 21;
        float& sc = score[size_t(i) * n + t];
        // A key that is not the strongest among its neighbours gets a penalty scaled by the
        // sample's norm, which keeps the path on the peaks.
        if (getStrongestNeighbour(t, k, nullptr, nullptr) != k) {
          sc = sampleNorm[t] * -0.8f;
        } else {
          double f = 1.0;
          if (mp.bPreferSinging) {
            // The first sample has no predecessor to measure a movement against.
            if (t == 0) {
              f = 0.0;
            } else {
              const int j = getStrongestNeighbour(t - 1, k, nullptr, nullptr);
              f = movementWeight(getFineCode(t, k) - getFineCode(t - 1, j));
            }
          }
          double lv = keyAmpl[k][t];
          // Higher keys mask lower ones. A top key of level 10 leaves acc = 9.5, so a level of 12
          // just below it counts as 2.5.
          if (mp.bPreferHigh) lv = std::max(0.0, lv - acc);
          sc = float(f * weight[i] * lv);
        }
        if (mp.bPreferHigh) acc = (acc + keyAmpl[k][t]) * 0.95;
      }
    }

    // Best sum of scores per key and sample, with the way back stored beside it. The first column
    // stays 0, so the path may start on any key at no cost.
    std::vector<float> dp(size_t(m) * n, 0.0f);
    std::vector<int16_t> back(size_t(m) * n, 0);
    for (int t = 1; t < n; ++t) {
      for (int i = 0; i < m; ++i) {
        float best = -FLT_MAX;
        int from = i;
        // The path moves at most one semitone per sample. The same key is tried first and wins
        // ties, which avoids needless steps.
        for (int j : {i, i - 1, i + 1}) {
          if (j < 0 || j >= m) continue;
          const float sum = dp[size_t(j) * n + t - 1] + score[size_t(i) * n + t];
          if (sum > best) {
            best = sum;
            from = j;
          }
        }
        dp[size_t(i) * n + t] = best;
        back[size_t(i) * n + t] = int16_t(from);
      }
    }
    std::vector<int> path(n);
    int iEnd = 0;
    for (int i = 1; i < m; ++i)
      if (dp[size_t(i) * n + n - 1] > dp[size_t(iEnd) * n + n - 1]) iEnd = i;
    // Follows the stored steps back from the best last key; path holds table keys 0..87, not MIDI
    // keys.
    for (int t = n - 1; t >= 0; --t) {
      path[t] = a + iEnd - 21;
      if (t > 0) iEnd = back[size_t(iEnd) * n + t];
    }
    // These tables hold a value per key and sample, so their memory is given back before the work
    // goes on.
    score.clear();
    score.shrink_to_fit();
    dp.clear();
    dp.shrink_to_fit();
    back.clear();
    back.shrink_to_fit();

    std::vector<int> fine(n);
    std::vector<double> amp(n);
    for (int t = 0; t < n; ++t) {
      fine[t] = getFineCode(t, path[t]);
      amp[t] = keyAmpl[path[t]][t];
    }
    // The singing preference changes amp below, while the velocity has to come from the measured
    // levels.
    const std::vector<double> origAmp = amp;

    if (mp.bPreferSinging) {
      std::vector<double> factor(n);
      int track[29];
      for (int t = 0; t < n; ++t) {
        int keyAt[29];
        // Follows the pitch 14 samples to each side of t, from key to strongest neighbouring key.
        // Past an end of the range the last value is repeated.
        keyAt[14] = path[t];
        track[14] = fine[t];
        for (int e = 13; e >= 0; --e) {
          const int s = t - (14 - e);
          if (s < 0) {
            keyAt[e] = keyAt[e + 1];
            track[e] = track[e + 1];
          } else {
            keyAt[e] = getStrongestNeighbour(s, keyAt[e + 1], nullptr, nullptr);
            track[e] = getFineCode(s, keyAt[e]);
          }
        }
        for (int e = 15; e < 29; ++e) {
          const int s = t + (e - 14);
          if (s >= n) {
            keyAt[e] = keyAt[e - 1];
            track[e] = track[e - 1];
          } else {
            keyAt[e] = getStrongestNeighbour(s, keyAt[e - 1], nullptr, nullptr);
            track[e] = getFineCode(s, keyAt[e]);
          }
        }
        double bestVar = DBL_MAX;
        // Three windows of 15 samples, all containing t: before, around and after it. The smallest
        // variance counts, so a jump on one side alone does not pass for a singing movement.
        for (int w0 : {0, 7, 14}) {
          double mean = 0.0;
          for (int e = w0; e < w0 + 15; ++e) mean += track[e];
          mean /= 15.0;
          double var = 0.0;
          for (int e = w0; e < w0 + 15; ++e) var += (track[e] - mean) * (track[e] - mean);
          bestVar = std::min(bestVar, var);
        }
        // Deviation in semitones; from 0.3 on the factor is full. 0.15 gives 0.5 and squared 0.25,
        // so steady tones lose most of their level.
        const double dev = std::sqrt(bestVar / 15.0) * 0.1;
        const double f = std::min(1.0, dev * 3.3333333333333335);
        factor[t] = f * f;
      }
      for (int t = 0; t < n; ++t) amp[t] *= factor[t];
      // Slow ramps that favour long singing passages: 500 loud samples lead from 0 to 1, 200 soft
      // ones back to 0. The larger of both directions counts, so the beginning of a passage is not
      // lost.
      std::vector<double> fwd(n), bwd(n);
      double x = 0.0;
      for (int t = 0; t < n; ++t) {
        x = std::clamp(x + (amp[t] >= thr ? 0.002 : -0.005), 0.0, 1.0);
        fwd[t] = x;
      }
      x = 0.0;
      for (int t = n - 1; t >= 0; --t) {
        x = std::clamp(x + (amp[t] >= thr ? 0.002 : -0.005), 0.0, 1.0);
        bwd[t] = x;
      }
      for (int t = 0; t < n; ++t) amp[t] *= std::max(fwd[t], bwd[t]);
    }

    std::vector<std::pair<int, int>> segments;
    for (int t = 0; t < n;) {
      if (amp[t] < thr) {
        ++t;
        continue;
      }
      int e = t;
      while (e + 1 < n && amp[e + 1] >= thr) ++e;
      const int s = t;
      t = e + 1;
      // Short runs are dropped before joining, so they neither become notes nor lengthen one.
      if (e - s + 1 < minLen) continue;
      if (!segments.empty()) {
        const int e0 = segments.back().second;
        // A gap is bridged when its pitch stays within 10 steps, one semitone, of the mean of its
        // edges. Edges 400 and 404 allow 392..412. Without the singing preference the gap must
        // also keep half the threshold.
        const int mid = (fine[s] + fine[e0]) / 2;
        bool join = true;
        for (int g = e0 + 1; g < s && join; ++g)
          join = std::abs(fine[g] - mid) <= 10 && (mp.bPreferSinging || amp[g] >= thr * 0.5);
        if (join) {
          segments.back().second = e;
          continue;
        }
      }
      segments.emplace_back(s, e);
    }

    std::vector<CRecogNote>& notes = voiceNotes[run.group[v]];
    notes.clear();
    for (const auto& [s, e] : segments) {
      CRecogNote note;
      note.start = note.waveStart = s + nFirst;
      note.end = note.waveEnd = e + nFirst;
      note.velocity = 80;
      note.hasWaveData = 1;
      note.wave.assign(fine.begin() + s, fine.begin() + e + 1);
      std::vector<CRecogNote> parts;
      // Segments are at least minLen long and the wave was cut to match, as the callee demands.
      calcMelTonePitch(note, parts, minLen, mp.bImproveUnclean, run.chordTrack);
      notes.push_back(std::move(note));
      for (CRecogNote& part : parts) {
        part.velocity = 80;
        notes.push_back(std::move(part));
      }
    }

    const int o = area.shift;
    for (CRecogNote& note : notes) {
      // Shifts by octaves and stops at the end of the keyboard: pitch 90 with shift 2 becomes 102,
      // since 114 is too high. The wave keeps the sounding pitch.
      for (int j = 0; j < std::abs(o); ++j) {
        const int moved = note.pitch + (o > 0 ? 12 : -12);
        if (moved < 21 || moved > 108) break;
        note.pitch = moved;
      }
      double sum = 0.0;
      for (int s = note.waveStart; s <= note.waveEnd; ++s) sum += origAmp[s - nFirst];
      // Replaces the provisional 80 by a velocity from the mean measured level over the part.
      note.velocity = calcVelocity(voice, sum / (note.waveEnd - note.waveStart + 1));
    }

    // Rhythm: only when the beat list covers the bars of the range.
    if (notes.empty() || run.endBeat <= run.firstBarBeat) continue;
    const int barSample = beatList->beats[run.firstBarBeat].sample;
    const int lastTimed = barSample + int(run.sampleTimes.size()) - 1;
    std::vector<int32_t> starts, ends;
    for (const CRecogNote& note : notes) {
      // Sample times exist just for barSample..lastTimed, so both ends are clamped to that span.
      // Ends are exclusive here, hence the + 1.
      starts.push_back(std::clamp(note.start, barSample, lastTimed));
      ends.push_back(std::clamp(note.end + 1, barSample, lastTimed));
    }
    std::vector<double> startTimes, endTimes;
    getToneRhythmTimes(starts, ends, barSample, run.sampleTimes, startTimes, endTimes);
    std::vector<CFraction> Q, E;
    quantizeToneRhythmTimes(*beatList, run.firstBarBeat, run.endBeat, starts, ends, startTimes,
                            endTimes, std::vector<CToneNote*>(notes.size(), nullptr), timeSig,
                            voice.getNoteDisplayConf(), period, Q, E);
    for (size_t i = 0; i < notes.size(); ++i) {
      CRecogNote& note = notes[i];
      const int qs = std::clamp(
          beatList->getSampleOfBeatPos(run.firstBarBeat, Q[i].toDouble(), timeSig), nFirst, nLast);
      // The end turns inclusive again by - 1 and is never below qs, so a note keeps at least one
      // sample.
      const int qe = std::clamp(
          beatList->getSampleOfBeatPos(run.firstBarBeat, E[i].toDouble(), timeSig) - 1, qs, nLast);
      // The chord is looked up at the quantized start, so a note played slightly early takes its
      // role from the chord it belongs to.
      const int chord = run.chordTrack[qs - nFirst];
      if (chord >= 0) chordRole(note) = chords[chord].symbol.getToneRole(key.fifths, note.pitch);
      // The quantized limits go into fields of their own; start and end keep the played timing.
      if (mp.nPlayMode == 3) {
        quantFlag(note) = 1;
        quantStart(note) = qs;
        quantEnd(note) = qe;
      }
    }
  }
}
