#pragma once
#include "analysis/model/MusicPitch.h"
#include "analysis/model/Rational.h"

#include <cstdint>
#include <vector>

class CMusicClef;
class CMusicKey;
namespace tinyxml2 {
class XMLDocument;
class XMLElement;
}  // namespace tinyxml2

// One rhythmic event of a voice in the score: a rest (no heads) or a group of
// note heads sounding together, with one note value and its marks.
class CMusicChord {
 public:
  enum : int32_t { dotted = 1, triplet = 2, tieBegin = 4, tieEnd = 8 };

  // Note value as a power of two: 1 whole .. 32 thirty-second.
  int32_t base = 4;
  int32_t flags = 0;
  std::vector<CMusicPitch> heads;

  // 1/base, times 3/2 when dotted, then times 2/3 in a triplet.
  CFraction getDuration() const;
  // Until no two heads share a step: erases the earlier head of the first
  // such pair in vector order, so the last head of each step survives.
  void removeDuplicateHeads();

  // Placement of a triplet group's bracket and figure in staff positions of
  // clef: whether it goes below, the text and line positions, and the figure
  // character. An empty vector ends the program.
  static void getDrawInfoTripletBracket(const CMusicClef& clef,
                                        const std::vector<CMusicChord>& chords, bool& below,
                                        double& textPos, double& linePos, unsigned char& character);

  // A new "chord" (with heads) or "rest" element of doc; the caller inserts
  // it.
  tinyxml2::XMLElement* toQntXML(tinyxml2::XMLDocument& doc) const;
};

// Moves a voice by semitones: target becomes source transposed; unless
// chords is null or the shift is 0, every head is respelled in the target
// key, sounding exactly that many semitones higher, with at most a double
// accidental, and duplicate heads of a chord are removed.
void transposeMusicChords(const CMusicKey& source, int semitones, CMusicKey& target,
                          std::vector<CMusicChord>* chords);

// Characters of the music font "quintor3" (one byte each, which the font maps
// to the same Unicode code point). Note values enter as their base 1..32,
// alterations as -2..+2; other values are not checked.
unsigned char getRestChar(int base);
// Row 0 gives bare heads (the staff drawing's), row 1 notes with stems.
unsigned char getNoteHeadChar(int base, int row);
// 0 without a stem or for values longer than an eighth; upward flags for
// stem > 0, downward ones for stem < 0.
unsigned char getNoteFlagChar(int base, int stem);
// The accidental and how many spacing units left of the head it goes.
void getAccidentalChar(int alteration, unsigned char& character, int& offset);
// "." and whether the note is a whole note.
void getDotChar(int base, unsigned char& character, int& whole);

// The music font's glyphs at the characters above.
constexpr unsigned char musicSharpChar = 'S';
constexpr unsigned char musicFlatChar = 'Q';
constexpr unsigned char musicTripletChar = 0xF9;
