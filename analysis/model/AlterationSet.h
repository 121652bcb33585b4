#pragma once
#include <cstdint>
#include <vector>

class CArchive;

// The spelling of the five black keys (C#/Db, D#/Eb, F#/Gb, G#/Ab, A#/Bb):
// 1 raised (sharp), 0 lowered (flat). Applies to degrees of the current key,
// counted from its tonic.
class CAlterationSet {
 public:
  int32_t flags[5];

  CAlterationSet() { setDefault(); }
  // C#, Eb, F#, G#, Bb.
  void setDefault();
  void setAllRaised();
  void setAllLowered();

  // Per pitch class 0..11 above the tonic: the diatonic step offset 0..6 and
  // the alteration of its spelling (12 entries each).
  void getStepAlterTables(std::vector<int>& steps, std::vector<int>& alterations) const;

  // Five int32, no version. Loading refuses a flag other than 0 or 1
  // (CArchiveException).
  void serialize(CArchive& ar);

  friend bool operator==(const CAlterationSet&, const CAlterationSet&) = default;
};
