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

// Linear over given, strictly increasing x values. eval remembers the last
// interval, so one object must not be evaluated on two threads at once.
class CInterLinExt {
 public:
  // Equal sizes of at least one and strictly increasing x, else the program
  // ends.
  void init(const std::vector<double>& x, const std::vector<double>& y);
  double eval(double x);

 private:
  int m_n = 0;
  std::vector<double> m_x{0.0};
  std::vector<double> m_h;
  std::vector<double> m_y{0.0};
  int m_cached = -1;
};

// Natural cubic spline over given, strictly increasing x values; eval
// remembers the last interval as CInterLinExt does.
class CInterSplineExt {
 public:
  void init(const std::vector<double>& x, const std::vector<double>& y);
  double eval(double x);

 private:
  int m_n = 0;
  std::vector<double> m_x{0.0};
  std::vector<double> m_h;
  std::vector<double> m_y{0.0};
  std::vector<double> m_m{0.0};
  int m_cached = -1;
};
