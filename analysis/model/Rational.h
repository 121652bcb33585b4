#pragma once
#include <cstdint>

// An exact rational number; the score model measures musical time in
// fractions of a whole note. Always kept in lowest terms with a positive
// denominator, so equal values have equal fields (0 is 0/1). A zero
// denominator is not checked: it stays 0 and the numerator becomes -1, 0 or 1.
// Products are formed in 32-bit arithmetic without overflow checks.
class CFraction {
 public:
  CFraction() = default;
  CFraction(int32_t numerator, int32_t denominator);

  int32_t numerator() const { return m_num; }
  int32_t denominator() const { return m_den; }

  CFraction negate() const;
  double toDouble() const;

  static CFraction add(CFraction a, CFraction b);
  static CFraction subtract(CFraction a, CFraction b);
  static CFraction multiply(CFraction a, CFraction b);
  static CFraction divide(CFraction a, CFraction b);

  CFraction addAssign(CFraction b) { return *this = add(*this, b); }
  CFraction subtractAssign(CFraction b) { return *this = subtract(*this, b); }
  CFraction multiplyAssign(CFraction b) { return *this = multiply(*this, b); }
  CFraction divideAssign(CFraction b) { return *this = divide(*this, b); }

  // Equality relies on the normal form; the ordering uses the sign of the
  // exact difference, never doubles.
  static bool isEqual(CFraction a, CFraction b);
  static bool isNotEqual(CFraction a, CFraction b) { return !isEqual(a, b); }
  static bool isLess(CFraction a, CFraction b);
  static bool isLessOrEqual(CFraction a, CFraction b);
  static bool isGreater(CFraction a, CFraction b);
  static bool isGreaterOrEqual(CFraction a, CFraction b);

  friend CFraction operator+(CFraction a, CFraction b) { return add(a, b); }
  friend CFraction operator-(CFraction a, CFraction b) { return subtract(a, b); }
  friend CFraction operator*(CFraction a, CFraction b) { return multiply(a, b); }
  friend CFraction operator/(CFraction a, CFraction b) { return divide(a, b); }
  CFraction operator-() const { return negate(); }
  CFraction& operator+=(CFraction b) { addAssign(b); return *this; }
  CFraction& operator-=(CFraction b) { subtractAssign(b); return *this; }
  CFraction& operator*=(CFraction b) { multiplyAssign(b); return *this; }
  CFraction& operator/=(CFraction b) { divideAssign(b); return *this; }
  friend bool operator==(CFraction a, CFraction b) { return isEqual(a, b); }
  friend bool operator!=(CFraction a, CFraction b) { return !isEqual(a, b); }
  friend bool operator<(CFraction a, CFraction b) { return isLess(a, b); }
  friend bool operator<=(CFraction a, CFraction b) { return isLessOrEqual(a, b); }
  friend bool operator>(CFraction a, CFraction b) { return isGreater(a, b); }
  friend bool operator>=(CFraction a, CFraction b) { return isGreaterOrEqual(a, b); }

 private:
  int32_t m_num = 0;
  int32_t m_den = 1;
};

// The smallest d of 1, 2, 4, 8, 16, 32 for which x is an exact multiple of
// 1/d; 32 when none is (0.375 gives 8, 0.3 gives 32).
int getPow2Denominator(double x);
