#include "recognition/ToneProfile.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#endif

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

// result[i] = sum of window[j - i + w] * in[j] over j inside the profile,
// in ascending j, for i in first..last.
void smoothRowPlain(const double* in, double* out, int n, const double* window, int w, int first,
                    int last) {
  for (int i = first; i <= last; ++i) {
    const int lo = std::max(0, i - w);
    const int hi = std::min(n - 1, i + w);
    double sum = 0.0;
    for (int j = lo; j <= hi; ++j) sum += window[j - i + w] * in[j];
    out[i] = sum;
  }
}

#if defined(__x86_64__) && defined(__GNUC__)
#define QS_PROFILE_AVX2 1
// The values whose window lies inside the profile, four at a time, each
// lane summing its terms in ascending j; returns the first value left.
__attribute__((target("avx2"))) int smoothRowInnerAvx2(const double* in, double* out, int n,
                                                       const double* window, int w) {
  int i = w;
  for (; i + 3 <= n - 1 - w; i += 4) {
    __m256d sum = _mm256_setzero_pd();
    for (int t = 0; t <= 2 * w; ++t)
      sum = _mm256_add_pd(sum,
                          _mm256_mul_pd(_mm256_set1_pd(window[t]), _mm256_loadu_pd(in + i - w + t)));
    _mm256_storeu_pd(out + i, sum);
  }
  return i;
}
#endif

void smoothRow(const double* in, double* out, int n, const CDoubleVector& window, int w) {
  const double* win = window.data();
#ifdef QS_PROFILE_AVX2
  if (CFFT::usesWideVectors() && n > 2 * w + 4) {
    smoothRowPlain(in, out, n, win, w, 0, w - 1);
    const int next = smoothRowInnerAvx2(in, out, n, win, w);
    smoothRowPlain(in, out, n, win, w, next, n - 1);
    return;
  }
#endif
  smoothRowPlain(in, out, n, win, w, 0, n - 1);
}

struct HarmScratch {
  std::vector<double> window;
  std::vector<double> segment;
  std::vector<double> copy;
};

CThreadObjectCache<HarmScratch> harmScratchPool(60);

// The input copy of the smoothing functions: they run once per spectrum
// sample on every carpet worker, and fresh memory each time costs the
// kernel's first touch.
struct SmoothScratch {
  std::vector<double> in, out;
};

CThreadObjectCache<SmoothScratch> smoothScratchPool(60);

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
  CThreadObjectCache<SmoothScratch>::Lease scratch(smoothScratchPool);
  std::vector<double>& in = scratch->in;
  in.assign(profile.begin(), profile.end());
  smoothRow(in.data(), profile.data(), static_cast<int>(profile.size()), window, halfWidth);
}

void smoothOTProfile(std::vector<COTStructure>& profile, int32_t halfWidth, int32_t windowKind,
                     double windowParam) {
  if (halfWidth < 0) fatalError("smoothOTProfile - Invalid smooth size");
  if (profile.empty()) return;
  const CDoubleVector window = smoothingWindow(halfWidth, windowKind, windowParam);
  const int n = static_cast<int>(profile.size());
  CThreadObjectCache<SmoothScratch>::Lease scratch(smoothScratchPool);
  std::vector<double>& in = scratch->in;
  std::vector<double>& out = scratch->out;
  in.resize(static_cast<size_t>(n));
  out.resize(static_cast<size_t>(n));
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

#ifdef QS_PROFILE_AVX2
namespace {
// filterOnsetToneProfile without spread, four values at a time: each lane
// adds max(0, e[i]) over the earlier profiles in their order (the vector
// maximum picks as std::max does, NaN and signed zeros included); returns
// the first value left.
__attribute__((target("avx2"))) int filterOnsetPointwiseAvx2(
    const std::vector<const std::vector<double>*>& earlier, std::vector<double>& profile) {
  const int n = static_cast<int>(profile.size());
  const __m256d zero = _mm256_setzero_pd();
  const __m256d count = _mm256_set1_pd(static_cast<double>(earlier.size()));
  int i = 0;
  for (; i + 4 <= n; i += 4) {
    __m256d sum = zero;
    for (const std::vector<double>* e : earlier)
      sum = _mm256_add_pd(sum, _mm256_max_pd(_mm256_loadu_pd(e->data() + i), zero));
    const __m256d v = _mm256_sub_pd(_mm256_loadu_pd(profile.data() + i), _mm256_div_pd(sum, count));
    _mm256_storeu_pd(profile.data() + i, _mm256_blendv_pd(v, zero, _mm256_cmp_pd(v, zero, _CMP_LT_OQ)));
  }
  return i;
}
}  // namespace
#endif

void filterOnsetToneProfile(const std::vector<const std::vector<double>*>& earlier,
                            std::vector<double>& profile, int32_t spread) {
  const size_t n = profile.size();
  for (const std::vector<double>* e : earlier) {
    if (!e || e->size() != n) fatalError("filterOnsetToneProfile - Invalid wind profile size");
  }
  if (earlier.empty()) return;
  const int last = static_cast<int>(n) - 1;
  int i = 0;
#ifdef QS_PROFILE_AVX2
  if (spread == 0 && CFFT::usesWideVectors()) i = filterOnsetPointwiseAvx2(earlier, profile);
#endif
  for (; i <= last; ++i) {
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

// ---- Overtone maps ----------------------------------------------------------

COTMap::COTMap(std::vector<std::vector<COTMapEntry>> lists) : m_lists(std::move(lists)) {
  prepare();
}

void COTMap::prepare() {
  m_hasEntries = false;
  for (const std::vector<COTMapEntry>& list : m_lists) {
    for (const COTMapEntry& e : list) {
      if (!m_hasEntries) {
        m_minK = m_maxK = e.k;
        m_minA = m_maxA = e.a;
        m_minB = m_maxB = e.b;
        m_hasEntries = true;
        continue;
      }
      m_minK = std::min(m_minK, e.k);
      m_maxK = std::max(m_maxK, e.k);
      m_minA = std::min(m_minA, e.a);
      m_maxA = std::max(m_maxA, e.a);
      m_minB = std::min(m_minB, e.b);
      m_maxB = std::max(m_maxB, e.b);
    }
  }

  // Flat positions in 32 bits; a map whose positions do not fit is run
  // entry by entry.
  constexpr int64_t limit = INT32_MAX;
  m_slotsUsable = !m_hasEntries || (m_minK >= 0 && m_maxK < COTStructure::count && m_minA >= 0 &&
                                    m_minB >= 0 &&
                                    int64_t(m_maxA) * COTStructure::count + m_maxK <= limit &&
                                    int64_t(m_maxB) * COTStructure::count + m_maxK <= limit);
  m_slots.clear();
  m_groupStarts.clear();
  m_maxGroupSlots = 0;
  if (!m_slotsUsable) return;
  const size_t n = m_lists.size();
  const size_t groups = (n + 3) / 4;
  m_groupStarts.reserve(groups + 1);
  for (size_t g = 0; g < groups; ++g) {
    m_groupStarts.push_back(static_cast<uint32_t>(m_slots.size()));
    size_t len = 0;
    for (size_t p = 4 * g; p < n && p < 4 * g + 4; ++p) len = std::max(len, m_lists[p].size());
    m_maxGroupSlots = std::max(m_maxGroupSlots, static_cast<int>(len));
    for (size_t j = 0; j < len; ++j) {
      COTMapSlot slot;
      for (size_t lane = 0; lane < 4; ++lane) {
        const size_t p = 4 * g + lane;
        if (p < n && j < m_lists[p].size()) {
          const COTMapEntry& e = m_lists[p][j];
          slot.weight[lane] = e.b * COTStructure::count + e.k;
          slot.target[lane] = e.a * COTStructure::count + e.k;
        } else {
          // Read and then masked off by the target -1.
          slot.weight[lane] = 0;
          slot.target[lane] = -1;
        }
      }
      m_slots.push_back(slot);
    }
  }
  m_groupStarts.push_back(static_cast<uint32_t>(m_slots.size()));
}

bool COTMap::fits(int32_t numPitchesA, int32_t numPitchesB) const {
  return !m_hasEntries || (m_minK >= 0 && m_maxK < COTStructure::count && m_minA >= 0 &&
                           m_maxA < numPitchesA && m_minB >= 0 && m_maxB < numPitchesB);
}

size_t COTMap::getMemSize() const {
  size_t n = sizeof(*this) + m_lists.capacity() * sizeof(m_lists[0]) +
             m_slots.capacity() * sizeof(COTMapSlot) + m_groupStarts.capacity() * sizeof(uint32_t);
  for (const std::vector<COTMapEntry>& list : m_lists) n += list.capacity() * sizeof(COTMapEntry);
  return n;
}

void buildOTMap(const COTProfileFormat& a, const COTProfileFormat& b, COTMap& out) {
  std::vector<std::vector<COTMapEntry>> lists(static_cast<size_t>(a.numExtPitches));
  for (int32_t p = 0; p < a.numExtPitches; ++p) {
    const int32_t pb = b.getExtIndex(a.getPitch(p), false);
    for (int k = 0; k < COTStructure::count; ++k) {
      const int32_t ia = p - a.otOffsets[k];
      if (ia < 0 || ia >= a.numPitches) continue;
      const int32_t ib = pb - b.otOffsets[k];
      if (ib < 0 || ib >= b.numPitches) continue;
      lists[p].push_back(COTMapEntry{k, ia, ib});
    }
  }
  out = COTMap(std::move(lists));
}

namespace {

// The fundamental boost of index p after its share was written: the share
// of its own fundamental rises to what the others cannot explain.
// weight(j) is the weight of p's entry j.
template <class Weight>
inline void boostFundamental(const COTFundBoost& boost, const std::vector<COTMapEntry>& entries,
                             Weight weight, int32_t p, double v, int32_t numPitches,
                             std::vector<COTStructure>& out) {
  if (entries.empty() || entries.front().k != 0) return;
  double m = 0.0;
  for (size_t j = 1; j < entries.size(); ++j) m = std::max(m, weight(j));
  const double t = m * boost.factor;
  // The boost lands on p's own structure, which exists only on the tone scale.
  if (!(t < v) || p >= numPitches) return;
  double g;
  if (p <= boost.loIndex) g = 0.0;
  else if (p >= boost.hiIndex) g = 1.0;
  else g = getAreaF(boost.loIndex, boost.hiIndex, p);
  out[p][0] = std::max(out[p][0], (v - t) * g);
}

// The shared strategy entry by entry: each share is weight / sum * v, the
// sum formed in entry order.
void shareEntries(const COTProfileFormat& a, const COTMap& map, const std::vector<double>& tone,
                  const std::vector<COTStructure>& plausibility, std::vector<COTStructure>& out,
                  const COTFundBoost* boost) {
  for (int32_t p = 0; p < a.numExtPitches; ++p) {
    const double v = tone[p];
    if (v == 0.0) continue;
    const std::vector<COTMapEntry>& entries = map[p];
    auto weight = [&](size_t j) { return plausibility[entries[j].b][entries[j].k]; };
    double sum = 0.0;
    for (size_t j = 0; j < entries.size(); ++j) sum += weight(j);
    if (sum > 0.0001) {
      for (size_t j = 0; j < entries.size(); ++j)
        out[entries[j].a][entries[j].k] = weight(j) / sum * v;
    }
    if (boost) boostFundamental(*boost, entries, weight, p, v, a.numPitches, out);
  }
}

#ifdef QS_PROFILE_AVX2
// Slots a group may have for the vector form: sixteen overtones give at
// most sixteen entries per index.
constexpr int kMaxSlots = 32;

// The same on four neighbouring indices at once, one per vector lane. Each
// lane adds its weights in its own entry order (a lane out of entries adds
// 0.0, which leaves a sum that is not -0.0 unchanged, and a -0.0 sum is
// never shared out), and division and product round as the scalar ones do;
// the results are written index by index in map order.
__attribute__((target("avx2"))) void shareSlotsAvx2(
    const COTProfileFormat& a, const COTMap& map, const std::vector<double>& tone,
    const std::vector<COTStructure>& plausibility, std::vector<COTStructure>& out,
    const COTFundBoost* boost) {
  const int32_t n = a.numExtPitches;
  const COTMapSlot* slots = map.getSlots().data();
  const uint32_t* starts = map.getGroupStarts().data();
  // The structures as one array of doubles (COTStructure holds only its
  // sixteen values).
  const double* plaus = reinterpret_cast<const double*>(plausibility.data());
  double* outFlat = reinterpret_cast<double*>(out.data());
  alignas(32) double weights[4 * kMaxSlots];
  alignas(32) double shares[4 * kMaxSlots];
  const __m256d zero = _mm256_setzero_pd();
  const __m256d threshold = _mm256_set1_pd(0.0001);
  const __m128i none = _mm_set1_epi32(-1);
  alignas(32) double sums[4];
  const int32_t groups = (n + 3) / 4;
  for (int32_t g = 0; g < groups; ++g) {
    const int32_t p0 = 4 * g;
    // A whole group loads at once (scalar stores read back as one vector
    // would stall the load); the last one may be short.
    alignas(32) double values[4];
    __m256d v;
    if (p0 + 4 <= n) {
      v = _mm256_loadu_pd(tone.data() + p0);
    } else {
      for (int lane = 0; lane < 4; ++lane) values[lane] = p0 + lane < n ? tone[p0 + lane] : 0.0;
      v = _mm256_load_pd(values);
    }
    // NaN counts as not 0.0, as in the scalar test.
    if (_mm256_movemask_pd(_mm256_cmp_pd(v, zero, _CMP_NEQ_UQ)) == 0) continue;
    const uint32_t first = starts[g];
    const uint32_t count = starts[g + 1] - first;
    __m256d sum = zero;
    for (uint32_t j = 0; j < count; ++j) {
      const COTMapSlot& slot = slots[first + j];
      const __m128i target = _mm_loadu_si128(reinterpret_cast<const __m128i*>(slot.target));
      const __m256d mask = _mm256_castsi256_pd(_mm256_cvtepi32_epi64(_mm_cmpgt_epi32(target, none)));
      const __m256d w = _mm256_and_pd(
          _mm256_set_pd(plaus[slot.weight[3]], plaus[slot.weight[2]], plaus[slot.weight[1]],
                        plaus[slot.weight[0]]),
          mask);
      _mm256_store_pd(weights + 4 * j, w);
      sum = _mm256_add_pd(sum, w);
    }
    _mm256_store_pd(sums, sum);
    const bool anyShared = _mm256_movemask_pd(_mm256_cmp_pd(sum, threshold, _CMP_GT_OQ)) != 0;
    if (anyShared) {
      for (uint32_t j = 0; j < count; ++j)
        _mm256_storeu_pd(shares + 4 * j,
                         _mm256_mul_pd(_mm256_div_pd(_mm256_loadu_pd(weights + 4 * j), sum), v));
    }
    for (int lane = 0; lane < 4; ++lane) {
      const int32_t p = p0 + lane;
      if (p >= n) break;
      const double value = tone[p];
      if (value == 0.0) continue;
      const std::vector<COTMapEntry>& entries = map[p];
      if (sums[lane] > 0.0001) {
        for (size_t j = 0; j < entries.size(); ++j)
          outFlat[slots[first + j].target[lane]] = shares[4 * j + lane];
      }
      if (boost)
        boostFundamental(
            *boost, entries, [&](size_t j) { return weights[4 * j + lane]; }, p, value,
            a.numPitches, out);
    }
  }
}

#endif

}  // namespace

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
  // A map built for other formats must not reach outside the profiles.
  if (!map.fits(a.numPitches, b.numPitches))
    fatalError("getOTProfileFromToneProfileMapOT - Invalid ot map entry");

  out.resize(static_cast<size_t>(a.numPitches));
  // All bits 0 is +0.0 in every value.
  std::memset(static_cast<void*>(out.data()), 0, out.size() * sizeof(COTStructure));

  if (strategy == 0) {
    for (int32_t p = 0; p < a.numExtPitches; ++p) {
      const double v = tone[p];
      if (v == 0.0) continue;
      const COTMapEntry* winner = nullptr;
      double best = 0.0;
      for (const COTMapEntry& e : map[p]) {
        const double w = plausibility[e.b][e.k];
        if (w > best) {
          best = w;
          winner = &e;
        }
      }
      if (winner) out[winner->a][winner->k] = v;
    }
    return;
  }

#ifdef QS_PROFILE_AVX2
  // The FFT's switch for wide vectors: tests turn it off to check the plain
  // path on the same machine.
  if (CFFT::usesWideVectors() && map.hasSlots() && map.getMaxGroupSlots() <= kMaxSlots) {
    shareSlotsAvx2(a, map, tone, plausibility, out, boost);
    return;
  }
#endif
  shareEntries(a, map, tone, plausibility, out, boost);
}
