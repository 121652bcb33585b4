#pragma once
#include "analysis/model/MusicKey.h"
#include "analysis/model/TemplateRecog.h"

#include <cstdint>
#include <string>
#include <vector>

// A key: mode (0 major, 1 minor) and signature in fifths (-6..+6).
class CKeyInfo {
 public:
  int32_t mode = 0;
  int32_t fifths = 0;

  CKeyInfo() = default;
  CKeyInfo(int32_t m, int32_t f) : mode(m), fifths(f) {}

  // Pitch class of the tonic: C major, A minor for no fifths.
  int getTonic() const;
  // The scale's pitch classes from the tonic with their weights: major 0, 2,
  // 4, 5, 7, 9, 11 above the tonic at 1.0; minor 0, 2, 3, 5, 7, 8 at 1.0 and
  // both sevenths (10, 11) at 0.75.
  void getScaleTones(std::vector<int>& tones, std::vector<double>* weights = nullptr) const;
  CMusicKey toMusicKey() const { return CMusicKey(fifths, mode == 1 ? 1 : 0); }
  void setFromMusicKey(const CMusicKey& key);

  friend bool operator==(const CKeyInfo&, const CKeyInfo&) = default;
};

// 26 keys: major with fifths -6..+6, then minor with -6..+6.
void buildKeyTemplates(std::vector<CKeyInfo>& templates);

// "G-Dur (1#)", "c-Moll (3b)", "C-Dur (kein Vorz.)"; a mode other than 0 or 1
// gives only the signature part.
std::string getKeyText(const CKeyInfo& key);

// Finds the keys whose scales best match a pitch-class profile.
class CKeyRecog : public CTemplateRecog<CKeyInfo> {
 public:
  // Builds the 26 templates once; a second call does nothing.
  void init();
  // profile: 12 amplitudes, index 0 = C. Up to count keys, best first, with
  // their scores relative to the best (the first is 1.0). False, with both
  // outputs empty, when no template scores above 0. Ends the program when
  // not initialised, when the profile does not hold 12 values, or when count
  // is below 1.
  bool analyzeKey(const std::vector<double>& profile, int count, std::vector<CKeyInfo>& keys,
                  std::vector<double>& relativeScores);
};
