#include "recognition/ToneRecog.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>
#include <thread>

#include "audio/FFT.h"
#include "audio/SpecSample.h"
#include "audio/WaveSpectrum.h"
#include "framework/BackgrWorkProt.h"
#include "framework/Error.h"
#include "framework/FastMath.h"
#include "framework/FileHelpers.h"
#include "framework/NumericHelpers.h"
#include "framework/OutOfMemory.h"
#include "framework/ThreadStart.h"
#include "recognition/ToneExtractParam.h"

namespace {

constexpr int kOnsetSemitones = 88;
constexpr int kCellsPerSemitone = 10;
constexpr double kSumFactor = 0.35;

// The 7-value Gauss window (parameter 2.0) of the time smoothing.
const CDoubleVector& onsetSmoothingWindow() {
  static const CDoubleVector window = [] {
    CDoubleVector w;
    w.resize(7, WINDOW_GAUSS, 2.0);
    return w;
  }();
  return window;
}

// Mean of curve[first..last].
double meanOf(const std::vector<double>& curve, int first, int last) {
  double sum = 0.0;
  for (int i = first; i <= last; ++i) sum += curve[i];
  return sum / (last - first + 1);
}

// Narrows the protocol's sub-range for a part of the step and restores it.
class SubRangeGuard {
 public:
  explicit SubRangeGuard(CBackgrWorkProt* prot) : m_prot(prot) {
    if (m_prot) m_prot->getSubRange(m_a, m_b);
  }
  ~SubRangeGuard() {
    if (m_prot) m_prot->setSubRange(m_a, m_b);
  }
  void firstHalf() {
    if (m_prot) m_prot->setSubRange(m_a, (m_a + m_b) / 2);
  }
  void secondHalf() {
    if (m_prot) m_prot->setSubRange((m_a + m_b) / 2, m_b);
  }

 private:
  CBackgrWorkProt* m_prot;
  double m_a = 0.0, m_b = 1.0;
};


// Runs f(0) on the calling thread and f(1) .. f(count - 1) on threads of
// their own, and joins them; f takes its work from a shared counter and
// throws nothing. A thread that cannot be started leaves its share to the
// others.
template <class F>
void runOnThreads(int count, const F& f) {
  std::vector<std::thread> others;
  try {
    others.reserve(static_cast<size_t>(std::max(count - 1, 0)));
    for (int i = 1; i < count; ++i) others.push_back(startThread(f, i));
  } catch (const std::exception&) {
  }
  f(0);
  for (std::thread& h : others) h.join();
}

}  // namespace

void CToneRecog::smoothRecogVector(std::vector<float>& v) {
  const CDoubleVector& window = onsetSmoothingWindow();
  const int w = window.getCount();
  if (w % 2 == 0) fatalError("filterVector - Invalid window size: must be odd");
  const int half = w / 2;
  const int n = static_cast<int>(v.size());
  // The unsmoothed values, in a copy that each thread keeps for its next call.
  thread_local std::vector<float> src;
  src.assign(v.begin(), v.end());
  for (int t = 0; t < n; ++t) {
    // Only the neighbours that exist, renormalised by their weights.
    double sum = 0.0, weights = 0.0;
    for (int d = -half; d <= half; ++d) {
      const int i = t + d;
      if (i < 0 || i >= n) continue;
      const double g = window.get(d + half);
      sum += g * src[i];
      weights += g;
    }
    v[t] = weights != 0.0 ? static_cast<float>(sum / weights) : 0.0f;
  }
}

void CToneRecog::markOnsetPeaks(std::vector<float>& rises, std::vector<uint8_t>& flags) {
  const int n = static_cast<int>(rises.size());
  for (int t = 1; t < n; ++t) {
    if (rises[t] > 0.0f && rises[t] == rises[t - 1]) {
      // Where 1e-7 is below the float's resolution the next float up still
      // breaks the plateau.
      float raised = static_cast<float>(static_cast<double>(rises[t]) + 1e-7);
      if (raised == rises[t]) raised = std::nextafter(rises[t], std::numeric_limits<float>::max());
      rises[t] = raised;
    }
  }
  flags.assign(n, 0);
  for (int t = 1; t + 1 < n; ++t)
    if (rises[t] > 0.0f && rises[t] > rises[t - 1] && rises[t] > rises[t + 1]) flags[t] |= 0x80;
}

double CToneRecog::getSemitoneOTLevel(int chLo, int chHi, int s, int p,
                                      const double* weights) const {
  const CRecogPitchTables& tables = getPitchTables(true);
  const int cellLo = kCellsPerSemitone * p;
  const int cellHi = cellLo + kCellsPerSemitone - 1;
  double total = 0.0;
  for (int k = 0; k < COTStructure::count; ++k) {
    const int lo = std::max(tables.harmBins[cellLo][k], 0);
    const int hi = tables.harmBins[cellHi][k];
    if (hi >= m_numFrqs) continue;
    double sum = 0.0;
    for (int ch = chLo; ch <= chHi; ++ch) {
      const CSpecSample& sample = m_spectra[ch]->getSample(s);
      for (int b = lo; b <= hi; ++b) sum += decodeLevel(sample[b].amplCode);
    }
    total += weights ? sum * weights[k] : sum;
  }
  return chLo != chHi ? total * 0.5 : total;
}

int CToneRecog::refineOnset(int sAbs, int halfWidth, int len, const std::vector<double>& curve,
                            int centre) const {
  double best = 0.0;
  int bestShift = 0;
  bool found = false;
  for (int d = -halfWidth; d <= halfWidth; ++d) {
    double rise = 0.0;
    for (int i = 0; i < len; ++i) rise += curve[centre + d + i] - curve[centre + d + i - len];
    if (rise > 0.0 && (!found || rise > best)) {
      best = rise;
      bestShift = d;
      found = true;
    }
  }
  if (!found) return sAbs;
  const int moved = sAbs + bestShift;
  return moved >= recogFirst && moved <= recogLast ? moved : sAbs;
}

bool CToneRecog::testOnsetRise(const CToneExtractParam& params, const std::vector<double>& curve,
                               int i) {
  const double r = params.onsetRise;
  if (r == 0.0) return true;
  if (!(meanOf(curve, i, i + 4) > r * meanOf(curve, i - 5, i - 1))) return false;
  if (!(meanOf(curve, i, i + 9) > r * meanOf(curve, i - 10, i - 1))) return false;
  return true;
}

bool CToneRecog::testReattackRise(const CToneExtractParam& params,
                                  const std::vector<double>& curve, int i) {
  const double r = params.reattackRise;
  if (r == 0.0) return true;
  if (!(meanOf(curve, i, i + 4) > r * meanOf(curve, i - 5, i - 1))) return false;
  if (!(meanOf(curve, i, i + 9) > r * meanOf(curve, i - 20, i - 1))) return false;
  return true;
}

int CToneRecog::toneRecog_step1(const CToneExtractParam& params, int channel, int s0, int s1,
                                CBackgrWorkProt* prot) {
  requireInit("CToneRecog::toneRecog_step1 - Not init");
  if (s0 < 0 || s1 >= m_numSamples || s1 < s0)
    fatalError("CToneRecog::toneRecog_step1 - Invalid sample indices");
  if (channel >= m_numChan && m_numChan == 2)
    fatalError("CToneRecog::toneRecog_step1 - Invalid channel");

  recogChannel = m_numChan == 1 || channel < 0 ? -1 : channel;
  recogFirst = s0;
  recogLast = s1;
  const int chLo = recogChannel < 0 ? 0 : recogChannel;
  const int chHi = recogChannel < 0 ? m_numChan - 1 : recogChannel;
  const int n = s1 - s0 + 1;
  // A window needs at least its first sample.
  const int noise = std::max(params.noiseSamples, 1);
  const int numCells = kOnsetSemitones * kCellsPerSemitone;

  SubRangeGuard range(prot);
  range.firstHalf();

  onsetSums.assign(kOnsetSemitones, std::vector<float>(n, 0.0f));
  levelSums.assign(kOnsetSemitones, std::vector<float>(n, 0.0f));
  minLevelSums.assign(kOnsetSemitones, std::vector<float>(n, 0.0f));
  fineOffsets.assign(kOnsetSemitones, std::vector<uint8_t>(n, 0));
  onsetRises.assign(kOnsetSemitones, std::vector<float>(n, 0.0f));
  onsetFlags.clear();

  auto toneCodesOf = [&](const CCarpetCacheSample& cs) -> const std::vector<uint8_t>& {
    return recogChannel < 0 ? cs.toneCodes : cs.chanToneCodes[recogChannel];
  };
  auto onsetCodesOf = [&](const CCarpetCacheSample& cs) -> const std::vector<uint8_t>& {
    return recogChannel < 0 ? cs.onsetCodes : cs.chanOnsetCodes[recogChannel];
  };

  // The sums of each t depend only on the samples of its window, so blocks
  // of t run on several threads with the same result as on one. Each block
  // unpacks its samples itself into a ring of reused objects: one new
  // sample per t, no fresh memory per sample, and no shared cache whose
  // window the threads would pull back and forth.
  constexpr int kBlock = 64;
  const int blocks = (n + kBlock - 1) / kBlock;
  std::atomic<int> nextBlock{0};
  std::atomic<int> doneBlocks{0};
  std::atomic<bool> stop{false};
  auto runBlocks = [&](bool reports) {
    std::vector<CCarpetCacheSample> ring(static_cast<size_t>(noise));
    std::vector<int> ringKey(static_cast<size_t>(noise), -1);
    std::vector<double> o(numCells), v(numCells), m(numCells);
    for (int b; !stop.load(std::memory_order_relaxed) && (b = nextBlock++) < blocks;) {
      for (int t = b * kBlock; t < std::min(n, (b + 1) * kBlock); ++t) {
        const int wFirst = s0 + t;
        const int wLast = std::min(wFirst + noise - 1, m_numSamples - 1);
        auto sampleAt = [&](int s) -> const CCarpetCacheSample& {
          const size_t slot = static_cast<size_t>(s % noise);
          if (ringKey[slot] != s) {
            m_carpetSampleCreator.fill(s, ring[slot]);
            ringKey[slot] = s;
          }
          return ring[slot];
        };

        const std::vector<uint8_t>& firstTone = toneCodesOf(sampleAt(wFirst));
        for (int c = 0; c < numCells; ++c) {
          v[c] = decodeLevel(firstTone[c]);
          o[c] = std::numeric_limits<double>::max();
          m[c] = std::numeric_limits<double>::max();
        }
        for (int s = wFirst; s <= wLast; ++s) {
          const CCarpetCacheSample& cs = sampleAt(s);
          const std::vector<uint8_t>& tone = toneCodesOf(cs);
          const std::vector<uint8_t>& onset = onsetCodesOf(cs);
          for (int c = 0; c < numCells; ++c) {
            o[c] = std::min(o[c], decodeLevel(onset[c]));
            m[c] = std::min(m[c], decodeLevel(tone[c]));
          }
        }
        for (int p = 0; p < kOnsetSemitones; ++p) {
          double so = 0.0, sv = 0.0, sm = 0.0, si = 0.0;
          for (int i = 0; i < kCellsPerSemitone; ++i) {
            const int c = kCellsPerSemitone * p + i;
            so += o[c];
            sv += v[c];
            sm += m[c];
            si += i * v[c];
          }
          onsetSums[p][t] = static_cast<float>(kSumFactor * so);
          levelSums[p][t] = static_cast<float>(kSumFactor * sv);
          minLevelSums[p][t] = static_cast<float>(kSumFactor * sm);
          fineOffsets[p][t] =
              sv > 0.0 ? static_cast<uint8_t>(std::clamp(roundToInt(si / sv), 0, 9)) : 5;
        }
      }
      const int done = ++doneBlocks;
      if (reports && prot && !prot->setProgress(static_cast<double>(done) / blocks)) stop = true;
    }
  };
  const int workers = std::clamp(m_stepWorkers > 0 ? m_stepWorkers : getProcessorCount(), 1,
                                 std::max(blocks, 1));
  // Runs job(i, worker) for i in 0..count-1 on the workers (worker
  // 0..workers-1), the calling thread as worker 0; with progress it reports
  // done / count. False when stopped through prot.
  auto parallelFor = [&](int count, bool progress, const auto& job) {
    std::atomic<int> next{0};
    std::atomic<int> done{0};
    std::atomic<bool> halt{false};
    CWorkerFailure failure;
    auto run = [&](int worker) {
      const bool ran = failure.run([&] {
        for (int i; !halt.load(std::memory_order_relaxed) && (i = next++) < count;) {
          job(i, worker);
          const int d = ++done;
          if (worker == 0 && progress && prot && !prot->setProgress(static_cast<double>(d) / count)) halt = true;
        }
      });
      if (!ran) halt = true;
    };
    runOnThreads(std::min(workers, count), run);
    failure.rethrow();
    return !halt;
  };
  {
    CWorkerFailure failure;
    runOnThreads(workers, [&](int worker) {
      // The calling thread works too, and reports.
      if (!failure.run([&] { runBlocks(worker == 0); })) stop = true;
    });
    failure.rethrow();
  }
  if (stop) return 0;

  // Each semitone's rows on their own: a row per job, no progress (short).
  parallelFor(kOnsetSemitones, false, [&](int p, int) {
    smoothRecogVector(minLevelSums[p]);
    const std::vector<float>& sums = onsetSums[p];
    std::vector<float>& rises = onsetRises[p];
    for (int t = 0; t < n; ++t) {
      double f = 0.0, prev = 0.0;
      for (int i = t; i <= t + 4 && i < n; ++i) f += sums[i];
      for (int i = std::max(t - 5, 0); i <= t - 1; ++i) prev += sums[i];
      rises[t] = static_cast<float>(0.2 * (f - prev));
    }
    smoothRecogVector(rises);
  });

  range.secondHalf();

  onsetFlags.assign(kOnsetSemitones, {});
  for (int p = 0; p < kOnsetSemitones; ++p) markOnsetPeaks(onsetRises[p], onsetFlags[p]);

  // Every peak's refined onset and confirmations depend only on the carpet,
  // the spectrum and the peak flags, so blocks of samples find them on
  // several threads; they are applied afterwards in sample order, where a
  // peak may raise the rise that a later peak of its semitone carries on.
  struct Refined {
    int t, p, tr;
    uint8_t bits;
  };
  constexpr int kCurveLen = 44;
  constexpr int kCurveBack = 27;
  constexpr int kPeakSpan = 5;
  std::vector<std::vector<Refined>> refined(static_cast<size_t>(blocks));
  // Per worker: the samples of the last peak's span, and the level curve.
  struct PeakScratch {
    CCarpetCacheSample ring[kPeakSpan];
    int ringKey[kPeakSpan];
    std::vector<double> curve = std::vector<double>(kCurveLen);
  };
  std::vector<PeakScratch> peakScratch(static_cast<size_t>(workers));
  const bool finished = parallelFor(blocks, true, [&](int b, int worker) {
    PeakScratch& ps = peakScratch[static_cast<size_t>(worker)];
    std::fill(std::begin(ps.ringKey), std::end(ps.ringKey), -1);
    auto sampleAt = [&](int s) -> const CCarpetCacheSample& {
      const int slot = s % kPeakSpan;
      if (ps.ringKey[slot] != s) {
        m_carpetSampleCreator.fill(s, ps.ring[slot]);
        ps.ringKey[slot] = s;
      }
      return ps.ring[slot];
    };
    std::vector<double>& curve = ps.curve;
    double weights[COTStructure::count];
    std::vector<Refined>& out = refined[static_cast<size_t>(b)];
    for (int t = std::max(b * kBlock, 1); t < std::min(n - 1, (b + 1) * kBlock); ++t) {
      for (int p = 0; p < kOnsetSemitones; ++p) {
        if (!(onsetFlags[p][t] & 0x80)) continue;

        COTStructure structure;
        structure.clear();
        for (int s = s0 + t; s < s0 + t + kPeakSpan && s < m_numSamples; ++s) {
          const CCarpetCacheSample& cs = sampleAt(s);
          const std::vector<uint8_t>& onset = onsetCodesOf(cs);
          for (int i = 0; i < kCellsPerSemitone; ++i) {
            const int c = kCellsPerSemitone * p + i;
            structure.add(scaleOTStructure(decodeLevel(onset[c]), cs.getStructure(c)));
          }
        }
        for (int k = 0; k < COTStructure::count; ++k) weights[k] = structure[k];

        for (int i = 0; i < kCurveLen; ++i) {
          const int time = t - kCurveBack + i;
          curve[i] = time >= 0 && time < n
                         ? getSemitoneOTLevel(chLo, chHi, s0 + time, p, weights)
                         : 0.0;
        }
        const int r = refineOnset(s0 + t, 7, 3, curve, kCurveBack);
        const int ci = r - (s0 + t) + kCurveBack;
        uint8_t bits = 0;
        if (testOnsetRise(params, curve, ci)) bits |= 0x01;
        if (testReattackRise(params, curve, ci)) bits |= 0x02;
        out.push_back({t, p, r - s0, bits});
      }
    }
  });
  if (!finished) return 0;
  for (const std::vector<Refined>& block : refined)
    for (const Refined& x : block) {
      onsetFlags[x.p][x.tr] |= x.bits;
      onsetRises[x.p][x.tr] = std::max(onsetRises[x.p][x.tr], onsetRises[x.p][x.t]);
    }
  return 1;
}
