#pragma once
#include "recognition/ToneNote.h"

// One copied tone of the spectrum windows' tone clipboard: times in
// seconds relative to the earliest copied start.
struct CToneClipNote {
  double start = 0.0;
  double end = 0.0;
  CToneNote note{nullptr};
};
