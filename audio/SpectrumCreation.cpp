#include "audio/SpectrumCreation.h"

#include "audio/FFT.h"
#include "audio/PitchMath.h"
#include "audio/SpecCoding.h"
#include "audio/ThreadObjectCache.h"
#include "audio/WavePool.h"
#include "audio/WaveSpectrum.h"
#include "framework/BackgrWorkProt.h"
#include "framework/Error.h"
#include "framework/FastMath.h"
#include "framework/FileHelpers.h"
#include "framework/NumericHelpers.h"
#include "framework/OutOfMemory.h"
#include "framework/ThreadStart.h"

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstring>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#endif

namespace {

// The improved resolution: a four times shorter FFT, blended into the bins
// from 10 upwards with a weight rising linearly to 0.5 at bin 80.
constexpr int shortSizeFactor = 4;
constexpr int smoothWidth = 1;
constexpr int lowerBin = 10;
constexpr int upperBin = 80;
constexpr double upperWeight = 0.5;

// What the parameters make: the grid, the decimation and the sample count.
struct CCreationPlan {
  int waveRate = 0;      // R
  int decimation = 1;    // d
  int decimatedSize = 0; // n'
  int sampleCount = 0;   // S
  int binCount = 0;      // B
  bool improved = false;
};

// Start of spectrum sample k in wave samples, aligned down to the decimation.
int alignedStart(int k, double spectrumRate, int waveRate, int first, int decimation) {
  const int p = roundToInt(k * (1.0 / spectrumRate) / (1.0 / waveRate)) + first;
  return (p / decimation) * decimation;
}

bool planCreation(const CWavePool* pool0, const CWavePool* pool1, int mode, int first, int last,
                  int fftSize, double spectrumRate, int improved, double maxFrq,
                  std::string* error, CCreationPlan& plan) {
  auto fail = [&](const char* text) {
    if (error) *error = text;
    return false;
  };
  if (mode < 0 || mode > 3) return fail("Fehler: Ungültiger Stereomodus.");
  if (!pool0 && mode != 2) return fail("Fehler: Kein Wave-Pool 0 angegeben.");
  if (!pool1 && mode != 1) return fail("Fehler: Kein Wave-Pool 1 angegeben.");
  if (last < first || first < 0) return fail("Fehler: Ungültiger Bereich im Wave-Pool.");
  if (mode != 2 && last >= pool0->getSize())
    return fail("Fehler: Ungültiger Bereich für Wave-Pool 0.");
  if (mode != 1 && last >= pool1->getSize())
    return fail("Fehler: Ungültiger Bereich für Wave-Pool 1.");
  if ((mode == 0 || mode == 3) && pool0->getSampleRate() != pool1->getSampleRate())
    return fail("Fehler: Wave-Sample-Rate der beiden Pools stimmt nicht überein.");
  if (fftSize < 2 || (fftSize & (fftSize - 1)) != 0)
    return fail("Fehler: Unzulässige Größe für FFT-Fenster.");
  if (!(spectrumRate > 0.0)) return fail("Fehler: Unzulässige Sample-Rate für Spektrum-Samples.");

  const int R = mode == 2 ? pool1->getSampleRate() : pool0->getSampleRate();
  // A pool rate that is not positive makes no sample: reported as too small.
  int d = 1;
  int n = fftSize;
  if (maxFrq != 0.0 && R > 0) {
    while (n != 2 && R % (2 * d) == 0 && !(R * 0.5 / d * 0.5 < maxFrq)) {
      d *= 2;
      n /= 2;
    }
  }
  // A hop below one sample of the spectrum's wave rate only repeats frames
  // (and a pool at 1 Hz would make millions of them).
  if (R > 0 && spectrumRate > static_cast<double>(R) / d)
    return fail("Fehler: Unzulässige Sample-Rate für Spektrum-Samples.");
  // A hop beyond any pool's length (or beyond a double, for a tiny rate)
  // cannot be converted to a sample position.
  if (R > 0 && !(1.0 / spectrumRate * R <= 1e9))
    return fail("Fehler: Unzulässige Sample-Rate für Spektrum-Samples.");
  int S = 0;
  if (R > 0) {
    while (static_cast<long long>(fftSize) + alignedStart(S, spectrumRate, R, first, d) - 1 <= last)
      ++S;
  }
  if (S == 0)
    return fail(
        "Fehler: Bereich des Wave-Pools ist zu klein, so dass sich kein einziges "
        "Spektrum-Sample bilden lässt.");
  plan.waveRate = R;
  plan.decimation = d;
  plan.decimatedSize = n;
  plan.sampleCount = S;
  plan.binCount = n / 2 + 1;
  plan.improved = improved != 0 && !(n / shortSizeFactor < 2 || n / 2 < upperBin);
  return true;
}

// What the workers share: read-only inputs, the spectrum whose disjoint
// samples they write, and the done counters under the lock.
struct CCreationContext {
  const CWavePool* pool0;
  const CWavePool* pool1;
  int mode;
  int first;
  int fftSize;
  double spectrumRate;
  int windowType;
  double windowParam;
  CCreationPlan plan;
  CWaveSpectrum* spectrum;
  // Areas of spectrum samples, more than workers: each worker takes the
  // next one left, so a worker that the machine slows down holds up less.
  std::vector<int> areaFirst, areaLast;
  std::atomic<int> nextArea{0};

  std::mutex lock;
  std::condition_variable changed;
};

struct CCreationWorker {
  std::atomic<bool> running{true};
  std::atomic<bool> stop{false};
  int done = 0;  // under the context's lock
  std::thread thread;
};

// The mean of each of the frames x[0..count) of n values. Four running
// sums per frame (n is a power of two): no long chain of dependent
// additions, and the same order on every call; the frames' chains are
// independent, so the processor runs them side by side.
void frameMeansPlain(const float* const* x, int count, int n, double* means) {
  for (int c = 0; c < count; ++c) {
    double sums[4] = {0.0, 0.0, 0.0, 0.0};
    int j = 0;
    for (; j + 4 <= n; j += 4)
      for (int q = 0; q < 4; ++q) sums[q] += x[c][j + q];
    for (; j < n; ++j) sums[0] += x[c][j];
    means[c] = ((sums[0] + sums[1]) + (sums[2] + sums[3])) / n;
  }
}

// The frame, mean removed and windowed, as the real transform takes it: two
// values to a complex entry.
void windowFramePlain(const float* x, int n, double mean, const double* w, double* out) {
  for (int j = 0; j < n; ++j) out[j] = (x[j] - mean) * w[j];
}

#if defined(__x86_64__) && defined(__GNUC__)
// The same with each frame's four sums as the lanes of one vector, up to
// four frames in one pass.
__attribute__((target("avx2"))) void frameMeansAvx2(const float* const* x, int count, int n,
                                                    double* means) {
  const float* f[4];
  for (int c = 0; c < 4; ++c) f[c] = x[std::min(c, count - 1)];
  // Named sums and pointers, which the compiler keeps in registers.
  const float *f0 = f[0], *f1 = f[1], *f2 = f[2], *f3 = f[3];
  __m256d a0 = _mm256_setzero_pd(), a1 = a0, a2 = a0, a3 = a0;
  int j = 0;
  for (; j + 4 <= n; j += 4) {
    a0 = _mm256_add_pd(a0, _mm256_cvtps_pd(_mm_loadu_ps(f0 + j)));
    a1 = _mm256_add_pd(a1, _mm256_cvtps_pd(_mm_loadu_ps(f1 + j)));
    a2 = _mm256_add_pd(a2, _mm256_cvtps_pd(_mm_loadu_ps(f2 + j)));
    a3 = _mm256_add_pd(a3, _mm256_cvtps_pd(_mm_loadu_ps(f3 + j)));
  }
  const __m256d acc[4] = {a0, a1, a2, a3};
  for (int c = 0; c < count; ++c) {
    alignas(32) double sums[4];
    _mm256_store_pd(sums, acc[c]);
    for (int k = j; k < n; ++k) sums[0] += f[c][k];
    means[c] = ((sums[0] + sums[1]) + (sums[2] + sums[3])) / n;
  }
}

__attribute__((target("avx2"))) void windowFrameAvx2(const float* x, int n, double mean,
                                                     const double* w, double* out) {
  const __m256d m = _mm256_set1_pd(mean);
  int j = 0;
  for (; j + 4 <= n; j += 4)
    _mm256_storeu_pd(out + j, _mm256_mul_pd(_mm256_sub_pd(_mm256_cvtps_pd(_mm_loadu_ps(x + j)), m),
                                            _mm256_loadu_pd(w + j)));
  for (; j < n; ++j) out[j] = (x[j] - mean) * w[j];
}
#endif

// Means of up to four frames.
void frameMeans(const float* const* x, int count, int n, double* means) {
#if defined(__x86_64__) && defined(__GNUC__)
  if (CFFT::usesWideVectors()) return frameMeansAvx2(x, count, n, means);
#endif
  frameMeansPlain(x, count, n, means);
}

void windowFrame(const float* x, int n, double mean, const CDoubleVector& window,
                 CComplexVector& frame) {
  double* out = reinterpret_cast<double*>(frame.data());
#if defined(__x86_64__) && defined(__GNUC__)
  if (CFFT::usesWideVectors()) return windowFrameAvx2(x, n, mean, window.data(), out);
#endif
  windowFramePlain(x, n, mean, window.data(), out);
}

// t[i].amplCode = levelMeanCodes[t[i].amplCode][u[i].amplCode] for i in
// first..count-1.
void blendMeans(CSpecPoint* t, const CSpecPoint* u, int first, int count) {
  const uint8_t(*means)[256] = levelMeanCodes;
  for (int i = first; i < count; ++i) t[i].amplCode = means[t[i].amplCode][u[i].amplCode];
}

#if defined(__x86_64__) && defined(__GNUC__)
// The same eight points at a time, the table read as aligned words (never
// past its end) and the code shifted out of its word; returns the first
// point left.
__attribute__((target("avx2"))) int blendMeansAvx2(CSpecPoint* t, const CSpecPoint* u, int first,
                                                   int count) {
  static_assert(std::endian::native == std::endian::little && offsetof(CSpecPoint, amplCode) == 0);
  const int* table = reinterpret_cast<const int*>(&levelMeanCodes[0][0]);
  const __m256i low = _mm256_set1_epi32(0xFF);
  const __m256i three = _mm256_set1_epi32(3);
  int i = first;
  for (; i + 8 <= count; i += 8) {
    __m256i* at = reinterpret_cast<__m256i*>(t + i);
    const __m256i tv = _mm256_loadu_si256(at);
    const __m256i uv = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(u + i));
    const __m256i index =
        _mm256_or_si256(_mm256_slli_epi32(_mm256_and_si256(tv, low), 8), _mm256_and_si256(uv, low));
    const __m256i words = _mm256_i32gather_epi32(table, _mm256_srli_epi32(index, 2), 4);
    const __m256i code = _mm256_and_si256(
        _mm256_srlv_epi32(words, _mm256_slli_epi32(_mm256_and_si256(index, three), 3)), low);
    _mm256_storeu_si256(at, _mm256_or_si256(_mm256_andnot_si256(low, tv), code));
  }
  return i;
}
#endif

double blendWeight(int bin) {
  if (bin <= lowerBin) return 0.0;
  if (bin < upperBin) return static_cast<double>(bin - lowerBin) / (upperBin - lowerBin) * upperWeight;
  return upperWeight;
}

void runWorker(CCreationContext& c, CCreationWorker& w) {
  const CCreationPlan& plan = c.plan;
  const int R = plan.waveRate;
  const int d = plan.decimation;
  const int nd = plan.decimatedSize;
  const int S = plan.sampleCount;
  CWaveSpectrum& spectrum = *c.spectrum;
  auto startOf = [&](int s) { return alignedStart(s, c.spectrumRate, R, c.first, d); };

  std::vector<float> mono;
  CFFT fft(c.fftSize);
  CDoubleVector window;
  window.resize(c.fftSize, c.windowType, c.windowParam);
  CComplexVector frame(c.fftSize);

  const int m = c.fftSize / shortSizeFactor;
  std::unique_ptr<CFFT> shortFft;
  CDoubleVector shortWindow;
  CComplexVector shortFrame;
  CWaveSpectrum aux;
  CSpecSample scratch;
  if (plan.improved) {
    shortFft = std::make_unique<CFFT>(m);
    shortWindow.resize(m, c.windowType, c.windowParam);
    shortFrame.resize(m);
    aux.init(2, nd / 8 + 1);
    aux.setSampleRate(c.spectrumRate);
    aux.setFFTFrqs(R / d, nd / 4);
    aux.setWaveSampleRate(R / d);
    aux.setFFT(1);
    aux.setWindow(c.windowType, c.windowParam);
    if (c.windowType == WINDOW_GAUSS) aux.setPhaseTimeOffset(static_cast<double>(m) / R * 0.5);
  }

  for (int area; !w.stop.load(std::memory_order_relaxed) &&
                 (area = c.nextArea++) < static_cast<int>(c.areaFirst.size());) {
    const int first = c.areaFirst[area];
    const int last = c.areaLast[area];
    // The mono signal of every wave sample this area reads, made once.
    const int lastUsed = std::min(last + 1, S - 1);
    const int monoFirst = startOf(first);
    const int monoCount = startOf(lastUsed) + c.fftSize - monoFirst;
    // One channel is read where it lies.
    if (c.mode != 1 && c.mode != 2) mono.resize(monoCount);
    const float* signal =
        getWavePoolStToMoSamples(c.pool0, c.pool1, c.mode, monoFirst, monoCount, mono.data());

    // The frames' means, four samples ahead.
    constexpr int batch = 4;
    double longMeans[batch], shortMeans[batch];
    const int end = std::min(last + 1, S - 1);
    double previousTime = 0.0;
    for (int s = first; s <= end; ++s) {
      const int b = startOf(s);
      const double time = static_cast<double>(b - c.first) / R;
      const float* x = signal + (b - monoFirst);

      if ((s - first) % batch == 0) {
        const float* starts[batch];
        const int count = std::min(batch, end - s + 1);
        for (int i = 0; i < count; ++i) starts[i] = signal + (startOf(s + i) - monoFirst);
        const int longCount = std::min(count, last - s + 1);
        if (longCount > 0) frameMeans(starts, longCount, c.fftSize, longMeans);
        if (plan.improved) {
          for (int i = 0; i < count; ++i) starts[i] += c.fftSize / 2 - m / 2;
          frameMeans(starts, count, m, shortMeans);
        }
      }
      const int slot = (s - first) % batch;

      if (s <= last) {
        const double mean = longMeans[slot];
        windowFrame(x, c.fftSize, mean, window, frame);
        fft.fftReal(frame.data(), c.fftSize);
        CSpecSample& sample = spectrum.getSample(s);
        sample.setSize(plan.binCount);
        spectrum.fillFromFFT(sample, frame, nd);
        sample[0].amplCode = encodeLevel(mean);
        sample.setTime(time);
      }

      if (plan.improved) {
        // The older frame's points become the newer one's; the newer frame
        // overwrites every code it reads later.
        if (s > first) aux.getSample(0).getPoints().swap(aux.getSample(1).getPoints());
        const double mean = shortMeans[slot];
        windowFrame(x + c.fftSize / 2 - m / 2, m, mean, shortWindow, shortFrame);
        shortFft->fftReal(shortFrame.data(), m);
        CSpecSample& latest = aux.getSample(1);
        aux.fillFromFFT(latest, shortFrame, nd / 4);
        latest[0].amplCode = encodeLevel(mean);
        if (s > first) {
          latest.setTime(time - previousTime);
          aux.calcSampleFrqOffsets(0);
          spectrum.regroupRealFrqs(aux, aux.getSample(0), scratch, smoothWidth, false);
          CSpecSample& target = spectrum.getSample(s - 1);
          // Bins up to the lower one keep their codes (weight 0).
          const int size = target.getSize();
          const int rising = std::min(upperBin, size);
          CSpecPoint* t = target.getPoints().data();
          const CSpecPoint* u = scratch.getPoints().data();
          const CLevelCoder encode = levelCoder();
          const double* levels = levelValues;
          for (int i = lowerBin + 1; i < rising; ++i) {
            const double wt = blendWeight(i);
            t[i].amplCode =
                encode((1.0 - wt) * levels[t[i].amplCode] + wt * levels[u[i].amplCode]);
          }
          // At weight one half the blend is the mean of the two levels:
          // halving is exact, so 0.5 a + 0.5 b rounds as (a + b) * 0.5.
          static_assert(upperWeight == 0.5);
          int i = rising;
#if defined(__x86_64__) && defined(__GNUC__)
          if (CFFT::usesWideVectors()) i = blendMeansAvx2(t, u, i, size);
#endif
          blendMeans(t, u, i, size);
        }
      }
      previousTime = time;

      if (w.stop.load(std::memory_order_relaxed)) break;
      if (s <= last) {
        std::lock_guard<std::mutex> guard(c.lock);
        ++w.done;
      }
    }
  }
  {
    std::lock_guard<std::mutex> guard(c.lock);
    w.running = false;
  }
  c.changed.notify_all();
}

}  // namespace

int checkSpectrumParams(const CWavePool* pool0, const CWavePool* pool1, int stereoMode, int first,
                        int last, int fftSize, double spectrumRate, int /*windowType*/,
                        double /*windowParam*/, int /*realFrq*/, int improved, double maxFrq,
                        std::string* error, int* sampleCount, int* binCount,
                        double* spectrumRateOut, int* waveRate) {
  CCreationPlan plan;
  if (!planCreation(pool0, pool1, stereoMode, first, last, fftSize, spectrumRate, improved, maxFrq,
                    error, plan))
    return 0;
  if (sampleCount) *sampleCount = plan.sampleCount;
  if (binCount) *binCount = plan.binCount;
  if (spectrumRateOut) *spectrumRateOut = spectrumRate;
  if (waveRate) *waveRate = plan.waveRate / plan.decimation;
  return 1;
}

CWaveSpectrum* createSpectrumFromPools(const CWavePool* pool0, const CWavePool* pool1,
                                       int stereoMode, int first, int last, int fftSize,
                                       double spectrumRate, int windowType, double windowParam,
                                       int realFrq, int improved, double maxFrq,
                                       std::string* error, CBackgrWorkProt* prot,
                                       int workerCount) {
  CCreationContext c;
  if (!planCreation(pool0, pool1, stereoMode, first, last, fftSize, spectrumRate, improved, maxFrq,
                    error, c.plan))
    return nullptr;
  const CCreationPlan& plan = c.plan;
  const int S = plan.sampleCount;
  if (windowType < WINDOW_RECTANGLE || windowType > WINDOW_EXPONENTIAL)
    fatalError("createSpectrumFromPools - Invalid window type");

  auto spectrum = std::make_unique<CWaveSpectrum>();
  // S samples of B points; the workers allocate the points of their own
  // samples, in parallel.
  spectrum->init(0, plan.binCount);
  spectrum->setSampleCountUnsized(S);
  spectrum->setSampleRate(spectrumRate);
  spectrum->setFFTFrqs(plan.waveRate / plan.decimation, plan.decimatedSize);
  spectrum->setWaveSampleRate(plan.waveRate / plan.decimation);
  spectrum->setFFT(1);
  spectrum->setWindow(windowType, windowParam);
  if (windowType == WINDOW_GAUSS)
    spectrum->setPhaseTimeOffset(static_cast<double>(fftSize) / plan.waveRate * 0.5);

  c.pool0 = pool0;
  c.pool1 = pool1;
  c.mode = stereoMode;
  c.first = first;
  c.fftSize = fftSize;
  c.spectrumRate = spectrumRate;
  c.windowType = windowType;
  c.windowParam = windowParam;
  c.spectrum = spectrum.get();

  // One area for one worker; else eight per worker, of at least 32 samples.
  const int workerTotal = std::min(workerCount > 0 ? workerCount : getProcessorCount(), S);
  const int areaCount = workerTotal == 1 ? 1 : std::max(std::min(8 * workerTotal, S / 32), workerTotal);
  partitionAreas(0, S - 1, areaCount, c.areaFirst, c.areaLast);
  std::vector<std::unique_ptr<CCreationWorker>> workers;
  for (int i = 0; i < workerTotal; ++i) workers.push_back(std::make_unique<CCreationWorker>());
  // A worker that runs out of memory stops the others; its exception is
  // thrown once all have ended. One that cannot start leaves its areas to
  // the others; when none starts, that failure is thrown.
  CWorkerFailure failure;
  std::exception_ptr notStarted;
  int started = 0;
  for (auto& w : workers) {
    CCreationWorker& worker = *w;
    const auto body = [&c, &worker, &workers, &failure] {
      if (failure.run([&] { runWorker(c, worker); })) return;
      std::lock_guard<std::mutex> guard(c.lock);
      for (auto& other : workers) other->stop = true;
      worker.running = false;
      c.changed.notify_all();
    };
    try {
      worker.thread = startThread(body);
      ++started;
    } catch (...) {
      if (!notStarted) notStarted = std::current_exception();
      worker.running = false;
    }
  }

  // Supervision: progress at least every 100 ms; the wait ends early when
  // the work is done.
  bool stopped = false;
  {
    std::unique_lock<std::mutex> lk(c.lock);
    auto doneSum = [&] {
      int sum = 0;
      for (auto& w : workers) sum += w->done;
      return sum;
    };
    auto anyRunning = [&] {
      for (auto& w : workers)
        if (w->running) return true;
      return false;
    };
    for (;;) {
      const int sum = doneSum();
      if (sum == S || !anyRunning()) break;
      if (prot) {
        lk.unlock();
        const bool goOn = prot->setProgress(static_cast<double>(sum) / S);
        lk.lock();
        if (!goOn) {
          stopped = true;
          for (auto& w : workers) w->stop = true;
          break;
        }
      }
      c.changed.wait_for(lk, std::chrono::milliseconds(100),
                         [&] { return doneSum() == S || !anyRunning(); });
    }
  }
  for (auto& w : workers)
    if (w->thread.joinable()) w->thread.join();
  failure.rethrow();
  if (started == 0 && notStarted) std::rethrow_exception(notStarted);

  int doneTotal = 0;
  for (auto& w : workers) doneTotal += w->done;
  if (stopped || doneTotal != S) {
    if (error) *error = "Aktion abgebrochen.";
    return nullptr;
  }
  if (plan.improved && S >= 2) {
    // The last sample has no successor to blend with: it takes the
    // amplitudes of the one before.
    CSpecSample& lastSample = spectrum->getSample(S - 1);
    const CSpecSample& before = spectrum->getSample(S - 2);
    for (int i = 0; i < lastSample.getSize(); ++i) lastSample[i].amplCode = before[i].amplCode;
  }
  if (realFrq) spectrum->calcAllFrqOffsets();
  return spectrum.release();
}

int getNearestFFTSize(double seconds, int waveRate) {
  const int n = roundToInt(seconds * waveRate);
  if (n <= 2) return 2;
  if (n >= (1 << 30)) return 1 << 30;
  int lo = 1;
  while (lo * 2 <= n) lo *= 2;
  const int hi = lo == n ? lo : lo * 2;
  return n - lo <= hi - n ? lo : hi;
}

// ---- Tables on a spectrum's grid --------------------------------------------

namespace {

// Scratch of regroupRealFrqs, which runs once per spectrum sample in every
// creation worker, with the smoothing window of the last call's width.
struct CRegroupScratch {
  std::vector<double> offsetSums, weightSums, realFrqs;
  int windowSmooth = -1;
  CDoubleVector window;
};
CThreadObjectCache<CRegroupScratch> regroupScratch(60);

// dst[j].frqOffsetCode = encodeRange16(1, weights[j] > 0.0 ? offsets[j] /
// weights[j] : 0.0) for j in first..last.
void codeMeanOffsets(const double* offsets, const double* weights, CSpecPoint* dst, int first,
                     int last) {
  const uint16_t none = encodeRange16(1, 0.0);
  for (int j = first; j <= last; ++j)
    dst[j].frqOffsetCode = weights[j] > 0.0 ? encodeRange16(1, offsets[j] / weights[j]) : none;
}

#if defined(__x86_64__) && defined(__GNUC__)
// The same four lines at a time: the quotient and the code's arithmetic
// ((v - min) / step + 0.5, truncated) round as the scalar ones, and the
// comparisons pick the same saturated codes; returns the first line left.
__attribute__((target("avx2"))) int codeMeanOffsetsAvx2(const double* offsets,
                                                        const double* weights, CSpecPoint* dst,
                                                        int first, int last) {
  const __m256d zero = _mm256_setzero_pd();
  alignas(16) int32_t codes[4];
  int j = first;
  for (; j + 4 <= last + 1; j += 4) {
    const __m256d w = _mm256_loadu_pd(weights + j);
    const __m256d v = _mm256_and_pd(_mm256_div_pd(_mm256_loadu_pd(offsets + j), w),
                                    _mm256_cmp_pd(w, zero, _CMP_GT_OQ));
    _mm_store_si128(reinterpret_cast<__m128i*>(codes), encodeOffsetCodes4(v));
    for (int i = 0; i < 4; ++i) dst[j + i].frqOffsetCode = static_cast<uint16_t>(codes[i]);
  }
  return j;
}
#endif

#if defined(__x86_64__) && defined(__GNUC__)
// The default amplitude code into eight points at a time; returns the first
// point left.
__attribute__((target("avx2"))) int resetAmplCodesAvx2(CSpecPoint* p, int count) {
  const __m256i keep = _mm256_set1_epi32(~0xFF);
  const __m256i code = _mm256_set1_epi32(CSpecPoint::defaultAmplCode);
  int j = 0;
  for (; j + 8 <= count; j += 8) {
    __m256i* at = reinterpret_cast<__m256i*>(p + j);
    _mm256_storeu_si256(at, _mm256_or_si256(_mm256_and_si256(_mm256_loadu_si256(at), keep), code));
  }
  return j;
}
#endif

// The regrouping's codes for a smoothing width of 1, what the creation
// uses: [o][a][c] is encodeLevel(levels[c] + w[o] * levels[a]) for the
// window's three weights w, so that each step is one table read.
struct CNarrowSumCodes {
  uint8_t codes[3][256][256];
  CNarrowSumCodes() {
    CDoubleVector window;
    window.resize(3, WINDOW_GAUSS, 2.0);
    window.normalizeSum();
    for (int o = 0; o < 3; ++o)
      for (int a = 0; a < 256; ++a)
        for (int c = 0; c < 256; ++c)
          codes[o][a][c] = encodeLevelFast(levelValues[c] + window.get(o) * levelValues[a]);
  }
};

const CNarrowSumCodes& narrowSumCodes() {
  static const CNarrowSumCodes table;
  return table;
}

#if defined(__x86_64__) && defined(__GNUC__)
// frequencies[i] + decodeRange16(1, points[i].frqOffsetCode) four at a
// time, the code's value computed as the table holds it (min + code step,
// 0 in the middle, max at the top): the table is too large for the near
// caches and the codes are scattered. Returns the first line left.
__attribute__((target("avx2"))) int realFrequenciesAvx2(const double* frequencies,
                                                        const CSpecPoint* points, int count,
                                                        double* out) {
  static_assert(std::endian::native == std::endian::little &&
                offsetof(CSpecPoint, frqOffsetCode) == 2);
  const CCodedRange& rg = coreConstants.range16[1];
  constexpr int top = CCoreConstants::range16Top;
  const __m256d step = _mm256_set1_pd((rg.max - rg.min) * (1.0 / top));
  const __m256d min = _mm256_set1_pd(rg.min);
  const __m256d max = _mm256_set1_pd(rg.max);
  const __m128i middle = _mm_set1_epi32(top / 2);
  const __m128i below = _mm_set1_epi32(top);
  int i = 0;
  for (; i + 4 <= count; i += 4) {
    const __m128i codes =
        _mm_srli_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(points + i)), 16);
    __m256d v = _mm256_add_pd(min, _mm256_mul_pd(_mm256_cvtepi32_pd(codes), step));
    v = _mm256_andnot_pd(_mm256_castsi256_pd(_mm256_cvtepi32_epi64(_mm_cmpeq_epi32(codes, middle))), v);
    v = _mm256_blendv_pd(max, v, _mm256_castsi256_pd(_mm256_cvtepi32_epi64(_mm_cmplt_epi32(codes, below))));
    _mm256_storeu_pd(out + i, _mm256_add_pd(_mm256_loadu_pd(frequencies + i), v));
  }
  return i;
}
#endif

}  // namespace

void CWaveSpectrum::regroupRealFrqs(const CWaveSpectrum& src, const CSpecSample& srcSample,
                                    CSpecSample& dst, int smooth, bool offsets) const {
  if (!m_fft) fatalError("CWaveSpectrum::regroupRealFrqs - this-spectrum is no FFT spectrum");
  if (srcSample.getSize() != src.m_frqCount)
    fatalError("CWaveSpectrum::regroupRealFrqs - invalid src-sample size");
  if (smooth < 0) fatalError("CWaveSpectrum::regroupRealFrqs - invalid smooth size");

  dst.setSize(m_frqCount);
  {
    // The amplitude codes as the low bytes of whole points, which the
    // compiler writes many at a time.
    static_assert(std::endian::native == std::endian::little && offsetof(CSpecPoint, amplCode) == 0);
    CSpecPoint* p = dst.getPoints().data();
    int j = 0;
#if defined(__x86_64__) && defined(__GNUC__)
    if (CFFT::usesWideVectors()) j = resetAmplCodesAvx2(p, m_frqCount);
#endif
    for (; j < m_frqCount; ++j) {
      uint32_t word;
      std::memcpy(&word, p + j, sizeof word);
      word = (word & ~0xFFu) | CSpecPoint::defaultAmplCode;
      std::memcpy(static_cast<void*>(p + j), &word, sizeof word);
    }
  }
  if (m_frqCount > 0) dst[0].frqOffsetCode = CSpecPoint::defaultFrqOffsetCode;
  if (src.m_frqCount > 0 && m_frqCount > 0 && src.m_frequencies[0] == 0.0)
    dst[0].amplCode = srcSample[0].amplCode;

  CThreadObjectCache<CRegroupScratch>::Lease scratch(regroupScratch);
  if (scratch->windowSmooth != smooth) {
    scratch->window.resize(2 * smooth + 1, WINDOW_GAUSS, 2.0);
    scratch->window.normalizeSum();
    scratch->windowSmooth = smooth;
  }
  const CDoubleVector& window = scratch->window;
  std::vector<double>& offsetSums = scratch->offsetSums;
  std::vector<double>& weightSums = scratch->weightSums;
  std::vector<double>& realFrqs = scratch->realFrqs;
  if (offsets) {
    offsetSums.assign(m_frqCount, 0.0);
    weightSums.assign(m_frqCount, 0.0);
  }
  // The real frequencies first: their table reads are independent of one
  // another, so the processor overlaps them.
  realFrqs.resize(src.m_frqCount);
  {
    int i = 0;
#if defined(__x86_64__) && defined(__GNUC__)
    if (CFFT::usesWideVectors())
      i = realFrequenciesAvx2(src.m_frequencies.data(), srcSample.getPoints().data(),
                              src.m_frqCount, realFrqs.data());
#endif
    for (; i < src.m_frqCount; ++i)
      realFrqs[i] = src.m_frequencies[i] + decodeRange16(1, srcSample[i].frqOffsetCode);
  }
  const double binWidth = m_frequencies[1];
  // Everything the loop reads held in locals: its code stores are bytes,
  // which may alias any member or table address.
  const CLevelCoder encode = levelCoder();
  const double* levels = levelValues;
  const double* srcFrequencies = src.m_frequencies.data();
  const double* frequencies = m_frequencies.data();
  const CSpecPoint* srcPoints = srcSample.getPoints().data();
  CSpecPoint* points = dst.getPoints().data();
  const int srcCount = src.m_frqCount;
  const int count = m_frqCount;
  const double* frqs = realFrqs.data();
  double* sumsOfOffsets = offsetSums.data();
  double* sumsOfWeights = weightSums.data();
  const uint8_t* sums = smooth == 1 ? &narrowSumCodes().codes[0][0][0] : nullptr;
  for (int i = 0; i < srcCount; ++i) {
    if (srcFrequencies[i] == 0.0) continue;
    const double a = levels[srcPoints[i].amplCode];
    const double f = frqs[i];
    const double q = f / binWidth;
    const int k = q > 0 ? static_cast<int>(q + 0.5) : static_cast<int>(q - 0.5);  // roundToInt
    if (sums && !offsets && k >= 2 && k + 1 < count) {
      CSpecPoint* p = points + k - 1;
      const uint8_t* row = sums + srcPoints[i].amplCode * 256;
      p[0].amplCode = row[p[0].amplCode];
      p[1].amplCode = row[65536 + p[1].amplCode];
      p[2].amplCode = row[2 * 65536 + p[2].amplCode];
      continue;
    }
    for (int j = std::max(k - smooth, 1); j <= k + smooth && j < count; ++j) {
      const double v = window.get(j - k + smooth) * a;
      points[j].amplCode = encode(levels[points[j].amplCode] + v);
      if (offsets) {
        sumsOfOffsets[j] += (f - frequencies[j]) * v;
        sumsOfWeights[j] += v;
      }
    }
  }
  if (!offsets) return;
  int j = 1;
#if defined(__x86_64__) && defined(__GNUC__)
  if (CFFT::usesWideVectors())
    j = codeMeanOffsetsAvx2(offsetSums.data(), weightSums.data(), dst.getPoints().data(), 1,
                            m_frqCount - 1);
#endif
  codeMeanOffsets(offsetSums.data(), weightSums.data(), dst.getPoints().data(), j, m_frqCount - 1);
}

void CWaveSpectrum::buildFrqTabSample(const std::vector<double>& frequencies,
                                      const std::vector<double>& amplitudes,
                                      CSpecSample& dst) const {
  if (frequencies.size() != amplitudes.size())
    fatalError("CWaveSpectrum::buildFrqTabSample - invalid vector sizes");
  dst.setSize(m_frqCount);
  dst.resetPoints(1, 1, 1);
  const double maxFrq = getMaxFrq();
  for (size_t p = 0; p < frequencies.size(); ++p) {
    const double f = frequencies[p];
    if (!(f > 0.0 && f <= maxFrq)) continue;
    const int i = getFrqIndex(f);
    dst[i].amplCode = encodeLevel(amplitudes[p]);
    dst[i].frqOffsetCode = encodeRange16(1, f - m_frequencies[i]);
  }
}

void CWaveSpectrum::createFrqWeightTabLin(const std::vector<double>& supportFrqs,
                                          const std::vector<double>& weights,
                                          std::vector<double>& out) const {
  const size_t n = supportFrqs.size();
  if (weights.size() != n + 2)
    fatalError("CWaveSpectrum::createFrqWeightTabLin - Invalid vector sizes");
  for (size_t j = 0; j < n; ++j) {
    if (supportFrqs[j] <= 0.0)
      fatalError("CWaveSpectrum::createFrqWeightTabLin - Invalid frq value (<= 0.0)");
    if (j > 0 && supportFrqs[j] < supportFrqs[j - 1])
      fatalError("CWaveSpectrum::createFrqWeightTabLin - Invalid frq value order (must be >=)");
  }
  const int F = m_frqCount;
  out.assign(F, 0.0);
  if (F == 0) return;
  std::vector<int> idx(n + 2);
  idx[0] = m_frequencies[0] == 0.0 ? 1 : 0;
  for (size_t j = 1; j <= n; ++j) idx[j] = std::max(getFrqIndex(supportFrqs[j - 1]), idx[j - 1] + 1);
  idx[n + 1] = std::max(F - 1, idx[n] + 1);
  for (size_t j = 0; j + 1 < idx.size(); ++j) {
    const int a = idx[j], b = idx[j + 1];
    for (int i = a; i <= b && i < F; ++i)
      out[i] = weights[j] + static_cast<double>(i - a) / (b - a) * (weights[j + 1] - weights[j]);
  }
}

void CWaveSpectrum::createFrqCombTab(const std::vector<double>& frequencies, double pitchWindow,
                                     int windowType, double windowParameter,
                                     std::vector<double>& out) const {
  if (pitchWindow < 0.0) fatalError("CWaveSpectrum::createFrqCombTab - Invalid pitch-window-size");
  const int F = m_frqCount;
  out.assign(F, 0.0);
  if (F == 0) return;
  const int lowest = m_frequencies[0] == 0.0 ? 1 : 0;
  const double maxFrq = getMaxFrq();
  CDoubleVector window;
  for (double f : frequencies) {
    if (!(f > 0.0 && f <= maxFrq)) continue;
    const int c = getFrqIndex(f);
    const int h = std::max(getFrqIndex(f * semitonesToFrqFactor(pitchWindow)) - c, 0);
    window.resize(2 * h + 1, windowType, windowParameter);
    window.normalizeMax();
    for (int j = std::max(c - h, lowest); j <= c + h && j < F; ++j)
      out[j] = std::max(out[j], window.get(j - c + h));
  }
}
