/*
 * Turns quantised tones into a gapless row of written chords and rests. createChords walks the
 * tones in order, fills the gap before each group with appendRests, spells the group's pitches and
 * hands the chord to appendTiedNote, which splits its length into writable values. Both helpers
 * work greedily, taking the longest value that fits at the current position and then moving on by
 * it.
 */
#include "analysis/ChordBuilding.h"

#include "analysis/BeatList.h"
#include "analysis/model/AlterationSet.h"
#include "analysis/model/NotationConfig.h"
#include "analysis/model/TimeSignature.h"
#include "framework/Error.h"
#include "framework/NumericHelpers.h"

#include <algorithm>
#include <cmath>

namespace {
// The shortest value the loops try; a position off the 1/32 grid (which the
// quantiser never produces) ends a loop instead of halving forever.
constexpr double finestValue = 1.0 / 32.0;

double barLength(const CTimeSignature& ts) { return double(ts.numerator) / ts.denominator; }

// A position on a bar line counts to the bar it opens: in 3/4, 0.75 gives 1.5. The result
// therefore lies beyond pos, and there is room left to fill.
double barEndOf(double pos, double b) {
  const double k = std::trunc(pos / b);
  return (k + 1) * b;
}
}  // namespace

void appendRests(const CTimeSignature& ts, CFraction from, CFraction to,
                 std::vector<CMusicChord>& chords) {
  const double b = barLength(ts);
  const double end = to.toDouble();
  double pos = from.toDouble();
  while (pos < end) {
    const double k = std::trunc(pos / b);
    const double barEnd = (k + 1) * b;
    double taken = 0.0;
    // In 4/4 from 1/4 to 1, a half rest fits in length but would end at 3/4, which is no multiple
    // of 1/2. So a quarter rest comes first and the half rest follows.
    for (double d = 1.0; d >= finestValue; d *= 0.5) {
      if (pos + d <= end && pos + d <= barEnd && isInteger((pos + d - k * b) / d)) {
        taken = d;
        break;
      }
    }
    if (taken == 0.0) return;
    CMusicChord rest;
    rest.base = roundToInt(1.0 / taken);
    chords.push_back(rest);
    pos += taken;
  }
}

void appendTiedNote(const CTimeSignature& ts, CFraction start, CFraction end,
                    const CMusicChord& chord, std::vector<CMusicChord>& chords) {
  const CFraction length = end - start;
  if (length.numerator() <= 0) return;
  // A factor 3 in the denominator marks a triplet. Its written value is 1.5 times its length: 1/12
  // becomes an eighth with the triplet flag.
  if (length.denominator() % 3 == 0) {
    CMusicChord c = chord;
    c.base = roundToInt(1.0 / (length.toDouble() * 1.5));
    c.flags |= CMusicChord::triplet;
    chords.push_back(c);
    return;
  }
  const double b = barLength(ts);
  const double stop = end.toDouble();
  double pos = start.toDouble();
  bool firstPiece = true;
  while (pos < stop) {
    const double barEnd = barEndOf(pos, b);
    auto fits = [&](double v) { return pos + v <= stop && pos + v <= barEnd; };
    double d = 1.0, v = 0.0;
    bool dotted = false;
    // A length of 5/8 from the start of a 4/4 bar becomes a half note tied to an eighth.
    for (; d >= finestValue; d *= 0.5) {
      // The dotted value is tried first because it is longer than the plain one. The finest value
      // gets no dot, since that would need a 1/64.
      if ((d > finestValue || d == 1.0) && fits(1.5 * d)) {
        v = 1.5 * d;
        dotted = true;
        break;
      }
      if (fits(d)) {
        v = d;
        break;
      }
    }
    if (v == 0.0) return;
    CMusicChord c = chord;
    // The base is the value without its dot, so 3/8 is stored as base 4 with the dotted flag.
    c.base = roundToInt(1.0 / d);
    if (dotted) c.flags |= CMusicChord::dotted;
    if (!firstPiece) {
      // Must run before the push below, while the back of the list is still the previous piece of
      // this same note.
      c.flags |= CMusicChord::tieEnd;
      chords.back().flags |= CMusicChord::tieBegin;
    }
    chords.push_back(c);
    pos += v;
    firstPiece = false;
  }
}

void createChords(const CBeatList& beats, int firstBeat, int lastBeat,
                  const std::vector<CFraction>& Q, const std::vector<CFraction>& E,
                  const std::vector<int32_t>& pitches, const std::vector<int32_t>& alterations,
                  const std::vector<CToneNote*>& notes, const CTimeSignature& ts,
                  const CNotationConfig& config, const CAlterationSet& alterationSet,
                  std::vector<CMusicChord>& chords) {
  if (firstBeat < 0 || lastBeat >= beats.getNumBeats() || lastBeat <= firstBeat)
    fatalError("createChords - Invalid beat indices");
  const size_t n = Q.size();
  if (E.size() != n || pitches.size() != n || alterations.size() != n || notes.size() != n)
    fatalError("createChords - Invalid vector sizes");

  // Counts whole bars, so both beats are expected to be bar lines: bars 3 to 5 in 3/4 give 3/2.
  const CFraction L =
      CFraction(beats.beats[lastBeat].bar - beats.beats[firstBeat].bar, 1) * ts.getBarLength();
  std::vector<int> keyStepAlter;
  config.key.getStepAlterations(keyStepAlter);
  // Index 0 spells with flats, 1 with the given alteration set and 2 with sharps, matching the
  // clamped alteration plus 1 below.
  std::vector<int> stepTables[3], alterTables[3];
  CAlterationSet lowered, raised;
  lowered.setAllLowered();
  raised.setAllRaised();
  lowered.getStepAlterTables(stepTables[0], alterTables[0]);
  alterationSet.getStepAlterTables(stepTables[1], alterTables[1]);
  raised.getStepAlterTables(stepTables[2], alterTables[2]);

  chords.clear();
  CFraction p(0, 1);
  // Only neighbours are compared, so Q must be ascending for tones with equal starts to meet in
  // one chord.
  for (size_t i = 0; i < n;) {
    size_t k = i;
    while (k + 1 < n && Q[k + 1] == Q[i]) ++k;
    appendRests(ts, p, Q[i], chords);
    CMusicChord chord;
    for (size_t j = i; j <= k; ++j) {
      const int table = std::clamp(alterations[j], -1, 1) + 1;
      CMusicPitch head;
      head.setFromMidi(config.key, keyStepAlter, stepTables[table], alterTables[table],
                       pitches[j]);
      head.note = notes[j];
      chord.heads.push_back(head);
    }
    chord.removeDuplicateHeads();
    // The first tone's end is used for the whole chord, so tones sharing a start are expected to
    // share their end.
    appendTiedNote(ts, Q[i], E[i], chord, chords);
    p = E[i];
    i = k + 1;
  }
  // Fills up to the closing bar line; without any tones this writes the whole range as rests.
  appendRests(ts, p, L, chords);
}
