/*
 * Checks how step2 of the tone cognition turns sounding tones, chord entries and rhythm patterns
 * into accompaniment notes. A test builds an AccompFixture, whose constructor sets the levels and
 * runs step1, then adds chords to chordList, sets the areas of voice 1 and calls run(), which
 * combines the results of step1 with param. A test that changes levels afterwards has to repeat
 * step1 before run(). The expected sample numbers follow from the beat length: a quarter is 20
 * samples, a bar 80.
 */
#include "ToneCognTestUtil.h"
#include "analysis/ToneCognParam.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Two bars of 4/4 with beats of 20 samples; voice 1 alone, playing one
// pattern per configured rhythm area.
struct AccompFixture : CognFixture {
  // Read by step2 on each run(), so changes made after step1 still count.
  CToneCognParam param;
  AccompFixture() : CognFixture(200, 20) {
    // C, E and G sound over all 200 samples. The levels must be set before step1 below, which
    // takes in samples 0 to 159, that is 2 bars * 4 beats * 20 samples.
    for (int p : {60, 64, 67}) source->setLevel(fineStep(p), 0, 199, 0.5);
    cogn.toneCogn_step1(0, 0, 159, nullptr);
    for (size_t v = 0; v < param.vbActive.size(); ++v) param.vbActive[v] = v == 1;
    CToneCognVoice& acc = param.vVoices[1];
    acc._dThr() = 0.01;
    acc._pitchArea().set(60, 60, 67, 67);
    acc._pitchArea().setNotationRange(60, 67);
    // With velocity variation off, the notes carry the fixed 50 and not a value taken from the
    // level of 0.5.
    acc._bVelVar() = 0;
    acc._nVelFixed() = 50;
    acc.accompSection.bNoSemitones = 0;
  }
  CAccompHarmRhythmConfig& config() { return param.vVoices[1].accompSection.accompConfig; }
  // Bounds count quarters within the bar, and n areas need n + 1 of them: {0, 2, 4} makes two
  // areas that start at samples 0 and 40 of each bar. `patterns` needs one record per rhythm area;
  // harmony areas have none.
  void setAreas(std::vector<double> harm, std::vector<double> rhythm,
                std::vector<CAccompPatternRecord> patterns) {
    config().harmBounds = std::move(harm);
    config().rhythmBounds = std::move(rhythm);
    config().rhythmAreas = std::move(patterns);
  }
  // Times count bars, unlike the bounds in setAreas: 0.5 to 1.0 is the second half of the first
  // bar, samples 40 to 79.
  void addChord(double start, double end, CChordSymbol symbol) {
    CChordListEntry e;
    e.start = start;
    e.end = end;
    e.symbol = symbol;
    chordList.entries.push_back(e);
  }
  // In the modes that deliver notes, the outer list has one entry per active voice in voice order:
  // voice 1 is at index 0, and voice 3 follows at index 1 once it is switched on.
  std::vector<std::vector<CRecogNote>> run(int mode) {
    std::vector<std::vector<CRecogNote>> notes;
    cogn.toneCogn_step2(mode, &param, nullptr, &notes, nullptr, nullptr);
    return notes;
  }
};

// `grid` is a note value: 8 means eighths, 10 samples each here.
CAccompPatternRecord pattern(int type, int selection, int grid = 8, int sustain = 0) {
  CAccompPatternRecord p;
  p.type = type;
  p.toneSelection = selection;
  p.grid = grid;
  p.sustain = sustain;
  p.brokenDirection = 0;
  p.specialTonesActive = 0;
  return p;
}

// Selects notes by their start alone, both limits included. The pitch class picks a character from
// a string of 12: 67 % 12 = 7 gives G, and black keys give a blank.
std::string pitchNames(const std::vector<CRecogNote>& notes, int from, int to) {
  std::string out;
  for (const CRecogNote& n : notes)
    if (n.start >= from && n.start <= to) out += "C D EF G A B"[n.pitch % 12];
  return out;
}

// The eighths start every 10 samples. The C at 0 ends at 39 because the next C starts at 40, and
// the G at 20 ends at 59 before the G at 60. The last E, at 70, stops with the harmony at 79.
TEST(ToneCognAccompTest, BrokenChordsWalkUpAndDown) {
  AccompFixture fx;
  fx.addChord(0.0, 1.0, CChordSymbol(2, 0, 0));
  fx.addChord(1.0, 2.0, CChordSymbol(2, 0, 0));
  fx.setAreas({0, 4}, {0, 4}, {pattern(CAccompPatternRecord::brokenChords, 2, 8, 2)});
  const auto notes = fx.run(1);
  ASSERT_EQ(notes.size(), 1u);
  EXPECT_EQ(pitchNames(notes[0], 0, 79), "CEGECEGE");
  // Held to the harmony end, each cut before its pitch comes again.
  EXPECT_EQ(notes[0][0].start, 0);
  EXPECT_EQ(notes[0][0].end, 39);
  EXPECT_EQ(notes[0][2].end, 59);
  EXPECT_EQ(notes[0][7].end, 79);
  EXPECT_EQ(notes[0][0].velocity, 50);
}

// The first half of the bar holds three tones once. The second half has 4 eighths of 3 tones, so
// 12 notes; each lasts 10 samples with both ends counted, hence the difference of 9.
TEST(ToneCognAccompTest, HeldAndRepeatedChords) {
  AccompFixture fx;
  fx.addChord(0.0, 1.0, CChordSymbol(2, 0, 0));
  fx.addChord(1.0, 2.0, CChordSymbol(2, 0, 0));
  fx.setAreas({0, 4}, {0, 2, 4},
              {pattern(CAccompPatternRecord::heldChord, 1),
               pattern(CAccompPatternRecord::repeatedChords, 1, 8)});
  const auto notes = fx.run(1);
  ASSERT_EQ(notes.size(), 1u);
  int held = 0, repeated = 0;
  for (const CRecogNote& n : notes[0]) {
    // The pattern comes again in the second bar, which would double the counts.
    if (n.start >= 80) continue;
    if (n.start == 0) {
      ++held;
      EXPECT_EQ(n.end, 39);
    } else {
      ++repeated;
      EXPECT_EQ(n.end - n.start, 9);
    }
  }
  EXPECT_EQ(held, 3);
  EXPECT_EQ(repeated, 12);
}

TEST(ToneCognAccompTest, ModeTwoRestsUntilTheFirstChordAndTakesAllChordTones) {
  AccompFixture fx;
  fx.addChord(0.5, 1.0, CChordSymbol(2, 0, 0));
  fx.setAreas({0, 2, 4}, {0, 2, 4},
              {pattern(CAccompPatternRecord::heldChord, 0), pattern(CAccompPatternRecord::heldChord, 0)});
  // Only C is loud in the second half: selection 0 would give C alone.
  for (int p : {64, 67}) fx.source->setLevel(fineStep(p), 0, 199, 0.0);
  // The constructor ran step1 while E and G were still loud, so it has to run again to see the new
  // levels.
  fx.cogn.toneCogn_step1(0, 0, 159, nullptr);
  const auto notes = fx.run(2);
  ASSERT_EQ(notes.size(), 1u);
  ASSERT_EQ(notes[0].size(), 3u);
  for (const CRecogNote& n : notes[0]) {
    EXPECT_EQ(n.start, 40);
    EXPECT_EQ(n.end, 79);
  }
  EXPECT_EQ(pitchNames(notes[0], 0, 199), "CEG");
}

// C, E and G do sound, but selection 1 needs a chord entry and chordList is empty. The active
// voice still gets its list, with no notes in it.
TEST(ToneCognAccompTest, NoChordLeavesChordSelectionsEmpty) {
  AccompFixture fx;
  fx.setAreas({0, 4}, {0, 4}, {pattern(CAccompPatternRecord::heldChord, 1)});
  const auto chordless = fx.run(1);
  ASSERT_EQ(chordless.size(), 1u);
  EXPECT_TRUE(chordless[0].empty());
}

// The head's range 48 to 72 takes in 48, 52, 55, 60, 64 and 67, which reads CEGCEG. Of the
// sounding tones only 79 lies in the member's range 72 to 84.
TEST(ToneCognAccompTest, GroupMembersShareTheHeadsTones) {
  AccompFixture fx;
  for (int p : {48, 52, 55, 79}) fx.source->setLevel(fineStep(p), 0, 199, 0.5);
  fx.cogn.toneCogn_step1(0, 0, 159, nullptr);
  fx.addChord(0.0, 1.0, CChordSymbol(2, 0, 0));
  fx.addChord(1.0, 2.0, CChordSymbol(2, 0, 0));
  CToneCognVoice& head = fx.param.vVoices[1];
  head._pitchArea().set(48, 48, 72, 72);
  head._pitchArea().setNotationRange(48, 72);
  head.accompSection.bGroupStart = 1;
  fx.setAreas({0, 4}, {0, 4}, {pattern(CAccompPatternRecord::heldChord, 0)});
  CToneCognVoice& member = fx.param.vVoices[3];
  ASSERT_EQ(member.nType, CToneCognVoice::accompaniment);
  // The copy brings the head's bGroupStart along, so it must be cleared for voice 3 to be a member
  // and not the start of a group.
  member.accompSection = head.accompSection;
  member.accompSection.bGroupStart = 0;
  member._pitchArea().set(72, 72, 84, 84);
  member._pitchArea().setNotationRange(72, 84);
  member.accompSection.accompConfig.rhythmAreas[0].specialTonesActive = 1;
  member.accompSection.accompConfig.rhythmAreas[0].specialTones = {1, 0, 0, 0};
  fx.param.vbActive[3] = 1;
  const auto notes = fx.run(1);
  ASSERT_EQ(notes.size(), 2u);
  EXPECT_EQ(pitchNames(notes[0], 0, 79), "CEGCEG");
  ASSERT_EQ(pitchNames(notes[1], 0, 79), "G");
  EXPECT_EQ(notes[1][0].pitch, 79);
  // Without a G of its own the member is silent.
  fx.source->setLevel(fineStep(79), 0, 199, 0.0);
  fx.cogn.toneCogn_step1(0, 0, 159, nullptr);
  EXPECT_TRUE(fx.run(1)[1].empty());
}

// Mode 3 delivers chords and leaves `notes` empty. Harmony bounds {0, 2, 4} over two bars give
// four spans of 40 samples, the last ending at 159. No chord entry is added, so C major has to
// come from the sounding tones.
TEST(ToneCognAccompTest, ChordsAreRecognisedByTheFirstVoiceEvenWhenInactive) {
  AccompFixture fx;
  fx.setAreas({0, 2, 4}, {0, 4}, {pattern(CAccompPatternRecord::heldChord, 1)});
  fx.param.vVoices[1].bFirst = 1;
  std::vector<std::vector<CRecogNote>> notes;
  std::vector<CCognChord> chords;
  int valid = 0;
  fx.cogn.toneCogn_step2(3, &fx.param, nullptr, &notes, &valid, &chords);
  EXPECT_TRUE(notes.empty());
  EXPECT_EQ(valid, 1);
  ASSERT_EQ(chords.size(), 4u);
  EXPECT_EQ(chords[0].first, 0);
  EXPECT_EQ(chords[0].last, 39);
  EXPECT_EQ(chords[3].last, 159);
  for (const CCognChord& c : chords) EXPECT_EQ(c.symbol, CChordSymbol(2, 0, 0));
}

}  // namespace
