/*
 * Precomputes the tables that turn 8-bit and 16-bit codes into values, and the tables that combine
 * codes directly: phase sums and differences, level magnitudes and means. The public names are
 * references into one static block, which reads as zeros until initFastMathTables has filled it.
 * The first CFastMathInit object triggers that build, and later calls leave the tables alone.
 */
#include "framework/FastMath.h"

#include <cmath>
#include <mutex>

namespace {

// Zero-initialised static storage: the references below bind to it during
// constant initialisation, before any dynamic initialisation runs.
struct CFastMathTables {
  double rangeValues16[CCoreConstants::range16Count][65536];
  double rangeInvStep16[CCoreConstants::range16Count];
  double rangeValues8[CCoreConstants::range8Count][256];
  double rangeInvStep8[CCoreConstants::range8Count];
  double levelValues[256];
  double levelThresholds[254];
  uint8_t levelAbsCodes[256];
  uint8_t levelMeanCodes[256][256];
  uint8_t phaseSumCodes[256][256];
  uint8_t phaseDiffCodes[256][256];
};

CFastMathTables g_tables;

// Keeps the sign, so the level scale is symmetric and its steps are finest around zero.
double signedCube(double x) {
  const double a = std::fabs(x);
  const double c = a * a * a;
  return x < 0.0 ? -c : c;
}

// Fills top + 2 entries, so values must have room up to index top + 1. The range must not be
// empty, since its width d divides top.
void buildRangeTable(const CCodedRange& rg, int top, double* values, double* invStep) {
  const double d = rg.max - rg.min;
  const double step = d * (1.0 / top);
  for (int j = 0; j < top; ++j) values[j] = rg.min + j * step;
  // In a symmetric range the middle code must give exactly zero, which min + j * step may miss by
  // a rounding error.
  if (std::fabs(rg.min) == rg.max) values[top / 2] = 0.0;
  values[top] = rg.max;
  values[top + 1] = rg.max;
  // Code 0 and the top code both stand for the boundary of a cyclic range.
  if (rg.cyclic) values[0] = rg.max;
  *invStep = top / d;
}

void buildTables() {
  CFastMathTables& t = g_tables;
  for (int r = 0; r < CCoreConstants::range16Count; ++r)
    buildRangeTable(coreConstants.range16[r], CCoreConstants::range16Top, t.rangeValues16[r],
                    &t.rangeInvStep16[r]);
  for (int r = 0; r < CCoreConstants::range8Count; ++r)
    buildRangeTable(coreConstants.range8[r], CCoreConstants::range8Top, t.rangeValues8[r],
                    &t.rangeInvStep8[r]);

  // The operands come from rangeValues8[1], so the range tables have to be complete before this
  // loop.
  for (int a = 0; a < 256; ++a) {
    const double va = t.rangeValues8[1][a];
    for (int b = 0; b < 256; ++b) {
      const double vb = t.rangeValues8[1][b];
      t.phaseSumCodes[a][b] = encodeRange8(1, va + vb);
      t.phaseDiffCodes[a][b] = encodeRange8(1, va - vb);
    }
  }

  // Codes 0 to 254 stand for k = -127 to 127. Code 191 is k = 64 and gives (64/127)^3, about
  // 0.128.
  for (int k = -127; k <= 127; ++k) t.levelValues[k + 127] = signedCube(k * (1.0 / 127));
  // Entry i lies between levelValues[i] and levelValues[i + 1], halfway before cubing rather than
  // halfway between the two values.
  for (int k = -127; k <= 126; ++k) t.levelThresholds[k + 127] = signedCube((k + 0.5) / 127);
  // The end points and zero are set exactly, free of rounding from 1.0 / 127; the spare code 255
  // repeats full level.
  t.levelValues[0] = -1.0;
  t.levelValues[127] = 0.0;
  t.levelValues[254] = 1.0;
  t.levelValues[255] = 1.0;

  // Both code tables read levelValues, so they follow the exact settings above. Codes 0 and 254
  // average to level 0.
  for (int c = 0; c < 256; ++c) t.levelAbsCodes[c] = encodeLevel(std::fabs(t.levelValues[c]));
  for (int a = 0; a < 256; ++a)
    for (int b = 0; b < 256; ++b)
      t.levelMeanCodes[a][b] = encodeLevel((t.levelValues[b] + t.levelValues[a]) * 0.5);
}

// Constant-initialised, so it is already 0 when the first constructor runs during dynamic
// initialisation.
int g_initCount = 0;

}  // namespace

const double (&rangeValues16)[CCoreConstants::range16Count][65536] = g_tables.rangeValues16;
const double (&rangeInvStep16)[CCoreConstants::range16Count] = g_tables.rangeInvStep16;
const double (&rangeValues8)[CCoreConstants::range8Count][256] = g_tables.rangeValues8;
const double (&rangeInvStep8)[CCoreConstants::range8Count] = g_tables.rangeInvStep8;
const double (&levelValues)[256] = g_tables.levelValues;
const double (&levelThresholds)[254] = g_tables.levelThresholds;
const uint8_t (&levelAbsCodes)[256] = g_tables.levelAbsCodes;
const uint8_t (&levelMeanCodes)[256][256] = g_tables.levelMeanCodes;
const uint8_t (&phaseSumCodes)[256][256] = g_tables.phaseSumCodes;
const uint8_t (&phaseDiffCodes)[256][256] = g_tables.phaseDiffCodes;

void initFastMathTables() {
  static std::once_flag once;
  // Concurrent callers wait here until the tables are complete, and later calls return without
  // rebuilding.
  std::call_once(once, buildTables);
}

// Static initialisation and destruction run on one thread, so a plain count
// suffices.
fastmath_detail::CFastMathInit::CFastMathInit() {
  if (g_initCount++ == 0) initFastMathTables();
}

fastmath_detail::CFastMathInit::~CFastMathInit() {
  if (--g_initCount == 0) comUninitialize();
}
