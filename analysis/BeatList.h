#pragma once
#include "analysis/BeatRecog.h"

#include <cstdint>
#include <vector>

class CArchive;
class CTimeSignature;

// A bar line the user pinned: `beat` of its bar lies at `sample`.
struct CFixedBarLine {
  int32_t sample = 0;
  int32_t beat = 0;   // 0: the bar line itself
  uint8_t exact = 0;  // 1: the stretch ending here holds exactly the beats its numbers give

  // Version 1. The loaded values are checked by the beat list, which drops
  // lines it cannot use.
  void serialize(CArchive& ar);
  friend bool operator==(const CFixedBarLine&, const CFixedBarLine&) = default;
};

struct CBeatEntry {
  int32_t sample = 0;  // may be negative before the music starts
  int32_t beat = 0;    // within the bar, 0 = bar line
  int32_t fixed = 0;   // 1 on a fixed bar line
  int32_t bar = 0;     // 0: the first bar starting at or after sample 0
  friend bool operator==(const CBeatEntry&, const CBeatEntry&) = default;
};

inline bool lessByPosition(const CBeatEntry& a, const CBeatEntry& b) { return a.sample < b.sample; }

// Every beat of every bar over the spectrum samples, from before sample 0 to
// beyond the last sample, in ascending sample order. Positions on the
// musical axis are whole notes; one beat is 1 / denominator.
class CBeatList {
 public:
  std::vector<CBeatEntry> beats;

  int getNumBeats() const { return static_cast<int>(beats.size()); }
  // First beat whose sample is not below `sample`; -1 when all lie before it.
  int findBeat(int sample) const;
  // Musical position of a sample, linear between beats, relative to
  // startBeat. Meant for samples from the first beat to before the last;
  // outside, the nearest beat interval is extended.
  double getBeatPos(int startBeat, int sample, const CTimeSignature& ts) const;
  // Inverse of getBeatPos, clamped to the list; 0 for an empty list.
  int getSampleOfBeatPos(int startBeat, double position, const CTimeSignature& ts) const;
  // One position per sample from beat fromBeat to beat toBeat inclusive,
  // relative to fromBeat. fromBeat >= toBeat gives the single entry 0.
  void getSubdivisionSamples(int fromBeat, int toBeat, const CTimeSignature& ts,
                             std::vector<double>& out) const;

  // Numerator 1..32 and a power-of-two denominator.
  static bool isUsableTimeSignature(const CTimeSignature& ts);
  // The fixed bar lines the beat list can use: strictly ascending samples in
  // 0..sampleCount-1 and a beat below the numerator; the others are left out.
  // Returns true when every line was kept. An unusable time signature keeps
  // none and returns false.
  static bool filterFixedBarLines(int sampleCount, const CTimeSignature& ts,
                                  const std::vector<CFixedBarLine>& lines,
                                  std::vector<CFixedBarLine>& accepted);

  // Even division of the stretches between the fixed bar lines. Returns
  // false when lines were dropped (see filterFixedBarLines).
  bool calcFromBarLines(int sampleCount, const CTimeSignature& ts,
                        const std::vector<CFixedBarLine>& lines);
  // With bar lines tracked on the onset curve. A curve shorter than
  // sampleCount (a cancelled or outdated rhythm analysis) falls back to the
  // even division. Returns false when lines were dropped.
  bool calcBeats(int sampleCount, const CTimeSignature& ts,
                 const std::vector<CFixedBarLine>& lines, const std::vector<double>& onsets,
                 double downbeatWeight, BeatDistFunc distFunc, double maxRelativeChange,
                 double maxGlobalFactor, int maxBarLength);

  // Tracks to the right from barLine0 < barLine1 <= endSample; results in
  // samples of onsets.
  static void calcBeatTrack(CBeatRecog& recog, int barLine0, int barLine1, int endSample,
                            const CBeatTrackParam& param, const std::vector<double>& onsets,
                            int maxBarLength, std::vector<int>& barLines);
  // Tracks to the left from barLine0 > barLine1 >= endSample; results descend.
  static void calcBeatTrackRL(CBeatRecog& recog, int barLine0, int barLine1, int endSample,
                              const CBeatTrackParam& param, const std::vector<double>& onsets,
                              int maxBarLength, std::vector<int>& barLines);

 private:
  struct BarLine {
    int sample;
    int beat;
    bool fixed;
    bool exact;
  };
  void calcFromLines(int sampleCount, int numerator, const std::vector<BarLine>& lines,
                     bool addBars);
};
