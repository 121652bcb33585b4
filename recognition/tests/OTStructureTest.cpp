/*
 * Checks a 16-value structure, its arithmetic and its one-code-per-value form against results
 * worked out by hand. A new structure is 1.0 followed by fifteen zeros, and the tests keep coming
 * back to it: normalising falls back to it and a new code decodes to it. The batch of norms is
 * held to the single norm under a static CFFT switch, which is turned on again for later tests.
 */
#include "recognition/OTStructure.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "audio/FFT.h"
#include "framework/FastMath.h"

namespace {

void expectValues(const COTStructure& s, const double (&expected)[16]) {
  for (int i = 0; i < 16; ++i) EXPECT_DOUBLE_EQ(s[i], expected[i]) << "value " << i;
}

constexpr double newValues[16] = {1.0};

TEST(OTStructure, NewStructureAndHarmonicSeries) {
  expectValues(COTStructure(), newValues);
  COTStructure s;
  s.setHarmonicSeries();
  EXPECT_DOUBLE_EQ(s[0], 1.0);
  EXPECT_DOUBLE_EQ(s[2], 1.0 / 3);
  EXPECT_DOUBLE_EQ(s[15], 0.0625);
}

// The batch of norms runs four structures side by side: every count, with
// a remainder, gives getNorm's bits, with and without wide vectors.
TEST(OTStructure, NormsOfManyEqualEachNorm) {
  std::vector<COTStructure> many(11);
  for (size_t i = 0; i < many.size(); ++i)
    for (int k = 0; k < 16; ++k) many[i][k] = std::sin(1.7 * i + 0.37 * k) / (1 + k) * (i % 5);
  for (bool wide : {true, false}) {
    CFFT::allowWideVectors(wide);
    for (size_t count = 0; count <= many.size(); ++count) {
      // The extra last slot keeps -1.0, which no norm can be, so a write past count shows.
      std::vector<double> norms(count + 1, -1.0);
      getOTStructureNorms(many.data(), count, norms.data());
      for (size_t i = 0; i < count; ++i) EXPECT_EQ(norms[i], many[i].getNorm()) << count << " " << i;
      EXPECT_EQ(norms[count], -1.0) << "written past the end";
    }
  }
  CFFT::allowWideVectors(true);
}

TEST(OTStructure, Queries) {
  COTStructure s;
  EXPECT_EQ(s.getMin(), 0.0);
  EXPECT_EQ(s.getMax(), 1.0);
  s.fill(-2.0);
  EXPECT_EQ(s.getMax(), 0.0);  // the search starts from 0.0
  EXPECT_EQ(s.getMin(), -2.0);
  EXPECT_EQ(s.getSum(), -32.0);
  EXPECT_EQ(s.getMean(), -2.0);
  EXPECT_EQ(s.getNorm(), 8.0);
  COTStructure h;
  h.setHarmonicSeries();
  EXPECT_DOUBLE_EQ(h.dot(s), -2.0 * h.getSum());
}

TEST(OTStructure, ArithmeticLeavesArgumentsAlone) {
  COTStructure a;
  a.fill(2.0);
  COTStructure b;
  const COTStructure sum = addOTStructures(a, b);
  EXPECT_EQ(sum[0], 3.0);
  EXPECT_EQ(sum[1], 2.0);
  EXPECT_EQ(scaleOTStructure(0.5, a)[5], 1.0);
  EXPECT_EQ(divideOTStructure(a, 4.0)[15], 0.5);
  EXPECT_EQ(a[0], 2.0);
  a.scale(3.0);
  a.divide(2.0);
  // Value 0 goes 2.0 * 3.0 / 2.0 + 1.0 = 4.0; the others gain 0.0 from b.
  a.add(b);
  EXPECT_EQ(a[0], 4.0);
  EXPECT_EQ(a[1], 3.0);
}

TEST(OTStructure, NormalizeFallsBackToNewStructure) {
  COTStructure zero;
  zero.clear();
  expectValues(COTStructure::normalizeSum(zero), newValues);
  expectValues(COTStructure::normalizeNorm(zero), newValues);

  COTStructure tiny;
  tiny.clear();
  tiny[3] = 0.0001;  // sum and norm exactly at the limit
  expectValues(COTStructure::normalizeSum(tiny), newValues);
  expectValues(COTStructure::normalizeNorm(tiny), newValues);

  COTStructure s;
  s.fill(0.5);
  // Sixteen values of 0.5 have sum 8 and norm 2, so neither call takes the fallback.
  EXPECT_DOUBLE_EQ(COTStructure::normalizeSum(s).getSum(), 1.0);
  EXPECT_DOUBLE_EQ(COTStructure::normalizeNorm(s).getNorm(), 1.0);
  EXPECT_EQ(s[0], 0.5);
}

TEST(OTStructureCode, NewCodeIsTheCodedNewStructure) {
  const COTStructureCode code;
  EXPECT_EQ(code[0], 254);
  for (int i = 1; i < 16; ++i) EXPECT_EQ(code[i], 127);
  COTStructure out;
  // Filled with 7.0 so that a value decode leaves unwritten is noticed.
  out.fill(7.0);
  expectValues(code.decode(out), newValues);
}

TEST(OTStructureCode, EncodeDecodeRoundTrip) {
  COTStructure s;
  const double values[16] = {1.0, 0.5, 0.25, 0.1, 0.01, 1e-6, 0.0, -0.5,
                             -1.0, 2.0, -5.0, 0.12798, 0.97, 0.3, 0.2, 0.05};
  for (int i = 0; i < 16; ++i) s[i] = values[i];
  COTStructureCode code;
  code.encode(s);
  // Codes lie around 127 for 0.0: 0.5 and -0.5 are 101 away at 228 and 26, while 2.0 and -5.0 are
  // clamped to 254 and 0. Only eleven codes are listed, hence the loop's bound.
  const int expected[16] = {254, 228, 207, 186, 154, 128, 127, 26, 0, 254, 0};
  for (int i = 0; i < 11; ++i) EXPECT_EQ(code[i], expected[i]) << i;

  COTStructure decoded;
  code.decode(decoded);
  COTStructureCode again;
  again.encode(decoded);
  for (int i = 0; i < 16; ++i) EXPECT_EQ(again[i], code[i]) << i;

  code[3] = 255;  // never produced, decodes as 1.0 and comes back as 254
  code.decode(decoded);
  EXPECT_EQ(decoded[3], 1.0);
  again.encode(decoded);
  EXPECT_EQ(again[3], 254);
}

}  // namespace
