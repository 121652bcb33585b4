/*
 * Derives everything about a key signature from its count of fifths: name, altered steps,
 * accidentals to draw and export attribute. Transposing is arithmetic on that count modulo 12 and
 * leaves the minor flag alone. Table lookups need the count within -6..6, which transpose restores
 * and loading enforces.
 */
#include "analysis/model/MusicKey.h"

#include "analysis/model/MusicClef.h"
#include "framework/Error.h"
#include "framework/NumericHelpers.h"
#include "platform/Archive.h"

#include <tinyxml2.h>

#include <cstdlib>

std::string CMusicKey::getKeyName(int fifths) {
  static const char* const kNames[13] = {
      "Ges-Dur / es-Moll (6b)", "Des-Dur / b-Moll (5b)",  "As-Dur / f-Moll (4b)",
      "Es-Dur / c-Moll (3b)",   "B-Dur / g-Moll (2b)",    "F-Dur / d-Moll (1b)",
      "C-Dur / a-Moll (kein Vorz.)",
      "G-Dur / e-Moll (1#)",    "D-Dur / h-Moll (2#)",    "A-Dur / fis-Moll (3#)",
      "E-Dur / cis-Moll (4#)",  "H-Dur / gis-Moll (5#)",  "Fis-Dur / dis-Moll (6#)"};
  if (fifths < -6 || fifths > 6) fatalError("CMusicKey::getKeyName : Invalid key");
  // Adding 6 turns -6..6 into indices 0..12: fifths 2 reads entry 8, D major.
  return kNames[fifths + 6];
}

void CMusicKey::getStepAlterations(std::vector<int>& alterations) const {
  // Step classes in the order the signature adds sharps (F C G D A E B) and
  // flats (B E A D G C F).
  static constexpr int kSharpOrder[7] = {3, 0, 4, 1, 5, 2, 6};
  static constexpr int kFlatOrder[7] = {6, 2, 5, 1, 4, 0, 3};
  alterations.assign(7, 0);
  // At most one of the two loops runs, since the other's bound is 0 or less. Fifths 2 raises F and
  // C, entries 3 and 0.
  for (int i = 0; i < fifths && i < 7; ++i) alterations[kSharpOrder[i]] = 1;
  for (int i = 0; i < -fifths && i < 7; ++i) alterations[kFlatOrder[i]] = -1;
}

void CMusicKey::transpose(int semitones) {
  const int before = fifths;
  // A semitone up is seven fifths up, and -5 equals 7 modulo 12. The 6 added and taken off again
  // centres the result on -6..5: C (0) up 2 gives -4, then 8, then 2, D major.
  fifths = modPositive(fifths - 5 * semitones + 6, 12) - 6;
  // C up 6 comes out as -6 and becomes 6; a key that started with flats keeps -6.
  if (fifths == -6 && before >= 0) fifths = 6;
}

void CMusicKey::getDrawInfo(const CMusicClef& clef, char& accidental,
                            std::vector<int>& positions) const {
  static constexpr int kFlats[4][6] = {
      {0, 3, -1, 2, -2, 1}, {-1, 2, -2, 1, -3, 0}, {1, 4, 0, 3, -1, 2}, {-2, 1, -3, 0, -4, -1}};
  static constexpr int kSharps[4][6] = {
      {4, 1, 5, 2, -1, 3}, {3, 0, 4, 1, -2, 2}, {-2, 2, -1, 3, 0, 4}, {2, -1, 3, 0, -3, 1}};
  const int n = std::abs(fifths);
  positions.resize(n);
  accidental = fifths < 0 ? 'Q' : fifths > 0 ? 'S' : 0;
  const int(&table)[4][6] = fifths < 0 ? kFlats : kSharps;
  // Reads up to six columns, so fifths must be within -6..6. Fifths 2 in treble gives 4 and 1, F5
  // and C5.
  for (int i = 0; i < n; ++i) positions[i] = table[clef.type][i];
}

tinyxml2::XMLElement* CMusicKey::toQntXML(tinyxml2::XMLDocument& doc) const {
  tinyxml2::XMLElement* e = doc.NewElement("keySign");
  e->SetAttribute("fifths", fifths);
  return e;
}

void CMusicKey::serialize(CArchive& ar, int version) {
  // The version tells what a stored record holds; a new one holds both.
  if (ar.IsStoring()) {
    ar << fifths << minor;
    return;
  }
  int32_t f = 0, m = 0;
  ar >> f;
  // Earlier records hold no minor word; reading one would consume the data that follows.
  if (version >= 63) ar >> m;
  // Drawing and naming index tables by the key.
  if (f < -6 || f > 6 || m < 0 || m > 1) {
    if (!ar.repairsValues()) throw CArchiveException(CArchiveException::badFormat, "invalid key");
    f = ar.inRangeOr(f, -6, 6, 0);
    m = ar.inRangeOr(m, 0, 1, 0);
  }
  fifths = f;
  minor = m;
}
