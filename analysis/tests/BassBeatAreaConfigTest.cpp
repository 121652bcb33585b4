/*
 * Checks how the inner bounds of a bar, held as ascending positions in beats from 0 to the
 * numerator, follow from an index, a preset or a time signature. Expected bounds are written out
 * as tables, so a changed rule shows up as a differing vector. The last test stores a config as
 * bytes, reads it back and feeds in damaged bytes, where a failed read must leave the target as it
 * was.
 */
#include "analysis/BassBeatAreaConfig.h"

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

TEST(BassBeatAreaConfigTest, ResetDividesEvenBarsOfIndexZeroInHalves) {
  EXPECT_EQ(CBassBeatAreaConfig().bounds, (Bounds{0, 2, 4}));
  struct Case {
    int index, n, d;
    Bounds bounds;
  };
  // Only index 0 is halved, and only when the numerator is even and above 2: 6/8 gives 0, 3, 6,
  // while 3/4 and 2/4 stay whole.
  const Case cases[] = {{0, 3, 4, {0, 3}}, {0, 6, 8, {0, 3, 6}}, {1, 4, 4, {0, 4}},
                        {0, 2, 4, {0, 2}}, {1, 6, 8, {0, 6}}};
  for (const Case& c : cases) {
    CBassBeatAreaConfig cfg;
    cfg.reset(7, c.index, ts(c.n, c.d));
    EXPECT_EQ(cfg.bounds, c.bounds) << c.index << " " << c.n << "/" << c.d;
    EXPECT_EQ(cfg.timeSig, ts(c.n, c.d));
  }
}

TEST(BassBeatAreaConfigTest, PresetsGiveTheTabledBounds) {
  struct Case {
    int preset, index, n;
    Bounds bounds;
  };
  // Patterns adapt to the numerator. Preset 1 halves with integer division, so 5 beats split at 2;
  // preset 6 splits the last beat, so its half lies at 3.5 in four beats and at 2.5 in three.
  const Case cases[] = {
      {0, 0, 4, {0, 4}},
      {0, 1, 4, {0, 4}},
      {1, 0, 4, {0, 2, 4}},
      {1, 0, 3, {0, 1, 3}},
      {1, 0, 5, {0, 2, 5}},
      {1, 0, 2, {0, 1, 2}},
      {1, 1, 4, {0, 4}},  // names only index 0
      {2, 1, 4, {0, 1, 2, 3, 4}},
      {2, 0, 4, {0, 2, 4}},
      {3, 1, 2, {0, 0.5, 1, 1.5, 2}},
      {4, 0, 3, {0, 1, 2, 3}},
      {5, 1, 4, {0, 2, 3, 4}},
      {5, 1, 3, {0, 2, 3}},
      {5, 1, 1, {0, 1}},
      {6, 0, 4, {0, 2, 3, 3.5, 4}},
      {6, 0, 3, {0, 2, 2.5, 3}},
      {7, 1, 4, {0, 1, 1.5, 2, 3, 3.5, 4}},
      {8, 1, 4, {0, 1, 2, 3, 3.5, 3.75, 4}},
      {8, 0, 4, {0, 2, 4}},
      {9, 1, 4, {0, 1, 1.5, 2, 3, 3.5, 3.75, 4}},
      {10, 1, 4, {0, 0.5, 0.75, 1, 1.5, 2, 2.25, 2.5, 3, 3.5, 4}},
      {11, 1, 4, {0, 0.25, 0.5, 1, 1.5, 1.75, 2, 2.5, 3, 3.25, 3.5, 4}},
      {12, 0, 4, {0, 2, 4}},
      {-1, 1, 4, {0, 4}},
  };
  for (const Case& c : cases) {
    CBassBeatAreaConfig cfg;
    // No expected row contains 1.25, so a bound left over from before the call would be noticed.
    cfg.bounds = {0, 1.25, 4};
    cfg.setPreset(c.preset, c.index, ts(c.n, 4));
    EXPECT_EQ(cfg.bounds, c.bounds) << "preset " << c.preset << " index " << c.index << " N " << c.n;
  }
}

TEST(BassBeatAreaConfigTest, PresetNamesAndMenuGroups) {
  const char* names[] = {"ganztaktig", "halbtaktig", "pulsierend", "pulsierend, schnell",
                         "häufige Tonwechsel", "letzter Schlag abgeteilt", "mit Durchgangstönen",
                         "Pop 1", "Pop 2", "Pop 3", "Rock 1", "Rock 2"};
  for (int i = 0; i < 12; ++i) EXPECT_EQ(CBassBeatAreaConfig::getPresetName(i), names[i]);
  // The 9s must vanish, as the call replaces the contents. Both ends are inclusive: 0 to 6 and 7
  // to 11 cover the twelve names.
  std::vector<int> first{9}, last{9};
  CBassBeatAreaConfig::getPresetMenuGroups(first, last);
  EXPECT_EQ(first, (std::vector<int>{0, 7}));
  EXPECT_EQ(last, (std::vector<int>{6, 11}));
  EXPECT_EXIT(CBassBeatAreaConfig::getPresetName(12), testing::ExitedWithCode(1),
              "CBassBeatAreaConfig::getPresetName - Invalid preset value");
}

TEST(BassBeatAreaConfigTest, InsertTimeSignatureAndGrid) {
  CBassBeatAreaConfig cfg;
  // A bound that exists already is not doubled; a new one goes to its sorted place.
  cfg.insertBound(2);
  EXPECT_EQ(cfg.bounds, (Bounds{0, 2, 4}));
  cfg.insertBound(1.25);
  EXPECT_EQ(cfg.bounds, (Bounds{0, 1.25, 2, 4}));

  // The result tells whether anything changed. With the numerator still 4 the bounds survive; a
  // numerator of 3 sets them back to the undivided bar.
  EXPECT_TRUE(cfg.setTimeSignature(1, 0, ts(4, 8)));
  EXPECT_EQ(cfg.bounds, (Bounds{0, 1.25, 2, 4}));
  EXPECT_FALSE(cfg.setTimeSignature(1, 0, ts(4, 8)));
  EXPECT_TRUE(cfg.setTimeSignature(1, 0, ts(3, 4)));
  EXPECT_EQ(cfg.bounds, (Bounds{0, 3}));
  EXPECT_EQ(cfg.timeSig, ts(3, 4));

  CBassBeatAreaConfig g;
  EXPECT_EQ(g.getGridResolution(), 2);
  // The bound at 1.5 needs half a beat: an eighth when the beat is a quarter, a sixteenth when it
  // is an eighth.
  g.bounds = {0, 1, 1.5, 2, 3, 3.5, 4};
  EXPECT_EQ(g.getGridResolution(), 8);
  g.timeSig = ts(4, 8);
  EXPECT_EQ(g.getGridResolution(), 16);
}

TEST(BassBeatAreaConfigTest, ArchiveBytesAndDamage) {
  CBassBeatAreaConfig cfg;
  cfg.setPreset(7, 1, ts(3, 8));
  const Bytes bytes = store([&](CArchive& ar) { cfg.serialize(ar); });
  const Bytes expected = ByteWriter().i32(1).i32(1).i32(3).i32(8).i32(5)
      .f64(0).f64(1).f64(1.5).f64(2).f64(3).get();
  EXPECT_EQ(bytes, expected);

  CBassBeatAreaConfig back;
  EXPECT_TRUE(load(bytes, [&](CArchive& ar) { back.serialize(ar); }));
  EXPECT_EQ(back, cfg);
  expectEveryPrefixRefused(bytes, CBassBeatAreaConfig(),
                           [](CArchive& ar, CBassBeatAreaConfig& t) { t.serialize(ar); });

  // A count the bytes cannot hold, a negative count, a zero denominator.
  const Bytes damaged[] = {
      ByteWriter().i32(1).i32(1).i32(4).i32(4).i32(0x7FFFFFFF).f64(0).get(),
      ByteWriter().i32(1).i32(1).i32(4).i32(4).i32(-1).get(),
      ByteWriter().i32(1).i32(1).i32(4).i32(0).i32(0).get(),
  };
  for (const Bytes& d : damaged) {
    // Starts from the 3/8 config, which differs from the 4/4 data, so a partly applied read would
    // fail the comparison below.
    CBassBeatAreaConfig target = cfg;
    EXPECT_THROW(load(d, [&](CArchive& ar) { target.serialize(ar); }), CArchiveException);
    EXPECT_EQ(target, cfg);
  }
}

}  // namespace
