#include "views/spectrum/model/CognPreviewFill.h"

#include "analysis/ToneCognParam.h"

#include <gtest/gtest.h>

namespace {

// Each preview voice takes the pitch area of the first active recognition
// voice that writes into it; a staff voice no active voice writes into
// gets the default area.
TEST(CognPreviewFill, RangesComeFromTheFirstActiveVoiceOfEachStaffVoice) {
  CToneCognParam p;  // melody 1, accompaniment 4, bass 12, accompaniment 5
  p.vVoices[1]._pitchArea().set(40, 45, 70, 75);
  p.vVoices[1]._pitchArea().setNotationRange(48, 72);
  p.vnScoreVoice[3] = 4;  // the second accompaniment also writes into 4 ...
  p.vVoices[3]._pitchArea().set(30, 31, 32, 33);
  p.vbActive[2] = 0;  // ... and the bass is off
  std::vector<std::vector<CRecogNote>> notes(1);
  notes[0].resize(2);
  CCognPreview out;
  out.value1 = 99;
  fillCognPreview(out, p, {4, 12}, notes, 7, {}, 1, true, 0, true);
  ASSERT_EQ(out.ranges.size(), 2u);
  EXPECT_EQ(out.ranges[0], (std::array<int, 8>{40, 45, 70, 75, 48, 72, 0, 0}));
  const CPitchAreaConfig def;
  EXPECT_EQ(out.ranges[1], (std::array<int, 8>{def.a, def.b, def.c, def.d, def.lo, def.hi, def.shiftMode, def.shift}));
  EXPECT_EQ(out.lowestPitch(0), 40);
  EXPECT_EQ(out.highestPitch(0), 75);
  ASSERT_EQ(out.notes.size(), 2u);  // one list per preview voice
  EXPECT_EQ(out.notes[0].size(), 2u);
  EXPECT_EQ(out.currentVoice, 1);
  EXPECT_EQ(out.currentFlag, 1);
  EXPECT_EQ(out.value1, 0);
  EXPECT_EQ(out.playOthers, 1);
  EXPECT_EQ(out.resValue, 7);
  // An index outside the voices is no current voice.
  fillCognPreview(out, p, {4}, notes, 0, {}, 3, true, -1, false);
  EXPECT_EQ(out.currentVoice, -1);
  EXPECT_EQ(out.currentFlag, 0);
}

}  // namespace
