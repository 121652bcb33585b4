/*
 * Computes durations, transposes chords, places triplet brackets, exports to XML and picks font
 * characters for notation. Heads are held as diatonic steps plus an alteration, so transposing
 * moves the step first and then corrects the alteration to reach the exact pitch. A chord without
 * heads is treated as a rest.
 */
#include "analysis/model/MusicChord.h"

#include "analysis/model/MusicClef.h"
#include "analysis/model/MusicKey.h"
#include "framework/Error.h"
#include "framework/NumericHelpers.h"

#include <fmt/format.h>
#include <tinyxml2.h>

#include <algorithm>
#include <cmath>
#include <string>

// A dotted quarter gives 3/8 and a triplet eighth 1/12; with both flags the factors cancel out.
CFraction CMusicChord::getDuration() const {
  CFraction d(1, base);
  if (flags & dotted) d *= CFraction(3, 2);
  if (flags & triplet) d *= CFraction(2, 3);
  return d;
}

// Compares steps only, so heads that differ just in alteration also count as duplicates. The
// earlier head goes and the later one stays; the search restarts after each removal because the
// indices have shifted.
void CMusicChord::removeDuplicateHeads() {
  for (bool found = true; found;) {
    found = false;
    for (size_t i = 0; i < heads.size() && !found; ++i)
      for (size_t j = i + 1; j < heads.size() && !found; ++j)
        if (heads[i].step == heads[j].step) {
          heads.erase(heads.begin() + static_cast<std::ptrdiff_t>(i));
          found = true;
        }
  }
}

void transposeMusicChords(const CMusicKey& source, int semitones, CMusicKey& target,
                          std::vector<CMusicChord>* chords) {
  // The target key is set even without chords or with a shift of 0.
  target = source;
  target.transpose(semitones);
  if (!chords || semitones == 0) return;
  // A fifth is 7 semitones or 4 steps, an octave 12 or 7; k is the number of octaves to take back.
  // From C up 2 to D, d is 2, k is 1 and the shift 8 - 7 = 1 step. From C down 5 to G, d is 1, k
  // is 1 and the shift -3.
  const int d = target.fifths - source.fifths;
  const int k = roundToInt((7.0 * d - semitones) / 12.0);
  const int stepShift = 4 * d - 7 * k;
  for (CMusicChord& chord : *chords) {
    for (CMusicPitch& head : chord.heads) {
      const int before = head.getMidiPitch();
      head.step = static_cast<int16_t>(head.step + stepShift);
      const int after = head.getMidiPitch();
      // Makes up the difference between the step shift and the wanted semitones. E going up 2
      // lands on F: 64 - 65 + 2 gives +1, so F sharp.
      head.alteration = static_cast<int16_t>(head.alteration + (before - after) + semitones);
      head.limitAlteration2();
    }
    // Waits until all heads have their final step; erasing inside the loop would invalidate it.
    chord.removeDuplicateHeads();
  }
}

void CMusicChord::getDrawInfoTripletBracket(const CMusicClef& clef,
                                            const std::vector<CMusicChord>& chords, bool& below,
                                            double& textPos, double& linePos,
                                            unsigned char& character) {
  if (chords.empty())
    fatalError("CMusicChord::getDrawInfoTripletBracket - Chord vector length must be >= 1");
  // Staff positions grow upwards, and a rest counts as position 0.
  int lowest = 0, highest = 0;
  bool first = true;
  for (const CMusicChord& chord : chords) {
    int low = 0, high = 0;
    if (!chord.heads.empty()) {
      int stem = -1, farthest = 0;
      low = high = clef.getStaffPos(chord.heads.front().step);
      for (const CMusicPitch& head : chord.heads) {
        const int p = clef.getStaffPos(head.step);
        // The head farthest from position 0 decides the stem; the >= makes a tie such as -3 and 3
        // point down in either order.
        if (p >= farthest) {
          stem = -1;
          farthest = p;
        } else if (-p > farthest) {
          stem = 1;
          farthest = -p;
        }
        low = std::min(low, p);
        high = std::max(high, p);
      }
      // Whole notes have no stem; otherwise the stem adds 7 positions on its side.
      if (chord.base != 1) {
        if (stem < 0) low -= 7;
        else high += 7;
      }
    }
    // The first chord sets the range outright, so the initial 0 does not stretch it.
    lowest = first ? low : std::min(lowest, low);
    highest = first ? high : std::max(highest, high);
    first = false;
  }
  // The bracket goes to the side reaching less far from 0, below on a tie. With -6 and 8 it goes
  // below, the line at -7.5 and the text at -9.5.
  const int direction = -lowest <= highest ? -1 : 1;
  const int edge = direction < 0 ? lowest : highest;
  below = direction < 0;
  linePos = edge + 1.5 * direction;
  textPos = linePos + 2.0 * direction;
  character = musicTripletChar;
}

// The element belongs to doc but is not yet linked into it; the caller has to insert it.
tinyxml2::XMLElement* CMusicChord::toQntXML(tinyxml2::XMLDocument& doc) const {
  tinyxml2::XMLElement* e = doc.NewElement(heads.empty() ? "rest" : "chord");
  tinyxml2::XMLElement* duration = e->InsertNewChildElement("duration");
  duration->SetAttribute("base", fmt::format("1/{}", base).c_str());
  if (flags & dotted) duration->SetAttribute("dots", "1");
  if (flags & triplet) duration->InsertNewChildElement("tuplet")->SetAttribute("count", "3");
  if (heads.empty()) return e;
  tinyxml2::XMLElement* headsElement = e->InsertNewChildElement("heads");
  for (const CMusicPitch& head : heads) {
    tinyxml2::XMLElement* h = headsElement->InsertNewChildElement("head");
    // Step 25 is written as C0. The floor-based helpers keep lower steps right: 24 gives B-1, and
    // 62 gives E5.
    const int s = head.step - 25;
    const std::string pitch = std::string(1, "CDEFGAB"[modPositive(s, 7)]) +
                              std::to_string(floorDiv(s, 7));
    h->SetAttribute("pitch", pitch.c_str());
    if (head.alteration != 0)
      h->InsertNewChildElement("alter")->SetAttribute("step", head.alteration);
    // A head takes one tie element at most; with both flags set, the beginning wins.
    if (flags & tieBegin) h->InsertNewChildElement("tie")->SetAttribute("begin", "true");
    else if (flags & tieEnd) h->InsertNewChildElement("tie")->SetAttribute("end", "true");
  }
  return e;
}

unsigned char getRestChar(int base) {
  // Rest characters lie in a row by halved value: base 1 gives I, 2 gives J, 4 gives K.
  return static_cast<unsigned char>('I' + intLogCeil(2, base));
}

unsigned char getNoteHeadChar(int base, int row) {
  static constexpr unsigned char kRow0[6] = {0xE3, 0xE4, 0xE5, 0xE5, 0xE5, 0xE5};
  static constexpr unsigned char kRow1[6] = {0xE3, 0xA0, 0xA2, 0xA4, 0xA6, 0xA8};
  // Serves as index into six entries, so base has to lie between 1 and 32.
  const int e = intLogCeil(2, base);
  return row == 0 ? kRow0[e] : kRow1[e];
}

// Returns 0 where no flag is drawn: without a stem and for bases other than 8, 16 and 32.
unsigned char getNoteFlagChar(int base, int stem) {
  if (stem == 0) return 0;
  switch (base) {
    case 8: return stem > 0 ? 0xE6 : 0xEA;
    case 16: return stem > 0 ? 0xE7 : 0xEB;
    case 32: return stem > 0 ? 0xE8 : 0xEC;
    default: return 0;
  }
}

void getAccidentalChar(int alteration, unsigned char& character, int& offset) {
  // Counts from R for no alteration, so -2 gives P and 2 gives T.
  character = static_cast<unsigned char>('R' + alteration);
  offset = alteration == -2 ? 3 : 2;
}

void getDotChar(int base, unsigned char& character, int& whole) {
  character = '.';
  whole = base == 1 ? 1 : 0;
}
