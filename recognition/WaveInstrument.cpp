/*
 * Keeps one recorded tone for each of 88 piano keys and reduces it to a normalised overtone
 * structure. A new tone goes through defineKeyTone: the key is flagged, the sample copied and
 * retuned to the key's exact pitch, and only then profiled, because the profile is taken at the
 * key's nominal frequency. Flags, spectrum samples and structures are parallel and indexed by key;
 * loading reads the first two from the archive and recomputes the third. Pitch-shifted copies are
 * made in work spectra kept per thread, so getKeySample leaves the stored tones untouched.
 */
#include "recognition/WaveInstrument.h"

#include <algorithm>
#include <vector>

#include "audio/FFT.h"
#include "audio/PitchMath.h"
#include "audio/ThreadObjectCache.h"
#include "audio/WaveSpectrum.h"
#include "framework/Error.h"
#include "framework/FastMath.h"
#include "framework/NumericHelpers.h"
#include "platform/Archive.h"
#include "recognition/OTProfileFormat.h"
#include "recognition/ToneProfile.h"

namespace {

constexpr int kFFTSize = 4096;
constexpr int kWaveRate = 44100;
constexpr double kGaussParam = 2.0;

// Work spectra of getKeySample, one per calling thread.
CThreadObjectCache<CWaveSpectrum>& shiftSpectra() {
  static CThreadObjectCache<CWaveSpectrum> cache(60);
  return cache;
}

}  // namespace

CWaveInstrument::CWaveInstrument() : m_keySpectrum(std::make_unique<CWaveSpectrum>()) {
  std::fill(std::begin(m_keyDefined), std::end(m_keyDefined), 0);
  initKeySpectrum(*m_keySpectrum, 0);
  // Only defined keys carry points: an instrument holds a few of 88.
  m_keySpectrum->setSampleCountUnsized(numKeys);
}

CWaveInstrument::~CWaveInstrument() = default;

void CWaveInstrument::checkKey(int i, const char* operation) {
  if (i < 0 || i >= numKeys) fatalError(std::string(operation) + " - Invalid key index");
}

void CWaveInstrument::initKeySpectrum(CWaveSpectrum& s, int sampleCount) {
  // keyFrqCount is 4096 / 2 + 1 = 2049, the bins from 0 Hz up to half the sample rate, so it has
  // to change together with kFFTSize.
  s.init(sampleCount, keyFrqCount);
  s.setFFTFrqs(kWaveRate, kFFTSize);
  s.setWaveSampleRate(kWaveRate);
  s.setFFT(1);
  s.setWindow(WINDOW_GAUSS, kGaussParam);
  s.setPhaseTimeOffset(s.getWindowDuration() * 0.5);
}

void CWaveInstrument::copyFrom(const CWaveInstrument& o) {
  std::copy(std::begin(o.m_keyDefined), std::end(o.m_keyDefined), m_keyDefined);
  for (int i = 0; i < numKeys; ++i) {
    if (!m_keyDefined[i]) continue;
    const CSpecSample& src = o.m_keySpectrum->getSample(i);
    CSpecSample& dst = m_keySpectrum->getSample(i);
    // The destination may have no points yet, since a key gets them only once it is defined.
    dst.setSize(src.getSize());
    dst.copyFrom(src);
    m_keyStructures[i] = o.m_keyStructures[i];
  }
}

void CWaveInstrument::setKeyValue(int i, int value) {
  checkKey(i, "CWaveInstrument::setKeyValue");
  m_keyDefined[i] = value;
  CSpecSample& sample = m_keySpectrum->getSample(i);
  if (value && sample.getSize() != keyFrqCount) sample.setSize(keyFrqCount);
}

int CWaveInstrument::getKeyValue(int i) const {
  return i < 0 || i >= numKeys ? 0 : m_keyDefined[i];
}

CSpecSample& CWaveInstrument::getKeyRecord(int i) {
  checkKey(i, "CWaveInstrument::getKeyRecord");
  return m_keySpectrum->getSample(i);
}

const CSpecSample& CWaveInstrument::getKeyRecord(int i) const {
  checkKey(i, "CWaveInstrument::getKeyRecord");
  return m_keySpectrum->getSample(i);
}

COTStructure& CWaveInstrument::getKeyOTStructure(int i) {
  checkKey(i, "CWaveInstrument::getKeyOTStructure");
  return m_keyStructures[i];
}

const COTStructure& CWaveInstrument::getKeyOTStructure(int i) const {
  checkKey(i, "CWaveInstrument::getKeyOTStructure");
  return m_keyStructures[i];
}

// An index outside 0..87 returns quietly here, because getKeyValue answers 0 for it instead of
// failing.
void CWaveInstrument::calcKeyProfile(int i) {
  if (!getKeyValue(i)) return;
  const CSpecSample& sample = m_keySpectrum->getSample(i);
  if (sample.getSize() != m_keySpectrum->getFrqCount()) return;
  const int p = i + firstPitch;
  // Key 48, for example, is pitch 69 and gives 440 Hz. The sample must already be retuned to this
  // frequency, or the overtones are looked for in the wrong places.
  const double f0 = pitchToFrq(440.0, p);
  COTProfileFormat format;
  format.initToneScala(p, p, 10, 440.0);
  std::vector<COTStructure> profile;
  getOTProfileFromSpectrumF0(m_keySpectrum.get(), sample, format, f0, profile);
  smoothOTProfile(profile, 2, WINDOW_GAUSS, 2.0);
  // Starting below zero lets even a profile of norm 0 be picked, and the strict comparison keeps
  // the first of equal norms.
  double best = -1.0;
  int bestIndex = 0;
  for (size_t k = 0; k < profile.size(); ++k) {
    const double norm = profile[k].getNorm();
    if (norm > best) {
      best = norm;
      bestIndex = static_cast<int>(k);
    }
  }
  // An empty profile has no entry 0 to normalise, so the key then gets a default structure.
  m_keyStructures[i] =
      profile.empty() ? COTStructure() : COTStructure::normalizeNorm(profile[bestIndex]);
}

void CWaveInstrument::calcKeyProfiles() {
  for (int i = 0; i < numKeys; ++i) calcKeyProfile(i);
}

double CWaveInstrument::estimateDeviation(int i, double halfRange) {
  checkKey(i, "CWaveInstrument::estimateDeviation");
  CSpecSample& sample = m_keySpectrum->getSample(i);
  if (sample.getSize() != m_keySpectrum->getFrqCount()) return 0.0;
  // Bin 0 is the 0 Hz component. It is overwritten in the stored sample itself, before the pitch
  // search and the normalising read it.
  sample[0].amplCode = encodeLevel(0.0);
  const int p = i + firstPitch;
  // Coarse search in steps of 0.1 semitone: a halfRange of 2.5 gives 2 * 25 + 1 = 51 candidates
  // from p - 2.5 to p + 2.5.
  const double e1 = m_keySpectrum->estimatePitch(i, p - halfRange, 0.1,
                                                 2 * roundToInt(halfRange * 10.0) + 1);
  // Fine search of 61 candidates 0.01 apart, from e1 - 0.3 to e1 + 0.3. The result may therefore
  // lie up to 0.3 beyond halfRange.
  const double e2 = m_keySpectrum->estimatePitch(i, e1 - 0.3, 0.01, 61);
  const double d = e2 - p;
  // Shifts the sample in place by the opposite amount: a tone found at 60.2 for pitch 60 has d =
  // 0.2 and moves down by 0.2.
  m_keySpectrum->shiftPitch(i, i, -d, 2, 1, nullptr);
  sample.normalize();
  return d;
}

void CWaveInstrument::getKeySample(int i, double pitchShift, CSpecSample& out) const {
  checkKey(i, "CWaveInstrument::getKeySample");
  const int n = m_keySpectrum->getFrqCount();
  const CSpecSample& sample = m_keySpectrum->getSample(i);
  out.setSize(n);
  // The size decides here, not the key's flag, so a key whose flag was set to 0 still delivers the
  // points it kept.
  if (sample.getSize() != n) {
    out.resetPoints(1, 1, 1);
    return;
  }
  if (pitchShift == 0.0) {
    out.copyFrom(sample);
    return;
  }
  CThreadObjectCache<CWaveSpectrum>::Lease work(shiftSpectra());
  // Only a newly made work spectrum needs its format set. A reused one still has it, and the copy
  // below replaces whatever the last call left in sample 0.
  if (work.isNew()) initKeySpectrum(*work, 5);
  work->getSample(0).copyFrom(sample);
  work->shiftPitch(0, 0, pitchShift, 2, 1, nullptr);
  out.copyFrom(work->getSample(0));
}

double CWaveInstrument::defineKeyTone(int i, const CSpecSample& sample) {
  // Has to come first: it gives the record its 2049 points, and calcKeyProfile skips a key that is
  // not flagged.
  setKeyValue(i, 1);
  getKeyRecord(i).copyFrom(sample);
  const double d = estimateDeviation(i, 2.5);
  calcKeyProfile(i);
  return d;
}

void CWaveInstrument::serialize(CArchive& ar, int version) {
  if (ar.IsStoring()) {
    // The record holds all 88 flags first, then for each defined key its point count, its points
    // and its time. The structures are not written.
    for (int32_t flag : m_keyDefined) ar << flag;
    for (int i = 0; i < numKeys; ++i) {
      if (!m_keyDefined[i]) continue;
      CSpecSample& sample = m_keySpectrum->getSample(i);
      ar << static_cast<int32_t>(sample.getSize());
      for (int k = 0; k < sample.getSize(); ++k) sample[k].serialize(ar, version, 1, 1, 1);
      ar << sample.getTime();
    }
    return;
  }
  // Everything is read into locals first, so an exception at any point of the reading leaves the
  // members as they were.
  int32_t flags[numKeys];
  for (int32_t& flag : flags) ar >> flag;
  std::vector<CSpecSample> loaded(numKeys);
  for (int i = 0; i < numKeys; ++i) {
    if (!flags[i]) continue;
    int32_t count = 0;
    ar >> count;
    // Checked before setSize, so a damaged count never decides how much memory is requested.
    if (count != keyFrqCount)
      throw CArchiveException(CArchiveException::badFormat, "key spectrum of wrong size");
    CSpecSample& sample = loaded[i];
    sample.setSize(count);
    for (int k = 0; k < count; ++k) sample[k].serialize(ar, version, 1, 1, 1);
    double time = 0.0;
    ar >> time;
    sample.setTime(time);
  }
  // From here on nothing is read from the archive; the complete record replaces the old keys.
  for (int i = 0; i < numKeys; ++i) {
    m_keyDefined[i] = flags[i];
    CSpecSample& dst = m_keySpectrum->getSample(i);
    if (flags[i]) {
      dst = loaded[i];
    } else {
      // What the key held before this load goes with it.
      dst = CSpecSample();
      dst.setSize(0);
      m_keyStructures[i] = COTStructure();
    }
  }
  calcKeyProfiles();
}

// Compares the spectrum with the format set by initKeySpectrum, since tones are copied into the
// keys without conversion. The first mismatch decides the message.
std::string getInstrSpectrumError(const CWaveSpectrum& spectrum) {
  if (spectrum.getFrqCount() != CWaveInstrument::keyFrqCount) return "Ungültige Frequenzanzahl";
  if (spectrum.getWaveSampleRate() != kWaveRate) return "Ungültige Wave-Sample-Rate";
  if (!spectrum.getFFT()) return "Spektrum muss ein FFT-Spektrum sein";
  int type = 0;
  double param = 0.0;
  spectrum.getWindow(type, param);
  if (type != WINDOW_GAUSS || param != kGaussParam) return "Spektrum mit ungültigem Fenster erstellt";
  return "";
}

double getFrqResolution(double x) {
  // For x = 1 this is 44100 / 4096, about 10.77 Hz, and for x = 2 half of that.
  return 1.0 / (x * static_cast<double>(kFFTSize) / static_cast<double>(kWaveRate));
}
