#pragma once
#include <cstdint>
#include <vector>

// Weight of a change of bar length; ratio must lie within [minRatio, maxRatio].
using BeatDistFunc = double (*)(double ratio, double minRatio, double maxRatio);

// Settings of one tracking call, copied by value.
struct CBeatTrackParam {
  int32_t sampleCount = 2;        // N, length of the onset vector (>= 2)
  int32_t firstBarLength = 1;     // B1: bar line 1 when bar line 0 is at 0 (1 <= B1 < N)
  int32_t closedEnd = 0;          // 1: sample N - 1 is a known position
  int32_t closingBeat = 0;        // with a closed end: the beat sample N - 1 has
  int32_t timeNumerator = 4;      // beats per bar
  double downbeatWeight = 1.1;    // onset factor at a bar line against inner beats
  BeatDistFunc distFunc;          // CBeatRecog::distFunc1 by default
  double minRelChange = 1 / 1.1;  // smallest ratio of a bar to the previous one
  double maxRelChange = 1.1;
  double minGlobalFactor = 2.0 / 3.0;  // smallest bar length as a factor of B1
  double maxGlobalFactor = 1.5;

  CBeatTrackParam();
};

// Bar lines that follow the onsets, found by dynamic programming. Holds no
// state; invalid arguments are internal errors.
class CBeatRecog {
 public:
  // exp(-4.5 d^2), d the change scaled to -1 at minRatio and +1 at maxRatio.
  static double distFunc1(double ratio, double minRatio, double maxRatio);

  // Bar lines after bar line 1 (B1), ascending, in positions of onsets.
  void trackBeat(const CBeatTrackParam& param, const std::vector<double>& onsets,
                 std::vector<int>& barLines);
  // The same on a grid coarsened so that the first bar holds at most
  // maxBarLength grid steps.
  void trackBeatEff(const CBeatTrackParam& param, const std::vector<double>& onsets,
                    int maxBarLength, std::vector<int>& barLines);
};
