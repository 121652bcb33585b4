#pragma once
#include <cstdint>
#include <vector>

class CArchive;

// The settings of the tone-by-tone recognition; one record per project.
// Thresholds are amplitude ratios (the dialog shows 10 log10 in dB). The
// groups are the dialog's pages, each with its own defaults.
class CToneExtractParam {
 public:
  static constexpr int32_t archiveVersion = 7;

  CToneExtractParam() { setDefaults(-1); }

  // Group 0, "Standard".
  int32_t onsetOn;
  double onsetThreshold;
  int32_t reattackOn;
  double reattackThreshold;
  double endThreshold;
  double velocityFactor;
  double importanceFilter;
  int32_t recogWaveLines;
  // Group 1, "Erweitert".
  int32_t slowOnsetOn;
  double slowOnsetThreshold;
  int32_t alignStartsOn;
  double alignStartsWindow;
  // Group 2, "Profi". The pitch equaliser: nodes at strictly ascending MIDI
  // pitches with a weight each; both arrays have the same length.
  int32_t noiseSamples;
  std::vector<int32_t> pitchEqPitches;
  std::vector<float> pitchEqWeights;
  int32_t minVelocity;
  double minDuration;
  // Group 3, "Experte".
  int32_t octaveFilterOn;
  double octaveLevelRatio;
  double octaveStartWindow;
  int32_t semitoneFilterOn;
  double semitoneLevelRatio;
  double semitoneStartWindow;
  double onsetRise;
  double reattackRise;

  // A negative group resets all fields, 0 .. 3 that group's; other values do
  // nothing.
  void setDefaults(int group);

  // Version 7; older versions read what they hold, the rest keeps its
  // defaults; newer versions read like 7. Loading refuses (CArchiveException)
  // equaliser arrays that are empty, differ in length or whose pitches do not
  // strictly ascend, values outside the dialog's ranges (switches other than
  // 0 and 1, non-finite numbers, noiseSamples outside 1..10, minVelocity
  // outside 1..127, equaliser nodes off the piano keys 21..108 or with
  // weights outside 0..1, thresholds not above 0, windows outside 0..100 s),
  // and leaves the record unchanged then.
  void serialize(CArchive& ar);

  friend bool operator==(const CToneExtractParam&, const CToneExtractParam&) = default;
};
