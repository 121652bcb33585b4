#pragma once
#include <cstdint>
#include <vector>

// A recognised tone candidate: its sample range, MIDI pitch and velocity,
// and optional wave data that the holistic tone cognition fills in.
class CRecogNote {
 public:
  CRecogNote() = default;

  // First and last sample (absolute indices of the spectrum).
  int32_t start = 0;
  int32_t end = 0;
  // MIDI pitch 21..108 and velocity 1..127.
  int32_t pitch = 0;
  int32_t velocity = 0;
  // Working fields of the tone cognition.
  int32_t work[4] = {0, 0, 0, 0};
  // Set by the tone cognition when it fills the wave fields.
  int32_t hasWaveData = 0;
  // Sample range of the wave data; wave holds one value per sample of it.
  int32_t waveStart = 0;
  int32_t waveEnd = 0;
  std::vector<uint16_t> wave;
};

// An element of the recogniser's candidate list.
class CRecogCand : public CRecogNote {
 public:
  // Level code of the tone's mean level.
  uint8_t meanLevelCode = 0;
  // 1 when a plausibility filter removed the candidate.
  int32_t deleted = 0;
};
