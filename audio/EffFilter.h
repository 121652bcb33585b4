#pragma once
#include "audio/FFT.h"

#include <vector>

// Smooths vectors of one fixed length with a two-sided, exponentially falling
// window. Each result is divided by the sum of the weights that fell inside
// the vector, so the ends are not pulled towards zero. Running sums make a
// pass linear in the vector length whatever the window's width.
class CEffFilter {
 public:
  CEffFilter() = default;
  ~CEffFilter() = default;
  CEffFilter(const CEffFilter&) = delete;
  CEffFilter& operator=(const CEffFilter&) = delete;

  // vectorSize >= 2 values per vector; filterSize >= 1 samples each side;
  // exponent > 0 is the factor a weight falls per sample away from the
  // centre; mode 0 lets the sample itself take part, any other mode leaves
  // it out. Bad arguments are fatal. May be called again.
  void init(int vectorSize, int filterSize, double exponent, int mode);

  // Writes the smoothed vector of `in` (vectorSize values) to `out`
  // (vectorSize values, a separate array). Fatal before init. Read-only, so
  // several threads may filter at once.
  void filter(const double* in, double* out) const;

  bool isInit() const { return m_init != 0; }
  int getVectorSize() const { return m_vectorSize; }

 private:
  // The running sums of filter(); `leavingRight` replaces the sample that
  // moves from the right-hand side to the centre when it is given.
  void runSums(const double* in, double* out, const double* leavingRight) const;

  int m_init = 0;
  int m_vectorSize = 0;
  int m_filterSize = 0;
  double m_exp = 0.0;
  int m_mode = 0;
  CDoubleVector m_window;
  double m_centreWeight = 0.0;
  double m_outerWeight = 0.0;
  std::vector<double> m_normSums;
};
