#pragma once
#include <complex>
#include <vector>

class CSpecSample;
class CWaveSpectrum;

// Recovers the instantaneous amplitude, phase and frequency of a sinusoid
// from a group of neighbouring points of one FFT spectrum sample, at chosen
// times inside the analysis window, by summing the points' phasors. The
// phasors of every time, frequency and phase code are computed once by init,
// so an evaluation needs no trigonometric call.
class CWaveRealValuesCalc {
 public:
  CWaveRealValuesCalc() = default;
  CWaveRealValuesCalc(const CWaveRealValuesCalc&) = delete;
  CWaveRealValuesCalc& operator=(const CWaveRealValuesCalc&) = delete;

  // spec must be an FFT spectrum (not owned; it must outlive the tables);
  // times in seconds relative to the phase reference of its points, at least
  // one. Bad arguments are fatal.
  void init(const CWaveSpectrum* spec, const std::vector<double>& times);

  // The values of the points first..last of sample at time index timeIndex;
  // each output may be null. frequency is left unchanged when no point
  // sounds and the phase does not advance. Fatal before init. Read-only, so
  // several threads may evaluate at once.
  void calcRealValues(const CSpecSample& sample, int first, int last, int timeIndex,
                      double* amplitude, double* phase, double* frequency) const;

  bool isInit() const { return m_init != 0; }
  int getTimeCount() const { return static_cast<int>(m_amplCorrections.size()); }
  double getAmplCorrection(int timeIndex) const { return m_amplCorrections[timeIndex]; }

 private:
  const std::complex<double>* row(const std::vector<std::complex<double>>& table, int timeIndex,
                                  int frqIndex) const {
    return table.data() + (static_cast<size_t>(timeIndex) * m_frqCount + frqIndex) * 256;
  }
  std::complex<double> sum(const std::vector<std::complex<double>>& table,
                           const CSpecSample& sample, int first, int last, int timeIndex) const;

  int m_init = 0;
  double m_timeStep = 1e-6;
  const CWaveSpectrum* m_spec = nullptr;
  int m_frqCount = 0;
  // [time][frequency][phase code]: exp(i (P[c] - 2 pi F t)) and the same at
  // t + time step.
  std::vector<std::complex<double>> m_phasorsA;
  std::vector<std::complex<double>> m_phasorsB;
  std::vector<double> m_amplCorrections;
};
