/*
 * Compares the fast Fourier transform with a directly summed DFT, with signals of known spectrum
 * and with itself under other settings. Random inputs are seeded by their length, so a reference
 * computed once serves later tests. The forward transform carries the factor 1/m and the inverse
 * none, so one after the other restores the input. The vector width and cache blocking switches
 * belong to the class and not to an object, so tests that change them set them back. The last
 * tests cover the vector of window weights.
 */
#include "audio/FFT.h"

#include "framework/NumericHelpers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <map>
#include <numbers>
#include <thread>

namespace {

constexpr double pi = std::numbers::pi;

CComplexVector randomSignal(int m) {
  CComplexVector x(m);
  for (auto& v : x) v = CComplex(2.0 * random01() - 1.0, 2.0 * random01() - 1.0);
  return x;
}

// The plain DFT, each twiddle from its exact angle; forward scaled by 1/m.
CComplexVector naiveDft(const CComplexVector& x, bool inverse) {
  // Must be a power of two, because the table index below wraps with a bit mask.
  const int m = static_cast<int>(x.size());
  std::vector<double> cosT(m), sinT(m);
  for (int k = 0; k < m; ++k) {
    cosT[k] = std::cos(2.0 * pi * k / m);
    // The sign of the sine is the only difference in the sums: the forward direction turns by -2
    // pi k / m, the inverse by the same angle upwards.
    sinT[k] = (inverse ? 1.0 : -1.0) * std::sin(2.0 * pi * k / m);
  }
  CComplexVector out(m);
  for (int k = 0; k < m; ++k) {
    double re = 0.0, im = 0.0;
    int idx = 0;  // j * k modulo m
    for (int j = 0; j < m; ++j) {
      re += x[j].real() * cosT[idx] - x[j].imag() * sinT[idx];
      im += x[j].real() * sinT[idx] + x[j].imag() * cosT[idx];
      // Adding k each time avoids the product j * k. With m = 8 and k = 3 the index runs 0, 3, 6
      // and then 9 & 7 = 1.
      idx = (idx + k) & (m - 1);
    }
    out[k] = inverse ? CComplex(re, im) : CComplex(re / m, im / m);
  }
  return out;
}

// A random input of each size with its plain forward and inverse DFT, made
// once for all tests.
struct Reference {
  CComplexVector x, forward, inverse;
};
// The returned reference stays valid while further sizes are added, since a map does not move its
// entries.
const Reference& reference(int m) {
  static std::map<int, Reference> cache;
  auto it = cache.find(m);
  if (it == cache.end()) {
    // A seed of its own for each size makes the input independent of which test asks first.
    seedRandom(1000 + m);
    Reference r;
    r.x = randomSignal(m);
    r.forward = naiveDft(r.x, false);
    r.inverse = naiveDft(r.x, true);
    it = cache.emplace(m, std::move(r)).first;
  }
  return it->second;
}

// Room for m values in buffer, placed the given number of values past the
// start of a cache line: callers' buffers lie anywhere the heap puts them.
CComplex* placed(CComplexVector& buffer, size_t m, int offset) {
  // Eight spare values cover the way to the next line start, at most 3 values of 16 bytes, and an
  // offset of up to 3.
  buffer.assign(m + 8, CComplex(0.0, 0.0));
  const auto address = reinterpret_cast<uintptr_t>(buffer.data());
  // An address 48 bytes into a line gives (64 - 48) / 16 = 1 value to skip. The outer modulo turns
  // 64 into 0 when the buffer already starts on a line.
  return buffer.data() + (64 - address % 64) % 64 / sizeof(CComplex) + offset;
}

// Takes the length from the first vector, so the second must be at least as long.
double maxDiff(const CComplexVector& a, const CComplexVector& b) {
  double d = 0.0;
  for (size_t i = 0; i < a.size(); ++i) d = std::max(d, std::abs(a[i] - b[i]));
  return d;
}

}  // namespace

TEST(FFTTest, SizeIsTheNextPowerOfTwoAtLeastTwo) {
  for (auto [request, size] : {std::pair{1, 2}, {2, 2}, {0, 2}, {3, 4}, {1000, 1024}, {1024, 1024}})
    EXPECT_EQ(CFFT(request).getSize(), size) << request;
}

// Runs its tests once with wide vectors and once without. The switch outlives the test, so it is
// turned on again afterwards for the tests that follow.
class FFTPathTest : public testing::TestWithParam<bool> {
 protected:
  void SetUp() override { CFFT::allowWideVectors(GetParam()); }
  void TearDown() override { CFFT::allowWideVectors(true); }
};

INSTANTIATE_TEST_SUITE_P(VectorWidths, FFTPathTest, testing::Values(true, false),
                         [](const auto& info) { return info.param ? "Wide" : "Narrow"; });

TEST_P(FFTPathTest, EqualsThePlainDftForEveryPowerOfTwo) {
  // One object of the largest size serves the shorter lengths too.
  CFFT fft(16384);
  for (int m = 1; m <= 16384; m *= 2) {
    const Reference& ref = reference(m);
    const CComplexVector& x = ref.x;
    CComplexVector forward = x;
    ASSERT_EQ(fft.fft(forward), 1);
    // Looser than the bound for the way back, since the plain sums gather rounding errors over up
    // to 16384 terms.
    EXPECT_LT(maxDiff(forward, ref.forward), 1e-9) << m;
    CComplexVector backward = x;
    ASSERT_EQ(fft.ifft(backward), 1);
    EXPECT_LT(maxDiff(backward, ref.inverse), 1e-9) << m;
    // And back again.
    ASSERT_EQ(fft.ifft(forward), 1);
    EXPECT_LT(maxDiff(forward, x), 1e-12) << m;
  }
}

// The real transform: bins 0..m/2 of the plain DFT of real values, the
// same as fft() on them up to rounding, and nothing written past bin m/2.
TEST_P(FFTPathTest, RealTransformEqualsThePlainDftOfRealValues) {
  const CComplex sentinel(1234.5, -987.25);
  for (int n : {2, 8, 64, 4096, 16384}) {
    CFFT fft(n);
    for (int m = 2; m <= n; m *= 2) {
      seedRandom(2000 + m);
      CComplexVector x(m);
      for (auto& v : x) v = CComplex(2.0 * random01() - 1.0, 0.0);
      CComplexVector complexResult = x;
      ASSERT_EQ(fft.fft(complexResult), 1);
      // The plain DFT costs m * m steps, so above 1024 the complex transform, compared with the
      // plain one in its own test, takes its place.
      const CComplexVector plain = m <= 1024 ? naiveDft(x, false) : complexResult;
      // The m real values fill m / 2 complex ones, but the result has one bin more. The eight
      // values behind it are guards.
      CComplexVector packed(m / 2 + 1 + 8, sentinel);
      // Even samples go to the real parts and odd ones to the imaginary parts: x[0] and x[1] share
      // packed[0].
      for (int j = 0; j < m / 2; ++j) packed[j] = CComplex(x[2 * j].real(), x[2 * j + 1].real());
      ASSERT_EQ(fft.fftReal(packed.data(), m), 1);
      for (int k = 0; k <= m / 2; ++k) {
        ASSERT_LT(std::abs(packed[k] - plain[k]), 1e-9) << n << " " << m << " " << k;
        ASSERT_LT(std::abs(packed[k] - complexResult[k]), 1e-14) << n << " " << m << " " << k;
      }
      // Bin 0 and the Nyquist bin of real data have no imaginary part; exactly zero is asked for,
      // not just a small value.
      EXPECT_EQ(packed[0].imag(), 0.0);
      EXPECT_EQ(packed[m / 2].imag(), 0.0);
      for (int g = m / 2 + 1; g < m / 2 + 9; ++g) ASSERT_EQ(packed[g], sentinel) << n << " " << m;
    }
  }
  // A sine in bin 3 and the Nyquist alternation, exactly.
  CFFT fft(16);
  // Nine values each: 16 real samples in the first eight, and room for bins 0..8.
  CComplexVector sine(9), nyquist(9);
  for (int j = 0; j < 8; ++j) {
    sine[j] = CComplex(std::sin(2 * pi * 3 * 2 * j / 16), std::sin(2 * pi * 3 * (2 * j + 1) / 16));
    nyquist[j] = CComplex(1.0, -1.0);
  }
  ASSERT_EQ(fft.fftReal(sine.data(), 16), 1);
  ASSERT_EQ(fft.fftReal(nyquist.data(), 16), 1);
  for (int k = 0; k <= 8; ++k) {
    // A sine of amplitude 1 splits into -0.5i at bin 3 and +0.5i at bin 13; the real transform
    // does not return the latter.
    EXPECT_LT(std::abs(sine[k] - CComplex(0.0, k == 3 ? -0.5 : 0.0)), 1e-15) << k;
    EXPECT_EQ(nyquist[k], CComplex(k == 8 ? 1.0 : 0.0, 0.0)) << k;
  }
}

TEST(FFTTest, RealTransformRefusesBadLengths) {
  CFFT fft(64);
  // 6 and 3 are no powers of two and 128 exceeds the object. The refused call clears bins 0..m/2,
  // as many as a good one would fill, and leaves the next value alone.
  for (int m : {6, 3, 128}) {
    CComplexVector x(m / 2 + 2, CComplex(1, 1));
    EXPECT_EQ(fft.fftReal(x.data(), m), 0) << m;
    for (int k = 0; k <= m / 2; ++k) EXPECT_EQ(x[k], CComplex(0, 0)) << m;
    EXPECT_EQ(x[m / 2 + 1], CComplex(1, 1)) << m;
  }
  // Lengths below 2 are refused without writing anything, unlike the bad lengths above.
  CComplex untouched(5, 5);
  EXPECT_EQ(fft.fftReal(&untouched, 1), 0);
  EXPECT_EQ(fft.fftReal(&untouched, 0), 0);
  EXPECT_EQ(untouched, CComplex(5, 5));
}

TEST(FFTTest, TinyExactSignals) {
  CFFT fft(64);
  // A constant known at compile time, which is why the lambdas below can use it without capturing
  // it.
  const int m = 16;
  struct Case {
    const char* name;
    std::function<CComplex(int)> signal;
    std::function<CComplex(int)> spectrum;
  };
  // The expected spectra include the forward factor 1/m: a constant 1 gives 1 in bin 0, while a
  // single 1 among 16 values gives 1/16 in each bin.
  const Case cases[] = {
      {"DC", [](int) { return CComplex(1, 0); }, [](int k) { return CComplex(k == 0, 0); }},
      {"sine in bin 3", [](int j) { return CComplex(std::sin(2 * pi * 3 * j / m), 0); },
       [](int k) { return CComplex(0, k == 3 ? -0.5 : k == m - 3 ? 0.5 : 0.0); }},
      {"Nyquist", [](int j) { return CComplex(j % 2 ? -1 : 1, 0); },
       [](int k) { return CComplex(k == m / 2, 0); }},
      {"Dirac at 0", [](int j) { return CComplex(j == 0, 0); },
       [](int) { return CComplex(1.0 / m, 0); }},
      {"Dirac at 1", [](int j) { return CComplex(j == 1, 0); },
       [](int k) { return std::polar(1.0 / m, -2 * pi * k / m); }},
  };
  for (const Case& c : cases) {
    CComplexVector x(m), expected(m);
    for (int j = 0; j < m; ++j) {
      x[j] = c.signal(j);
      expected[j] = c.spectrum(j);
    }
    ASSERT_EQ(fft.fft(x), 1);
    EXPECT_LT(maxDiff(x, expected), 1e-15) << c.name;
  }

  // Compared exactly, since a quarter has an exact binary form.
  CComplexVector impulse{{1, 0}, {0, 0}, {0, 0}, {0, 0}};
  ASSERT_EQ(fft.fft(impulse), 1);
  EXPECT_EQ(impulse, CComplexVector(4, CComplex(0.25, 0)));
  ASSERT_EQ(fft.ifft(impulse), 1);
  EXPECT_EQ(impulse, (CComplexVector{{1, 0}, {0, 0}, {0, 0}, {0, 0}}));

  // A single value is its own transform.
  CComplexVector one{{3, -2}};
  EXPECT_EQ(fft.fft(one), 1);
  EXPECT_EQ(one[0], CComplex(3, -2));
}

// Also with the data at each place in a cache line, where the passes that
// meet the data mask off the parts of lines outside it.
TEST_P(FFTPathTest, WritesNothingOutsideTheData) {
  const CComplex sentinel(1234.5, -987.25);
  for (int n : {2, 4, 8, 32, 1024, 2048, 8192}) {
    CFFT fft(n);
    for (int m = 1; m <= n; m *= 2) {
      for (int offset = 0; offset < 4; ++offset) {
        const int guard = 64;
        CComplexVector buffer;
        CComplex* start = placed(buffer, m + 2 * guard, offset);
        // The fill comes after the placing, which zeroes the buffer. It does not reallocate, so
        // the start pointer stays valid.
        std::fill(buffer.begin(), buffer.end(), sentinel);
        CComplex* x = start + guard;
        for (int j = 0; j < m; ++j) x[j] = CComplex(j % 3, -j % 5);
        ASSERT_EQ(fft.fft(x, m), 1);
        ASSERT_EQ(fft.ifft(x, m), 1);
        // Scans the whole buffer, thus also the spare values that the alignment leaves at the two
        // ends.
        for (const CComplex* p = buffer.data(); p < buffer.data() + buffer.size(); ++p) {
          if (p < x || p >= x + m) {
            ASSERT_EQ(*p, sentinel) << n << " " << m << " " << offset;
          }
        }
        // The forward and inverse pass together must restore the input, which shows that the data
        // itself was really worked on.
        for (int j = 0; j < m; ++j) ASSERT_NEAR(x[j].real(), j % 3, 1e-12);
      }
    }
  }
}

// Larger transforms run in a cache-friendly order (paired passes, rows,
// rows of rows), on 512-bit vectors where the processor has them; it must
// give the bits of the plain order, forward and inverse, also when the
// object is larger than the transform, wherever in a cache line the data
// starts.
TEST(FFTTest, CacheFriendlyOrderGivesThePlainOrdersBits) {
  CFFT fft(1 << 18);
  for (bool widest : {true, false}) {
    CFFT::allow512BitVectors(widest);
    for (int m = 32; m <= (1 << 18); m *= 2) {
      seedRandom(7000 + m);
      const CComplexVector x = randomSignal(m);
      for (bool inverse : {false, true}) {
        CComplexVector plain = x;
        // The reference is made with blocking off but with the same vector setting, so the two
        // results differ only in the order of the work and the place of the data.
        CFFT::allowCacheBlocking(false);
        ASSERT_EQ(inverse ? fft.ifft(plain) : fft.fft(plain), 1);
        CFFT::allowCacheBlocking(true);
        for (int offset = 0; offset < 4; ++offset) {
          CComplexVector buffer;
          CComplex* blocked = placed(buffer, m, offset);
          std::copy(x.begin(), x.end(), blocked);
          ASSERT_EQ(inverse ? fft.ifft(blocked, m) : fft.fft(blocked, m), 1);
          // Compares bytes, because == would let 0.0 and -0.0 pass as equal.
          EXPECT_EQ(std::memcmp(blocked, plain.data(), sizeof(CComplex) * m), 0)
              << m << (inverse ? " inverse" : " forward") << (widest ? "" : " without 512 bits")
              << " at " << offset;
        }
      }
    }
  }
  CFFT::allow512BitVectors(true);
}

TEST(FFTTest, BadLengthsFailWithZeros) {
  CFFT fft(1024);
  // The first three are no powers of two, 2048 is larger than the object. Both directions return 0
  // and clear the data, so a caller that ignores the result gets silence instead of untransformed
  // input.
  for (int m : {6, 3, 1000, 2048}) {
    CComplexVector x(m, CComplex(1, 1));
    EXPECT_EQ(fft.fft(x), 0) << m;
    EXPECT_EQ(x, CComplexVector(m, CComplex(0, 0)));
    x.assign(m, CComplex(1, 1));
    EXPECT_EQ(fft.ifft(x), 0) << m;
    EXPECT_EQ(x, CComplexVector(m, CComplex(0, 0)));
  }
  CComplexVector empty;
  EXPECT_EQ(fft.fft(empty), 0);
}

TEST(FFTTest, ShortTransformOnALargeObjectEqualsASmallObject) {
  seedRandom(5);
  const CComplexVector x = randomSignal(8);
  CComplexVector a = x, b = x;
  CFFT large(1024), small(8);
  large.fft(a);
  small.fft(b);
  // Exact equality: the size of the object must not influence the values, not even by rounding.
  EXPECT_EQ(a, b);
}

TEST(FFTTest, ThreadsSharingOneObjectGetTheSameResults) {
  seedRandom(3);
  CFFT fft(4096);
  std::vector<CComplexVector> inputs;
  for (int i = 0; i < 16; ++i) inputs.push_back(randomSignal(i % 2 ? 4096 : 512));
  std::vector<CComplexVector> expected = inputs;
  // The expected spectra are made on one thread before the others start.
  for (auto& e : expected) fft.fft(e);

  std::vector<std::thread> threads;
  // A thread counts only in its own entry, so no lock is needed; the counts are read after the
  // join.
  std::vector<int> mismatches(8, 0);
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&, t] {
      for (int round = 0; round < 50; ++round) {
        for (size_t i = 0; i < inputs.size(); ++i) {
          // Copied because the transform works in place. Starting at t makes the threads work on
          // different inputs, and so on both lengths, at the same time.
          CComplexVector x = inputs[(i + t) % inputs.size()];
          fft.fft(x);
          if (x != expected[(i + t) % inputs.size()]) ++mismatches[t];
        }
      }
    });
  }
  for (auto& th : threads) th.join();
  for (int t = 0; t < 8; ++t) EXPECT_EQ(mismatches[t], 0) << t;
}

TEST(DoubleVectorTest, Windows) {
  CDoubleVector w;
  w.resize(5, WINDOW_RECTANGLE, 0.0);
  EXPECT_EQ(w.values(), std::vector<double>(5, 1.0));

  // The weights have mean 1: one step from the centre counts half, and 0.5, 1, 0.5 times 3/2 gives
  // 0.75, 1.5, 0.75.
  w.resize(3, WINDOW_EXPONENTIAL, 2.0);
  ASSERT_EQ(w.getCount(), 3);
  EXPECT_DOUBLE_EQ(w.get(0), 0.75);
  EXPECT_DOUBLE_EQ(w.get(1), 1.5);
  EXPECT_DOUBLE_EQ(w.get(2), 0.75);

  w.resize(1, WINDOW_GAUSS, 2.0);
  ASSERT_EQ(w.getCount(), 1);
  EXPECT_DOUBLE_EQ(w.get(0), 1.0);

  w.resize(4096, WINDOW_GAUSS, 2.0);
  EXPECT_NEAR(w.getMean(), 1.0, 1e-12);
  // The centre lies between 2047 and 2048, so value 2047 is only nearly the peak, hence the wide
  // tolerance.
  EXPECT_NEAR(w.get(0) / w.get(2047), std::exp(-2.0), 1e-3);
  EXPECT_DOUBLE_EQ(w.get(0), w.get(4095));

  // Linear: half width 2 samples around the centre of 5 values.
  w.resize(5, WINDOW_LINEAR, 2.0);
  // Distance 2 from the centre gives 0 and distance 1 gives 1 - 1/2.
  EXPECT_DOUBLE_EQ(w.get(0), 0.0);
  EXPECT_DOUBLE_EQ(w.get(1) / w.get(2), 0.5);

  w.resize(0, WINDOW_RECTANGLE, 0.0);
  EXPECT_EQ(w.getCount(), 0);
  // An unknown window type leaves the vector empty, and the mean of an empty one is 0.
  w.resize(4, 7, 1.0);
  EXPECT_EQ(w.getCount(), 0);
  EXPECT_EQ(w.getMean(), 0.0);

  EXPECT_EQ(filterWindowName(1), "Gauß");
  EXPECT_EQ(filterWindowName(3), "Exponentiell");
  EXPECT_EQ(filterWindowName(4), "");
}

TEST(DoubleVectorTest, NormalisingAndAccess) {
  CDoubleVector w;
  w.resize(4, WINDOW_RECTANGLE, 0.0);
  w.normalizeSum();
  EXPECT_DOUBLE_EQ(w.get(3), 0.25);
  // Reading outside the vector gives 0.0 at both ends.
  EXPECT_EQ(w.get(-1), 0.0);
  EXPECT_EQ(w.get(4), 0.0);
  w.scale(-2.0);
  // With a maximum of 0 there is nothing to divide by, so the values stay at 0.25 * -2 = -0.5.
  w.normalizeMax();  // all below 0: the maximum taken from 0.0 is 0
  EXPECT_DOUBLE_EQ(w.get(0), -0.5);
  w.scale(-1.0);
  w.normalizeMax();
  EXPECT_DOUBLE_EQ(w.get(2), 1.0);

  std::vector<double> out{9.0};
  CDoubleVector empty;
  // An empty vector leaves the target as it was instead of emptying it.
  empty.assignTo(out);
  EXPECT_EQ(out, std::vector<double>{9.0});
  w.assignTo(out);
  EXPECT_EQ(out.size(), 4u);
  empty.normalizeSum();
  empty.normalizeMax();
  EXPECT_EQ(empty.getCount(), 0);
}
