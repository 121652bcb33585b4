#pragma once
#include "analysis/ChordSymbol.h"
#include "recognition/ToneNote.h"
#include "views/panes/records/WaveClipboard.h"

#include <vector>

// One copied tone of the spectrum windows' tone clipboard: times in
// seconds relative to the earliest copied start.
struct CToneClipNote {
  double start = 0.0;
  double end = 0.0;
  CToneNote note;
};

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
