#pragma once
#include <cstdint>
#include <vector>

// The common layout of the chord and the key recogniser: a fixed list of
// templates, each a set of pitch classes with a weight per pitch class,
// scored against tone amplitudes. The scores live in the object, so one
// recogniser never analyses on two threads at once; each worker or dialog
// owns its own.
template <typename Template>
class CTemplateRecog {
 public:
  CTemplateRecog() = default;

  bool isInit() const { return m_init != 0; }
  const std::vector<Template>& getTemplates() const { return m_templates; }
  // The scores of the last analysis, one per template.
  const std::vector<double>& getScores() const { return m_scores; }

 protected:
  // Fills the tone index from the templates: getTones(template, tones,
  // weights) gives a template's pitch classes and their weights.
  template <typename GetTones>
  void buildToneIndex(GetTones getTones) {
    m_toneIndex.assign(12, {});
    m_toneWeights.assign(12, {});
    std::vector<int> tones;
    std::vector<double> weights;
    for (size_t t = 0; t < m_templates.size(); ++t) {
      getTones(m_templates[t], tones, weights);
      for (size_t k = 0; k < tones.size(); ++k) {
        m_toneIndex[tones[k]].push_back(static_cast<int32_t>(t));
        m_toneWeights[tones[k]].push_back(weights[k]);
      }
    }
    m_init = 1;
  }

  // Adds x times its weight for pitch class p to every template holding p.
  void addToScores(int p, double x) {
    const std::vector<int32_t>& index = m_toneIndex[p];
    const std::vector<double>& weights = m_toneWeights[p];
    for (size_t k = 0; k < index.size(); ++k) m_scores[index[k]] += x * weights[k];
  }

  // The template with the highest score strictly above 0 (the earliest on
  // ties), or -1.
  int bestScore() const {
    int best = -1;
    double bestValue = 0.0;
    for (size_t t = 0; t < m_scores.size(); ++t)
      if (m_scores[t] > bestValue) {
        bestValue = m_scores[t];
        best = static_cast<int>(t);
      }
    return best;
  }

  int32_t m_init = 0;
  std::vector<Template> m_templates;
  // Per pitch class the templates holding it, in template order, and the
  // weight it has there.
  std::vector<std::vector<int32_t>> m_toneIndex;
  std::vector<std::vector<double>> m_toneWeights;
  std::vector<double> m_scores;
};
