#pragma once
#include <cstdint>
#include <string>
#include <vector>

class CArchive;
class CInstrDatabase;
class CToneRecog;

// The description of one fuzzy tone attribute.
struct CToneFuzzyAttrDesc {
  std::string name = "Std";
  // The name under which a profile stores the attribute.
  std::string key = "STD";
  std::string description;
  double lowest = 0.0;
  double highest = 0.0;
  std::string unit;
  // Places shown and kept.
  int32_t decimals = 0;
};

// One weighted fuzzy condition: a trapezoid p1 <= p2 <= p3 <= p4 with smooth
// flanks, met outside instead of inside when inverted.
struct CToneFuzzyAttr {
  double corners[4] = {0.0, 0.0, 0.0, 0.0};
  double weight = 0.0;
  int32_t invert = 0;

  double getMembership(double x) const;
  // 4 corners, weight, invert flag.
  void serialize(CArchive& ar);
};

class CVoiceRecog;

// What the tones of one voice look like: attribute 0 the timbre (the
// similarity with a wave instrument's key structures), attributes 1..3
// fuzzy conditions on velocity, pitch and duration, each with a weight.
class CVoiceRecogProfile {
 public:
  static constexpr int numFuzzyAttrs = 3;
  static constexpr int numAttrs = 4;

  CVoiceRecogProfile() = default;

  void reset(const CVoiceRecog& vr);
  // Corners (lowest, lowest, highest, highest) of each description, weight
  // 0, not inverted.
  void initAttrs(const CVoiceRecog& vr);
  CToneFuzzyAttr& getAttrEntry(int k) { return m_attrs[k]; }
  const CToneFuzzyAttr& getAttrEntry(int k) const { return m_attrs[k]; }

  // a = 0 the timbre weight, 1..3 the fuzzy weights; else fatal.
  double getToneAttrWeight(int a) const;
  // The weight over the sum of the four, 0.0 when that is 0.
  double getToneAttrRel(int a) const;
  // Four relative weights (zeros when the sum is 0); *total the sum.
  void evaluateAttrValues(std::vector<double>& out, double* total) const;

  // The profile record: attributes by key (unknown keys dropped, missing
  // ones at their defaults, corners rounded to the decimals), flag word,
  // instrument name, timbre weight, colour. A negative or impossible
  // attribute count is refused (CArchiveException); the profile is unchanged
  // after a refused load.
  void serializeAttrs(CArchive& ar, const CVoiceRecog& vr);
  void serialize(CArchive& ar, const CVoiceRecog& vr);

  // Stored and copied only.
  int32_t flagWord = 15;
  std::string instrumentName = "[Anderes]";
  double timbreWeight = 0.0;
  // COLORREF 0x00BBGGRR.
  int32_t colour = 255;

 private:
  CToneFuzzyAttr m_attrs[numFuzzyAttrs];
};

// The fixed tone attributes and the evaluation of tones against profiles.
class CVoiceRecog {
 public:
  CVoiceRecog();

  // k 0..2, else fatal.
  CToneFuzzyAttrDesc getToneFuzzyAttrDesc(int k) const;
  std::vector<CToneFuzzyAttrDesc> getToneFuzzyAttrDescs() const { return m_fuzzyDescs; }
  // "Klang", then the fuzzy attributes' names.
  std::vector<std::string> getToneAttrNames() const;

  // How well the tone of tone-table cell c of sample s fits each profile.
  // values: the tone's four attribute values (attribute 0: -DBL_MAX without
  // a usable structure, else DBL_MAX); results[j][a]: the weighted fit of
  // attribute a; totals[j] (when given): their sum, at most 1. A null
  // recogniser, database or profile is fatal. A cell without a note gives
  // zeros.
  void evaluateTone(int s, int c, CToneRecog* recog, const CInstrDatabase* instruments,
                    const std::vector<const CVoiceRecogProfile*>& profiles,
                    std::vector<double>& values, std::vector<std::vector<double>>& results,
                    std::vector<double>* totals) const;

  // "/" for -DBL_MAX, "..." for DBL_MAX, else the value with the
  // attribute's decimals, a blank and the unit.
  std::string formatAttrValue(int a, double x) const;
  // "[lo - hi] unit"; the markers are read from lo only.
  std::string formatAttrValueArea(int a, double lo, double hi) const;

 private:
  std::vector<std::string> m_nonFuzzyNames;
  std::vector<CToneFuzzyAttrDesc> m_fuzzyDescs;
};

// The project's voice-recognition setting.
struct CVoiceRecogSetting {
  double value = 50.0;
  void serialize(CArchive& ar);
};
