/*
 * Holds one channel of float samples with its sample rate, edits and synthesises in place, brings
 * peaks back to -1..1 and stores the samples as 16-bit integers. Ranges include both first and
 * last, and the caller must keep them inside the pool. The whole-pool methods pass 0 and getSize()
 * - 1, which is an empty range for an empty pool. The stereo functions apply the same indices to
 * two pools.
 */
#include "audio/WavePool.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>

#include "framework/Error.h"
#include "framework/NumericHelpers.h"
#include "platform/Archive.h"

namespace {

constexpr double poolTwoPi = 2.0 * std::numbers::pi;

// Samples are moved through the archive in blocks of this many.
constexpr int ioBlock = 8192;

// Scales by 32768, so 0.5 becomes 16384, while 1.0 would be 32768 and is held at 32767. Loading
// divides by 32768, so stored values survive another load and store unchanged.
int16_t sampleToStored(float sample) {
  const double x = static_cast<double>(sample) * 32768.0;
  // Limited before rounding, so that no out-of-range value reaches the int.
  if (x >= 32767.0) return 32767;
  if (x <= -32768.0) return -32768;
  // NaN fails both comparisons above and is stored as silence.
  if (std::isnan(x)) return 0;
  return static_cast<int16_t>(roundToInt(x));
}

}  // namespace

// Starts as two seconds of silence: 20000 samples at 10000 per second.
CWavePool::CWavePool() : m_sampleRate(10000), m_samples(20000, 0.0f) {}

void CWavePool::setSize(int n, int reserve) {
  if (n < 0) n = 0;
  // Asks for room for n samples up front, where growing by resize alone may take more. Shrinking
  // cuts samples off the end, and added ones are zero.
  if (reserve) m_samples.reserve(static_cast<size_t>(n));
  m_samples.resize(static_cast<size_t>(n), 0.0f);
}

void CWavePool::insertSamples(int position, int count) {
  if (count <= 0) return;
  // The zeros go in before position; a position equal to the size appends them.
  m_samples.insert(m_samples.begin() + position, static_cast<size_t>(count), 0.0f);
}

void CWavePool::removeSamples(int first, int last) {
  if (first > last) return;
  // erase stops before its end iterator, hence the + 1: a range of 2..4 removes three samples.
  m_samples.erase(m_samples.begin() + first, m_samples.begin() + last + 1);
}

void CWavePool::cropToRange(int first, int last) {
  if (first > last) return;
  // The tail goes first, while first still counts from the old start. Cropping ten samples to 3..6
  // removes 7..9, then 0..2, and leaves four.
  m_samples.erase(m_samples.begin() + last + 1, m_samples.end());
  m_samples.erase(m_samples.begin(), m_samples.begin() + first);
}

void CWavePool::zeroRange(int first, int last) {
  for (int i = first; i <= last; ++i) m_samples[i] = 0.0f;
}

void CWavePool::zeroAll() { std::fill(m_samples.begin(), m_samples.end(), 0.0f); }

// Results may pass 1 in either direction; clipRange or scaleToFitRange brings them back.
void CWavePool::scaleRange(int first, int last, double factor) {
  for (int i = first; i <= last; ++i)
    m_samples[i] = static_cast<float>(m_samples[i] * factor);
}

void CWavePool::scale(double factor) { scaleRange(0, getSize() - 1, factor); }

void CWavePool::addNoise(int first, int last, double amplitude) {
  if (amplitude == 0.0) return;
  // 2r - 1 maps a draw from 0..1 to -1..1, so a draw of 0.75 adds half the amplitude.
  for (int i = first; i <= last; ++i)
    m_samples[i] = static_cast<float>(m_samples[i] + (2.0 * random01() - 1.0) * amplitude);
}

// Adds to the samples already there. Time counts from first, not from the start of the pool, so
// the same arguments give the same signal wherever the range lies.
void CWavePool::addSignalInRange(int first, int last, WaveShapeFunc shape, double frequency,
                                 double amplitude, double phase, double amAmpl, double amFrq,
                                 double amPhase, double fmAmpl, double fmFrq, double fmPhase) {
  if (amplitude == 0.0 && amAmpl == 0.0) return;
  const double rate = m_sampleRate;
  // At frequency 0 the signal is a constant offset, with amplitude modulation if asked for; shape,
  // phase and frequency modulation play no part.
  if (frequency == 0.0) {
    for (int i = first; i <= last; ++i) {
      double v = amplitude;
      if (amAmpl != 0.0) {
        const double t = (i - first) / rate;
        v += amAmpl * std::sin(poolTwoPi * amFrq * t - amPhase);
      }
      m_samples[i] = static_cast<float>(m_samples[i] + v);
    }
    return;
  }
  // A tone above half the sample rate cannot be represented, so nothing is added; exactly half
  // still passes.
  if (frequency > rate / 2) return;
  // A modulation frequency of 0 would divide by zero: no modulation then.
  const bool fm = fmAmpl != 0.0 && fmFrq != 0.0;
  // The phase term is the integral of the frequency swing, hence the division by fmFrq, and fmAmpl
  // is the swing in Hz. With frequency 440, fmAmpl 10 and fmFrq 5 the index is 2 and the tone
  // moves between 430 and 450 Hz.
  const double fmIndex = fm ? fmAmpl / fmFrq : 0.0;
  // Subtracting the cosine's starting value makes the tone begin at phase, whatever fmPhase is.
  const double fmStart = fm ? std::cos(-fmPhase) : 0.0;
  for (int i = first; i <= last; ++i) {
    const double t = (i - first) / rate;
    // An amplitude of 0.5 with amAmpl 0.2 swings between 0.3 and 0.7.
    const double a = amAmpl == 0.0 ? amplitude
                                   : amplitude + amAmpl * std::sin(poolTwoPi * amFrq * t - amPhase);
    const double p = fm ? phase + fmIndex * (std::cos(poolTwoPi * fmFrq * t - fmPhase) - fmStart)
                        : phase;
    // shape gets an angle in radians that is not wrapped to one period, so it must accept large
    // arguments.
    m_samples[i] = static_cast<float>(m_samples[i] + shape(poolTwoPi * frequency * t - p) * a);
  }
}

void CWavePool::addSignal(WaveShapeFunc shape, double frequency, double amplitude, double phase,
                          double amAmpl, double amFrq, double amPhase, double fmAmpl,
                          double fmFrq, double fmPhase) {
  addSignalInRange(0, getSize() - 1, shape, frequency, amplitude, phase, amAmpl, amFrq, amPhase,
                   fmAmpl, fmFrq, fmPhase);
}

// Returns whether a sample lies beyond -1..1, also when checkOnly leaves it as it is. Exactly 1 or
// -1 does not count, nor does NaN.
bool CWavePool::clipRange(int first, int last, int checkOnly) {
  bool clipped = false;
  for (int i = first; i <= last; ++i) {
    float& s = m_samples[i];
    if (s > 1.0f) {
      clipped = true;
      if (!checkOnly) s = 1.0f;
    } else if (s < -1.0f) {
      clipped = true;
      if (!checkOnly) s = -1.0f;
    }
  }
  return clipped;
}

bool CWavePool::clip(int checkOnly) { return clipRange(0, getSize() - 1, checkOnly); }

bool CWavePool::scaleToFitRange(int first, int last, int checkOnly) {
  // The empty second slot lets one channel share the stereo code, which skips null pools.
  CWavePool* pools[2] = {this, nullptr};
  return scaleToFitStereoRange(pools, first, last, checkOnly);
}

bool CWavePool::scaleToFit(int checkOnly) { return scaleToFitRange(0, getSize() - 1, checkOnly); }

void CWavePool::serialize(CArchive& ar) {
  std::vector<int16_t> block;
  if (ar.IsStoring()) {
    ar << static_cast<int32_t>(m_sampleRate) << static_cast<int32_t>(getSize());
    for (int start = 0; start < getSize(); start += ioBlock) {
      const int n = std::min(ioBlock, getSize() - start);
      block.resize(static_cast<size_t>(n));
      for (int i = 0; i < n; ++i) block[i] = sampleToStored(m_samples[start + i]);
      ar.Write(block.data(), block.size() * sizeof(int16_t));
    }
    return;
  }
  int32_t rate = 0, count = 0;
  ar >> rate >> count;
  // The count is widened to 64 bits so the product cannot overflow, and is tested before memory is
  // taken for it.
  if (count < 0 || static_cast<uint64_t>(count) * sizeof(int16_t) > ar.bytesLeft())
    throw CArchiveException(CArchiveException::badFormat, "invalid wave pool sample count");
  // Every time computation divides by the rate.
  if (rate <= 0) throw CArchiveException(CArchiveException::badFormat, "invalid wave pool sample rate");
  // Reads into a local vector, so an exception in the middle of the data leaves the pool's rate
  // and samples as they were.
  std::vector<float> samples(static_cast<size_t>(count));
  for (int start = 0; start < count; start += ioBlock) {
    const int n = std::min(ioBlock, count - start);
    block.resize(static_cast<size_t>(n));
    ar.readExact(block.data(), block.size() * sizeof(int16_t));
    for (int i = 0; i < n; ++i) samples[start + i] = static_cast<float>(block[i] * (1.0 / 32768));
  }
  m_sampleRate = rate;
  m_samples.swap(samples);
}

// Moves bare samples without rate or count, so the reader must already know the range and have
// sized the pool. Loading overwrites in place: if it fails midway, the blocks read before stay
// replaced.
void CWavePool::serializeSamples(CArchive& ar, int first, int last) {
  if (ar.IsStoring()) {
    storeSamples(ar, first, last);
    return;
  }
  std::vector<int16_t> block;
  for (int start = first; start <= last; start += ioBlock) {
    const int n = std::min(ioBlock, last - start + 1);
    block.resize(static_cast<size_t>(n));
    ar.readExact(block.data(), block.size() * sizeof(int16_t));
    for (int i = 0; i < n; ++i) m_samples[start + i] = static_cast<float>(block[i] * (1.0 / 32768));
  }
}

void CWavePool::storeSamples(CArchive& ar, int first, int last) const {
  std::vector<int16_t> block;
  for (int start = first; start <= last; start += ioBlock) {
    // The range includes last, hence the + 1: 0..9999 goes out as blocks of 8192 and 1808 samples.
    const int n = std::min(ioBlock, last - start + 1);
    block.resize(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) block[i] = sampleToStored(m_samples[start + i]);
    ar.Write(block.data(), block.size() * sizeof(int16_t));
  }
}

// The mode numbers must match those in getWavePoolStToMoSample and getWavePoolStToMoSamples.
std::string CWavePool::getWavePoolStToMoText(int mode) {
  switch (mode) {
    case 0: return "linken und rechten Kanal mitteln";
    case 1: return "linken Kanal übernehmen";
    case 2: return "rechten Kanal übernehmen";
    case 3: return "linken und rechten Kanal subtrahieren";
    default: fatalError("CWavePool::getWavePoolStToMoText - Invalid stereo mode");
  }
}

// Divides both channels by their common peak, which keeps the balance: peaks of 2.0 and 0.5 become
// 1.0 and 0.25.
bool scaleToFitStereoRange(CWavePool* pools[2], int first, int last, int checkOnly) {
  double maxAbs = 0.0;
  for (int c = 0; c < 2; ++c)
    if (pools[c])
      for (int i = first; i <= last; ++i) maxAbs = std::max(maxAbs, std::fabs(static_cast<double>((*pools[c])[i])));
  // Only lowers: a range whose peak is 1 or less is not raised. NaN samples never become the peak.
  if (!(maxAbs > 1.0)) return false;
  if (!checkOnly)
    for (int c = 0; c < 2; ++c)
      if (pools[c])
        for (int i = first; i <= last; ++i)
          (*pools[c])[i] = static_cast<float>((*pools[c])[i] / maxAbs);
  return true;
}

bool scaleToFitStereo(CWavePool* pools[2], int checkOnly) {
  // Both pools must exist here, unlike in the range version, since their sizes are compared first.
  if (pools[0]->getSize() != pools[1]->getSize())
    fatalError("scaleToFitStereo - Invalid pool sizes");
  return scaleToFitStereoRange(pools, 0, pools[0]->getSize() - 1, checkOnly);
}

double getWavePoolStToMoSample(const CWavePool* left, const CWavePool* right, int mode, int i) {
  switch (mode) {
    case 0: return ((*left)[i] + static_cast<double>((*right)[i])) * 0.5;
    case 1: return (*left)[i];
    case 2: return (*right)[i];
    // Halving keeps the difference in range: 1 and -1 give 1, not 2.
    case 3: return ((*left)[i] - static_cast<double>((*right)[i])) * 0.5;
    default: fatalError("getWavePoolStToMoSample - Invalid stereo mode");
  }
}

// Use the returned pointer, not out: modes 1 and 2 return the pool's own memory and leave out
// untouched, which holds only until that pool is resized. Modes 0 and 3 fill out, which needs room
// for count samples.
const float* getWavePoolStToMoSamples(const CWavePool* left, const CWavePool* right, int mode,
                                      int first, int count, float* out) {
  if (mode == 1) return left->getData() + first;
  if (mode == 2) return right->getData() + first;
  // Tested before the loops, where the else branch would treat an unknown mode as a difference.
  if (mode != 0 && mode != 3) fatalError("getWavePoolStToMoSamples - Invalid stereo mode");
  const float* l = left->getData() + first;
  const float* r = right->getData() + first;
  // A block at a time: a call per sample cost more than the mixing.
  if (mode == 0)
    for (int i = 0; i < count; ++i) out[i] = static_cast<float>((l[i] + static_cast<double>(r[i])) * 0.5);
  else
    for (int i = 0; i < count; ++i) out[i] = static_cast<float>((l[i] - static_cast<double>(r[i])) * 0.5);
  return out;
}
