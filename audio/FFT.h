#pragma once
#include "audio/ThreadObjectCache.h"

#include <complex>
#include <string>
#include <vector>

using CComplex = std::complex<double>;
using CComplexVector = std::vector<CComplex>;

// The program's complex FFT of a fixed power-of-two size n. Built once by its
// owner, then callable from any number of threads at once, each on its own
// data. Each calling thread has a scratch buffer of a little over n values
// (freed after 60 s of idleness by a later newcomer); a call allocates
// nothing after the thread's first one and takes the lock only to find the
// buffer.
class CFFT {
 public:
  // n is the smallest power of two that is at least the request, at least 2.
  explicit CFFT(int requestedSize);
  virtual ~CFFT();
  CFFT(const CFFT&) = delete;
  CFFT& operator=(const CFFT&) = delete;

  int getSize() const { return m_n; }

  // Forward transform in place, X[k] = (1/m) sum x[j] exp(-2 pi i jk/m), m the
  // vector's length. 1 when m is a power of two not above n (1 included);
  // otherwise every element becomes (0, 0) and the result is 0.
  int fft(CComplexVector& data);
  // Inverse transform in place, x[j] = sum X[k] exp(+2 pi i jk/m), unscaled;
  // the same check and failure as fft.
  int ifft(CComplexVector& data);

  // The same on m values at data.
  int fft(CComplex* data, int m);
  int ifft(CComplex* data, int m);

  // Forward transform of m real values, m a power of two with 2 <= m <= n:
  // data holds them two to an entry (x[2j] + i x[2j + 1]) in its first m/2
  // entries and gets the bins 0..m/2 of fft() on the m values (the
  // conjugate upper half is not written), so it needs m/2 + 1 entries. One
  // complex transform of m/2 values and a pass that parts the even and odd
  // values: half the work of fft() on the values as complex numbers, the
  // same result up to rounding. Other m: the result is 0 and, for m >= 2,
  // the m/2 + 1 entries become (0, 0).
  int fftReal(CComplex* data, int m);

  // The transform uses 256-bit vectors where the processor has them; tests
  // switch that off to check the 128-bit path on the same machine.
  static void allowWideVectors(bool allow);
  static bool usesWideVectors();
  // Larger transforms run in a cache-friendly order with the same bits as
  // the plain one (on the 256-bit path); tests and benchmarks switch that
  // off to compare the two.
  static void allowCacheBlocking(bool allow);
  // The cache-friendly order uses 512-bit vectors where the processor has
  // them, with the same bits; tests and benchmarks switch that off.
  static void allow512BitVectors(bool allow);
  static bool uses512BitVectors();

  // Entry k of the forward twiddles: exp(-2 pi i k/n), k < n/2.
  CComplex getTwiddle(int k) const { return m_twiddles[k]; }

 private:
  void initTwiddles();
  int transform(CComplex* data, int m, bool inverse);

  int m_n;
  // Forward twiddles exp(-2 pi i k/n); the inverse ones are their conjugates.
  std::vector<CComplex> m_twiddles;
  // Per radix-4 pass of span L (every power of two 4..n): the twiddles W_L^p,
  // W_L^2p, W_L^3p for p < L/4, as three blocks of L/4 values, contiguous so
  // that each pass streams through its own table.
  std::vector<CComplex> m_passTwiddles;
  // Indexed by log2 L; from 32 on the streams of the paired first passes.
  std::vector<size_t> m_passOffsets;
  CThreadObjectCache<CComplexVector> m_scratch;
};

// Analysis window types.
enum {
  WINDOW_RECTANGLE = 0,
  WINDOW_GAUSS = 1,
  WINDOW_LINEAR = 2,
  WINDOW_EXPONENTIAL = 3,
};

// The German name of a window type; "" for an unknown type.
std::string filterWindowName(int type);

// A counted vector of doubles that also builds the analysis windows.
class CDoubleVector {
 public:
  CDoubleVector() = default;

  // The window of n values of the type with parameter p, divided by its mean
  // when that is not 0 (so its sum is n). n <= 0 or an unknown type: count 0.
  void resize(int n, int type, double p);
  // Divides by the sum unless the count or the sum is 0 (or the sum undefined).
  void normalizeSum();
  // Divides by the maximum of 0 and all values, when that is not 0.
  void normalizeMax();
  void scale(double factor);
  // Value i; 0.0 outside 0..count-1.
  double get(int i) const { return i >= 0 && i < m_count ? m_values[i] : 0.0; }
  double getMean() const;
  // Copies the values; leaves out unchanged when the count is 0.
  void assignTo(std::vector<double>& out) const;

  int getCount() const { return m_count; }
  const double* data() const { return m_values.data(); }
  const std::vector<double>& values() const { return m_values; }

 private:
  int m_count = 0;
  std::vector<double> m_values;
};
