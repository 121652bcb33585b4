#pragma once
#include <vector>

// Tables of values as functions of a continuous argument. Each is set up once
// with init and then evaluated; outside the table the first or last
// interval's formula continues (no clamping). Before init, eval returns 0.0.

// Linear, on the grid x = 0, 1, ..., n.
class CInterLin {
 public:
  // At least one value, else the program ends.
  void init(const std::vector<double>& y);
  double eval(double x) const;

 private:
  int m_n = 0;
  std::vector<double> m_y{0.0};
};

// Natural cubic spline on the grid x = 0, 1, ..., n.
class CInterPoly {
 public:
  // At least one value, else the program ends.
  void init(const std::vector<double>& y);
  double eval(double x) const;

 private:
  int m_n = 0;
  std::vector<double> m_y{0.0};
  // c[i] = y[i] - M[i] / 6 with M the second derivatives.
  std::vector<double> m_c{0.0};
};

// The nodes of the interpolations over given x values: x, the interval
// widths, y, and the interval eval found last.
class CInterExtNodes {
 protected:
  // Equal sizes of at least one and strictly increasing x, else the program
  // ends; cls names the class in that message.
  void setNodes(const std::vector<double>& x, const std::vector<double>& y, const char* cls);
  // Interval k with x[k] < x <= x[k+1] (the first or last one outside).
  int interval(double x);

  int m_n = 0;
  std::vector<double> m_x{0.0};
  std::vector<double> m_h;
  std::vector<double> m_y{0.0};
  int m_cached = -1;
};

// Linear over given, strictly increasing x values. eval remembers the last
// interval, so one object must not be evaluated on two threads at once.
class CInterLinExt : private CInterExtNodes {
 public:
  // Equal sizes of at least one and strictly increasing x, else the program
  // ends.
  void init(const std::vector<double>& x, const std::vector<double>& y);
  double eval(double x);
};

// Natural cubic spline over given, strictly increasing x values; eval
// remembers the last interval as CInterLinExt does.
class CInterSplineExt : private CInterExtNodes {
 public:
  void init(const std::vector<double>& x, const std::vector<double>& y);
  double eval(double x);

 private:
  std::vector<double> m_m{0.0};
};
