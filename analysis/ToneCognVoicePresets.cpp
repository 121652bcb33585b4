/*
 * Holds the built-in voice presets for melody, accompaniment and bass as tables and applies them
 * to a voice. Applying one first lets setType load the type's full defaults and then overwrites
 * just what the table row asks for, so a row only describes its differences, with 0 or -1 mostly
 * meaning that a default stays. The preset number is at once the index into the table, the
 * position in the menu and the basis of the menu groups, so the order of the rows, the group
 * limits and getNumPresets have to agree.
 */
#include "analysis/ToneCognVoice.h"

#include "framework/Error.h"

#include <algorithm>
#include <array>

namespace {

// One entry more than kMelodyRows: the last one, index 4, has no row and is handled separately in
// setPreset.
const char* const kMelodyPresetNames[] = {
    "Gesang, Frau (Sopran)", "Gesang, Frau (Alt)", "Gesang, Mann (Tenor)", "Gesang, Mann (Bass)",
    "instrumentale Melodie"};

struct MelodyRow {
  // Passed in this order to the pitch area's set.
  int a, b, c, d;
  CMusicClef clef;
};
const MelodyRow kMelodyRows[] = {
    {60, 63, 78, 81, {CMusicClef::treble, 0}},
    {55, 58, 73, 76, {CMusicClef::treble, 0}},
    {48, 51, 66, 69, {CMusicClef::treble, -1}},
    {40, 43, 61, 64, {CMusicClef::bass, 0}},
};

// Which accompaniment configuration a row starts from.
enum AccompBase { kDefault, kReset0, kPreset };
// How the pattern records are changed.
enum AreaChange { kNone, kSecondDown, kHeldDown, kBrokenDown };

struct AccompRow {
  const char* menu;
  const char* name;
  // lo alone decides whether the range is set, so a row with a range needs a nonzero lo.
  int lo, hi;  // 0: default range
  AccompBase base;
  // Read only when base is kPreset; the 0 in other rows has no effect.
  int accompPreset;
  AreaChange change;
  // Also switches special: with -1 neither the group flag nor the special tones of the records are
  // touched, while 0 and 1 write both.
  int groupStart;  // -1: no group tones
  std::array<int32_t, 4> special;
  int vol;  // 0: default
  // Always written, so 0 is a real instrument number here and not a request for the default.
  int instr;
  CMusicClef clef;
  // Can only switch the bar line on; 0 keeps what setType has set.
  int barLine;
};

const CMusicClef kTreble{CMusicClef::treble, 0};
const CMusicClef kTreble8vb{CMusicClef::treble, -1};
const CMusicClef kAlto{CMusicClef::alto, 0};

// Voices meant to sound together share out the four special tone flags: Violine 1 without movement
// opens a group (groupStart 1) with the first flag, Violine 2 continues it (0) with the second and
// Viola with the third. A row inserted here shifts the numbers in getPresetMenuGroups.
const AccompRow kAccompRows[] = {
    {"Klavier, rechts (einfach)", "Klavier, rechts", 0, 0, kDefault, 0, kNone, -1, {}, 0, 0, kTreble, 1},
    {"Klavier, rechts (Pop 2)", "Klavier, rechts", 0, 0, kPreset, 13, kNone, -1, {}, 0, 0, kTreble, 1},
    {"Klavier, rechts (Pop 3)", "Klavier, rechts", 0, 0, kPreset, 14, kNone, -1, {}, 0, 0, kTreble, 1},
    {"Gitarre, langsam", "Gitarre", 55, 83, kDefault, 0, kSecondDown, -1, {}, 0, 24, kTreble, 0},
    {"Gitarre, schnell", "Gitarre", 55, 83, kPreset, 6, kNone, -1, {}, 60, 24, kTreble, 0},
    {"E-Gitarre", "E-Gitarre", 60, 72, kPreset, 13, kNone, -1, {}, 40, 30, kTreble, 0},
    {"Harfe", "Harfe", 55, 84, kDefault, 0, kSecondDown, -1, {}, 70, 46, kTreble, 0},
    {"Violine 1, ohne Bewegung", "Violine 1", 60, 72, kReset0, 0, kHeldDown, 1, {1, 0, 0, 0}, 50, 40, kTreble, 1},
    {"Violine 1, mit Bewegung", "Violine 1", 60, 72, kReset0, 0, kBrokenDown, 1, {1, 1, 0, 0}, 50, 40, kTreble, 1},
    {"Violine 2, ohne Bewegung", "Violine 2", 55, 72, kReset0, 0, kHeldDown, 0, {0, 1, 0, 0}, 50, 40, kTreble, 1},
    {"Violine 2, mit Bewegung", "Violine 2", 55, 72, kReset0, 0, kBrokenDown, 0, {0, 1, 1, 0}, 50, 40, kTreble, 1},
    {"Viola, ohne Bewegung", "Viola", 48, 72, kReset0, 0, kHeldDown, 0, {0, 0, 1, 0}, 50, 41, kAlto, 1},
    {"Viola, mit Bewegung", "Viola", 48, 72, kReset0, 0, kBrokenDown, 0, {0, 0, 1, 1}, 50, 41, kAlto, 1},
    {"Streicher", "Streicher", 60, 72, kReset0, 0, kNone, -1, {}, 50, 48, kTreble, 0},
    {"Flöten (Stimmen 1/2)", "Flöten", 67, 79, kPreset, 8, kNone, 1, {1, 1, 0, 0}, 50, 73, kTreble, 1},
    {"Oboen (Stimmen 3/4)", "Oboen", 60, 79, kPreset, 8, kNone, 0, {0, 0, 1, 1}, 50, 68, kTreble, 0},
    {"Trompete (Stimme 1)", "Trompete", 60, 72, kPreset, 8, kNone, 1, {1, 0, 0, 0}, 0, 56, kTreble, 1},
    {"Horn (Stimme 2)", "Horn", 55, 72, kPreset, 8, kNone, 0, {0, 1, 0, 0}, 0, 60, kTreble, 1},
    {"Posaune (Stimme 3)", "Posaune", 48, 65, kPreset, 8, kNone, 0, {0, 0, 1, 0}, 0, 57, kTreble8vb, 1},
    {"Bläser", "Bläser", 67, 79, kPreset, 8, kNone, -1, {}, 40, 73, kTreble, 0},
    {"Sopran", "Sopran", 60, 72, kPreset, 8, kNone, 1, {1, 0, 0, 0}, 0, 52, kTreble, 1},
    {"Alt", "Alt", 55, 72, kPreset, 8, kNone, 0, {0, 1, 0, 0}, 0, 52, kTreble, 1},
    {"Tenor", "Tenor", 52, 65, kPreset, 8, kNone, 0, {0, 0, 1, 0}, 0, 52, kTreble8vb, 1},
};

struct BassRow {
  const char* menu;
  const char* name;
  // An upper limit for the lowest pitch, not a fixed value: with 36, a default of 40 drops to 36
  // and one of 30 stays.
  int loAtMost;  // 0: range unchanged
  int lo, hi;    // 0: not set directly
  int beatPreset;  // -1: none
  int vol;         // 0: default
  int instr;
};

const BassRow kBassRows[] = {
    {"Klavier, links (einfach)", "Klavier, links", 0, 0, 0, -1, 0, 0},
    {"Klavier, links (Pop 2)", "Klavier, links", 0, 0, 0, 8, 0, 0},
    {"Klavier, links (Pop 3)", "Klavier, links", 0, 0, 0, 9, 0, 0},
    {"Cello", "Cello", 36, 0, 0, -1, 0, 42},
    {"Tuba", "Tuba", 36, 0, 0, 5, 0, 58},
    {"Schlagbass", "Schlagbass", 24, 0, 0, 9, 0, 36},
    {"Bass (Gesang)", "Bass", 0, 43, 60, 5, 110, 52},
};

// The type is tested first, so getNumPresets is asked only about types 0 to 2.
bool validPreset(int type, int preset) {
  return type >= 0 && type <= 2 && preset >= 0 && preset < CToneCognVoice::getNumPresets(type);
}

}  // namespace

std::string CToneCognVoice::getPresetName(int type, int preset) {
  if (!validPreset(type, preset))
    fatalError("CToneCognVoice::getPresetName - Invalid type or preset value");
  switch (type) {
    case melody: return kMelodyPresetNames[preset];
    case accompaniment: return kAccompRows[preset].menu;
    default: return kBassRows[preset].menu;
  }
}

// Group i covers the presets first[i] to last[i], both included. The groups follow each other
// without gaps, for bass 0 to 2 and 3 to 6, so a new preset means moving these limits too. Any
// other type gives two empty lists.
void CToneCognVoice::getPresetMenuGroups(int type, std::vector<int>& first, std::vector<int>& last) {
  first.clear();
  last.clear();
  switch (type) {
    case melody: first = {0, 4}; last = {3, 4}; break;
    case accompaniment: first = {0, 3, 7, 14, 20}; last = {2, 6, 13, 19, 22}; break;
    case bass: first = {0, 3}; last = {2, 6}; break;
    default: break;
  }
}

void CToneCognVoice::setPreset(int type, int first, int preset, CTimeSignature ts) {
  // Loads the first-voice defaults whatever first says; the caller's value goes into bFirst
  // afterwards, because setType has just set it to 1.
  setType(type, 1, ts);
  bFirst = first;
  // Unlike getPresetName, a bad preset number does not end the program here: the voice simply
  // keeps the defaults of its type.
  if (type < melody || type > bass || preset < 0 || preset >= getNumPresets(type)) return;

  if (type == melody) {
    CToneCognMelodyParams& m = melodySection;
    // The instrumental melody is the later-voice default with a treble clef. The second setType
    // replaces the section loaded above and sets bFirst to 0, so bFirst has to be restored again.
    if (preset == 4) {
      setType(melody, 0, ts);
      bFirst = first;
      m._clef = kTreble;
      return;
    }
    const MelodyRow& row = kMelodyRows[preset];
    strName = "Gesang";
    m._pitchArea.set(row.a, row.b, row.c, row.d);
    // Comes after set, so that it works on the four values of the row.
    m._pitchArea.applyOctaveShift();
    m.bPreferSinging = 1;
    m.bPreferHigh = 0;
    m.bImproveUnclean = 1;
    m._clef = row.clef;
    return;
  }

  if (type == accompaniment) {
    const AccompRow& row = kAccompRows[preset];
    CToneCognAccompParams& a = accompSection;
    strName = row.name;
    if (row.lo) a._pitchArea.setNotationRange(row.lo, row.hi);
    // kDefault has no branch, as setType has already prepared that configuration. This choice
    // comes before the loop below, which edits the records it leaves behind.
    if (row.base == kReset0) a.accompConfig.reset(false, ts);
    else if (row.base == kPreset) a.accompConfig.setPreset(row.accompPreset, ts);
    std::vector<CAccompPatternRecord>& areas = a.accompConfig.rhythmAreas;
    // Only the second record is changed, and only if the configuration has one.
    if (row.change == kSecondDown && areas.size() >= 2) areas[1].brokenDirection = 1;
    if (row.groupStart >= 0) a.bGroupStart = row.groupStart;
    for (CAccompPatternRecord& rec : areas) {
      if (row.groupStart >= 0) {
        rec.specialTonesActive = 1;
        rec.specialTones.assign(row.special.begin(), row.special.end());
      }
      // Here every record is changed, in contrast to kSecondDown.
      if (row.change == kHeldDown || row.change == kBrokenDown) {
        rec.type = row.change == kHeldDown ? CAccompPatternRecord::heldChord
                                           : CAccompPatternRecord::brokenChords;
        rec.brokenDirection = 1;
      }
    }
    if (row.vol) a._nVol = row.vol;
    a._nInstr = row.instr;
    a._clef = row.clef;
    if (row.barLine) a._bBarLine = 1;
    return;
  }

  const BassRow& row = kBassRows[preset];
  CToneCognBassParams& b = bassSection;
  strName = row.name;
  if (row.loAtMost) b._pitchArea.lo = std::min(b._pitchArea.lo, row.loAtMost);
  if (row.lo) b._pitchArea.setNotationRange(row.lo, row.hi);
  if (row.beatPreset >= 0) {
    // The same beat preset goes to both configurations; the second argument tells them apart, 0
    // for allowed tone changes and 1 for forced attacks.
    b.bassChanges.setPreset(row.beatPreset, 0, ts);
    b.bassAttacks.setPreset(row.beatPreset, 1, ts);
  }
  if (row.vol) b._nVol = row.vol;
  b._nInstr = row.instr;
  b._clef = CMusicClef(CMusicClef::bass, 0);
}
