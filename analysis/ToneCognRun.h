#pragma once
// The state of one run of step 2 of the tone cognition, shared by its phases.
#include "analysis/ToneCogn.h"
#include "analysis/ToneCognParam.h"

#include <array>
#include <vector>

struct CToneCogn::Step2Run {
  int mode = 0;
  CToneCognParam params;
  // Per voice its index in voiceIds, -1 when inactive.
  std::vector<int> group;
  double beatLen = 0.25, barLen = 1.0;
  int firstBar = 0, lastBar = 0;
  int firstBarBeat = 0, endBeat = 0;
  std::vector<double> sampleTimes;
  // Per sample of the range, -1 where nothing is.
  std::vector<int> bassTrack, chordTrack;
  std::array<std::vector<int>, 4> groupTracks;

  bool isActive(int v) const { return params.isActive(v); }
};
