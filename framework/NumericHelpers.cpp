/*
 * Numeric building blocks, from rounding and angles to random numbers, number texts, vector
 * statistics, fuzzy membership and index areas. Apart from the random generator and the COM flag,
 * results depend on the arguments alone. The random generator gives every thread its own stream,
 * derived from a shared seed and restarted when that seed changes. Later sections build on earlier
 * ones: area mapping uses roundToInt, and rounding to decimals prints a number and parses it
 * again. Invalid areas end in fatalError, while parsing and statistics report failure by returning
 * false.
 */
#include "framework/NumericHelpers.h"

#include "framework/Error.h"

#include <fmt/format.h>

#include <algorithm>
#include <atomic>
#include <cfloat>
#include <charconv>
#include <climits>
#include <cmath>
#include <functional>
#include <numbers>
#include <random>

// ---- Rounding and integer arithmetic -------------------------------------

int roundToInt(double x) {
  // Halves go away from zero: 2.5 gives 3 and -2.5 gives -3. The cast cuts toward zero, hence the
  // offset by sign. The rounded value must fit an int, as the cast is undefined otherwise.
  return x > 0 ? static_cast<int>(x + 0.5) : static_cast<int>(x - 0.5);
}

bool isInteger(double x) {
  return x == static_cast<double>(static_cast<int>(x));
}

int intPower(int a, int n) {
  // Unsigned so that an overflow wraps instead of being undefined.
  unsigned r = 1;
  for (int i = 0; i < n; ++i) r *= static_cast<unsigned>(a);
  return static_cast<int>(r);
}

int intLogCeil(int a, int n) {
  // Finds the smallest k with a^k >= n: for a = 2 and n = 9, p runs through 1, 2, 4, 8, 16 and k
  // ends at 4. n <= 1 gives 0. a must be at least 2, or p does not grow.
  int k = 0;
  for (int64_t p = 1; p < n; p *= a) ++k;
  return k;
}

bool isPowerOf(int a, int n) {
  if (a < 1 || n < 1) return false;
  // Powers of 1 stay 1, so the loop below would not end for a larger n.
  if (a == 1) return n == 1;
  int64_t p = 1;
  while (p < n) p *= a;
  return p == n;
}

int modPositive(int a, int b) {
  // The remainder takes the sign of a, so a negative one is lifted by b, which must be positive:
  // -7 and 5 give -2, then 3.
  const int r = a % b;
  return r < 0 ? r + b : r;
}

int floorToMultiple(int x, int m) {
  if (x >= 0) return (x / m) * m;
  // Division cuts toward zero, so a negative x that is no multiple needs one more step down: -7
  // with m = 5 gives -5, then -10.
  return x % m != 0 ? (x / m) * m - m : (x / m) * m;
}

int floorDiv(int a, int b) {
  if (a >= 0) return a / b;
  // Matches modPositive for positive b: -7 and 5 give -2 here and 3 there, and -2 * 5 + 3 = -7.
  return a % b != 0 ? a / b - 1 : a / b;
}

int gcd(int a, int b) {
  if (b < 1) return a;
  while (b != 0) {
    const int t = a % b;
    a = b;
    b = t;
  }
  return a;
}

void intersectRanges(int a1, int a2, int b1, int b2, int* r1, int* r2) {
  // Both ends belong to a range, so ranges sharing a single index do intersect. Without overlap,
  // or with an empty input, the result is 1..0, whose first index above the last marks it as
  // empty.
  if (a1 <= a2 && b1 <= b2 && a2 >= b1 && a1 <= b2) {
    *r1 = std::max(a1, b1);
    *r2 = std::min(a2, b2);
  } else {
    *r1 = 1;
    *r2 = 0;
  }
}

// ---- Floating point -------------------------------------------------------

namespace {
constexpr double kTwoPi = 2.0 * std::numbers::pi;
constexpr double kDegToRad = std::numbers::pi * (1.0 / 180.0);
constexpr double kRadToDeg = 360.0 / kTwoPi;
}  // namespace

double fmodPositive(double a, double b) {
  // Most callers pass values already in range; fmod is slow.
  if (a >= 0.0 && a < b) return a;
  // fmod keeps the sign of a, hence the lift by b. NaN or infinity comes out as NaN, which
  // encodeRange in FastMath.h tests for.
  const double r = std::fmod(a, b);
  return r < 0 ? r + b : r;
}

double wrapAngle(double x) {
  // The result lies in (-pi, pi]: 1.5 pi becomes -0.5 pi, while pi itself stays.
  const double r = fmodPositive(x, kTwoPi);
  return r > std::numbers::pi ? r - kTwoPi : r;
}

double degToRad(double x) { return x * kDegToRad; }
double radToDeg(double x) { return x * kRadToDeg; }
// The factor 10 is the one for power ratios: 100 gives 20 dB. An amplitude ratio has to be squared
// first.
double toDecibel(double x) { return 10.0 * std::log10(x); }
double fromDecibel(double x) { return std::pow(10.0, x * 0.1); }
// a is the base: logBase(2, 8) is 3, up to rounding.
double logBase(double a, double b) { return std::log(b) / std::log(a); }

namespace {
std::atomic<uint64_t> g_seed{std::random_device{}() ^ (uint64_t(std::random_device{}()) << 32)};
// Bumped by seedRandom so that every thread restarts its stream.
std::atomic<uint64_t> g_seedGeneration{1};
std::atomic<uint64_t> g_streamCounter{0};

// Scatters neighbouring inputs over all 64 bits, so that the stream numbers 0, 1, 2 lead to
// unrelated seeds.
uint64_t splitMix(uint64_t x) {
  x += 0x9E3779B97F4A7C15ull;
  x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
  x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
  return x ^ (x >> 31);
}

struct ThreadStream {
  std::mt19937_64 gen;
  // The shared generation starts at 1, so 0 makes a new thread seed itself at its first draw.
  uint64_t generation = 0;
};
thread_local ThreadStream t_stream;
}  // namespace

double random01() {
  // The acquire pairs with the release in seedRandom: a thread that sees a new generation also
  // sees the seed stored before it. It then takes the next stream number and reseeds; otherwise it
  // draws without touching shared data again.
  const uint64_t generation = g_seedGeneration.load(std::memory_order_acquire);
  if (t_stream.generation != generation) {
    const uint64_t stream = g_streamCounter.fetch_add(1, std::memory_order_relaxed);
    t_stream.gen.seed(splitMix(g_seed.load(std::memory_order_relaxed) + splitMix(stream)));
    t_stream.generation = generation;
  }
  // The top 53 bits give every double of [0, 1) on a 2^-53 grid.
  return static_cast<double>(t_stream.gen() >> 11) * 0x1.0p-53;
}

void seedRandom(uint64_t seed) {
  // The seed has to be stored before the generation is raised, or another thread could restart
  // from the old seed.
  g_seed.store(seed, std::memory_order_relaxed);
  const uint64_t generation = g_seedGeneration.fetch_add(1, std::memory_order_acq_rel) + 1;
  // The calling thread uses the seed directly, so its sequence repeats for the same seed. Other
  // threads get stream numbers in the order they arrive, which can differ from run to run.
  t_stream.gen.seed(seed);
  t_stream.generation = generation;
}

double normalDensity(double mean, double sigma, double x) {
  const double t = (x - mean) / sigma;
  return std::exp(-0.5 * t * t) / (std::sqrt(kTwoPi) * sigma);
}

// ---- Number texts ---------------------------------------------------------

namespace {
bool isCSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// Skips leading white space and an optional sign as the C library's parsers
// do; returns the position of the digits and whether the sign was '-'.
const char* skipToNumber(const char* p, const char* end, bool* negative) {
  while (p < end && isCSpace(*p)) ++p;
  *negative = false;
  if (p < end && (*p == '+' || *p == '-')) {
    *negative = *p == '-';
    // One sign is skipped; a second one stays in place for the callers to refuse.
    ++p;
  }
  return p;
}

// A decimal text too small for a double: a negative exponent, or no
// non-zero digit before the point.
bool looksLikeUnderflow(const char* p, const char* end) {
  // Asked only after from_chars reported a value out of range, so just the direction is open:
  // "1e-400" is too small, "1e400" too large.
  bool nonZeroIntDigit = false;
  const char* q = p;
  for (; q < end && *q >= '0' && *q <= '9'; ++q)
    if (*q != '0') nonZeroIntDigit = true;
  if (!nonZeroIntDigit) return true;
  for (; q < end && *q != 'e' && *q != 'E'; ++q) {
  }
  return q + 1 < end && q[1] == '-';
}
}  // namespace

bool stringToDouble(const std::string& s, double* out) {
  // An empty string leaves *out as it was, whereas text without a number stores 0.
  if (s.empty()) return false;
  const char* begin = s.data();
  const char* end = begin + s.size();
  bool negative = false;
  const char* p = skipToNumber(begin, end, &negative);
  double value = 0.0;
  // from_chars reads '.' as the decimal point in every locale. It accepts a minus of its own, so
  // "--5" would pass without the test for a second one below.
  auto [ptr, ec] = std::from_chars(p, end, value, std::chars_format::general);
  if (ec == std::errc::invalid_argument || (p < end && *p == '-')) {
    // Nothing numeric (a second sign included): nothing is consumed.
    *out = 0.0;
    return false;
  }
  if (ec == std::errc::result_out_of_range)
    value = looksLikeUnderflow(p, ptr) ? 0.0 : HUGE_VAL;
  *out = negative ? -value : value;
  // Text after the number makes the result false, yet the number is stored: "12 dB" gives 12.
  return ptr == end;
}

bool stringToInt(const std::string& s, int* out) {
  if (s.empty()) return false;
  const char* begin = s.data();
  const char* end = begin + s.size();
  bool negative = false;
  const char* p = skipToNumber(begin, end, &negative);
  if (p < end && (*p == '+' || *p == '-')) {
    *out = 0;
    return false;
  }
  // Parsed without sign in 64 bits so that INT_MIN and clamping work.
  uint64_t magnitude = 0;
  auto [ptr, ec] = std::from_chars(p, end, magnitude, 10);
  if (ec == std::errc::invalid_argument) {
    *out = 0;
    return false;
  }
  // from_chars leaves the value alone on overflow, so the largest one is put in for the clamping
  // below. A clamped number still counts as parsed: "3000000000" stores INT_MAX and returns true.
  if (ec == std::errc::result_out_of_range) magnitude = UINT64_MAX;
  if (negative)
    *out = magnitude >= uint64_t(INT_MAX) + 1 ? INT_MIN : -static_cast<int>(magnitude);
  else
    *out = magnitude > uint64_t(INT_MAX) ? INT_MAX : static_cast<int>(magnitude);
  return ptr == end;
}

std::string intToString(int n) { return fmt::format("{}", n); }

namespace {
// "%.*f": a negative precision means the default of six.
std::string fixedText(double x, int decimals) {
  return fmt::format("{:.{}f}", x, decimals < 0 ? 6 : decimals);
}
}  // namespace

double roundToDecimals(double x, int n) {
  double r = x;
  // Going through the text gives the double nearest to the rounded decimal. The exact binary value
  // decides: 2.675 is stored slightly lower, so two decimals give 2.67.
  stringToDouble(fixedText(x, n), &r);
  return r;
}

std::string formatSignificant(double x, int digits) {
  if (x == 0) return fixedText(x, digits);
  // Infinity would never leave the scaling loop below.
  if (!std::isfinite(x)) return fixedText(x, digits);
  const bool negative = x < 0;
  x = std::fabs(x);
  int e = 0;
  double y = x;
  // Brings y into [0.1, 1) while e counts the digits before the point: 123.4 gives e = 3, and four
  // digits then leave one decimal. For 0.05 e is -1, so two digits print as "0.050".
  while (y < 0.1) {
    y *= 10.0;
    --e;
  }
  while (y >= 1.0) {
    y *= 0.1;
    ++e;
  }
  // A number about to round up to the next power of ten has one digit more before the point: 9.96
  // with two digits prints as "10", not "10.0".
  if (y >= 0.95) ++e;
  // Digits before the point are not rounded away: 12345 with two digits stays "12345".
  const int decimals = std::max(0, digits - e);
  return (negative ? "-" : "") + fixedText(x, decimals);
}

// ---- Vectors --------------------------------------------------------------

namespace {

// The first element no other beats, and its index; `none` and -1 for an
// empty vector.
template <class T, class Beats>
T vectorExtreme(const std::vector<T>& v, T none, Beats beats, int* index) {
  T best = none;
  int at = -1;
  // The first element is taken without comparison, so even one equal to none gets an index. The
  // callers pass strict comparisons, which keep the earliest of equal elements.
  for (size_t i = 0; i < v.size(); ++i)
    if (at < 0 || beats(v[i], best)) {
      best = v[i];
      at = static_cast<int>(i);
    }
  if (index) *index = at;
  return best;
}

}  // namespace

double vectorMin(const std::vector<double>& v, int* index) {
  return vectorExtreme(v, DBL_MAX, std::less<>(), index);
}

double vectorMax(const std::vector<double>& v, int* index) {
  return vectorExtreme(v, -DBL_MAX, std::greater<>(), index);
}

int vectorMaxInt(const std::vector<int>& v, int* index) {
  return vectorExtreme(v, INT_MIN, std::greater<>(), index);
}

// n counts from 0, and v is changed: the n smallest elements are overwritten with DBL_MAX. For {3,
// 1, 2} and n = 1 the 1 is replaced and 2 returned. Equal values count separately, and n beyond
// the last element gives DBL_MAX.
double vectorNthSmallest(std::vector<double>& v, int n) {
  for (int k = 0; k < n; ++k) {
    int at = -1;
    vectorMin(v, &at);
    if (at < 0) break;
    v[at] = DBL_MAX;
  }
  return vectorMin(v);
}

bool vectorMean(const std::vector<double>& v, double* mean) {
  if (v.empty()) return false;
  double sum = 0.0;
  for (double x : v) sum += x;
  *mean = sum / static_cast<double>(v.size());
  return true;
}

bool vectorStdDev(const std::vector<double>& v, double* mean, double* sd) {
  if (!vectorMean(v, mean)) return false;
  // Divides by the full count, not by one less: {1, 3} has mean 2 and deviation 1.
  double sum = 0.0;
  for (double x : v) sum += (x - *mean) * (x - *mean);
  *sd = std::sqrt(sum / static_cast<double>(v.size()));
  return true;
}

bool vectorWeightedMean(const std::vector<double>& v, const std::vector<double>& w,
                        double* mean) {
  if (v.empty() || v.size() != w.size()) return false;
  double sum = 0.0, weights = 0.0;
  for (size_t i = 0; i < v.size(); ++i) {
    if (w[i] < 0) return false;
    sum += w[i] * v[i];
    weights += w[i];
  }
  // Negative weights were refused above, so the sum is 0 only when the weights are all 0, and then
  // there is no mean.
  if (weights == 0.0) return false;
  *mean = sum / weights;
  return true;
}

bool vectorWeightedStdDev(const std::vector<double>& v, const std::vector<double>& w,
                          double* mean, double* sd) {
  // Success also means equal sizes and a non-zero weight sum, which the loop and the division
  // below need.
  if (!vectorWeightedMean(v, w, mean)) return false;
  double sum = 0.0, weights = 0.0;
  for (size_t i = 0; i < v.size(); ++i) {
    sum += w[i] * (v[i] - *mean) * (v[i] - *mean);
    weights += w[i];
  }
  *sd = std::sqrt(sum / weights);
  return true;
}

// u must have at least as many elements as v, whose size sets the loop.
double vectorDot(const std::vector<double>& v, const std::vector<double>& u) {
  double sum = 0.0;
  for (size_t i = 0; i < v.size(); ++i) sum += v[i] * u[i];
  return sum;
}

double vectorNorm(const std::vector<double>& v) { return std::sqrt(vectorDot(v, v)); }

void vectorScale(std::vector<double>& v, double f) {
  for (double& x : v) x *= f;
}

void vectorAddScalar(std::vector<double>& v, double c) {
  for (double& x : v) x += c;
}

bool vectorNormalizeCentered(std::vector<double>& v) {
  double mean = 0.0;
  if (!vectorMean(v, &mean)) return false;
  // The mean goes first because the length is that of the centred vector: {1, 3} becomes {-1, 1}
  // and then about {-0.707, 0.707}. The dot product of two such vectors is their correlation.
  vectorAddScalar(v, -mean);
  const double length = vectorNorm(v);
  // Equal elements leave nothing after centring, so there is no length to divide by.
  if (length == 0.0) {
    std::fill(v.begin(), v.end(), 0.0);
    return false;
  }
  vectorScale(v, 1.0 / length);
  return true;
}

// ---- Fuzzy membership -----------------------------------------------------

double triangleMembership(double centre, double leftWidth, double rightWidth, double x) {
  const double d = x - centre;
  // The centre itself belongs fully, also for a zero width (0 / 0 otherwise).
  if (d == 0) return 1.0;
  // Each width is the distance at which its side falls to 0: centre 5, left width 2 and x = 4 give
  // 0.5.
  const double m = d < 0 ? 1.0 + d / leftWidth : 1.0 - d / rightWidth;
  return m < 0 ? 0.0 : m;
}

double trapezoidMembership(const double corners[4], double x) {
  const double a = corners[0], b = corners[1], c = corners[2], d = corners[3];
  if (x < a) return 0.0;
  // The corners must ascend. Where a equals b the edge is vertical and its corner belongs fully.
  // Past this test x < b implies a < b, so the division has a positive divisor.
  if (x == a) return a == b ? 1.0 : 0.0;
  if (x < b) return (x - a) / (b - a);
  if (x <= c) return 1.0;
  if (x < d) return 1.0 - (x - c) / (d - c);
  if (x == d) return c == d ? 1.0 : 0.0;
  return 0.0;
}

double smoothTrapezoidMembership(const double corners[4], double x) {
  const double a = corners[0], b = corners[1], c = corners[2], d = corners[3];
  if (x < a) return 0.0;
  if (x == a) return a == b ? 1.0 : 0.0;
  if (x < b) {
    const double t = (x - a) / (b - a);
    // Two parabolas meet at 0.5 in the middle and run flat into both ends: a quarter of the way up
    // gives 0.125 where the straight edge gives 0.25.
    return x <= (a + b) / 2 ? 2 * t * t : 1 - 2 * (1 - t) * (1 - t);
  }
  if (x <= c) return 1.0;
  if (x < d) {
    const double t = (x - c) / (d - c);
    return x <= (c + d) / 2 ? 1 - 2 * t * t : 2 * (1 - t) * (1 - t);
  }
  if (x == d) return c == d ? 1.0 : 0.0;
  return 0.0;
}

double trapezoidMembership(double a, double b, double c, double d, double x) {
  const double corners[4] = {a, b, c, d};
  return trapezoidMembership(corners, x);
}

double smoothTrapezoidMembership(double a, double b, double c, double d, double x) {
  const double corners[4] = {a, b, c, d};
  return smoothTrapezoidMembership(corners, x);
}

// ---- Index areas ----------------------------------------------------------

void partitionAreas(int first, int last, int count, std::vector<int>& starts,
                    std::vector<int>& ends) {
  if (first > last) {
    starts.clear();
    ends.clear();
    return;
  }
  if (count < 1) fatalError("partitionAreas - Area count must be >= 1");
  // Counted in 64 bits, since the size of a wide range does not fit an int.
  const int64_t n = int64_t(last) - first + 1;
  // With more areas than indices some would be empty, so the count is lowered and the outputs can
  // be shorter than asked.
  if (count > n) count = static_cast<int>(n);
  starts.assign(count, 0);
  ends.assign(count, 0);
  const double step = static_cast<double>(n) / count;
  // 0..9 in three areas has step 3.33: the starts are 0, 3, 7 and the ends 2, 6, 9. Each end comes
  // from the next start, so no index is lost or used twice.
  for (int i = 0; i < count; ++i) starts[i] = first + roundToInt(i * step);
  for (int i = 0; i + 1 < count; ++i) ends[i] = starts[i + 1] - 1;
  ends[count - 1] = last;
}

double getAreaF(int first, int last, int index) {
  if (first > last) fatalError("getAreaF - Invalid area");
  // A single index sits in the middle of its area, at 0.5; the general formula would divide by 0.
  if (first == last) return (index - first) + 0.5;
  return static_cast<double>(index - first) / (last - first);
}

int getAreaInd(int first, int last, double f) {
  if (first > last) fatalError("getAreaInd - Invalid area");
  // Undoes the single-index case of getAreaF: f within 0..1 gives that index, and f = 1.5 gives
  // the one after it. Values outside are extrapolated, not clamped.
  if (first == last) return f >= 0 && f <= 1 ? first : first + roundToInt(f - 0.5);
  return first + roundToInt((last - first) * f);
}

int getArea(int srcFirst, int srcLast, int dstFirst, int dstLast, int index) {
  return getAreaInd(dstFirst, dstLast, getAreaF(srcFirst, srcLast, index));
}

void getIntersectAreas(const std::vector<int>& starts, const std::vector<int>& ends,
                       std::vector<int>& outStarts, std::vector<int>& outEnds,
                       std::vector<std::vector<int>>& members) {
  if (starts.size() != ends.size()) fatalError("getIntersectAreas - Invalid vector sizes");
  std::vector<int> cuts;
  for (size_t j = 0; j < starts.size(); ++j)
    if (starts[j] <= ends[j]) {
      // The cuts are each start and the index after each end. Areas 0..5 and 3..8 give 0, 3, 6, 9,
      // hence the pieces 0..2, 3..5 and 6..8 with members {0}, {0, 1} and {1}.
      cuts.push_back(starts[j]);
      cuts.push_back(ends[j] + 1);
    }
  std::sort(cuts.begin(), cuts.end());
  // A cut kept twice would produce an empty piece.
  cuts.erase(std::unique(cuts.begin(), cuts.end()), cuts.end());
  const size_t m = cuts.empty() ? 0 : cuts.size() - 1;
  outStarts.assign(m, 0);
  outEnds.assign(m, 0);
  members.assign(m, {});
  for (size_t k = 0; k < m; ++k) {
    outStarts[k] = cuts[k];
    outEnds[k] = cuts[k + 1] - 1;
    // Testing a piece's first index is enough, because no area starts or ends inside a piece. A
    // gap between areas stays in the output with no members.
    for (size_t j = 0; j < starts.size(); ++j)
      if (starts[j] <= outStarts[k] && outStarts[k] <= ends[j])
        members[k].push_back(static_cast<int>(j));
  }
}

// ---- COM and trackbar styles ----------------------------------------------

namespace {
std::atomic<bool> g_comInitialized{false};
}

void comInitialize() { g_comInitialized.store(true); }

void comUninitialize() { g_comInitialized.store(false); }

unsigned trackbarStyleHorz(bool autoTicks, bool ticksTop, bool ticksBottom) {
  unsigned style = WS_CHILD | WS_VISIBLE;
  if (autoTicks) style |= TBS_AUTOTICKS;
  // Ticks at the bottom alone add no flag, since that is the trackbar's default side.
  if (ticksTop && ticksBottom)
    style |= TBS_BOTH;
  else if (ticksTop)
    style |= TBS_TOP;
  else if (!ticksBottom)
    style |= TBS_NOTICKS;
  return style;
}

unsigned trackbarStyleVert(bool autoTicks, bool ticksLeft, bool ticksRight) {
  unsigned style = WS_CHILD | WS_VISIBLE | TBS_VERT;
  if (autoTicks) style |= TBS_AUTOTICKS;
  // Here the default side is the right one, so ticks there alone add no flag.
  if (ticksLeft && ticksRight)
    style |= TBS_BOTH;
  else if (ticksLeft)
    style |= TBS_LEFT;
  else if (!ticksRight)
    style |= TBS_NOTICKS;
  return style;
}
