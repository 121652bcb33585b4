#pragma once
#include "analysis/ChordTypes.h"
#include "framework/GdiTypes.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class CArchive;
class CMidiOutDevice;
class CTextMeasurer;
namespace tinyxml2 {
class XMLDocument;
class XMLElement;
}  // namespace tinyxml2

// The harmony of a stretch of music: a chord type (0..11, see ChordTypes.h),
// a root pitch class and a bass pitch class (0 = C). The bass equals the root
// unless the chord is inverted or has a foreign bass. Default: C major.
//
// The spelling lookups (getToneRole, getSpelling, getPitchName and the texts
// built from them) need type, root and the pitch in range and fifths in
// -6..+6; nothing checks. The other operations accept any type.
class CChordSymbol {
 public:
  int32_t type = 2;
  int32_t root = 0;
  int32_t bass = 0;

  CChordSymbol() = default;
  CChordSymbol(int32_t t, int32_t r, int32_t b) : type(t), root(r), bass(b) {}

  // The pitch classes of the type's tones above the root, without the bass;
  // with weights, the type's weight for each. An unknown type leaves both
  // vectors as they were.
  void getTones(std::vector<int>& tones, std::vector<double>* weights = nullptr) const;
  // 12 entries: 1.0 at each tone (and at the bass when withBass), else 0.0.
  void getPitchClassVector(bool withBass, std::vector<double>& out) const;
  // 1 when the pitch (any MIDI pitch) fits the chord as a scale tone.
  int fitsScale(int pitch) const;
  // For a diminished seventh the root of the dominant seventh it stands for
  // (a major third below); -1 for every other type.
  int getImpliedDominantRoot() const;
  void transpose(int semitones);

  // int32 version 1 (read, not checked), type, root, bass. Loading refuses a
  // type, root or bass outside 0..11 (CArchiveException) and then changes
  // nothing.
  void serialize(CArchive& ar);

  // The pitch's spelling under this chord in the key with the given fifths:
  // role (0 key's own, +1 raised, -1 lowered), step class and alteration.
  int getToneRole(int fifths, int pitch) const;
  void getSpelling(int fifths, int pitch, int& step, int& alteration) const;
  // The spelled name: "CDEFGAB" (English) or "CDEFGAH" letters with "#" or
  // "b" ("Hb" is German B flat).
  void getPitchName(std::string& out, bool english, int fifths, int pitch) const;

  // The text in three pieces: the root name (with "m" for minor types), the
  // suffix ("7", "sus4", ...), and "/" + the bass name when the bass differs
  // from the root.
  void getTextParts(bool english, int fifths, std::string& rootText, std::string& suffix,
                    std::string& bassText) const;
  // root + suffix, and the bass piece when withBass.
  std::string getText(bool english, int fifths, bool withBass) const;

  // The score file's drawing of the symbol (ChordQntXML.h): new elements of
  // doc that the caller links in. y, size, fontChoice and
  // superscriptPercent as CChordQntXML::init takes them. German names write
  // B flat as "B".
  // A "group" of the symbol spelled in the key with the given fifths.
  tinyxml2::XMLElement* toQntXML(tinyxml2::XMLDocument& doc, bool english, int fifths,
                                 bool withBass, double y, double size, int fontChoice,
                                 int superscriptPercent) const;
  // A "transposable" of 12 variants, one per root from Ab to C#, each
  // spelled as in C major, with the bass interval kept.
  tinyxml2::XMLElement* createDrawObjSimple(tinyxml2::XMLDocument& doc, bool english,
                                            bool withBass, double y, double size, int fontChoice,
                                            int superscriptPercent) const;
  // A "transposable" of 21 variants, roots Fb to B#, each spelled in the key
  // moved along with its root (clamped to -6..+6).
  tinyxml2::XMLElement* createDrawObjInKey(tinyxml2::XMLDocument& doc, bool english, int fifths,
                                           bool withBass, double y, double size, int fontChoice,
                                           int superscriptPercent) const;

  // Plays the chord once and blocks meanwhile: the bass at 36 + its pitch
  // class, then the tones upwards from 60, each after a pause (500 ms after
  // the bass, 100 ms after each tone), held 500 ms and then released. A
  // closed device is opened for the call and closed again; when it cannot be
  // opened its error is shown and nothing plays. wait (for tests) replaces
  // the pauses.
  void play(CMidiOutDevice* device, int channel, int program, int velocity,
            const std::function<void(int ms)>& wait = {}) const;

  friend bool operator==(const CChordSymbol&, const CChordSymbol&) = default;
};

// 144 templates: index 12 * type + root holds {type, root, root}.
void buildChordTemplates(std::vector<CChordSymbol>& templates);

// One piece of a chord symbol drawn into a rectangle.
struct CChordSymbolPiece {
  std::string text;
  // Font height as the drawing code's fonts take it (cell height); the font
  // is "Arial", weight 700.
  int fontHeight = 0;
  // The raised suffix sits at the top of its rectangle; the others are
  // centred vertically. All are left-aligned, one line, clipped.
  bool raised = false;
  // Drawn in the bass colour.
  bool bass = false;
  CRect rect;
};

// The pieces of chord drawn into r: the root at the left in the main font
// (0.9 x r's height), then the suffix raised in the small font (0.7 x), then,
// when withBass, the bass piece in the main font, each starting where the
// previous one ended and only while room is left. Nothing for an empty r.
std::vector<CChordSymbolPiece> layoutChordSymbol(const CChordSymbol& chord, const CRect& r,
                                                 bool english, int fifths, bool withBass,
                                                 const CTextMeasurer& measurer);
