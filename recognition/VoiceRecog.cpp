/*
 * Rates a recognised tone against voice profiles by timbre, velocity, pitch and duration.
 * Attribute 0 is the timbre, compared with an instrument's structure for the tone's key;
 * attributes from 1 on are fuzzy, each scored by a membership function. A profile's raw weights
 * are scaled to shares of 1, and evaluateTone multiplies each score by its share. The descriptor
 * list held by CVoiceRecog supplies the starting ranges, archive keys, rounding and display units,
 * so its order must match the attribute numbers used throughout.
 */
#include "recognition/VoiceRecog.h"

#include <fmt/format.h>

#include <algorithm>
#include <cfloat>

#include "audio/WaveSpectrum.h"
#include "framework/Error.h"
#include "framework/NumericHelpers.h"
#include "platform/Archive.h"
#include "recognition/InstrDatabase.h"
#include "recognition/ToneRecog.h"
#include "recognition/ToneTable.h"

namespace {

// A stored attribute: its key and a condition.
constexpr int kMinAttrBytes = 1 + 5 * 8 + 4;

CToneFuzzyAttrDesc desc(const char* name, const char* key, const char* text, double lo, double hi,
                        const char* unit, int decimals) {
  CToneFuzzyAttrDesc d;
  d.name = name;
  d.key = key;
  d.description = text;
  d.lowest = lo;
  d.highest = hi;
  d.unit = unit;
  d.decimals = decimals;
  return d;
}

}  // namespace

// ---- CToneFuzzyAttr ----------------------------------------------------------

double CToneFuzzyAttr::getMembership(double x) const {
  const double m = smoothTrapezoidMembership(corners, x);
  return invert ? 1.0 - m : m;
}

// Runs in both directions. The four corners and the weight are the 5 * 8 bytes and the invert flag
// the 4 bytes counted in kMinAttrBytes, so a change here must be made there too.
void CToneFuzzyAttr::serialize(CArchive& ar) {
  for (double& c : corners) ar.io(c);
  ar.io(weight);
  ar.io(invert);
}

// ---- CVoiceRecogProfile --------------------------------------------------------

void CVoiceRecogProfile::reset(const CVoiceRecog& vr) {
  *this = CVoiceRecogProfile();
  initAttrs(vr);
}

// Corners spanning the full range with weight 0: an attribute has no say in the rating until it is
// given a weight.
void CVoiceRecogProfile::initAttrs(const CVoiceRecog& vr) {
  for (int k = 0; k < numFuzzyAttrs; ++k) {
    const CToneFuzzyAttrDesc d = vr.getToneFuzzyAttrDesc(k);
    CToneFuzzyAttr& a = m_attrs[k];
    a.corners[0] = a.corners[1] = d.lowest;
    a.corners[2] = a.corners[3] = d.highest;
    a.weight = 0.0;
    a.invert = 0;
  }
}

// Attribute 0 has its weight in timbreWeight, so fuzzy attribute a sits at m_attrs[a - 1].
double CVoiceRecogProfile::getToneAttrWeight(int a) const {
  if (a < 0 || a >= numAttrs) fatalError("CVoiceRecogProfile::getToneAttrWeight - Invalid attr number");
  return a == 0 ? timbreWeight : m_attrs[a - 1].weight;
}

double CVoiceRecogProfile::getToneAttrRel(int a) const {
  if (a < 0 || a >= numAttrs) fatalError("CVoiceRecogProfile::getToneAttrRel - Invalid attr number");
  double sum = 0.0;
  for (int i = 0; i < numAttrs; ++i) sum += getToneAttrWeight(i);
  return sum == 0.0 ? 0.0 : getToneAttrWeight(a) / sum;
}

// out gets numAttrs entries even when no weight is set; they are then all 0, which avoids dividing
// by zero. Weights 2, 1, 1, 0 give 0.5, 0.25, 0.25, 0 and a total of 4.
void CVoiceRecogProfile::evaluateAttrValues(std::vector<double>& out, double* total) const {
  double sum = 0.0;
  for (int i = 0; i < numAttrs; ++i) sum += getToneAttrWeight(i);
  if (total) *total = sum;
  out.assign(numAttrs, 0.0);
  if (sum == 0.0) return;
  for (int i = 0; i < numAttrs; ++i) out[i] = getToneAttrWeight(i) / sum;
}

void CVoiceRecogProfile::serializeAttrs(CArchive& ar, const CVoiceRecog& vr) {
  const std::vector<CToneFuzzyAttrDesc> descs = vr.getToneFuzzyAttrDescs();
  if (ar.IsStoring()) {
    ar << static_cast<int32_t>(numFuzzyAttrs);
    for (int k = 0; k < numFuzzyAttrs; ++k) {
      ar << descs[k].key;
      m_attrs[k].serialize(ar);
    }
    return;
  }
  // Loading works on a copy, so an exception leaves this profile as it was. Resetting the copy's
  // attributes first gives defaults to those the archive does not mention.
  CVoiceRecogProfile loaded(*this);
  loaded.initAttrs(vr);
  int32_t count = 0;
  ar >> count;
  // Limits the loop by what the archive can hold: with 100 bytes left, at most two attributes of
  // 45 bytes pass. The negative test has to come before the unsigned cast.
  if (count < 0 || static_cast<uint64_t>(count) * kMinAttrBytes > ar.bytesLeft())
    throw CArchiveException(CArchiveException::badFormat, "attribute count out of range");
  for (int32_t i = 0; i < count; ++i) {
    std::string key;
    ar >> key;
    CToneFuzzyAttr attr;
    // Read before the key is matched, so that an unknown key is skipped with its data and the next
    // entry starts at the right place. If a key occurs twice, the later entry wins.
    attr.serialize(ar);
    for (int k = 0; k < numFuzzyAttrs; ++k) {
      if (descs[k].key != key) continue;
      for (double& c : attr.corners) c = roundToDecimals(c, descs[k].decimals);
      loaded.m_attrs[k] = attr;
      break;
    }
  }
  *this = loaded;
}

void CVoiceRecogProfile::serialize(CArchive& ar, const CVoiceRecog& vr) {
  if (ar.IsStoring()) {
    serializeAttrs(ar, vr);
    ar << flagWord << instrumentName << timbreWeight << colour;
    return;
  }
  // serializeAttrs commits only to this copy; a failure in the fields after it still leaves the
  // profile untouched.
  CVoiceRecogProfile loaded(*this);
  loaded.serializeAttrs(ar, vr);
  ar >> loaded.flagWord >> loaded.instrumentName >> loaded.timbreWeight >> loaded.colour;
  *this = loaded;
}

// ---- CVoiceRecog -------------------------------------------------------------------

CVoiceRecog::CVoiceRecog()
    : m_nonFuzzyNames{"Klang"},
      m_fuzzyDescs{
          desc("Lautstärke (Midi-Note)", "VELOCITY_MIDI", "Lautstärke der Midi-Note.", 1, 127, "", 0),
          desc("Tonhöhe (Midi-Note)", "PITCH_MIDI", "Tonnummer der Midi-Note.", 21, 108, "", 0),
          desc("Dauer (Midi-Note)", "DURATION_MIDI", "Dauer der Midi-Note.", 0, 100, "s", 2)} {}

CToneFuzzyAttrDesc CVoiceRecog::getToneFuzzyAttrDesc(int k) const {
  if (k < 0 || k >= static_cast<int>(m_fuzzyDescs.size()))
    fatalError("CVoiceRecog::getToneFuzzyAttrDesc - Invalid attr number");
  return m_fuzzyDescs[k];
}

std::vector<std::string> CVoiceRecog::getToneAttrNames() const {
  std::vector<std::string> names = m_nonFuzzyNames;
  for (const CToneFuzzyAttrDesc& d : m_fuzzyDescs) names.push_back(d.name);
  return names;
}

void CVoiceRecog::evaluateTone(int s, int c, CToneRecog* recog, const CInstrDatabase* instruments,
                               const std::vector<const CVoiceRecogProfile*>& profiles,
                               std::vector<double>& values,
                               std::vector<std::vector<double>>& results,
                               std::vector<double>* totals) const {
  if (!recog) fatalError("CVoiceRecog::evaluateTone - Tone-recog is NULL");
  if (!instruments) fatalError("CVoiceRecog::evaluateTone - Instr-DB is NULL");
  for (const CVoiceRecogProfile* p : profiles)
    if (!p) fatalError("CVoiceRecog::evaluateTone - A profile is NULL");

  const CWaveSpectrum* spectrum = recog->getWaveSpectrum(0);
  CToneTable* table = recog->getToneTable();
  // The note is fetched after this call, so whatever it changes in the table or note is what gets
  // rated.
  recog->calcToneAttr(s, c);
  const CToneNote* note = table->getCell(s, c).note;

  const size_t n = profiles.size();
  // Outputs are sized before the early return: a cell without a note yields zeros for every
  // profile.
  values.assign(CVoiceRecogProfile::numAttrs, 0.0);
  results.assign(n, std::vector<double>(CVoiceRecogProfile::numAttrs, 0.0));
  if (totals) totals->assign(n, 0.0);
  if (!note) return;

  COTStructure structure;
  note->meanOTCode.decode(structure);
  // The timbre has no single number, so two markers stand in: -DBL_MAX for none, which skips its
  // score, and DBL_MAX for present. The format methods show them as "/" and "...".
  values[0] = structure.getMin() == 1.0 ? -DBL_MAX : DBL_MAX;
  // Indices 1 to 3 follow the order of m_fuzzyDescs.
  values[1] = note->velocity;
  values[2] = note->midiPitch;
  // Preset to this one cell because findActiveSegment leaves entries it does not find unchanged;
  // the duration is then one sample period.
  CToneRange range{s, c, s, c};
  table->findActiveSegment(s, c, range);
  // Both ends are inclusive: samples 10 to 14 make five periods.
  values[3] = (range[2] - range[0] + 1) * spectrum->getSamplePeriod();

  const COTStructure normalized = COTStructure::normalizeNorm(structure);
  std::vector<double> w;
  for (size_t j = 0; j < n; ++j) {
    const CVoiceRecogProfile& profile = *profiles[j];
    double total = 0.0;
    profile.evaluateAttrValues(w, &total);
    // A profile without weights keeps its zeros in results and totals.
    if (total == 0.0) continue;
    std::vector<double>& e = results[j];
    if (values[0] != -DBL_MAX && w[0] > 0.0) {
      const CWaveInstrument* instrument = instruments->getInstrument(profile.instrumentName);
      const int key = static_cast<int>(values[2]) - CWaveInstrument::firstPitch;
      // With no instrument or no value for the key the timbre scores 0, but its share is not
      // passed on: at a share of 0.5 the profile can reach 0.5 at most.
      if (instrument && instrument->getKeyValue(key)) {
        // The cap keeps the timbre score from exceeding its share.
        const double q = std::min(normalized.dot(instrument->getKeyOTStructure(key)), 1.0);
        e[0] = q * w[0];
      }
    }
    for (int a = 1; a < CVoiceRecogProfile::numAttrs; ++a)
      if (values[a] != -DBL_MAX) e[a] = profile.getAttrEntry(a - 1).getMembership(values[a]) * w[a];
    if (totals) {
      double sum = 0.0;
      for (double v : e) sum += v;
      (*totals)[j] = sum;
    }
  }
}

std::string CVoiceRecog::formatAttrValue(int a, double x) const {
  if (a < 0 || a >= CVoiceRecogProfile::numAttrs)
    fatalError("CVoiceRecog::formatAttrValue - Invalid attr number");
  // Markers are tested before the attribute number, since attribute 0 carries nothing else; a real
  // number for it ends the program.
  if (x == -DBL_MAX) return "/";
  if (x == DBL_MAX) return "...";
  if (a == 0) fatalError("CVoiceRecog::formatAttrValue - Non-Fuzzy-Attr must be non-numerical");
  const CToneFuzzyAttrDesc& d = m_fuzzyDescs[a - 1];
  return fmt::format("{:.{}f} {}", x, d.decimals, d.unit);
}

std::string CVoiceRecog::formatAttrValueArea(int a, double lo, double hi) const {
  if (a < 0 || a >= CVoiceRecogProfile::numAttrs)
    fatalError("CVoiceRecog::formatAttrValueArea - Invalid attr number");
  // Only lo is tested for the markers; hi is then ignored. A duration area prints like "[0.50 -
  // 2.00] s".
  if (lo == -DBL_MAX) return "[/]";
  if (lo == DBL_MAX) return "[...]";
  if (a == 0) fatalError("CVoiceRecog::formatAttrValueArea - Non-Fuzzy-Attr must be non-numerical");
  const CToneFuzzyAttrDesc& d = m_fuzzyDescs[a - 1];
  return fmt::format("[{:.{}f} - {:.{}f}] {}", lo, d.decimals, hi, d.decimals, d.unit);
}

void CVoiceRecogSetting::serialize(CArchive& ar) { ar.io(value); }
