#include "audio/FFT.h"

#include "framework/NumericHelpers.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <numbers>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// The transform is a Stockham autosort FFT: radix-4 passes of falling span
// L = m, m/4, ... between the caller's data and the thread's scratch buffer,
// and a last twiddle-free pass (radix 4 or radix 2) that runs in place when
// the passes before it left the values in the data. The result comes out in
// natural order without a bit-reversal pass.

namespace {

#if defined(__SSE2__)

using Reg = __m128d;

inline Reg load(const CComplex* p) { return _mm_loadu_pd(reinterpret_cast<const double*>(p)); }
inline void store(CComplex* p, Reg v) { _mm_storeu_pd(reinterpret_cast<double*>(p), v); }
inline Reg add(Reg a, Reg b) { return _mm_add_pd(a, b); }
inline Reg sub(Reg a, Reg b) { return _mm_sub_pd(a, b); }
inline Reg scale(Reg a, double f) { return _mm_mul_pd(a, _mm_set1_pd(f)); }
inline Reg lowSign() { return _mm_set_pd(0.0, -0.0); }
inline Reg conj(Reg a) { return _mm_xor_pd(a, _mm_set_pd(-0.0, 0.0)); }
// (re, im) * -i = (im, -re)
inline Reg mulMinusI(Reg a) { return _mm_xor_pd(_mm_shuffle_pd(a, a, 1), _mm_set_pd(-0.0, 0.0)); }
// (re, im) * i = (-im, re)
inline Reg mulI(Reg a) { return _mm_xor_pd(_mm_shuffle_pd(a, a, 1), lowSign()); }

// A twiddle split for repeated use: (wr, wr) and (wi, wi).
struct Twiddle {
  Reg re, im;
};
template <bool conj>
inline Twiddle twiddle(const CComplex* w) {
  Reg v = load(w);
  Twiddle t{_mm_unpacklo_pd(v, v), _mm_unpackhi_pd(v, v)};
  if constexpr (conj) t.im = _mm_xor_pd(t.im, _mm_set1_pd(-0.0));
  return t;
}
// a * w = (ar wr - ai wi, ai wr + ar wi)
inline Reg mul(Reg a, const Twiddle& w) {
  Reg t = _mm_mul_pd(a, w.re);
  Reg u = _mm_mul_pd(_mm_shuffle_pd(a, a, 1), w.im);
  return _mm_add_pd(t, _mm_xor_pd(u, lowSign()));
}

#else

struct Reg {
  double re, im;
};
inline Reg load(const CComplex* p) { return {p->real(), p->imag()}; }
inline void store(CComplex* p, Reg v) { *p = CComplex(v.re, v.im); }
inline Reg add(Reg a, Reg b) { return {a.re + b.re, a.im + b.im}; }
inline Reg sub(Reg a, Reg b) { return {a.re - b.re, a.im - b.im}; }
inline Reg scale(Reg a, double f) { return {a.re * f, a.im * f}; }
inline Reg mulI(Reg a) { return {-a.im, a.re}; }
inline Reg conj(Reg a) { return {a.re, -a.im}; }
inline Reg mulMinusI(Reg a) { return {a.im, -a.re}; }
struct Twiddle {
  double re, im;
};
template <bool conj>
inline Twiddle twiddle(const CComplex* w) {
  return {w->real(), conj ? -w->imag() : w->imag()};
}
inline Reg mul(Reg a, const Twiddle& w) {
  return {a.re * w.re - a.im * w.im, a.im * w.re + a.re * w.im};
}

#endif

// The radix-4 butterfly: o0..o3 before their twiddles.
template <bool inverse>
inline void butterfly4(Reg a, Reg b, Reg c, Reg d, Reg& o0, Reg& o1, Reg& o2, Reg& o3) {
  const Reg apc = add(a, c);
  const Reg amc = sub(a, c);
  const Reg bpd = add(b, d);
  const Reg jbmd = mulI(sub(b, d));
  o0 = add(apc, bpd);
  o1 = inverse ? add(amc, jbmd) : sub(amc, jbmd);
  o2 = sub(apc, bpd);
  o3 = inverse ? sub(amc, jbmd) : add(amc, jbmd);
}

// One radix-4 pass of span L and stride s (L * s = m), from x to y.
template <bool inverse>
void pass4(const CComplex* x, CComplex* y, int L, int s, const CComplex* tw) {
  const int quarter = L / 4;
  const CComplex* tw1 = tw;
  const CComplex* tw2 = tw + quarter;
  const CComplex* tw3 = tw + 2 * quarter;
  const ptrdiff_t xs = ptrdiff_t(s) * quarter;
  for (int p = 0; p < quarter; ++p) {
    const Twiddle w1 = twiddle<inverse>(tw1 + p);
    const Twiddle w2 = twiddle<inverse>(tw2 + p);
    const Twiddle w3 = twiddle<inverse>(tw3 + p);
    const CComplex* xp = x + ptrdiff_t(s) * p;
    CComplex* yp = y + ptrdiff_t(s) * 4 * p;
    for (int q = 0; q < s; ++q) {
      Reg o0, o1, o2, o3;
      butterfly4<inverse>(load(xp + q), load(xp + q + xs), load(xp + q + 2 * xs),
                          load(xp + q + 3 * xs), o0, o1, o2, o3);
      store(yp + q, o0);
      store(yp + q + s, mul(o1, w1));
      store(yp + q + 2 * s, mul(o2, w2));
      store(yp + q + 3 * s, mul(o3, w3));
    }
  }
}

// The last radix-4 pass (span 4, stride m/4, all twiddles 1), scaled by f.
// Each output takes the place of its inputs, so x may equal y.
template <bool inverse>
void lastPass4(const CComplex* x, CComplex* y, int s, double f) {
  for (int q = 0; q < s; ++q) {
    Reg o0, o1, o2, o3;
    butterfly4<inverse>(load(x + q), load(x + q + s), load(x + q + 2 * s), load(x + q + 3 * s),
                        o0, o1, o2, o3);
    store(y + q, scale(o0, f));
    store(y + q + s, scale(o1, f));
    store(y + q + 2 * s, scale(o2, f));
    store(y + q + 3 * s, scale(o3, f));
  }
}

// The last radix-2 pass (span 2, stride m/2), scaled by f; x may equal y.
void lastPass2(const CComplex* x, CComplex* y, int s, double f) {
  for (int q = 0; q < s; ++q) {
    const Reg a = load(x + q);
    const Reg b = load(x + q + s);
    store(y + q, scale(add(a, b), f));
    store(y + q + s, scale(sub(a, b), f));
  }
}

#if defined(__x86_64__) && defined(__GNUC__)
#define QS_FFT_AVX 1
#include <immintrin.h>

// The same passes on two complex values per register, for processors with
// AVX2 and FMA (chosen at run time; the build targets plain x86-64).
namespace avx {

#define QS_AVX __attribute__((target("avx2,fma"))) inline

using V = __m256d;
QS_AVX V load2(const CComplex* p) { return _mm256_loadu_pd(reinterpret_cast<const double*>(p)); }
QS_AVX void store2(CComplex* p, V v) { _mm256_storeu_pd(reinterpret_cast<double*>(p), v); }
QS_AVX V evenSign() { return _mm256_set_pd(0.0, -0.0, 0.0, -0.0); }
QS_AVX V mulI(V a) { return _mm256_xor_pd(_mm256_permute_pd(a, 0b0101), evenSign()); }
struct Tw {
  V re, im;
};
// Twiddles w[0] and w[1] split: the real parts by a duplicating load
// (no shuffle unit), the imaginary ones by one shuffle.
template <bool conj>
QS_AVX Tw twPair(const CComplex* w) {
  const double* d = reinterpret_cast<const double*>(w);
  const V v = _mm256_loadu_pd(d);
  Tw t{_mm256_movedup_pd(v), _mm256_permute_pd(v, 0b1111)};
  if constexpr (conj) t.im = _mm256_xor_pd(t.im, _mm256_set1_pd(-0.0));
  return t;
}
// Twiddle w[0] in both halves.
template <bool conj>
QS_AVX Tw twOne(const CComplex* w) {
  const double* d = reinterpret_cast<const double*>(w);
  Tw t{_mm256_broadcast_sd(d), _mm256_broadcast_sd(d + 1)};
  if constexpr (conj) t.im = _mm256_xor_pd(t.im, _mm256_set1_pd(-0.0));
  return t;
}
QS_AVX V mul(V a, const Tw& w) {
  return _mm256_fmaddsub_pd(a, w.re, _mm256_mul_pd(_mm256_permute_pd(a, 0b0101), w.im));
}

template <bool inverse>
QS_AVX void butterfly(V a, V b, V c, V d, V& o0, V& o1, V& o2, V& o3) {
  const V apc = _mm256_add_pd(a, c);
  const V amc = _mm256_sub_pd(a, c);
  const V bpd = _mm256_add_pd(b, d);
  const V jbmd = mulI(_mm256_sub_pd(b, d));
  o0 = _mm256_add_pd(apc, bpd);
  o1 = inverse ? _mm256_add_pd(amc, jbmd) : _mm256_sub_pd(amc, jbmd);
  o2 = _mm256_sub_pd(apc, bpd);
  o3 = inverse ? _mm256_sub_pd(amc, jbmd) : _mm256_add_pd(amc, jbmd);
}

// A radix-4 pass with stride s >= 2: two neighbouring q at a time.
template <bool inverse>
__attribute__((target("avx2,fma"))) void pass4(const CComplex* x, CComplex* y, int L, int s,
                                               const CComplex* tw) {
  const int quarter = L / 4;
  const ptrdiff_t xs = ptrdiff_t(s) * quarter;
  for (int p = 0; p < quarter; ++p) {
    const Tw w1 = twOne<inverse>(tw + p);
    const Tw w2 = twOne<inverse>(tw + quarter + p);
    const Tw w3 = twOne<inverse>(tw + 2 * quarter + p);
    const CComplex* xp = x + ptrdiff_t(s) * p;
    CComplex* yp = y + ptrdiff_t(s) * 4 * p;
    for (int q = 0; q < s; q += 2) {
      V o0, o1, o2, o3;
      butterfly<inverse>(load2(xp + q), load2(xp + q + xs), load2(xp + q + 2 * xs),
                         load2(xp + q + 3 * xs), o0, o1, o2, o3);
      store2(yp + q, o0);
      store2(yp + q + s, mul(o1, w1));
      store2(yp + q + 2 * s, mul(o2, w2));
      store2(yp + q + 3 * s, mul(o3, w3));
    }
  }
}

// The first pass (stride 1): two neighbouring p at a time, outputs interleaved.
template <bool inverse>
__attribute__((target("avx2,fma"))) void pass4First(const CComplex* x, CComplex* y, int L,
                                                    const CComplex* tw) {
  const int quarter = L / 4;
  for (int p = 0; p < quarter; p += 2) {
    const Tw w1 = twPair<inverse>(tw + p);
    const Tw w2 = twPair<inverse>(tw + quarter + p);
    const Tw w3 = twPair<inverse>(tw + 2 * quarter + p);
    V o0, o1, o2, o3;
    butterfly<inverse>(load2(x + p), load2(x + p + quarter), load2(x + p + 2 * quarter),
                       load2(x + p + 3 * quarter), o0, o1, o2, o3);
    o1 = mul(o1, w1);
    o2 = mul(o2, w2);
    o3 = mul(o3, w3);
    CComplex* yp = y + 4 * p;
    store2(yp, _mm256_permute2f128_pd(o0, o1, 0x20));
    store2(yp + 2, _mm256_permute2f128_pd(o2, o3, 0x20));
    store2(yp + 4, _mm256_permute2f128_pd(o0, o1, 0x31));
    store2(yp + 6, _mm256_permute2f128_pd(o2, o3, 0x31));
  }
}

template <bool inverse>
__attribute__((target("avx2,fma"))) void lastPass4(const CComplex* x, CComplex* y, int s,
                                                   double f) {
  const V fv = _mm256_set1_pd(f);
  for (int q = 0; q < s; q += 2) {
    V o0, o1, o2, o3;
    butterfly<inverse>(load2(x + q), load2(x + q + s), load2(x + q + 2 * s), load2(x + q + 3 * s),
                       o0, o1, o2, o3);
    store2(y + q, _mm256_mul_pd(o0, fv));
    store2(y + q + s, _mm256_mul_pd(o1, fv));
    store2(y + q + 2 * s, _mm256_mul_pd(o2, fv));
    store2(y + q + 3 * s, _mm256_mul_pd(o3, fv));
  }
}

__attribute__((target("avx2,fma"))) inline void lastPass2(const CComplex* x, CComplex* y, int s,
                                                          double f) {
  const V fv = _mm256_set1_pd(f);
  for (int q = 0; q < s; q += 2) {
    const V a = load2(x + q);
    const V b = load2(x + q + s);
    store2(y + q, _mm256_mul_pd(_mm256_add_pd(a, b), fv));
    store2(y + q + s, _mm256_mul_pd(_mm256_sub_pd(a, b), fv));
  }
}

// The last radix-4 pass of span 8 (stride s) and the radix-2 pass after it,
// in one sweep: the same operations as the two passes, without the round
// trip of all values through memory between them. Reads and writes the
// indices q + s*{0..7} of one q together, so x may equal y; s >= 2.
template <bool inverse>
__attribute__((target("avx2,fma"))) void lastPass8(const CComplex* x, CComplex* y, int s,
                                                   const CComplex* tw, double f) {
  const Tw w01 = twOne<inverse>(tw);
  const Tw w11 = twOne<inverse>(tw + 1);
  const Tw w02 = twOne<inverse>(tw + 2);
  const Tw w12 = twOne<inverse>(tw + 3);
  const Tw w03 = twOne<inverse>(tw + 4);
  const Tw w13 = twOne<inverse>(tw + 5);
  const V fv = _mm256_set1_pd(f);
  const ptrdiff_t xs = 2 * ptrdiff_t(s);
  for (int q = 0; q < s; q += 2) {
    const CComplex* x0 = x + q;
    const CComplex* x1 = x + q + s;
    V a0, a1, a2, a3, b0, b1, b2, b3;
    butterfly<inverse>(load2(x0), load2(x0 + xs), load2(x0 + 2 * xs), load2(x0 + 3 * xs), a0, a1,
                       a2, a3);
    butterfly<inverse>(load2(x1), load2(x1 + xs), load2(x1 + 2 * xs), load2(x1 + 3 * xs), b0, b1,
                       b2, b3);
    a1 = mul(a1, w01);
    a2 = mul(a2, w02);
    a3 = mul(a3, w03);
    b1 = mul(b1, w11);
    b2 = mul(b2, w12);
    b3 = mul(b3, w13);
    CComplex* yq = y + q;
    const ptrdiff_t h = 4 * ptrdiff_t(s);
    store2(yq, _mm256_mul_pd(_mm256_add_pd(a0, b0), fv));
    store2(yq + h, _mm256_mul_pd(_mm256_sub_pd(a0, b0), fv));
    store2(yq + s, _mm256_mul_pd(_mm256_add_pd(a1, b1), fv));
    store2(yq + h + s, _mm256_mul_pd(_mm256_sub_pd(a1, b1), fv));
    store2(yq + 2 * s, _mm256_mul_pd(_mm256_add_pd(a2, b2), fv));
    store2(yq + h + 2 * s, _mm256_mul_pd(_mm256_sub_pd(a2, b2), fv));
    store2(yq + 3 * s, _mm256_mul_pd(_mm256_add_pd(a3, b3), fv));
    store2(yq + h + 3 * s, _mm256_mul_pd(_mm256_sub_pd(a3, b3), fv));
  }
}

// The first pass (span m, stride 1) with its four outputs of group p put
// into four rows: y[k pitch + p]. Row k then holds, in order, the values
// that the plain order's later passes transform as the k-th of four
// interleaved transforms.
template <bool inverse>
__attribute__((target("avx2,fma"))) void pass4Rows(const CComplex* x, CComplex* y,
                                                   ptrdiff_t pitch, int L, const CComplex* tw) {
  const int quarter = L / 4;
  for (int p = 0; p < quarter; p += 2) {
    if (p % 4 == 0 && p + 32 < quarter) {
      for (int j = 0; j < 4; ++j) {
        _mm_prefetch(reinterpret_cast<const char*>(x + p + j * quarter + 32), _MM_HINT_T0);
        _mm_prefetch(reinterpret_cast<const char*>(y + p + j * pitch + 32), _MM_HINT_ET0);
      }
    }
    const Tw w1 = twPair<inverse>(tw + p);
    const Tw w2 = twPair<inverse>(tw + quarter + p);
    const Tw w3 = twPair<inverse>(tw + 2 * quarter + p);
    V o0, o1, o2, o3;
    butterfly<inverse>(load2(x + p), load2(x + p + quarter), load2(x + p + 2 * quarter),
                       load2(x + p + 3 * quarter), o0, o1, o2, o3);
    store2(y + p, o0);
    store2(y + pitch + p, mul(o1, w1));
    store2(y + 2 * pitch + p, mul(o2, w2));
    store2(y + 3 * pitch + p, mul(o3, w3));
  }
}

// The first two passes (spans L and L/4, stride 1) with the sixteen outputs
// of group p put into sixteen rows: y[(k + 4 k') pitch + p]; the operations
// of pass16First. Two neighbouring p at a time.
template <bool inverse>
__attribute__((target("avx2,fma"))) void pass16Rows(const CComplex* x, CComplex* y,
                                                    ptrdiff_t pitch, int L, const CComplex* ft) {
  const int quarter = L / 4;
  const int sixteenth = L / 16;
  for (int p = 0; p < sixteenth; p += 2) {
    if (p % 4 == 0 && p + 32 < sixteenth) {
      for (int j = 0; j < 16; ++j)
        _mm_prefetch(reinterpret_cast<const char*>(x + p + j * sixteenth + 32), _MM_HINT_T0);
    }
    const CComplex* t = ft + 15 * (p & ~3) + (p & 2);  // this pair's twiddles, four apart
    V a[4][4];
    #pragma GCC unroll 4
    for (int j2 = 0; j2 < 4; ++j2) {
      const CComplex* xq = x + p + sixteenth * j2;
      butterfly<inverse>(load2(xq), load2(xq + quarter), load2(xq + 2 * quarter),
                         load2(xq + 3 * quarter), a[j2][0], a[j2][1], a[j2][2], a[j2][3]);
      #pragma GCC unroll 4
      for (int k = 1; k < 4; ++k) a[j2][k] = mul(a[j2][k], twPair<inverse>(t + 4 * (3 * j2 + k - 1)));
    }
    #pragma GCC unroll 4
    for (int k = 0; k < 4; ++k) {
      V b[4];
      butterfly<inverse>(a[0][k], a[1][k], a[2][k], a[3][k], b[0], b[1], b[2], b[3]);
      store2(y + k * pitch + p, b[0]);
      #pragma GCC unroll 4
      for (int k2 = 1; k2 < 4; ++k2)
        store2(y + (k + 4 * k2) * pitch + p, mul(b[k2], twPair<inverse>(t + 48 + 4 * (k2 - 1))));
    }
  }
}

// Value r < count of the four rows at row + pitch b goes to
// out[b + stride r]: one whole cache line per r.
__attribute__((target("avx2,fma"))) inline void interleave4(const CComplex* row, ptrdiff_t pitch,
                                                            int count, CComplex* out,
                                                            ptrdiff_t stride) {
  for (int r = 0; r < count; r += 2) {
    const CComplex* x = row + r;
    const V v0 = load2(x);
    const V v1 = load2(x + pitch);
    const V v2 = load2(x + 2 * pitch);
    const V v3 = load2(x + 3 * pitch);
    CComplex* y = out + stride * r;
    store2(y, _mm256_permute2f128_pd(v0, v1, 0x20));
    store2(y + 2, _mm256_permute2f128_pd(v2, v3, 0x20));
    store2(y + stride, _mm256_permute2f128_pd(v0, v1, 0x31));
    store2(y + stride + 2, _mm256_permute2f128_pd(v2, v3, 0x31));
  }
}

// Two radix-4 passes in one sweep: span L and stride s (L >= 16), then span
// L/4 and stride 4s, with the same operations in the same order as pass4 on
// each, so the same bits; the sixteen values of one group stay in registers
// between the two. tw and tw4 are the twiddle tables of spans L and L/4.
// Two neighbouring q at a time; s >= 2.
template <bool inverse>
__attribute__((target("avx2,fma"))) void pass16(const CComplex* x, CComplex* y, int L, int s,
                                                const CComplex* tw, const CComplex* tw4) {
  const int quarter = L / 4;
  const int sixteenth = L / 16;
  const ptrdiff_t xs = ptrdiff_t(s) * sixteenth;  // step of the second stage's inputs
  for (int p = 0; p < sixteenth; ++p) {
    // First-stage twiddles of the four groups (p + sixteenth j2), second-stage ones of p.
    Tw w[4][3];
    #pragma GCC unroll 4
    for (int j2 = 0; j2 < 4; ++j2)
      #pragma GCC unroll 4
      for (int k = 0; k < 3; ++k) w[j2][k] = twOne<inverse>(tw + k * quarter + p + sixteenth * j2);
    Tw v[3];
    #pragma GCC unroll 4
    for (int k = 0; k < 3; ++k) v[k] = twOne<inverse>(tw4 + k * sixteenth + p);
    const CComplex* xp = x + ptrdiff_t(s) * p;
    CComplex* yp = y + ptrdiff_t(s) * 16 * p;
    for (int q = 0; q < s; q += 2) {
      V a[4][4];
      #pragma GCC unroll 4
      for (int j2 = 0; j2 < 4; ++j2) {
        const CComplex* xq = xp + q + xs * j2;
        butterfly<inverse>(load2(xq), load2(xq + 4 * xs), load2(xq + 8 * xs), load2(xq + 12 * xs),
                           a[j2][0], a[j2][1], a[j2][2], a[j2][3]);
        #pragma GCC unroll 4
        for (int k = 1; k < 4; ++k) a[j2][k] = mul(a[j2][k], w[j2][k - 1]);
      }
      #pragma GCC unroll 4
      for (int k = 0; k < 4; ++k) {
        V o0, o1, o2, o3;
        butterfly<inverse>(a[0][k], a[1][k], a[2][k], a[3][k], o0, o1, o2, o3);
        CComplex* yq = yp + q + ptrdiff_t(s) * k;
        store2(yq, o0);
        store2(yq + 4 * s, mul(o1, v[0]));
        store2(yq + 8 * s, mul(o2, v[1]));
        store2(yq + 12 * s, mul(o3, v[2]));
      }
    }
  }
}

// pass16 with stride 1 (the first passes): two neighbouring p at a time,
// outputs interleaved as in pass4First; L >= 32.
template <bool inverse>
__attribute__((target("avx2,fma"))) void pass16First(const CComplex* x, CComplex* y, int L,
                                                     const CComplex* ft) {
  const int quarter = L / 4;
  const int sixteenth = L / 16;
  for (int p = 0; p < sixteenth; p += 2) {
    const CComplex* t = ft + 15 * (p & ~3) + (p & 2);  // this pair's twiddles, four apart
    V a[4][4];
    #pragma GCC unroll 4
    for (int j2 = 0; j2 < 4; ++j2) {
      const CComplex* xq = x + p + sixteenth * j2;
      butterfly<inverse>(load2(xq), load2(xq + quarter), load2(xq + 2 * quarter),
                         load2(xq + 3 * quarter), a[j2][0], a[j2][1], a[j2][2], a[j2][3]);
      #pragma GCC unroll 4
      for (int k = 1; k < 4; ++k) a[j2][k] = mul(a[j2][k], twPair<inverse>(t + 4 * (3 * j2 + k - 1)));
    }
    V b[4][4];  // [k][k']
    #pragma GCC unroll 4
    for (int k = 0; k < 4; ++k) {
      butterfly<inverse>(a[0][k], a[1][k], a[2][k], a[3][k], b[k][0], b[k][1], b[k][2], b[k][3]);
      #pragma GCC unroll 4
      for (int k2 = 1; k2 < 4; ++k2)
        b[k][k2] = mul(b[k][k2], twPair<inverse>(t + 48 + 4 * (k2 - 1)));
    }
    // Output k + 4 k' of group p at 16 p.
    CComplex* y0 = y + 16 * ptrdiff_t(p);
    #pragma GCC unroll 4
    for (int k2 = 0; k2 < 4; ++k2)
      #pragma GCC unroll 4
      for (int k = 0; k < 4; k += 2) {
        store2(y0 + 4 * k2 + k, _mm256_permute2f128_pd(b[k][k2], b[k + 1][k2], 0x20));
        store2(y0 + 16 + 4 * k2 + k, _mm256_permute2f128_pd(b[k][k2], b[k + 1][k2], 0x31));
      }
  }
}

// The separating pass of fftReal for k = 1.. while the pairs (k, k+1) and
// (h-k-1, h-k) stay apart, two k at a time with the 128-bit pass's
// operations (no fused multiply-add: the same bits). w(k) is twiddle k
// stride. Returns the first k left.
__attribute__((target("avx2"))) int separateReal(CComplex* data, int h, const CComplex* w,
                                                 int stride) {
  const V conjSign = _mm256_set_pd(-0.0, 0.0, -0.0, 0.0);
  const V lowSign = _mm256_set_pd(0.0, -0.0, 0.0, -0.0);
  const V quarter = _mm256_set1_pd(0.25);
  int k = 1;
  for (; 2 * k + 2 < h; k += 2) {
    const int j = h - k;  // the pair (j-1, j), turned to (j, j-1)
    const V zk = _mm256_loadu_pd(reinterpret_cast<const double*>(data + k));
    const V zjRaw = _mm256_loadu_pd(reinterpret_cast<const double*>(data + j - 1));
    const V zj = _mm256_xor_pd(_mm256_permute2f128_pd(zjRaw, zjRaw, 1), conjSign);
    const V a = _mm256_add_pd(zk, zj);
    const V d = _mm256_sub_pd(zk, zj);
    const V b = _mm256_xor_pd(_mm256_permute_pd(d, 0b0101), conjSign);  // d * -i
    const V tw = stride == 1 ? _mm256_loadu_pd(reinterpret_cast<const double*>(w + k))
                             : _mm256_set_m128d(_mm_loadu_pd(reinterpret_cast<const double*>(w + (k + 1) * stride)),
                                                _mm_loadu_pd(reinterpret_cast<const double*>(w + k * stride)));
    const V t = _mm256_add_pd(
        _mm256_mul_pd(b, _mm256_permute_pd(tw, 0b0000)),
        _mm256_xor_pd(_mm256_mul_pd(_mm256_permute_pd(b, 0b0101), _mm256_permute_pd(tw, 0b1111)),
                      lowSign));
    _mm256_storeu_pd(reinterpret_cast<double*>(data + k), _mm256_mul_pd(_mm256_add_pd(a, t), quarter));
    const V xj = _mm256_xor_pd(_mm256_mul_pd(_mm256_sub_pd(a, t), quarter), conjSign);
    _mm256_storeu_pd(reinterpret_cast<double*>(data + j - 1), _mm256_permute2f128_pd(xj, xj, 1));
  }
  return k;
}

#undef QS_AVX

bool supported() {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
}

}  // namespace avx

// The passes of runAvx on four complex values per register, for processors
// with 512-bit vectors: per value the same operations, so the same bits.
// (GCC 12 takes the intrinsics' undefined masked-off inputs for unset values.)
#pragma GCC diagnostic push
#ifndef __clang__
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#pragma GCC diagnostic ignored "-Wuninitialized"
namespace avx512 {

#define QS_Z __attribute__((target("avx512f,avx512dq,fma"))) inline
#define QS_ZF __attribute__((target("avx512f,avx512dq,fma")))

using Z = __m512d;
QS_Z Z load4(const CComplex* p) { return _mm512_loadu_pd(reinterpret_cast<const double*>(p)); }
QS_Z void store4(CComplex* p, Z v) { _mm512_storeu_pd(reinterpret_cast<double*>(p), v); }
QS_Z Z mulI(Z a) {
  const Z evenSign = _mm512_set_pd(0.0, -0.0, 0.0, -0.0, 0.0, -0.0, 0.0, -0.0);
  return _mm512_xor_pd(_mm512_permute_pd(a, 0x55), evenSign);
}
struct Tw {
  Z re, im;
};
template <bool conj>
QS_Z Tw conjugated(Tw t) {
  if constexpr (conj) t.im = _mm512_xor_pd(t.im, _mm512_set1_pd(-0.0));
  return t;
}
// Twiddle w[0] in all four places.
template <bool conj>
QS_Z Tw twOne(const CComplex* w) {
  const double* d = reinterpret_cast<const double*>(w);
  return conjugated<conj>(Tw{_mm512_set1_pd(d[0]), _mm512_set1_pd(d[1])});
}
// Twiddles w[0..3].
template <bool conj>
QS_Z Tw twQuad(const CComplex* w) {
  const Z v = load4(w);
  return conjugated<conj>(Tw{_mm512_movedup_pd(v), _mm512_permute_pd(v, 0xff)});
}
QS_Z Z mul(Z a, const Tw& w) {
  return _mm512_fmaddsub_pd(a, w.re, _mm512_mul_pd(_mm512_permute_pd(a, 0x55), w.im));
}

template <bool inverse>
QS_Z void butterfly(Z a, Z b, Z c, Z d, Z& o0, Z& o1, Z& o2, Z& o3) {
  const Z apc = _mm512_add_pd(a, c);
  const Z amc = _mm512_sub_pd(a, c);
  const Z bpd = _mm512_add_pd(b, d);
  const Z jbmd = mulI(_mm512_sub_pd(b, d));
  o0 = _mm512_add_pd(apc, bpd);
  o1 = inverse ? _mm512_add_pd(amc, jbmd) : _mm512_sub_pd(amc, jbmd);
  o2 = _mm512_sub_pd(apc, bpd);
  o3 = inverse ? _mm512_sub_pd(amc, jbmd) : _mm512_add_pd(amc, jbmd);
}

// avx::pass16 four q at a time; s >= 4.
template <bool inverse>
QS_ZF void pass16(const CComplex* x, CComplex* y, int L, int s, const CComplex* tw,
                  const CComplex* tw4) {
  const int quarter = L / 4;
  const int sixteenth = L / 16;
  const ptrdiff_t xs = ptrdiff_t(s) * sixteenth;
  for (int p = 0; p < sixteenth; ++p) {
    Tw w[4][3];
    #pragma GCC unroll 4
    for (int j2 = 0; j2 < 4; ++j2)
      #pragma GCC unroll 4
      for (int k = 0; k < 3; ++k) w[j2][k] = twOne<inverse>(tw + k * quarter + p + sixteenth * j2);
    Tw v[3];
    #pragma GCC unroll 4
    for (int k = 0; k < 3; ++k) v[k] = twOne<inverse>(tw4 + k * sixteenth + p);
    const CComplex* xp = x + ptrdiff_t(s) * p;
    CComplex* yp = y + ptrdiff_t(s) * 16 * p;
    for (int q = 0; q < s; q += 4) {
      Z a[4][4];
      #pragma GCC unroll 4
      for (int j2 = 0; j2 < 4; ++j2) {
        const CComplex* xq = xp + q + xs * j2;
        butterfly<inverse>(load4(xq), load4(xq + 4 * xs), load4(xq + 8 * xs), load4(xq + 12 * xs),
                           a[j2][0], a[j2][1], a[j2][2], a[j2][3]);
        #pragma GCC unroll 4
        for (int k = 1; k < 4; ++k) a[j2][k] = mul(a[j2][k], w[j2][k - 1]);
      }
      #pragma GCC unroll 4
      for (int k = 0; k < 4; ++k) {
        Z o0, o1, o2, o3;
        butterfly<inverse>(a[0][k], a[1][k], a[2][k], a[3][k], o0, o1, o2, o3);
        CComplex* yq = yp + q + ptrdiff_t(s) * k;
        store4(yq, o0);
        store4(yq + 4 * s, mul(o1, v[0]));
        store4(yq + 8 * s, mul(o2, v[1]));
        store4(yq + 12 * s, mul(o3, v[2]));
      }
    }
  }
}

// avx::pass16First four p at a time; L >= 64, ft the pass's twiddle stream.
template <bool inverse>
QS_ZF void pass16First(const CComplex* x, CComplex* y, int L, const CComplex* ft) {
  const int quarter = L / 4;
  const int sixteenth = L / 16;
  for (int p = 0; p < sixteenth; p += 4) {
    const CComplex* t = ft + 15 * p;
    Z a[4][4];
    #pragma GCC unroll 4
    for (int j2 = 0; j2 < 4; ++j2) {
      const CComplex* xq = x + p + sixteenth * j2;
      butterfly<inverse>(load4(xq), load4(xq + quarter), load4(xq + 2 * quarter),
                         load4(xq + 3 * quarter), a[j2][0], a[j2][1], a[j2][2], a[j2][3]);
      #pragma GCC unroll 4
      for (int k = 1; k < 4; ++k) a[j2][k] = mul(a[j2][k], twQuad<inverse>(t + 4 * (3 * j2 + k - 1)));
    }
    CComplex* y0 = y + 16 * ptrdiff_t(p);
    #pragma GCC unroll 4
    for (int k = 0; k < 4; ++k) {
      Z b[4];
      butterfly<inverse>(a[0][k], a[1][k], a[2][k], a[3][k], b[0], b[1], b[2], b[3]);
      #pragma GCC unroll 4
      for (int k2 = 1; k2 < 4; ++k2) b[k2] = mul(b[k2], twQuad<inverse>(t + 48 + 4 * (k2 - 1)));
      // a[.][k] is free now: keep b there, output k + 4 k' of group p at 16 p.
      #pragma GCC unroll 4
      for (int k2 = 0; k2 < 4; ++k2) a[k2][k] = b[k2];
    }
    // a[k'][k] holds p..p+3; value k + 4 k' of group p + i goes to y0[16 i + 4 k' + k].
    #pragma GCC unroll 4
    for (int k2 = 0; k2 < 4; ++k2) {
      const Z t0 = _mm512_shuffle_f64x2(a[k2][0], a[k2][1], 0x44);
      const Z t1 = _mm512_shuffle_f64x2(a[k2][0], a[k2][1], 0xee);
      const Z t2 = _mm512_shuffle_f64x2(a[k2][2], a[k2][3], 0x44);
      const Z t3 = _mm512_shuffle_f64x2(a[k2][2], a[k2][3], 0xee);
      store4(y0 + 4 * k2, _mm512_shuffle_f64x2(t0, t2, 0x88));
      store4(y0 + 16 + 4 * k2, _mm512_shuffle_f64x2(t0, t2, 0xdd));
      store4(y0 + 32 + 4 * k2, _mm512_shuffle_f64x2(t1, t3, 0x88));
      store4(y0 + 48 + 4 * k2, _mm512_shuffle_f64x2(t1, t3, 0xdd));
    }
  }
}

// avx::lastPass4 four q at a time; s >= 4.
template <bool inverse>
QS_ZF void lastPass4(const CComplex* x, CComplex* y, int s, double f) {
  const Z fv = _mm512_set1_pd(f);
  for (int q = 0; q < s; q += 4) {
    Z o0, o1, o2, o3;
    butterfly<inverse>(load4(x + q), load4(x + q + s), load4(x + q + 2 * s), load4(x + q + 3 * s),
                       o0, o1, o2, o3);
    store4(y + q, _mm512_mul_pd(o0, fv));
    store4(y + q + s, _mm512_mul_pd(o1, fv));
    store4(y + q + 2 * s, _mm512_mul_pd(o2, fv));
    store4(y + q + 3 * s, _mm512_mul_pd(o3, fv));
  }
}

// avx::lastPass8 four q at a time; s >= 4.
template <bool inverse>
QS_ZF void lastPass8(const CComplex* x, CComplex* y, int s, const CComplex* tw, double f) {
  const Tw w01 = twOne<inverse>(tw);
  const Tw w11 = twOne<inverse>(tw + 1);
  const Tw w02 = twOne<inverse>(tw + 2);
  const Tw w12 = twOne<inverse>(tw + 3);
  const Tw w03 = twOne<inverse>(tw + 4);
  const Tw w13 = twOne<inverse>(tw + 5);
  const Z fv = _mm512_set1_pd(f);
  const ptrdiff_t xs = 2 * ptrdiff_t(s);
  for (int q = 0; q < s; q += 4) {
    const CComplex* x0 = x + q;
    const CComplex* x1 = x + q + s;
    Z a0, a1, a2, a3, b0, b1, b2, b3;
    butterfly<inverse>(load4(x0), load4(x0 + xs), load4(x0 + 2 * xs), load4(x0 + 3 * xs), a0, a1,
                       a2, a3);
    butterfly<inverse>(load4(x1), load4(x1 + xs), load4(x1 + 2 * xs), load4(x1 + 3 * xs), b0, b1,
                       b2, b3);
    a1 = mul(a1, w01);
    a2 = mul(a2, w02);
    a3 = mul(a3, w03);
    b1 = mul(b1, w11);
    b2 = mul(b2, w12);
    b3 = mul(b3, w13);
    CComplex* yq = y + q;
    const ptrdiff_t h = 4 * ptrdiff_t(s);
    store4(yq, _mm512_mul_pd(_mm512_add_pd(a0, b0), fv));
    store4(yq + h, _mm512_mul_pd(_mm512_sub_pd(a0, b0), fv));
    store4(yq + s, _mm512_mul_pd(_mm512_add_pd(a1, b1), fv));
    store4(yq + h + s, _mm512_mul_pd(_mm512_sub_pd(a1, b1), fv));
    store4(yq + 2 * s, _mm512_mul_pd(_mm512_add_pd(a2, b2), fv));
    store4(yq + h + 2 * s, _mm512_mul_pd(_mm512_sub_pd(a2, b2), fv));
    store4(yq + 3 * s, _mm512_mul_pd(_mm512_add_pd(a3, b3), fv));
    store4(yq + h + 3 * s, _mm512_mul_pd(_mm512_sub_pd(a3, b3), fv));
  }
}

template <bool inverse>
QS_ZF void pass4RowsShifted(const CComplex* x, CComplex* y, ptrdiff_t pitch, int L,
                            const CComplex* tw, int shift);

// avx::pass4Rows four p at a time.
template <bool inverse>
QS_ZF void pass4Rows(const CComplex* x, CComplex* y, ptrdiff_t pitch, int L, const CComplex* tw) {
  const int quarter = L / 4;
  const int shift = int(reinterpret_cast<uintptr_t>(x) % 64 / sizeof(double));
  if (shift != 0 && reinterpret_cast<uintptr_t>(x) % 16 == 0) {
    pass4RowsShifted<inverse>(x, y, pitch, L, tw, shift);
    return;
  }
  for (int p = 0; p < quarter; p += 4) {
    if (p + 32 < quarter) {
      for (int j = 0; j < 4; ++j) {
        _mm_prefetch(reinterpret_cast<const char*>(x + p + j * quarter + 32), _MM_HINT_T0);
        _mm_prefetch(reinterpret_cast<const char*>(y + p + j * pitch + 32), _MM_HINT_ET0);
      }
    }
    Z o0, o1, o2, o3;
    butterfly<inverse>(load4(x + p), load4(x + p + quarter), load4(x + p + 2 * quarter),
                       load4(x + p + 3 * quarter), o0, o1, o2, o3);
    store4(y + p, o0);
    store4(y + pitch + p, mul(o1, twQuad<inverse>(tw + p)));
    store4(y + 2 * pitch + p, mul(o2, twQuad<inverse>(tw + quarter + p)));
    store4(y + 3 * pitch + p, mul(o3, twQuad<inverse>(tw + 2 * quarter + p)));
  }
}

// pass4Rows on values that lie shift doubles past a cache line's start:
// each line read once and whole, the four values of a group put together
// from two lines, instead of a load across two lines per group.
template <bool inverse>
QS_ZF void pass4RowsShifted(const CComplex* x, CComplex* y, ptrdiff_t pitch, int L,
                            const CComplex* tw, int shift) {
  const int quarter = L / 4;
  const double* line = reinterpret_cast<const double*>(x) - shift;
  const __m512i index = _mm512_add_epi64(_mm512_set_epi64(7, 6, 5, 4, 3, 2, 1, 0),
                                         _mm512_set1_epi64(shift));
  // Only the values of the transform are read: the first line from x on,
  // the last one up to the end.
  const __mmask8 headMask = __mmask8(0xff << shift);
  const __mmask8 tailMask = __mmask8((1 << shift) - 1);
  Z prev[4];
  for (int j = 0; j < 4; ++j) prev[j] = _mm512_maskz_loadu_pd(headMask, line + 2 * ptrdiff_t(j) * quarter);
  for (int p = 0; p < quarter; p += 4) {
    if (p + 32 < quarter) {
      for (int j = 0; j < 4; ++j) {
        _mm_prefetch(reinterpret_cast<const char*>(x + p + j * quarter + 32), _MM_HINT_T0);
        _mm_prefetch(reinterpret_cast<const char*>(y + p + j * pitch + 32), _MM_HINT_ET0);
      }
    }
    const bool last = p + 4 == quarter;
    Z v[4];
    #pragma GCC unroll 4
    for (int j = 0; j < 4; ++j) {
      const double* next = line + 2 * (ptrdiff_t(j) * quarter + p + 4);
      const Z z = last ? _mm512_maskz_loadu_pd(tailMask, next) : _mm512_load_pd(next);
      v[j] = _mm512_permutex2var_pd(prev[j], index, z);
      prev[j] = z;
    }
    Z o0, o1, o2, o3;
    butterfly<inverse>(v[0], v[1], v[2], v[3], o0, o1, o2, o3);
    store4(y + p, o0);
    store4(y + pitch + p, mul(o1, twQuad<inverse>(tw + p)));
    store4(y + 2 * pitch + p, mul(o2, twQuad<inverse>(tw + quarter + p)));
    store4(y + 3 * pitch + p, mul(o3, twQuad<inverse>(tw + 2 * quarter + p)));
  }
}

// avx::pass16Rows four p at a time: each input line is read whole at once,
// although the sixteen inputs of a group compete for the same cache set.
template <bool inverse>
QS_ZF void pass16Rows(const CComplex* x, CComplex* y, ptrdiff_t pitch, int L, const CComplex* ft) {
  const int quarter = L / 4;
  const int sixteenth = L / 16;
  for (int p = 0; p < sixteenth; p += 4) {
    const CComplex* t = ft + 15 * p;
    Z a[4][4];
    #pragma GCC unroll 4
    for (int j2 = 0; j2 < 4; ++j2) {
      const CComplex* xq = x + p + sixteenth * j2;
      butterfly<inverse>(load4(xq), load4(xq + quarter), load4(xq + 2 * quarter),
                         load4(xq + 3 * quarter), a[j2][0], a[j2][1], a[j2][2], a[j2][3]);
      #pragma GCC unroll 4
      for (int k = 1; k < 4; ++k) a[j2][k] = mul(a[j2][k], twQuad<inverse>(t + 4 * (3 * j2 + k - 1)));
    }
    #pragma GCC unroll 4
    for (int k = 0; k < 4; ++k) {
      Z b[4];
      butterfly<inverse>(a[0][k], a[1][k], a[2][k], a[3][k], b[0], b[1], b[2], b[3]);
      store4(y + k * pitch + p, b[0]);
      #pragma GCC unroll 4
      for (int k2 = 1; k2 < 4; ++k2)
        store4(y + (k + 4 * k2) * pitch + p, mul(b[k2], twQuad<inverse>(t + 48 + 4 * (k2 - 1))));
    }
  }
}

// avx::interleave4 four r at a time.
QS_ZF void interleave4(const CComplex* row, ptrdiff_t pitch, int count, CComplex* out,
                       ptrdiff_t stride) {
  for (int r = 0; r < count; r += 4) {
    const CComplex* x = row + r;
    const Z v0 = load4(x);
    const Z v1 = load4(x + pitch);
    const Z v2 = load4(x + 2 * pitch);
    const Z v3 = load4(x + 3 * pitch);
    const Z t0 = _mm512_shuffle_f64x2(v0, v1, 0x44);
    const Z t1 = _mm512_shuffle_f64x2(v0, v1, 0xee);
    const Z t2 = _mm512_shuffle_f64x2(v2, v3, 0x44);
    const Z t3 = _mm512_shuffle_f64x2(v2, v3, 0xee);
    CComplex* y = out + stride * r;
    store4(y, _mm512_shuffle_f64x2(t0, t2, 0x88));
    store4(y + stride, _mm512_shuffle_f64x2(t0, t2, 0xdd));
    store4(y + 2 * stride, _mm512_shuffle_f64x2(t1, t3, 0x88));
    store4(y + 3 * stride, _mm512_shuffle_f64x2(t1, t3, 0xdd));
  }
}

// The last pass (lastPass4, or lastPass8 when eight) of the four rows at
// rows + pitch j, each with stride s, written straight into the
// interleaved order: value v of row j goes to out[j + stride v]. Whole
// cache lines out, where a pass per row and then interleave4 would sweep
// through the values twice.
template <bool inverse, bool eight>
QS_ZF void lastPassRows(const CComplex* rows, ptrdiff_t pitch, int s, const CComplex* tw, double f,
                        CComplex* out, ptrdiff_t stride) {
  constexpr int n = eight ? 8 : 4;
  const Z fv = _mm512_set1_pd(f);
  // Doubles from the cache line's start to out, when out lies off a line.
  const int shift = int(reinterpret_cast<uintptr_t>(out) % 64 / sizeof(double));
  const bool shifted = stride == 4 && shift != 0 && reinterpret_cast<uintptr_t>(out) % 16 == 0;
  const __m512i shiftIndex = _mm512_add_epi64(_mm512_set_epi64(7, 6, 5, 4, 3, 2, 1, 0),
                                              _mm512_set1_epi64(8 - shift));
  const __mmask8 headMask = __mmask8(0xff << shift);
  const __mmask8 tailMask = __mmask8((1 << shift) - 1);
  Tw w[6];
  if constexpr (eight)
    for (int i = 0; i < 6; ++i) w[i] = twOne<inverse>(tw + i);
  for (int q = 0; q < s; q += 4) {
    Z o[4][n];  // [row][output index / s]
    #pragma GCC unroll 4
    for (int j = 0; j < 4; ++j) {
      const CComplex* x = rows + pitch * j + q;
      if constexpr (eight) {
        const ptrdiff_t xs = 2 * ptrdiff_t(s);
        Z a0, a1, a2, a3, b0, b1, b2, b3;
        butterfly<inverse>(load4(x), load4(x + xs), load4(x + 2 * xs), load4(x + 3 * xs), a0, a1,
                           a2, a3);
        butterfly<inverse>(load4(x + s), load4(x + s + xs), load4(x + s + 2 * xs),
                           load4(x + s + 3 * xs), b0, b1, b2, b3);
        a1 = mul(a1, w[0]);
        a2 = mul(a2, w[2]);
        a3 = mul(a3, w[4]);
        b1 = mul(b1, w[1]);
        b2 = mul(b2, w[3]);
        b3 = mul(b3, w[5]);
        o[j][0] = _mm512_mul_pd(_mm512_add_pd(a0, b0), fv);
        o[j][4] = _mm512_mul_pd(_mm512_sub_pd(a0, b0), fv);
        o[j][1] = _mm512_mul_pd(_mm512_add_pd(a1, b1), fv);
        o[j][5] = _mm512_mul_pd(_mm512_sub_pd(a1, b1), fv);
        o[j][2] = _mm512_mul_pd(_mm512_add_pd(a2, b2), fv);
        o[j][6] = _mm512_mul_pd(_mm512_sub_pd(a2, b2), fv);
        o[j][3] = _mm512_mul_pd(_mm512_add_pd(a3, b3), fv);
        o[j][7] = _mm512_mul_pd(_mm512_sub_pd(a3, b3), fv);
      } else {
        Z o0, o1, o2, o3;
        butterfly<inverse>(load4(x), load4(x + s), load4(x + 2 * s), load4(x + 3 * s), o0, o1,
                           o2, o3);
        o[j][0] = _mm512_mul_pd(o0, fv);
        o[j][1] = _mm512_mul_pd(o1, fv);
        o[j][2] = _mm512_mul_pd(o2, fv);
        o[j][3] = _mm512_mul_pd(o3, fv);
      }
    }
    #pragma GCC unroll 8
    for (int i = 0; i < n; ++i) {
      const Z t0 = _mm512_shuffle_f64x2(o[0][i], o[1][i], 0x44);
      const Z t1 = _mm512_shuffle_f64x2(o[0][i], o[1][i], 0xee);
      const Z t2 = _mm512_shuffle_f64x2(o[2][i], o[3][i], 0x44);
      const Z t3 = _mm512_shuffle_f64x2(o[2][i], o[3][i], 0xee);
      const Z r0 = _mm512_shuffle_f64x2(t0, t2, 0x88);
      const Z r1 = _mm512_shuffle_f64x2(t0, t2, 0xdd);
      const Z r2 = _mm512_shuffle_f64x2(t1, t3, 0x88);
      const Z r3 = _mm512_shuffle_f64x2(t1, t3, 0xdd);
      CComplex* y = out + stride * (q + ptrdiff_t(s) * i);
      if (!shifted) {
        store4(y, r0);
        store4(y + stride, r1);
        store4(y + 2 * stride, r2);
        store4(y + 3 * stride, r3);
      } else {
        // The sixteen values are contiguous (stride 4): five whole-line
        // stores, the first and last masked, instead of four split ones.
        double* line = reinterpret_cast<double*>(y) - shift;
        _mm512_mask_storeu_pd(line, headMask, _mm512_permutex2var_pd(r0, shiftIndex, r0));
        _mm512_storeu_pd(line + 8, _mm512_permutex2var_pd(r0, shiftIndex, r1));
        _mm512_storeu_pd(line + 16, _mm512_permutex2var_pd(r1, shiftIndex, r2));
        _mm512_storeu_pd(line + 24, _mm512_permutex2var_pd(r2, shiftIndex, r3));
        _mm512_mask_storeu_pd(line + 32, tailMask, _mm512_permutex2var_pd(r3, shiftIndex, r3));
      }
    }
  }
}

#undef QS_Z
#undef QS_ZF

bool supported() {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512dq");
}

}  // namespace avx512
#endif

// passOffsets[kFused + log2 L]: the twiddles of the paired first passes of
// span L (L >= 64) in the order they are used, one stream per pass: for
// each four p the first pass's W_L^(k (p + j L/16)) for j < 4, k = 1..3,
// then the second pass's W_(L/4)^(k p), four values each.
constexpr int kFused = 32;

int log2Exact(int m) {
  int k = 0;
  while ((1 << k) < m) ++k;
  return k;
}

#ifdef QS_FFT_AVX
// The passes of run() on 256-bit vectors, two radix-4 passes at a time
// where they pair up: the same values with fewer sweeps through memory.
// m >= 32 (every pass then has a stride of at least 2 or a span of 32).
template <bool inverse>
__attribute__((target("avx2,fma"))) void runAvx(CComplex* data, CComplex* scratch, int m,
                                               const CComplex* passTwiddles,
                                               const std::vector<size_t>& passOffsets, double f) {
  const int bits = log2Exact(m);
  // Radix-4 passes before the last one (span 4), or before the fused span-8
  // and radix-2 pass of odd powers.
  int single = bits % 2 == 1 ? (bits - 3) / 2 : bits / 2 - 1;
  CComplex* src = data;
  CComplex* dst = scratch;
  int L = m;
  int s = 1;
  auto table = [&](int span) { return passTwiddles + passOffsets[log2Exact(span)]; };
  // An odd count starts with one radix-4 pass.
  if (single % 2 == 1) {
    avx::pass4First<inverse>(src, dst, L, table(L));
    std::swap(src, dst);
    L /= 4;
    s *= 4;
    --single;
  }
  for (; single > 0; single -= 2) {
    if (s == 1)
      avx::pass16First<inverse>(src, dst, L, passTwiddles + passOffsets[kFused + log2Exact(L)]);
    else
      avx::pass16<inverse>(src, dst, L, s, table(L), table(L / 4));
    std::swap(src, dst);
    L /= 16;
    s *= 16;
  }
  if (bits % 2 == 1)
    avx::lastPass8<inverse>(src, data, s, table(8), f);
  else
    avx::lastPass4<inverse>(src, data, s, f);
}

// runAvx for 1024 and 2048 values (an even count of paired passes) on
// 512-bit vectors; without the last pass, the values stay in the data
// before it (strided by 256).
template <bool inverse>
__attribute__((target("avx512f,avx512dq,fma"))) void runAvx512(
    CComplex* data, CComplex* scratch, int m, const CComplex* passTwiddles,
    const std::vector<size_t>& passOffsets, double f, bool lastPass = true) {
  const int bits = log2Exact(m);
  auto table = [&](int span) { return passTwiddles + passOffsets[log2Exact(span)]; };
  avx512::pass16First<inverse>(data, scratch, m, passTwiddles + passOffsets[kFused + bits]);
  avx512::pass16<inverse>(scratch, data, m / 16, 16, table(m / 16), table(m / 64));
  if (!lastPass) return;
  if (bits % 2 == 1)
    avx512::lastPass8<inverse>(data, data, 256, table(8), f);
  else
    avx512::lastPass4<inverse>(data, data, 256, f);
}
#endif

// From this size on, values and scratch no longer fit the nearest cache
// together, and the 256-bit path splits the transform into rows that do
// (runBlocked).
constexpr int kBlockedFrom = 4096;
constexpr int kPad = 8;  // values between rows, against 4 KB aliasing

// The rows start at a fixed distance from the data within a 4 KB page:
// elsewhere loads of one may wait for stores of the other to an address
// that looks alike in its low twelve bits, depending on where the caller's
// data lies.
constexpr size_t kPageValues = 4096 / sizeof(CComplex);
constexpr size_t kRowDistance = 2048;  // bytes, half a page either way

// Scratch values the transform of m values needs.
size_t scratchNeed(size_t m) {
  if (m < size_t(kBlockedFrom)) return m;
  const size_t count = m / 4 >= size_t(kBlockedFrom) ? 16 : 4;
  return kPageValues + count * (m / count + kPad) + scratchNeed(m / count);
}

// Values per cache line; lineShift(p): values from p to the next line.
constexpr size_t kLineValues = 64 / sizeof(CComplex);
size_t alignedCount(size_t n) { return (n + kLineValues - 1) / kLineValues * kLineValues; }
size_t lineShift(const CComplex* p) {
  return (64 - reinterpret_cast<uintptr_t>(p) % 64) % 64 / sizeof(CComplex);
}

std::atomic<bool> blockingAllowed{true};
std::atomic<bool> avx512Allowed{true};

bool avx512Available() {
#ifdef QS_FFT_AVX
  static const bool available = avx512::supported();
  return available && avx512Allowed.load(std::memory_order_relaxed);
#else
  return false;
#endif
}

#ifdef QS_FFT_AVX
template <bool inverse>
void runBlocked(CComplex* data, CComplex* scratch, int m, const CComplex* passTwiddles,
                const std::vector<size_t>& passOffsets, double f);
#endif

// Transforms m >= 8 values: the passes of span m, m/4, ... and the last one.
template <bool inverse>
void run(CComplex* data, CComplex* scratch, int m, const CComplex* passTwiddles,
         const std::vector<size_t>& passOffsets, double f, bool useAvx) {
#ifdef QS_FFT_AVX
  // Paired passes pay at 1024 and 2048 points (measured); below, the values
  // stay in the nearest cache anyway, and from 4096 on the sixteen inputs of
  // a group lie 4 KB apart, where they compete for the same cache sets:
  // there the blocked order splits the transform into rows of these sizes.
  const bool reorder = useAvx && blockingAllowed.load(std::memory_order_relaxed);
  if (reorder && (m == 1024 || m == 2048)) {
    if (avx512Available())
      runAvx512<inverse>(data, scratch, m, passTwiddles, passOffsets, f);
    else
      runAvx<inverse>(data, scratch, m, passTwiddles, passOffsets, f);
    return;
  }
  if (reorder && m >= kBlockedFrom) {
    runBlocked<inverse>(data, scratch, m, passTwiddles, passOffsets, f);
    return;
  }
#endif
  const int bits = log2Exact(m);
  const int passes = (bits + 1) / 2;  // radix-4 passes, the last one maybe radix 2
  CComplex* src = data;
  CComplex* dst = scratch;
  int L = m;
  int s = 1;
#ifdef QS_FFT_AVX
  // An odd power of two ends with span 8 and a radix-2 pass, done together.
  const bool fuseLast = useAvx && bits % 2 == 1 && m >= 16;
#else
  const bool fuseLast = false;
#endif
  for (int i = 0; i + 1 < passes - (fuseLast ? 1 : 0); ++i) {
    const CComplex* tw = passTwiddles + passOffsets[log2Exact(L)];
#ifdef QS_FFT_AVX
    if (useAvx) {
      if (s == 1)
        avx::pass4First<inverse>(src, dst, L, tw);
      else
        avx::pass4<inverse>(src, dst, L, s, tw);
    } else {
      pass4<inverse>(src, dst, L, s, tw);
    }
#else
    (void)useAvx;
    pass4<inverse>(src, dst, L, s, tw);
#endif
    std::swap(src, dst);
    L /= 4;
    s *= 4;
  }
  // src holds the values; the last pass writes them into the data.
#ifdef QS_FFT_AVX
  if (fuseLast) {
    avx::lastPass8<inverse>(src, data, s, passTwiddles + passOffsets[3], f);
    return;
  }
  if (useAvx) {
    if (L == 4)
      avx::lastPass4<inverse>(src, data, s, f);
    else
      avx::lastPass2(src, data, s, f);
    return;
  }
#endif
  if (L == 4)
    lastPass4<inverse>(src, data, s, f);
  else
    lastPass2(src, data, s, f);
}

#ifdef QS_FFT_AVX
// The same passes in an order that keeps the working set in the nearest
// cache (m >= kBlockedFrom): the first pass puts the four interleaved
// transforms that the later passes make of the values into four rows of
// m/4 values, each row is transformed on its own (the same way again while
// it is large), and the rows are interleaved back into the data. Every
// value gets the operations of run()'s plain order: the same bits.
template <bool inverse>
void runBlocked(CComplex* data, CComplex* scratch, int m, const CComplex* passTwiddles,
                const std::vector<size_t>& passOffsets, double f) {
  // Sixteen rows (two passes in one sweep) where rows of a quarter would
  // still be large.
  const int count = m / 4 >= kBlockedFrom ? 16 : 4;
  const int length = m / count;
  const ptrdiff_t pitch = length + kPad;  // rows apart by more than a page multiple
  const size_t apart =
      (reinterpret_cast<uintptr_t>(scratch) - reinterpret_cast<uintptr_t>(data) / 64 * 64) % 4096;
  CComplex* rows = scratch + (kRowDistance + 4096 - apart) % 4096 / sizeof(CComplex);
  CComplex* rest = rows + count * pitch;
  auto table = [&](int span) { return passTwiddles + passOffsets[log2Exact(span)]; };
  const bool widest = avx512Available();
  const CComplex* fused = passTwiddles + passOffsets[kFused + log2Exact(m)];
  if (count == 16 && widest)
    avx512::pass16Rows<inverse>(data, rows, pitch, m, fused);
  else if (count == 16)
    avx::pass16Rows<inverse>(data, rows, pitch, m, fused);
  else if (widest)
    avx512::pass4Rows<inverse>(data, rows, pitch, m, table(m));
  else
    avx::pass4Rows<inverse>(data, rows, pitch, m, table(m));
  if (widest && (length == 1024 || length == 2048)) {
    for (int k = 0; k < count; k += 4) {
      for (int j = k; j < k + 4; ++j)
        runAvx512<inverse>(rows + j * pitch, rest, length, passTwiddles, passOffsets, f, false);
      if (length == 2048)
        avx512::lastPassRows<inverse, true>(rows + k * pitch, pitch, 256, table(8), f, data + k, count);
      else
        avx512::lastPassRows<inverse, false>(rows + k * pitch, pitch, 256, nullptr, f, data + k, count);
    }
    return;
  }
  for (int k = 0; k < count; ++k)
    run<inverse>(rows + k * pitch, rest, length, passTwiddles, passOffsets, f, true);
  for (int k = 0; k < count; k += 4) {
    if (widest)
      avx512::interleave4(rows + k * pitch, pitch, length, data + k, count);
    else
      avx::interleave4(rows + k * pitch, pitch, length, data + k, count);
  }
}
#endif

#ifdef QS_FFT_AVX
#pragma GCC diagnostic pop
#endif

std::atomic<bool> wideVectorsAllowed{true};

bool avxAvailable() {
#ifdef QS_FFT_AVX
  static const bool available = avx::supported();
  return available && wideVectorsAllowed.load(std::memory_order_relaxed);
#else
  return false;
#endif
}

}  // namespace

CFFT::CFFT(int requestedSize) : m_n(2), m_scratch(60) {
  // Requests beyond 2^30 get 2^30 (the next power of two is no int).
  while (m_n < requestedSize && m_n < (1 << 30)) m_n *= 2;
  initTwiddles();
}

CFFT::~CFFT() = default;

void CFFT::allowWideVectors(bool allow) { wideVectorsAllowed = allow; }
void CFFT::allowCacheBlocking(bool allow) { blockingAllowed = allow; }
void CFFT::allow512BitVectors(bool allow) { avx512Allowed = allow; }
bool CFFT::uses512BitVectors() { return avxAvailable() && avx512Available(); }
bool CFFT::usesWideVectors() { return avxAvailable(); }

void CFFT::initTwiddles() {
  // Each value from its own angle in long double: no error builds up.
  const long double twoPi = 2.0L * std::numbers::pi_v<long double>;
  auto unitRoot = [&](long long k, long long L) {
    const long double a = -twoPi * static_cast<long double>(k) / static_cast<long double>(L);
    return CComplex(static_cast<double>(std::cos(a)), static_cast<double>(std::sin(a)));
  };
  m_twiddles.resize(m_n / 2);
  for (int k = 0; k < m_n / 2; ++k) m_twiddles[k] = unitRoot(k, m_n);

  // Every table starts on a cache line, so that no vector load of four
  // twiddles straddles two.
  const int bits = log2Exact(m_n);
  m_passOffsets.assign(kFused + bits + 1, 0);
  size_t total = 0;
  auto place = [&](size_t& offset, size_t count) {
    total = alignedCount(total);
    offset = total;
    total += count;
  };
  for (int b = 2; b <= bits; ++b) place(m_passOffsets[b], 3 * (size_t(1) << b) / 4);
  for (int b = 6; b <= bits; ++b) place(m_passOffsets[kFused + b], 15 * (size_t(1) << b) / 16);
  m_passTwiddles.resize(total + kLineValues - 1);
  const size_t shift = lineShift(m_passTwiddles.data());
  for (size_t& offset : m_passOffsets) offset += shift;
  for (int b = 2; b <= bits; ++b) {
    const int L = 1 << b;
    const int quarter = L / 4;
    CComplex* t = m_passTwiddles.data() + m_passOffsets[b];
    for (int p = 0; p < quarter; ++p) {
      t[p] = unitRoot(p, L);
      t[quarter + p] = unitRoot(2LL * p, L);
      t[2 * quarter + p] = unitRoot(3LL * p, L);
    }
  }
  for (int b = 6; b <= bits; ++b) {
    const int L = 1 << b;
    const int quarter = L / 4;
    const int sixteenth = L / 16;
    const CComplex* tw = m_passTwiddles.data() + m_passOffsets[b];
    const CComplex* tw4 = m_passTwiddles.data() + m_passOffsets[b - 2];
    CComplex* t = m_passTwiddles.data() + m_passOffsets[kFused + b];
    for (int p = 0; p < sixteenth; p += 4) {
      for (int j = 0; j < 4; ++j)
        for (int k = 1; k < 4; ++k)
          for (int i = 0; i < 4; ++i) *t++ = tw[(k - 1) * quarter + p + i + sixteenth * j];
      for (int k = 1; k < 4; ++k)
        for (int i = 0; i < 4; ++i) *t++ = tw4[(k - 1) * sixteenth + p + i];
    }
  }
}

int CFFT::transform(CComplex* data, int m, bool inverse) {
  if (m < 1 || m > m_n || (m & (m - 1)) != 0) {
    std::fill(data, data + std::max(m, 0), CComplex(0.0, 0.0));
    return 0;
  }
  if (m == 1) return 1;
  const double f = inverse ? 1.0 : 1.0 / m;
  if (m <= 4) {
    // One pass, in place: no scratch needed.
    if (m == 4) {
      if (inverse)
        lastPass4<true>(data, data, 1, f);
      else
        lastPass4<false>(data, data, 1, f);
    } else {
      lastPass2(data, data, 1, f);
    }
    return 1;
  }
  CThreadObjectCache<CComplexVector>::Lease scratch(m_scratch);
  if (const size_t need = scratchNeed(m_n) + kLineValues - 1; scratch->size() != need)
    scratch->assign(need, CComplex(0.0, 0.0));
  CComplex* work = scratch->data() + lineShift(scratch->data());
  const bool useAvx = avxAvailable();
  if (inverse)
    run<true>(data, work, m, m_passTwiddles.data(), m_passOffsets, f, useAvx);
  else
    run<false>(data, work, m, m_passTwiddles.data(), m_passOffsets, f, useAvx);
  return 1;
}

int CFFT::fftReal(CComplex* data, int m) {
  if (m < 2 || m > m_n || (m & (m - 1)) != 0) {
    if (m >= 2) std::fill(data, data + m / 2 + 1, CComplex(0.0, 0.0));
    return 0;
  }
  const int h = m / 2;
  transform(data, h, false);
  // z = fft of the pairs, scaled by 1/h; with A = z[k] + conj(z[h-k]) and
  // B = z[k] - conj(z[h-k]) the even values transform to A/2, the odd ones
  // to B/(2i), and X[k] = (A + W^k B/i) / 4 with W = exp(-2 pi i/m);
  // X[h-k] = conj(A - W^k B/i) / 4.
  const CComplex z0 = data[0];
  data[0] = CComplex(0.5 * (z0.real() + z0.imag()), 0.0);
  data[h] = CComplex(0.5 * (z0.real() - z0.imag()), 0.0);
  // W^k = exp(-2 pi i k/m) is twiddle k n/m of this object's size n.
  const int stride = m_n / m;
  int first = 1;
#ifdef QS_FFT_AVX
  if (avxAvailable()) first = avx::separateReal(data, h, m_twiddles.data(), stride);
#endif
  for (int k = first; 2 * k <= h; ++k) {
    const int j = h - k;
    const Reg zk = load(data + k);
    const Reg zj = conj(load(data + j));
    const Reg a = add(zk, zj);
    const Reg t = mul(mulMinusI(sub(zk, zj)), twiddle<false>(m_twiddles.data() + k * stride));
    store(data + k, scale(add(a, t), 0.25));
    if (j != k) store(data + j, conj(scale(sub(a, t), 0.25)));
  }
  return 1;
}

int CFFT::fft(CComplexVector& data) { return transform(data.data(), static_cast<int>(data.size()), false); }
int CFFT::ifft(CComplexVector& data) { return transform(data.data(), static_cast<int>(data.size()), true); }
int CFFT::fft(CComplex* data, int m) { return transform(data, m, false); }
int CFFT::ifft(CComplex* data, int m) { return transform(data, m, true); }

std::string filterWindowName(int type) {
  switch (type) {
    case WINDOW_RECTANGLE: return "Rechteck";
    case WINDOW_GAUSS: return "Gauß";
    case WINDOW_LINEAR: return "Linear";
    case WINDOW_EXPONENTIAL: return "Exponentiell";
    default: return "";
  }
}

void CDoubleVector::resize(int n, int type, double p) {
  if (n <= 0 || type < WINDOW_RECTANGLE || type > WINDOW_EXPONENTIAL) {
    m_count = 0;
    m_values.clear();
    return;
  }
  m_values.resize(n);
  m_count = n;
  const double centre = (n - 1) / 2.0;
  for (int i = 0; i < n; ++i) {
    double w = 1.0;
    switch (type) {
      case WINDOW_GAUSS:
        w = n == 1 ? normalDensity(0.0, 1.0, 0.0)
                   : normalDensity(0.0, 1.0, (2.0 * i / (n - 1) - 1.0) * p);
        break;
      case WINDOW_LINEAR: w = triangleMembership(0.0, p, p, i - centre); break;
      case WINDOW_EXPONENTIAL: w = std::pow(p, -std::abs(i - centre)); break;
      default: break;
    }
    m_values[i] = w;
  }
  const double mean = getMean();
  if (mean != 0.0)
    for (double& v : m_values) v /= mean;
}

void CDoubleVector::normalizeSum() {
  if (m_count == 0) return;
  double sum = 0.0;
  for (double v : m_values) sum += v;
  if (sum == 0.0 || std::isnan(sum)) return;
  for (double& v : m_values) v /= sum;
}

void CDoubleVector::normalizeMax() {
  if (m_count < 1) return;
  double mx = 0.0;
  for (double v : m_values) mx = std::max(mx, v);
  if (mx == 0.0) return;
  for (double& v : m_values) v /= mx;
}

void CDoubleVector::scale(double factor) {
  for (double& v : m_values) v *= factor;
}

double CDoubleVector::getMean() const {
  if (m_count == 0) return 0.0;
  double sum = 0.0;
  for (double v : m_values) sum += v;
  return sum / m_count;
}

void CDoubleVector::assignTo(std::vector<double>& out) const {
  if (m_count == 0) return;
  out = m_values;
}
