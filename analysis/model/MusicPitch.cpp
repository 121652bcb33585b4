/*
 * Translates between MIDI pitches and spelled note heads, where a spelling is a staff step plus an
 * alteration. Spelling works relative to the key's tonic, and respelling trades steps against
 * semitones. Both fold the step at the end, which keeps its letter but can change the sounding
 * octave.
 */
#include "analysis/model/MusicPitch.h"

#include "analysis/model/MusicKey.h"
#include "framework/NumericHelpers.h"

int getDiatonicStep(int step) { return modPositive(step - 60, 7); }

int foldStaffStep(int step) {
  // 24 becomes 31 and 17 also 31, so low steps land in 25..31.
  if (step < 25) return step + 7 * ((31 - step) / 7);
  if (step >= 95) return step - 7 * ((step - 88) / 7);
  return step;
}

int CMusicPitch::getMidiPitch() const {
  static constexpr int kSemitones[7] = {0, 2, 4, 5, 7, 9, 11};
  // Rounding down keeps c in 0..6 below middle C: step 59 gives o = -7, c = 6 and pitch 60 - 12 +
  // 11 = 59.
  const int o = floorToMultiple(step - 60, 7);
  const int c = step - 60 - o;
  return 60 + 12 * (o / 7) + kSemitones[c] + alteration;
}

int CMusicPitch::setFromMidi(const CMusicKey& key, const std::vector<int>& keyStepAlterations,
                             const std::vector<int>& stepTable,
                             const std::vector<int>& alterTable, int midiPitch,
                             int* unfoldedStep) {
  const int f = key.fifths;
  // Each fifth moves the tonic by 7 semitones here and by 4 steps in s below; the two must agree.
  const int tonic = 60 + 7 * f;
  const int base = tonic + floorToMultiple(midiPitch - tonic, 12);
  const int p = midiPitch - base;
  const int octave = (base - tonic) / 12;
  const int s = 7 * octave + stepTable[p] + 4 * f + 60;
  if (unfoldedStep) *unfoldedStep = s;
  step = static_cast<int16_t>(foldStaffStep(s));
  const int c = getDiatonicStep(step);
  alteration = static_cast<int16_t>(keyStepAlterations[c] + alterTable[p]);
  return c;
}

void CMusicPitch::limitAlteration(int limit) {
  // Semitones to the diatonic neighbour below / above each step class.
  static constexpr int kBelow[7] = {1, 2, 2, 1, 2, 2, 2};
  static constexpr int kAbove[7] = {2, 2, 1, 2, 2, 2, 1};
  int s = step, a = alteration;
  while (a < -limit) {
    // The interval depends on the step being left, so c is taken before s moves. With limit 1, C
    // with -2 becomes B with -1.
    const int c = getDiatonicStep(s);
    s -= 1;
    a += kBelow[c];
  }
  while (a > limit) {
    const int c = getDiatonicStep(s);
    s += 1;
    a -= kAbove[c];
  }
  step = static_cast<int16_t>(foldStaffStep(s));
  alteration = static_cast<int16_t>(a);
}
