#pragma once
#include "analysis/ChordSymbol.h"

#include <functional>
#include <string>
#include <vector>

class CMidiOutDevice;
class CSpectrumViewModel;
class CSpektrumDok;

// The chord bar of the staff-notation pane: what the mouse points at there
// and the chord commands on it. The pane keeps the selection; the commands
// change the document through undoable steps.

// A free beat position (sample of the snapped half beat) and a chord of the
// chord list under the mouse; -1 for none.
struct CChordBarSel {
  int insertPos = -1;
  int hoveredChord = -1;
  bool any() const { return insertPos >= 0 || hoveredChord >= 0; }
  friend bool operator==(const CChordBarSel&, const CChordBarSel&) = default;
};

// The selection with the mouse over the chord bar at a sample; an invalid
// sample selects nothing.
CChordBarSel chordBarSelAt(const CSpektrumDok& doc, int sample);

// -1 no chord hovered, 1 the hovered chord lies wholly inside the marked
// range, else 0.
int chordSelectionKind(const CSpektrumDok& doc, const CSpectrumViewModel& view, const CChordBarSel& sel);
// The insert position lies in the marked range.
bool chordInsertInRange(const CSpectrumViewModel& view, const CChordBarSel& sel);

// The chord popup's entries in order; a separator follows some of them.
struct CChordPopupEntry {
  int id;
  const char* text;
  const char* prompt;
  bool separatorAfter;
};
const std::vector<CChordPopupEntry>& chordPopupTable();
// The ids the popup keeps for the selection.
std::vector<int> chordPopupCommands(int kind, bool inRange, bool clipboardFilled, bool hasInsert);
// The single-chord command a popup id stands for (the range variants map
// to their partner), 0 for an id that is no chord command.
int chordCommandOf(int popupId);

// One chord of the chord clipboard: offset in beats from the first one.
struct CChordClip {
  double offset = 0.0;
  CChordSymbol chord;
};

// What the chord commands ask of the program around them.
struct CChordBarHooks {
  // The chord dialog on symbol; true for OK.
  std::function<bool(CChordSymbol& symbol, const std::string& title, int helpId)> editChord;
  std::function<void(const CChordSymbol& symbol)> playChord;
  std::function<void(bool on)> waitCursor;
  // Where the chord dialog and playing send MIDI (the program's device when
  // absent), and what replaces the pauses of playing (tests).
  std::function<CMidiOutDevice*()> midiDevice;
  std::function<void(int ms)> playWait;
};
CChordBarHooks& chordBarHooks();

// Runs a single-chord command (40184 ... 40199) on the selection; false
// when it did nothing. The view model is switched to the tone view by the
// accompaniment and analysis commands.
bool runChordCommand(int id, CSpektrumDok& doc, CSpectrumViewModel& view, std::vector<CChordClip>& clipboard,
                     const CChordBarSel& sel);

// "Fehler: An dieser Stelle ...": the error of a new chord on an occupied
// position.
extern const char* const kChordOccupiedError;
