/*
 * Places chords along the time axis and draws them as notes on one staff. placeStaffChords turns
 * the running sum of durations into an x, a bar number and a triplet index per chord;
 * drawStaffNotes takes these lists with the same chords. For a chord with heads, shapeOf settles
 * stem and head columns before drawing. Chords must come in time order, because accidentals, ties
 * and triplet brackets depend on the ones before.
 */
#include "views/spectrum/model/StaffNotes.h"

#include "analysis/BeatList.h"
#include "analysis/model/MusicPitch.h"
#include "analysis/model/TimeSignature.h"
#include "framework/NumericHelpers.h"

#include <algorithm>
#include <numeric>

// With no beats or a firstBeat outside the list the output stays empty, and drawStaffNotes then
// draws nothing. Position 0 counts as the start of firstBeat's bar, and a bar spans as many beats
// as the numerator.
void placeStaffChords(const std::vector<CMusicChord>& chords, const CBeatList& beats, int firstBeat,
                      const CTimeSignature& ts, int barNotePercent,
                      const std::function<int(int sample)>& sampleToX, CStaffChordPlaces& out) {
  out.x.clear();
  out.bar.clear();
  out.triplet.clear();
  const int n = beats.getNumBeats();
  if (n == 0 || firstBeat < 0 || firstBeat >= n) return;
  const int num = std::max(1, static_cast<int>(ts.numerator));
  const CFraction barLength = CFraction(num, std::max(1, static_cast<int>(ts.denominator)));
  // Bars beyond the list's end stand at its last beat.
  auto beatX = [&](int beat) {
    return sampleToX(beats.beats[static_cast<size_t>(std::min(beat, n - 1))].sample);
  };
  const int firstBar = beats.beats[static_cast<size_t>(firstBeat)].bar;
  CFraction pos(0, 1);
  for (const CMusicChord& chord : chords) {
    const CFraction inBars = CFraction::divide(pos, barLength);
    // Integer division gives the whole bars passed: in 3/4 time position 5/4 is 5/3 bars, so b = 1
    // and within = 2/3. In a bar from x 100 to 200 with 10 percent margins the chord stands at 110
    // + 53 = 163.
    const int b = inBars.numerator() / inBars.denominator();
    const int x0 = beatX(firstBeat + b * num), x1 = beatX(firstBeat + (b + 1) * num);
    const int m = roundToInt((x1 - x0) * barNotePercent * 0.01);
    const int left = x0 + m, right = std::max(x1 - m, left);
    const CFraction within =
        CFraction::divide(CFraction::subtract(pos, CFraction::multiply(CFraction(b, 1), barLength)), barLength);
    out.x.push_back(left + roundToInt(within.toDouble() * (right - left)));
    out.bar.push_back(firstBar + b);
    int triplet = -1;
    const CFraction duration = chord.getDuration();
    if ((chord.flags & CMusicChord::triplet) && duration.numerator() != 0) {
      const CFraction r = CFraction::divide(pos, duration);
      // Index 0, 1 or 2 in the triplet, counted in the chord's own duration: position 1/6 with
      // duration 1/12 gives 2. A zero duration keeps -1, as it cannot be a divisor.
      triplet = ((r.numerator() % 3) + 3) % 3;
    }
    out.triplet.push_back(triplet);
    pos = CFraction::add(pos, duration);
  }
}

namespace {

struct ChordShape {
  std::vector<int> pos;  // per head, in head order
  bool down = true;
  int lowest = 0, highest = 0;        // unextended
  int lowestExt = 0, highestExt = 0;  // with the stem
  int stemX = 0;
  std::vector<int> columnX;  // per head
  int dotX = 0, accidentalX = 0;
};

// Needs at least one head, since minimum and maximum are read unchecked. The head farthest from
// the middle line sets the stem: down if it lies above, up if below. A tie, such as 4 and -4,
// gives down in either order.
ChordShape shapeOf(const CMusicChord& chord, const CMusicClef& clef, int x, int L) {
  ChordShape s;
  for (const CMusicPitch& head : chord.heads) s.pos.push_back(clef.getStaffPos(head.step));
  int m = 0;
  for (int p : s.pos) {
    if (p >= m) {
      s.down = true;
      m = p;
    }
    if (p != -m && -p >= m) {
      s.down = false;
      m = -p;
    }
  }
  s.lowest = *std::min_element(s.pos.begin(), s.pos.end());
  s.highest = *std::max_element(s.pos.begin(), s.pos.end());
  s.lowestExt = s.lowest;
  s.highestExt = s.highest;
  if (chord.base != 1) (s.down ? s.lowestExt : s.highestExt) += s.down ? -7 : 7;
  const int d = roundToInt(1.1 * L);
  s.stemX = s.down ? x : x + d;
  const int col0 = s.stemX - d, col1 = s.stemX;
  // Seconds: the heads sorted by position take turns beside the stem.
  std::vector<size_t> order(s.pos.size());
  std::iota(order.begin(), order.end(), 0);
  std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return s.pos[a] < s.pos[b]; });
  std::vector<int> column(s.pos.size(), s.down ? 1 : 0);
  // The scan starts at the end away from the stem's tip and splits only pairs still in the main
  // column: with the stem down, heads at 5, 4, 3 become main, other, main.
  if (s.down) {
    for (size_t i = order.size(); i-- > 1;) {
      const size_t hi = order[i], lo = order[i - 1];
      if (s.pos[hi] - s.pos[lo] == 1 && column[hi] == 1 && column[lo] == 1) column[lo] = 0;
    }
  } else {
    for (size_t i = 0; i + 1 < order.size(); ++i) {
      const size_t lo = order[i], hi = order[i + 1];
      if (s.pos[hi] - s.pos[lo] == 1 && column[lo] == 0 && column[hi] == 0) column[hi] = 1;
    }
  }
  bool any0 = false, any1 = false;
  for (int c : column) (c ? any1 : any0) = true;
  for (int c : column) s.columnX.push_back(c ? col1 : col0);
  s.dotX = any1 ? col1 : col0;
  s.accidentalX = any0 ? col0 : col1;
  return s;
}

}  // namespace

// Appends to heads and headTones without clearing them. Both grow together, so equal indexes
// belong to the same tone; heads without a note are left out.
void drawStaffNotes(CStaffCanvas& canvas, const CStaffNoteStyle& st, const std::vector<CMusicChord>& chords,
                    const CStaffChordPlaces& places, const std::function<bool(const CToneNote*)>& isMarked,
                    std::vector<CStaffPoint>& heads, std::vector<const CToneNote*>& headTones) {
  const int L = st.lineDist, h = L / 2, y0 = st.y0;
  std::vector<int> keyAlters;
  st.key.getStepAlterations(keyAlters);
  std::array<int, 33> keyState{}, state{};
  for (int p = -16; p <= 16; ++p)
    keyState[static_cast<size_t>(p + 16)] =
        keyAlters[static_cast<size_t>(getDiatonicStep(st.clef.getStepOfStaffPos(p)))];
  const size_t n = std::min(chords.size(), places.x.size());
  std::vector<ChordShape> shapes(n);
  for (size_t k = 0; k < n; ++k) {
    const CMusicChord& chord = chords[k];
    const int x = places.x[k];
    // An accidental holds until its bar ends, so a new bar goes back to the key signature.
    if (k == 0 || places.bar[k] != places.bar[k - 1]) state = keyState;
    unsigned char dotChar = '.';
    int dotWhole = 0;
    getDotChar(chord.base, dotChar, dotWhole);
    if (chord.heads.empty()) {
      canvas.glyph(x, y0, getRestChar(chord.base), st.colour, false);
      if (chord.flags & CMusicChord::dotted) canvas.glyph(x + h * dotWhole, y0 - h, dotChar, st.colour, false);
      continue;
    }
    ChordShape& s = shapes[k] = shapeOf(chord, st.clef, x, L);
    for (size_t i = 0; i < s.pos.size(); ++i) {
      const int p = s.pos[i], cx = s.columnX[i];
      // The outer staff lines are at -4 and 4, so ledger lines start at 6: a head at 9 gets lines
      // at 6 and 8.
      if (p <= -6)
        for (int q = -6; q >= p; q -= 2) canvas.line(cx - h, y0 - h * q, cx + 3 * h + 1, y0 - h * q, st.colour);
      if (p >= 6)
        for (int q = 6; q <= p; q += 2) canvas.line(cx - h, y0 - h * q, cx + 3 * h + 1, y0 - h * q, st.colour);
    }
    bool anyMarked = false;
    for (size_t i = 0; i < s.pos.size(); ++i) {
      const CMusicPitch& head = chord.heads[i];
      const bool marked = head.note && isMarked && isMarked(head.note);
      anyMarked = anyMarked || marked;
      const COLORREF colour = marked ? st.highlight : st.colour;
      const int p = s.pos[i], cx = s.columnX[i], y = y0 - h * p;
      canvas.glyph(cx, y, getNoteHeadChar(chord.base, 0), colour, false);
      if (head.note) {
        heads.push_back({cx, y});
        headTones.push_back(head.note);
      }
      // An odd position is a space and keeps the dot level with the head; on a line the dot moves
      // up one step.
      if (chord.flags & CMusicChord::dotted)
        canvas.glyph(s.dotX + h * dotWhole, (p % 2 != 0) ? y : y - h, dotChar, colour, false);
      // A sign is drawn only where the alteration differs from the one in force, which it then
      // replaces, so a repeated raised head needs no second sign. Positions beyond 16 steps are
      // not tracked and get none.
      if (p >= -16 && p <= 16 && head.alteration != state[static_cast<size_t>(p + 16)]) {
        state[static_cast<size_t>(p + 16)] = head.alteration;
        unsigned char c = 0;
        int offset = 0;
        getAccidentalChar(head.alteration, c, offset);
        canvas.glyph(s.accidentalX - h * offset, y, c, colour, false);
      }
    }
    const COLORREF stemColour = anyMarked && chord.heads.size() == 1 ? st.highlight : st.colour;
    if (chord.base >= 2) canvas.line(s.stemX, y0 - h * s.highestExt, s.stemX, y0 - h * s.lowestExt + 1, stemColour);
    if (chord.base >= 8)
      canvas.glyph(s.stemX, s.down ? y0 - h * s.lowestExt : y0 - h * s.highestExt,
                   getNoteFlagChar(chord.base, s.down ? -1 : 1), stemColour, false);
    if ((chord.flags & CMusicChord::tieEnd) && k > 0 && (chords[k - 1].flags & CMusicChord::tieBegin)) {
      const int endX = x - roundToInt(0.2 * L);
      // The minimum keeps the tie from running backwards when chords are close. With L = 10 and
      // chords at x 100 and 140 it spans 113 to 138, curving away from the stem.
      const int startX = std::min(places.x[k - 1] + roundToInt(1.3 * L), endX);
      const int d = s.down ? -1 : 1;
      const int q = s.down ? s.highest : s.lowest;
      const int yT = y0 - h * q + h * d;
      const int w = endX - startX;
      canvas.bezier({CStaffPoint{startX, yT}, CStaffPoint{startX + roundToInt(0.25 * w), yT + h * d},
                     CStaffPoint{startX + roundToInt(0.75 * w), yT + h * d}, CStaffPoint{endX, yT}},
                    stemColour);
    }
    // The bracket waits for the third chord, when the x of all three is known, and takes the two
    // chords before it as the rest of the group.
    if (k >= 2 && places.triplet[k] == 2) {
      const std::vector<CMusicChord> group(chords.begin() + static_cast<long>(k) - 2,
                                           chords.begin() + static_cast<long>(k) + 1);
      bool below = false;
      double textPos = 0, linePos = 0;
      unsigned char c = 0;
      CMusicChord::getDrawInfoTripletBracket(st.clef, group, below, textPos, linePos, c);
      const int x1 = places.x[k - 2], x2 = x + roundToInt(1.1 * L), xm = (x1 + x2) / 2;
      const int yL = y0 - roundToInt(h * textPos), yH = y0 - roundToInt(h * linePos);
      // The line leaves L free on each side of the middle for the glyph: from 100 to 140 with L =
      // 10 it covers 100..110 and 130..140. In a narrow bracket the limits shrink both parts to
      // nothing.
      canvas.line(x1, yL, std::max(xm - L, x1), yL, st.colour);
      canvas.line(x2, yL, std::min(xm + L, x2), yL, st.colour);
      canvas.line(x1, yL, x1, yH, st.colour);
      canvas.line(x2, yL, x2, yH, st.colour);
      canvas.glyph(xm, yL, c, st.colour, true);
    }
  }
}
