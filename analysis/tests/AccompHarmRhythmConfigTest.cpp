#include "analysis/AccompHarmRhythmConfig.h"

#include "analysis/model/tests/ArchiveTestUtil.h"

#include <gtest/gtest.h>

using namespace archive_test;
using Bounds = std::vector<double>;

namespace {

CTimeSignature ts(int n, int d) {
  CTimeSignature t;
  t.numerator = n;
  t.denominator = d;
  return t;
}

// Type and grid of every area.
using Areas = std::vector<std::pair<int, int>>;
Areas areasOf(const CAccompHarmRhythmConfig& c) {
  Areas a;
  for (const CAccompPatternRecord& r : c.rhythmAreas) a.emplace_back(r.type, r.grid);
  return a;
}

TEST(AccompHarmRhythmConfigTest, ResetDividesEvenBarsAboveThreeInHalves) {
  const CAccompHarmRhythmConfig def;
  EXPECT_EQ(def.harmBounds, (Bounds{0, 2, 4}));
  EXPECT_EQ(def.rhythmBounds, (Bounds{0, 2, 4}));
  ASSERT_EQ(def.rhythmAreas.size(), 2u);
  for (const CAccompPatternRecord& r : def.rhythmAreas) {
    EXPECT_EQ(r.type, 3);
    EXPECT_EQ(r.grid, 8);
    EXPECT_EQ(r.toneSelection, 1);
    EXPECT_EQ(r.sustain, 1);
    EXPECT_EQ(r.specialTones, (std::vector<int32_t>{1, 0, 0, 0}));
  }
  struct Case {
    bool broken;
    int n, d;
    Bounds bounds;
    Areas areas;
  };
  const Case cases[] = {
      {true, 3, 4, {0, 3}, {{3, 8}}},
      {true, 5, 4, {0, 5}, {{3, 8}}},
      {false, 6, 8, {0, 3, 6}, {{1, 16}, {1, 16}}},
      {true, 2, 32, {0, 2}, {{3, 32}}},
  };
  for (const Case& c : cases) {
    CAccompHarmRhythmConfig cfg;
    cfg.reset(c.broken, ts(c.n, c.d));
    EXPECT_EQ(cfg.harmBounds, c.bounds) << c.n << "/" << c.d;
    EXPECT_EQ(cfg.rhythmBounds, c.bounds) << c.n << "/" << c.d;
    EXPECT_EQ(areasOf(cfg), c.areas) << c.n << "/" << c.d;
  }
}

TEST(AccompHarmRhythmConfigTest, SetTimeSignatureScalesGridsOrResets) {
  CAccompHarmRhythmConfig cfg;
  cfg.rhythmAreas[1].grid = 32;
  EXPECT_TRUE(cfg.setTimeSignature(true, ts(4, 8)));
  EXPECT_EQ(areasOf(cfg), (Areas{{3, 16}, {3, 32}}));
  EXPECT_EQ(cfg.rhythmBounds, (Bounds{0, 2, 4}));
  EXPECT_TRUE(cfg.setTimeSignature(true, ts(4, 2)));
  EXPECT_EQ(areasOf(cfg), (Areas{{3, 4}, {3, 8}}));
  EXPECT_FALSE(cfg.setTimeSignature(true, ts(4, 2)));
  EXPECT_TRUE(cfg.setTimeSignature(false, ts(3, 4)));
  EXPECT_EQ(cfg.rhythmBounds, (Bounds{0, 3}));
  EXPECT_EQ(areasOf(cfg), (Areas{{1, 8}}));
}

TEST(AccompHarmRhythmConfigTest, PresetsInFourFour) {
  struct Case {
    int preset;
    Bounds rhythm;
    Bounds harm;
    Areas areas;
  };
  const Bounds halves{0, 2, 4}, beats{0, 1, 2, 3, 4}, halfBeats{0, 0.5, 1, 1.5, 2, 2.5, 3, 3.5, 4};
  const Case cases[] = {
      {0, halves, halves, {{1, 8}, {1, 8}}},
      {1, halves, halves, {{2, 4}, {2, 4}}},
      {2, halves, halves, {{2, 8}, {2, 8}}},
      {3, halves, halves, {{2, 16}, {2, 16}}},
      {4, halves, halves, {{3, 4}, {3, 4}}},
      {5, halves, halves, {{3, 8}, {3, 8}}},
      {6, halves, halves, {{3, 16}, {3, 16}}},
      {7, beats, beats, {{1, 8}, {1, 8}, {1, 8}, {1, 8}}},
      {8, {0, 2, 3, 4}, halves, {{1, 8}, {1, 8}, {1, 8}}},
      {9, halfBeats, halves, {{0, 8}, {1, 8}, {0, 8}, {1, 8}, {0, 8}, {1, 8}, {0, 8}, {1, 8}}},
      {10, halfBeats, halves, {{0, 8}, {2, 16}, {0, 8}, {1, 8}, {0, 8}, {1, 8}, {0, 8}, {2, 16}}},
      {11, {0, 0.5, 1.5, 2.5, 3.5, 4}, {0, 2.5, 4}, {{3, 1}, {1, 8}, {1, 8}, {1, 8}, {3, 1}}},
      {12, beats, halves, {{1, 8}, {2, 8}, {1, 8}, {2, 8}}},
      {13, {0, 1, 1.5, 2, 3, 3.5, 4}, halves, {{3, 8}, {1, 8}, {3, 8}, {3, 8}, {1, 8}, {3, 8}}},
      {14, {0, 0.5, 1, 2, 2.5, 3, 4}, halves, {{3, 8}, {1, 8}, {3, 16}, {3, 8}, {1, 8}, {3, 16}}},
      {15, halfBeats, halves, {{1, 8}, {3, 16}, {1, 8}, {3, 8}, {2, 16}, {3, 8}, {1, 8}, {3, 8}}},
      {16, halfBeats, halves, {{1, 8}, {3, 16}, {3, 16}, {2, 16}, {3, 16}, {3, 16}, {1, 8}, {3, 16}}},
      {17, {0, 1, 2, 3, 3.5, 4}, halves, {{1, 16}, {1, 16}, {1, 16}, {1, 16}, {1, 16}}},
      {18, {0, 1, 2, 3, 3.5, 4}, halves, {{1, 16}, {3, 16}, {1, 16}, {0, 16}, {2, 16}}},
      {19, beats, halves, {{0, 8}, {1, 8}, {1, 8}, {1, 8}}},
      {20, halves, halves, {{3, 8}, {3, 8}}},
  };
  for (const Case& c : cases) {
    CAccompHarmRhythmConfig cfg;
    cfg.setPreset(c.preset, ts(4, 4));
    SCOPED_TRACE("preset " + std::to_string(c.preset));
    EXPECT_EQ(cfg.rhythmBounds, c.rhythm);
    EXPECT_EQ(cfg.harmBounds, c.harm);
    EXPECT_EQ(areasOf(cfg), c.areas);
    for (const CAccompPatternRecord& r : cfg.rhythmAreas) EXPECT_EQ(r.toneSelection, 1);
  }
}

TEST(AccompHarmRhythmConfigTest, PresetsInOtherBars) {
  struct Case {
    int preset, n, d;
    Bounds rhythm;
    Areas areas;
  };
  const Case cases[] = {
      {19, 3, 4, {0, 1, 2, 3}, {{0, 8}, {1, 8}, {1, 8}}},
      {19, 1, 4, {0, 1}, {{1, 8}}},
      {18, 2, 4, {0, 1, 1.5, 2}, {{1, 16}, {0, 16}, {2, 16}}},
      {18, 3, 4, {0, 1, 2, 2.5, 3}, {{1, 16}, {3, 16}, {0, 16}, {2, 16}}},
      {8, 3, 4, {0, 2, 3}, {{1, 8}, {1, 8}}},
      {8, 1, 4, {0, 1}, {{1, 8}}},
      {11, 3, 4, {0, 0.5, 1.5, 2.5, 3}, {{3, 1}, {1, 8}, {1, 8}, {3, 1}}},
      {13, 3, 4, {0, 1, 1.5, 2, 3}, {{3, 8}, {1, 8}, {3, 8}, {3, 8}}},
  };
  for (const Case& c : cases) {
    CAccompHarmRhythmConfig cfg;
    cfg.setPreset(c.preset, ts(c.n, c.d));
    SCOPED_TRACE("preset " + std::to_string(c.preset) + " in " + std::to_string(c.n));
    EXPECT_EQ(cfg.rhythmBounds, c.rhythm);
    EXPECT_EQ(areasOf(cfg), c.areas);
  }
  // The grids come from the denominator held before the call.
  CAccompHarmRhythmConfig eighths;
  eighths.reset(true, ts(6, 8));
  eighths.setPreset(3, ts(4, 4));
  EXPECT_EQ(areasOf(eighths), (Areas{{2, 32}, {2, 32}}));
  eighths.setPreset(1, ts(4, 4));
  EXPECT_EQ(areasOf(eighths), (Areas{{2, 4}, {2, 4}}));
}

TEST(AccompHarmRhythmConfigTest, PresetNamesAndMenuGroups) {
  const char* names[] = {"gehaltene Akkorde", "wiederholte Akkorde", "wiederholte Akkorde, schnell",
                         "wiederholte Akkorde, sehr schnell", "aufgebrochene Akkorde",
                         "aufgebrochene Akkorde, schnell", "aufgebrochene Akkorde, sehr schnell",
                         "Akkorde mit häufigem Harmonik-Wechsel", "letzter Schlag abgeteilt",
                         "nachschlagend 1", "nachschlagend 2", "synkopisch", "Pop 1", "Pop 2",
                         "Pop 3", "Rock 1", "Rock 2", "Tango 1", "Tango 2", "Walzer"};
  for (int i = 0; i < 20; ++i) EXPECT_EQ(CAccompHarmRhythmConfig::getPresetName(i), names[i]);
  std::vector<int> first{5}, last;
  CAccompHarmRhythmConfig::getPresetMenuGroups(first, last);
  EXPECT_EQ(first, (std::vector<int>{0, 7, 9}));
  EXPECT_EQ(last, (std::vector<int>{6, 8, 19}));
  EXPECT_EXIT(CAccompHarmRhythmConfig::getPresetName(20), testing::ExitedWithCode(1),
              "CAccompHarmRhythmConfig::getPresetName - Invalid preset value");
}

TEST(AccompHarmRhythmConfigTest, AddingAndRemovingBounds) {
  CAccompHarmRhythmConfig cfg;
  cfg.rhythmAreas[0].grid = 4;
  cfg.addRhythmBound(1);
  EXPECT_EQ(cfg.rhythmBounds, (Bounds{0, 1, 2, 4}));
  EXPECT_EQ(areasOf(cfg), (Areas{{3, 4}, {3, 4}, {3, 8}}));
  cfg.addRhythmBound(1);
  EXPECT_EQ(cfg.rhythmAreas.size(), 3u);

  cfg.addHarmBound(3);
  EXPECT_EQ(cfg.harmBounds, (Bounds{0, 2, 3, 4}));
  EXPECT_EQ(cfg.rhythmBounds, (Bounds{0, 1, 2, 3, 4}));
  EXPECT_EQ(cfg.rhythmAreas.size(), 4u);
  // An existing harmony bound leaves the rhythm bounds alone.
  cfg.removeRhythmBound(1);
  cfg.addHarmBound(2);
  EXPECT_EQ(cfg.rhythmBounds, (Bounds{0, 2, 3, 4}));

  cfg.removeRhythmBound(2);
  EXPECT_EQ(cfg.rhythmBounds, (Bounds{0, 2, 4}));
  EXPECT_EQ(cfg.harmBounds, (Bounds{0, 2, 4}));
  EXPECT_EQ(areasOf(cfg), (Areas{{3, 4}, {3, 8}}));
  cfg.removeHarmBound(1);
  EXPECT_EQ(cfg.harmBounds, (Bounds{0, 4}));
  EXPECT_EQ(cfg.rhythmBounds, (Bounds{0, 2, 4}));

  // Positions outside the bar have no area to split.
  cfg.addRhythmBound(0);
  cfg.addRhythmBound(5);
  cfg.addRhythmBound(-1);
  cfg.addHarmBound(4);
  cfg.addHarmBound(6);
  EXPECT_EQ(cfg.harmBounds, (Bounds{0, 4}));
  EXPECT_EQ(cfg.rhythmBounds, (Bounds{0, 2, 4}));
  EXPECT_EQ(cfg.rhythmAreas.size(), 2u);

  EXPECT_EXIT(cfg.removeRhythmBound(2), testing::ExitedWithCode(1),
              "CAccompHarmRhythmConfig::removeRhythmBound - Invalid index");
  EXPECT_EXIT(cfg.removeHarmBound(1), testing::ExitedWithCode(1),
              "CAccompHarmRhythmConfig::removeHarmBound - Invalid index");
}

TEST(AccompHarmRhythmConfigTest, FinestNoteValue) {
  CAccompHarmRhythmConfig cfg;
  EXPECT_EQ(cfg.getFinestNoteValue(), 8);
  cfg.rhythmAreas[0].type = 1;
  cfg.rhythmAreas[1].type = 0;
  EXPECT_EQ(cfg.getFinestNoteValue(), 2);
  cfg.addRhythmBound(1.5);
  EXPECT_EQ(cfg.getFinestNoteValue(), 8);
  cfg.addRhythmBound(1.3);
  EXPECT_EQ(cfg.getFinestNoteValue(), 32);
}

TEST(AccompHarmRhythmConfigTest, PatternRecordVersions) {
  CAccompPatternRecord rec;
  rec.type = 2;
  rec.toneSelection = 0;
  rec.specialTonesActive = 1;
  rec.specialTones = {0, 1, 1, 0};
  rec.grid = 16;
  rec.brokenDirection = 1;
  rec.sustain = 2;
  const Bytes v4 = ByteWriter().i32(4).i32(2).i32(0).i32(1).i32(4).i32(0).i32(1).i32(1).i32(0)
      .i32(16).i32(1).i32(2).get();
  EXPECT_EQ(store([&](CArchive& ar) { rec.serialize(ar); }), v4);

  struct Case {
    const char* what;
    Bytes bytes;
    int type, toneSelection, active;
    std::vector<int32_t> special;
    int grid, direction, sustain;
  };
  const Case cases[] = {
      {"v4", v4, 2, 0, 1, {0, 1, 1, 0}, 16, 1, 2},
      {"v3, two special tones none set", ByteWriter().i32(3).i32(1).i32(2).i32(1).i32(2).i32(0).i32(0)
           .i32(4).i32(0).get(), 1, 2, 1, {1, 0, 0, 0}, 4, 0, 0},
      {"v3, six special tones", ByteWriter().i32(3).i32(3).i32(1).i32(0).i32(6).i32(0).i32(0).i32(0)
           .i32(1).i32(1).i32(1).i32(16).i32(2).get(), 3, 1, 0, {0, 0, 0, 1}, 16, 0, 2},
      {"v2", ByteWriter().i32(2).i32(0).i32(2).i32(32).i32(0).get(), 0, 2, 0, {1, 0, 0, 0}, 32, 0, 0},
      {"v1 repeated", ByteWriter().i32(1).i32(2).i32(16).i32(7).get(), 2, 0, 0, {1, 0, 0, 0}, 16, 0, 1},
      {"v1 broken", ByteWriter().i32(1).i32(3).i32(4).i32(2).get(), 3, 0, 0, {1, 0, 0, 0}, 4, 0, 1},
      {"v1 broken, code 1", ByteWriter().i32(1).i32(3).i32(4).i32(1).get(), 3, 0, 0, {1, 0, 0, 0}, 4, 0, 0},
      {"v1 broken, code 4", ByteWriter().i32(1).i32(3).i32(4).i32(4).get(), 3, 0, 0, {1, 0, 0, 0}, 4, 0, 2},
      {"v1 held keeps grid", ByteWriter().i32(1).i32(1).i32(4).i32(4).get(), 1, 0, 0, {1, 0, 0, 0}, 8, 0, 1},
      {"v2 grid 0", ByteWriter().i32(2).i32(3).i32(1).i32(0).i32(1).get(), 3, 1, 0, {1, 0, 0, 0}, 1, 0, 1},
      {"v4 codes out of range", ByteWriter().i32(4).i32(4).i32(-1).i32(0).i32(0).i32(64).i32(2).i32(3)
           .get(), 3, 1, 0, {1, 0, 0, 0}, 32, 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CAccompPatternRecord r;
    r.type = 0;
    r.grid = 2;
    EXPECT_TRUE(load(c.bytes, [&](CArchive& ar) { r.serialize(ar); }));
    EXPECT_EQ(r.type, c.type);
    EXPECT_EQ(r.toneSelection, c.toneSelection);
    EXPECT_EQ(r.specialTonesActive, c.active);
    EXPECT_EQ(r.specialTones, c.special);
    EXPECT_EQ(r.grid, c.grid);
    EXPECT_EQ(r.brokenDirection, c.direction);
    EXPECT_EQ(r.sustain, c.sustain);
  }
  expectEveryPrefixRefused(v4, CAccompPatternRecord(),
                           [](CArchive& ar, CAccompPatternRecord& t) { t.serialize(ar); });
}

TEST(AccompHarmRhythmConfigTest, ArchiveBytesAndDamage) {
  CAccompHarmRhythmConfig cfg;
  cfg.setPreset(8, ts(3, 4));
  const Bytes pattern = ByteWriter().i32(4).i32(1).i32(1).i32(0).i32(4).i32(1).i32(0).i32(0).i32(0)
      .i32(8).i32(0).i32(1).get();
  const Bytes bytes = ByteWriter().i32(1).i32(1).i32(3).i32(4)
      .i32(2).f64(0).f64(3)
      .i32(3).f64(0).f64(2).f64(3)
      .i32(2).bytes(pattern).bytes(pattern).get();
  EXPECT_EQ(store([&](CArchive& ar) { cfg.serialize(ar); }), bytes);

  CAccompHarmRhythmConfig back;
  EXPECT_TRUE(load(bytes, [&](CArchive& ar) { back.serialize(ar); }));
  EXPECT_EQ(back, cfg);
  expectEveryPrefixRefused(bytes, CAccompHarmRhythmConfig(),
                           [](CArchive& ar, CAccompHarmRhythmConfig& t) { t.serialize(ar); });

  // One area for three rhythm bounds: reset to the default division.
  const Bytes mismatched = ByteWriter().i32(1).i32(1).i32(3).i32(4)
      .i32(2).f64(0).f64(3)
      .i32(3).f64(0).f64(2).f64(3)
      .i32(1).bytes(pattern).get();
  CAccompHarmRhythmConfig reset;
  reset.setPreset(5, ts(4, 4));
  EXPECT_TRUE(load(mismatched, [&](CArchive& ar) { reset.serialize(ar); }));
  CAccompHarmRhythmConfig expected;
  expected.reset(true, ts(3, 4));
  EXPECT_EQ(reset, expected);

  const Bytes damaged[] = {
      ByteWriter().i32(1).i32(1).i32(4).i32(4).i32(0x10000000).f64(0).get(),
      ByteWriter().i32(1).i32(1).i32(4).i32(4).i32(0).i32(-5).get(),
      ByteWriter().i32(1).i32(1).i32(4).i32(4).i32(0).i32(0).i32(1000).bytes(pattern).get(),
  };
  for (const Bytes& d : damaged) {
    CAccompHarmRhythmConfig target = cfg;
    EXPECT_THROW(load(d, [&](CArchive& ar) { target.serialize(ar); }), CArchiveException);
    EXPECT_EQ(target, cfg);
  }
}

}  // namespace
