#pragma once
#include "analysis/ChordSymbol.h"
#include "recognition/ToneNote.h"
#include "views/spectrum/model/ToneClipNote.h"
#include "records/WaveClipboard.h"

#include <vector>


// One copied chord of the staff pane: its offset in beats and the chord.
struct CChordClipEntry {
  double offset = 0.0;
  CChordSymbol chord;
};

// The clipboards the main frame holds for every window: empty at start.
struct CFrameClipboards {
  CWaveClipboard wave;
  std::vector<CToneClipNote> tones;
  std::vector<CChordClipEntry> chords;
};
