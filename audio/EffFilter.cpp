/*
 * Smooths a vector with an exponentially falling window by updating two sums per step, one for
 * each side of the current sample. init scales the window and runs runSums over ones to get each
 * position's weight total. filter runs the same sums over the data and divides by those totals.
 */
#include "audio/EffFilter.h"

#include "framework/Error.h"

namespace {
// Window type whose values fall by a constant factor per sample.
constexpr int kExponentialWindow = 3;
}  // namespace

void CEffFilter::init(int vectorSize, int filterSize, double exponent, int mode) {
  if (vectorSize < 2) fatalError("CEffFilter::init - Vector size must be >= 2");
  if (filterSize < 1) fatalError("CEffFilter::init - Filter size must be >= 1");
  if (!(exponent > 0.0)) fatalError("CEffFilter::init - Filter exp must be > 0.0");

  m_exp = exponent;
  m_vectorSize = vectorSize;
  m_mode = mode;
  m_filterSize = filterSize;

  const int k = filterSize;
  m_window.resize(2 * k + 1, kExponentialWindow, exponent);
  // Whatever normalisation resize applied, the direct neighbours weigh 1.
  m_window.scale(1.0 / m_window.get(k - 1));
  // With k = 2 and exponent 2 the scaled weights are 0.5, 1, 2, 1, 0.5.
  m_centreWeight = m_window.get(k);
  m_outerWeight = m_window.get(0);

  // The weights used at each position: the same running sums over ones.
  const std::vector<double> ones(vectorSize, 1.0);
  const double one = 1.0;
  m_normSums.assign(vectorSize, 0.0);
  runSums(ones.data(), m_normSums.data(), &one);
  m_init = 1;
}

void CEffFilter::filter(const double* in, double* out) const {
  if (!m_init) fatalError("CEffFilter::filter - Not init");
  runSums(in, out, nullptr);
  for (int i = 0; i < m_vectorSize; ++i) out[i] /= m_normSums[i];
}

void CEffFilter::runSums(const double* x, double* out, const double* leavingRight) const {
  const int n = m_vectorSize;
  const int k = m_filterSize;
  const double p = m_exp;

  double right = 0.0;
  for (int j = 1; j < n && j <= k; ++j) right += m_window.get(k + j) * x[j];
  double left = (m_mode == 0) ? m_centreWeight * x[0] : 0.0;

  for (int i = 0;; ++i) {
    out[i] = right + left;
    if (i + 1 >= n) break;
    // The sample k back drops out at its outer weight before the division moves the rest one step
    // away.
    if (i - k >= 0) left -= m_outerWeight * x[i - k];
    if (m_mode == 0)
      left = left / p + x[i + 1] * m_centreWeight;
    else
      left = left / p + x[i];
    // The next sample weighs exactly 1 here, hence the plain subtraction; multiplying by p brings
    // the others one step closer.
    right = (right - (leavingRight ? *leavingRight : x[i + 1])) * p;
    if (i + 1 + k < n) right += m_outerWeight * x[i + 1 + k];
  }
}
