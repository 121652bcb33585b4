/*
 * Describes major and minor keys and finds those that fit a pitch-class profile. init builds the
 * 26 templates and indexes them by their scale tones; analyzeKey then adds each pitch class's
 * amplitude to the template scores and picks the best ones in turn. init has to come first,
 * otherwise analyzeKey ends the program.
 */
#include "analysis/model/KeyRecog.h"

#include "framework/Error.h"
#include "framework/NumericHelpers.h"

#include <fmt/format.h>

int CKeyInfo::getTonic() const {
  // Each fifth adds 7 semitones, starting from C (60) or A (57): D major gives 74, so 2, and C
  // minor with three flats gives 36, so 0.
  return modPositive(7 * fifths + (mode == 1 ? 57 : 60), 12);
}

void CKeyInfo::getScaleTones(std::vector<int>& tones, std::vector<double>* weights) const {
  static const std::vector<int> kMajor{0, 2, 4, 5, 7, 9, 11};
  static const std::vector<int> kMinor{0, 2, 3, 5, 7, 8, 10, 11};
  const bool minor = mode == 1;
  const std::vector<int>& intervals = minor ? kMinor : kMajor;
  const int tonic = getTonic();
  tones.resize(intervals.size());
  for (size_t i = 0; i < intervals.size(); ++i) tones[i] = (tonic + intervals[i]) % 12;
  if (weights) {
    weights->assign(intervals.size(), 1.0);
    // Entries 6 and 7 are the two sevenths. The eight minor tones thus weigh 7.5 together, against
    // 7 for major.
    if (minor) (*weights)[6] = (*weights)[7] = 0.75;
  }
}

void CKeyInfo::setFromMusicKey(const CMusicKey& key) {
  mode = key.minor ? 1 : 0;
  fifths = key.fifths;
}

// A major key lands at index fifths + 6, a minor key at fifths + 19.
void buildKeyTemplates(std::vector<CKeyInfo>& templates) {
  templates.clear();
  for (int mode = 0; mode < 2; ++mode)
    for (int fifths = -6; fifths <= 6; ++fifths) templates.emplace_back(mode, fifths);
}

std::string getKeyText(const CKeyInfo& key) {
  // German note names: B is B flat and H is B natural.
  static const char* const kMajor[13] = {"Ges", "Des", "As", "Es", "B", "F", "C",
                                         "G",   "D",   "A",  "E",  "H", "Fis"};
  static const char* const kMinor[13] = {"es", "b",  "f",  "c",   "g",   "d",  "a",
                                         "e",  "h",  "fis", "cis", "gis", "dis"};
  std::string text;
  // Outside the tables the name is left out, so 7 fifths give just the signature part with its
  // leading space.
  const bool known = key.fifths >= -6 && key.fifths <= 6;
  if (known && key.mode == 0) text = std::string(kMajor[key.fifths + 6]) + "-Dur";
  if (known && key.mode == 1) text = std::string(kMinor[key.fifths + 6]) + "-Moll";
  if (key.fifths == 0) text += " (kein Vorz.)";
  else if (key.fifths < 0) text += fmt::format(" ({}b)", -key.fifths);
  else text += fmt::format(" ({}#)", key.fifths);
  return text;
}

void CKeyRecog::init() {
  if (m_init) return;
  buildKeyTemplates(m_templates);
  buildToneIndex([](const CKeyInfo& key, std::vector<int>& tones, std::vector<double>& weights) {
    key.getScaleTones(tones, &weights);
  });
}

bool CKeyRecog::analyzeKey(const std::vector<double>& profile, int count,
                           std::vector<CKeyInfo>& keys, std::vector<double>& relativeScores) {
  if (!m_init) fatalError("CKeyRecog::analyzeKey - Not init");
  if (profile.size() != 12) fatalError("CKeyRecog::analyzeKey - Invalid tone-ampl vector size");
  if (count < 1) fatalError("CKeyRecog::analyzeKey - Invalid suggestion count");
  m_scores.assign(m_templates.size(), 0.0);
  for (int p = 0; p < 12; ++p) addToScores(p, profile[p]);
  keys.clear();
  relativeScores.clear();
  double first = 0.0;
  for (int n = 0; n < count; ++n) {
    const int best = bestScore();
    if (best < 0) break;
    // Kept because the score is cleared below; it is above 0, so the division is sound.
    if (n == 0) first = m_scores[best];
    keys.push_back(m_templates[best]);
    relativeScores.push_back(m_scores[best] / first);
    // Takes this key out of the race, so the next pass finds the runner-up. Scores of 12, 9 and 6
    // come out as 1.0, 0.75 and 0.5.
    m_scores[best] = 0.0;
  }
  return !keys.empty();
}
