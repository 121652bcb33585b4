#pragma once
#include <cstdint>
#include <vector>

#include "recognition/OTStructure.h"

// A pitch axis divided into equal steps of a fraction of a semitone, tied to
// frequencies by a standard pitch, with the distance of each of the sixteen
// overtones from a fundamental in steps. A plain value: initialised by its
// owner, then read by any number of threads.
class COTProfileFormat {
 public:
  // Fine steps per index of getFineIndex.
  static constexpr int fineStepsPerIndex = 1001;

  // Pitch 60, one index of one semitone, 440 Hz.
  COTProfileFormat();

  // The whole MIDI pitches loPitch..hiPitch, pitchesPerTone indices each; the
  // extended scale equals the tone scale.
  void initToneScala(int32_t loPitch, int32_t hiPitch, int32_t pitchesPerTone, double stdPitchFrq);
  // As initToneScala, with the extended scale reaching up to extHiPitch.
  void initExtToneScala(int32_t loPitch, int32_t hiPitch, int32_t extHiPitch,
                        int32_t pitchesPerTone, double stdPitchFrq);

  // The index whose centre is nearest to pitch (a pitch halfway goes up).
  // Checked: -1 outside the tone scale.
  int32_t getIndex(double pitch, bool checked) const;
  // As getIndex against the extended scale.
  int32_t getExtIndex(double pitch, bool checked) const;
  // The position on a grid of 1001 fine steps per index; index i covers
  // 1001 i .. 1001 i + 1000, centred on 1001 i + 500. Never checked.
  int32_t getFineIndex(double pitch) const;
  // The centre pitch of an index (also outside the scale).
  double getPitch(int32_t index) const;

  // out value k = profile[index + otOffsets[k]], 0.0 outside the profile.
  void getOTVector(const std::vector<double>& profile, int32_t index, COTStructure& out) const;

  // Recomputes both offset tables from pitchStep.
  void initOTOffsets();

  // Pitch of the lower edge of index 0 (lowest pitch - 0.5).
  double pitchBase;
  // Semitones per index.
  double pitchStep;
  int32_t numPitches;
  // At least numPitches; continues the tone scale upwards.
  int32_t numExtPitches;
  // Frequency of MIDI pitch 69 in Hz.
  double stdPitchFrq;
  // Indices from a fundamental to overtone k + 1.
  int32_t otOffsets[COTStructure::count];
  // The same in fine steps.
  int32_t otFineOffsets[COTStructure::count];

 private:
  int32_t indexAgainst(double pitch, bool checked, int32_t count) const;
};

// The highest pitch the sixteenth overtone of a tone at pitch can reach:
// pitch + 50.
int32_t getOTPitchLimit(int32_t pitch);
