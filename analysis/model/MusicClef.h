#pragma once
#include <cstdint>
#include <string>

class CArchive;

// The clef of a staff. Staff positions count lines and spaces from the middle
// line, upwards positive; steps are diatonic with 60 = middle C.
class CMusicClef {
 public:
  enum { treble = 0, alto = 1, tenor = 2, bass = 3 };

  int32_t type = treble;
  // -1 "bassa" (sounds an octave lower), 0 none, +1 "alta".
  int32_t octaveShift = 0;

  CMusicClef() = default;
  CMusicClef(int32_t t, int32_t shift) : type(t), octaveShift(shift) {}

  // German names; other values end the program.
  static std::string getTypeName(int type);
  static std::string getOctName(int shift);

  // type must be 0..3 for these.
  int getStaffPos(int step) const;
  int getStepOfStaffPos(int pos) const;
  // Music-font characters and staff positions of the clef and of its octave
  // mark (character 0 without octave shift).
  void getDrawInfo(char& clefChar, int& clefPos, char& octChar, int& octPos) const;

  // int32 version 1, type, octave shift. Loading refuses a type outside 0..3
  // or a shift outside -1..1 (CArchiveException).
  void serialize(CArchive& ar);

  // The score file's clef text: "treble" ... or, with octave shift, "G2+" ...
  std::string toQntXML() const;

  friend bool operator==(const CMusicClef&, const CMusicClef&) = default;
};
