/*
 * Checks the arithmetic that maps pitches to profile indices and back, and overtones to index
 * offsets. A scale is set by its lowest and highest key and the number of steps per semitone; an
 * extended scale adds indices above the top for overtones. The expected tables follow from a few
 * formulas: index = round((pitch - pitchBase) / pitchStep - 0.5), and an overtone's offset =
 * round(12 * log2(n) / pitchStep). Halves round away from zero, which matters at the lower edge.
 */
#include "recognition/OTProfileFormat.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

std::vector<int> offsets(const COTProfileFormat& f) {
  return std::vector<int>(f.otOffsets, f.otOffsets + 16);
}

TEST(OTProfileFormat, NewFormat) {
  const COTProfileFormat f;
  EXPECT_EQ(f.pitchBase, 60.0);
  EXPECT_EQ(f.pitchStep, 1.0);
  EXPECT_EQ(f.numPitches, 1);
  EXPECT_EQ(f.numExtPitches, 1);
  EXPECT_EQ(f.stdPitchFrq, 440.0);
  EXPECT_EQ(offsets(f), (std::vector<int>{0, 12, 19, 24, 28, 31, 34, 36, 38, 40, 42, 43, 44, 46, 47, 48}));
  EXPECT_EQ(f.otFineOffsets[0], 0);
  // One pitch step is divided into 1001 fine steps, so the octave gives 12 * 1001 = 12012.
  EXPECT_EQ(f.otFineOffsets[1], 12012);
  EXPECT_EQ(f.otFineOffsets[2], 19039);  // 19.01955 * 1001 = 19038.57
}

TEST(OTProfileFormat, OvertoneOffsetsFollowTheStep) {
  struct Case {
    int pitchesPerTone;
    std::vector<int> offsets;
  };
  // Offsets are rounded from the exact interval, not multiplied from the semitone table: at 10
  // steps per tone, partial 5 gives 120 * log2(5) = 278.6, so 279 and not 10 * 28 = 280.
  const Case cases[] = {
      {2, {0, 24, 38, 48, 56, 62, 67, 72, 76, 80, 83, 86, 89, 91, 94, 96}},
      {3, {0, 36, 57, 72, 84, 93, 101, 108, 114, 120, 125, 129, 133, 137, 141, 144}},
      {10, {0, 120, 190, 240, 279, 310, 337, 360, 380, 399, 415, 430, 444, 457, 469, 480}},
  };
  for (const Case& c : cases) {
    COTProfileFormat f;
    f.initToneScala(21, 108, c.pitchesPerTone, 440.0);
    EXPECT_EQ(offsets(f), c.offsets) << c.pitchesPerTone << " pitches per tone";
  }
}

TEST(OTProfileFormat, Scales) {
  struct Case {
    int lo, hi, extHi, perTone;
    double base, step;
    int numPitches, numExtPitches;
  };
  // The base lies half a semitone below the lowest key, and the count is (hi - lo + 1) * perTone:
  // 88 * 10 = 880. The extended count uses extHi instead: 158 - 21 + 1 = 138.
  const Case cases[] = {
      {21, 108, 108, 1, 20.5, 1.0, 88, 88},
      {21, 108, 158, 1, 20.5, 1.0, 88, 138},
      {21, 108, 108, 10, 20.5, 0.1, 880, 880},
      {60, 60, 60, 3, 59.5, 1.0 / 3, 3, 3},
  };
  for (const Case& c : cases) {
    COTProfileFormat f;
    // The plain call must set the extended count equal to the normal one, which the rows with
    // extHi equal to hi check.
    if (c.extHi == c.hi) f.initToneScala(c.lo, c.hi, c.perTone, 415.3);
    else f.initExtToneScala(c.lo, c.hi, c.extHi, c.perTone, 415.3);
    EXPECT_EQ(f.pitchBase, c.base);
    EXPECT_DOUBLE_EQ(f.pitchStep, c.step);
    EXPECT_EQ(f.numPitches, c.numPitches);
    EXPECT_EQ(f.numExtPitches, c.numExtPitches);
    EXPECT_EQ(f.stdPitchFrq, 415.3);
  }
}

TEST(OTProfileFormat, IndicesAndPitches) {
  COTProfileFormat keys;
  keys.initExtToneScala(21, 108, 158, 1, 440.0);
  COTProfileFormat thirds;
  thirds.initToneScala(21, 108, 3, 440.0);
  struct Case {
    const COTProfileFormat* f;
    double pitch;
    bool checked;
    int index, extIndex;
  };
  // Pitch 108.6 gives 88.1 - 0.5 = 87.6, rounded 88: outside the 88 normal indices but inside the
  // 138 extended ones. At 158.5 the result is 138, outside both.
  const Case cases[] = {
      {&keys, 21.0, true, 0, 0},
      {&keys, 108.0, true, 87, 87},
      {&keys, 108.6, true, -1, 88},
      {&keys, 150.0, true, -1, 129},
      {&keys, 158.4, true, -1, 137},
      {&keys, 158.5, true, -1, -1},
      {&keys, 20.4, false, -1, -1},  // unchecked: the raw index
      {&keys, 20.4, true, -1, -1},
      {&keys, 21.5, true, 1, 1},      // halfway between two centres goes up
      {&keys, 21.4999, true, 0, 0},
      {&keys, 200.0, false, 179, 179},
      {&thirds, 21.0, true, 1, 1},    // the first key is the centre of index 1
      // Below pitchBase + step / 2 halfway rounds away from zero: the lower
      // edge of index 0 goes to -1.
      {&thirds, 20.5, true, -1, -1},
      {&thirds, 20.5, false, -1, -1},
      {&thirds, 20.5001, true, 0, 0},
      {&thirds, 20.4, true, -1, -1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.f->getIndex(c.pitch, c.checked), c.index) << "pitch " << c.pitch;
    EXPECT_EQ(c.f->getExtIndex(c.pitch, c.checked), c.extIndex) << "pitch " << c.pitch;
  }
  EXPECT_EQ(keys.getPitch(0), 21.0);
  // getPitch does no range check: index -1 is simply one step below the first centre. The centre
  // of index i is pitchBase + (i + 0.5) * pitchStep.
  EXPECT_EQ(keys.getPitch(-1), 20.0);
  EXPECT_NEAR(thirds.getPitch(0), 20.6667, 1e-4);
  EXPECT_DOUBLE_EQ(thirds.getPitch(1), 21.0);
}

TEST(OTProfileFormat, FineIndexOfACentreIsTheMiddleFineStep) {
  for (int perTone : {1, 3, 10}) {
    COTProfileFormat f;
    f.initToneScala(21, 108, perTone, 440.0);
    // 1001 is odd, so each step has a true middle with 500 fine steps on either side; index 7
    // gives 7507. The last index lies beyond the scale, where the formula still has to hold.
    for (int i : {0, 1, 7, f.numPitches - 1, f.numPitches + 40}) {
      EXPECT_EQ(f.getFineIndex(f.getPitch(i)), 1001 * i + 500) << perTone << " per tone, index " << i;
    }
  }
  COTProfileFormat keys;
  keys.initToneScala(21, 108, 1, 440.0);
  EXPECT_EQ(keys.getFineIndex(20.5001), 0);   // just above the lower edge of index 0
  EXPECT_EQ(keys.getFineIndex(20.5), -1);     // -500.5 rounds away from zero
  // The distance from the centre 21.0 is -0.6 * 1001 = -600.6, rounded to -601; adding the 500 of
  // the centre gives -101.
  EXPECT_EQ(keys.getFineIndex(20.4), -101);   // below the scale, not checked
}

TEST(OTProfileFormat, OTVectorTakesOnlyOvertonesInsideTheProfile) {
  COTProfileFormat f;
  f.initToneScala(21, 108, 1, 440.0);
  std::vector<double> profile(30);
  // Each profile value is 100 plus its index, so a result tells which entry was read.
  for (int i = 0; i < 30; ++i) profile[i] = 100 + i;
  struct Case {
    int index;
    std::vector<double> values;
  };
  // With 30 entries, index 1 reaches 1 + 28 = 29 for partial 5, while partial 6 would need 32 and
  // gives 0. From index -12 the fundamental is outside, but partial 2 reads entry 0.
  const Case cases[] = {
      // Offsets 0, 12, 19, 24, 28: overtones 1 to 5 of index 1 lie inside.
      {1, {101, 113, 120, 125, 129, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
      {17, {117, 129, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
      // The fundamental itself outside: value 0 stays 0.0.
      {-12, {0, 100, 107, 112, 116, 119, 122, 124, 126, 128, 0, 0, 0, 0, 0, 0}},
      {30, std::vector<double>(16, 0.0)},
  };
  for (const Case& c : cases) {
    COTStructure out;
    // The -1.0 shows up any element that getOTVector leaves unwritten instead of setting it to 0.
    out.fill(-1.0);
    f.getOTVector(profile, c.index, out);
    for (int k = 0; k < 16; ++k) EXPECT_EQ(out[k], c.values[k]) << "index " << c.index << ", overtone " << k;
  }
}

TEST(OTProfileFormat, OTPitchLimit) {
  // The limit is 50 semitones above the highest key, enough for partial 16, which lies 48 above
  // its fundamental.
  EXPECT_EQ(getOTPitchLimit(108), 158);
  EXPECT_EQ(getOTPitchLimit(0), 50);
}

// Each call breaks one rule and keeps the other arguments valid, so the message belongs to that
// check. A scale of a single key is valid, so 60 to 59 is the nearest pitch area refused.
TEST(OTProfileFormatDeathTest, InvalidScales) {
  COTProfileFormat f;
  EXPECT_EXIT(f.initToneScala(60, 59, 1, 440.0), testing::ExitedWithCode(1),
              "COTProfileFormat::initToneScala - Invalid pitch area");
  EXPECT_EXIT(f.initToneScala(21, 108, 0, 440.0), testing::ExitedWithCode(1),
              "COTProfileFormat::initToneScala - Invalid pitches-per-tone-value");
  EXPECT_EXIT(f.initToneScala(21, 108, 1, 0.0), testing::ExitedWithCode(1),
              "COTProfileFormat::initToneScala - Invalid std-pitch-frequency");
  EXPECT_EXIT(f.initExtToneScala(21, 108, 107, 1, 440.0), testing::ExitedWithCode(1),
              "COTProfileFormat::initExtToneScala - Invalid pitch area");
  EXPECT_EXIT(f.initExtToneScala(21, 20, 108, 1, 440.0), testing::ExitedWithCode(1),
              "COTProfileFormat::initExtToneScala - Invalid pitch area");
  EXPECT_EXIT(f.initExtToneScala(21, 108, 158, -3, 440.0), testing::ExitedWithCode(1),
              "COTProfileFormat::initExtToneScala - Invalid pitches-per-tone-value");
  EXPECT_EXIT(f.initExtToneScala(21, 108, 158, 1, -440.0), testing::ExitedWithCode(1),
              "COTProfileFormat::initExtToneScala - Invalid std-pitch-frequency");
}

}  // namespace
