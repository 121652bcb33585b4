#pragma once
#include "analysis/ToneCognVoice.h"
#include "analysis/model/TimeSignature.h"

#include <cstdint>
#include <string>
#include <vector>

class CArchive;

// The parameter set of the holistic tone cognition: the recognition voices,
// for each whether it takes part and which score voice receives its tones.
// The three vectors have one entry per voice, in tab order.
class CToneCognParam {
 public:
  enum { numPresets = 9, currentVersion = 100 };

  std::vector<int32_t> vbActive;
  std::vector<int32_t> vnScoreVoice;
  std::vector<CToneCognVoice> vVoices;

  // Melody (score voice 1), first accompaniment (4), bass (12) and a second
  // accompaniment (5), all active, under 4/4.
  CToneCognParam();

  // A set may hold fewer voices than the fixed layout of melody,
  // accompaniment and bass at indices 0..2 (an empty set loads as such):
  // a missing voice counts as inactive and its pitch area weighs 0.
  int getNumVoices() const { return static_cast<int>(vVoices.size()); }
  bool isActive(int voice) const;
  // The voice's pitch-area weight in the section of its type; 0 when missing.
  double getPitchWeight(int voice, double pitch) const;

  // Brings the set in line with the project's score voices (existing, and
  // those that may receive tones) and time signature. True when anything changed.
  bool checkActiveVoices(const std::vector<int>& existing, const std::vector<int>& usable,
                         CTimeSignature ts);

  // Ends the program for a value outside 0..8.
  static std::string getPresetName(int preset);
  static void getPresetMenuGroups(std::vector<int>& first, std::vector<int>& last);
  // Replaces the set by ensemble 0..8 under ts; another number gives the
  // default set under 4/4.
  void setPreset(int preset, CTimeSignature ts);

  // Version 100 written; older versions read the fixed layout of three
  // voices. Loading refuses vectors of unequal or impossible length before
  // allocating, and leaves the set unchanged when it fails.
  void serialize(CArchive& ar);

  friend bool operator==(const CToneCognParam&, const CToneCognParam&) = default;
};
