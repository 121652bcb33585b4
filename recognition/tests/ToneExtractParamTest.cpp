#include "recognition/ToneExtractParam.h"

#include "analysis/model/tests/ArchiveTestUtil.h"

#include <gtest/gtest.h>

using namespace archive_test;

namespace {

// Items 2 to 5 of the archive with the defaults.
ByteWriter& alwaysItems(ByteWriter& w) {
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
  EXPECT_EQ(bytes.size(), 176u);
  EXPECT_EQ(bytes, w.get());
}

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
  p.pitchEqWeights = {0.5f, 1.0f, 2.0f};
  p.minVelocity = 10;
  p.octaveLevelRatio = 0.25;
  p.semitoneStartWindow = 0.2;
  p.reattackRise = 2.0;
  return p;
}

TEST(ToneExtractParamTest, RoundTripAndTruncation) {
  const CToneExtractParam p = changed();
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
    CToneExtractParam p = changed();
    EXPECT_TRUE(load(w.get(), [&](CArchive& ar) { p.serialize(ar); }));
    CToneExtractParam want;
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
    EXPECT_EQ(p.alignStartsWindow, 0.06);
    EXPECT_EQ(p.alignStartsOn, 1);
    EXPECT_EQ(p.onsetRise, 1.1);
    EXPECT_EQ(p.reattackRise, 1.5);
  }
  {
    SCOPED_TRACE("version 9 reads like 7");
    Bytes b = store([&](CArchive& ar) { CToneExtractParam c = changed(); c.serialize(ar); });
    b[0] = 9;
    CToneExtractParam p;
    EXPECT_TRUE(load(b, [&](CArchive& ar) { p.serialize(ar); }));
    EXPECT_EQ(p, changed());
  }
}

TEST(ToneExtractParamTest, SetDefaultsByGroup) {
  CToneExtractParam p = changed();
  p.pitchEqPitches = {10, 20, 30, 40, 50};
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
  EXPECT_EQ(p, CToneExtractParam());
  CToneExtractParam q = changed();
  q.setDefaults(-7);
  EXPECT_EQ(q, CToneExtractParam());
}

TEST(ToneExtractParamTest, DamagedEqualiserIsRefused) {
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
    EXPECT_EQ(p, changed());
  }
  CToneExtractParam one;
  EXPECT_TRUE(load(withEq({60}, {0.5f}), [&](CArchive& ar) { one.serialize(ar); }));
  EXPECT_EQ(one.pitchEqPitches, (std::vector<int32_t>{60}));
}

}  // namespace
