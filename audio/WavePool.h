#pragma once
#include <string>
#include <vector>

#include "audio/PitchMath.h"

class CArchive;

// One channel of sound: float samples (nominally -1..1) at one sample rate.
// A stereo signal is a pair of pools of equal size and rate, left first.
//
// Index ranges are inclusive (first..last); a range with first > last is
// empty and the range operations then do nothing (flag results: false).
// Indices are not checked against the size: the caller keeps them inside.
class CWavePool {
 public:
  // Rate 10000 and 20000 samples of 0.0.
  CWavePool();
  CWavePool(const CWavePool&) = default;
  CWavePool& operator=(const CWavePool&) = default;

  // Exactly n samples: new ones at the end are 0.0, samples beyond n are
  // dropped. The reserve flag only asks that storage for n be reserved.
  void setSize(int n, int reserve = 1);
  int getSize() const { return static_cast<int>(m_samples.size()); }
  // count zeros before the sample at position (position = size appends).
  void insertSamples(int position, int count);
  void removeSamples(int first, int last);
  // Keeps first..last, which become 0..last-first.
  void cropToRange(int first, int last);

  void setSampleRate(int rate) { m_sampleRate = rate; }
  int getSampleRate() const { return m_sampleRate; }
  // Seconds per sample.
  double getSamplePeriod() const { return 1.0 / m_sampleRate; }

  // Raw access for readers, writers and spectrum creation.
  float* getData() { return m_samples.data(); }
  const float* getData() const { return m_samples.data(); }
  float& operator[](int i) { return m_samples[i]; }
  float operator[](int i) const { return m_samples[i]; }
  std::vector<float>& getSamples() { return m_samples; }
  const std::vector<float>& getSamples() const { return m_samples; }

  void zeroRange(int first, int last);
  void zeroAll();
  // Each sample times factor, formed in double.
  void scaleRange(int first, int last, double factor);
  void scale(double factor);
  // Adds (2 random01() - 1) * amplitude to each sample, in index order.
  void addNoise(int first, int last, double amplitude);

  // Adds shape(2 pi f t - phase(t)) * amplitude(t), t = (i - first) / rate,
  // with amplitude modulation (amAmpl, amFrq, amPhase) and frequency
  // modulation (fmAmpl, fmFrq, fmPhase). Frequency 0 adds the constant
  // (amplitude-modulated) amplitude; a frequency above half the rate adds
  // nothing. An FM frequency of 0 means no frequency modulation.
  void addSignalInRange(int first, int last, WaveShapeFunc shape, double frequency,
                        double amplitude, double phase, double amAmpl, double amFrq,
                        double amPhase, double fmAmpl, double fmFrq, double fmPhase);
  void addSignal(WaveShapeFunc shape, double frequency, double amplitude, double phase,
                 double amAmpl, double amFrq, double amPhase, double fmAmpl, double fmFrq,
                 double fmPhase);

  // True when a sample of the range lies outside -1..1; unless checkOnly,
  // such samples are set to +-1.0.
  bool clipRange(int first, int last, int checkOnly);
  bool clip(int checkOnly);
  // True when the largest absolute value of the range is above 1.0; unless
  // checkOnly, the range is then divided by it.
  bool scaleToFitRange(int first, int last, int checkOnly);
  bool scaleToFit(int checkOnly);

  // Stores: int32 rate, int32 count n, n int16 samples (x * 32768, rounded
  // half away from zero and limited). Loads the same; a count below 0 or
  // beyond the bytes left, or a rate of 0 or less, throws
  // CArchiveException(badFormat). A failed load
  // leaves the pool unchanged.
  void serialize(CArchive& ar);
  // Samples first..last (inside the pool) as the stored 16-bit codes, with
  // no rate or count; loading writes them back in place. For undo records.
  void serializeSamples(CArchive& ar, int first, int last);
  void storeSamples(CArchive& ar, int first, int last) const;

  // The German text of a stereo-to-mono mode 0..3; another mode is fatal.
  static std::string getWavePoolStToMoText(int mode);

 private:
  int m_sampleRate;
  std::vector<float> m_samples;
};

// Stereo pair: pools[0] left, pools[1] right.
// As scaleToFitRange with one common maximum over both channels.
bool scaleToFitStereoRange(CWavePool* pools[2], int first, int last, int checkOnly);
// Over the whole pair; pools of different sizes are fatal.
bool scaleToFitStereo(CWavePool* pools[2], int checkOnly);
// The mono value of sample index i: mode 0 mean, 1 left, 2 right,
// 3 half the difference; another mode is fatal.
double getWavePoolStToMoSample(const CWavePool* left, const CWavePool* right, int mode, int i);
// Those values of the count samples from first, rounded to float, into out;
// null where mode 1 or 2 names one channel: its samples are the values.
const float* getWavePoolStToMoSamples(const CWavePool* left, const CWavePool* right, int mode,
                                      int first, int count, float* out);
