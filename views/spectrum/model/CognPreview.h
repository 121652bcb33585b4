#pragma once
#include "analysis/ToneCogn.h"
#include "recognition/RecogNote.h"

#include <algorithm>
#include <array>
#include <vector>

// The result a recognition dialog shows in the view before it is entered:
// written by the dialog when its worker has a result, read by the tone
// view's drawing, the score pane and playback.
struct CCognPreview {
  // Document voice numbers of the preview.
  std::vector<int> voices;
  // Index in voices of the dialog's current page's voice (-1 not in the
  // preview) and the flag beside it.
  int currentVoice = -1;
  int currentFlag = 0;
  // Taken over from the dialog; playOthers != 0 lets the voices outside
  // the preview sound during playback.
  int value1 = 0;
  int playOthers = 0;
  // Per preview voice two pitch ranges (MIDI): lower bound min(r[0], r[4]),
  // upper bound max(r[3], r[5]).
  std::vector<std::array<int, 8>> ranges;
  // Per preview voice its notes; work[1..3] hold the changed-range flag and
  // its first and last sample, the wave fields the wave line.
  std::vector<std::vector<CRecogNote>> notes;
  // The chord result the score pane reads.
  int resValue = 0;
  std::vector<CCognChord> chords;

  int lowestPitch(size_t v) const { return std::min(ranges[v][0], ranges[v][4]); }
  int highestPitch(size_t v) const { return std::max(ranges[v][3], ranges[v][5]); }
  void clear() { *this = CCognPreview{}; }
};
