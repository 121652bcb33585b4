#pragma once
#include "framework/UndoCache.h"

// What the documents need of the application while the main frame is not
// there to own it: the undo cache and the options the documents read. The
// main frame takes them over and keeps the options in step with its own.
struct CDocOptions {
  // Undo steps of wave pools and of spectrum projects in undo files.
  bool wavePoolUndoInFiles = false;
  bool projectUndoInFiles = false;
  // "Beim Laden einer Datei die vorherigen Ansichtseinstellungen (von
  // letzter Speicherung) wiederherstellen"
  bool restoreViewLayouts = true;
  // The General MIDI channel that no voice may use (0..15).
  int reservedMidiChannel = 15;
};

CDocOptions& docOptions();
CUndoCache& docUndoCache();
