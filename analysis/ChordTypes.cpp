/*
 * Keeps the fixed data of the chord types in one table and answers queries about it by index. The
 * public functions that read the table check the index with known() first, because info() doesn't.
 */
#include "analysis/ChordTypes.h"

namespace {

struct TypeInfo {
  const char* xmlName;
  const char* name;
  std::vector<int> intervals;
  // Weights fall as tones are added, so larger chords don't win by size. Counting C, E and G at
  // full weight gives major 3 x 1/3 = 1.0 but the dominant seventh only 3 x 0.3 = 0.9. A lone root
  // counts most for type 0.
  double weight;
  int scaleFit[12];
};

const TypeInfo& info(int type) {
  // The row position is the type number, which isMinorChordType and the suffix switch in
  // CChordSymbol::getTextParts use as literals, so rows can't be reordered alone.
  static const TypeInfo kTypes[chordTypeCount] = {
      {"base", "nur Grundton", {0}, 0.341, {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1}},
      {"no3", "Power-Akkord ohne Terz", {0, 7}, 0.34, {1, 0, 1, 1, 1, 1, 0, 1, 0, 1, 1, 0}},
      {"", "Dur-Dreiklang", {0, 4, 7}, 1.0 / 3.0, {1, 0, 1, 0, 1, 1, 0, 1, 0, 1, 1, 0}},
      {"m", "Moll-Dreiklang", {0, 3, 7}, 1.0 / 3.0, {1, 0, 1, 1, 0, 1, 0, 1, 0, 1, 1, 0}},
      {"sus2", "Dur/Moll ohne Terz mit Sekund-Vorhalt", {0, 2, 7}, 1.0 / 3.0,
       {1, 0, 1, 1, 1, 1, 0, 1, 0, 1, 1, 0}},
      {"sus4", "Dur/Moll ohne Terz mit Quart-Vorhalt", {0, 5, 7}, 1.0 / 3.0,
       {1, 0, 1, 1, 1, 1, 0, 1, 0, 1, 1, 0}},
      {"6", "Dur mit großer Sext", {0, 4, 7, 9}, 0.3, {1, 0, 1, 0, 1, 1, 0, 1, 0, 1, 1, 0}},
      {"m 6", "Moll mit großer Sext", {0, 3, 7, 9}, 0.3, {1, 0, 1, 1, 0, 1, 0, 1, 0, 1, 1, 0}},
      {"7", "Dur mit kleiner Septime", {0, 4, 7, 10}, 0.3, {1, 0, 1, 0, 1, 1, 0, 1, 0, 1, 1, 0}},
      {"m 7", "Moll mit kleiner Septime", {0, 3, 7, 10}, 0.3,
       {1, 0, 1, 1, 0, 1, 0, 1, 0, 1, 1, 0}},
      {"dim7", "Verminderter Septakkord mit 3 kleinen Terzen", {0, 3, 6, 9}, 0.3,
       {1, 0, 1, 1, 0, 0, 1, 0, 0, 1, 0, 1}},
      {"aug", "Übermäßiger Dreiklang mit 2 großen Terzen", {0, 4, 8}, 1.0 / 3.0,
       {1, 0, 1, 0, 1, 1, 0, 0, 1, 0, 0, 1}},
  };
  return kTypes[type];
}

bool known(int type) { return type >= 0 && type < chordTypeCount; }

}  // namespace

std::string getChordTypeName(int type) { return known(type) ? info(type).name : ""; }

std::string getChordTypeXMLName(int type) { return known(type) ? info(type).xmlName : ""; }

bool isMinorChordType(int type) { return type == 3 || type == 7 || type == 9; }

bool getChordTypeIntervals(int type, std::vector<int>& intervals, double& weight) {
  if (!known(type)) return false;
  intervals = info(type).intervals;
  weight = info(type).weight;
  return true;
}

int chordTypeFitsInterval(int type, int interval) {
  // Intervals aren't reduced by octaves: 14 gives 0 even where 2 fits, so callers reduce first.
  if (!known(type) || interval < 0 || interval > 11) return 0;
  return info(type).scaleFit[interval];
}
