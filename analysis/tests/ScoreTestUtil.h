#pragma once
#include "analysis/BeatList.h"
#include "analysis/model/TimeSignature.h"

// Evenly spaced beats from sample 0 on: a beat every `period` samples, bars
// of `numerator` beats, `bars` bars plus the closing bar line.
inline CBeatList makeEvenBeats(int numerator, int period, int bars) {
  CBeatList list;
  for (int i = 0; i <= numerator * bars; ++i)
    list.beats.push_back({i * period, i % numerator, 0, i / numerator});
  return list;
}

inline CTimeSignature makeTimeSig(int num, int den) {
  CTimeSignature ts;
  ts.numerator = num;
  ts.denominator = den;
  return ts;
}
