#include <gtest/gtest.h>

#include <vector>

#include "framework/FastMath.h"
#include "recognition/OTLine.h"
#include "recognition/tests/CarpetTestUtil.h"

namespace {

// A tone's structure: fundamental and a weaker second overtone.
COTStructure toneOT() { return structureOf({0.8, 0.6}); }

// ---- One step -----------------------------------------------------------------

TEST(TrackStep, FollowsTheMatchingStructure) {
  HandCarpet h(2);
  h.add(0, carpetCellAt(300, 0.5, toneOT()));
  // In sample 1 the tone moved up three cells; a louder tone of another
  // timbre lies within the window above it.
  h.add(1, carpetCellAt(303, 0.5, toneOT()));
  h.add(1, carpetCellAt(307, 0.9, unitOT(5)));
  int cell = -9;
  EXPECT_EQ(h.recog.doTrackStep(-1, 0, 1, 300, 300, toneOT(), CToneRecog::noCellHint, &cell),
            303);
  EXPECT_EQ(cell, 0);
  // Back from sample 1 to 0, and the same sample.
  EXPECT_EQ(h.recog.doTrackStep(0, 1, 0, 303, 303, toneOT(), 0, nullptr), 300);
  EXPECT_EQ(h.recog.doTrackStep(-1, 1, 1, 301, 301, toneOT(), 0, nullptr), 303);
}

TEST(TrackStep, SearchWindowStaysNearTheStart) {
  struct Case {
    const char* name;
    int toneCell;  // in sample 1
    int hint;
    COTStructure structure;
    int expected;
  };
  const Case cases[] = {
      // A far hint is clamped to p0 + 5: the search reaches p0 + 10 at most,
      // and sees cells up to five beyond through the smoothing.
      {"reachable", 310, 900, toneOT(), 310},
      {"seen from the edge", 314, 900, toneOT(), 310},
      {"beyond", 316, 900, toneOT(), 300},
      {"hint below", 290, -50, toneOT(), 290},
      // Nothing that scores above 0: the tone stays where it was.
      {"orthogonal", 302, 300, unitOT(9), 300},
  };
  for (const Case& c : cases) {
    HandCarpet h(2);
    h.add(1, carpetCellAt(c.toneCell, 0.5, c.structure));
    EXPECT_EQ(h.recog.doTrackStep(-1, 0, 1, 300, c.hint, toneOT(), CToneRecog::noCellHint,
                                  nullptr),
              c.expected)
        << c.name;
  }
  HandCarpet empty(2);
  int cell = 42;
  EXPECT_EQ(empty.recog.doTrackStep(-1, 0, 1, 300, 305, toneOT(), 0, &cell), 300);
  EXPECT_EQ(cell, 42);
}

TEST(TrackStepDeathTest, BadCallsEndTheProgram) {
  HandCarpet h(3);
  const COTStructure r = toneOT();
  EXPECT_DEATH(h.recog.doTrackStep(1, 0, 1, 300, 300, r, 0, nullptr), "R-channel not available");
  EXPECT_DEATH(h.recog.doTrackStep(0, 3, 2, 300, 300, r, 0, nullptr), "Invalid sample-0 index");
  EXPECT_DEATH(h.recog.doTrackStep(0, 0, 0, 880, 300, r, 0, nullptr), "Invalid pitch-0 index");
  EXPECT_DEATH(h.recog.doTrackStep(0, 0, 2, 300, 300, r, 0, nullptr), "Invalid sample-1 index");
  EXPECT_DEATH(h.recog.doTrackStep(0, 0, -1, 300, 300, r, 0, nullptr), "Invalid sample-1 index");
  std::vector<std::vector<COTLine>> lines;
  EXPECT_DEATH(h.recog.buildOTLines(-1, -1, -1, 300, false, lines), "Invalid sample-0 index");
  EXPECT_DEATH(h.recog.buildOTLines(1, -1, -1, -1, false, lines), "Invalid pitch-0 index");
  EXPECT_DEATH(h.recog.buildOTLines(1, 2, -1, 300, false, lines), "Invalid sample-l index");
  EXPECT_DEATH(h.recog.buildOTLines(1, -1, 0, 300, false, lines), "Invalid sample-r index");
  EXPECT_DEATH(h.recog.buildOTLines(1, -1, 3, 300, false, lines), "Invalid sample-r index");
  CToneRecog unbound;
  EXPECT_DEATH(unbound.doTrackStep(0, 0, 0, 0, 0, r, 0, nullptr), "doTrackStep - Not init");
  EXPECT_DEATH(unbound.buildOTLines(0, -1, -1, 0, false, lines), "buildOTLines - Not init");
}

// ---- Overtone lines ------------------------------------------------------------------

// A tone rising one cell a sample from startCell, with the given levels
// (channel 1 at half the level).
struct RisingTone : HandCarpet {
  RisingTone(const std::vector<double>& levels, int startCell, int channels = 1)
      : HandCarpet(static_cast<int>(levels.size()), 440.0, channels) {
    for (size_t s = 0; s < levels.size(); ++s) {
      CToneCarpetCell c = carpetCellAt(startCell + static_cast<int>(s), levels[s], toneOT());
      if (channels == 2) c.level[1] = encodeLevel(levels[s] / 2);
      add(static_cast<int>(s), c);
    }
  }
};

TEST(OTLines, LimitsGiveExactSidesAndFollowThePitch) {
  RisingTone h({0.5, 0.5, 0.5, 0.5, 0.5, 0.5, 0.5}, 300);
  std::vector<std::vector<COTLine>> lines(5);
  h.recog.buildOTLines(3, 1, 6, 303, false, lines);
  ASSERT_EQ(lines.size(), 1u);
  ASSERT_EQ(lines[0].size(), 16u);
  const double ref = h.recog.getCellPitches()[303];
  for (const COTLine& line : lines[0]) {
    EXPECT_EQ(line.refPitch, ref);
    EXPECT_EQ(line.left.size(), 2u);   // samples 2 and 1
    EXPECT_EQ(line.right.size(), 3u);  // samples 4, 5, 6
  }
  const COTLine& fundamental = lines[0][0];
  EXPECT_NEAR(fundamental.left[1].pitch, -0.2, 1e-9);
  EXPECT_NEAR(fundamental.right[2].pitch, 0.3, 1e-9);
  EXPECT_EQ(fundamental.centre.pitch, 0.0);
  // Overtone levels keep the tone's shape, no overtone beyond the second.
  EXPECT_NEAR(lines[0][1].centre.ampl / fundamental.centre.ampl, 0.6 / 0.8, 0.05);
  EXPECT_EQ(lines[0][5].centre.ampl, 0.0);
  EXPECT_NEAR(fundamental.right[0].ampl, fundamental.centre.ampl, 1e-12);
}

TEST(OTLines, UnlimitedSidesEndWhereTheToneFades) {
  // Fading to the right below a tenth at sample 5; to the left the edge of
  // the spectrum ends the line.
  RisingTone h({0.6, 0.6, 0.6, 0.5, 0.3, 0.03, 0.6}, 300);
  std::vector<std::vector<COTLine>> lines;
  h.recog.buildOTLines(3, -1, -1, 303, false, lines);
  EXPECT_EQ(lines[0][0].left.size(), 3u);
  EXPECT_EQ(lines[0][0].right.size(), 1u);  // sample 4; sample 5 was removed

  h.recog.buildOTLines(0, -1, -1, 300, false, lines);
  EXPECT_TRUE(lines[0][0].left.empty());
  EXPECT_EQ(lines[0][0].right.size(), 4u);
}

TEST(OTLines, TrackingRefinesTheStartAndStereoLinesTakeTheirChannel) {
  RisingTone h({0.8, 0.8, 0.8}, 400, 2);
  std::vector<std::vector<COTLine>> lines;
  // Started three cells off the tone: the harmonic search finds it.
  h.recog.buildOTLines(1, 0, 2, 398, true, lines);
  ASSERT_EQ(lines.size(), 2u);
  const double ref = h.recog.getCellPitches()[398];
  EXPECT_EQ(lines[0][0].refPitch, ref);
  EXPECT_NEAR(lines[0][0].centre.pitch, 0.3, 1e-9);
  EXPECT_NEAR(lines[1][0].centre.pitch, 0.3, 1e-9);
  EXPECT_NEAR(lines[1][0].centre.ampl / lines[0][0].centre.ampl, 0.5, 0.05);
  EXPECT_NEAR(lines[1][0].right[0].ampl / lines[0][0].right[0].ampl, 0.5, 0.05);
  EXPECT_NEAR(lines[0][0].left[0].pitch, 0.2, 1e-9);
}

}  // namespace
