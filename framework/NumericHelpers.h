#pragma once
#include <cmath>
#include <cstdint>
#include <math.h>
#include <string>
#include <vector>

// Free numeric helpers used throughout the program. All are stateless and
// callable from any thread unless noted.

// ---- Rounding and integer arithmetic -------------------------------------

// Half away from zero: 2.5 -> 3, -2.5 -> -3.
int roundToInt(double x);
// x equals its truncation.
bool isInteger(double x);
// a^n by repeated multiplication; 1 when n < 1.
int intPower(int a, int n);
// Smallest k with a^k >= n; 0 when n < 2. a must be at least 2.
int intLogCeil(int a, int n);
// n = a^k for some k >= 0. a < 1 or n < 1: false; a = 1: n = 1.
bool isPowerOf(int a, int n);
// a mod b in 0..b-1 for b > 0.
int modPositive(int a, int b);
// Largest multiple of m not above x.
int floorToMultiple(int x, int m);
// a / b rounded towards minus infinity.
int floorDiv(int a, int b);
// a when b < 1; otherwise Euclid.
int gcd(int a, int b);
// The overlap of two ordered ranges, or the empty range 1..0.
void intersectRanges(int a1, int a2, int b1, int b2, int* r1, int* r2);

// ---- Floating point -------------------------------------------------------

// fmod(a, b) moved into [0, b) for b > 0.
double fmodPositive(double a, double b);
// The angle in (-pi, pi].
double wrapAngle(double x);
double degToRad(double x);
double radToDeg(double x);
// 10 * log10(x).
double toDecibel(double x);
// 10^(x / 10).
double fromDecibel(double x);
// The logarithm of b to base a.
double logBase(double a, double b);
// (1 - t) * a + t * b, rounded as written; std::lerp computes differently
// and can differ in the last bit. Call it as qs::lerp: <math.h> puts
// std::lerp into the global namespace, where a second lerp would clash.
namespace qs {
inline double lerp(double a, double b, double t) { return (1 - t) * a + t * b; }
}  // namespace qs
// The program's own generator: uniform in [0, 1), 53-bit resolution. Each
// thread draws from its own stream.
double random01();
// Restarts every thread's stream from seed; the calling thread's following
// numbers are reproducible for a given seed.
void seedRandom(uint64_t seed);
// The Gaussian density at x.
double normalDensity(double mean, double sigma, double x);

// ---- Number texts (locale-independent) ------------------------------------

// False for "". Otherwise parses a decimal number from the start (leading
// white space and sign allowed), stores it (0 when nothing is numeric) and
// returns true only when the whole text was consumed.
bool stringToDouble(const std::string& s, double* out);
// As stringToDouble for base-10 ints; out-of-range values are clamped.
bool stringToInt(const std::string& s, int* out);
std::string intToString(int n);
// x with n decimals, parsed back.
double roundToDecimals(double x, int n);
// x with `digits` significant digits, without exponent and never cutting
// integer digits: 1234.4 (3) -> "1234", 0.012345 (3) -> "0.0123".
std::string formatSignificant(double x, int digits);

// ---- Vectors of doubles ---------------------------------------------------

// Smallest value and the index of its first occurrence; empty: DBL_MAX, -1.
double vectorMin(const std::vector<double>& v, int* index = nullptr);
// Largest value and the index of its first occurrence; empty: -DBL_MAX, -1.
double vectorMax(const std::vector<double>& v, int* index = nullptr);
// Largest value (first occurrence); empty: INT_MIN, -1.
int vectorMaxInt(const std::vector<int>& v, int* index = nullptr);
// The n-th smallest value (0 = minimum). Overwrites the n smallest entries
// with DBL_MAX. n must be less than the size.
double vectorNthSmallest(std::vector<double>& v, int n);
bool vectorMean(const std::vector<double>& v, double* mean);
// Population standard deviation.
bool vectorStdDev(const std::vector<double>& v, double* mean, double* sd);
// False for an empty v, differing sizes, a negative weight or zero weight sum.
bool vectorWeightedMean(const std::vector<double>& v, const std::vector<double>& w,
                        double* mean);
bool vectorWeightedStdDev(const std::vector<double>& v, const std::vector<double>& w,
                          double* mean, double* sd);
// Sum over the size of v; u must be at least as long.
double vectorDot(const std::vector<double>& v, const std::vector<double>& u);
double vectorNorm(const std::vector<double>& v);
void vectorScale(std::vector<double>& v, double f);
void vectorAddScalar(std::vector<double>& v, double c);
// Subtracts the mean and scales to unit length. False when empty, or when
// the centred length is 0 (every element then 0.0).
bool vectorNormalizeCentered(std::vector<double>& v);

// ---- Fuzzy membership (results in [0, 1]) ---------------------------------

double triangleMembership(double centre, double leftWidth, double rightWidth, double x);
// corners a <= b <= c <= d; linear flanks.
double trapezoidMembership(const double corners[4], double x);
// The same corners with S-shaped flanks.
double smoothTrapezoidMembership(const double corners[4], double x);
// The same with the corners as separate arguments.
double trapezoidMembership(double a, double b, double c, double d, double x);
double smoothTrapezoidMembership(double a, double b, double c, double d, double x);

// ---- Index areas (inclusive ranges) ---------------------------------------

// Divides first..last into count consecutive areas whose lengths differ by at
// most one. first > last empties both vectors; count < 1 is fatal.
void partitionAreas(int first, int last, int count, std::vector<int>& starts,
                    std::vector<int>& ends);
// Relative position of index in first..last; 0.5-based for one element.
double getAreaF(int first, int last, int index);
// The index at relative position f.
int getAreaInd(int first, int last, double f);
// Maps index from one area onto another.
int getArea(int srcFirst, int srcLast, int dstFirst, int dstLast, int index);
// Cuts possibly overlapping areas into elementary pieces; members[k] lists
// the input areas covering piece k, in input order.
void getIntersectAreas(const std::vector<int>& starts, const std::vector<int>& ends,
                       std::vector<int>& outStarts, std::vector<int>& outEnds,
                       std::vector<std::vector<int>>& members);

// ---- COM and trackbar styles ----------------------------------------------

// Nothing needs starting here; kept so that the sound devices' start-up
// reads as designed. Once per process; always succeeds.
void comInitialize();
void comUninitialize();

// Style bits of a trackbar; the slider widgets translate them.
enum : unsigned {
  WS_CHILD = 0x40000000u,
  WS_VISIBLE = 0x10000000u,
  TBS_AUTOTICKS = 0x0001u,
  TBS_VERT = 0x0002u,
  TBS_TOP = 0x0004u,
  TBS_LEFT = 0x0004u,
  TBS_BOTH = 0x0008u,
  TBS_NOTICKS = 0x0010u,
};
unsigned trackbarStyleHorz(bool autoTicks, bool ticksTop, bool ticksBottom);
unsigned trackbarStyleVert(bool autoTicks, bool ticksLeft, bool ticksRight);
