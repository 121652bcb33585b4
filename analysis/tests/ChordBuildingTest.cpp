/*
 * Checks how stretches of time, given as fractions of a whole note, become written notes and
 * rests. appendRests and appendTiedNote split one stretch at bar lines and into note values, while
 * createChords builds a whole voice from starts, ends, pitches and alterations and fills the gaps
 * with rests. Most results are compared as short strings made by describe, so a failure shows the
 * notation itself.
 */
#include "analysis/ChordBuilding.h"

#include "ScoreTestUtil.h"
#include "analysis/model/NotationConfig.h"
#include "recognition/ToneNote.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using F = CFraction;

// "4", "2.", "8t", "4~" (tie begin), "~4" (tie end), "r2" for a rest; heads
// as steps in brackets.
std::string describe(const std::vector<CMusicChord>& chords) {
  std::string out;
  for (const CMusicChord& c : chords) {
    if (!out.empty()) out += ' ';
    // A rest is a chord without heads; it has no flag of its own.
    if (c.heads.empty()) out += 'r';
    if (c.flags & CMusicChord::tieEnd) out += '~';
    out += std::to_string(c.base);
    if (c.flags & CMusicChord::dotted) out += '.';
    if (c.flags & CMusicChord::triplet) out += 't';
    if (c.flags & CMusicChord::tieBegin) out += '~';
  }
  return out;
}

TEST(ChordBuildingTest, RestsAndTiedNotes) {
  struct Case {
    const char* name;
    CTimeSignature ts;
    F from, to;
    bool note;
    const char* want;
  };
  // Notes and rests split differently: from 1/4 to 1 in 4/4 a note is one dotted half, a rest a
  // quarter and a half. In the case with three pieces, the bar lines at 1/2 and 1 cut 3/8 to 11/8
  // into 1/8, 1/2 and 3/8.
  const Case cases[] = {
      {"3/4 bar of rest", makeTimeSig(3, 4), F(0, 1), F(3, 4), false, "r2 r4"},
      {"rest from the second beat", makeTimeSig(4, 4), F(1, 4), F(1, 1), false, "r4 r2"},
      {"two bars of rest", makeTimeSig(4, 4), F(0, 1), F(2, 1), false, "r1 r1"},
      {"rest across a bar line", makeTimeSig(2, 4), F(1, 4), F(3, 4), false, "r4 r4"},
      {"dotted half", makeTimeSig(4, 4), F(1, 4), F(1, 1), true, "2."},
      {"tied over the bar line", makeTimeSig(4, 4), F(3, 4), F(5, 4), true, "4~ ~4"},
      {"triplet eighth", makeTimeSig(4, 4), F(0, 1), F(1, 12), true, "8t"},
      {"five sixteenths", makeTimeSig(4, 4), F(0, 1), F(5, 16), true, "4~ ~16"},
      {"dotted whole in 6/4", makeTimeSig(6, 4), F(0, 1), F(3, 2), true, "1."},
      {"three pieces", makeTimeSig(2, 4), F(3, 8), F(11, 8), true, "8~ ~2~ ~4."},
      {"empty length", makeTimeSig(4, 4), F(1, 2), F(1, 2), true, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<CMusicChord> chords;
    if (c.note) {
      CMusicChord chord;
      chord.heads.push_back(CMusicPitch(60, 0));
      appendTiedNote(c.ts, c.from, c.to, chord, chords);
      // Each tied piece carries the heads of the chord passed in.
      for (const CMusicChord& piece : chords) EXPECT_EQ(piece.heads.size(), 1u);
    } else {
      appendRests(c.ts, c.from, c.to, chords);
    }
    EXPECT_EQ(describe(chords), c.want);
  }
}

// Positions off the 1/32 grid never come from the quantiser; the loops end
// at the finest value instead of halving forever.
TEST(ChordBuildingTest, OffGridPositionsEndAtTheFinestValue) {
  std::vector<CMusicChord> chords;
  appendRests(makeTimeSig(4, 4), F(0, 1), F(1, 3), chords);
  F total(0, 1);
  for (const CMusicChord& c : chords) total += c.getDuration();
  // The rests must not run past 1/3 and may fall short of it by less than 1/32.
  EXPECT_LE(total, F(1, 3));
  EXPECT_GT(total, F(1, 3) - F(1, 32));
  // The append functions add to the vector, so the rests have to go first.
  chords.clear();
  CMusicChord chord;
  chord.heads.push_back(CMusicPitch(60, 0));
  appendTiedNote(makeTimeSig(5, 64), F(0, 1), F(5, 64), chord, chords);
  EXPECT_FALSE(chords.empty());
}

TEST(ChordBuildingTest, CreateChordsSpellsAndFills) {
  // Two bars of four beats, matching the beat range 0 to 8 used below.
  const CBeatList beats = makeEvenBeats(4, 100, 2);
  CNotationConfig config;
  CToneNote c4(nullptr), e4(nullptr), g4(nullptr);
  // C and E as one chord on beat 2, then G sharp spelled as A flat (-1).
  const std::vector<F> Q = {F(1, 4), F(1, 4), F(3, 4)};
  // The first two tones share start and end and so form one chord. The third lasts from 3/4 to
  // 5/4, across the bar line at 1, and becomes two tied quarters.
  const std::vector<F> E = {F(1, 2), F(1, 2), F(5, 4)};
  const std::vector<int32_t> pitches = {60, 64, 68};
  const std::vector<int32_t> alterations = {0, 0, -1};
  const std::vector<CToneNote*> notes = {&c4, &e4, &g4};
  std::vector<CMusicChord> chords;
  createChords(beats, 0, 8, Q, E, pitches, alterations, notes, config.timeSignature, config,
               config.alterations, chords);
  // The rest after the last tone, from 5/4 to 2, is split at the middle of the second bar.
  EXPECT_EQ(describe(chords), "r4 4 r4 4~ ~4 r4 r2");
  ASSERT_EQ(chords[1].heads.size(), 2u);
  EXPECT_EQ(chords[1].heads[0].step, 60);
  // Steps count the natural notes upwards from C = 60, so E is 62, G 64 and A 65, while the
  // pitches count semitones.
  EXPECT_EQ(chords[1].heads[1].step, 62);
  EXPECT_EQ(chords[1].heads[0].alteration, 0);
  EXPECT_EQ(chords[1].heads[0].note, &c4);
  EXPECT_EQ(chords[1].heads[1].note, &e4);
  ASSERT_EQ(chords[3].heads.size(), 1u);
  EXPECT_EQ(chords[3].heads[0].step, 65);  // A flat
  EXPECT_EQ(chords[3].heads[0].alteration, -1);
  // The piece after the bar line still points to the same tone, so both halves of the tie lead
  // back to it.
  EXPECT_EQ(chords[4].heads[0].note, &g4);

  // The same tone spelled sharp by +1.
  createChords(beats, 0, 8, {F(0, 1)}, {F(1, 1)}, {68}, {1}, {nullptr}, config.timeSignature,
               config, config.alterations, chords);
  // One whole note and one whole rest: the seven chords of the first call have been replaced.
  ASSERT_EQ(chords.size(), 2u);
  // Pitch 68 with alteration 1 is written on G, step 64, where -1 put it on A, step 65.
  EXPECT_EQ(chords[0].heads[0].step, 64);
  EXPECT_EQ(chords[0].heads[0].alteration, 1);
}

TEST(ChordBuildingTest, EmptyVoiceIsRestsOnly) {
  const CBeatList beats = makeEvenBeats(4, 100, 2);
  CNotationConfig config;
  // The three chords present beforehand must not survive the call.
  std::vector<CMusicChord> chords(3);
  createChords(beats, 0, 8, {}, {}, {}, {}, {}, config.timeSignature, config,
               config.alterations, chords);
  EXPECT_EQ(describe(chords), "r1 r1");
}

TEST(ChordBuildingDeathTest, BadArguments) {
  const CBeatList beats = makeEvenBeats(4, 100, 1);
  CNotationConfig config;
  std::vector<CMusicChord> chords;
  // One bar has only four beats, so an end index of 5 is out of range.
  EXPECT_DEATH(createChords(beats, 0, 5, {}, {}, {}, {}, {}, config.timeSignature, config,
                            config.alterations, chords),
               "createChords - Invalid beat indices");
  // One start without a matching end: the vectors must have equal lengths.
  EXPECT_DEATH(createChords(beats, 0, 4, {F(0, 1)}, {}, {60}, {0}, {nullptr},
                            config.timeSignature, config, config.alterations, chords),
               "createChords - Invalid vector sizes");
}

}  // namespace
