#pragma once
#include <cstdint>
#include <memory>
#include <vector>

class CInterLin;
class CInterPoly;
class CWaveSpectrum;
class CSpecSample;

// One point of a frequency line: linear level, real frequency in Hz and the
// frequency index in the spectrum.
struct CFrqLinePoint {
  double ampl = 0.0;
  double frq = 0.0;
  int32_t index = 0;
};

// The course of one spectral peak over time: 2h + 1 points, the centre h
// being the start sample; back and forward say how many points on either
// side are valid (CWaveSpectrum::getFrqLine fills it).
class CFrqLine {
 public:
  // One point {1.0, 100 Hz, 0}, lengths 0, means 1.0 and 100.0.
  CFrqLine();

  // n odd and above 0, else fatal; new points are zero.
  void setSize(int n);
  void setRange(int back, int forward);
  // Mean level of the points centre - back .. centre + forward.
  void calcMeanAmpl();
  // Mean real frequency of the centre and its unbroken runs of non-zero
  // levels on both sides (within back and forward).
  void calcMeanFrq();

  int getSize() const { return static_cast<int>(m_points.size()); }
  int getCentre() const { return getSize() / 2; }
  int getBackLength() const { return m_back; }
  int getForwardLength() const { return m_forward; }
  double getMeanAmpl() const { return m_meanAmpl; }
  double getMeanFrq() const { return m_meanFrq; }
  CFrqLinePoint& operator[](int i) { return m_points[i]; }
  const CFrqLinePoint& operator[](int i) const { return m_points[i]; }

 private:
  int32_t m_back = 0;
  int32_t m_forward = 0;
  double m_meanAmpl = 1.0;
  double m_meanFrq = 100.0;
  std::vector<CFrqLinePoint> m_points;
};

// The amplitude of a harmonic series over frequency: the overtone amplitudes
// of a fundamental f0, interpolated linearly (mode 0) or by a natural
// spline (mode 1) over the overtone number.
class CFrqEnvelope {
 public:
  CFrqEnvelope();
  ~CFrqEnvelope();
  CFrqEnvelope(const CFrqEnvelope&) = delete;
  CFrqEnvelope& operator=(const CFrqEnvelope&) = delete;

  // amplitudes[k] belongs to partial k + 1. f0 <= 0, no amplitudes or
  // another mode are fatal.
  void initFromOT(double f0, const std::vector<double>& amplitudes, int mode);
  // The overtone amplitudes of f0 measured in sample0 (with sample1: the
  // pair) of the spectrum; a null spectrum is fatal.
  void initFromSpec(double f0, int partialCount, const CWaveSpectrum* spectrum,
                    const CSpecSample* sample0, const CSpecSample* sample1, int mode);
  // The envelope at a frequency, 0.0 where the interpolation goes negative.
  // Fatal before init.
  double calcValue(double frequency) const;

  int getMode() const { return m_mode; }
  double getF0() const { return m_f0; }
  int getAmplCount() const { return m_amplCount; }

 private:
  int32_t m_mode = -1;
  double m_f0 = 0.0;
  int32_t m_amplCount = 0;
  std::unique_ptr<CInterLin> m_lin;
  std::unique_ptr<CInterPoly> m_poly;
};
