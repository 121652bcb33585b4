#pragma once
#include <cstdint>
#include <vector>

class CMusicKey;
class CToneNote;

// Diatonic step class of a staff step: 0 = C .. 6 = B.
int getDiatonicStep(int step);
// Brings a step into 25..94 by whole octaves.
int foldStaffStep(int step);

// One note head: staff step (60 = middle C) and alteration in semitones.
class CMusicPitch {
 public:
  int16_t step = 60;
  int16_t alteration = 0;
  // The tone the head was made from; not owned.
  CToneNote* note = nullptr;

  CMusicPitch() = default;
  CMusicPitch(int s, int alter) : step(static_cast<int16_t>(s)), alteration(static_cast<int16_t>(alter)) {}

  // The sounding MIDI pitch.
  int getMidiPitch() const;
  // Spells midiPitch in key (keyStepAlterations from
  // CMusicKey::getStepAlterations, the two tables from
  // CAlterationSet::getStepAlterTables). Returns the step class; the step
  // before folding goes to unfoldedStep when given.
  int setFromMidi(const CMusicKey& key, const std::vector<int>& keyStepAlterations,
                  const std::vector<int>& stepTable, const std::vector<int>& alterTable,
                  int midiPitch, int* unfoldedStep = nullptr);
  // Respell to an alteration within +-2 / +-1 at the same sounding pitch, then
  // fold the step.
  void limitAlteration2() { limitAlteration(2); }
  void limitAlteration1() { limitAlteration(1); }

 private:
  void limitAlteration(int limit);
};
