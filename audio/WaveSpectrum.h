#pragma once
#include "audio/FFT.h"
#include "audio/SpecSample.h"

#include <cstdint>
#include <vector>

class CArchive;
class CBackgrWorkProt;
class CFilterKernel;
class CFrqEnvelope;
class CFrqLine;

// A spectrum over time: spectrum samples at the spectrum sample rate, each
// with one compact point per frequency of a common ascending grid. An FFT
// spectrum has the bins k * wave rate / FFT size (index 0 is DC) and its FFT
// flag set. Phases are stored relative to the phase time offset t0: stored
// phase = raw frame phase - 2 pi f t0, the raw phase of a frame value X being
// atan2(-Re X, -Im X), so that a steady partial's raw phase falls by
// 2 pi f dt from sample to sample.
//
// No lock: during creation several workers write disjoint samples; otherwise
// one thread at a time, or concurrent readers without changes.
class CWaveSpectrum {
 public:
  // 200 samples of 500 default points, frequencies 0, 10, ... 4990 Hz,
  // 100 samples per second, wave rate 10000, no FFT spectrum.
  CWaveSpectrum();

  // ---- Shape and grid ----------------------------------------------------

  // Sets both counts; new frequencies are 0.0 with flag 1.
  void init(int samples, int frequencies);
  void setSampleCount(int n);
  // n samples without points, for creation workers that size their own
  // samples (setSize(getFrqCount())) in parallel before filling them.
  void setSampleCountUnsized(int n);
  void setFrqCount(int n);
  int getSampleCount() const { return m_sampleCount; }
  int getFrqCount() const { return m_frqCount; }

  CSpecSample& getSample(int i) { return m_samples[i]; }
  const CSpecSample& getSample(int i) const { return m_samples[i]; }
  // Exchanges every sample with samples: the spectrum takes their number.
  void swapSamples(std::vector<CSpecSample>& samples) noexcept {
    m_samples.swap(samples);
    m_sampleCount = static_cast<int32_t>(m_samples.size());
  }

  void setFrequencies(const std::vector<double>& frequencies);
  void getFrequencies(std::vector<double>& out) const { out = m_frequencies; }
  const std::vector<double>& frequencies() const { return m_frequencies; }
  // Frequency k = k * rate / fftSize.
  void setFFTFrqs(int rate, int fftSize);
  // withDC: frequency 0 is 0 Hz and i >= 1 the pitch firstPitch + i - 1;
  // otherwise i is the pitch firstPitch + i.
  void setFrqsFromPitches(int firstPitch, double standardPitch, int withDC);
  void setFrqFlags(const std::vector<int32_t>& flags) { m_frqFlags = flags; }
  void getFrqFlags(std::vector<int32_t>& out) const { out = m_frqFlags; }
  int getFrqFlag(int index) const { return m_frqFlags[index]; }
  double getFrq(int index) const { return m_frequencies[index]; }
  // The last frequency; 0.0 without frequencies.
  double getMaxFrq() const { return m_frequencies.empty() ? 0.0 : m_frequencies.back(); }
  // The nearest frequency index. FFT spectra never answer DC (index 0).
  int getFrqIndex(double frq) const;
  // Bins that a frequency distance spans: 0 below two frequencies, else at
  // least 1.
  int frqDistToBins(double distance) const;

  // ---- Rates, window and time --------------------------------------------

  void setSampleRate(double rate) { m_sampleRate = rate; }
  double getSampleRate() const { return m_sampleRate; }
  double getSamplePeriod() const { return 1.0 / m_sampleRate; }
  void setWaveSampleRate(int32_t rate) { m_waveSampleRate = rate; }
  int32_t getWaveSampleRate() const { return m_waveSampleRate; }
  void setFFT(int flag) { m_fft = flag; }
  int getFFT() const { return m_fft; }
  void setWindow(int type, double parameter) {
    m_windowType = type;
    m_windowParam = parameter;
  }
  void getWindow(int& type, double& parameter) const {
    type = m_windowType;
    parameter = m_windowParam;
  }
  // 1 / frequencies[1]: the FFT window's length in seconds.
  double getWindowDuration() const { return 1.0 / m_frequencies[1]; }
  double getScaledBinWidth(double factor) const {
    return 1.0 / (getWindowDuration() * factor);
  }
  // Sets t0 and recomputes every phase step.
  void setPhaseTimeOffset(double seconds);
  double getPhaseTimeOffset() const { return m_phaseTimeOffset; }
  // step[index] = phase code of 2 pi f t0; -1 resizes and recomputes all.
  void updatePhaseSteps(int index);
  uint8_t getPhaseStep(int index) const { return m_phaseSteps[index]; }

  // The sample's own time when not negative, else i * sample period.
  double getSampleTime(int i) const;
  // i * sample period rounded to the wave grid.
  double getWaveAlignedTime(int i) const;
  // Gives each sample of first..last (last < 0: the last sample) its
  // wave-aligned time.
  void setSampleTimes(int first, int last);
  static double getNyquistFrq(double rate) { return rate * 0.5; }
  // CSpecSample::scaleAmpl on first..last.
  void scaleAmpl(int first, int last, double factor);

  // Takes over the other spectrum's format (grid, flags, rates, window, t0),
  // not its samples; the samples keep their number and get the new point
  // count.
  void copyFormat(const CWaveSpectrum& other);

  // Stores or loads the whole content. version is that of the enclosing
  // record (points before 6 load in their 16-bit form; t0 is read from 9 on);
  // withOffset must be the same for storing and loading. Reports i / S after
  // each sample; returns 0 when the protocol asks to stop (a load then leaves
  // this spectrum unchanged), else 1. A truncated or inconsistent archive
  // throws CArchiveException and leaves this spectrum unchanged; so do
  // values no created spectrum has: frequencies that are not finite, not
  // strictly ascending, outside minFrequency..maxFrequency (0 only for the
  // first), a wave rate of 0 or
  // less, a spectrum rate outside 0 < rate <= wave rate, more wave samples
  // than a pool holds, sample times, window parameter and phase time offset
  // that are not finite or lie beyond that span.
  int serializeContent(CArchive& ar, int version, int withOffset, CBackgrWorkProt* prot);
  // What a sample read into this spectrum must be, from a project or from
  // an undo step alike: one point per frequency, and a time that is finite
  // and within what a wave pool spans at the wave rate (negative: not set).
  // Throw CArchiveException(badFormat) otherwise.
  void checkSamplePoints(int64_t points) const;
  void checkSampleTime(double seconds) const;
  static constexpr double minFrequency = 1e-3;
  static constexpr double maxFrequency = 1e6;

  // ---- FFT frames, phases and real frequencies ---------------------------

  // Codes frame bins 0..n/2 (n < 0: the frame's length) into the sample's
  // n/2 + 1 points; the offsets are left alone. A sample of another size is
  // fatal.
  void fillFromFFT(CSpecSample& sample, const CComplexVector& frame, int n = -1) const;
  // The Hermitian frame of length 2(m - 1) of the sample's m points.
  void fillFFTFromSample(const CSpecSample& sample, CComplexVector& frame) const;
  // Stores a raw frame phase code relative to t0.
  void setNextPhase(CSpecSample& sample, int index, uint8_t rawPhase) const;
  // The raw frame phase code of a point.
  uint8_t getRawPhase(const CSpecSample& sample, int index) const;

  // The offset of point (t, f) from the phase advance between t and t + d
  // (t - d and t at the end).
  void calcFrqOffset(int t, int f, int d);
  // calcFrqOffset(t, f, 1) for every frequency.
  void calcSampleFrqOffsets(int t);
  // The offsets of one frequency line in every sample, through per-thread
  // timing tables; firstLine rebuilds those tables.
  void calcFrqOffsets(int f, int firstLine);
  // calcFrqOffsets of every line in ascending order.
  void calcAllFrqOffsets();

  // ---- Tables on this spectrum's grid ------------------------------------

  // The source sample's amplitudes moved onto this FFT grid by their real
  // frequencies, spread by a Gauss window of 2 * smooth + 1 bins. Without
  // offsets only the amplitudes are made (the frequency offsets of dst stay
  // as they were), for callers that read nothing else.
  void regroupRealFrqs(const CWaveSpectrum& src, const CSpecSample& srcSample,
                       CSpecSample& dst, int smooth, bool offsets = true) const;
  // A sample with amplitude a at the index of each frequency f.
  void buildFrqTabSample(const std::vector<double>& frequencies,
                         const std::vector<double>& amplitudes, CSpecSample& dst) const;
  // Per grid frequency: the weights w0..wn+1 linearly interpolated between
  // the support frequencies f1..fn.
  void createFrqWeightTabLin(const std::vector<double>& supportFrqs,
                             const std::vector<double>& weights, std::vector<double>& out) const;
  // Per grid frequency: the maximum of windows of pitchWindow semitones
  // centred on each frequency.
  void createFrqCombTab(const std::vector<double>& frequencies, double pitchWindow,
                        int windowType, double windowParameter, std::vector<double>& out) const;

  // An id unique to this object (copies get their own), by which per-thread
  // tables tell spectra apart.
  uint64_t getInstanceId() const { return m_instanceId.value; }

  // ---- Frequency lines, phase correction, pitch shifting -----------------

  // Follows the peak at (start, frqIndex) through the samples first..last,
  // up to halfLength samples either way, searching up to searchWidth bins
  // aside where the line's bin falls silent; the line is lost from the first
  // sample where nothing is found. Bad indices, a DC index or a silent start
  // are fatal. (FrqLine.cpp)
  void getFrqLine(int first, int last, int start, int frqIndex, int halfLength, int searchWidth,
                  CFrqLine& line) const;

  // Rewrites the phases of the samples from..to so that each partial
  // advances from the previous sample (the last one for sample 0) as a sine
  // of its real frequency. mode 1: every bin alone; 2: the bins of each peak
  // group turn together (peaks of the amplitudes smoothed over halfWidth);
  // any other mode changes nothing. A mask entry of 0 leaves its bin alone.
  // On an FFT spectrum the Nyquist bin is silenced. (WaveSpectrumPhases.cpp)
  void correctPhases(int from, int to, int mode, int halfWidth,
                     const std::vector<int>* mask = nullptr);
  // correctPhases over samples 1..n-1.
  void correctAllPhases(int mode, int halfWidth);

  // Moves every peak group of the samples from..to to the bin of its real
  // frequency times 2^(semitones/12), keeping phases and amplitudes; env,
  // when given, keeps the spectral envelope in place. mode 2 finds the
  // peaks on amplitudes smoothed over halfWidth. Fatal on a spectrum that
  // is not an FFT spectrum. (WaveSpectrumPitch.cpp)
  void shiftPitch(int from, int to, double semitones, int mode, int halfWidth,
                  const CFrqEnvelope* env);
  // The pitch startPitch + k * step (k < count) whose harmonic series fits
  // the sample best (440 Hz tuning).
  double estimatePitch(int sampleIndex, double startPitch, double step, int count) const;

  // ---- Smoothed amplitudes and amplitude groups --------------------------
  // (WaveSpectrumSmooth.cpp) A DC bin at index 0 is left out of profiles and
  // groups; it keeps its raw amplitude and forms a group of its own.

  // One amplitude per frequency of sample0 (the mean of both channels when
  // sample1 is given), smoothed by a triangular kernel of halfWidth bins each
  // side; the halfWidth bins at either end are 0.0, and so is everything when
  // the bins are fewer than the kernel. Equal neighbours are then split by
  // 1e-9 so that every plateau has a strict maximum. A negative halfWidth
  // counts as 0. Samples of another size are fatal.
  void getSmoothedAmpl(const CSpecSample& sample0, int halfWidth, std::vector<double>& out,
                       const CSpecSample* sample1 = nullptr) const;
  // The amplitudes of this spectrum's sample sampleIndex smoothed over
  // `semitones` above each frequency (getPitchHalfWidths) with a window of
  // the given type and parameter whose coefficients sum to 1; bins beyond
  // the ends count as 0.
  void getSmoothedAmplByPitch(int sampleIndex, double semitones, int windowType,
                              double windowParam, std::vector<double>& out) const;
  // Per frequency, the half-width in bins of an interval of `semitones`
  // above it; never decreasing with the index, 0 everywhere for 0 semitones.
  void getPitchHalfWidths(double semitones, std::vector<int>& out) const;
  // Divides a profile (one value per frequency) into groups, one per strict
  // local maximum, bounded by the lowest value between neighbouring maxima
  // (a boundary belongs to the later group). Without a maximum all bins form
  // one group whose peak is the middle index. Any thread.
  void splitAmplInGroups(const std::vector<double>& ampl, std::vector<int>& peakOf,
                         std::vector<int>* groupStart = nullptr,
                         std::vector<int>* groupEnd = nullptr) const;

  // ---- Overtone amplitudes, mono, difference and stereo-filter samples ---
  // (WaveSpectrumOvertones.cpp) Samples of another size than the frequency
  // count are fatal; the spectrum is only read.

  enum { stereoFilterPath = 0, stereoFilterPhase = 1, stereoFilterIntensity = 2 };

  // out[k] = the largest amplitude among the bins whose real frequency is
  // nearest to (k + 1) * f0, k < otCount; with sample1 the channels' sum,
  // halved. DC bins are never counted.
  void calcOTAmpl(const CSpecSample* sample0, double f0, int otCount, std::vector<double>& out,
                  const CSpecSample* sample1 = nullptr) const;
  // The mean (or absolute difference) of the amplitudes of two samples, phase
  // and offset from the louder one (s1 on a tie); DC bins get phase 0 and
  // offset 0. out may be s0 or s1.
  void getMonoSample(const CSpecSample& s0, const CSpecSample& s1, CSpecSample& out) const;
  void getMonoDifSample(const CSpecSample& s0, const CSpecSample& s1, CSpecSample& out) const;
  // Per frequency 254 where the channels' relation lies in minValue..maxValue,
  // else 0: stereoFilterPath (path difference in metres), stereoFilterPhase
  // (phase of s0 minus phase of s1 in radians, the interval may wrap through
  // 0) or stereoFilterIntensity (amplitude ratio s1 / s0 against bounds in
  // dB as power ratios). An interval of 2 pi or more passes nothing; DC bins
  // never pass. maxValue below minValue is fatal.
  void getStereoFilterSample(const CSpecSample& s0, const CSpecSample& s1, int mode,
                             double minValue, double maxValue, std::vector<uint8_t>& out) const;

  // ---- Spectrum filters -------------------------------------------------
  // (WaveSpectrumFilters.cpp, WaveSpectrumMask.cpp) In place on the samples
  // from..to (both included); a DC bin (0.0 Hz) is never changed. The
  // get...Sample forms compute one sample s into a copy of it in out and
  // leave the spectrum alone. Random phases and offsets come from random01.

  // Amplitudes below threshold become 0.0.
  void filterThreshold(int from, int to, double threshold);
  // The background over time with a symmetric window of 2 halfWidth + 1
  // samples (weights renormalised at the range ends), or the foreground:
  // the excess over it, never below 0.0.
  void filterForeBackground(int from, int to, int halfWidth, int windowType, double windowParam,
                            bool foreground);
  void getForeBackgroundSample(int from, int to, int s, int halfWidth, int windowType,
                               double windowParam, bool foreground, CSpecSample& out) const;
  // As above with the plain mean of the up to `length` samples before each
  // one (0.0 for the first) as its background.
  void filterForeBackgroundPast(int from, int to, int length, bool foreground);
  void getForeBackgroundPastSample(int from, int s, int length, bool foreground,
                                   CSpecSample& out) const;
  // Each sample's amplitudes smoothed over `semitones` (getSmoothedAmplByPitch).
  void filterPitchSmooth(int from, int to, double semitones, int windowType, double windowParam);
  // Harmonic: only group peaks above factor times their higher boundary
  // minimum stay, at their own level. Noise: the straight line between the
  // boundary minima of each group, optionally with random phases and offsets.
  void filterHarmNoiseMinMax(int from, int to, double semitones, int windowType,
                             double windowParam, double factor, bool harmonic, bool randomize);
  // Harmonic keeps the bins whose neighbourhood correlates with a Gauss peak
  // of the expected width above threshold, noise the others (with random
  // phases and offsets).
  void filterHarmNoisePeak(int from, int to, double semitones, double threshold, bool harmonic);
  // Keeps per bin the runs of runLength samples (every frequency flag-th with
  // useFrqFlags) whose pitch deviation and spread stay within the limits
  // (0.0: no limit); setMeanPitch moves a kept run to its mean pitch.
  void filterStablePitch(int from, int to, int runLength, double maxDeviation, double maxSpread,
                         bool setMeanPitch, bool useFrqFlags);

  // The kernel's weighted sum over the neighbourhood within from..to,
  // divided by its value; mode 0 that, 1 the greater and 2 the smaller of
  // it and the own level; a weight per frequency blends with the own level.
  // Another mode or weight count is fatal.
  void filterMask(int from, int to, const CFilterKernel& kernel, int mode,
                  const std::vector<double>* weights);
  void getFilterMaskSample(int from, int to, int s, const CFilterKernel& kernel, int mode,
                           const std::vector<double>* weights, CSpecSample& out) const;
  // Grey-scale morphology on samples from..to and bins f0..f1. Dilation
  // takes the greatest weighted neighbour within those ranges with its
  // frequency offset; erosion pulls towards the smallest neighbour anywhere
  // in the spectrum. Opening: count erosions, then count dilations;
  // closing the other way round.
  void filterDilatation(int from, int to, int f0, int f1, const CFilterKernel& kernel);
  void filterErosion(int from, int to, int f0, int f1, const CFilterKernel& kernel);
  void filterOpening(int from, int to, int f0, int f1, const CFilterKernel& kernel, int count);
  void filterClosing(int from, int to, int f0, int f1, const CFilterKernel& kernel, int count);

 private:
  void checkLoadedValues() const;
  // The offset code of frequency f from the phases of two samples dt apart.
  uint16_t frqOffsetCodeOf(const CSpecSample& earlier, const CSpecSample& later, int f,
                           double dt) const;

  // (Re)builds the calling thread's timing tables (an entry of the
  // real-frequency cache) unless they already belong to this spectrum.
  void buildFrqOffsetTiming(void* entry, bool force) const;

  struct InstanceId {
    InstanceId();
    InstanceId(const InstanceId&);
    InstanceId& operator=(const InstanceId&);
    uint64_t value;
  };

  int32_t m_sampleCount;
  int32_t m_frqCount;
  double m_sampleRate;
  std::vector<double> m_frequencies;
  std::vector<int32_t> m_frqFlags;
  std::vector<uint8_t> m_phaseSteps;
  std::vector<CSpecSample> m_samples;
  int32_t m_waveSampleRate;
  int32_t m_fft;
  int32_t m_windowType;
  double m_windowParam;
  double m_phaseTimeOffset;
  InstanceId m_instanceId;
};

// Stereo pairs (pair[0] left, pair[1] right) of equal grids and sample
// counts, corrected or shifted together so that the channels keep their
// phase relation. (WaveSpectrumPhases.cpp, WaveSpectrumPitch.cpp)
void correctPhasesStereoRange(CWaveSpectrum* pair[2], int from, int to, int mode, int halfWidth,
                              const std::vector<int>* mask = nullptr);
// Over samples 1..n-1; spectra of different sample counts are fatal.
void correctPhasesStereo(CWaveSpectrum* pair[2], int mode, int halfWidth);
void shiftPitchStereo(CWaveSpectrum* pair[2], int from, int to, double semitones, int mode,
                      int halfWidth, const CFrqEnvelope* env);
