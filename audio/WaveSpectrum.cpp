/*
 * Holds a time-frequency grid of byte-coded points and moves it to and from an archive. m_frqCount
 * is the intended length of a sample and of the frequency, flag and phase step vectors. The phase
 * steps are derived from the frequencies and the phase time offset, so the setters of these end in
 * updatePhaseSteps. serializeContent loads into a separate object, tests the counts before
 * allocating and the values after reading, and only then replaces this spectrum.
 */
#include "audio/WaveSpectrum.h"

#include "audio/PitchMath.h"
#include "framework/BackgrWorkProt.h"
#include "framework/FastMath.h"
#include "framework/NumericHelpers.h"
#include "platform/Archive.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <cmath>
#include <cstring>
#include <numbers>

namespace {

std::atomic<uint64_t> nextInstanceId{1};

constexpr int defaultSampleCount = 200;
constexpr int defaultFrqCount = 500;

CSpecSample defaultSample(int points) {
  CSpecSample s;
  s.setSize(points);
  return s;
}

}  // namespace

CWaveSpectrum::InstanceId::InstanceId() : value(nextInstanceId++) {}
// A copy or an assignment draws a new number instead of taking over the source's, so two objects
// do not come to share an id.
CWaveSpectrum::InstanceId::InstanceId(const InstanceId&) : value(nextInstanceId++) {}
CWaveSpectrum::InstanceId& CWaveSpectrum::InstanceId::operator=(const InstanceId&) {
  value = nextInstanceId++;
  return *this;
}

CWaveSpectrum::CWaveSpectrum()
    : m_sampleCount(defaultSampleCount),
      m_frqCount(defaultFrqCount),
      m_sampleRate(100.0),
      m_frequencies(defaultFrqCount),
      m_frqFlags(defaultFrqCount, 1),
      m_phaseSteps(defaultFrqCount, CSpecPoint::defaultPhaseCode),
      m_samples(defaultSampleCount, defaultSample(defaultFrqCount)),
      m_waveSampleRate(10000),
      m_fft(0),
      m_windowType(0),
      m_windowParam(0.0),
      m_phaseTimeOffset(0.0) {
  for (int i = 0; i < defaultFrqCount; ++i) m_frequencies[i] = i * 10.0;
}

void CWaveSpectrum::init(int samples, int frequencies) {
  samples = std::max(samples, 0);
  frequencies = std::max(frequencies, 0);
  m_frqCount = frequencies;
  m_sampleCount = samples;
  m_samples.resize(samples, defaultSample(frequencies));
  // resize shapes only the samples it adds; those kept still have the old point count.
  for (CSpecSample& s : m_samples) s.setSize(frequencies);
  m_frequencies.resize(frequencies, 0.0);
  m_frqFlags.resize(frequencies, 1);
  updatePhaseSteps(-1);
}

void CWaveSpectrum::setSampleCount(int n) {
  n = std::max(n, 0);
  m_sampleCount = n;
  m_samples.resize(n, defaultSample(m_frqCount));
}

void CWaveSpectrum::setSampleCountUnsized(int n) {
  n = std::max(n, 0);
  m_sampleCount = n;
  // Replaces the existing samples too. They have no points until the caller sizes them, so they
  // must not be indexed by frequency before that.
  m_samples.assign(n, defaultSample(0));
}

void CWaveSpectrum::setFrqCount(int n) {
  n = std::max(n, 0);
  m_frqCount = n;
  for (CSpecSample& s : m_samples) s.setSize(n);
  m_frequencies.resize(n, 0.0);
  m_frqFlags.resize(n, 1);
  updatePhaseSteps(-1);
}

void CWaveSpectrum::setFrequencies(const std::vector<double>& frequencies) {
  // m_frqCount is not adapted. updatePhaseSteps copes with a shorter or longer list, but storing
  // writes the whole list, so its length has to equal m_frqCount.
  m_frequencies = frequencies;
  updatePhaseSteps(-1);
}

void CWaveSpectrum::setFFTFrqs(int rate, int fftSize) {
  // At rate 44100 and an FFT size of 4096, bin 10 lies at 107.67 Hz. The cast comes first, so that
  // k * rate cannot overflow int.
  for (int k = 0; k < static_cast<int>(m_frequencies.size()); ++k)
    m_frequencies[k] = static_cast<double>(k) * rate / fftSize;
  updatePhaseSteps(-1);
}

void CWaveSpectrum::setFrqsFromPitches(int firstPitch, double standardPitch, int withDC) {
  for (int i = 0; i < static_cast<int>(m_frequencies.size()); ++i) {
    // With DC, index 0 is 0 Hz and the pitches move up by one: firstPitch 60 lands on index 1
    // instead of 0.
    if (withDC)
      m_frequencies[i] = i == 0 ? 0.0 : pitchToFrq(standardPitch, firstPitch + i - 1);
    else
      m_frequencies[i] = pitchToFrq(standardPitch, firstPitch + i);
  }
  updatePhaseSteps(-1);
}

int CWaveSpectrum::getFrqIndex(double frq) const {
  const int n = static_cast<int>(m_frequencies.size());
  if (n < 2) return 0;
  // FFT bins are multiples of bin 1, so a division finds the index: 437 Hz at 10 Hz spacing gives
  // 44. The DC bin is not returned.
  if (m_fft) return std::clamp(roundToInt(frq / m_frequencies[1]), 1, n - 1);
  int i = 0;
  while (i < n && (m_frequencies[i] == 0.0 || m_frequencies[i] < frq)) ++i;
  if (i == n) return n - 1;
  if (i == 0 || m_frequencies[i - 1] == 0.0) return i;
  // The nearer neighbour wins and a tie goes up: 150 Hz between 100 and 200 gives the bin of 200.
  // The search above needs ascending frequencies.
  return frq - m_frequencies[i - 1] < m_frequencies[i] - frq ? i - 1 : i;
}

int CWaveSpectrum::frqDistToBins(double distance) const {
  if (m_frequencies.size() < 2) return 0;
  // Bin 1 stands for the spacing, which holds on an even grid from 0 Hz. At 10 Hz a distance of 30
  // gives 3 bins, and 2 still gives 1.
  return std::max(1, roundToInt(distance / m_frequencies[1]));
}

void CWaveSpectrum::setPhaseTimeOffset(double seconds) {
  m_phaseTimeOffset = seconds;
  updatePhaseSteps(-1);
}

void CWaveSpectrum::updatePhaseSteps(int index) {
  const double twoPi = 2.0 * std::numbers::pi;
  if (index >= 0) {
    // The step is the phase that the bin's frequency covers in the offset: 100 Hz and 0.0025 s
    // make a quarter turn, pi/2.
    m_phaseSteps[index] = encodeRange8(1, twoPi * m_frequencies[index] * m_phaseTimeOffset);
    return;
  }
  m_phaseSteps.assign(m_frqCount, CSpecPoint::defaultPhaseCode);
  const int n = std::min<int>(m_frqCount, static_cast<int>(m_frequencies.size()));
  for (int i = 0; i < n; ++i)
    m_phaseSteps[i] = encodeRange8(1, twoPi * m_frequencies[i] * m_phaseTimeOffset);
}

double CWaveSpectrum::getSampleTime(int i) const {
  const double own = m_samples[i].getTime();
  // A negative own time means that none was set; then the regular grid counts.
  return own >= 0.0 ? own : i * getSamplePeriod();
}

double CWaveSpectrum::getWaveAlignedTime(int i) const {
  // Snaps to a whole wave sample: i = 1 with a period of 0.01 s at rate 11025 gives 110.25, hence
  // sample 110 and about 0.009977 s.
  return roundToInt(i * getSamplePeriod() * m_waveSampleRate) / static_cast<double>(m_waveSampleRate);
}

void CWaveSpectrum::setSampleTimes(int first, int last) {
  if (last < 0) last = m_sampleCount - 1;
  for (int i = std::max(first, 0); i <= last && i < m_sampleCount; ++i)
    m_samples[i].setTime(getWaveAlignedTime(i));
}

void CWaveSpectrum::scaleAmpl(int first, int last, double factor) {
  for (int i = first; i <= last; ++i) m_samples[i].scaleAmpl(factor);
}

void CWaveSpectrum::copyFormat(const CWaveSpectrum& other) {
  setFrqCount(other.m_frqCount);
  setFrequencies(other.m_frequencies);
  m_frqFlags = other.m_frqFlags;
  m_sampleRate = other.m_sampleRate;
  m_waveSampleRate = other.m_waveSampleRate;
  m_fft = other.m_fft;
  m_windowType = other.m_windowType;
  m_windowParam = other.m_windowParam;
  m_phaseTimeOffset = other.m_phaseTimeOffset;
  // Needed again, since the offset was copied after setFrequencies had derived the steps from the
  // old one.
  updatePhaseSteps(-1);
}

// ---- Content archive --------------------------------------------------------

namespace {

// Points of version 6 and later are the bytes amplitude, phase and (with the
// offset) the offset as u16 little-endian, which is CSpecPoint's own memory
// layout on this little-endian machine: whole samples move in one block.
static_assert(sizeof(CSpecPoint) == 4 && offsetof(CSpecPoint, amplCode) == 0 &&
              offsetof(CSpecPoint, phaseCode) == 1 && offsetof(CSpecPoint, frqOffsetCode) == 2);

constexpr int firstVersionWithCurrentPoints = 6;
constexpr int firstVersionWithPhaseTimeOffset = 9;

void storePoints(CArchive& ar, const std::vector<CSpecPoint>& points, bool withOffset,
                 std::vector<uint8_t>& buffer) {
  if (withOffset) {
    ar.Write(points.data(), points.size() * sizeof(CSpecPoint));
    return;
  }
  buffer.resize(points.size() * 2);
  for (size_t i = 0; i < points.size(); ++i) {
    buffer[2 * i] = points[i].amplCode;
    buffer[2 * i + 1] = points[i].phaseCode;
  }
  ar.Write(buffer.data(), buffer.size());
}

void loadPoints(CArchive& ar, std::vector<CSpecPoint>& points, int version, bool withOffset,
                std::vector<uint8_t>& buffer) {
  if (version < firstVersionWithCurrentPoints) {
    for (CSpecPoint& p : points) p.serialize(ar, version, 1, 1, withOffset);
    return;
  }
  if (withOffset) {
    ar.readExact(points.data(), points.size() * sizeof(CSpecPoint));
    return;
  }
  // points must already have its final size, as that sets how many bytes are read. The offset
  // codes keep their earlier values.
  buffer.resize(points.size() * 2);
  ar.readExact(buffer.data(), buffer.size());
  for (size_t i = 0; i < points.size(); ++i) {
    points[i].amplCode = buffer[2 * i];
    points[i].phaseCode = buffer[2 * i + 1];
  }
}

[[noreturn]] void refuse(const char* what) {
  throw CArchiveException(CArchiveException::badFormat, what);
}

}  // namespace

// Times and frequencies become sample indices, table indices and phase codes
// through int conversions: values beyond what a wave pool spans are damage.
void CWaveSpectrum::checkLoadedValues() const {
  // Tested first, since the limits below divide by this rate. The negated comparisons that follow
  // also refuse NaN.
  if (m_waveSampleRate <= 0) refuse("CWaveSpectrum: invalid wave sample rate");
  const double rate = m_waveSampleRate;
  // A hop of at least one wave sample, and no more wave samples than a pool holds.
  if (!(m_sampleRate > 0.0 && m_sampleRate <= rate) ||
      m_sampleCount * (rate / m_sampleRate) > INT_MAX)
    refuse("CWaveSpectrum: invalid spectrum sample rate");
  const double maxSeconds = INT_MAX / rate;
  // Distances become bin counts by dividing by the first bin's frequency.
  for (int i = 0; i < m_frqCount; ++i) {
    const double f = m_frequencies[i];
    // 0 Hz is allowed only as bin 0 and the grid must rise strictly, so bin 1, the divisor in
    // getFrqIndex, is above 0.
    if (!((f == 0.0 && i == 0) || (f >= minFrequency && f <= maxFrequency)) ||
        (i > 0 && !(f > m_frequencies[i - 1])))
      refuse("CWaveSpectrum: invalid frequency grid");
  }
  for (const CSpecSample& s : m_samples) checkSampleTime(s.getTime());
  if (!std::isfinite(m_windowParam) || !(std::abs(m_phaseTimeOffset) <= maxSeconds))
    refuse("CWaveSpectrum: invalid window or phase time offset");
}

// Transforms and filters take a sample's points one per frequency, and
// would end the program at any other count.
void CWaveSpectrum::checkSamplePoints(int64_t points) const {
  if (points != m_frqCount) refuse("Punktzahl eines Zeit-Samples passt nicht zur Zahl der Frequenzen");
}

void CWaveSpectrum::checkSampleTime(double seconds) const {
  // Negative finite times pass, because getSampleTime takes them as not set.
  if (!(m_waveSampleRate > 0) || !std::isfinite(seconds) || seconds > INT_MAX / double(m_waveSampleRate))
    refuse("ungültige Zeit eines Zeit-Samples");
}

int CWaveSpectrum::serializeContent(CArchive& ar, int version, int withOffset,
                                    CBackgrWorkProt* prot) {
  std::vector<uint8_t> buffer;
  const bool offset = withOffset != 0;
  if (ar.IsStoring()) {
    ar << m_sampleCount << m_frqCount << m_sampleRate;
    for (double f : m_frequencies) ar << f;
    for (int32_t flag : m_frqFlags) ar << flag;
    for (int i = 0; i < m_sampleCount; ++i) {
      const CSpecSample& s = m_samples[i];
      ar << static_cast<int32_t>(s.getSize());
      storePoints(ar, s.getPoints(), offset, buffer);
      ar << s.getTime();
      // When setProgress returns false, the archive has been written only up to this sample.
      if (prot && !prot->setProgress(static_cast<double>(i) / m_sampleCount)) return 0;
    }
    ar << m_waveSampleRate << m_fft << m_windowType << m_windowParam << m_phaseTimeOffset;
    return 1;
  }

  // Loaded into a new spectrum that replaces this one only when complete.
  CWaveSpectrum loaded;
  int32_t samples = 0, frqs = 0;
  ar >> samples >> frqs;
  if (samples < 0 || frqs < 0) refuse("CWaveSpectrum: negative sample or frequency count");
  // For version 9 with offsets and 500 frequencies a point takes 4 bytes, a sample 4 + 2000 + 8 =
  // 2012 and the grid 8 + 6000 = 6008. Testing these against the bytes left stops a damaged count
  // before memory is allocated for it.
  const uint64_t pointBytes =
      (version < firstVersionWithCurrentPoints ? 4 : 2) + (offset ? 2 : 0);
  const uint64_t sampleBytes = 4 + pointBytes * static_cast<uint64_t>(frqs) + 8;
  const uint64_t gridBytes = 8 + 12 * static_cast<uint64_t>(frqs);
  // Divided, not multiplied: the product of two counts can wrap.
  if (gridBytes > ar.bytesLeft() ||
      static_cast<uint64_t>(samples) > (ar.bytesLeft() - gridBytes) / sampleBytes)
    refuse("CWaveSpectrum: counts larger than the archive");
  ar >> loaded.m_sampleRate;
  loaded.m_frqCount = frqs;
  loaded.m_frequencies.resize(frqs);
  for (double& f : loaded.m_frequencies) ar >> f;
  loaded.m_frqFlags.resize(frqs);
  for (int32_t& flag : loaded.m_frqFlags) ar >> flag;
  loaded.m_sampleCount = samples;
  loaded.m_samples.assign(samples, defaultSample(frqs));
  for (int i = 0; i < samples; ++i) {
    CSpecSample& s = loaded.m_samples[i];
    int32_t points = 0;
    ar >> points;
    // Has to precede loadPoints, which fills the number of points already allocated and not the
    // number stored.
    loaded.checkSamplePoints(points);
    loadPoints(ar, s.getPoints(), version, offset, buffer);
    double time = 0.0;
    ar >> time;
    s.setTime(time);
    if (prot && !prot->setProgress(static_cast<double>(i) / samples)) return 0;
  }
  ar >> loaded.m_waveSampleRate >> loaded.m_fft >> loaded.m_windowType >> loaded.m_windowParam;
  loaded.m_phaseTimeOffset = 0.0;
  if (version >= firstVersionWithPhaseTimeOffset) ar >> loaded.m_phaseTimeOffset;
  // Only now possible, because the wave sample rate that limits the sample times is stored after
  // the samples.
  loaded.checkLoadedValues();
  // The steps are not in the archive, so they are derived here from the checked values.
  loaded.updatePhaseSteps(-1);
  *this = std::move(loaded);
  return 1;
}
