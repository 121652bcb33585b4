/*
 * Finds notes in per-semitone level and onset arrays and writes them to the tone table.
 * toneRecog_step2 walks through time with one possible open note per semitone, collects candidates
 * in recogCands sorted by start, then filters and aligns them. toneRecog_step3 turns the surviving
 * candidates into table tones, so it must run after step 2. Both rely on the analysis arrays being
 * filled for the samples recogFirst to recogLast; array indices count from recogFirst, while
 * candidates hold absolute sample numbers.
 */
#include "recognition/ToneRecog.h"

#include <algorithm>
#include <cstdlib>

#include "audio/Interpolator.h"
#include "framework/BackgrWorkProt.h"
#include "framework/Error.h"
#include "framework/FastMath.h"
#include "framework/NumericHelpers.h"
#include "recognition/ToneExtractParam.h"
#include "recognition/ToneTable.h"

namespace {

// Semitone index p stands for MIDI pitch 21 + p, so the range is 21 to 108, that of a piano.
constexpr int kNumSemitones = 88;
constexpr int kLowestPitch = 21;
// A re-attack closer to the tone's start than this continues the tone.
constexpr int kMinReattackDistance = 10;

// The pitch equaliser's weight per semitone; 1.0 everywhere when its nodes
// cannot form an interpolation (no nodes, unequal arrays, pitches not
// strictly ascending), which a record made in code may hold.
std::vector<double> calcPitchWeights(const CToneExtractParam& params) {
  std::vector<double> weights(kNumSemitones, 1.0);
  const auto& pitches = params.pitchEqPitches;
  const auto& values = params.pitchEqWeights;
  if (pitches.empty() || pitches.size() != values.size()) return weights;
  for (size_t i = 1; i < pitches.size(); ++i)
    if (pitches[i] <= pitches[i - 1]) return weights;
  CInterLinExt eq;
  eq.init(std::vector<double>(pitches.begin(), pitches.end()),
          std::vector<double>(values.begin(), values.end()));
  for (int p = 0; p < kNumSemitones; ++p) weights[p] = eq.eval(kLowestPitch + p);
  return weights;
}

int minLengthSamples(const CToneExtractParam& params, double period) {
  // At least one sample, however short the duration. A minimum of 0.05 at a period of 0.01 gives 5
  // samples.
  return std::max(roundToInt(params.minDuration / period), 1);
}

double candLevel(const CRecogCand& c) { return decodeLevel(c.meanLevelCode); }

}  // namespace

// Measures the range start to end, both inclusive, and builds a candidate if it is long, loud and
// important enough. On false, out is left untouched.
bool CToneRecog::makeRecogNote(const CToneExtractParam& params, int start, int end, int p,
                               CRecogCand& out) const {
  const double period = m_samplePeriod;
  if (end - start + 1 < minLengthSamples(params, period)) return false;
  const int first = start - recogFirst;
  const int last = end - recogFirst;
  // With recogFirst = 100, a note from 110 to 119 uses indices 10 to 19; the + 1 makes the
  // iterator range include the last. Velocity comes from levelSums, the mean level from
  // minLevelSums.
  std::vector<double> levels(levelSums[p].begin() + first, levelSums[p].begin() + last + 1);
  const int velocity = calcMidiVelocity(params, levels);
  if (velocity < params.minVelocity) return false;
  double mean = 0.0;
  for (int t = first; t <= last; ++t) mean += minLevelSums[p][t];
  mean /= (last - first + 1);
  const double importance = velocity * pitchWeights[p] * period * mean * 1000.0;
  if (importance < params.importanceFilter) return false;

  out = CRecogCand();
  out.start = start;
  out.end = end;
  out.pitch = kLowestPitch + p;
  out.velocity = velocity;
  out.work[0] = 0;
  out.meanLevelCode = encodeLevel(mean);
  out.deleted = 0;
  return true;
}

void CToneRecog::addRecogNote(const CToneExtractParam& params, int start, int end, int p) {
  CRecogCand cand;
  if (!makeRecogNote(params, start, end, p, cand)) return;
  // Notes are found in the order they end, so each is inserted by its start. The filter and the
  // alignment stop their searches early and depend on this order. Among equal starts the new one
  // goes first.
  auto pos = std::find_if(recogCands.begin(), recogCands.end(),
                          [&](const CRecogCand& c) { return c.start >= start; });
  recogCands.insert(pos, std::move(cand));
}

void CToneRecog::filterRecogNotes(const CToneExtractParam& params) {
  const int count = static_cast<int>(recogCands.size());
  // Marks are collected first and applied at the end, so a note that is itself about to go can
  // still remove another, and the outcome does not depend on the order of the pairs.
  std::vector<char> marked(count, 0);

  // Scans the later partners of each candidate at the given pitch distance
  // while their ranges overlap; judge marks one of a pair.
  auto scan = [&](int distance, auto judge) {
    for (int i = 0; i < count; ++i) {
      const CRecogCand& a = recogCands[i];
      if (a.deleted) continue;
      for (int j = i + 1; j < count; ++j) {
        const CRecogCand& b = recogCands[j];
        if (b.deleted || std::abs(b.pitch - a.pitch) != distance) continue;
        int r1 = 0, r2 = 0;
        intersectRanges(a.start, a.end, b.start, b.end, &r1, &r2);
        // An empty intersection means b starts after a ends; later candidates start no earlier, so
        // the search can stop.
        if (r1 > r2) break;
        judge(i, j);
      }
    }
  };

  if (params.octaveFilterOn) {
    const int window = roundToInt(params.octaveStartWindow / m_samplePeriod);
    scan(12, [&](int i, int j) {
      const int high = recogCands[i].pitch > recogCands[j].pitch ? i : j;
      const int low = high == i ? j : i;
      const CRecogCand& h = recogCands[high];
      const CRecogCand& d = recogCands[low];
      // Just the upper note of an octave can be removed. With a ratio of 0.5, a high note at 0.2
      // over a low one at 0.5 goes, since 0.2 < 0.25, provided their starts are closer than the
      // window.
      if (candLevel(h) < candLevel(d) * params.octaveLevelRatio &&
          std::abs(d.start - h.start) < window)
        marked[high] = 1;
    });
  }
  if (params.semitoneFilterOn) {
    const int window = roundToInt(params.semitoneStartWindow / m_samplePeriod);
    scan(1, [&](int i, int j) {
      // For semitones the quieter note goes, whichever is higher.
      const int quiet = candLevel(recogCands[i]) < candLevel(recogCands[j]) ? i : j;
      const int loud = quiet == i ? j : i;
      const CRecogCand& q = recogCands[quiet];
      const CRecogCand& l = recogCands[loud];
      if (candLevel(q) < candLevel(l) * params.semitoneLevelRatio &&
          std::abs(l.start - q.start) < window)
        marked[quiet] = 1;
    });
  }
  for (int i = 0; i < count; ++i)
    if (marked[i]) recogCands[i].deleted = 1;
}

// Gives notes that start close together one common start. Returns true if a group was formed,
// which tells step 2 to filter again.
bool CToneRecog::alignRecogNoteStarts(const CToneExtractParam& params) {
  if (recogCands.empty() || !params.alignStartsOn) return false;
  const int minLen = minLengthSamples(params, m_samplePeriod);
  const int window = roundToInt(params.alignStartsWindow / m_samplePeriod);
  const int count = static_cast<int>(recogCands.size());
  bool changed = false;

  std::vector<int> group;
  for (int i = 0; i < count;) {
    if (recogCands[i].deleted) {
      ++i;
      continue;
    }
    group.assign(1, i);
    // The window is measured from the first note of the group, so a long run of close starts
    // cannot chain into one group.
    const int limit = recogCands[i].start + window;
    int j = i + 1;
    for (; j < count; ++j) {
      if (recogCands[j].deleted) continue;
      if (recogCands[j].start > limit) break;
      group.push_back(j);
    }
    if (group.size() < 2) {
      ++i;
      continue;
    }
    double sum = 0.0;
    for (int g : group) sum += recogCands[g].start;
    // Starts 100, 102 and 105 give 102. Order by start is kept, as the mean stays within the
    // group's window and the next note begins after it.
    const int common = roundToInt(sum / static_cast<double>(group.size()));
    for (int g : group) {
      CRecogCand& c = recogCands[g];
      // A later start shortens the note, so the minimum length is tested again.
      if (c.end - common + 1 < minLen)
        c.deleted = 1;
      else
        c.start = common;
    }
    changed = true;
    i = group.back() + 1;
  }
  if (!changed) return false;

  // Equal pitches that now overlap: the earlier one ends before the later.
  for (int i = 0; i < count; ++i) {
    CRecogCand& a = recogCands[i];
    for (int j = i + 1; j < count && !a.deleted; ++j) {
      const CRecogCand& b = recogCands[j];
      if (b.deleted) continue;
      if (b.start > a.end) break;
      if (b.pitch != a.pitch) continue;
      // The length left to a is b.start - a.start. Two equal pitches moved to the same start leave
      // 0, so the first is deleted and the second stays.
      if (b.start - 1 - a.start + 1 < minLen)
        a.deleted = 1;
      else
        a.end = b.start - 1;
    }
  }
  return true;
}

void CToneRecog::toneRecog_step2(const CToneExtractParam& params, std::vector<CRecogNote>* out) {
  requireInit("CToneRecog::toneRecog_step2 - Not init");
  pitchWeights = calcPitchWeights(params);
  recogCands.clear();

  const int n = recogLast - recogFirst + 1;
  // The size tests guard the indexing below; if the arrays do not fit, the result is an empty list
  // and not an error.
  const bool analysed = n > 0 && static_cast<int>(onsetRises.size()) == kNumSemitones &&
                        static_cast<int>(onsetFlags.size()) == kNumSemitones &&
                        static_cast<int>(onsetRises[0].size()) == n;
  if (analysed) {
    const int noise = std::max(params.noiseSamples, 1);
    // Absolute start sample of the note sounding at each semitone, or -1 for none.
    int open[kNumSemitones];
    std::fill(open, open + kNumSemitones, -1);
    for (int t = 0; t < n; ++t) {
      const int a = recogFirst + t;
      for (int p = 0; p < kNumSemitones; ++p) {
        const double w = pitchWeights[p];
        const double e = onsetRises[p][t] * w;
        const double c = minLevelSums[p][t];
        // The highest level of the last few samples, so a brief dip does not end a note: with
        // noise = 3, samples t, t - 1 and t - 2 must all be below the end threshold.
        double cmax = c;
        for (int j = 1; j < noise && t - j >= 0; ++j)
          cmax = std::max(cmax, static_cast<double>(minLevelSums[p][t - j]));
        const uint8_t f = onsetFlags[p][t];

        if (open[p] < 0 && params.onsetOn && (f & 0x01) && e >= params.onsetThreshold)
          open[p] = a;
        // A note opened at 50 can be split from sample 60 on. The old note ends at a - 1 and the
        // new one starts at a, so they never overlap.
        if (open[p] >= 0 && open[p] + kMinReattackDistance <= a && params.reattackOn &&
            (f & 0x02) && e >= params.reattackThreshold) {
          addRecogNote(params, open[p], a - 1, p);
          open[p] = a;
        }
        // Opens a note by level alone, for tones that swell without a flagged onset. It comes
        // after the onset test, which has precedence.
        if (open[p] < 0 && params.slowOnsetOn && c * w >= params.slowOnsetThreshold)
          open[p] = a;
        // A note opened in this very sample is not closed, as its end would lie before its start.
        if (open[p] >= 0 && open[p] != a && cmax * w < params.endThreshold) {
          addRecogNote(params, open[p], a - 1, p);
          open[p] = -1;
        }
      }
    }
    // Notes still sounding at the end of the range are closed at its last sample.
    for (int p = 0; p < kNumSemitones; ++p)
      if (open[p] >= 0) addRecogNote(params, open[p], recogLast, p);

    filterRecogNotes(params);
    // Filtering first keeps rejected notes from shifting the common starts. Alignment changes
    // starts and ends, which the filters compare, so they run again.
    if (alignRecogNoteStarts(params)) filterRecogNotes(params);
  }

  // The caller gets the surviving notes as plain copies; recogCands keeps its entries for step 3.
  if (out) {
    out->clear();
    for (const CRecogCand& c : recogCands)
      if (!c.deleted) out->push_back(static_cast<const CRecogNote&>(c));
  }
}

// Adds a note with its chain of cells for each candidate left, and reports start samples and first
// cells in parallel lists. Returns 1 when done and 0 when prot asks to stop; notes added up to
// then stay in the table and in the lists.
int CToneRecog::toneRecog_step3(const CToneExtractParam& params, int targetProfile,
                                std::vector<int>& starts, std::vector<int>& firstCells,
                                CBackgrWorkProt* prot) {
  requireInit("CToneRecog::toneRecog_step3 - Not init");
  starts.clear();
  firstCells.clear();
  // A negative recogChannel selects all channels.
  const int chFirst = recogChannel < 0 ? 0 : recogChannel;
  const int chLast = recogChannel < 0 ? m_numChan - 1 : recogChannel;
  // Only a real target profile receives a copy.
  const int target =
      targetProfile > 0 && targetProfile < CToneNote::numProfiles ? targetProfile : 0;
  const bool waves = params.recogWaveLines != 0;
  CToneTable& table = *m_toneTable;
  const int count = static_cast<int>(recogCands.size());

  std::vector<CTableTone> cells;
  for (int ci = 0; ci < count; ++ci) {
    const CRecogCand& cand = recogCands[ci];
    if (cand.deleted) continue;
    const int len = cand.end - cand.start + 1;
    const int p = cand.pitch - kLowestPitch;

    CToneNote* note = table.addNote();
    note->voice = static_cast<uint8_t>(m_defaultVoiceNr);
    note->midiPitch = static_cast<uint8_t>(cand.pitch);
    note->velocity = static_cast<uint8_t>(cand.velocity);
    if (waves) {
      note->hasWave[0] = 1;
      if (target) note->hasWave[target] = 1;
    }

    CTableTone templ;
    templ.note = note;
    templ.active = 1;
    if (waves) {
      for (int ch = 0; ch < m_numChan; ++ch) {
        templ.levelCodes[0][ch] = encodeLevel(0.0);
        if (target) templ.levelCodes[target][ch] = encodeLevel(0.0);
      }
    }
    // One cell per sample, all pointing to the same note.
    cells.assign(len, templ);
    if (waves) {
      for (int i = 0; i < len; ++i) {
        // Ten fine cells per semitone: p = 39 with offset 4 gives cell 394.
        const int cell = 10 * p + fineOffsets[p][cand.start - recogFirst + i];
        const uint16_t code = encodeRange16(3, m_cellPitches[cell]);
        cells[i].pitchCodes[0] = code;
        if (target) cells[i].pitchCodes[target] = code;
      }
    }
    int firstCell = -1;
    table.insertTone(cells, cand.start, &firstCell);

    if (waves) {
      int s = cand.start;
      int c = firstCell;
      while (c >= 0) {
        // Addresses the cell by sample and index, so it can run only after insertTone. The copy to
        // the target profile below must follow it to pick up the new values.
        setToneTableOTAmpl(chFirst, chLast, s, c, 0, 1, 1);
        CTableTone& cell = table.getCell(s, c);
        if (target) {
          for (int ch = 0; ch < m_numChan; ++ch) cell.levelCodes[target][ch] = cell.levelCodes[0][ch];
          cell.otCodes[target] = cell.otCodes[0];
        }
        // next is the index of the tone's cell in the following sample, so s and c advance
        // together; a negative index ends the chain.
        c = cell.next;
        ++s;
      }
    }
    starts.push_back(cand.start);
    firstCells.push_back(firstCell);
    // Asked after the note is complete and listed, so a stop leaves no half-written tone.
    if (prot && !prot->setProgress(static_cast<double>(ci) / count)) return 0;
  }
  return 1;
}
