/*
 * Brings the settings of the wave line dialogs into and out of archives and turns vibrato and
 * trill settings into curves sampled every dt seconds. On loading, a record's numbers are brought
 * into range before the curve code uses them; a trill's texts are kept as read and judged later by
 * parseSequence. Both curve methods work out raw values first and then take a weighted mean with
 * the weights of gaussWeights over a window sized by halfSize. They differ at the ends of the
 * tone: the vibrato computes raw values beyond them, the trill cuts its window there.
 */
#include "dialogs/records/ToneWaveDlgConf.h"

#include "audio/PitchMath.h"
#include "dialogs/records/SharedDlgConf.h"
#include "framework/Error.h"
#include "framework/NumericHelpers.h"
#include "framework/StringHelpers.h"
#include "platform/Archive.h"
#include "records/RecordFields.h"

#include <algorithm>
#include <cmath>
#include <numbers>

using namespace record_fields;

namespace {

// Entries 0 up to the interpolation flag: one without it, two with it.
void serializePair(CArchive& ar, int32_t interp, double* pair) {
  // io serves both directions, so storing and loading share this layout. When loading, the flag
  // must have been read before the pair.
  ar.io(pair[0]);
  // A load without the flag leaves pair[1] as it was; the callers then copy pair[0] into it.
  if (interp) ar.io(pair[1]);
}

// The half size of a smoothing window in values, limited so that no window
// outgrows memory.
int64_t halfSize(double h) {
  // The negated comparison also sends NaN to 0, which both curve methods take as no smoothing.
  if (!(h > 0.0)) return 0;
  // The limit is tested before rounding, so a huge or infinite h never reaches the conversion to
  // an integer.
  return h >= 1e7 ? 10000000 : roundToInt(h);
}

// The weights of a Gauss window of 2h + 1 values with parameter 2.0 at the
// offsets 0..limit (the window is symmetric). A constant factor does not
// matter: the weights enter a weighted mean.
std::vector<double> gaussWeights(int64_t h, int64_t limit) {
  std::vector<double> w(static_cast<size_t>(std::min(h, limit) + 1));
  // The window ends at the argument 2: with h = 4 the density is taken at 0, 0.5, 1, 1.5 and 2.
  // For h = 0 the quotient would be 0/0, hence the fixed weight.
  for (size_t o = 0; o < w.size(); ++o)
    w[o] = h == 0 ? 1.0 : normalDensity(0.0, 1.0, 2.0 * static_cast<double>(o) / h);
  return w;
}

}  // namespace

void CToneWaveDuplicateDlgConf::serialize(CArchive& ar) {
  serializeOneInt(ar, m_nSourceProfile);
  if (ar.IsLoading()) m_nSourceProfile = choice(m_nSourceProfile, 0, 5, 0);
}

void CToneWaveFromSpecDlgConf::serialize(CArchive& ar) {
  if (ar.IsStoring()) {
    ar << int32_t{1} << m_bOTStructure << m_bAmplitude;
    return;
  }
  // The version is read only to get past it: no branch depends on it, so another number is read
  // with the same layout.
  int32_t version, ot, ampl;
  ar >> version >> ot >> ampl;
  m_bOTStructure = flag(ot);
  m_bAmplitude = flag(ampl);
  // The dialog refuses both cleared.
  if (!m_bOTStructure && !m_bAmplitude) m_bOTStructure = m_bAmplitude = 1;
}

// Both entries of a pair start equal, the state that loading without the flag also leaves. Loading
// takes its fallbacks from these values, so a change here changes them too.
CToneWaveAmplScaleDlgConf::CToneWaveAmplScaleDlgConf(bool pitch)
    : m_dRelative{pitch ? 0.0 : 1.0, pitch ? 0.0 : 1.0},
      m_dAbsolute{pitch ? 60.0 : 0.01, pitch ? 60.0 : 0.01},
      m_bPitch(pitch) {}

void CToneWaveAmplScaleDlgConf::serialize(CArchive& ar) {
  if (ar.IsStoring()) {
    ar << int32_t{1} << m_bInterp << m_nMode;
    serializePair(ar, m_bInterp, m_dRelative);
    serializePair(ar, m_bInterp, m_dAbsolute);
    return;
  }
  // The kind is not in the archive, so it comes from the object being loaded; t carries it through
  // the final assignment.
  const CToneWaveAmplScaleDlgConf def(m_bPitch != 0);
  CToneWaveAmplScaleDlgConf t = def;
  int32_t version;
  ar >> version >> t.m_bInterp >> t.m_nMode;
  // Brought to 0 or 1 because the flag also serves as an index into the pairs.
  t.m_bInterp = flag(t.m_bInterp);
  serializePair(ar, t.m_bInterp, t.m_dRelative);
  serializePair(ar, t.m_bInterp, t.m_dAbsolute);
  if (!t.m_bInterp) {
    // Copied before the range checks, so both entries go through the same correction and stay
    // equal.
    t.m_dRelative[1] = t.m_dRelative[0];
    t.m_dAbsolute[1] = t.m_dAbsolute[0];
  }
  t.m_nMode = choice(t.m_nMode, 0, 1, 0);
  for (int i = 0; i < 2; ++i) {
    // Pitch values need only be finite, so a shift of -2 is kept; amplitudes have a lower bound of
    // 0.
    if (m_bPitch) {
      t.m_dRelative[i] = finiteOr(t.m_dRelative[i], def.m_dRelative[i]);
      t.m_dAbsolute[i] = finiteOr(t.m_dAbsolute[i], def.m_dAbsolute[i]);
    } else {
      t.m_dRelative[i] = clampDouble(t.m_dRelative[i], 0.0, 100000.0, def.m_dRelative[i]);
      t.m_dAbsolute[i] = clampDouble(t.m_dAbsolute[i], 0.0, 1.0, def.m_dAbsolute[i]);
    }
  }
  *this = t;
}

void CToneWaveSmoothDlgConf::serialize(CArchive& ar) {
  serializeIntDouble(ar, m_nWindow, m_dHalfSize);
  if (!ar.IsLoading()) return;
  // The fallbacks 1 and 0.1 are a new record's values; keep them equal to the initializers in the
  // header.
  m_nWindow = choice(m_nWindow, 0, 1, 1);
  m_dHalfSize = clampDouble(m_dHalfSize, 0.0, 1000.0, 0.1);
}

void CToneWaveFluctDlgConf::serialize(CArchive& ar) {
  if (ar.IsStoring()) {
    ar << int32_t{1} << m_bInterp;
    serializePair(ar, m_bInterp, m_dFactor);
    return;
  }
  CToneWaveFluctDlgConf t;
  int32_t version;
  ar >> version >> t.m_bInterp;
  t.m_bInterp = flag(t.m_bInterp);
  serializePair(ar, t.m_bInterp, t.m_dFactor);
  // The right factor was not in the archive; without this it would keep the default 1.0 beside
  // another left factor.
  if (!t.m_bInterp) t.m_dFactor[1] = t.m_dFactor[0];
  for (double& f : t.m_dFactor) f = clampDouble(f, 0.0, 100000.0, 1.0);
  *this = t;
}

void CToneWaveVibratoDlgConf::serialize(CArchive& ar) {
  if (ar.IsStoring()) {
    ar << int32_t{1} << m_bInterp;
    serializePair(ar, m_bInterp, m_dAmplitude);
    ar << m_dFrequency << m_dPhase << m_nForm << m_nSmoothing;
    return;
  }
  // Starts from *this, not from a new record, because m_dDefAmplitude is not archived and the
  // final assignment would otherwise lose the kind's default.
  CToneWaveVibratoDlgConf t = *this;
  int32_t version;
  ar >> version >> t.m_bInterp;
  t.m_bInterp = flag(t.m_bInterp);
  serializePair(ar, t.m_bInterp, t.m_dAmplitude);
  ar >> t.m_dFrequency >> t.m_dPhase >> t.m_nForm >> t.m_nSmoothing;
  // Without the flag the right entry is not stored: it follows the left.
  if (!t.m_bInterp) t.m_dAmplitude[1] = t.m_dAmplitude[0];
  // The limits are the same for both kinds, the fallback is not: 10 for amplitude, 0.2 for pitch.
  for (double& a : t.m_dAmplitude) a = clampDouble(a, 0.0, 1000.0, m_dDefAmplitude);
  t.m_dFrequency = clampDouble(t.m_dFrequency, 0.001, 1000.0, 5.0);
  t.m_dPhase = finiteOr(t.m_dPhase, 0.0);
  t.m_nForm = choice(t.m_nForm, 0, 3, 0);
  t.m_nSmoothing = clampInt(t.m_nSmoothing, 0, 100);
  *this = t;
}

std::string CToneWaveVibratoDlgConf::getFormName(int form) {
  switch (form) {
    case 0: return "Sinus";
    case 1: return "Rechteck";
    case 2: return "Dreieck (steigend)";
    case 3: return "Dreieck (fallend)";
    default: return "";
  }
}

// The half window is the smoothing share of a quarter period, counted in values: 100 % at 5 Hz
// with dt = 0.01 gives 0.25 / 5 / 0.01 = 5 values on either side.
void CToneWaveVibratoDlgConf::getCurveValues(int n, double dt, std::vector<double>& out) const {
  out.clear();
  if (n < 1 || !(dt > 0.0)) return;
  const WaveShapeFunc form = waveShapeByNumber(m_nForm) ? waveShapeByNumber(m_nForm) : waveSine;
  // A frequency of 0 (never from the dialog) has no period to smooth over.
  const int64_t h = m_dFrequency > 0.0 ? halfSize(m_nSmoothing * 0.0025 / m_dFrequency / dt) : 0;
  // The phase is subtracted, so a positive one moves the curve later: 90 degrees at 5 Hz is 0.05
  // s.
  const double phi = degToRad(m_dPhase);
  auto raw = [&](int64_t i) {
    double amplitude = m_dAmplitude[0];
    // A single value has no span to interpolate over, and n - 1 would be a zero divisor. The clamp
    // holds the edge amplitudes for the extra values outside 0..n-1.
    if (m_bInterp && n > 1)
      amplitude = std::lerp(m_dAmplitude[0], m_dAmplitude[1],
                            std::clamp(static_cast<double>(i) / (n - 1), 0.0, 1.0));
    const double x = 2.0 * std::numbers::pi * m_dFrequency * static_cast<double>(i) * dt - phi;
    return form(x) * amplitude;
  };
  out.resize(static_cast<size_t>(n));
  if (h == 0) {
    for (int i = 0; i < n; ++i) out[static_cast<size_t>(i)] = raw(i);
    return;
  }
  // The h extra raw values at each end are there, so every kept value is
  // the mean over its full window; only the kept values are smoothed.
  std::vector<double> values(static_cast<size_t>(n + 2 * h));
  // Value i lies at index i + h, so the first extra value, i = -h, lands at 0.
  for (int64_t i = -h; i < n + h; ++i) values[static_cast<size_t>(i + h)] = raw(i);
  const std::vector<double> w = gaussWeights(h, h);
  // One sum serves the whole curve because no window is cut. Offset 0 counts once, the others
  // twice, once for each side.
  double wsum = w[0];
  for (int64_t o = 1; o <= h; ++o) wsum += 2.0 * w[static_cast<size_t>(o)];
  for (int64_t i = 0; i < n; ++i) {
    // centre[-o] and centre[o] stay inside values: the indices run from i to i + 2h, at most n - 1
    // + 2h.
    const double* centre = values.data() + i + h;
    double sum = w[0] * centre[0];
    for (int64_t o = 1; o <= h; ++o) sum += w[static_cast<size_t>(o)] * (centre[-o] + centre[o]);
    out[static_cast<size_t>(i)] = sum / wsum;
  }
}

namespace {

// Returns false when a part is not a finite number in its whole.
bool parsePart(const std::string& text, std::vector<double>& out) {
  out.clear();
  std::vector<std::string> parts;
  splitString(text, ',', parts);
  for (const std::string& p : parts) {
    double x;
    // On failure, out keeps the numbers before the bad part, so the caller must go by the result.
    if (!stringToDouble(p, &x) || !std::isfinite(x)) return false;
    out.push_back(x);
  }
  return true;
}

}  // namespace

int CToneWavePitchTrillDlgConf::parseSequence() {
  // All three parts are cleared first, so an early return leaves no values of a previous parse in
  // the later parts.
  m_vStart.clear();
  m_vMiddle.clear();
  m_vEnd.clear();
  // The frequency matters only in mode 0, where T is its reciprocal; the negated comparison
  // refuses NaN as well.
  if (m_nRepeats < 0 || (m_nSpeedMode == 0 && !(m_dFrequency > 0.0))) return parseBadCount;
  if (!parsePart(m_strStart, m_vStart)) return parseBadStart;
  if (!parsePart(m_strMiddle, m_vMiddle)) return parseBadMiddle;
  if (!parsePart(m_strEnd, m_vEnd)) return parseBadEnd;
  // A filled middle part with 0 repeats adds nothing, so without start and end values the result
  // is parseEmpty.
  return getSequenceLength() == 0 ? parseEmpty : parseOk;
}

int64_t CToneWavePitchTrillDlgConf::getSequenceLength() const {
  return static_cast<int64_t>(m_vStart.size()) +
         static_cast<int64_t>(m_vMiddle.size()) * std::max(m_nRepeats, 0) +
         static_cast<int64_t>(m_vEnd.size());
}

// With 2 start values, 4 middle values, 3 repeats and 1 end value, k = 9 becomes 7 and picks
// middle value 7 % 4 = 3; k = 14 becomes 12 and picks end value 0.
double CToneWavePitchTrillDlgConf::getSequenceValue(int64_t k) const {
  const auto s = static_cast<int64_t>(m_vStart.size());
  if (k < s) return m_vStart[static_cast<size_t>(k)];
  k -= s;
  const auto m = static_cast<int64_t>(m_vMiddle.size());
  const int64_t middle = m * std::max(m_nRepeats, 0);
  // An empty middle part makes middle 0, so the test fails and the modulo by 0 is not reached.
  if (k < middle) return m_vMiddle[static_cast<size_t>(k % m)];
  return m_vEnd[static_cast<size_t>(k - middle)];
}

void CToneWavePitchTrillDlgConf::getCurveValues(int n, double dt, std::vector<double>& out,
                                                double* maxShift, double* segmentLength) {
  // Parses again on every call, so the parts match the present texts. parseOk also means a length
  // of at least 1, which the divisions by length rely on.
  if (parseSequence() != parseOk)
    fatalError("CToneWavePitchTrillDlgConf::getCurveValues - Invalid values");
  const int64_t length = getSequenceLength();
  const double T =
      m_nSpeedMode == 0 ? 1.0 / m_dFrequency : (n * dt) / static_cast<double>(length);
  // Taken from the parts, not from the curve: it includes values the line is too short to reach
  // and is set even when out stays empty.
  if (maxShift) {
    double m = 0.0;
    for (const auto* part : {&m_vStart, &m_vEnd}) for (double x : *part) m = std::max(m, std::abs(x));
    if (m_nRepeats > 0) for (double x : m_vMiddle) m = std::max(m, std::abs(x));
    *maxShift = m;
  }
  if (segmentLength) *segmentLength = T;
  out.clear();
  if (n < 1 || !(dt > 0.0) || !(T > 0.0)) return;
  std::vector<double> v(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) {
    const double q = (i * dt) / T;
    // Past the end of the sequence the last value is held. Comparing as double comes before the
    // cast, so a large q is never converted. With T = 0.125 and dt = 0.01, i = 30 gives q = 2.4
    // and k = 2.
    const int64_t k = q >= static_cast<double>(length - 1) ? length - 1 : static_cast<int64_t>(q);
    v[static_cast<size_t>(i)] = getSequenceValue(k);
  }
  // At 100 % the half window is half a segment. 50 % with T = 0.125 and dt = 0.01 gives 3.125, so
  // 3 values on either side.
  const int64_t h = halfSize(m_nSmoothing * T * 0.005 / dt);
  if (h == 0) {
    out = std::move(v);
    return;
  }
  // Only offsets inside the n values take part, so offsets beyond n - 1 are
  // never needed.
  const std::vector<double> w = gaussWeights(h, n - 1);
  const auto reach = static_cast<int64_t>(w.size()) - 1;
  out.resize(static_cast<size_t>(n));
  for (int64_t i = 0; i < n; ++i) {
    const int64_t lo = std::max<int64_t>(0, i - reach), hi = std::min<int64_t>(n - 1, i + reach);
    // The window is cut at the ends of the line, so the weights are summed anew for every value; a
    // constant stretch then keeps its level up to the edge.
    double sum = 0.0, wsum = 0.0;
    for (int64_t j = lo; j <= hi; ++j) {
      const double wj = w[static_cast<size_t>(std::abs(j - i))];
      sum += wj * v[static_cast<size_t>(j)];
      wsum += wj;
    }
    out[static_cast<size_t>(i)] = sum / wsum;
  }
}

void CToneWavePitchTrillDlgConf::serialize(CArchive& ar) {
  if (ar.IsStoring()) {
    ar << int32_t{1} << m_strStart << m_strMiddle << m_strEnd << m_nRepeats << m_nSmoothing
       << m_nSpeedMode << m_dFrequency;
    return;
  }
  // The new record has no parsed parts and replaces the old ones too, so parseSequence must run
  // after a load before length or values are asked for.
  CToneWavePitchTrillDlgConf t;
  int32_t version;
  ar >> version >> t.m_strStart >> t.m_strMiddle >> t.m_strEnd >> t.m_nRepeats >>
      t.m_nSmoothing >> t.m_nSpeedMode >> t.m_dFrequency;
  t.m_nRepeats = clampInt(t.m_nRepeats, 0, 1000000);
  t.m_nSmoothing = clampInt(t.m_nSmoothing, 0, 100);
  t.m_nSpeedMode = choice(t.m_nSpeedMode, 0, 1, 1);
  t.m_dFrequency = clampDouble(t.m_dFrequency, 0.001, 1000.0, 10.0);
  *this = std::move(t);
}

// Written out to leave the parsed parts aside: a parsed record equals an unparsed one with the
// same settings.
bool CToneWavePitchTrillDlgConf::operator==(const CToneWavePitchTrillDlgConf& o) const {
  return m_strStart == o.m_strStart && m_strMiddle == o.m_strMiddle && m_strEnd == o.m_strEnd &&
         m_nRepeats == o.m_nRepeats && m_nSmoothing == o.m_nSmoothing &&
         m_nSpeedMode == o.m_nSpeedMode && m_dFrequency == o.m_dFrequency;
}

void CToneWaveTuneDlgConf::serialize(CArchive& ar) {
  serializeOneDouble(ar, m_dThreshold);
  if (ar.IsLoading()) m_dThreshold = clampDouble(m_dThreshold, 0.0, 1.0, 0.0);
}
