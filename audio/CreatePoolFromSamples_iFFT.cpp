/*
 * Rebuilds sound from a wave spectrum in two ways: by laying inverse FFT frames over one another,
 * and by adding one sine per spectrum point. The frame path runs from start, which sizes the pool
 * and prepares the windows, through processSample or processSamples to getResult, which ends the
 * run; the later steps are fatal without start. Overlapping frames are averaged with running
 * weight sums, which the envelope ring keeps between calls. The sine path needs no object: its
 * workers take segments from a shared counter and sum the sines with addSineBank. Threads of both
 * paths run under runWorkers, which reports progress and passes a stop on to them.
 */
#include "audio/CreatePoolFromSamples_iFFT.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <numbers>
#include <thread>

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

namespace {

constexpr double ifftTwoPi = 2.0 * std::numbers::pi;

// Made on first use; the language lets several workers make that first call at once. A worker
// keeps its Lease for as long as it uses the frame.
CThreadObjectCache<CComplexVector>& frameCache() {
  static CThreadObjectCache<CComplexVector> cache(60);
  return cache;
}

// Runs work(worker) on count threads while the calling thread reports
// done() / total to prot every 100 ms; false when prot asked to stop (stop
// is then set for the workers to see).
template <class Work, class Done>
bool runWorkers(int count, Work work, Done done, int total, CBackgrWorkProt* prot,
                std::atomic<bool>& stop) {
  std::mutex lock;
  std::condition_variable finished;
  // Counts the workers still to end, those not yet started included; the catch below takes the
  // missing ones off again.
  int running = count;
  std::vector<std::thread> threads;
  // A worker that runs out of memory stops the others; its exception is
  // thrown once all have ended. So does a worker that cannot start: its
  // share would stay undone, and that is no stop of the user's.
  CWorkerFailure failure;
  std::exception_ptr notStarted;
  try {
    // Room is made first so that push_back does not have to allocate once threads run: a joinable
    // std::thread destroyed by an exception would end the program.
    threads.reserve(static_cast<size_t>(count));
    for (int k = 0; k < count; ++k)
      threads.push_back(startThread([&, k] {
        if (!failure.run([&] { work(k); })) stop = true;
        std::lock_guard<std::mutex> guard(lock);
        // Counted down after failed work too, or the caller would wait for ever.
        --running;
        finished.notify_all();
      }));
  } catch (...) {
    notStarted = std::current_exception();
    std::lock_guard<std::mutex> guard(lock);
    // With 4 wanted and 1 started, 3 are taken off, which leaves just the started one to wait for,
    // or 0 if it has already ended.
    running -= count - static_cast<int>(threads.size());
    stop = true;
  }
  // At least one report goes out, so that a stop asked for early is seen.
  bool goOn = true;
  {
    std::unique_lock<std::mutex> lk(lock);
    for (;;) {
      if (prot && goOn) {
        // The lock is let go during the report, so that workers can count themselves down however
        // long prot takes.
        lk.unlock();
        goOn = prot->setProgress(total > 0 ? static_cast<double>(done()) / total : 1.0);
        lk.lock();
        // After a refusal prot is not asked again; the loop then just waits for the workers to
        // notice stop.
        if (!goOn) stop = true;
      }
      // Tested after the report: when the wait below ends because the last worker is done, one
      // more report goes out before the loop is left.
      if (running == 0) break;
      finished.wait_for(lk, std::chrono::milliseconds(100), [&] { return running == 0; });
    }
  }
  // The threads use locals of this function and of its caller by reference, so they must have
  // ended before an exception or a return takes those away.
  for (auto& t : threads) t.join();
  failure.rethrow();
  if (notStarted) std::rethrow_exception(notStarted);
  return goOn;
}

}  // namespace

// ---- CEnvBuffer ----------------------------------------------------------------

void CEnvBuffer::init(int size, double initial) {
  if (size < 1) fatalError("CEnvBuffer::init - Invalid buffer size");
  m_size = size;
  m_initial = initial;
  // Tag -1 marks an unused slot. Even index -1 reads correctly from it, because the values start
  // at initial too.
  m_tags.assign(size, -1);
  m_values.assign(size, initial);
  m_init = 1;
}

// With size 10, index 13 uses slot 3 and drops what index 3 had there, even if it is just read.
// Indices must therefore move forward in the main, and a returned reference is good until another
// index of the same slot is asked for.
double& CEnvBuffer::operator[](int n) {
  if (!m_init) fatalError("CEnvBuffer::operator [] - Not init");
  const int slot = modPositive(n, m_size);
  if (m_tags[slot] != n) {
    m_tags[slot] = n;
    m_values[slot] = m_initial;
  }
  return m_values[slot];
}

// ---- CCreatePoolFromSamples_iFFT -----------------------------------------------

CCreatePoolFromSamples_iFFT::~CCreatePoolFromSamples_iFFT() { reset(); }

// After getResult this does nothing, since the run has ended and the pool belongs to the caller.
void CCreatePoolFromSamples_iFFT::reset() {
  if (!m_started) return;
  m_result.reset();
  m_fft.reset();
  m_started = 0;
}

// An earlier result is dropped even if the new arguments are then refused. The spectrum is kept by
// pointer and must live until the last sample has been processed.
int CCreatePoolFromSamples_iFFT::start(const CWaveSpectrum* spectrum, double duration,
                                       std::string& error) {
  reset();
  if (!spectrum) {
    error = "Fehler: Kein Wave-Spektrum angegeben.";
    return 0;
  }
  if (duration < 0.0) {
    error = "Fehler: Ungültiger Zeitbereich.";
    return 0;
  }
  if (!spectrum->getFFT()) {
    error = "Fehler: Spektrum ist kein FFT-Spektrum.";
    return 0;
  }
  m_spectrum = spectrum;
  m_duration = duration;
  m_waveRate = spectrum->getWaveSampleRate();
  // A real signal of N samples has N / 2 + 1 frequency points, so 513 points give an FFT size of
  // 1024.
  m_fftSize = 2 * spectrum->getFrqCount() - 2;
  m_result = std::make_unique<CWavePool>();
  m_result->setSampleRate(m_waveRate);
  m_result->setSize(0);
  // The extra FFT size holds the frame at the very end: with rate 1000, duration 2.0 and 512
  // points it starts at index 2000 and ends at 2511, the last of 2512.
  m_result->setSize(roundToInt(m_waveRate * duration) + m_fftSize);
  m_fft = std::make_unique<CFFT>(m_fftSize);

  double windowParam = 0.0;
  spectrum->getWindow(m_windowType, windowParam);
  m_unwindow.assign(std::max(m_fftSize, 0), 0.0);
  // The rectangle uses neither the envelope nor m_unwindow. Later frames overwrite earlier ones,
  // so the order of the samples decides the result.
  if (m_windowType == WINDOW_RECTANGLE) {
    m_window.resize(m_fftSize, WINDOW_RECTANGLE, windowParam);
  } else {
    // The hop in pool samples: a period of 0.01 s at rate 44100 gives 441, and a triangle 882
    // wide.
    const double hop = spectrum->getSamplePeriod() * m_waveRate;
    m_window.resize(m_fftSize, WINDOW_LINEAR, 2.0 * hop);
    CDoubleVector analysis;
    analysis.resize(m_fftSize, m_windowType, windowParam);
    // A factor above 0 means that both windows are above 0 at this index, so one test on
    // m_unwindow serves weightRange and layFrame. The condition also keeps the division away from
    // 0.
    for (int i = 0; i < m_fftSize; ++i)
      if (m_window.get(i) > 0.0 && analysis.get(i) > 0.0) m_unwindow[i] = 1.0 / analysis.get(i);
    // Five seconds of pool indices. Weights further back are lost once later indices have taken
    // their slots, so samples should come in roughly ascending time.
    m_envelope.init(5 * m_waveRate, 0.0);
  }
  m_started = 1;
  return 1;
}

// Trims the zero factors at both ends. If no factor is above 0, lo ends at m_fftSize and hi at
// m_fftSize - 1, an empty range. Zeros between the ends stay inside, which is why layFrame tests
// each index again.
void CCreatePoolFromSamples_iFFT::weightRange(int& lo, int& hi) const {
  lo = 0;
  hi = m_fftSize - 1;
  if (m_windowType == WINDOW_RECTANGLE) return;
  while (lo <= hi && !(m_unwindow[lo] > 0.0)) ++lo;
  while (hi >= lo && !(m_unwindow[hi] > 0.0)) --hi;
}

// The frame still carries the analysis window here; layFrame takes it out. Several workers call
// this at once with the same spectrum and FFT, so frame has to be the worker's own.
void CCreatePoolFromSamples_iFFT::makeFrame(const CSpecSample& sample,
                                            CComplexVector& frame) const {
  m_spectrum->fillFFTFromSample(sample, frame);
  m_fft->ifft(frame);
}

// Keeps a running weighted mean per pool index, so frames can come one by one without a final
// division. The caller must keep lo..hi inside both the frame, s..s + m_fftSize - 1, and the pool.
void CCreatePoolFromSamples_iFFT::layFrame(const CComplexVector& frame, int s, int lo, int hi,
                                           double* weights, int base) {
  float* pool = m_result->getData();
  if (m_windowType == WINDOW_RECTANGLE) {
    for (int n = lo; n <= hi; ++n) pool[n] = static_cast<float>(frame[n - s].real());
    return;
  }
  const double* w = m_window.data();
  for (int n = lo; n <= hi; ++n) {
    const int i = n - s;
    const double wi = w[i];
    // Where the analysis window is 0 the frame holds nothing to give back.
    if (!(wi > 0.0) || !(m_unwindow[i] > 0.0)) continue;
    // A reference into the worker's weights or the ring, so the sum below is remembered for the
    // next frame.
    double& W = weights ? weights[n - base] : m_envelope[n];
    // A pool value of 0.5 with W = 1.0 meets a new value of 0.8 with weight 0.5: (0.4 + 0.5) / 1.5
    // = 0.6, and W becomes 1.5. At the first frame W is 0 and the new value is taken as it is. The
    // divisor is above 0 because wi is.
    pool[n] = static_cast<float>((frame[i].real() * m_unwindow[i] * wi + pool[n] * W) / (W + wi));
    W += wi;
  }
}

void CCreatePoolFromSamples_iFFT::processSample(double time, const CSpecSample& sample) {
  if (!m_started) fatalError("CCreatePoolFromSamples_iFFT::processSample - Not started");
  // Written as a negated range so that a NaN time is refused too. The upper limit keeps s +
  // m_fftSize - 1 inside the pool that start sized.
  if (!(time >= 0.0 && time <= m_duration))
    fatalError("CCreatePoolFromSamples_iFFT::processSample - Invalid sample time");
  if (sample.getSize() != m_spectrum->getFrqCount())
    fatalError("CCreatePoolFromSamples_iFFT::processSample - Invalid sample size");
  CThreadObjectCache<CComplexVector>::Lease frame(frameCache());
  makeFrame(sample, *frame);
  const int s = roundToInt(m_waveRate * time);
  int lo, hi;
  weightRange(lo, hi);
  layFrame(*frame, s, s + lo, s + hi, nullptr, 0);
}

bool CCreatePoolFromSamples_iFFT::processSamples(int first, int last, double timeOrigin,
                                                 int threads, CBackgrWorkProt* prot) {
  if (!m_started) fatalError("CCreatePoolFromSamples_iFFT::processSample - Not started");
  if (first > last) return true;
  int lo, hi;
  weightRange(lo, hi);
  const int count = last - first + 1;
  std::vector<int> starts(count);
  int spanLo = 0, spanHi = -1;
  // The whole range is checked on the calling thread before a worker starts or the pool changes.
  // The span is the union of the frames' weighted ranges: starts 0 and 441 with lo 71 and hi 952
  // give 71..1393.
  for (int k = 0; k < count; ++k) {
    const CSpecSample& sample = m_spectrum->getSample(first + k);
    const double time = m_spectrum->getSampleTime(first + k) - timeOrigin;
    if (!(time >= 0.0 && time <= m_duration))
      fatalError("CCreatePoolFromSamples_iFFT::processSample - Invalid sample time");
    if (sample.getSize() != m_spectrum->getFrqCount())
      fatalError("CCreatePoolFromSamples_iFFT::processSample - Invalid sample size");
    starts[k] = roundToInt(m_waveRate * time);
    spanLo = k == 0 ? starts[k] + lo : std::min(spanLo, starts[k] + lo);
    spanHi = std::max(spanHi, starts[k] + hi);
  }
  if (spanHi < spanLo) return true;

  // The weights of the span as the envelope ring holds them, then worked on
  // in disjoint slices: each worker lays the frames that reach its slice, in
  // ascending order, and writes only inside it.
  const bool weighted = m_windowType != WINDOW_RECTANGLE;
  std::vector<double> weights;
  if (weighted) {
    weights.resize(static_cast<size_t>(spanHi - spanLo + 1));
    for (int n = spanLo; n <= spanHi; ++n) weights[n - spanLo] = m_envelope[n];
  }
  // No more workers than frames; count is at least 1 here, as std::clamp needs.
  const int workers = std::clamp(threads > 0 ? threads : getProcessorCount(), 1, count);
  std::vector<int> sliceStart, sliceEnd;
  partitionAreas(spanLo, spanHi, workers, sliceStart, sliceEnd);
  std::atomic<bool> stop{false};
  std::atomic<int> done{0};
  auto work = [&](int w) {
    const int a = sliceStart[w], b = sliceEnd[w];
    CThreadObjectCache<CComplexVector>::Lease frame(frameCache());
    int laid = 0;
    // Each worker goes through the frames in the same ascending order, so an index gets its
    // contributions in the order of the sequential calls and rounds the same way.
    for (int k = 0; k < count && !stop.load(std::memory_order_relaxed); ++k) {
      const int s = starts[k];
      const int from = std::max(s + lo, a), to = std::min(s + hi, b);
      // Leaving before makeFrame saves the inverse FFT of frames that do not reach this slice.
      if (from > to) continue;
      makeFrame(m_spectrum->getSample(first + k), *frame);
      layFrame(*frame, s, from, to, weighted ? weights.data() : nullptr, spanLo);
      // Counting in steps of 16 keeps the workers from fighting over the counter; a remainder of
      // up to 15 per worker stays uncounted.
      if (++laid % 16 == 0) done.fetch_add(16, std::memory_order_relaxed);
    }
  };
  // Frames reaching two slices are made twice: progress counts frames made.
  const int total = count + workers - 1;
  const bool completed =
      runWorkers(static_cast<int>(sliceStart.size()), work, [&] { return done.load(); }, total,
                 prot, stop);
  // Puts the weights back so that a later call can go on averaging. Just the last ring length is
  // written, as earlier indices would be overwritten anyway: ring size 10 and span 0..24 give
  // 15..24.
  if (weighted)
    for (int n = std::max(spanLo, spanHi - m_envelope.getSize() + 1); n <= spanHi; ++n)
      m_envelope[n] = weights[n - spanLo];
  return completed;
}

std::unique_ptr<CWavePool> CCreatePoolFromSamples_iFFT::getResult() {
  if (!m_started) fatalError("CCreatePoolFromSamples_iFFT::getResult - Not started");
  m_fft.reset();
  m_started = 0;
  return std::move(m_result);
}

std::unique_ptr<CWavePool> createPoolFromSpectrumIFFT(const CWaveSpectrum* spectrum, int first,
                                                      int last, std::string& error,
                                                      CBackgrWorkProt* prot, int threads,
                                                      std::pair<int, int>* covered) {
  // A null spectrum passes this test on purpose and gets its message from start.
  if (spectrum && (last < first || first < 0 || last >= spectrum->getSampleCount())) {
    error = "Fehler: Ungültiger Bereich im Wave-Spektrum.";
    return nullptr;
  }
  CCreatePoolFromSamples_iFFT maker;
  const double t0 = spectrum ? spectrum->getSampleTime(first) : 0.0;
  // If the last sample lies before the first in time, the duration is negative and start refuses
  // it.
  if (!maker.start(spectrum, spectrum ? spectrum->getSampleTime(last) - t0 : 0.0, error))
    return nullptr;
  if (!maker.processSamples(first, last, t0, threads, prot)) {
    error = "Aktion abgebrochen.";
    return nullptr;
  }
  // The first frame starts at index 0, so lo is its own; hi counts from the start of the last
  // frame. A last start of 441 with lo 71 and hi 952 gives 71 and 1393.
  if (covered) {
    int lo, hi;
    maker.weightRange(lo, hi);
    const double rate = spectrum->getWaveSampleRate();
    *covered = {lo, roundToInt(rate * (spectrum->getSampleTime(last) - t0)) + hi};
  }
  return maker.getResult();
}

double signalToNoiseDb(const CWavePool& reference, const CWavePool& test, int first, int last) {
  first = std::max(first, 0);
  last = std::min({last, reference.getSize() - 1, test.getSize() - 1});
  double signal = 0.0, noise = 0.0;
  for (int i = first; i <= last; ++i) {
    const double x = reference[i], d = test[i] - x;
    signal += x * x;
    noise += d * d;
  }
  // The silent reference is caught first, since 0 / 0 would give NaN. A signal energy of 1.0
  // against a noise energy of 0.01 gives 20 dB.
  if (last < first || signal == 0.0) return 0.0;
  return 10.0 * std::log10(signal / noise);
}

// ---- Additive synthesis ------------------------------------------------------------

namespace {

// Each oscillator runs by the recurrence s(j + 1) = 2 cos(omega) s(j) -
// s(j - 1) (one multiplication and one subtraction a sample) and starts
// again from its exact phase every anchorSpacing samples, so that rounding
// cannot build up. Four vectors of four oscillators run side by side.
constexpr int anchorSpacing = 4096;
// anchorSpacing must stay a multiple of this (now 16 times), because addSineBank tests for a new
// anchor at chunk starts.
constexpr int chunk = 256;
constexpr int lanes = 4;
constexpr int block = 4 * lanes;

typedef double v4d __attribute__((vector_size(32)));

// The vectors' length must be a multiple of block, as runBankChunk reads and writes whole blocks.
struct BankState {
  // s(j - 1), s(j) and 2 cos(omega) of every oscillator.
  std::vector<double> previous, current, twoCos;
};

// The recurrence needs two neighbouring values to go on from. With omega pi / 2, amplitude 1 and
// phase 0 they are s(-1) = -1 and s(0) = 0; 2 cos(omega) is 0, so s(1) = 0 * 0 - (-1) = 1, which
// is sin(pi / 2).
void anchorBank(const double* amplitude, const double* omega, const double* phase, int count,
                int j, BankState& st) {
  for (int k = 0; k < count; ++k) {
    // The amplitude goes into the start values; the recurrence is linear and carries it along
    // without a further multiplication.
    st.current[k] = amplitude[k] * std::sin(omega[k] * j - phase[k]);
    st.previous[k] = amplitude[k] * std::sin(omega[k] * (j - 1) - phase[k]);
  }
}

// Adds the oscillators' values for len samples to acc (lanes apart) and
// advances them.
template <int dummy>
inline __attribute__((always_inline)) void runBankChunk(BankState& st, int padded, v4d* acc,
                                                        int len) {
  for (int j = 0; j < len; ++j) acc[j] = v4d{0, 0, 0, 0};
  const auto load = [](v4d& x, const std::vector<double>& v, int at) {
    // Copied bytewise because a std::vector<double> need not be aligned to 32 bytes.
    __builtin_memcpy(&x, &v[at], sizeof(v4d));
  };
  const auto store = [](std::vector<double>& v, int at, const v4d& x) {
    __builtin_memcpy(&v[at], &x, sizeof(v4d));
  };
  // Named vectors, so that the compiler keeps all twelve in registers.
  for (int b = 0; b < padded; b += block) {
    v4d p0, p1, p2, p3, c0, c1, c2, c3, m0, m1, m2, m3;
    load(p0, st.previous, b);
    load(p1, st.previous, b + 4);
    load(p2, st.previous, b + 8);
    load(p3, st.previous, b + 12);
    load(c0, st.current, b);
    load(c1, st.current, b + 4);
    load(c2, st.current, b + 8);
    load(c3, st.current, b + 12);
    load(m0, st.twoCos, b);
    load(m1, st.twoCos, b + 4);
    load(m2, st.twoCos, b + 8);
    load(m3, st.twoCos, b + 12);
    for (int j = 0; j < len; ++j) {
      acc[j] += (c0 + c1) + (c2 + c3);
      // The four next values are computed before p and c are shifted, as they need both old ones.
      const v4d n0 = m0 * c0 - p0, n1 = m1 * c1 - p1, n2 = m2 * c2 - p2, n3 = m3 * c3 - p3;
      p0 = c0;
      p1 = c1;
      p2 = c2;
      p3 = c3;
      c0 = n0;
      c1 = n1;
      c2 = n2;
      c3 = n3;
    }
    // Written back so that the next chunk goes on where this one ended.
    store(st.previous, b, p0);
    store(st.previous, b + 4, p1);
    store(st.previous, b + 8, p2);
    store(st.previous, b + 12, p3);
    store(st.current, b, c0);
    store(st.current, b + 4, c1);
    store(st.current, b + 8, c2);
    store(st.current, b + 12, c3);
  }
}

#if defined(__x86_64__) && defined(__GNUC__)
// The inlined body is compiled here for AVX2, so this may run just on a processor that has it;
// addSineBank chooses.
__attribute__((target("avx2"))) void runBankChunkAvx2(BankState& st, int padded, v4d* acc,
                                                      int len) {
  runBankChunk<0>(st, padded, acc, len);
}
#endif
void runBankChunkPlain(BankState& st, int padded, v4d* acc, int len) {
  runBankChunk<0>(st, padded, acc, len);
}

}  // namespace

void addSineBank(const double* amplitude, const double* omega, const double* phase, int count,
                 double* out, int n) {
  if (count <= 0 || n <= 0) return;
  // Rounded up to whole blocks: 20 oscillators become 32. The 12 added ones have amplitude 0 and
  // contribute nothing.
  const int padded = (count + block - 1) / block * block;
  // Kept per thread, so that repeated calls reuse the memory and workers do not share state.
  thread_local BankState st;
  thread_local std::vector<double> amp, om, ph;
  amp.assign(padded, 0.0);
  om.assign(padded, 0.0);
  ph.assign(padded, 0.0);
  std::copy(amplitude, amplitude + count, amp.begin());
  std::copy(omega, omega + count, om.begin());
  std::copy(phase, phase + count, ph.begin());
  st.previous.resize(padded);
  st.current.resize(padded);
  st.twoCos.resize(padded);
  for (int k = 0; k < padded; ++k) st.twoCos[k] = 2.0 * std::cos(om[k]);
  alignas(32) v4d acc[chunk];
#if defined(__x86_64__) && defined(__GNUC__)
  const bool wide = CFFT::usesWideVectors();
#endif
  for (int j0 = 0; j0 < n; j0 += chunk) {
    // True at j0 = 0 as well, which fills the state before its first use; values left from an
    // earlier call are never read.
    if (j0 % anchorSpacing == 0) anchorBank(amp.data(), om.data(), ph.data(), padded, j0, st);
    const int len = std::min(chunk, n - j0);
#if defined(__x86_64__) && defined(__GNUC__)
    if (wide)
      runBankChunkAvx2(st, padded, acc, len);
    else
#endif
      runBankChunkPlain(st, padded, acc, len);
    for (int j = 0; j < len; ++j) out[j0 + j] += (acc[j][0] + acc[j][1]) + (acc[j][2] + acc[j][3]);
  }
}

std::unique_ptr<CWavePool> createPoolFromSpectrum(const CWaveSpectrum* spectrum, int first,
                                                  int last, std::string& error,
                                                  CBackgrWorkProt* prot, int threads) {
  if (!spectrum) {
    error = "Fehler: Kein Wave-Spektrum angegeben.";
    return nullptr;
  }
  if (last < first || first < 0 || last >= spectrum->getSampleCount()) {
    error = "Fehler: Ungültiger Bereich im Wave-Spektrum.";
    return nullptr;
  }
  const double rate = spectrum->getWaveSampleRate();
  const double t0 = spectrum->getSampleTime(first);
  // The last sample sounds for one sample period too: times 0 to 0.99 s, period 0.01 s and rate
  // 1000 give 1000 pool samples.
  const int size =
      roundToInt((spectrum->getSampleTime(last) + spectrum->getSamplePeriod() - t0) * rate);
  if (size <= 0) {
    error = "Fehler: Erzeugter Wave-Pool ist leer.";
    return nullptr;
  }
  auto pool = std::make_unique<CWavePool>();
  pool->setSampleRate(spectrum->getWaveSampleRate());
  pool->setSize(0);
  pool->setSize(size);

  const int count = last - first + 1;
  const int bins = spectrum->getFrqCount();
  std::atomic<int> next{0}, done{0};
  std::atomic<bool> stop{false};
  auto work = [&](int) {
    std::vector<double> amplitude, omega, phase, sum;
    // The shared counter gives a segment to one worker only, and fast workers simply take more. A
    // segment taken after a stop is dropped, as the pool is then thrown away.
    for (int k; (k = next.fetch_add(1)) < count && !stop.load(std::memory_order_relaxed);) {
      const int s = first + k;
      const int a = std::clamp(roundToInt((spectrum->getSampleTime(s) - t0) * rate), 0, size);
      // A segment ends just before the next one starts: starts 0 and 441 give 0..440. The last
      // runs to the pool's end, so rounding leaves no gap there.
      const int b = s == last ? size - 1
                              : std::min(size - 1, roundToInt((spectrum->getSampleTime(s + 1) -
                                                               t0) * rate) - 1);
      // Two samples whose times round to the same index leave an empty segment; it still counts as
      // progress.
      if (b >= a) {
        const CSpecSample& sample = spectrum->getSample(s);
        amplitude.clear();
        omega.clear();
        phase.clear();
        double constant = 0.0;
        for (int f = 0; f < std::min(bins, sample.getSize()); ++f) {
          const CSpecPoint& p = sample[f];
          const double A = levelValues[p.amplCode];
          const double frq = spectrum->getFrq(f) + rangeValues16[1][p.frqOffsetCode];
          // A frequency above half the rate cannot be represented and would sound as a different,
          // lower one.
          if (A == 0.0 || frq > rate / 2) continue;
          // At frequency 0 the amplitude is taken as a constant, whatever the phase.
          if (frq == 0.0) {
            constant += A;
            continue;
          }
          amplitude.push_back(A);
          // Radians per pool sample: 441 Hz at rate 44100 gives 2 pi / 100. The phase applies at
          // the segment's first index a.
          omega.push_back(ifftTwoPi * frq / rate);
          phase.push_back(rangeValues8[1][p.phaseCode]);
        }
        // Summed in double and rounded to float once at the end, not once per sine.
        sum.assign(b - a + 1, constant);
        addSineBank(amplitude.data(), omega.data(), phase.data(),
                    static_cast<int>(amplitude.size()), sum.data(), b - a + 1);
        float* out = pool->getData() + a;
        for (int j = 0; j <= b - a; ++j) out[j] = static_cast<float>(out[j] + sum[j]);
      }
      done.fetch_add(1, std::memory_order_relaxed);
    }
  };
  // Segments of ascending times are disjoint; others may overlap and are
  // then added on one thread.
  bool ascending = true;
  // Strictly ascending times give segments that share no index, so several workers can write to
  // the pool without a lock.
  for (int s = first; s < last && ascending; ++s)
    ascending = spectrum->getSampleTime(s + 1) > spectrum->getSampleTime(s);
  const int workers =
      ascending ? std::clamp(threads > 0 ? threads : getProcessorCount(), 1, count) : 1;
  if (!runWorkers(workers, work, [&] { return done.load(); }, count, prot, stop)) {
    error = "Aktion abgebrochen.";
    return nullptr;
  }
  return pool;
}
