#pragma once
#include "analysis/model/AlterationSet.h"

#include <cstdint>
#include <vector>

// How a pitch class is spelled under a chord in a key: for every key
// signature (fifths -6..+6), chord type (0..11), chord root (0..11) and pitch
// class (0..11) its role, its diatonic step class and its alteration. Built
// once before main() runs and read-only afterwards, so any thread may read.
// Callers keep fifths in -6..+6 and type and root in 0..11; nothing checks.
class CChordSpellingTables {
 public:
  // 0: a tone of the major scale of the key's tonic (the key's spelling);
  // +1 spelled raised; -1 spelled lowered.
  int role(int fifths, int type, int root, int pitchClass) const {
    return m_role[index(fifths, type, root, pitchClass)];
  }
  // Diatonic step class 0..6 (C..B).
  int step(int fifths, int type, int root, int pitchClass) const {
    return m_step[index(fifths, type, root, pitchClass)];
  }
  // -1, 0 or +1.
  int alteration(int fifths, int type, int root, int pitchClass) const {
    return m_alteration[index(fifths, type, root, pitchClass)];
  }

  static const CChordSpellingTables& instance();

 private:
  CChordSpellingTables();
  static int index(int fifths, int type, int root, int pitchClass) {
    return ((((fifths + 6) * 12 + type) * 12 + root) * 12) + pitchClass;
  }

  static constexpr int kSize = 13 * 12 * 12 * 12;
  std::vector<int32_t> m_role, m_step, m_alteration;
};

// The spelling of intervals above a chord root: minor types {0, 0, 1, 0, 0}
// (b2, b3, #4, b6, b7), all others {1, 0, 1, 1, 0} (#1, b3, #4, #5, b7).
CAlterationSet getChordAlterationSet(int type);

// For a chord root 0..11 semitones above the key's tonic: the diatonic step
// offset from the tonic and the alteration of the root's spelling (12 entries
// each). Major-side types spell the tritone as a lowered fifth in sharp keys
// and a raised fourth otherwise; minor types spell the minor third above the
// tonic as a lowered third in sharp keys and a raised second otherwise.
void getChordRootSpelling(int type, int fifths, std::vector<int>& offsets,
                          std::vector<int>& alterations);
