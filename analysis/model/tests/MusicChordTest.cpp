/*
 * Tests chords, from their duration and transposition to their layout, XML form and font
 * characters. A chord is a base note value, a set of flag bits and a list of heads; without heads
 * it is a rest. A head's step counts staff steps with 60 as C, seven to the octave, and its
 * alteration adds semitones, so sound is compared through getMidiPitch and spelling through step
 * and alteration. Transposing changes the heads in place and also reports the target key.
 */
#include "analysis/model/MusicChord.h"

#include "analysis/model/MusicClef.h"
#include "analysis/model/MusicKey.h"

#include <gtest/gtest.h>
#include <tinyxml2.h>

#include <string>

namespace {

CMusicChord makeChord(int base, int flags, std::vector<std::pair<int, int>> heads) {
  CMusicChord c;
  c.base = base;
  c.flags = flags;
  for (auto [step, alter] : heads) c.heads.emplace_back(step, alter);
  return c;
}

// The element is allocated from doc and then linked into it, so doc must outlive the printing.
// Compact mode leaves out line breaks and indentation, which lets the tests compare whole strings.
std::string xml(const CMusicChord& chord) {
  tinyxml2::XMLDocument doc;
  doc.InsertEndChild(chord.toQntXML(doc));
  tinyxml2::XMLPrinter printer(nullptr, true);
  doc.Print(&printer);
  return printer.CStr();
}

TEST(MusicChordTest, Duration) {
  struct Case {
    int base, flags, num, den;
  };
  // Flag 1 is a dot (times 3/2) and flag 2 a triplet (times 2/3), so 3 cancels out and a quarter
  // stays 1/4. The tie bits, 4 and 8, leave the duration alone: 12 keeps a half at 1/2.
  const Case cases[] = {{4, 0, 1, 4}, {4, 1, 3, 8}, {4, 3, 1, 4}, {1, 0, 1, 1},
                        {8, 2, 1, 12}, {8, 3, 1, 8}, {2, 12, 1, 2}};
  for (const Case& c : cases)
    EXPECT_EQ(makeChord(c.base, c.flags, {}).getDuration(), CFraction(c.num, c.den))
        << c.base << " flags " << c.flags;
}

TEST(MusicChordTest, RemoveDuplicateHeadsKeepsTheLastOfEachStep) {
  CMusicChord c = makeChord(4, 0, {{60, 0}, {62, 0}, {60, 1}});
  c.removeDuplicateHeads();
  ASSERT_EQ(c.heads.size(), 2u);
  EXPECT_EQ(c.heads[0].step, 62);
  EXPECT_EQ(c.heads[1].step, 60);
  EXPECT_EQ(c.heads[1].alteration, 1);

  // Three heads share step 64; the last of them, with alteration 1, survives ahead of 67.
  c = makeChord(4, 0, {{64, 0}, {64, -1}, {64, 1}, {67, 0}});
  c.removeDuplicateHeads();
  ASSERT_EQ(c.heads.size(), 2u);
  EXPECT_EQ(c.heads[0].alteration, 1);
}

TEST(MusicChordTest, TransposeRespellsInTheTargetKey) {
  struct Case {
    int fromFifths, semitones, toFifths, step, alter;
  };
  const Case cases[] = {
      {0, 1, -5, 61, -1},  // Db
      {0, -1, 5, 59, 0},   // B3
      {0, 6, 6, 63, 1},    // F#4
      {0, 2, 2, 61, 0},    // D
      {0, 12, 0, 67, 0},   // an octave: seven steps
      {-1, 1, -6, 61, -1}, // F major to Gb: C to Db
      {0, 0, 0, 60, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.fromFifths << " by " << c.semitones);
    // The second chord is a rest and must pass through without gaining heads.
    std::vector<CMusicChord> chords{makeChord(4, 0, {{60, 0}}), makeChord(2, 0, {})};
    CMusicKey target;
    transposeMusicChords(CMusicKey(c.fromFifths, 1), c.semitones, target, &chords);
    EXPECT_EQ(target, CMusicKey(c.toFifths, 1));
    EXPECT_EQ(chords[0].heads[0].step, c.step);
    EXPECT_EQ(chords[0].heads[0].alteration, c.alter);
    EXPECT_EQ(chords[0].heads[0].getMidiPitch(), 60 + c.semitones);
    EXPECT_TRUE(chords[1].heads.empty());
  }
  CMusicKey target;
  // Without chords only the key is worked out: 2 + 7 * 3 = 23, which is -1 modulo 12.
  transposeMusicChords(CMusicKey(2, 0), 3, target, nullptr);
  EXPECT_EQ(target.fifths, -1);
}

// Every head of every spelling sounds the shift higher with at most a double
// accidental, in every key and by every shift.
TEST(MusicChordTest, TransposeKeepsTheSoundingPitch) {
  for (int fifths = -6; fifths <= 6; ++fifths)
    for (int shift = -13; shift <= 13; ++shift) {
      std::vector<CMusicChord> chords{makeChord(4, 0, {})};
      for (int step = 55; step < 70; ++step)
        for (int alter = -2; alter <= 2; ++alter) chords[0].heads.emplace_back(step, alter);
      std::vector<int> before;
      // The pitches have to be noted before the call, as it rewrites the heads in place.
      for (const CMusicPitch& h : chords[0].heads) before.push_back(h.getMidiPitch());
      CMusicKey target;
      transposeMusicChords(CMusicKey(fifths, 0), shift, target, &chords);
      // Duplicates of a step were removed; the rest keep their order.
      size_t j = 0;
      for (const CMusicPitch& h : chords[0].heads) {
        ASSERT_LE(std::abs(h.alteration), 2);
        bool matched = false;
        // j only moves forward and also steps past the match, so the remaining heads must match a
        // subsequence of the earlier pitches, in order, using no entry twice.
        for (; j < before.size() && !matched; ++j) matched = before[j] + shift == h.getMidiPitch();
        ASSERT_TRUE(matched) << fifths << " by " << shift;
      }
    }
}

TEST(MusicChordTest, TripletBracket) {
  struct Case {
    int clefType;
    std::vector<CMusicChord> chords;
    bool below;
    double line, text;
  };
  // The line lies 1.5 outside the span of heads and stems, and the text 2 farther out. The bracket
  // goes above when the span reaches farther down than up: the first case spans -7..0, so the line
  // is at 0 + 1.5 and the text at 3.5.
  const Case cases[] = {
      // Three quarters on the middle line: stems down, bracket above.
      {0,
       {makeChord(4, 2, {{66, 0}}), makeChord(4, 2, {{66, 0}}), makeChord(4, 2, {{66, 0}})},
       false, 1.5, 3.5},
      // Low heads: stems up to +4, span -3..4, bracket below at -3.
      {0, {makeChord(8, 2, {{63, 0}}), makeChord(8, 2, {{64, 0}})}, true, -4.5, -6.5},
      // Whole notes have no stem; a rest counts as 0..0.
      {0, {makeChord(1, 2, {{70, 0}}), makeChord(1, 2, {})}, true, -1.5, -3.5},
      // The farthest head decides: -5 below beats +3 above, stem up to +10.
      {0, {makeChord(4, 2, {{69, 0}, {61, 0}})}, true, -6.5, -8.5},
      // Bass clef: step 48 lies at -6, stem up to +1; -L = 6 > 1, above.
      {3, {makeChord(4, 2, {{48, 0}})}, false, 2.5, 4.5},
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    // Starting from the opposite answer makes a call that leaves below unset fail.
    bool below = !c.below;
    double text = 0, line = 0;
    unsigned char ch = 0;
    CMusicChord::getDrawInfoTripletBracket(CMusicClef(c.clefType, 0), c.chords, below, text,
                                           line, ch);
    EXPECT_EQ(below, c.below) << i;
    EXPECT_DOUBLE_EQ(line, c.line) << i;
    EXPECT_DOUBLE_EQ(text, c.text) << i;
    EXPECT_EQ(ch, 0xF9);
  }
}

TEST(MusicChordDeathTest, TripletBracketOfNoChords) {
  bool below;
  double text, line;
  unsigned char ch;
  // An empty vector ends the process with code 1, so nothing reads the uninitialised outputs
  // afterwards.
  EXPECT_EXIT(CMusicChord::getDrawInfoTripletBracket(CMusicClef(), {}, below, text, line, ch),
              testing::ExitedWithCode(1), "Chord vector length must be >= 1");
}

TEST(MusicChordTest, QntXML) {
  EXPECT_EQ(xml(makeChord(2, 1, {})), "<rest><duration base=\"1/2\" dots=\"1\"/></rest>");
  EXPECT_EQ(xml(makeChord(8, 2, {})),
            "<rest><duration base=\"1/8\"><tuplet count=\"3\"/></duration></rest>");
  EXPECT_EQ(xml(makeChord(4, 0, {{59, -1}, {60, 0}})),
            "<chord><duration base=\"1/4\"/><heads>"
            "<head pitch=\"B4\"><alter step=\"-1\"/></head><head pitch=\"C5\"/>"
            "</heads></chord>");
  // Both tie bits: only the beginning is written, on every head.
  EXPECT_EQ(xml(makeChord(16, 12, {{24, 2}, {67, 0}})),
            "<chord><duration base=\"1/16\"/><heads>"
            "<head pitch=\"B-1\"><alter step=\"2\"/><tie begin=\"true\"/></head>"
            "<head pitch=\"C6\"><tie begin=\"true\"/></head></heads></chord>");
  // The octave number rises at C, with step 60 as C5: 94 is 34 steps up, four octaves and six
  // steps, hence B9.
  EXPECT_EQ(xml(makeChord(1, 8, {{94, 0}})),
            "<chord><duration base=\"1/1\"/><heads>"
            "<head pitch=\"B9\"><tie end=\"true\"/></head></heads></chord>");
}

TEST(MusicChordTest, FontCharacters) {
  const int bases[6] = {1, 2, 4, 8, 16, 32};
  const char rests[] = "IJKLMN";
  const unsigned char row0[6] = {0xE3, 0xE4, 0xE5, 0xE5, 0xE5, 0xE5};
  const unsigned char row1[6] = {0xE3, 0xA0, 0xA2, 0xA4, 0xA6, 0xA8};
  // Flags begin with the eighth, so bases 1, 2 and 4 expect 0 in both directions.
  const unsigned char up[6] = {0, 0, 0, 0xE6, 0xE7, 0xE8};
  const unsigned char down[6] = {0, 0, 0, 0xEA, 0xEB, 0xEC};
  for (int e = 0; e < 6; ++e) {
    EXPECT_EQ(getRestChar(bases[e]), rests[e]);
    EXPECT_EQ(getNoteHeadChar(bases[e], 0), row0[e]);
    EXPECT_EQ(getNoteHeadChar(bases[e], 1), row1[e]);
    EXPECT_EQ(getNoteFlagChar(bases[e], 1), up[e]);
    EXPECT_EQ(getNoteFlagChar(bases[e], -1), down[e]);
    EXPECT_EQ(getNoteFlagChar(bases[e], 0), 0);
    unsigned char dot = 0;
    // Neither expected value is -1, so a missing write shows up.
    int whole = -1;
    getDotChar(bases[e], dot, whole);
    EXPECT_EQ(dot, '.');
    EXPECT_EQ(whole, e == 0 ? 1 : 0);
  }
  const char accidentals[] = "PQRST";
  for (int a = -2; a <= 2; ++a) {
    unsigned char ch = 0;
    int offset = 0;
    getAccidentalChar(a, ch, offset);
    EXPECT_EQ(ch, accidentals[a + 2]);
    EXPECT_EQ(offset, a == -2 ? 3 : 2);
  }
}

}  // namespace
