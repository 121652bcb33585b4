/*
 * Turns measured tone times, in whole notes, into fractions on plain and triplet grids. A loop
 * rounds the starts of tones flagged active, halves grids where neighbours collide or swap, and
 * drops triplet grids that complete no group, until a round changes nothing. Only then are triplet
 * groups marked, ends derived from them or rounded, and chord ends stretched over gaps too short
 * for a rest.
 */
#include "analysis/RhythmQuantization.h"

#include "analysis/BeatList.h"
#include "analysis/model/NoteDisplayConf.h"
#include "analysis/model/TimeSignature.h"
#include "framework/Error.h"
#include "framework/NumericHelpers.h"
#include "recognition/ToneNote.h"

#include <algorithm>

namespace {

bool isWhole(CFraction x) { return x.denominator() == 1; }
// b is a whole multiple of x (x > 0).
bool dividesInto(CFraction b, CFraction x) { return isWhole(b / x); }

// C++ division cuts towards zero, so negative values need their own branch: -7/4 gives -((7 + 3) /
// 4) = -2.
int64_t floorOf(CFraction x) {
  const int64_t n = x.numerator(), d = x.denominator();
  return n >= 0 ? n / d : -((-n + d - 1) / d);
}
CFraction ceilToMultiple(CFraction x, CFraction m) {
  const CFraction q = x / m;
  int64_t c = floorOf(q);
  if (!isWhole(q)) ++c;
  return CFraction(static_cast<int32_t>(c), 1) * m;
}
CFraction truncToMultiple(CFraction x, CFraction m) {
  const CFraction q = x / m;
  const int64_t t = q.numerator() / q.denominator();
  return CFraction(static_cast<int32_t>(t), 1) * m;
}
CFraction roundToGrid(double x, CFraction g) {
  return CFraction(roundToInt(x / g.toDouble()), 1) * g;
}

// Halves g until b is a whole multiple of it; never below the finest grid,
// so a bar length off the power-of-two grid cannot keep it halving.
CFraction fitGrid(CFraction g, CFraction b) {
  while (!dividesInto(b, g) && g > finestGrid()) g = g * CFraction(1, 2);
  return std::max(g, finestGrid());
}

CFraction gridOf(int denominator) { return CFraction(1, std::max(1, denominator)); }

// g is the plain grid, t the triplet grid with 0 for off, v the triplet note value set after the
// loop, where 0 means no triplet. active asks for the start to be rounded again.
struct ToneState {
  CFraction g, t, v;
  bool active = true;
};

}  // namespace

// Q must be ascending, since the group is gathered by walking from i to both sides. On false the
// outputs may hold leftovers of the last try.
bool findTripletGroup(const std::vector<CFraction>& Q, int i, CFraction t, CFraction U,
                      CFraction& T, int& first, int& last) {
  const int n = static_cast<int>(Q.size());
  // A switched-off triplet grid finds no group; doubling 0 would never end.
  for (T = t; T.numerator() > 0 && T <= U; T = T * CFraction(2, 1)) {
    const CFraction q = Q[i] / T;
    if (!isWhole(q)) continue;
    const int r = q.numerator();
    // Steps of T are grouped in threes from time 0: r = 7 gives a group from 6T up to, but
    // without, 9T.
    const CFraction g0 = CFraction(r - modPositive(r, 3), 1) * T;
    const CFraction g1 = g0 + CFraction(3, 1) * T;
    first = i;
    while (first > 0 && Q[first - 1] >= g0) --first;
    last = i;
    while (last + 1 < n && Q[last + 1] < g1) ++last;
    // Several tones may share a position, but an empty one fails: with T = 1/12, 0, 1/12, 1/6 is a
    // group, 0 and 1/6 alone is not.
    bool onGrid = true;
    bool seen[3] = {false, false, false};
    for (int j = first; j <= last && onGrid; ++j) {
      const CFraction qj = Q[j] / T;
      onGrid = isWhole(qj);
      if (onGrid) seen[modPositive(qj.numerator(), 3)] = true;
    }
    if (onGrid && seen[0] && seen[1] && seen[2]) return true;
  }
  return false;
}

void quantizeToneRhythmTimes(const CBeatList& beats, int firstBeat, int lastBeat,
                             const std::vector<int32_t>& starts,
                             const std::vector<int32_t>& ends,
                             const std::vector<double>& startTimes,
                             const std::vector<double>& endTimes,
                             const std::vector<CToneNote*>& notes, const CTimeSignature& ts,
                             const CNoteDisplayConf& voiceConf, double sampleDuration,
                             std::vector<CFraction>& Q, std::vector<CFraction>& E) {
  if (firstBeat < 0 || lastBeat >= beats.getNumBeats() || lastBeat <= firstBeat)
    fatalError("quantizeToneRhythmTimes - Invalid beat indices");
  const size_t count = starts.size();
  if (ends.size() != count || startTimes.size() != count || endTimes.size() != count ||
      notes.size() != count)
    fatalError("quantizeToneRhythmTimes - Invalid vector sizes");
  const int n = static_cast<int>(count);

  const CFraction B = ts.getBarLength();
  const CFraction L =
      CFraction(beats.beats[lastBeat].bar - beats.beats[firstBeat].bar, 1) * B;

  CFraction U(0, 1);
  // U becomes the largest doubling of 1/48, the triplet step of the 1/32 grid, that still divides
  // the bar: 1/3 in 4/4, 1/12 in 3/4. If 1/48 does not fit, U stays 0 and no group is found.
  if (dividesInto(B, CFraction(1, 48))) {
    U = CFraction(1, 48);
    while (dividesInto(B, U * CFraction(2, 1))) U = U * CFraction(2, 1);
  }
  auto chordDistance = [&](uint16_t ms) {
    return sampleDuration > 0.0 ? static_cast<int64_t>(ms * 0.001 / sampleDuration) : 0;
  };
  const int64_t voiceChordDist = chordDistance(voiceConf.chordMinTime);

  const CFraction twoThirds(2, 3);
  // Three steps of t fill two of g: 1/8 gives 1/12. The result is 0 (off) where t does not divide
  // the bar, as 1/12 in 3/8.
  auto tripletOf = [&](CFraction g) {
    const CFraction t = twoThirds * g;
    return dividesInto(B, t) ? t : CFraction(0, 1);
  };
  const CFraction G = fitGrid(gridOf(voiceConf.grid), B);
  const CFraction voiceT = voiceConf.triplets == 1 ? tripletOf(G) : CFraction(0, 1);

  std::vector<ToneState> st(count);
  for (int i = 0; i < n; ++i) {
    st[i].g = G;
    st[i].t = voiceT;
    const CToneNote* note = notes[i];
    if (!note) continue;
    const CNoteDisplayConf& nc = note->display;
    if (nc.grid != CNoteDisplayConf::globalByte) st[i].g = fitGrid(gridOf(nc.grid), B);
    if (nc.grid != CNoteDisplayConf::globalByte || nc.triplets != CNoteDisplayConf::globalByte) {
      const bool allowed = (voiceConf.triplets == 1 && nc.triplets == CNoteDisplayConf::globalByte) ||
                           nc.triplets == 1;
      st[i].t = allowed ? tripletOf(st[i].g) : CFraction(0, 1);
    }
  }
  Q.assign(count, CFraction(0, 1));
  E.assign(count, CFraction(0, 1));

  // False at the finest grid lets the loop end even when a clash remains. The triplet grid is not
  // refined.
  auto refine = [&](int i) {
    if (st[i].g <= finestGrid()) return false;
    st[i].g = st[i].g * CFraction(1, 2);
    st[i].active = true;
    return true;
  };

  // This ends because grids only shrink down to a floor and triplet grids only go off.
  for (bool changed = true; changed;) {
    changed = false;
    for (int i = 0; i < n; ++i) {
      if (!st[i].active) continue;
      CFraction q = roundToGrid(startTimes[i], st[i].g);
      if (st[i].t.numerator() != 0) {
        const CFraction qt = roundToGrid(startTimes[i], st[i].t);
        // The nearer grid wins and a tie stays plain: 0.34 goes to 1/3 rather than 1/4.
        if (std::abs(q.toDouble() - startTimes[i]) > std::abs(qt.toDouble() - startTimes[i]))
          q = qt;
      }
      if (q >= L) q = L - finestGrid();
      Q[i] = q;
      st[i].active = false;
    }
    for (int i = 0; i + 1 < n; ++i) {
      if (Q[i] != Q[i + 1]) continue;
      const CToneNote* note = notes[i];
      const int64_t dist = note && note->display.chordMinTime != CNoteDisplayConf::globalWord
                               ? chordDistance(note->display.chordMinTime)
                               : voiceChordDist;
      // Tones further apart than dist are no chord and must not share a start, so both grids are
      // refined. The earlier tone's setting gives the limit.
      if (int64_t(starts[i + 1]) - starts[i] > dist) {
        if (refine(i)) changed = true;
        if (refine(i + 1)) changed = true;
      }
    }
    for (int i = 0; i + 1 < n; ++i) {
      // Neighbours on different grids can swap: 0.15 on grid 1/4 becomes 1/4, 0.18 on grid 1/8
      // becomes 1/8.
      if (Q[i] > Q[i + 1]) {
        if (refine(i)) changed = true;
        if (refine(i + 1)) changed = true;
      }
    }
    for (int i = 0; i < n; ++i) {
      if (Q[i].denominator() % 3 != 0) continue;
      CFraction T;
      int first = 0, last = 0;
      // Without its triplet grid the tone is rounded to the plain one in the next round, and the
      // order is checked again.
      if (!findTripletGroup(Q, i, st[i].t, U, T, first, last) && st[i].t.numerator() != 0) {
        st[i].t = CFraction(0, 1);
        st[i].active = true;
        changed = true;
      }
    }
  }

  // Marks the whole group, including a first tone such as 0 or 1/4 whose denominator shows no
  // triplet.
  for (int i = 0; i < n; ++i) {
    if (Q[i].denominator() % 3 != 0) continue;
    CFraction T;
    int first = 0, last = 0;
    if (findTripletGroup(Q, i, st[i].t, U, T, first, last))
      for (int j = first; j <= last; ++j) st[j].v = T;
  }
  for (int i = 0; i < n; ++i)
    E[i] = st[i].v.numerator() == 0 ? roundToGrid(endTimes[i], st[i].g) : Q[i] + st[i].v;

  for (int i = 0; i < n;) {
    if (st[i].v.numerator() != 0) {
      ++i;
      continue;
    }
    int k = i;
    while (k + 1 < n && Q[k + 1] == Q[i]) ++k;
    CFraction end(-1, 1);
    int smallestRest = 0;
    for (int j = i; j <= k; ++j) {
      end = std::max(end, E[j]);
      const CToneNote* note = notes[j];
      const int r = note && note->display.smallestRest != CNoteDisplayConf::globalByte
                        ? note->display.smallestRest
                        : voiceConf.smallestRest;
      smallestRest = std::max(smallestRest, r);
    }
    const bool hasNext = k + 1 < n;
    // Order matters: the minimum length of 1/32 comes first, then the next start has the last
    // word.
    if (end <= Q[i] + finestGrid()) end = Q[i] + finestGrid();
    if (hasNext && end >= Q[k + 1]) end = Q[k + 1];
    CFraction gapEnd = ceilToMultiple(end, B);
    if (hasNext && gapEnd > Q[k + 1]) gapEnd = Q[k + 1];
    CFraction gap = gapEnd - end;
    // Whole multiples of the smallest rest stay silent and the remainder lengthens the chord: a
    // gap of 5/16 with smallestRest 8 keeps 1/4 as rest and adds 1/16. With 0 the gap is filled
    // completely.
    if (smallestRest != 0) gap = gap - truncToMultiple(gap, CFraction(1, smallestRest));
    end = end + gap;
    for (int j = i; j <= k; ++j) E[j] = end;
    i = k + 1;
  }
}
