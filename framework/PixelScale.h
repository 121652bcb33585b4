#pragma once
#include <vector>

// A linear map between a pixel range and a value range, and the tick lines
// of a scale at round values (1, 2 or 5 times a power of ten) no closer than
// a minimum pixel distance. Plain value object, any thread.
class CPixelScale {
 public:
  CPixelScale() = default;

  // pixel0 < pixel1 and value0 < value1, else a fatal error. A reversed axis
  // is the caller's choice of pixels and values.
  void init(int pixel0, int pixel1, double value0, double value1);

  // value0 and value1 exactly at pixel0 and pixel1.
  double pixelToValue(int p) const;
  // Outside the value range gives pixels outside the pixel range.
  int valueToPixel(double v) const;

  // The lines from the first multiple of the finest qualifying step on,
  // ascending, within pixel0..pixel1. decimals: what a label of the step
  // needs; factor: 1, 2 or 5 of the chosen step. Empty (decimals 0, factor
  // 1) when no step qualifies.
  void calcScaleLines(bool allow1, bool allow2, bool allow5, int minExp, int maxExp,
                      int minPixelDistance, std::vector<int>& pixels, std::vector<double>& values,
                      int& decimals, int& factor) const;

  int getPixel0() const { return m_pixel0; }
  int getPixel1() const { return m_pixel1; }
  double getValue0() const { return m_value0; }
  double getValue1() const { return m_value1; }

 private:
  int m_pixel0 = 0;
  int m_pixel1 = 1;
  double m_value0 = 0.0;
  double m_value1 = 1.0;
};
