#pragma once
#include <cstdint>
#include <string>

class CArchive;

// The sound settings of a piano keyboard that its host saves and restores
// (the spectrum project keeps three per window).
class CClavSoundSettings {
 public:
  double stdPitchFrq = 440.0;  // Hz
  int32_t soundKind = 1;       // 0 wave instrument, 1 MIDI
  std::string waveInstrName;
  double waveVolume = 0.4;     // 0..1
  int32_t midiInstrument = 0;  // General MIDI program 0..127
  int32_t midiVolume = 80;     // note-on velocity 0..127

  // No version. Loaded values are brought into the configuration dialog's
  // ranges, since the keyboard treats values outside them as internal errors;
  // a short archive throws and leaves the record unchanged.
  void serialize(CArchive& ar);
  friend bool operator==(const CClavSoundSettings&, const CClavSoundSettings&) = default;
};
