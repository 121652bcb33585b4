#pragma once
#include "analysis/model/VoiceNotation.h"
#include "documents/ProjectRecords.h"
#include "recognition/VoiceRecog.h"

#include <cstdint>
#include <string>
#include <vector>

class CArchive;

// One voice of a spectrum project; a voice with an empty name is an unused
// slot.
class CSpektrumVoice {
 public:
  std::string name;
  int32_t colour = 255;  // RGB colour reference, red in the low byte
  CVoiceRecogProfile profile;
  int32_t displayMode = 0;  // 0 wave line, 1 MIDI note, 2 both
  int32_t waveSoundOn = 1;
  double waveVolume = 1.0;  // 0..1e6
  // Wave sound from 0 the pure overtone structure, 1 the spectrum or tone
  // carpet, 2 an instrument.
  int32_t soundKind = 0;
  int32_t soundComplete = 0;  // "vollständig"
  std::string instrument;
  int32_t pitchSource = 0;  // 0 the wave line, 1 the MIDI note's semitone
  int32_t midiOn = 1;
  int32_t midiVolume = 80;  // 0..127
  int32_t midiChannel = 0;  // MIDI channel - 1
  int32_t midiProgram = 0;  // General MIDI instrument
  int32_t pan = 64;         // 0..127, 64 the centre
  int32_t midiPitchShift = 0;  // semitones
  int32_t waveAsMidi = 0;
  int32_t modulateVolume = 0;  // wave-line volume as expression events
  int32_t modulatePitch = 1;   // wave-line pitch as pitch-bend events
  CVoiceNotation notation;

  // No version of its own: loading follows the project file's version and
  // reads every older form; storing writes the current one. The profile takes
  // its attribute descriptions from vr. Loaded values that MIDI messages and
  // the voice dialog use are brought into their ranges; a short or damaged
  // record throws CArchiveException and leaves the voice unchanged.
  void serialize(CArchive& ar, int projectVersion, const CVoiceRecog& vr);

  // midiVolume / 80.
  double getVolumeFactor() const { return midiVolume * 0.0125; }
  // The name, then " (%+d Halbt.)" of the notation's transposition unless 0.
  std::string getNameWithTransposition() const;
};

// The longest name the voices dialog takes: with " (-128 Halbt.)" the 1000
// characters a staff of an exported score may be named.
constexpr int kMaxVoiceNameChars = 986;

// The velocity of every note while uniform volume is on.
constexpr int getUniformMidiVelocity() { return 80; }

// Whether voice i is drawn as wave line, drawn as MIDI note, heard; the
// document's helpers over its voices and a window's view flags (false for
// an index either list lacks).
bool isVoiceToneVisible(const std::vector<CSpektrumVoice>& voices, const std::vector<CVoiceViewFlags>& flags, int i);
bool isVoiceMidiVisible(const std::vector<CSpektrumVoice>& voices, const std::vector<CVoiceViewFlags>& flags, int i);
bool isVoiceAudible(const std::vector<CSpektrumVoice>& voices, const std::vector<CVoiceViewFlags>& flags, int i);
