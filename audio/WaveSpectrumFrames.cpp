// CWaveSpectrum: FFT frames to spectrum samples and back, phases and the
// real frequencies from the phase advance between samples.
#include "audio/FFT.h"
#include "audio/SpecCoding.h"
#include "audio/ThreadObjectCache.h"
#include "audio/WaveSpectrum.h"
#include "framework/Error.h"
#include "framework/FastMath.h"
#include "framework/NumericHelpers.h"

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstring>
#include <cmath>
#include <numbers>

namespace {

constexpr double framesTwoPi = 2.0 * std::numbers::pi;

// The real frequency's offset code for a phase advance w (already including
// 2 pi F dt) over dt seconds at nominal frequency F.
inline uint16_t offsetCode(double w, double F, double dt) {
  double r = w / framesTwoPi / dt;
  if (r >= F) r = (w - framesTwoPi) / framesTwoPi / dt;
  return encodeRange16(1, -r);
}

}  // namespace

void CWaveSpectrum::setNextPhase(CSpecSample& sample, int index, uint8_t rawPhase) const {
  sample[index].phaseCode = phaseDiffCodes[rawPhase][m_phaseSteps[index]];
}

uint8_t CWaveSpectrum::getRawPhase(const CSpecSample& sample, int index) const {
  return phaseSumCodes[sample[index].phaseCode][m_phaseSteps[index]];
}

void CWaveSpectrum::fillFromFFT(CSpecSample& sample, const CComplexVector& frame, int n) const {
  if (n < 0) n = static_cast<int>(frame.size());
  const int h = n / 2;
  if (sample.getSize() != h + 1) fatalError("CWaveSpectrum::fillFromFFT - Invalid sample size");
  CSpecPoint* points = sample.getPoints().data();
  const uint8_t* steps = m_phaseSteps.data();

  points[0].amplCode = encodeLevel(frame[0].real());
  points[0].phaseCode = CSpecPoint::defaultPhaseCode;

  if (h > 1) encodeFrameBins(frame.data() + 1, h - 1, points + 1, steps + 1);

  if (h >= 1) {
    uint8_t raw;
    if (n == static_cast<int>(frame.size())) {
      const double v = frame[h].real();
      points[h].amplCode = encodeLevel(std::abs(v));
      raw = encodeRange8(1, v <= 0.0 ? degToRad(90.0) : degToRad(-90.0));
    } else {
      // A spectrum cut below the frame's Nyquist frequency.
      points[h].amplCode = CSpecPoint::defaultAmplCode;
      raw = encodeRange8(1, degToRad(-90.0));
    }
    setNextPhase(sample, h, raw);
  }
}

void CWaveSpectrum::fillFFTFromSample(const CSpecSample& sample, CComplexVector& frame) const {
  const int m = sample.getSize();
  const int n = std::max(2 * (m - 1), 0);
  if (static_cast<int>(frame.size()) != n) frame.resize(n, CComplex(0.0, 0.0));
  if (n == 0) return;
  const double* phase = rangeValues8[1];
  // The sine and cosine of every phase code, as std::sin and std::cos give them.
  struct Table {
    double sin[256], cos[256];
    Table() {
      for (int c = 0; c < 256; ++c) {
        sin[c] = std::sin(rangeValues8[1][c]);
        cos[c] = std::cos(rangeValues8[1][c]);
      }
    }
  };
  static const Table table;
  frame[0] = CComplex(levelValues[sample[0].amplCode], 0.0);
  for (int k = 1; k <= m - 2; ++k) {
    const uint8_t code = getRawPhase(sample, k);
    const double a = levelValues[sample[k].amplCode] * 0.5;
    frame[k] = CComplex(-a * table.sin[code], -a * table.cos[code]);
    frame[n - k] = std::conj(frame[k]);
  }
  const double phi = phase[getRawPhase(sample, m - 1)];
  const double level = levelValues[sample[m - 1].amplCode];
  frame[m - 1] = CComplex(phi < 0.0 ? level : -level, 0.0);
}

void CWaveSpectrum::calcFrqOffset(int t, int f, int d) {
  const int last = m_sampleCount - 1;
  CSpecPoint& point = m_samples[t][f];
  if (t + d > last && t - d < 0) {
    point.frqOffsetCode = CSpecPoint::defaultFrqOffsetCode;
    return;
  }
  const int t0 = t + d > last ? t - d : t;
  const double dt = getSampleTime(t0 + d) - getSampleTime(t0);
  point.frqOffsetCode = frqOffsetCodeOf(m_samples[t0], m_samples[t0 + d], f, dt);
}

uint16_t CWaveSpectrum::frqOffsetCodeOf(const CSpecSample& earlier, const CSpecSample& later, int f,
                                        double dt) const {
  const double F = m_frequencies[f];
  if (F == 0.0) return CSpecPoint::defaultFrqOffsetCode;
  const double* phase = rangeValues8[1];
  const double w = wrapAngleFast(phase[later[f].phaseCode] - phase[earlier[f].phaseCode] + framesTwoPi * F * dt);
  return offsetCode(w, F, dt);
}

namespace {

#if defined(__x86_64__) && defined(__GNUC__)
// frqOffsetCodeOf for four lines at a time, lines first.. while four are
// left: the phase advance, its exact remainder by 2 pi as in wrapAngleFast,
// the frequency and its code, each with the scalar operations in the scalar
// order. Lanes that wrapAngleFast would hand to wrapAngle (or a line at
// 0 Hz) are marked in *scalar (bit i of entry (f - first) / 4) for the
// caller. Returns the first line left.
__attribute__((target("avx2"))) int frqOffsetCodesAvx2(const double* frequencies,
                                                       const CSpecPoint* earlier,
                                                       const CSpecPoint* later, CSpecPoint* target,
                                                       int first, int count, double dt,
                                                       uint8_t* scalar) {
  constexpr double pi = std::numbers::pi;
  constexpr double splitter = 134217729.0;  // 2^27 + 1, as in wrapAngleFast
  constexpr double tHi = framesTwoPi * splitter - (framesTwoPi * splitter - framesTwoPi);
  constexpr double tLo = framesTwoPi - tHi;
  const double* phase = rangeValues8[1];
  const __m256d twoPiV = _mm256_set1_pd(framesTwoPi);
  const __m256d piV = _mm256_set1_pd(pi);
  const __m256d dtV = _mm256_set1_pd(dt);
  const __m256d zero = _mm256_setzero_pd();
  static_assert(std::endian::native == std::endian::little &&
                offsetof(CSpecPoint, frqOffsetCode) == 2);
  int f = first;
  for (; f + 4 <= count; f += 4) {
    const __m256d F = _mm256_loadu_pd(frequencies + f);
    const __m256d pl = _mm256_set_pd(phase[later[f + 3].phaseCode], phase[later[f + 2].phaseCode],
                                     phase[later[f + 1].phaseCode], phase[later[f].phaseCode]);
    const __m256d pe =
        _mm256_set_pd(phase[earlier[f + 3].phaseCode], phase[earlier[f + 2].phaseCode],
                      phase[earlier[f + 1].phaseCode], phase[earlier[f].phaseCode]);
    const __m256d x =
        _mm256_add_pd(_mm256_sub_pd(pl, pe), _mm256_mul_pd(_mm256_mul_pd(twoPiV, F), dtV));
    const __m256d n = _mm256_floor_pd(_mm256_mul_pd(x, _mm256_set1_pd(1.0 / framesTwoPi)));
    const __m256d nc = _mm256_mul_pd(n, _mm256_set1_pd(splitter));
    const __m256d nHi = _mm256_sub_pd(nc, _mm256_sub_pd(nc, n));
    const __m256d nLo = _mm256_sub_pd(n, nHi);
    const __m256d tHiV = _mm256_set1_pd(tHi), tLoV = _mm256_set1_pd(tLo);
    const __m256d p = _mm256_mul_pd(n, twoPiV);
    const __m256d e = _mm256_add_pd(
        _mm256_add_pd(_mm256_add_pd(_mm256_sub_pd(_mm256_mul_pd(nHi, tHiV), p),
                                    _mm256_mul_pd(nHi, tLoV)),
                      _mm256_mul_pd(nLo, tHiV)),
        _mm256_mul_pd(nLo, tLoV));
    const __m256d r = _mm256_sub_pd(_mm256_sub_pd(x, p), e);
    const __m256d exact = _mm256_and_pd(
        _mm256_and_pd(_mm256_cmp_pd(x, twoPiV, _CMP_GE_OQ),
                      _mm256_cmp_pd(x, _mm256_set1_pd(1e15), _CMP_LT_OQ)),
        _mm256_and_pd(_mm256_cmp_pd(r, zero, _CMP_GE_OQ), _mm256_cmp_pd(r, twoPiV, _CMP_LT_OQ)));
    const __m256d w =
        _mm256_blendv_pd(r, _mm256_sub_pd(r, twoPiV), _mm256_cmp_pd(r, piV, _CMP_GT_OQ));
    // offsetCode: w / 2 pi / dt, one turn less when that reaches F.
    // Reaching F takes a frequency beyond what the hop can tell: only the
    // lowest lines, so the second quotient is mostly not needed.
    __m256d q = _mm256_div_pd(_mm256_div_pd(w, twoPiV), dtV);
    const __m256d turn = _mm256_cmp_pd(q, F, _CMP_GE_OQ);
    if (!_mm256_testz_pd(turn, turn)) {
      const __m256d below =
          _mm256_div_pd(_mm256_div_pd(_mm256_sub_pd(w, twoPiV), twoPiV), dtV);
      q = _mm256_blendv_pd(q, below, turn);
    }
    const __m128i code = encodeOffsetCodes4(_mm256_xor_pd(q, _mm256_set1_pd(-0.0)));
    const int plainLanes =
        0xF & ~_mm256_movemask_pd(_mm256_and_pd(exact, _mm256_cmp_pd(F, zero, _CMP_NEQ_UQ)));
    scalar[(f - first) / 4] = static_cast<uint8_t>(plainLanes);
    // The codes as the upper halves of the four points' words.
    __m128i* at = reinterpret_cast<__m128i*>(target + f);
    _mm_storeu_si128(at, _mm_blend_epi16(_mm_loadu_si128(at), _mm_slli_epi32(code, 16), 0xAA));
  }
  return f;
}
#endif

}  // namespace

void CWaveSpectrum::calcSampleFrqOffsets(int t) {
  const int last = m_sampleCount - 1;
  if (t + 1 > last && t - 1 < 0) {
    for (int f = 0; f < m_frqCount; ++f)
      m_samples[t][f].frqOffsetCode = CSpecPoint::defaultFrqOffsetCode;
    return;
  }
  // calcFrqOffset(t, f, 1) for every f, with the pair and its time step
  // found once.
  const int t0 = t + 1 > last ? t - 1 : t;
  const double dt = getSampleTime(t0 + 1) - getSampleTime(t0);
  const CSpecSample& earlier = m_samples[t0];
  const CSpecSample& later = m_samples[t0 + 1];
  CSpecSample& target = m_samples[t];
  int f = 0;
#if defined(__x86_64__) && defined(__GNUC__)
  if (CFFT::usesWideVectors()) {
    // Four lines at a time; the lanes it leaves are coded one by one.
    thread_local std::vector<uint8_t> scalar;
    scalar.resize(static_cast<size_t>(m_frqCount) / 4 + 1);
    f = frqOffsetCodesAvx2(m_frequencies.data(), earlier.getPoints().data(),
                           later.getPoints().data(), target.getPoints().data(), 0, m_frqCount, dt,
                           scalar.data());
    // Few lanes are left (the lowest lines): eight groups are passed over
    // at once where none is.
    const int groups = f / 4;
    for (int g = 0; g < groups;) {
      uint64_t word;
      if (g + 8 <= groups && (std::memcpy(&word, scalar.data() + g, 8), word == 0)) {
        g += 8;
        continue;
      }
      for (unsigned bits = scalar[g]; bits != 0; bits &= bits - 1) {
        const int line = 4 * g + std::countr_zero(bits);
        target[line].frqOffsetCode = frqOffsetCodeOf(earlier, later, line, dt);
      }
      ++g;
    }
  }
#endif
  for (; f < m_frqCount; ++f) target[f].frqOffsetCode = frqOffsetCodeOf(earlier, later, f, dt);
}

namespace {

// The timing tables of one thread: the distinct hop lengths between
// neighbouring samples (in wave samples) and, per sample pair, the index of
// its hop. Keyed by the spectrum they were built for, so that a thread moving
// to another spectrum or a changed sample count never reads stale tables.
struct CFrqOffsetTiming {
  uint64_t spectrumId = 0;
  int sampleCount = -1;
  int waveRate = 0;
  std::vector<double> hopTimes;
  std::vector<int> hopIndex;
  std::vector<uint16_t> tables;  // per line of a block: hop count x 256 offset codes
};

CThreadObjectCache<CFrqOffsetTiming> frqOffsetTimings(60);

// Lines coded together by calcAllFrqOffsets: their points share cache lines
// of every sample, and their tables stay in the processor's near caches.
constexpr int lineBlock = 64;
// Samples are separate blocks of memory that the processor cannot guess:
// the block of a sample this far ahead is fetched early.
constexpr int prefetchAhead = 8;

}  // namespace

void CWaveSpectrum::buildFrqOffsetTiming(void* entry, bool force) const {
  CFrqOffsetTiming& timing = *static_cast<CFrqOffsetTiming*>(entry);
  const int S = m_sampleCount;
  if (!force && timing.spectrumId == getInstanceId() && timing.sampleCount == S &&
      timing.waveRate == m_waveSampleRate)
    return;
  // Distinct hops rather than every length from the shortest to the
  // longest: the same table entries, but bounded by the sample count
  // whatever the stored times are.
  std::vector<int> hops(S - 1);
  for (int i = 0; i + 1 < S; ++i)
    hops[i] = roundToInt((getSampleTime(i + 1) - getSampleTime(i)) * m_waveSampleRate);
  std::vector<int> distinct = hops;
  std::sort(distinct.begin(), distinct.end());
  distinct.erase(std::unique(distinct.begin(), distinct.end()), distinct.end());
  timing.hopTimes.resize(distinct.size());
  for (size_t j = 0; j < distinct.size(); ++j)
    timing.hopTimes[j] = distinct[j] / static_cast<double>(m_waveSampleRate);
  timing.hopIndex.resize(S - 1);
  for (int i = 0; i + 1 < S; ++i)
    timing.hopIndex[i] = static_cast<int>(
        std::lower_bound(distinct.begin(), distinct.end(), hops[i]) - distinct.begin());
  timing.spectrumId = getInstanceId();
  timing.sampleCount = S;
  timing.waveRate = m_waveSampleRate;
}

// The offset code of line f for each hop j and phase-difference code c, at
// table[j * 256 + c].
static void fillOffsetTable(double F, const std::vector<double>& hopTimes, uint16_t* table) {
  const double* phase = rangeValues8[1];
  for (size_t j = 0; j < hopTimes.size(); ++j) {
    const double dt = hopTimes[j];
    uint16_t* row = table + j * 256;
    for (int c = 0; c < 256; ++c) row[c] = offsetCode(wrapAngleFast(framesTwoPi * F * dt + phase[c]), F, dt);
  }
}

void CWaveSpectrum::calcFrqOffsets(int f, int firstLine) {
  const int S = m_sampleCount;
  if (S == 0) return;
  if (S == 1) {
    m_samples[0][f].frqOffsetCode = CSpecPoint::defaultFrqOffsetCode;
    return;
  }
  CThreadObjectCache<CFrqOffsetTiming>::Lease timing(frqOffsetTimings);
  buildFrqOffsetTiming(timing.get(), firstLine || timing.isNew());

  const double F = m_frequencies[f];
  if (F == 0.0) {
    for (int i = 0; i < S; ++i) m_samples[i][f].frqOffsetCode = CSpecPoint::defaultFrqOffsetCode;
    return;
  }
  timing->tables.resize(timing->hopTimes.size() * 256);
  fillOffsetTable(F, timing->hopTimes, timing->tables.data());
  const uint16_t* table = timing->tables.data();
  const int* hopIndex = timing->hopIndex.data();
  for (int i = 0; i + 1 < S; ++i) {
    const uint8_t c = phaseDiffCodes[m_samples[i + 1][f].phaseCode][m_samples[i][f].phaseCode];
    m_samples[i][f].frqOffsetCode = table[static_cast<size_t>(hopIndex[i]) * 256 + c];
  }
  m_samples[S - 1][f].frqOffsetCode = m_samples[S - 2][f].frqOffsetCode;
}

void CWaveSpectrum::calcAllFrqOffsets() {
  // calcFrqOffsets(f, f == 0) for every line, in blocks of lines that walk
  // the samples once per block.
  const int S = m_sampleCount;
  const int F = m_frqCount;
  if (S == 0) return;
  if (S == 1) {
    for (int f = 0; f < F; ++f) m_samples[0][f].frqOffsetCode = CSpecPoint::defaultFrqOffsetCode;
    return;
  }
  CThreadObjectCache<CFrqOffsetTiming>::Lease timing(frqOffsetTimings);
  buildFrqOffsetTiming(timing.get(), true);
  const size_t tableSize = timing->hopTimes.size() * 256;
  timing->tables.resize(tableSize * lineBlock);
  const int* hopIndex = timing->hopIndex.data();
  for (int f0 = 0; f0 < F; f0 += lineBlock) {
    const int count = std::min(lineBlock, F - f0);
    for (int b = 0; b < count; ++b)
      fillOffsetTable(m_frequencies[f0 + b], timing->hopTimes, timing->tables.data() + b * tableSize);
    const uint16_t* tables = timing->tables.data();
    for (int i = 0; i + 1 < S; ++i) {
      if (i + prefetchAhead < S) {
        const char* ahead =
            reinterpret_cast<const char*>(m_samples[i + prefetchAhead].getPoints().data() + f0);
        for (int byte = 0; byte < count * static_cast<int>(sizeof(CSpecPoint)); byte += 64)
          __builtin_prefetch(ahead + byte, 1);
      }
      const CSpecPoint* next = m_samples[i + 1].getPoints().data() + f0;
      CSpecPoint* points = m_samples[i].getPoints().data() + f0;
      const size_t row = static_cast<size_t>(hopIndex[i]) * 256;
      for (int b = 0; b < count; ++b) {
        const uint8_t c = phaseDiffCodes[next[b].phaseCode][points[b].phaseCode];
        points[b].frqOffsetCode = tables[b * tableSize + row + c];
      }
    }
    CSpecPoint* last = m_samples[S - 1].getPoints().data() + f0;
    const CSpecPoint* before = m_samples[S - 2].getPoints().data() + f0;
    for (int b = 0; b < count; ++b) {
      // Lines at 0 Hz (DC) have no real frequency.
      if (m_frequencies[f0 + b] == 0.0) {
        for (int i = 0; i < S; ++i)
          m_samples[i][f0 + b].frqOffsetCode = CSpecPoint::defaultFrqOffsetCode;
      } else {
        last[b].frqOffsetCode = before[b].frqOffsetCode;
      }
    }
  }
}
