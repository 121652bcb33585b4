/*
 * Checks the archive format, the defaults and the input checks of the tone extraction parameters.
 * Records are put together by hand with ByteWriter or stored from changed(), then loaded into an
 * object that mostly starts with other values, so fields left over from before would be noticed.
 * Older versions have to fill in what their records lack. A refused record must throw
 * CArchiveException and leave the object exactly as it was.
 */
#include "recognition/ToneExtractParam.h"

#include "analysis/model/tests/ArchiveTestUtil.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

using namespace archive_test;

namespace {

// Items 2 to 5 of the archive with the defaults.
ByteWriter& alwaysItems(ByteWriter& w) {
  // These 64 bytes follow the 4-byte version number in each record built here, so the items after
  // them begin at offset 68.
  return w.i32(1).f64(0.001).i32(1).f64(0.001)
      .i32(0).f64(0.001)
      .f64(0.0001).f64(500.0)
      .i32(1).f64(0.03);
}

TEST(ToneExtractParamTest, DefaultsGoldenBytes) {
  CToneExtractParam p;
  const Bytes bytes = store([&](CArchive& ar) { p.serialize(ar); });
  ByteWriter w;
  w.i32(7);
  alwaysItems(w)
      .f64(0.05).i32(0)
      .i32(4).i32(2).i32(21).i32(108).i32(2).f32(1.0f).f32(1.0f)
      .i32(1).f64(0.06)
      .i32(1).f64(0.5).f64(0.05)
      .i32(1).f64(0.5).f64(0.05)
      .f64(1.1).f64(1.5);
  // The total is 4 + 64 bytes plus 108 for the later items. Tests below patch this record at fixed
  // byte offsets, so a changed layout also invalidates those offsets.
  EXPECT_EQ(bytes.size(), 176u);
  EXPECT_EQ(bytes, w.get());
}

// Differs from the defaults in each of the four setDefaults() groups. Its equaliser has three
// points instead of two, so its record is 8 bytes longer than the default one.
CToneExtractParam changed() {
  CToneExtractParam p;
  p.onsetOn = 0;
  p.onsetThreshold = 1.0;
  p.velocityFactor = 321.0;
  p.recogWaveLines = 1;
  p.slowOnsetOn = 1;
  p.alignStartsWindow = 0.1;
  p.noiseSamples = 7;
  p.pitchEqPitches = {30, 60, 90};
  p.pitchEqWeights = {0.5f, 1.0f, 0.25f};
  p.minVelocity = 10;
  p.octaveLevelRatio = 0.25;
  p.semitoneStartWindow = 0.2;
  p.reattackRise = 2.0;
  return p;
}

TEST(ToneExtractParamTest, RoundTripAndTruncation) {
  const CToneExtractParam p = changed();
  // serialize() also loads and so is not const; a temporary copy is stored in order to keep p
  // constant for the comparison.
  const Bytes bytes = store([&](CArchive& ar) { CToneExtractParam(p).serialize(ar); });
  CToneExtractParam back;
  EXPECT_TRUE(load(bytes, [&](CArchive& ar) { back.serialize(ar); }));
  EXPECT_EQ(back, p);
  expectEveryPrefixRefused(bytes, changed(),
                           [](CArchive& ar, CToneExtractParam& x) { x.serialize(ar); });
}

TEST(ToneExtractParamTest, OlderVersions) {
  const CToneExtractParam defaults;
  {
    SCOPED_TRACE("version 2");
    ByteWriter w;
    w.i32(2);
    alwaysItems(w);
    // Begins with changed values, not defaults, so an item missing from the old record passes only
    // if loading resets it actively.
    CToneExtractParam p = changed();
    EXPECT_TRUE(load(w.get(), [&](CArchive& ar) { p.serialize(ar); }));
    CToneExtractParam want;
    // A version 2 record ends before the importance filter. It is then 0.0 and not the usual 0.05,
    // the one field here whose value for an old record differs from a new object's default.
    want.importanceFilter = 0.0;
    want.recogWaveLines = 0;
    EXPECT_EQ(p, want);
    expectEveryPrefixRefused(w.get(), defaults,
                             [](CArchive& ar, CToneExtractParam& x) { x.serialize(ar); });
  }
  {
    SCOPED_TRACE("version 5: items 9 and 10 without 8 and 11");
    ByteWriter w;
    w.i32(5);
    alwaysItems(w)
        .f64(0.2).i32(1)
        .i32(3).i32(1).i32(40).i32(1).f32(0.5f)
        .i32(0).f64(0.7).f64(0.01)
        .i32(0).f64(0.8).f64(0.02);
    CToneExtractParam p = changed();
    EXPECT_TRUE(load(w.get(), [&](CArchive& ar) { p.serialize(ar); }));
    CToneExtractParam want;
    want.importanceFilter = 0.2;
    want.recogWaveLines = 1;
    want.noiseSamples = 3;
    want.pitchEqPitches = {40};
    want.pitchEqWeights = {0.5f};
    want.octaveFilterOn = 0;
    want.octaveLevelRatio = 0.7;
    want.octaveStartWindow = 0.01;
    want.semitoneFilterOn = 0;
    want.semitoneLevelRatio = 0.8;
    want.semitoneStartWindow = 0.02;
    EXPECT_EQ(p, want);
    // The record has no such items, so these four come from the defaults. Exact comparison of
    // doubles is fine, as no arithmetic touches them.
    EXPECT_EQ(p.alignStartsWindow, 0.06);
    EXPECT_EQ(p.alignStartsOn, 1);
    EXPECT_EQ(p.onsetRise, 1.1);
    EXPECT_EQ(p.reattackRise, 1.5);
  }
  {
    SCOPED_TRACE("version 9 reads like 7");
    Bytes b = store([&](CArchive& ar) { CToneExtractParam c = changed(); c.serialize(ar); });
    // Overwrites the low byte of the little-endian version number, turning 7 into 9 while the rest
    // keeps the version 7 layout.
    b[0] = 9;
    CToneExtractParam p;
    EXPECT_TRUE(load(b, [&](CArchive& ar) { p.serialize(ar); }));
    EXPECT_EQ(p, changed());
  }
}

TEST(ToneExtractParamTest, SetDefaultsByGroup) {
  CToneExtractParam p = changed();
  p.pitchEqPitches = {10, 20, 30, 40, 50};
  // Direct assignment is not range-checked: these weights go up to 5, whereas loading refuses 1.5.
  // Five points also show that the reset shrinks both lists to two.
  p.pitchEqWeights = {1, 2, 3, 4, 5};
  p.setDefaults(2);
  EXPECT_EQ(p.pitchEqPitches, (std::vector<int32_t>{21, 108}));
  EXPECT_EQ(p.pitchEqWeights, (std::vector<float>{1.0f, 1.0f}));
  EXPECT_EQ(p.noiseSamples, 4);
  EXPECT_EQ(p.minVelocity, 1);
  EXPECT_EQ(p.velocityFactor, 321.0);  // group 0 untouched
  p.setDefaults(4);                    // no such group
  EXPECT_EQ(p.velocityFactor, 321.0);
  p.setDefaults(0);
  EXPECT_EQ(p.velocityFactor, 500.0);
  EXPECT_EQ(p.onsetOn, 1);
  EXPECT_EQ(p.slowOnsetOn, 1);
  p.setDefaults(1);
  EXPECT_EQ(p.slowOnsetOn, 0);
  EXPECT_EQ(p.octaveLevelRatio, 0.25);
  p.setDefaults(3);
  // Groups 0 to 3 have all been reset by now, so equality with a new object shows that no changed
  // field falls outside them.
  EXPECT_EQ(p, CToneExtractParam());
  CToneExtractParam q = changed();
  // A negative group resets everything at once, unlike 4 above, which does nothing.
  q.setDefaults(-7);
  EXPECT_EQ(q, CToneExtractParam());
}

TEST(ToneExtractParamTest, DamagedEqualiserIsRefused) {
  // Builds a full version 7 record in which just the two equaliser lists vary. All other items are
  // valid, so a refusal can be traced to the lists.
  auto withEq = [](const std::vector<int32_t>& pitches, const std::vector<float>& weights) {
    ByteWriter w;
    w.i32(7);
    alwaysItems(w).f64(0.05).i32(0).i32(4);
    w.i32(static_cast<int32_t>(pitches.size()));
    for (int32_t x : pitches) w.i32(x);
    w.i32(static_cast<int32_t>(weights.size()));
    for (float x : weights) w.f32(x);
    w.i32(1).f64(0.06).i32(1).f64(0.5).f64(0.05).i32(1).f64(0.5).f64(0.05).f64(1.1).f64(1.5);
    return w.get();
  };
  struct Case {
    const char* name;
    Bytes bytes;
  };
  const Case cases[] = {
      {"unequal lengths", withEq({21, 60, 108}, {1.0f, 1.0f})},
      {"pitches descending", withEq({108, 21}, {1.0f, 1.0f})},
      {"pitches repeated", withEq({21, 60, 60}, {1.0f, 1.0f, 1.0f})},
      {"empty", withEq({}, {})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CToneExtractParam p = changed();
    EXPECT_THROW(load(c.bytes, [&](CArchive& ar) { p.serialize(ar); }), CArchiveException);
    // Requires the lists to be checked before anything is taken over, even though the items in
    // front of them have been read by then.
    EXPECT_EQ(p, changed());
  }
  CToneExtractParam one;
  // One point is enough; the list need not reach from 21 to 108.
  EXPECT_TRUE(load(withEq({60}, {0.5f}), [&](CArchive& ar) { one.serialize(ar); }));
  EXPECT_EQ(one.pitchEqPitches, (std::vector<int32_t>{60}));
}

}  // namespace

// Values outside the dialog's ranges: the recognition turns them into sample
// counts, velocities and indices. The reproducer is the defaults record with
// a minimum duration of about 1e300 s.
TEST(ToneExtractParamTest, ValuesOutsideTheDialogRangesAreRefused) {
  const Bytes defaults = store([&](CArchive& ar) { CToneExtractParam().serialize(ar); });
  ASSERT_EQ(defaults.size(), 176u);
  // Overwrites the bytes at an offset of the default record. The type of the value sets how many
  // are replaced, so callers write int32_t{...} or 1.5f explicitly; memcpy also copes with offsets
  // such as 20 that are not aligned for a double.
  auto patched = [&](size_t at, auto value) {
    Bytes b = defaults;
    std::memcpy(b.data() + at, &value, sizeof value);
    return b;
  };
  Bytes reproducer = defaults;
  const Bytes huge = {0x9c, 0x75, 0x00, 0x88, 0x3c, 0xe4, 0x37, 0x7e};
  // Offset 60 is the minimum duration: 4 bytes of version and 56 bytes of earlier items come
  // before it.
  std::copy(huge.begin(), huge.end(), reproducer.begin() + 60);
  const double nan = std::nan(""), inf = std::numeric_limits<double>::infinity();
  const struct {
    const char* name;
    Bytes bytes;
  } cases[] = {
      {"minimum duration 1e300 (reproducer)", reproducer},
      {"onset switch 2", patched(4, int32_t{2})},
      {"onset threshold NaN", patched(8, nan)},
      {"reattack threshold 0", patched(20, 0.0)},
      {"end threshold infinite", patched(40, inf)},
      {"velocity factor 1e300", patched(48, 1e300)},
      {"minimum velocity 0", patched(56, int32_t{0})},
      {"minimum velocity 128", patched(56, int32_t{128})},
      {"negative minimum duration", patched(60, -0.01)},
      {"importance NaN", patched(68, nan)},
      {"wave lines switch -1", patched(76, int32_t{-1})},
      {"noise samples INT_MAX", patched(80, int32_t{0x7fffffff})},
      {"noise samples 0", patched(80, int32_t{0})},
      {"equaliser pitch 20", patched(88, int32_t{20})},
      {"equaliser pitch 109", patched(92, int32_t{109})},
      {"equaliser weight NaN", patched(100, std::nanf(""))},
      {"equaliser weight 1.5", patched(104, 1.5f)},
      {"align window 1e300", patched(112, 1e300)},
      {"octave ratio negative", patched(124, -0.5)},
      {"semitone window NaN", patched(152, nan)},
      {"onset rise infinite", patched(160, inf)},
  };
  // Each record has a single bad value, so every check has to work by itself. NaN is included
  // because it compares false with both limits, so a test written as "below minimum or above
  // maximum" would let it through.
  for (const auto& c : cases) {
    CToneExtractParam p = changed();
    EXPECT_THROW(load(c.bytes, [&](CArchive& ar) { p.serialize(ar); }), CArchiveException)
        << c.name;
    EXPECT_EQ(p, changed()) << c.name;
  }
  // The ends of the ranges load.
  CToneExtractParam p;
  // Sets three limits in one record: 10 noise samples, a minimum duration of 0.0 and an align
  // window of 10.0. The minimum velocity is written as the default 1, its lowest permitted value,
  // as 0 is refused above.
  Bytes ends = patched(80, int32_t{10});
  std::memcpy(ends.data() + 56, &p.minVelocity, 4);
  const double zero = 0.0, ten = 10.0;
  std::memcpy(ends.data() + 60, &zero, 8);
  std::memcpy(ends.data() + 112, &ten, 8);
  EXPECT_TRUE(load(ends, [&](CArchive& ar) { p.serialize(ar); }));
  EXPECT_EQ(p.noiseSamples, 10);
  EXPECT_EQ(p.minDuration, 0.0);
}
