#include "recognition/ToneProfile.h"

#include <algorithm>
#include <cmath>

#include "audio/FFT.h"
#include "audio/PitchMath.h"
#include "audio/SpecSample.h"
#include "audio/ThreadObjectCache.h"
#include "audio/WaveSpectrum.h"
#include "framework/Error.h"
#include "framework/FastMath.h"
#include "framework/NumericHelpers.h"

namespace {

// A point of a sample as the profiles see it.
struct PointInfo {
  double level;
  double frq;  // real frequency in Hz, above 0
};

void checkSpectrumSample(const CWaveSpectrum* spectrum, const CSpecSample& sample,
                         const char* function) {
  if (!spectrum) fatalError(std::string(function) + " - No wave spectrum specified");
  if (sample.getSize() != spectrum->getFrqCount())
    fatalError(std::string(function) + " - Invalid sample size");
}

// Calls f for each point that takes part: a level other than 0.0 on a bin
// other than 0 Hz. A point whose real frequency is not above 0 Hz has no
// pitch and is left out as well.
template <class F>
void forEachPoint(const CWaveSpectrum& spectrum, const CSpecSample& sample, F f) {
  const int n = sample.getSize();
  for (int i = 0; i < n; ++i) {
    const CSpecPoint& p = sample[i];
    const double level = decodeLevel(p.amplCode);
    const double binFrq = spectrum.getFrq(i);
    if (level == 0.0 || binFrq == 0.0) continue;
    const double frq = binFrq + decodeRange16(1, p.frqOffsetCode);
    if (!(frq > 0.0)) continue;
    f(PointInfo{level, frq});
  }
}

// The window of the smoothing functions, its largest value 1.
CDoubleVector smoothingWindow(int32_t halfWidth, int32_t windowKind, double windowParam) {
  CDoubleVector window;
  window.resize(2 * halfWidth + 1, windowKind, windowParam);
  window.normalizeMax();
  return window;
}

// result[i] = sum of window[j - i + w] * in[j] over j inside the profile.
void smoothRow(const double* in, double* out, int n, const CDoubleVector& window, int w) {
  for (int i = 0; i < n; ++i) {
    const int lo = std::max(0, i - w);
    const int hi = std::min(n - 1, i + w);
    double sum = 0.0;
    for (int j = lo; j <= hi; ++j) sum += window.get(j - i + w) * in[j];
    out[i] = sum;
  }
}

struct HarmScratch {
  std::vector<double> window;
  std::vector<double> segment;
  std::vector<double> copy;
};

CThreadObjectCache<HarmScratch> harmScratchPool(60);

}  // namespace

void getToneProfileFromSpectrum(const CWaveSpectrum* spectrum, const CSpecSample& sample,
                                const COTProfileFormat& format, std::vector<double>& out) {
  checkSpectrumSample(spectrum, sample, "getToneProfileFromSpectrum");
  out.assign(static_cast<size_t>(format.numExtPitches), 0.0);
  forEachPoint(*spectrum, sample, [&](const PointInfo& p) {
    const int32_t i = format.getExtIndex(frqToPitch(format.stdPitchFrq, p.frq), true);
    if (i >= 0) out[i] += p.level;
  });
}

void getOTProfileFromSpectrum(const CWaveSpectrum* spectrum, const CSpecSample& sample,
                              const COTProfileFormat& format, std::vector<COTStructure>& out) {
  checkSpectrumSample(spectrum, sample, "getOTProfileFromSpectrum");
  COTStructure zero;
  zero.clear();
  out.assign(static_cast<size_t>(format.numPitches), zero);
  forEachPoint(*spectrum, sample, [&](const PointInfo& p) {
    const int64_t f = format.getFineIndex(frqToPitch(format.stdPitchFrq, p.frq));
    for (int k = 0; k < COTStructure::count; ++k) {
      // Truncates toward zero, so a point just below an overtone's place
      // still feeds entry 0.
      const int64_t a = (f - format.otFineOffsets[k]) / COTProfileFormat::fineStepsPerIndex;
      if (a >= 0 && a < format.numPitches) out[static_cast<size_t>(a)][k] += p.level;
    }
  });
}

void getOTProfileFromSpectrumF0(const CWaveSpectrum* spectrum, const CSpecSample& sample,
                                const COTProfileFormat& format, double f0,
                                std::vector<COTStructure>& out) {
  checkSpectrumSample(spectrum, sample, "getOTProfileFromSpectrumF0");
  if (!(f0 > 0.0)) fatalError("getOTProfileFromSpectrumF0 - Invalid f0-frequency");
  COTStructure zero;
  zero.clear();
  out.assign(static_cast<size_t>(format.numPitches), zero);
  forEachPoint(*spectrum, sample, [&](const PointInfo& p) {
    const double ratio = p.frq / f0;
    // round(ratio) in 1..16, tested before rounding so no ratio overflows.
    if (!(ratio >= 0.5 && ratio < 16.5)) return;
    const int n = roundToInt(ratio);
    const int32_t a = format.getIndex(frqToPitch(format.stdPitchFrq, p.frq / n), true);
    if (a >= 0) out[a][n - 1] += p.level;
  });
}

void smoothToneProfile(std::vector<double>& profile, int32_t halfWidth, int32_t windowKind,
                       double windowParam) {
  if (halfWidth < 0) fatalError("smoothToneProfile - Invalid smooth size");
  if (profile.empty()) return;
  const CDoubleVector window = smoothingWindow(halfWidth, windowKind, windowParam);
  const std::vector<double> in = profile;
  smoothRow(in.data(), profile.data(), static_cast<int>(profile.size()), window, halfWidth);
}

void smoothOTProfile(std::vector<COTStructure>& profile, int32_t halfWidth, int32_t windowKind,
                     double windowParam) {
  if (halfWidth < 0) fatalError("smoothOTProfile - Invalid smooth size");
  if (profile.empty()) return;
  const CDoubleVector window = smoothingWindow(halfWidth, windowKind, windowParam);
  const int n = static_cast<int>(profile.size());
  std::vector<double> in(static_cast<size_t>(n)), out(static_cast<size_t>(n));
  for (int k = 0; k < COTStructure::count; ++k) {
    for (int i = 0; i < n; ++i) in[i] = profile[i][k];
    smoothRow(in.data(), out.data(), n, window, halfWidth);
    for (int i = 0; i < n; ++i) profile[i][k] = out[i];
  }
}

void filterHarmToneProfile(std::vector<double>& profile, int32_t halfWidth) {
  if (halfWidth < 1) fatalError("filterHarmToneProfile - Invalid window size");
  CThreadObjectCache<HarmScratch>::Lease scratch(harmScratchPool);
  const int w = halfWidth;
  const size_t len = static_cast<size_t>(2 * w + 1);
  if (scratch->window.size() != len) {
    // A Gaussian over -2..2 standard deviations, centred and of length 1.
    CDoubleVector gauss;
    gauss.resize(static_cast<int>(len), 1, 2.0);
    gauss.assignTo(scratch->window);
    vectorNormalizeCentered(scratch->window);
    scratch->segment.resize(len);
  }
  const std::vector<double>& window = scratch->window;
  std::vector<double>& segment = scratch->segment;
  std::vector<double>& copy = scratch->copy;
  copy = profile;
  const int n = static_cast<int>(profile.size());
  for (int i = 0; i < n; ++i) {
    double mean = 0.0;
    for (int j = 0; j < static_cast<int>(len); ++j) {
      const int src = i - w + j;
      segment[j] = src >= 0 && src < n ? copy[src] : 0.0;
      mean += segment[j];
    }
    mean /= static_cast<double>(len);
    double sumSq = 0.0;
    for (double& v : segment) {
      v -= mean;
      sumSq += v * v;
    }
    const double length = std::sqrt(sumSq);
    if (length <= 0.0001) {
      profile[i] = 0.0;
      continue;
    }
    double r = 0.0;
    for (size_t j = 0; j < len; ++j) r += window[j] * segment[j];
    r /= length;
    profile[i] = std::max(r, 0.0) * copy[i];
  }
}

void filterOnsetToneProfile(const std::vector<const std::vector<double>*>& earlier,
                            std::vector<double>& profile, int32_t spread) {
  const size_t n = profile.size();
  for (const std::vector<double>* e : earlier) {
    if (!e || e->size() != n) fatalError("filterOnsetToneProfile - Invalid wind profile size");
  }
  if (earlier.empty()) return;
  const int last = static_cast<int>(n) - 1;
  for (int i = 0; i <= last; ++i) {
    const int lo = std::max(0, i - spread);
    const int hi = std::min(last, i + spread);
    double sum = 0.0;
    for (const std::vector<double>* e : earlier) {
      double mx = 0.0;
      for (int j = lo; j <= hi; ++j) mx = std::max(mx, (*e)[j]);
      sum += mx;
    }
    const double v = profile[i] - sum / static_cast<double>(earlier.size());
    profile[i] = v < 0.0 ? 0.0 : v;
  }
}

void getMonoToneProfile(const std::vector<double>& left, const std::vector<double>& right,
                        std::vector<double>& out) {
  if (left.size() != right.size()) fatalError("getMonoToneProfile - Invalid profile size");
  out.resize(left.size());
  for (size_t i = 0; i < left.size(); ++i) out[i] = (left[i] + right[i]) * 0.5;
}

void getOTProfileFromToneProfile(const COTProfileFormat& format, const std::vector<double>& tone,
                                 std::vector<COTStructure>& out) {
  if (static_cast<int64_t>(tone.size()) != format.numExtPitches)
    fatalError("getOTProfileFromToneProfile - Invalid tone profile size");
  out.resize(static_cast<size_t>(format.numPitches));
  for (int32_t i = 0; i < format.numPitches; ++i) {
    for (int k = 0; k < COTStructure::count; ++k) {
      const int64_t j = static_cast<int64_t>(i) + format.otOffsets[k];
      out[i][k] = j < format.numExtPitches ? tone[static_cast<size_t>(j)] : 0.0;
    }
  }
}

void buildOTMap(const COTProfileFormat& a, const COTProfileFormat& b, COTMap& out) {
  out.assign(static_cast<size_t>(a.numExtPitches), {});
  for (int32_t p = 0; p < a.numExtPitches; ++p) {
    const int32_t pb = b.getExtIndex(a.getPitch(p), false);
    for (int k = 0; k < COTStructure::count; ++k) {
      const int32_t ia = p - a.otOffsets[k];
      if (ia < 0 || ia >= a.numPitches) continue;
      const int32_t ib = pb - b.otOffsets[k];
      if (ib < 0 || ib >= b.numPitches) continue;
      out[p].push_back(COTMapEntry{k, ia, ib});
    }
  }
}

void getOTProfileFromToneProfileMapOT(const COTProfileFormat& a, const COTProfileFormat& b,
                                      const COTMap& map, const std::vector<double>& tone,
                                      int32_t strategy,
                                      const std::vector<COTStructure>& plausibility,
                                      std::vector<COTStructure>& out, const COTFundBoost* boost) {
  if (static_cast<int64_t>(map.size()) != a.numExtPitches)
    fatalError("getOTProfileFromToneProfileMapOT - Invalid ot map size");
  if (static_cast<int64_t>(tone.size()) != a.numExtPitches)
    fatalError("getOTProfileFromToneProfileMapOT - Invalid tone profile size");
  if (static_cast<int64_t>(plausibility.size()) != b.numPitches)
    fatalError("getOTProfileFromToneProfileMapOT - Invalid size of tone-plausibility-vector");
  if (strategy != 0 && strategy != 1)
    fatalError("getOTProfileFromToneProfileMapOT - Invalid map strategy");

  COTStructure zero;
  zero.clear();
  out.assign(static_cast<size_t>(a.numPitches), zero);
  for (int32_t p = 0; p < a.numExtPitches; ++p) {
    const double v = tone[p];
    if (v == 0.0) continue;
    const std::vector<COTMapEntry>& entries = map[p];
    // A map built for other formats must not reach outside the profiles.
    for (const COTMapEntry& e : entries) {
      if (e.k < 0 || e.k >= COTStructure::count || e.a < 0 || e.a >= a.numPitches || e.b < 0 ||
          e.b >= b.numPitches)
        fatalError("getOTProfileFromToneProfileMapOT - Invalid ot map entry");
    }
    auto weight = [&](const COTMapEntry& e) { return plausibility[e.b][e.k]; };

    if (strategy == 0) {
      const COTMapEntry* winner = nullptr;
      double best = 0.0;
      for (const COTMapEntry& e : entries) {
        if (weight(e) > best) {
          best = weight(e);
          winner = &e;
        }
      }
      if (winner) out[winner->a][winner->k] = v;
      continue;
    }

    double sum = 0.0;
    for (const COTMapEntry& e : entries) sum += weight(e);
    if (sum > 0.0001) {
      for (const COTMapEntry& e : entries) out[e.a][e.k] = weight(e) / sum * v;
    }
    if (boost && !entries.empty() && entries.front().k == 0) {
      double m = 0.0;
      for (size_t j = 1; j < entries.size(); ++j) m = std::max(m, weight(entries[j]));
      const double t = m * boost->factor;
      if (t < v) {
        double g;
        if (p <= boost->loIndex) g = 0.0;
        else if (p >= boost->hiIndex) g = 1.0;
        else g = getAreaF(boost->loIndex, boost->hiIndex, p);
        out[p][0] = std::max(out[p][0], (v - t) * g);
      }
    }
  }
}
