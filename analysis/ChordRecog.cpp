/*
 * Scores the chord templates against weighted pitch amplitudes and lets a known bass settle near
 * ties. init must run first, because it fills m_templates and the tone index. analyzeChord then
 * resets m_scores, adds each amplitude under its pitch class, picks the best template and copies
 * it out.
 */
#include "analysis/ChordRecog.h"

#include "analysis/PitchAreaConfig.h"
#include "audio/PitchMath.h"
#include "framework/Error.h"

#include <algorithm>

void CChordRecog::init() {
  if (m_init) return;
  buildChordTemplates(m_templates);
  buildToneIndex(
      [](const CChordSymbol& chord, std::vector<int>& tones, std::vector<double>& weights) {
        chord.getTones(tones, &weights);
      });
}

bool CChordRecog::analyzeChord(int firstPitch, const std::vector<double>& amplitudes,
                               const CPitchAreaConfig& area1, const CPitchAreaConfig& area2,
                               int bassPitch, CChordSymbol& result) {
  if (!m_init) fatalError("CChordRecog::analyzeChord - Not init");
  const int bass = bassPitch >= 0 ? pitchClass(bassPitch) : -1;
  m_scores.assign(m_templates.size(), 0.0);
  for (size_t i = 0; i < amplitudes.size(); ++i) {
    const int m = firstPitch + static_cast<int>(i);
    const double w = std::max(area1.getWeight(m), area2.getWeight(m));
    addToScores(pitchClass(m), w * amplitudes[i]);
  }
  int best = bestScore();
  if (best < 0 || m_templates[best].type == 0) return false;
  if (bass >= 0) {
    const double threshold = 0.99 * m_scores[best];
    int preferred = -1;
    for (size_t t = 0; t < m_templates.size(); ++t) {
      const CChordSymbol& c = m_templates[t];
      if (m_scores[t] <= threshold || c.type == 0) continue;
      // The four diminished sevenths on C, Eb, Gb and A share their tones, so the tones can't tell
      // them apart. Their implied roots are 8, 11, 2 and 5, so a bass of Ab (8) selects the one on
      // C.
      if (c.root != bass && c.getImpliedDominantRoot() != bass) continue;
      if (preferred < 0 || m_scores[t] > m_scores[preferred]) preferred = static_cast<int>(t);
    }
    if (preferred >= 0) best = preferred;
  }
  result = m_templates[best];
  if (bass >= 0) result.bass = bass;
  return true;
}
