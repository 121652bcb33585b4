#pragma once
#include <cstdint>
#include <vector>

class CSpecSample;

// Weighted sum of spectrum samples of n points, point by point in double:
// amplitudes add up, frequency offsets become the amplitude-weighted mean,
// each point keeps the phase of its strongest contribution. With the DC
// flag point 0 is a DC point (amplitude only).
class CSampleAddition {
 public:
  CSampleAddition(int frqCount, int dc);

  // A factor of 0 adds nothing; points beyond n or beyond the sample are
  // left alone.
  void add(const CSpecSample& sample, double factor);
  // Points first..last back to the initial state.
  void clearRange(int first, int last);
  // The accumulation as a sample of n points.
  void getSample(CSpecSample& out) const;
  void getAmplitudeSums(std::vector<double>& out) const { out = m_ampl; }

 private:
  int m_n;
  int m_dc;
  std::vector<double> m_ampl;
  std::vector<double> m_offset;
  std::vector<uint8_t> m_phase;
  std::vector<double> m_max;
};

// The same for a left and a right channel; the strongest contribution is
// decided on the mean of both channels and sets both phases.
class CSampleAdditionStereo {
 public:
  CSampleAdditionStereo(int frqCount, int dc);

  // Samples of different sizes are fatal.
  void add(const CSpecSample& left, const CSpecSample& right, double factor);
  void clearRange(int first, int last);
  void getSample(CSpecSample& left, CSpecSample& right) const;
  void getAmplitudeSums(std::vector<double>& left, std::vector<double>& right) const {
    left = m_ampl[0];
    right = m_ampl[1];
  }

 private:
  int m_n;
  int m_dc;
  std::vector<double> m_ampl[2];
  std::vector<double> m_offset[2];
  std::vector<uint8_t> m_phase[2];
  std::vector<double> m_max;
};
