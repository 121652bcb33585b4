/*
 * Passes commands and letter keys for the selected chord on to the score pane, whose
 * chordCommand() does the work. The Edit ids for cut, copy and paste are first translated to chord
 * ids. They and the keys are taken only while the score has a chord selection; otherwise the
 * handlers return false.
 */
#include "views/spectrum/SpektrumAnsicht.h"

#include "app/Rahmen.h"
#include "views/panes/SpektrumNoten.h"

namespace {

// The tone clipboard's Edit commands, taken by the chord bar while a chord
// is selected there.
constexpr int kCut = 40009, kCopy = 40010, kPaste = 40011;

int chordOfEdit(int id) {
  switch (id) {
    case kCut: return 40192;
    case kCopy: return 40194;
    case kPaste: return 40196;
  }
  return 0;
}

}  // namespace

bool CSpektrumAnsicht::hasChordCommand(int id) {
  return (id >= 40184 && id <= 40199) || chordOfEdit(id) != 0;
}

bool CSpektrumAnsicht::onChordCommand(int id) {
  CSpektrumNoten* score = getNoten();
  if (const int chord = chordOfEdit(id)) {
    if (!score || !score->hasChordSelection()) return false;
    score->chordCommand(chord);
    return true;
  }
  // The chord ids themselves count as handled even without a score pane, unlike the Edit ids
  // above.
  if (score) score->chordCommand(chordCommandOf(id));
  return true;
}

bool CSpektrumAnsicht::onUpdateChordCommand(int id, CCmdUI& ui) {
  const int chord = chordOfEdit(id);
  // The popup's entries have no update handler.
  if (!chord) return false;
  const CSpektrumNoten* score = getNoten();
  if (!score || !score->hasChordSelection()) return false;
  // Paste depends on the chord clipboard's content, cut and copy on the selection, where a
  // negative kind disables them.
  if (chord == 40196) {
    ui.enabled = !chordClipboard().empty();
  } else {
    ui.enabled = score->getChordSelectionKind() >= 0;
  }
  return true;
}

bool CSpektrumAnsicht::onChordKey(int virtualKey) {
  CSpektrumNoten* score = getNoten();
  if (!score || !score->hasChordSelection()) return false;
  int id = 0;
  switch (virtualKey) {
    case 'B': id = 40184; break;
    case 'V': id = 40185; break;
    case 'S': id = 40186; break;
    case 'D': id = 40188; break;
    case 'A': id = 40190; break;
    case 'N': id = 40199; break;
    case 0x2E: id = 40197; break;  // Delete
    default: return false;
  }
  score->chordCommand(id);
  return true;
}
