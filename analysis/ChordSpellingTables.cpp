/*
 * Precomputes the spelling of pitch classes for the key signatures, chord types and roots in
 * range, so a lookup is one index into three parallel arrays. For tones outside the tonic's major
 * scale, the constructor combines the root's spelling with the type's interval steps to choose
 * raised or lowered, and CMusicPitch then spells the tone. Referring to g_built here forces that
 * work before main().
 */
#include "analysis/ChordSpellingTables.h"

#include "analysis/ChordTypes.h"
#include "analysis/model/MusicKey.h"
#include "analysis/model/MusicPitch.h"
#include "framework/NumericHelpers.h"

namespace {
// Built during static initialisation, before main() and before any thread.
const CChordSpellingTables& g_built = CChordSpellingTables::instance();
}  // namespace

// The tables are constructed on the first call, so another static initialiser that calls this
// earlier still gets them complete.
const CChordSpellingTables& CChordSpellingTables::instance() {
  static const CChordSpellingTables tables;
  return tables;
}

CAlterationSet getChordAlterationSet(int type) {
  CAlterationSet set;
  if (isMinorChordType(type)) {
    set.setAllLowered();
    set.flags[2] = 1;
  } else {
    set.setDefault();
  }
  return set;
}

void getChordRootSpelling(int type, int fifths, std::vector<int>& offsets,
                          std::vector<int>& alterations) {
  // For a major chord on the tritone, C major gives offset 3 and alteration +1, which is F#. G
  // major gives offset 4 and alteration -1, which is Db.
  const bool sharpKey = fifths > 0;
  if (isMinorChordType(type)) {
    offsets = {0, 0, 1, sharpKey ? 2 : 1, 2, 3, 3, 4, 4, 5, 6, 6};
    alterations = {0, 1, 0, sharpKey ? -1 : 1, 0, 0, 1, 0, 1, 0, -1, 0};
  } else {
    offsets = {0, 1, 1, 2, 2, 3, sharpKey ? 4 : 3, 4, 5, 5, 6, 6};
    alterations = {0, -1, 0, -1, 0, 0, sharpKey ? -1 : 1, 0, -1, 0, -1, 0};
  }
}

CChordSpellingTables::CChordSpellingTables()
    : m_role(kSize), m_step(kSize), m_alteration(kSize) {
  std::vector<int> lowSteps, lowAlter, highSteps, highAlter;
  CAlterationSet set;
  set.setAllLowered();
  set.getStepAlterTables(lowSteps, lowAlter);
  set.setAllRaised();
  set.getStepAlterTables(highSteps, highAlter);

  std::vector<int> typeSteps[chordTypeCount], unusedAlter;
  for (int t = 0; t < chordTypeCount; ++t)
    getChordAlterationSet(t).getStepAlterTables(typeSteps[t], unusedAlter);

  std::vector<int> rootOffsets, rootAlter, keyAlter;
  for (int f = -6; f <= 6; ++f) {
    // Seven semitones per fifth: two sharps give 74 mod 12 = 2 (D), one flat gives 53 mod 12 = 5
    // (F).
    const int tonic = modPositive(60 + 7 * f, 12);
    const CMusicKey key(f, 0);
    key.getStepAlterations(keyAlter);
    for (int t = 0; t < chordTypeCount; ++t) {
      getChordRootSpelling(t, f, rootOffsets, rootAlter);
      for (int root = 0; root < 12; ++root) {
        for (int p = 0; p < 12; ++p) {
          const int r = modPositive(p - tonic, 12);
          int role = 0;
          if (lowAlter[r] != 0) {
            // The step (from the tonic) that p takes as an interval above the
            // root's spelling; below its lowered step means raised.
            const int a = modPositive(root - tonic, 12);
            // In C major, F# over a D major chord has r = 6, a = 2 and i = 4. Its third lies 2
            // steps above a root at step 1, so s = 3, below the lowered step 4 (Gb), and the role
            // is raised. Ab over F minor gives s = 2 + 3 = 5, equal to its lowered step, so it
            // stays lowered.
            const int i = modPositive(p - root, 12);
            const int s = modPositive(typeSteps[t][i] + rootOffsets[a], 7);
            role = s < lowSteps[r] ? 1 : -1;
          }
          const bool lowered = role == -1;
          CMusicPitch pitch;
          pitch.setFromMidi(key, keyAlter, lowered ? lowSteps : highSteps,
                            lowered ? lowAlter : highAlter, 60 + p);
          pitch.limitAlteration1();
          const int k = index(f, t, root, p);
          m_role[k] = role;
          m_step[k] = getDiatonicStep(pitch.step);
          m_alteration[k] = pitch.alteration;
        }
      }
    }
  }
}
