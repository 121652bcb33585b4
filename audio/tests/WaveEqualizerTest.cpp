/*
 * Checks a pitch-to-level curve and its use as a gain on spectrum amplitudes. The cases edit
 * points, read interpolated levels, filter small hand-made spectra and pass curves through an
 * in-memory archive. store() and load() both go through serialize(), with the archive's mode
 * choosing the direction, while record() builds the same bytes without the class, so that damaged
 * input can be made field by field. Refused input shows up in three ways: edits return false, bad
 * archives throw CArchiveException, and bad arguments end the process.
 */
#include "audio/WaveEqualizer.h"

#include "audio/PitchMath.h"
#include "audio/WaveSpectrum.h"
#include "framework/FastMath.h"
#include "platform/Archive.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <initializer_list>
#include <limits>
#include <utility>
#include <vector>

namespace {

// An FFT spectrum of bins 0, 10, ... 500 Hz.
CWaveSpectrum makeSpectrum(int samples) {
  // A rate of 1000 Hz over 100 points spaces the bins 10 Hz apart, and 100 / 2 + 1 = 51 bins reach
  // 500 Hz. The 51 must follow if either number changes.
  CWaveSpectrum spec;
  spec.init(samples, 51);
  spec.setFFTFrqs(1000, 100);
  spec.setFFT(1);
  return spec;
}

std::vector<uint8_t> store(CWaveEqualizer& eq) {
  CMemFile file;
  CArchive ar(file, CArchive::store);
  eq.serialize(ar);
  return file.data();
}

// Takes the bytes by value so that they can be moved into the file; the caller's copy stays intact
// for a later comparison.
void load(CWaveEqualizer& eq, std::vector<uint8_t> bytes) {
  CMemFile file(std::move(bytes));
  CArchive ar(file, CArchive::load);
  eq.serialize(ar);
}

// Appends the value's memory image, so the width written is that of T. Calls with a literal name
// int32_t to fix the field at four bytes.
template <typename T>
void put(std::vector<uint8_t>& bytes, T v) {
  uint8_t raw[sizeof v];
  std::memcpy(raw, &v, sizeof v);
  bytes.insert(bytes.end(), raw, raw + sizeof v);
}

// A record in the stored layout, built field by field.
std::vector<uint8_t> record(int32_t lowest, int32_t highest, int32_t mode,
                            const std::vector<int32_t>& pitches, int32_t levelCount,
                            const std::vector<double>& levels) {
  std::vector<uint8_t> b;
  put<int32_t>(b, 1);
  put(b, lowest);
  put(b, highest);
  // This floor level sits at byte offset 12, after three 4-byte fields. The mode follows at 20 and
  // the pitch count at 24; tests that patch a finished record rely on these offsets.
  put(b, -29.99);
  put(b, mode);
  put<int32_t>(b, static_cast<int32_t>(pitches.size()));
  for (int32_t p : pitches) put(b, p);
  // The level count is the caller's and need not match levels.size(), unlike the pitch count
  // above. This lets a test store counts that contradict each other.
  put(b, levelCount);
  for (double l : levels) put(b, l);
  return b;
}

// Compares levels exactly, which works because points hand back the values that were set or
// loaded, with no arithmetic in between.
void expectPoints(const CWaveEqualizer& eq, const std::vector<int32_t>& pitches,
                  const std::vector<double>& levels) {
  std::vector<int32_t> p;
  std::vector<double> l;
  eq.getPoints(p, l);
  EXPECT_EQ(p, pitches);
  EXPECT_EQ(l, levels);
}

}  // namespace

TEST(WaveEqualizerTest, DefaultCurveIsFlatOverItsArea) {
  const CWaveEqualizer eq;
  int lo = 0, hi = 0;
  eq.getPitchArea(lo, hi);
  EXPECT_EQ(lo, 12);
  EXPECT_EQ(hi, 144);
  EXPECT_EQ(eq.getFloorLevel(), -29.99);
  EXPECT_EQ(eq.getInterpolMode(), 1);
  expectPoints(eq, {12, 144}, {0.0, 0.0});
  // The probes -5 and 200 lie outside the area 12 to 144, where the level of the nearer end point
  // applies.
  for (double p : {-5.0, 12.0, 60.5, 143.9, 200.0}) EXPECT_EQ(eq.getLevel(p), 0.0) << p;
}

// The first and last points belong to the area: their levels may change, but they can't be
// removed. A pitch outside the area is refused, and setting an existing pitch overwrites its
// level.
TEST(WaveEqualizerTest, PointEditing) {
  CWaveEqualizer eq;
  EXPECT_FALSE(eq.setPoint(11, -3.0));
  EXPECT_FALSE(eq.setPoint(145, -3.0));
  EXPECT_TRUE(eq.setPoint(60, -6.0));
  expectPoints(eq, {12, 60, 144}, {0.0, -6.0, 0.0});
  EXPECT_TRUE(eq.setPoint(60, -4.0));  // replaces, no second point
  EXPECT_TRUE(eq.setPoint(30, 2.0));
  EXPECT_TRUE(eq.setPoint(144, 1.0));  // the last point's level may change
  expectPoints(eq, {12, 30, 60, 144}, {0.0, 2.0, -4.0, 1.0});

  double level = 0.0;
  EXPECT_TRUE(eq.hasPoint(30));
  EXPECT_FALSE(eq.hasPoint(31));
  EXPECT_TRUE(eq.getPointLevel(60, level));
  EXPECT_EQ(level, -4.0);
  // A failed lookup returns false and leaves the output argument alone, so level still holds the
  // -4.0 read for pitch 60.
  EXPECT_FALSE(eq.getPointLevel(61, level));
  EXPECT_EQ(level, -4.0);

  EXPECT_FALSE(eq.removePoint(12));
  EXPECT_FALSE(eq.removePoint(144));
  EXPECT_FALSE(eq.removePoint(59));
  EXPECT_TRUE(eq.removePoint(60));
  EXPECT_FALSE(eq.removePoint(60));
  expectPoints(eq, {12, 30, 144}, {0.0, 2.0, 1.0});
}

TEST(WaveEqualizerTest, NewAreaResetsTheCurve) {
  CWaveEqualizer eq;
  eq.setPoint(60, -6.0);
  eq.setPitchArea(36, 96);
  expectPoints(eq, {36, 96}, {0.0, 0.0});
  EXPECT_EQ(eq.getLevel(60), 0.0);  // the interpolators follow the new points
  // Pitch 30 would have fitted the default area of 12 to 144, but now lies below the new lowest
  // pitch 36.
  EXPECT_FALSE(eq.setPoint(30, 1.0));
}

TEST(WaveEqualizerTest, LevelsBetweenAndBeyondThePoints) {
  CWaveEqualizer eq;
  eq.setPoint(60, -6.0);
  eq.setPoint(144, 3.0);
  eq.setInterpolMode(0);
  // Pitch 36 is halfway between 12 (0 dB) and 60 (-6 dB), giving -3. Likewise 102 is halfway
  // between 60 (-6 dB) and 144 (3 dB), giving -1.5.
  EXPECT_DOUBLE_EQ(eq.getLevel(36), -3.0);
  EXPECT_DOUBLE_EQ(eq.getLevel(102), -1.5);
  EXPECT_EQ(eq.getLevel(10), 0.0);    // first point's level
  EXPECT_EQ(eq.getLevel(200), 3.0);   // last point's level
  EXPECT_EQ(eq.getLevel(144), 3.0);

  eq.setInterpolMode(1);
  EXPECT_DOUBLE_EQ(eq.getLevel(60), -6.0);
  // A natural spline through the three points sags below the linear curve
  // left of the middle point.
  EXPECT_LT(eq.getLevel(50), -5.0);
  EXPECT_EQ(eq.getLevel(12), 0.0);

  // Copied after getLevel() has been used, so the copy must keep answering for its own points once
  // the source changes. The assignment below must in turn drop the copy's old curve.
  CWaveEqualizer copy(eq);
  eq.setPoint(60, 0.0);
  EXPECT_DOUBLE_EQ(copy.getLevel(60), -6.0);
  copy = eq;
  EXPECT_DOUBLE_EQ(copy.getLevel(60), 0.0);
}

TEST(WaveEqualizerTest, DefaultCurveLeavesEveryCodeUnchanged) {
  CWaveSpectrum spec = makeSpectrum(3);
  for (int s = 0; s < 3; ++s)
    for (int f = 0; f < 51; ++f) {
      // The modulus keeps the amplitude codes within 0 to 254, and the largest offset code, 50 *
      // 1200 = 60000, still fits 16 bits.
      spec.getSample(s)[f].amplCode = static_cast<uint8_t>((s * 51 + f * 7) % 255);
      spec.getSample(s)[f].frqOffsetCode = static_cast<uint16_t>(f * 1200);
    }
  const CWaveSpectrum before = spec;
  // Both sample indexes are inclusive, so 0 to 2 covers all three samples.
  CWaveEqualizer().filterSpec(&spec, 0, 2, 440.0);
  for (int s = 0; s < 3; ++s)
    for (int f = 0; f < 51; ++f) {
      const uint8_t code = before.getSample(s)[f].amplCode;
      EXPECT_EQ(spec.getSample(s)[f].amplCode, code == 255 ? 254 : code) << s << " " << f;
    }
}

TEST(WaveEqualizerTest, GainFollowsThePitchOfTheRealFrequency) {
  // Linear curve from (12, low dB) to (144, high dB); 440 Hz is pitch 69.
  const double at69 = 57.0 / 132.0;
  struct Case {
    const char* what;
    int bin;
    double offset;  // Hz
    double lowDb, highDb;
    double expected;  // factor on an amplitude of 1
  };
  const Case cases[] = {
      {"0 dB", 44, 0.0, 0.0, 0.0, 1.0},
      {"-10 dB", 44, 0.0, -10.0, -10.0, 0.1},
      {"-29 dB", 44, 0.0, -29.0, -29.0, std::pow(10.0, -2.9)},
      {"below the floor mutes", 44, 0.0, -30.0, -30.0, 0.0},
      {"sloped curve at pitch 69", 44, 0.0, -10.0, 0.0, std::pow(10.0, -1.0 + at69)},
      {"DC takes the lowest pitch", 0, 0.0, -10.0, 0.0, 0.1},
      {"offset below 0 Hz", 1, -15.0, -10.0, 0.0, 0.1},
  };
  for (const Case& c : cases) {
    CWaveSpectrum spec = makeSpectrum(1);
    CSpecPoint& point = spec.getSample(0)[c.bin];
    // Code 254 stands for amplitude 1, so the filtered code is directly the encoded gain. Bin 44
    // lies at 440 Hz; bin 1 with its offset of -15 Hz ends up at -5 Hz, which has no pitch and
    // takes the lowest one.
    point.amplCode = 254;
    point.frqOffsetCode = encodeRange16(1, c.offset);
    CWaveEqualizer eq;
    eq.setInterpolMode(0);
    eq.setPoint(12, c.lowDb);
    eq.setPoint(144, c.highDb);
    eq.filterSpec(&spec, 0, 0, 440.0);
    EXPECT_EQ(spec.getSample(0)[c.bin].amplCode, encodeLevel(c.expected)) << c.what;
  }
}

TEST(WaveEqualizerTest, EachBinTakesTheGainOfItsRoundedPitch) {
  // Curve: 0 dB up to pitch 68, -10 dB from 69 on (linear between 68 and 69).
  CWaveEqualizer eq;
  // Linear mode keeps the stretches between equal levels flat; a spline would overshoot around the
  // step from 68 to 69.
  eq.setInterpolMode(0);
  eq.setPoint(68, 0.0);
  eq.setPoint(69, -10.0);
  eq.setPoint(144, -10.0);
  CWaveSpectrum spec = makeSpectrum(2);
  // Bin 43 (430 Hz) with +10 Hz is 440 Hz = pitch 69; bin 42 (420 Hz) rounds
  // to pitch 68 (68.19); bin 50 (500 Hz) lies at pitch 71.2.
  for (int s = 0; s < 2; ++s) {
    spec.getSample(s)[43].amplCode = 254;
    spec.getSample(s)[43].frqOffsetCode = encodeRange16(1, 10.0);
    spec.getSample(s)[42].amplCode = 254;
    spec.getSample(s)[50].amplCode = 254;
  }
  // Only sample 1 is filtered, so the identical sample 0 shows whether the range is kept.
  eq.filterSpec(&spec, 1, 1, 440.0);
  EXPECT_EQ(spec.getSample(1)[43].amplCode, encodeLevel(0.1));
  // At the unrounded pitch 68.19 the curve is already near -1.9 dB, which would lower the code. An
  // unchanged 254 shows that the level is taken at pitch 68.
  EXPECT_EQ(spec.getSample(1)[42].amplCode, 254);
  EXPECT_EQ(spec.getSample(1)[50].amplCode, encodeLevel(0.1));
  EXPECT_EQ(spec.getSample(0)[43].amplCode, 254);  // outside the range
}

// Compares against literal bytes because a round trip would still pass if storing and loading
// changed together, while archives stored earlier would no longer load.
TEST(WaveEqualizerTest, ArchiveHasTheStoredLayout) {
  CWaveEqualizer eq;
  eq.setPoint(60, -6.0);
  const std::vector<uint8_t> expected = {
      0x01, 0x00, 0x00, 0x00,                          // version
      0x0C, 0x00, 0x00, 0x00,                          // lowest 12
      0x90, 0x00, 0x00, 0x00,                          // highest 144
      0x3D, 0x0A, 0xD7, 0xA3, 0x70, 0xFD, 0x3D, 0xC0,  // floor -29.99
      0x01, 0x00, 0x00, 0x00,                          // spline
      0x03, 0x00, 0x00, 0x00,                          // 3 pitches
      0x0C, 0x00, 0x00, 0x00, 0x3C, 0x00, 0x00, 0x00, 0x90, 0x00, 0x00, 0x00,
      0x03, 0x00, 0x00, 0x00,                          // 3 levels
      0, 0, 0, 0, 0, 0, 0, 0,                          // 0.0
      0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x18, 0xC0,  // -6.0
      0, 0, 0, 0, 0, 0, 0, 0,                          // 0.0
  };
  EXPECT_EQ(store(eq), expected);
}

TEST(WaveEqualizerTest, RoundTripRestoresTheCurve) {
  CWaveEqualizer eq;
  eq.setPitchArea(20, 120);
  eq.setLevel(-40.0);
  eq.setInterpolMode(0);
  eq.setPoint(50, -12.5);
  eq.setPoint(90, 4.25);
  const auto bytes = store(eq);

  CWaveEqualizer loaded;
  // Without this call nothing would be built yet, and a load that kept stale interpolators would
  // go unnoticed by the level comparisons below.
  loaded.getLevel(60);  // interpolators built for the old curve
  load(loaded, bytes);
  int lo = 0, hi = 0;
  loaded.getPitchArea(lo, hi);
  EXPECT_EQ(lo, 20);
  EXPECT_EQ(hi, 120);
  EXPECT_EQ(loaded.getFloorLevel(), -40.0);
  EXPECT_EQ(loaded.getInterpolMode(), 0);
  expectPoints(loaded, {20, 50, 90, 120}, {0.0, -12.5, 4.25, 0.0});
  for (double p : {25.0, 50.0, 70.0, 119.0}) EXPECT_EQ(loaded.getLevel(p), eq.getLevel(p)) << p;
  EXPECT_EQ(store(loaded), bytes);
}

// The three-point record has 68 bytes, so each prefix of 0 to 67 bytes is tried. The target's area
// differs from the stored one, so even a partly applied load would show.
TEST(WaveEqualizerTest, EveryTruncationIsRefusedAndChangesNothing) {
  CWaveEqualizer eq;
  eq.setPoint(60, -6.0);
  const auto bytes = store(eq);
  for (size_t len = 0; len < bytes.size(); ++len) {
    CWaveEqualizer target;
    target.setPitchArea(30, 40);
    EXPECT_THROW(load(target, {bytes.begin(), bytes.begin() + len}), CArchiveException) << len;
    expectPoints(target, {30, 40}, {0.0, 0.0});
  }
}

// Each record breaks one rule: matching counts, at least two points, strictly rising pitches
// inside a non-empty area, finite numbers, and mode 0 or 1. The extra point at pitch 70 shows that
// a refused load keeps the old curve.
TEST(WaveEqualizerTest, DamagedRecordsAreRefused) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
  };
  std::vector<uint8_t> hugeCount = record(12, 144, 1, {}, 0, {});
  // The count claims over two billion pitches while no such bytes follow. Only CArchiveException
  // passes the check, so a failed allocation would not count as a refusal.
  std::memset(hugeCount.data() + 24, 0x7F, 4);  // point count 0x7F7F7F7F
  const double inf = std::numeric_limits<double>::infinity();
  std::vector<uint8_t> infiniteFloor = record(12, 144, 1, {12, 144}, 2, {0.0, 0.0});
  std::memcpy(infiniteFloor.data() + 12, &inf, 8);
  const Case cases[] = {
      {"level count differs", record(12, 144, 1, {12, 144}, 3, {0.0, 0.0, 0.0})},
      {"level count short", record(12, 144, 1, {12, 60, 144}, 2, {0.0, 0.0})},
      {"one point", record(12, 144, 1, {12}, 1, {0.0})},
      {"no point", record(12, 144, 1, {}, 0, {})},
      {"pitches descending", record(12, 144, 1, {12, 80, 60, 144}, 4, {0, 0, 0, 0})},
      {"pitch duplicated", record(12, 144, 1, {12, 60, 60, 144}, 4, {0, 0, 0, 0})},
      {"area reversed", record(144, 12, 1, {12, 144}, 2, {0.0, 0.0})},
      {"area empty", record(40, 40, 1, {39, 41}, 2, {0.0, 0.0})},
      {"level not a number", record(12, 144, 1, {12, 144}, 2, {0.0, nan})},
      {"negative count", record(12, 144, 1, {}, -1, {})},
      {"count beyond the bytes", hugeCount},
      {"mode 2", record(12, 144, 2, {12, 144}, 2, {0.0, 0.0})},
      {"mode -1", record(12, 144, -1, {12, 144}, 2, {0.0, 0.0})},
      {"point below the area", record(12, 144, 1, {11, 144}, 2, {0.0, 0.0})},
      {"point above the area", record(12, 144, 1, {12, 145}, 2, {0.0, 0.0})},
      {"infinite level", record(12, 144, 0, {12, 144}, 2, {-inf, 0.0})},
      {"infinite floor level", infiniteFloor},
  };
  for (const Case& c : cases) {
    CWaveEqualizer eq;
    eq.setPoint(70, 1.0);
    EXPECT_THROW(load(eq, c.bytes), CArchiveException) << c.what;
    expectPoints(eq, {12, 70, 144}, {0.0, 1.0, 0.0});
  }
  // The version is read but not checked; other areas and modes load.
  CWaveEqualizer eq;
  auto odd = record(-5, 300, 1, {-5, 100, 300}, 3, {-3.0, 1.0, 2.0});
  // The version is stored low byte first, so changing its first byte turns 1 into 7.
  odd[0] = 7;
  load(eq, odd);
  expectPoints(eq, {-5, 100, 300}, {-3.0, 1.0, 2.0});
}

// The fixed seed gives the same bytes on every run. Lengths run from 0 to 89, past the 56 bytes of
// a smallest, two-point record. Only CArchiveException is caught; another exception type would
// fail the test.
TEST(WaveEqualizerTest, GarbageNeverCrashes) {
  uint32_t state = 12345;
  for (int round = 0; round < 300; ++round) {
    std::vector<uint8_t> bytes(static_cast<size_t>(round % 90));
    for (uint8_t& b : bytes) {
      state = state * 1664525u + 1013904223u;
      // The top byte is used because the low bits of such a generator repeat after short periods.
      b = static_cast<uint8_t>(state >> 24);
    }
    CWaveEqualizer eq;
    try {
      load(eq, bytes);
    } catch (const CArchiveException&) {
      continue;
    }
    // Whatever loaded is a usable curve.
    CWaveSpectrum spec = makeSpectrum(1);
    eq.filterSpec(&spec, 0, 0, 440.0);
    (void)eq.getLevel(60.0);
  }
}

// EXPECT_EXIT runs each call in a child process and matches its exit code and error text, so eq
// and spec stay usable here. An empty area or mode 2 is fatal through the setters, but only an
// exception when it comes from an archive.
TEST(WaveEqualizerDeathTest, BadArgumentsAreFatal) {
  CWaveEqualizer eq;
  CWaveSpectrum spec = makeSpectrum(4);
  EXPECT_EXIT(eq.setPitchArea(40, 40), testing::ExitedWithCode(1),
              "CWaveEqualizer::setPitchArea - Invalid pitch area");
  EXPECT_EXIT(eq.setInterpolMode(2), testing::ExitedWithCode(1),
              "CWaveEqualizer::setInterpolMode - Invalid mode");
  EXPECT_EXIT(eq.filterSpec(nullptr, 0, 0, 440.0), testing::ExitedWithCode(1),
              "CWaveEqualizer::filterSpec - No spectrum specified");
  // With four samples the valid indexes are 0 to 3. The pairs cover a negative start, an end one
  // past the last sample, and a start behind its end.
  for (auto [first, last] : std::initializer_list<std::pair<int, int>>{{-1, 0}, {0, 4}, {2, 1}})
    EXPECT_EXIT(eq.filterSpec(&spec, first, last, 440.0), testing::ExitedWithCode(1),
                "CWaveEqualizer::filterSpec - Invalid sample area");
  EXPECT_EXIT(eq.filterSpec(&spec, 0, 3, 0.0), testing::ExitedWithCode(1),
              "CWaveEqualizer::filterSpec - Invalid std-pitch-frq");
}
