/*
 * Prepares and hands out the shared data for finding tones in one or two wave spectra. A call of
 * init checks that spectra, carpet and tone table fit together, then derives pitch formats,
 * frequency tables, overtone maps and per-sample caches; the format and table getters are fatal
 * before that. Onset profiles come from cached tone profiles set against cached maxima of earlier
 * samples, while the calculator behind getRealSample is built on first use. Towards the end,
 * amplitude and pitch curves are turned into MIDI numbers without touching this state.
 */
#include "recognition/ToneRecog.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "audio/PitchMath.h"
#include "audio/SpecSample.h"
#include "audio/WaveRealValuesCalc.h"
#include "audio/WaveSpectrum.h"
#include "framework/Error.h"
#include "framework/FastMath.h"
#include "framework/NumericHelpers.h"
#include "recognition/ToneCarpet.h"
#include "recognition/ToneExtractParam.h"
#include "recognition/ToneTable.h"

namespace {

// The MIDI notes of a piano keyboard, A0 to C8; getMidiPitchFromCurve clamps to the same range.
constexpr int kRecogLoPitch = 21;
constexpr int kHiPitch = 108;
constexpr int kRecogFinePerSemitone = 10;
// Overtones per fundamental: column k of the tables stands for overtone k + 1, so k = 0 is the
// fundamental itself.
constexpr int kOverlap = 16;
// Time offsets of the real-value tables: the frame's phase time, half a
// sample period before and after it.
constexpr int kRealValueTimes = 3;

}  // namespace

size_t CRecogPitchTables::getMemSize() const {
  return subPitches.capacity() * sizeof(subPitches[0]) + harmFrqs.capacity() * sizeof(harmFrqs[0]) +
         subCells.capacity() * sizeof(subCells[0]) + harmBins.capacity() * sizeof(harmBins[0]);
}

CToneRecog::CToneRecog() {
  for (auto& row : m_levelRatio) std::fill(std::begin(row), std::end(row), 0);
}

CToneRecog::~CToneRecog() = default;

void CToneRecog::requireInit(const char* message) const {
  if (!m_init) fatalError(message);
}

// Returns false with a message when the spectrum is empty, leaving an earlier setup in place;
// contradictory arguments are fatal. Spectra, carpet and tone table are kept as plain pointers and
// must outlive their use here.
bool CToneRecog::init(CWaveSpectrum* specL, CWaveSpectrum* specR, CToneCarpet* carpet,
                      CToneTable* toneTable, double stdPitchFrq, int defaultVoiceNr,
                      int phaseCorrMode, int smoothHalfWidth, COLORREF color0, COLORREF color1,
                      std::string* error) {
  if (!specL) fatalError("CToneRecog::init - No wave spectrum specified");
  // The pitch tables are built from the left spectrum and serve both channels, so the right one
  // must have the same size.
  if (specR && (specR->getFrqCount() != specL->getFrqCount() ||
                specR->getSampleCount() != specL->getSampleCount()))
    fatalError("CToneRecog::init - Stereo spectrum format inconsistency");
  if (!carpet) fatalError("CToneRecog::init - No tone carpet specified");
  if (!toneTable) fatalError("CToneRecog::init - No tone table specified");
  if (carpet->getNumSamples() != specL->getSampleCount())
    fatalError("CToneRecog::init - Tone carpet format inconsistency");
  if (toneTable->getNumSamples() != specL->getSampleCount())
    fatalError("CToneRecog::init - Tone table format inconsistency");
  // Written as a negation so that NaN is refused too.
  if (!(stdPitchFrq > 0.0)) fatalError("CToneRecog::init - Invalid std-pitch-frequency");
  if (defaultVoiceNr < 0) fatalError("CToneRecog::init - Invalid default-voice-nr");
  if (phaseCorrMode < 0 || phaseCorrMode > 2)
    fatalError("CToneRecog::init - Invalid phase-corr-mode");

  // An empty spectrum can come from a file; it is the user's, not a fault.
  if (specL->getSampleCount() < 1 || specL->getFrqCount() < 1) {
    if (error)
      *error = specL->getSampleCount() < 1
                   ? "Fehler: Das Spektrum enthält keine Zeitpunkte; die Tonerkennung ist "
                     "nicht möglich."
                   : "Fehler: Das Spektrum enthält keine Frequenzen; die Tonerkennung ist "
                     "nicht möglich.";
    return false;
  }

  // A repeated call with the same setup keeps tables and caches. Sizes and top frequency are
  // compared besides the pointers because the same object may hold another spectrum by now.
  if (m_init && m_spectra[0] == specL && m_spectra[1] == specR && m_carpet == carpet &&
      m_toneTable == toneTable && m_stdPitchFrq == stdPitchFrq &&
      m_defaultVoiceNr == defaultVoiceNr && m_phaseCorrMode == phaseCorrMode &&
      m_smoothHalfWidth == smoothHalfWidth && m_colors[0] == color0 && m_colors[1] == color1 &&
      specL->getFrqCount() == m_numFrqs && specL->getMaxFrq() == m_maxFrq &&
      specL->getSampleCount() == m_numSamples)
    return true;

  // Stays 0 until the last step, so that requireInit still stops callers if the setup breaks off
  // midway.
  m_init = 0;
  m_spectra[0] = specL;
  m_spectra[1] = specR;
  m_numChan = specR ? 2 : 1;
  m_carpet = carpet;
  m_toneTable = toneTable;
  m_stdPitchFrq = stdPitchFrq;
  // Positive above 440 Hz, whereas the tenths on the next line have the opposite sign: 415.3 Hz
  // gives about -1 semitone here and +10 tenths there.
  m_stdPitchShift = frqFactorToSemitones(stdPitchFrq / 440.0);
  m_stdPitchShiftTenths = stdPitchFrqToShiftTenths(stdPitchFrq);
  m_defaultVoiceNr = defaultVoiceNr;
  m_phaseCorrMode = phaseCorrMode;
  m_smoothHalfWidth = smoothHalfWidth;

  const int limit = coreConstants.otPitchLimit;
  m_formatT0.initExtToneScala(kRecogLoPitch, kHiPitch, limit, kRecogFinePerSemitone, 440.0);
  m_formatStd.initExtToneScala(kRecogLoPitch, kHiPitch, limit, kRecogFinePerSemitone, stdPitchFrq);

  m_zeroFrq = specL->getFrq(0) == 0.0 ? 1 : 0;
  m_numFrqs = specL->getFrqCount();
  m_maxFrq = specL->getMaxFrq();
  m_numSamples = specL->getSampleCount();
  m_samplePeriod = specL->getSamplePeriod();
  m_numFinePitches = m_formatT0.numPitches;
  m_numExtFinePitches = m_formatT0.numExtPitches;
  m_fineStepFactor = semitonesToFrqFactor(m_formatT0.pitchStep);

  m_colors[0] = color0;
  m_colors[1] = color1;
  for (int c = 0; c < 2; ++c) {
    m_colorComps[c][0] = GetRValue(m_colors[c]);
    m_colorComps[c][1] = GetGValue(m_colors[c]);
    m_colorComps[c][2] = GetBValue(m_colors[c]);
  }

  // A ratio is only defined against a present, positive tone level; a
  // negative onset level (absent) has no share in it.
  for (int a = 0; a < 256; ++a) {
    const double la = decodeLevel(static_cast<uint8_t>(a));
    for (int b = 0; b < 256; ++b) {
      const double lb = decodeLevel(static_cast<uint8_t>(b));
      if (!(lb > 0.0) || la < 0.0) {
        m_levelRatio[a][b] = 0;
        continue;
      }
      const double r = std::clamp(la / lb, 0.0, 1.0);
      // An onset louder than the tone counts as ratio 1. The factor 255.5 keeps that at 255 after
      // rounding down; a ratio of 0.5 gives floor(127.75) = 127.
      m_levelRatio[a][b] = static_cast<int>(std::floor(r * 255.5));
    }
  }

  // Has to be filled before buildPitchTables, which takes the first m_numFinePitches as
  // fundamentals; the whole extended range is mapped to the carpet further down.
  m_cellPitches.resize(m_numExtFinePitches);
  for (int j = 0; j < m_numExtFinePitches; ++j) m_cellPitches[j] = m_formatT0.getPitch(j);

  m_tablesT0 = std::make_shared<CRecogPitchTables>();
  buildPitchTables(440.0, m_formatT0, *m_tablesT0);
  // At exactly 440 Hz both pointers share one table, which getTableMemSize then counts once.
  if (stdPitchFrq == 440.0) {
    m_tablesStd = m_tablesT0;
  } else {
    m_tablesStd = std::make_shared<CRecogPitchTables>();
    buildPitchTables(stdPitchFrq, m_formatStd, *m_tablesStd);
  }

  {
    std::lock_guard<std::mutex> guard(m_realValuesLock);
    // Belongs to the former spectrum and sample period; ensureRealValues builds a new one on the
    // next demand.
    m_realValues.reset();
  }

  // The standard-pitch profiles equal the 440 Hz ones at 440 Hz: one cache
  // serves both.
  m_profileCacheAliased = stdPitchFrq == 440.0;
  for (int c = 0; c < 2; ++c) {
    if (c >= m_numChan) {
      // Mono: drops what an earlier stereo setup may have left in the right channel's caches.
      for (int i : {c, c + 2}) {
        m_spreadMaxCaches[i].clear();
        m_profileCaches[i].clear();
      }
      continue;
    }
    for (int s = 0; s < 2; ++s) {
      // Indices 0 and 1 are left and right at 440 Hz, 2 and 3 the same channels at standard pitch.
      const int i = c + 2 * s;
      if (s == 1 && m_profileCacheAliased) {
        m_spreadMaxCaches[i].clear();
        m_profileCaches[i].clear();
        continue;
      }
      // Creators are set up ahead of the caches that call them. The profile caches share one lock,
      // the caches of spread maxima another.
      m_profileCreators[i].init(m_spectra[c], s == 0 ? m_formatT0 : m_formatStd);
      m_profileCaches[i].init(0, m_numSamples - 1, &m_profileCreators[i], &m_profileCacheLock);
      m_spreadMaxCreators[i].init(this, c, s == 1, onsetSpread);
      m_spreadMaxCaches[i].init(0, m_numSamples - 1, &m_spreadMaxCreators[i],
                                &m_spreadMaxCacheLock);
    }
  }

  m_carpetFormat.initExtToneScala(kRecogLoPitch, kHiPitch, limit, carpetStepsPerSemitone, 440.0);
  m_numCarpetPitches = m_carpetFormat.numPitches;
  m_numExtCarpetPitches = m_carpetFormat.numExtPitches;
  m_fineToCarpet.resize(m_numExtFinePitches);
  for (int j = 0; j < m_numExtFinePitches; ++j)
    m_fineToCarpet[j] = m_carpetFormat.getExtIndex(m_cellPitches[j], false);
  // Both maps look up the plausibility on carpet cells; the tone profile to distribute lies on
  // carpet cells for the first and on 440 Hz fine cells for the second.
  buildOTMap(m_carpetFormat, m_carpetFormat, m_otMapCarpet);
  buildOTMap(m_formatT0, m_carpetFormat, m_otMapFineToCarpet);

  m_otFilter.init(16, 5, 1.4, 1);
  // Row j is the filter's answer to a lone 1 at overtone j + 1, so a filtered structure is the sum
  // of the rows weighted by its values. This stands for the filter only while it is linear.
  for (int j = 0; j < kOverlap; ++j) {
    double unit[kOverlap] = {}, column[kOverlap];
    unit[j] = 1.0;
    m_otFilter.filter(unit, column);
    for (int i = 0; i < kOverlap; ++i) m_otFilterMatrix[j][i] = column[i];
  }

  m_carpetSampleCreator.init(m_carpet, m_numFinePitches, m_stdPitchShiftTenths);
  m_carpetSampleCache.init(0, m_numSamples - 1, &m_carpetSampleCreator, &m_carpetSampleCacheLock);

  m_init = 1;
  return true;
}

// Fills two opposite lookups: from a spectrum bin to the 16 fundamentals it could belong to, and
// from a fundamental to the frequencies and bins of its 16 overtones. Reads m_numFrqs,
// m_numFinePitches and m_cellPitches, so init sets these first.
void CToneRecog::buildPitchTables(double stdPitchFrq, const COTProfileFormat& format,
                                  CRecogPitchTables& out) const {
  const CWaveSpectrum& spec = *m_spectra[0];
  out.subPitches.assign(m_numFrqs, {});
  out.subCells.assign(m_numFrqs, {});
  for (int f = 0; f < m_numFrqs; ++f) {
    const double frq = spec.getFrq(f);
    for (int k = 0; k < kOverlap; ++k) {
      // A bin at 660 Hz is overtone 3 (k = 2) of 220 Hz.
      const double sub = frq / (k + 1);
      // Frequency 0 has no logarithm and so no pitch; cell -1 marks it as outside the scale.
      if (sub == 0.0) {
        out.subPitches[f][k] = -DBL_MAX;
        out.subCells[f][k] = -1;
      } else {
        out.subPitches[f][k] = frqToPitch(stdPitchFrq, sub);
        out.subCells[f][k] = format.getIndex(out.subPitches[f][k], false);
      }
    }
  }
  out.harmFrqs.assign(m_numFinePitches, {});
  out.harmBins.assign(m_numFinePitches, {});
  for (int p = 0; p < m_numFinePitches; ++p) {
    const double f0 = pitchToFrq(stdPitchFrq, m_cellPitches[p]);
    for (int k = 0; k < kOverlap; ++k) {
      // Not cut at the top of the spectrum: overtone 16 of pitch 108 (about 4186 Hz) lies near 67
      // kHz.
      out.harmFrqs[p][k] = (k + 1) * f0;
      out.harmBins[p][k] = spec.frqDistToBins(out.harmFrqs[p][k]);
    }
  }
}

// ---- Getters -----------------------------------------------------------

CWaveSpectrum* CToneRecog::getWaveSpectrum(int channel) const {
  requireInit("CToneRecog::getWaveSpectrum - Not init");
  // Channel 1 of a mono setup passes this check and yields null.
  if (channel < 0 || channel > 1) fatalError("CToneRecog::getWaveSpectrum - Invalid channel");
  return m_spectra[channel];
}

CToneTable* CToneRecog::getToneTable() const {
  requireInit("CToneRecog::getToneTable - Not init");
  return m_toneTable;
}

CToneCarpet* CToneRecog::getToneCarpet() const {
  requireInit("CToneRecog::getToneCarpet - Not init");
  return m_carpet;
}

const COTProfileFormat& CToneRecog::getOTFormatT0() const {
  requireInit("CToneRecog::getOTFormatT0 - Not init");
  return m_formatT0;
}

const COTProfileFormat& CToneRecog::getOTFormatStd() const {
  requireInit("CToneRecog::getOTFormatStd - Not init");
  return m_formatStd;
}

const COTProfileFormat& CToneRecog::getCarpetFormat() const {
  requireInit("CToneRecog::getCarpetFormat - Not init");
  return m_carpetFormat;
}

const CRecogPitchTables& CToneRecog::getPitchTables(bool stdPitch) const {
  requireInit("CToneRecog::getPitchTables - Not init");
  // The reference holds until init rebuilds the tables.
  return stdPitch ? *m_tablesStd : *m_tablesT0;
}

void CToneRecog::getChannelColor(int channel, int* r, int* g, int* b) const {
  // Any channel other than 1 gets the first colour.
  const int c = channel == 1 ? 1 : 0;
  *r = m_colorComps[c][0];
  *g = m_colorComps[c][1];
  *b = m_colorComps[c][2];
}

size_t CToneRecog::getTableMemSize() const {
  size_t n = sizeof(m_levelRatio) + m_cellPitches.capacity() * sizeof(double) +
             m_fineToCarpet.capacity() * sizeof(int);
  if (m_tablesT0) n += m_tablesT0->getMemSize();
  if (m_tablesStd && m_tablesStd != m_tablesT0) n += m_tablesStd->getMemSize();
  for (const COTMap* map : {&m_otMapCarpet, &m_otMapFineToCarpet}) n += map->getMemSize();
  return n;
}

size_t CToneRecog::getRealValuesMemSize() const {
  // Two phasor tables of 256 complex values per time and frequency.
  return m_realValues ? size_t(2) * kRealValueTimes * m_numFrqs * 256 * 2 * sizeof(double) : 0;
}

// ---- Samples and profiles ----------------------------------------------

void CToneRecog::getMonoSample(int sampleIndex, CSpecSample& out) const {
  requireInit("CToneRecog::getMonoSample - Not init");
  if (sampleIndex < 0 || sampleIndex >= m_numSamples)
    fatalError("CToneRecog::getMonoSample - Invalid sample index");
  if (m_numChan == 1) {
    out.setSize(m_numFrqs);
    out.copyFrom(m_spectra[0]->getSample(sampleIndex));
  } else {
    m_spectra[0]->getMonoSample(m_spectra[0]->getSample(sampleIndex),
                                m_spectra[1]->getSample(sampleIndex), out);
  }
}

// Copies the sample's tone profile and filters the copy in place, so the cached one stays
// unchanged. Unlike getWaveSpectrum, it refuses channel 1 in a mono setup.
void CToneRecog::getOnsetProfile(int channel, int sampleIndex, bool stdPitch,
                                 std::vector<double>& out) {
  requireInit("CToneRecog::getOnsetProfile - Not init");
  if (sampleIndex < 0 || sampleIndex >= m_numSamples)
    fatalError("CToneRecog::getOnsetProfile - Invalid sample index");
  if (channel < 0 || channel >= m_numChan)
    fatalError("CToneRecog::getOnsetProfile - Invalid channel");

  std::vector<double>* current = getToneProfileCacheSample(channel, sampleIndex, stdPitch);
  out = *current;
  unlockToneProfileCacheSample(current, channel, stdPitch);

  // The earlier profiles' maxima over the spread are cached per sample; on
  // them a spread of 0 gives the same values as the spread on the profiles.
  const int index = profileCacheIndex(channel, stdPitch);
  CEnvCache<std::vector<double>>& cache = m_spreadMaxCaches[index];
  std::vector<const std::vector<double>*> earlier;
  earlier.reserve(maxOnsetHistory);
  // Most recent first, as filterOnsetToneProfile expects. Sample 2 takes 1 and then 0 if the
  // history reaches that far; sample 0 has no predecessors and passes an empty list.
  for (int i = sampleIndex - 1; i >= 0 && i >= sampleIndex - maxOnsetHistory; --i)
    earlier.push_back(getPrefetched(cache, m_spreadMaxCreators[index], m_spreadMaxCacheLock, i));
  filterOnsetToneProfile(earlier, out, 0);
  // Released after the filter because it reads through these pointers. The const_cast is needed as
  // the cache takes back a non-const pointer.
  for (const std::vector<double>* p : earlier)
    cache.unlockObject(const_cast<std::vector<double>*>(p));
}

void CToneRecog::ensureRealValues() {
  // Held while building, so that of several simultaneous first callers one does the work and the
  // others wait for it.
  std::lock_guard<std::mutex> guard(m_realValuesLock);
  if (m_realValues) return;
  auto calc = std::make_unique<CWaveRealValuesCalc>();
  const double t = m_samplePeriod;
  // The position in this list is the time index that getRealSample passes to calcRealValues: 0 the
  // frame, 1 half a period earlier, 2 half a period later.
  calc->init(m_spectra[0], std::vector<double>{0.0, -t / 2, t / 2});
  m_realValues = std::move(calc);
}

// Rewrites the sample's levels so that amplitude sits at the real frequency calculated from a
// group of bins. Mode 0 uses one group per spectral peak and puts its amplitude into a single bin;
// mode 1 slides a window over the bins and spreads the amplitude over the range the frequency
// crosses within a sample period.
void CToneRecog::getRealSample(int mode, CSpecSample& sample) {
  requireInit("CToneRecog::getRealSample - Not init");
  if (mode != 0 && mode != 1) fatalError("CToneRecog::getRealSample - Invalid mode");
  if (sample.getSize() != m_numFrqs) fatalError("CToneRecog::getRealSample - Invalid sample size");
  const CWaveSpectrum& spec = *m_spectra[0];
  // Without an FFT the sample is left as it came.
  if (!spec.getFFT()) return;
  ensureRealValues();
  const CWaveRealValuesCalc& calc = *m_realValues;
  const int n = m_numFrqs;
  std::vector<double> real(n, 0.0);

  if (mode == 0) {
    std::vector<double> smoothed;
    // Smoothing steadies the grouping only; the amplitudes below are calculated from the
    // unsmoothed sample.
    spec.getSmoothedAmpl(sample, m_phaseCorrMode == 2 ? m_smoothHalfWidth : 0, smoothed, nullptr);
    std::vector<int> peakOf;
    spec.splitAmplInGroups(smoothed, peakOf, nullptr, nullptr);
    int start = 1;
    while (start < n) {
      // A group is a run of neighbouring bins with the same peakOf value; the search starts at 1
      // and leaves out bin 0.
      int end = start;
      while (end + 1 < n && peakOf[end + 1] == peakOf[start]) ++end;
      double a = 0.0, f = 0.0;
      calc.calcRealValues(sample, start, end, 0, &a, nullptr, &f);
      const int k = spec.getFrqIndex(f);
      // An amplitude whose real frequency falls outside its own group is dropped, not credited to
      // a neighbour.
      if (k >= start && k <= end) real[k] = a;
      start = end + 1;
    }
  } else if (n >= 2) {
    // One window per bin from 1 to n - 1, centred on e - 3 and up to seven bins wide. With n = 10,
    // e = 4 covers bins 1 to 4, e = 7 covers 1 to 7 and e = 12 covers 6 to 9.
    for (int e = 4; e <= n + 2; ++e) {
      const int lo0 = std::max(e - 6, 1);
      const int hi0 = std::min(e, n - 1);
      if (hi0 < lo0) continue;
      double a = 0.0;
      calc.calcRealValues(sample, lo0, hi0, 0, &a, nullptr, nullptr);
      if (!(a > 0.0001)) continue;
      double f1 = 0.0, f2 = 0.0;
      calc.calcRealValues(sample, lo0, hi0, 1, nullptr, nullptr, &f1);
      calc.calcRealValues(sample, lo0, hi0, 2, nullptr, nullptr, &f2);
      // Kept inside the window, since only its bins took part in the calculation. A falling
      // frequency gives k1 > k2, hence the swap.
      int k1 = std::clamp(spec.getFrqIndex(f1), lo0, hi0);
      int k2 = std::clamp(spec.getFrqIndex(f2), lo0, hi0);
      if (k1 > k2) std::swap(k1, k2);
      // An amplitude of 0.6 over bins 10 and 11 adds 0.6 / 2 / 3 = 0.1 to each; overlapping
      // windows sum up in real.
      const double share = a / (k2 - k1 + 1) / 3.0;
      for (int k = k1; k <= k2; ++k) real[k] += share;
    }
  }
  // Written back last, because calcRealValues reads the sample throughout the loops above. Bins
  // that received nothing become level 0, and bin 0 keeps its old value.
  for (int i = 1; i < n; ++i) sample[i].amplCode = encodeLevel(real[i]);
}

// ---- MIDI values of wave lines -------------------------------------------

void CToneRecog::translateWaveProfileToMidiPlay(bool useAmpl, bool usePitch, int midiNote,
                                                const std::vector<double>& ampl,
                                                const std::vector<double>& pitch, int index,
                                                int* velocity, int* bendRange, int* bend) {
  if (midiNote < 0 || midiNote > 127)
    fatalError("CToneRecog::translateWaveProfileToMidiPlay - Invalid midi note");
  if (ampl.empty() || ampl.size() != pitch.size())
    fatalError("CToneRecog::translateWaveProfileToMidiPlay - Invalid vector sizes");
  if (index < 0 || index >= static_cast<int>(ampl.size()))
    fatalError("CToneRecog::translateWaveProfileToMidiPlay - Invalid vector index");

  if (!useAmpl) {
    *velocity = 127;
  } else {
    // Velocity is relative to the curve's own maximum: 0.16 of it gives 127 * 0.4, rounded to 51.
    // A curve without positive values gives 0.
    const double m = *std::max_element(ampl.begin(), ampl.end());
    const double r = m > 0.0 ? std::max(0.0, ampl[index] / m) : 0.0;
    *velocity = roundToInt(127.0 * std::sqrt(r));
  }
  // 8192 is the centre of the 14-bit bend value, so the note sounds unbent.
  if (!usePitch) {
    *bendRange = 2;
    *bend = 8192;
    return;
  }
  // The range comes from the whole curve, not from index, so it stays the same for all points of a
  // note. For note 60 and pitches 60 to 90 it is 91 - 60 = 31, and pitch 90 bends to (30 / 31 + 1)
  // * 8192, about 16120.
  const auto [lo, hi] = std::minmax_element(pitch.begin(), pitch.end());
  const int loNote = roundToInt(*lo) - 1;
  const int hiNote = roundToInt(*hi) + 1;
  // At least two octaves, at most what a 7-bit MIDI value can hold.
  const int range = std::clamp(std::max(hiNote - midiNote, midiNote - loNote), 24, 127);
  *bendRange = range;
  *bend = std::clamp(roundToInt(((pitch[index] - midiNote) / range + 1.0) * 8192.0), 0, 16383);
}

// ---- Free helpers --------------------------------------------------------

int stdPitchFrqToShiftTenths(double stdPitchFrq) {
  // Zero, negative and NaN frequencies count as unshifted.
  if (!(stdPitchFrq > 0.0)) return 0;
  // The shift is that of 440 Hz seen from the standard pitch: 442 Hz gives about -0.79, rounded to
  // -1.
  return roundToInt(10.0 * frqFactorToSemitones(440.0 / stdPitchFrq));
}

double getQuantile(double q, const std::vector<double>& values) {
  if (values.empty()) return 0.0;
  // Sorts a copy, so the caller's curve keeps its time order.
  std::vector<double> sorted(values);
  std::sort(sorted.begin(), sorted.end());
  const int n = static_cast<int>(sorted.size());
  // Picks an existing value without interpolating: five values at q = 0.25 give index floor(1.25)
  // = 1. The clamp covers q = 1, which would point one past the end.
  const int i = std::clamp(static_cast<int>(std::floor(n * q)), 0, n - 1);
  return sorted[i];
}

// Up to ten values this is the maximum; with 20 it is index 18, the second largest, so a single
// spike no longer counts.
double getQuantile90(const std::vector<double>& values) { return getQuantile(0.9, values); }

// Lone outliers drop out: 50, 60, 60, 61, 80 gives (60 + 61) / 2 = 60.5.
double getQuartileMean(const std::vector<double>& values) {
  return (getQuantile(0.25, values) + getQuantile(0.75, values)) * 0.5;
}

int getMidiPitchFromCurve(const std::vector<double>& pitchCurve) {
  // An empty curve has quartile mean 0 and ends up at the lowest note, 21.
  return std::clamp(roundToInt(getQuartileMean(pitchCurve)), kRecogLoPitch, kHiPitch);
}

// A 90% quantile of 0.25 with factor 100 gives 0.5 * 100 = 50. Empty or silent curves still give
// 1, because MIDI treats a note-on with velocity 0 as a note-off.
int calcMidiVelocity(const CToneExtractParam& params, const std::vector<double>& amplCurve) {
  const double v = std::sqrt(std::max(0.0, getQuantile90(amplCurve))) * params.velocityFactor;
  // Truncation toward zero; clamped before the cast so huge factors stay defined.
  return static_cast<int>(std::clamp(std::trunc(v), 1.0, 127.0));
}
