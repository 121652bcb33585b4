#pragma once
#include "analysis/model/Rational.h"

#include <cstdint>
#include <vector>

class CBeatList;
class CNoteDisplayConf;
class CTimeSignature;
class CToneNote;

// Snaps the measured tone times of one voice (whole notes since the first
// bar line of the range) onto a rhythmic grid: out Q (starts) and E (ends),
// one per tone. Tones with equal Q form a chord and share their end; tone
// ends are stretched over gaps shorter than the smallest rest. Both beats
// must be bar lines of beats with firstBeat < lastBeat; notes may hold nulls.
// Bad indices or vector sizes end the program.
void quantizeToneRhythmTimes(const CBeatList& beats, int firstBeat, int lastBeat,
                             const std::vector<int32_t>& starts,
                             const std::vector<int32_t>& ends,
                             const std::vector<double>& startTimes,
                             const std::vector<double>& endTimes,
                             const std::vector<CToneNote*>& notes, const CTimeSignature& ts,
                             const CNoteDisplayConf& voiceConf, double sampleDuration,
                             std::vector<CFraction>& Q, std::vector<CFraction>& E);

// True when tone i belongs to a complete triplet group: a span of 3T (T
// from t doubling up to U) in which every tone lies on the grid T and the
// three positions are all taken. Gives T and the group's first and last tone.
bool findTripletGroup(const std::vector<CFraction>& Q, int i, CFraction t, CFraction U,
                      CFraction& T, int& first, int& last);

// The finest plain grid and the shortest note of the quantiser.
inline CFraction finestGrid() { return CFraction(1, 32); }
