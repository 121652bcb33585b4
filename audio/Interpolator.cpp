/*
 * Evaluates tabulated functions by finding the interval that holds x and blending the values at
 * its two ends. On the unit grid the interval follows from truncating x; for free nodes it is
 * searched and remembered. Both splines solve a tridiagonal system once in init, so that eval
 * needs only the two coefficients of its interval, and both evaluate through the same cubic,
 * hermite.
 */
#include "audio/Interpolator.h"

#include "framework/Error.h"

#include <cmath>

namespace {

// Grid interval of x: trunc(x) limited to 0..n-1; t is not limited.
int gridInterval(double x, int n, double& t) {
  double i = std::trunc(x);
  if (!(i >= 0.0)) i = 0.0;  // also NaN
  // x = n belongs to the last interval with t = 1, which keeps the callers' index i + 1 inside the
  // table. Beyond the ends t leaves 0..1 and the formula extrapolates: x = -0.5 gives interval 0
  // and t = -0.5.
  if (i > n - 1) i = n - 1;
  t = x - i;
  return static_cast<int>(i);
}

// Gives y0 at t = 0 and y1 at t = 1. With c0 = y0 and c1 = y1 it reduces to the straight line
// between them; the difference between c and y carries the curvature.
double hermite(double t, double y0, double y1, double c0, double c1) {
  const double u = 1.0 - t;
  return std::pow(u, 3) * y0 + std::pow(t, 3) * y1 + std::pow(u, 2) * t * (2 * c0 + c1) +
         std::pow(t, 2) * u * (2 * c1 + c0);
}

}  // namespace

void CInterLin::init(const std::vector<double>& y) {
  if (y.empty()) fatalError("CInterLin::init - Invalid size");
  m_n = static_cast<int>(y.size()) - 1;
  m_y = y;
}

double CInterLin::eval(double x) const {
  // A single value has no interval, so the function is constant.
  if (m_n == 0) return m_y[0];
  double t;
  const int i = gridInterval(x, m_n, t);
  return t * m_y[i + 1] + (1.0 - t) * m_y[i];
}

void CInterPoly::init(const std::vector<double>& y) {
  if (y.empty()) fatalError("CInterPoly::init - Invalid size");
  const int n = static_cast<int>(y.size()) - 1;
  m_n = n;
  m_y = y;
  m_c.assign(n + 1, 0.0);
  // c equal to y at the ends means a second derivative of zero there, the natural end condition.
  m_c[0] = y[0];
  m_c[n] = y[n];
  if (n > 1) {
    // c[i-1] + 4 c[i] + c[i+1] = 6 y[i], with c at both ends known.
    std::vector<double> b(n, 0.0), r(n, 0.0);
    for (int i = 1; i < n; ++i) r[i] = 6.0 * y[i];
    // The known c[0] moves to the right-hand side. For y = 0, 1, 0 this leaves 4 c[1] = 6, so c[1]
    // = 1.5 and eval(0.5) gives 0.6875.
    b[1] = 4.0;
    r[1] -= y[0];
    for (int i = 2; i < n; ++i) {
      // Forward elimination; the pivots b stay above 3, so no row exchange is needed.
      const double w = 1.0 / b[i - 1];
      b[i] = 4.0 - w;
      r[i] -= w * r[i - 1];
    }
    for (int i = n - 1; i >= 1; --i) m_c[i] = (r[i] - m_c[i + 1]) / b[i];
  }
}

double CInterPoly::eval(double x) const {
  if (m_n == 0) return m_y[0];
  double t;
  const int i = gridInterval(x, m_n, t);
  return hermite(t, m_y[i], m_y[i + 1], m_c[i], m_c[i + 1]);
}

void CInterExtNodes::setNodes(const std::vector<double>& x, const std::vector<double>& y,
                              const char* cls) {
  if (x.size() != y.size() || x.empty()) fatalError(std::string(cls) + "::init - Invalid sizes");
  // Strict increase keeps every interval width above zero, as eval divides by it; the negated test
  // refuses NaN too.
  for (size_t i = 1; i < x.size(); ++i)
    if (!(x[i] > x[i - 1])) fatalError(std::string(cls) + "::init - Invalid x values");
  m_n = static_cast<int>(x.size()) - 1;
  m_x = x;
  m_y = y;
  m_h.assign(m_n, 0.0);
  for (int i = 0; i < m_n; ++i) m_h[i] = x[i + 1] - x[i];
  // An interval remembered from earlier nodes could lie outside the new table.
  m_cached = -1;
}

// The cached interval when it still holds, else a binary search.
int CInterExtNodes::interval(double x) {
  // Both ends count as inside. At x = m_x[3] a cached interval 3 is kept although the search would
  // give 2; both formulas yield m_y[3] there.
  if (m_cached >= 0 && m_x[m_cached] <= x && x <= m_x[m_cached + 1]) return m_cached;
  int k;
  if (x <= m_x[0]) {
    k = 0;
  } else if (x >= m_x[m_n]) {
    k = m_n - 1;
  } else {
    int lo = 0, hi = m_n;
    while (hi - lo > 1) {
      const int mid = (lo + hi) / 2;
      // Keeps m_x[lo] < x <= m_x[hi] until the two are neighbours.
      if (x <= m_x[mid]) hi = mid; else lo = mid;
    }
    k = lo;
  }
  m_cached = k;
  return k;
}

void CInterLinExt::init(const std::vector<double>& x, const std::vector<double>& y) {
  setNodes(x, y, "CInterLinExt");
}

double CInterLinExt::eval(double x) {
  if (m_n == 0) return m_y[0];
  const int k = interval(x);
  const double t = (x - m_x[k]) / m_h[k];
  return t * m_y[k + 1] + (1.0 - t) * m_y[k];
}

void CInterSplineExt::init(const std::vector<double>& x, const std::vector<double>& y) {
  setNodes(x, y, "CInterSplineExt");
  const int n = m_n;
  // m_m holds the second derivatives at the nodes; both end values stay zero, which makes the
  // spline natural.
  m_m.assign(n + 1, 0.0);
  if (n > 1) {
    std::vector<double> d(n, 0.0), r(n, 0.0);
    for (int i = 1; i < n; ++i)
      r[i] = 6.0 * ((y[i + 1] - y[i]) / m_h[i] - (y[i] - y[i - 1]) / m_h[i - 1]);
    d[1] = 2.0 * (m_h[0] + m_h[1]);
    for (int i = 2; i < n; ++i) {
      const double w = m_h[i - 1] / d[i - 1];
      d[i] = 2.0 * (m_h[i - 1] + m_h[i]) - w * m_h[i - 1];
      r[i] -= w * r[i - 1];
    }
    for (int i = n - 1; i >= 1; --i) m_m[i] = (r[i] - m_h[i] * m_m[i + 1]) / d[i];
  }
}

double CInterSplineExt::eval(double x) {
  if (m_n == 0) return m_y[0];
  const int k = interval(x);
  const double h = m_h[k];
  const double t = (x - m_x[k]) / h;
  // Turns the second derivative into the coefficient hermite expects; with h = 1 this is the c of
  // CInterPoly.
  const double q0 = m_y[k] - m_m[k] * h * h / 6.0;
  const double q1 = m_y[k + 1] - m_m[k + 1] * h * h / 6.0;
  return hermite(t, m_y[k], m_y[k + 1], q0, q1);
}
