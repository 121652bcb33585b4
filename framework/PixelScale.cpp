/*
 * Maps between pixels and values through the two end points that init checks and stores, and
 * chooses tick lines at round values for that range. calcScaleLines derives its step from the
 * pixels per value unit and places each line with valueToPixel, so the lines fall where that
 * conversion puts their values.
 */
#include "framework/PixelScale.h"

#include "framework/Error.h"
#include "framework/NumericHelpers.h"

#include <cmath>

void CPixelScale::init(int pixel0, int pixel1, double value0, double value1) {
  if (pixel0 >= pixel1) fatalError("CPixelScale::init - Invalid pixel range");
  // Written as a negated less-than so that a NaN at either end fails too.
  if (!(value0 < value1)) fatalError("CPixelScale::init - Invalid scale range");
  m_pixel0 = pixel0;
  m_pixel1 = pixel1;
  m_value0 = value0;
  m_value1 = value1;
}

double CPixelScale::pixelToValue(int p) const {
  // Both ends return the stored value itself, free of the rounding in the formula below.
  if (p == m_pixel0) return m_value0;
  if (p == m_pixel1) return m_value1;
  return (m_value1 - m_value0) / (m_pixel1 - m_pixel0) * (p - m_pixel0) + m_value0;
}

int CPixelScale::valueToPixel(double v) const {
  return roundToInt(double(m_pixel1 - m_pixel0) / (m_value1 - m_value0) * (v - m_value0)) +
         m_pixel0;
}

void CPixelScale::calcScaleLines(bool allow1, bool allow2, bool allow5, int minExp, int maxExp,
                                 int minPixelDistance, std::vector<int>& pixels,
                                 std::vector<double>& values, int& decimals, int& factor) const {
  if (minExp > maxExp) fatalError("CPixelScale::calcScaleLines - Invalid exp range");
  if (minPixelDistance < 1) fatalError("CPixelScale::calcScaleLines - Invalid min pixel distance");
  pixels.clear();
  values.clear();
  decimals = 0;
  factor = 1;
  const bool allowed[3] = {allow1, allow2, allow5};
  const int factors[3] = {1, 2, 5};
  const double pixelsPerValue = double(m_pixel1 - m_pixel0) / (m_value1 - m_value0);
  double step = 0.0;
  int exp = 0, f = 0;
  // Candidates rise 1, 2, 5 within each power of ten, so the first that fits is the finest. With
  // pixels 0..100, values 0..1 and distance 15, 0.1 gives 10 pixels and fails, 0.2 gives 20 and is
  // taken: decimals 1, factor 2.
  for (int e = minExp; e <= maxExp && step == 0.0; ++e)
    for (int k = 0; k < 3; ++k) {
      if (!allowed[k]) continue;
      const double candidate = std::pow(10.0, e) * factors[k];
      if (roundToInt(pixelsPerValue * candidate) >= minPixelDistance) {
        step = candidate;
        exp = e;
        f = factors[k];
        break;
      }
    }
  if (step == 0.0) return;
  decimals = exp < 0 ? -exp : 0;
  factor = f;
  const double first = std::ceil(m_value0 / step) * step;
  int p = valueToPixel(first);
  if (p < m_pixel0 || p > m_pixel1) return;
  pixels.push_back(p);
  values.push_back(first);
  // Each value is computed from first, since adding step repeatedly would pile up rounding errors.
  for (int i = 1;; ++i) {
    const double v = first + i * step;
    p = valueToPixel(v);
    if (p < m_pixel0 || p > m_pixel1) break;
    pixels.push_back(p);
    values.push_back(v);
  }
}
