/*
 * Converts between diatonic steps and staff positions for four clefs, and supplies their drawing
 * data, names, archive form and export text. The type indexes small tables, without a check in the
 * position and drawing methods. Loading therefore tests the type before it is stored.
 */
#include "analysis/model/MusicClef.h"

#include "framework/Error.h"
#include "platform/Archive.h"

namespace {
// Staff position of middle C per clef; the middle lines are B4, C4, A3 and D3.
constexpr int kOffset[4] = {-6, 0, 2, 6};
bool validType(int t) { return t >= 0 && t <= 3; }
}  // namespace

std::string CMusicClef::getTypeName(int type) {
  switch (type) {
    case 0: return "Violinschlüssel";
    case 1: return "Altschlüssel";
    case 2: return "Tenorschlüssel";
    case 3: return "Bassschlüssel";
    default: fatalError("CMusicClef::getTypeName : Invalid type");
  }
}

std::string CMusicClef::getOctName(int shift) {
  switch (shift) {
    case -1: return "bassa (nach unten)";
    case 0: return "keine";
    case 1: return "alta (nach oben)";
    default: fatalError("CMusicClef::getOctName : Invalid oct value");
  }
}

int CMusicClef::getStaffPos(int step) const {
  // An alta clef writes a tone seven positions lower: step 60 in treble lies at -6, and with shift
  // 1 at -13.
  return kOffset[type] - 7 * octaveShift + step - 60;
}

int CMusicClef::getStepOfStaffPos(int pos) const {
  // Solves getStaffPos for step, so both must change together; position 0 in treble gives 66, B4.
  return 7 * octaveShift - kOffset[type] + pos + 60;
}

void CMusicClef::getDrawInfo(char& clefChar, int& clefPos, char& octChar, int& octPos) const {
  static constexpr char kChar[4] = {'A', 'C', 'C', 'E'};
  // Each symbol sits where getStaffPos puts its reference note: G4 (step 64) in treble gives -2,
  // F3 (step 56) in bass gives 2.
  static constexpr int kPos[4] = {-2, 0, 2, 2};
  static constexpr int kBassa[4] = {-11, -8, -6, -6};
  static constexpr int kAlta[4] = {8, 5, 7, 5};
  clefChar = kChar[type];
  clefPos = kPos[type];
  if (octaveShift < 0) {
    octChar = 'H';
    octPos = kBassa[type];
  } else if (octaveShift > 0) {
    octChar = 'H';
    octPos = kAlta[type];
  } else {
    octChar = 0;
    octPos = 0;
  }
}

void CMusicClef::serialize(CArchive& ar) {
  int32_t version = 1;
  ar.io(version);
  if (ar.IsStoring()) {
    ar << type << octaveShift;
    return;
  }
  int32_t t = 0, o = 0;
  ar >> t >> o;
  // The drawing indexes tables by type.
  if (!validType(t) || o < -1 || o > 1) {
    if (!ar.repairsValues()) throw CArchiveException(CArchiveException::badFormat, "invalid clef");
    if (!validType(t)) {
      ar.noteRepair();
      t = CMusicClef().type;
    }
    o = ar.inRangeOr(o, -1, 1, 0);
  }
  // Assigned last, so a throw above leaves the clef as it was.
  type = t;
  octaveShift = o;
}

std::string CMusicClef::toQntXML() const {
  if (!validType(type)) return "";
  if (octaveShift == 0) {
    static const char* const kNames[4] = {"treble", "alto", "tenor", "bass"};
    return kNames[type];
  }
  static const char* const kLines[4] = {"G2", "C3", "C4", "F4"};
  // Letter and staff line counted from the bottom, then the shift's sign: bass with shift 1 gives
  // "F4+".
  return std::string(kLines[type]) + (octaveShift > 0 ? "+" : "-");
}
