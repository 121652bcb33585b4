#pragma once
#include <cstdint>
#include <string>
#include <vector>

class CArchive;
class CMusicClef;
namespace tinyxml2 {
class XMLDocument;
class XMLElement;
}  // namespace tinyxml2

// A key signature: fifths -6..+6 (negative = flats) and the minor flag.
class CMusicKey {
 public:
  int32_t fifths = 0;
  int32_t minor = 0;

  CMusicKey() = default;
  CMusicKey(int32_t f, int32_t m) : fifths(f), minor(m) {}

  // German display name of -6..+6; other values end the program.
  static std::string getKeyName(int fifths);
  // Per step class C..B the alteration the signature gives it (7 entries).
  void getStepAlterations(std::vector<int>& alterations) const;
  // Moves the key by semitones; G flat and F sharp stay on the side the key
  // came from.
  void transpose(int semitones);
  // Accidental character ('Q' flat, 'S' sharp, 0 for none) and the staff
  // position of each accidental in drawing order.
  void getDrawInfo(const CMusicClef& clef, char& accidental, std::vector<int>& positions) const;

  // A new "keySign" element of doc with the attribute "fifths"; the caller
  // inserts it.
  tinyxml2::XMLElement* toQntXML(tinyxml2::XMLDocument& doc) const;

  // Stores fifths and the minor flag. Loads fifths, then the minor flag from
  // version 63 on. Loading refuses fifths outside -6..6 or a minor flag other
  // than 0 or 1 (CArchiveException).
  void serialize(CArchive& ar, int version);

  friend bool operator==(const CMusicKey&, const CMusicKey&) = default;
};
