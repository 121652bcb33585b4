/*
 * Turns a type, root and bass into tones, names, text, sound, archive data and drawing pieces.
 * Tones come from the chord type table through getTones, and names from the spelling tables
 * through getSpelling. getTextParts is the common source of the text for getText and
 * layoutChordSymbol, so a change to a suffix reaches both.
 */
#include "analysis/ChordSymbol.h"

#include "analysis/ChordSpellingTables.h"
#include "analysis/TextMeasurer.h"
#include "audio/MidiOutDevice.h"
#include "audio/PitchMath.h"
#include "framework/NumericHelpers.h"
#include "platform/Archive.h"
#include "platform/Document.h"
#include "platform/MessageService.h"

#include <chrono>
#include <thread>

void buildChordTemplates(std::vector<CChordSymbol>& templates) {
  templates.resize(12 * chordTypeCount);
  for (int type = 0; type < chordTypeCount; ++type)
    for (int root = 0; root < 12; ++root) templates[12 * type + root] = {type, root, root};
}

void CChordSymbol::getTones(std::vector<int>& tones, std::vector<double>* weights) const {
  std::vector<int> intervals;
  double weight = 0.0;
  // Returning before the resize is what leaves the caller's vectors alone for an unknown type.
  // getPitchClassVector relies on it: its own tones stay empty, and the result holds at most the
  // bass.
  if (!getChordTypeIntervals(type, intervals, weight)) return;
  tones.resize(intervals.size());
  // Tones keep the order of the intervals and aren't sorted: A minor gives 9, 0, 4.
  for (size_t i = 0; i < intervals.size(); ++i) tones[i] = pitchClass(root + intervals[i]);
  if (weights) weights->assign(intervals.size(), weight);
}

void CChordSymbol::getPitchClassVector(bool withBass, std::vector<double>& out) const {
  out.assign(12, 0.0);
  std::vector<int> tones;
  getTones(tones);
  for (int t : tones) out[t] = 1.0;
  if (withBass) out[pitchClass(bass)] = 1.0;
}

int CChordSymbol::fitsScale(int pitch) const {
  return chordTypeFitsInterval(type, modPositive(pitch - root, 12));
}

int CChordSymbol::getImpliedDominantRoot() const {
  // For a root of C this gives 8 (Ab): C, Eb and Gb are the third, fifth and seventh of Ab7.
  return type == 10 ? pitchClass(root - 4) : -1;
}

void CChordSymbol::transpose(int semitones) {
  // Root and bass move by the same amount, so an inversion survives. Going down from 0 by 1 wraps
  // to 11.
  root = modPositive(root + semitones, 12);
  bass = modPositive(bass + semitones, 12);
}

void CChordSymbol::serialize(CArchive& ar) {
  int32_t version = 1;
  if (ar.IsStoring()) {
    ar << version << type << root << bass;
    return;
  }
  // Values are read into locals, so an exception leaves the chord as it was.
  int32_t t = 0, r = 0, b = 0;
  ar >> version >> t >> r >> b;
  // The spelling tables are indexed by all three.
  if (t < 0 || t >= chordTypeCount || r < 0 || r > 11 || b < 0 || b > 11) {
    if (!ar.repairsValues()) throw CArchiveException(CArchiveException::badFormat, "invalid chord symbol");
    // An archive that repairs values gets defaults instead of the exception. The root must be
    // repaired before the bass, since a bad bass falls back to it and yields root position.
    t = ar.inRangeOr(t, 0, chordTypeCount - 1, CChordSymbol().type);
    r = ar.inRangeOr(r, 0, 11, CChordSymbol().root);
    b = ar.inRangeOr(b, 0, 11, r);
  }
  type = t;
  root = r;
  bass = b;
}

int CChordSymbol::getToneRole(int fifths, int pitch) const {
  return CChordSpellingTables::instance().role(fifths, type, root, pitchClass(pitch));
}

void CChordSymbol::getSpelling(int fifths, int pitch, int& step, int& alteration) const {
  const CChordSpellingTables& t = CChordSpellingTables::instance();
  step = t.step(fifths, type, root, pitchClass(pitch));
  alteration = t.alteration(fifths, type, root, pitchClass(pitch));
}

void CChordSymbol::getPitchName(std::string& out, bool english, int fifths, int pitch) const {
  int step = 0, alteration = 0;
  getSpelling(fifths, pitch, step, alteration);
  out = formatNoteName(english, step, alteration);
}

void CChordSymbol::getTextParts(bool english, int fifths, std::string& rootText,
                                std::string& suffix, std::string& bassText) const {
  getPitchName(rootText, english, fifths, root);
  // The "m" belongs to the root text, not the suffix, so types 7 and 9 can share "6" and "7" with
  // their major counterparts: A minor seventh becomes "Am" and "7".
  if (isMinorChordType(type)) rootText += "m";
  switch (type) {
    case 1: suffix = "no3"; break;
    case 4: suffix = "sus2"; break;
    case 5: suffix = "sus4"; break;
    case 6: case 7: suffix = "6"; break;
    case 8: case 9: suffix = "7"; break;
    case 10: suffix = "dim7"; break;
    case 11: suffix = "aug"; break;
    default: suffix.clear(); break;
  }
  // Cleared first because the caller's string may hold older text, and an empty piece means that
  // the bass is the root. C major over E gives "/E".
  bassText.clear();
  if (bass != root) {
    getPitchName(bassText, english, fifths, bass);
    bassText = "/" + bassText;
  }
}

std::string CChordSymbol::getText(bool english, int fifths, bool withBass) const {
  std::string r, s, b;
  getTextParts(english, fifths, r, s, b);
  return withBass ? r + s + b : r + s;
}

void CChordSymbol::play(CMidiOutDevice* device, int channel, int program, int velocity,
                        const std::function<void(int ms)>& wait) const {
  if (!device) return;
  // Remembers whether this call opened the device, so that one already open on entry is left open.
  const bool opened = !device->isOpen();
  if (opened && !device->open()) {
    AfxMessageBox(device->getError(), MB_OK | MB_ICONERROR);
    return;
  }
  CWaitCursor waitCursor;
  auto pause = [&](int ms) {
    if (wait) wait(ms);
    else std::this_thread::sleep_for(std::chrono::milliseconds(ms));
  };
  std::vector<int> tones;
  getTones(tones);
  arrangePitchesAbove(60, tones);
  // The bass lands in 36..47, below the other tones, and comes first because the loop pauses
  // longer after index 0. A triad blocks for 500 + 3 x 100 + 500 = 1300 ms.
  std::vector<int> pitches{36 + pitchClass(bass)};
  pitches.insert(pitches.end(), tones.begin(), tones.end());
  device->sendProgramChange(channel, program);
  for (size_t i = 0; i < pitches.size(); ++i) {
    device->sendNote(channel, pitches[i], velocity);
    pause(i == 0 ? 500 : 100);
  }
  pause(500);
  // A note with velocity 0 is a MIDI note-off. The releases go out before the device may be
  // closed.
  for (int p : pitches) device->sendNote(channel, p, 0);
  if (opened) device->close();
}

std::vector<CChordSymbolPiece> layoutChordSymbol(const CChordSymbol& chord, const CRect& r,
                                                 bool english, int fifths, bool withBass,
                                                 const CTextMeasurer& measurer) {
  std::vector<CChordSymbolPiece> pieces;
  if (r.isEmpty()) return pieces;
  // A rectangle 100 units high gives a main font of 90 and a small font of 70.
  const int mainHeight = roundToInt(0.9 * r.height());
  const int smallHeight = roundToInt(0.7 * r.height());
  std::string rootText, suffix, bassText;
  chord.getTextParts(english, fifths, rootText, suffix, bassText);
  CRect rest = r;
  auto add = [&](const std::string& text, int height, bool raised, bool bass) {
    // The piece takes the remaining rectangle before its left edge moves on, so each piece reaches
    // to the right edge of r. A wide text can push left past right, which is why the later calls
    // check for room first.
    pieces.push_back({text, height, raised, bass, rest});
    rest.left += measurer.textWidth("Arial", height, 700, text);
  };
  add(rootText, mainHeight, false, false);
  if (!suffix.empty() && rest.left < rest.right) add(suffix, smallHeight, true, false);
  if (withBass && !bassText.empty() && rest.left < rest.right)
    add(bassText, mainHeight, false, true);
  return pieces;
}
