#pragma once
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "audio/FFT.h"

class CBackgrWorkProt;
class CSpecSample;
class CWavePool;
class CWaveSpectrum;

// A ring of weight sums indexed by absolute sample index: slot n mod size;
// a slot that holds another index is reset to the initial value when read.
class CEnvBuffer {
 public:
  // size < 1 is fatal.
  void init(int size, double initial = 0.0);
  bool isInit() const { return m_init != 0; }
  int getSize() const { return m_size; }
  // Fatal before init.
  double& operator[](int n);

 private:
  int m_init = 0;
  int m_size = 0;
  double m_initial = 0.0;
  std::vector<int> m_tags;
  std::vector<double> m_values;
};

// Resynthesis of a wave pool from the samples of an FFT spectrum: each
// sample's frame (inverse FFT) is laid into the pool at its time, simply
// overwriting (rectangular analysis window) or as a weighted average under
// a triangular synthesis window of twice the hop between spectrum samples.
// For other analysis windows than the rectangle, the frame is first divided
// by the analysis window, so that an unedited spectrum gives its sound back
// at its own level; where the analysis window is 0 the frame adds nothing.
// One object is fed from one thread at a time.
class CCreatePoolFromSamples_iFFT {
 public:
  CCreatePoolFromSamples_iFFT() = default;
  ~CCreatePoolFromSamples_iFFT();
  CCreatePoolFromSamples_iFFT(const CCreatePoolFromSamples_iFFT&) = delete;
  CCreatePoolFromSamples_iFFT& operator=(const CCreatePoolFromSamples_iFFT&) = delete;

  // A new result of rate * duration + FFT size samples of 0.0 for samples
  // of times 0..duration. 1, or 0 with the German reason in error.
  int start(const CWaveSpectrum* spectrum, double duration, std::string& error);
  // Adds the frame of one sample (of the spectrum's point count) at a time
  // in 0..duration. Misuse is fatal.
  void processSample(double time, const CSpecSample& sample);
  // processSample of the spectrum's samples first..last in ascending order,
  // each at its time minus timeOrigin, on up to threads workers (0: one per
  // processor); the pool comes out exactly as from the sequential calls.
  // Stops early and returns false when prot asks to stop.
  bool processSamples(int first, int last, double timeOrigin, int threads,
                      CBackgrWorkProt* prot = nullptr);
  // Hands the result over and frees the FFT; fatal when not started.
  std::unique_ptr<CWavePool> getResult();
  // Drops a started result.
  void reset();

  bool isStarted() const { return m_started != 0; }
  int getFFTSize() const { return m_fftSize; }

  // The frame indices whose synthesis weight is above 0 (all for the
  // rectangle).
  void weightRange(int& lo, int& hi) const;

 private:
  // The frame of a sample, divided by the analysis window where weighted.
  void makeFrame(const CSpecSample& sample, CComplexVector& frame) const;
  // Lays a frame starting at pool index s into the pool indices lo..hi
  // (weights: the envelope of index n at weights[n - base]).
  void layFrame(const CComplexVector& frame, int s, int lo, int hi, double* weights, int base);

  int m_started = 0;
  const CWaveSpectrum* m_spectrum = nullptr;
  double m_duration = 0.0;
  int m_waveRate = 0;
  int m_fftSize = 0;
  std::unique_ptr<CWavePool> m_result;
  std::unique_ptr<CFFT> m_fft;
  int m_windowType = 0;
  CDoubleVector m_window;
  // 1 / analysis window where the synthesis weight is above 0 (else 0).
  std::vector<double> m_unwindow;
  CEnvBuffer m_envelope;
};

// The wave pool of the samples first..last of an FFT spectrum by inverse
// FFT (times from that of sample first on), on threads workers (0: one per
// processor). covered, when given, gets the index range of the pool that
// the synthesis windows reach (where the sound is rebuilt). Null with the
// German reason in error.
std::unique_ptr<CWavePool> createPoolFromSpectrumIFFT(const CWaveSpectrum* spectrum, int first,
                                                      int last, std::string& error,
                                                      CBackgrWorkProt* prot, int threads = 0,
                                                      std::pair<int, int>* covered = nullptr);

// 10 log10 of the energy of reference over that of (test - reference), on
// the indices first..last that both pools hold; 0 samples or a silent
// reference give 0.0, an exact copy infinity.
double signalToNoiseDb(const CWavePool& reference, const CWavePool& test, int first, int last);

// Additive resynthesis of the samples first..last of any spectrum: one sine
// per point and spectrum sample over that sample's segment of the pool
// (recursive oscillators; the same as adding each sine with
// CWavePool::addSignalInRange up to rounding). threads workers (0: one per
// processor) share the segments. A new pool, or null with the German reason
// in error ("Aktion abgebrochen." when prot asked to stop).
std::unique_ptr<CWavePool> createPoolFromSpectrum(const CWaveSpectrum* spectrum, int first,
                                                  int last, std::string& error,
                                                  CBackgrWorkProt* prot, int threads = 0);

// The sum of sines amplitude[k] * sin(omega[k] j - phase[k]) for j = 0..n-1
// added to out[j] (constants where omega and frequency are 0 are the
// caller's). Exposed for the benchmark of the oscillator bank.
void addSineBank(const double* amplitude, const double* omega, const double* phase, int count,
                 double* out, int n);
