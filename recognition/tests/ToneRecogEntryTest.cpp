/*
 * Checks the path from a finished onset analysis to tones in the table, without needing any sound.
 * The tests write the analysis series or the candidate list straight into the recogniser.
 * toneRecog_step2 turns the series into candidates, which are filtered, aligned and returned as
 * notes, and toneRecog_step3 enters the remaining candidates into the tone table. The series are
 * indexed by time within the range, whereas candidates, notes and the table use absolute sample
 * numbers.
 */
#include "recognition/ToneRecog.h"

#include <gtest/gtest.h>

#include "framework/BackgrWorkProt.h"
#include "framework/FastMath.h"
#include "recognition/ToneExtractParam.h"
#include "recognition/tests/CarpetTestUtil.h"

namespace {

// Length of every series below. Time t stands for sample recogFirst + t.
constexpr int kSamples = 120;

// A recogniser whose onset analysis is written by the test: a range of
// kSamples samples starting at `first`, 10 ms a sample.
struct EntryProject : CarpetProject {
  // The spectrum reaches back to sample 0 although the range may start later, so that absolute
  // sample numbers up to recogLast are valid.
  explicit EntryProject(int first = 0) {
    left = makeFFTSpectrum(first + kSamples);
    bind();
    recog.recogChannel = -1;
    recog.recogFirst = first;
    recog.recogLast = first + kSamples - 1;
    auto zeros = std::vector<float>(kSamples, 0.0f);
    // One series per semitone. Index 0 is pitch 21, so index 39 used in many tests is pitch 60.
    recog.onsetSums.assign(88, zeros);
    recog.onsetRises.assign(88, zeros);
    recog.levelSums.assign(88, zeros);
    recog.minLevelSums.assign(88, zeros);
    // The fine offset selects one of the ten cells within the semitone, and 5 is a neutral value
    // near the middle.
    recog.fineOffsets.assign(88, std::vector<uint8_t>(kSamples, 5));
    recog.onsetFlags.assign(88, std::vector<uint8_t>(kSamples, 0));
  }
  // An onset of semitone p at time t (relative to the range).
  void onset(int p, int t, uint8_t bits = 0x01, float rise = 0.1f) {
    // Bits are combined, so a second call can add another kind of onset at the same time, but the
    // rise is replaced.
    recog.onsetFlags[p][t] |= bits;
    recog.onsetRises[p][t] = rise;
  }
  // Level and smallest level of semitone p over the times from..to.
  void level(int p, int from, int to, float value) {
    // Both ends of the span are included. Sum and minimum get the same value, as if the level were
    // constant.
    for (int t = from; t <= to; ++t) recog.levelSums[p][t] = recog.minLevelSums[p][t] = value;
  }
  // Besides the returned notes, the run leaves its candidates in recog.recogCands, where tests can
  // look at details that a note lacks.
  std::vector<CRecogNote> step2() {
    std::vector<CRecogNote> out;
    recog.toneRecog_step2(params, &out);
    return out;
  }
  CToneExtractParam params;
};

// The part of a note that most tests compare, leaving velocity aside.
struct Note {
  int start, end, pitch;
  bool operator==(const Note&) const = default;
};
// Lets a failed comparison print the notes in readable form.
std::ostream& operator<<(std::ostream& os, const Note& n) {
  return os << "{" << n.start << ", " << n.end << ", " << n.pitch << "}";
}
std::vector<Note> notes(const std::vector<CRecogNote>& in) {
  std::vector<Note> out;
  for (const CRecogNote& n : in) out.push_back({n.start, n.end, n.pitch});
  return out;
}

// ---- Candidates from the analysis ------------------------------------------

TEST(ToneCandidates, OnsetOpensAndTheNoiseWindowsLevelCloses) {
  EntryProject p;
  p.onset(39, 10);
  // At time 43 the window 40..43 still contains the last level. At 44 it covers 41..44, all zero,
  // and the tone is closed.
  p.level(39, 10, 40, 0.02f);
  const std::vector<CRecogNote> out = p.step2();
  // The smallest level stays within the last four samples up to time 43.
  EXPECT_EQ(notes(out), (std::vector<Note>{{10, 43, 60}}));
  EXPECT_EQ(out[0].velocity, 70);  // floor(sqrt(0.02) * 500)
  EXPECT_EQ(out[0].work[0], 0);
  ASSERT_EQ(p.recog.recogCands.size(), 1u);
  // The series stores floats, so the expected mean has to start from 0.02f and not from the double
  // 0.02. There are 31 samples with level and three silent ones at the end.
  EXPECT_EQ(p.recog.recogCands[0].meanLevelCode,
            encodeLevel(31 * static_cast<double>(0.02f) / 34));  // mean of minLevelSums over 10..43
}

TEST(ToneCandidates, ReattackSplitsOnlyTenSamplesAfterTheStart) {
  struct Case {
    // The times lie 5, 9 and 10 samples behind the start at 10. Only the last one splits, and the
    // first tone then ends at 19, directly before the new one.
    int reattack;
    std::vector<Note> expected;
  } cases[] = {{15, {{10, 43, 60}}}, {19, {{10, 43, 60}}}, {20, {{10, 19, 60}, {20, 43, 60}}}};
  for (const Case& c : cases) {
    EntryProject p;
    p.onset(39, 10);
    p.onset(39, c.reattack, 0x02);
    p.level(39, 10, 40, 0.01f);
    EXPECT_EQ(notes(p.step2()), c.expected) << c.reattack;
  }
}

TEST(ToneCandidates, ThresholdsSwitchesAndPitchEqualiser) {
  // A rise of 0.0005 is below the default threshold 0.001 unless weighted.
  EntryProject p;
  // The weights are given at the lowest and the highest pitch. Weighted by 3 the rise becomes
  // 0.0015 and passes the threshold, while at weight 1 it stays at 0.0005 and opens nothing.
  p.params.pitchEqPitches = {21, 108};
  p.params.pitchEqWeights = {1.0f, 3.0f};
  p.onset(0, 10, 0x01, 0.0005f);
  p.onset(87, 10, 0x01, 0.0005f);
  p.level(0, 10, 30, 0.01f);
  p.level(87, 10, 30, 0.01f);
  EXPECT_EQ(notes(p.step2()), (std::vector<Note>{{10, 33, 108}}));
  EXPECT_DOUBLE_EQ(p.recog.pitchWeights[0], 1.0);
  EXPECT_DOUBLE_EQ(p.recog.pitchWeights[87], 3.0);

  EntryProject off;
  // The flag and the level are the same as for a normal tone, so the switch alone keeps the list
  // empty.
  off.params.onsetOn = 0;
  off.onset(39, 10);
  off.level(39, 10, 40, 0.01f);
  EXPECT_TRUE(off.step2().empty());
  // The slow onset opens on the level alone, at its first sample.
  off.params.slowOnsetOn = 1;
  EXPECT_EQ(notes(off.step2()), (std::vector<Note>{{10, 43, 60}}));
}

TEST(ToneCandidates, ToneSoundingAtTheEndEndsAtTheRangesLastSample) {
  // The range covers samples 200 to 319. Time 100 becomes sample 300, and since the level holds to
  // the end, the tone is closed at 319 and not some samples later.
  EntryProject p(200);
  p.onset(39, 100);
  p.level(39, 100, kSamples - 1, 0.01f);
  EXPECT_EQ(notes(p.step2()), (std::vector<Note>{{300, 200 + kSamples - 1, 60}}));
}

TEST(ToneCandidates, WithoutImportanceAndVelocityFiltersOnlyTheLengthRejects) {
  for (int len : {2, 3}) {
    EntryProject p;
    // These settings take the other reasons for a rejection away. The end threshold lies below the
    // level of 1e-9, so the tone does not close early, and a noise window of one sample adds no
    // tail: length 3 ends at 10 + 3 - 1 = 12.
    p.params.importanceFilter = 0.0;
    p.params.minVelocity = 1;
    p.params.endThreshold = 1e-12;
    p.params.noiseSamples = 1;
    p.onset(39, 10);
    p.level(39, 10, 10 + len - 1, 1e-9f);
    const std::vector<CRecogNote> out = p.step2();
    if (len < 3) {
      EXPECT_TRUE(out.empty());
    } else {
      ASSERT_EQ(out.size(), 1u);
      // floor(sqrt(1e-9) * 500) is 0, yet the note comes out with the smallest velocity 1.
      EXPECT_EQ(out[0].velocity, 1);
      EXPECT_EQ(out[0].end, 12);
    }
  }
  // The defaults drop the same quiet tone.
  EntryProject p;
  // The end threshold is lowered here too. The tone is then long enough, and its low level is what
  // gets it dropped.
  p.params.endThreshold = 1e-12;
  p.onset(39, 10);
  p.level(39, 10, 20, 1e-9f);
  EXPECT_TRUE(p.step2().empty());
}

TEST(ToneCandidates, ListIsOrderedByStartNewestFirstAmongEqualStarts) {
  EntryProject p;
  // Starts 5 and 10 are close enough to be moved to a common start, which would hide the order
  // tested here.
  p.params.alignStartsOn = 0;
  p.onset(10, 10);
  p.level(10, 10, 30, 0.01f);  // added when it ends at 33
  p.onset(50, 10);
  p.level(50, 10, 20, 0.01f);  // added first, at 24
  p.onset(30, 5);
  p.level(30, 5, 60, 0.01f);
  EXPECT_EQ(notes(p.step2()), (std::vector<Note>{{5, 63, 51}, {10, 33, 31}, {10, 23, 71}}));
}

TEST(ToneCandidates, AlignedStartsAreFilteredAgain) {
  // An octave pair 5 samples apart passes the octave filter (window 5);
  // aligned to a common start, the quiet upper octave goes.
  for (int align : {0, 1}) {
    EntryProject p;
    p.params.alignStartsOn = align;
    p.onset(27, 10);
    p.level(27, 10, 60, 0.01f);
    p.onset(39, 15);
    p.level(39, 15, 60, 0.001f);
    // The mean of 10 and 15 is 12.5 and rounds to 13. With equal starts the pair falls within the
    // octave window, and the upper tone has a tenth of the lower one's level.
    const std::vector<Note> expected =
        align ? std::vector<Note>{{13, 63, 48}} : std::vector<Note>{{10, 63, 48}, {15, 63, 60}};
    EXPECT_EQ(notes(p.step2()), expected) << align;
  }
}

// ---- Plausibility filters on a hand-made list ------------------------------

CRecogCand cand(int start, int end, int pitch, double level) {
  CRecogCand c;
  c.start = start;
  c.end = end;
  c.pitch = pitch;
  c.velocity = 64;
  // The level is stored as a code, so the filters work with the coded value and not exactly the
  // given one.
  c.meanLevelCode = encodeLevel(level);
  return c;
}

// Filtering marks candidates and leaves them in the list, so the result has one entry per
// candidate in the original order.
std::vector<int> deleted(const CToneRecog& r) {
  std::vector<int> out;
  for (const CRecogCand& c : r.recogCands) out.push_back(c.deleted);
  return out;
}

TEST(TonePlausibility, OctaveFilterDropsTheQuietUpperTone) {
  // The upper tone goes at 0.2 / 0.5 = 0.4 of the lower one's level and stays at 0.3 / 0.5 = 0.6.
  // The pair must also overlap, start close together and be exactly one octave apart. A quiet
  // lower tone is kept.
  struct Case {
    const char* name;
    CRecogCand a, b;
    std::vector<int> expected;
  } cases[] = {
      {"upper quieter", cand(10, 50, 48, 0.5), cand(12, 40, 60, 0.2), {0, 1}},
      {"upper first", cand(10, 50, 60, 0.2), cand(12, 40, 48, 0.5), {1, 0}},
      {"upper loud enough", cand(10, 50, 48, 0.5), cand(12, 40, 60, 0.3), {0, 0}},
      {"starts too far apart", cand(10, 50, 48, 0.5), cand(15, 40, 60, 0.2), {0, 0}},
      {"no overlap", cand(10, 11, 48, 0.5), cand(12, 40, 60, 0.2), {0, 0}},
      {"lower quieter", cand(10, 50, 48, 0.1), cand(12, 40, 60, 0.5), {0, 0}},
      {"two octaves", cand(10, 50, 48, 0.5), cand(12, 40, 72, 0.01), {0, 0}},
  };
  for (const Case& c : cases) {
    EntryProject p;
    // With the semitone filter off, any mark can be put down to the octave filter.
    p.params.semitoneFilterOn = 0;
    p.recog.recogCands = {c.a, c.b};
    p.recog.filterRecogNotes(p.params);
    EXPECT_EQ(deleted(p.recog), c.expected) << c.name;
  }
  // The first pair of the table again, now kept because the filter is off.
  EntryProject off;
  off.params.octaveFilterOn = 0;
  off.recog.recogCands = {cand(10, 50, 48, 0.5), cand(12, 40, 60, 0.2)};
  off.recog.filterRecogNotes(off.params);
  EXPECT_EQ(deleted(off.recog), (std::vector<int>{0, 0}));
}

TEST(TonePlausibility, SemitoneFilterDropsTheQuieterNeighbour) {
  // With a ratio of 0.5 the level 0.2 lies below 0.5 * 0.5 = 0.25 and goes, while equal levels
  // stay. A ratio of 1.5 puts even equal levels below the limit, and then one of the two has to be
  // chosen.
  struct Case {
    double ratio, levelA, levelB;
    std::vector<int> expected;
  } cases[] = {
      {0.5, 0.5, 0.2, {0, 1}}, {0.5, 0.2, 0.5, {1, 0}}, {0.5, 0.3, 0.3, {0, 0}},
      {1.5, 0.3, 0.3, {0, 1}},  // equal levels: the later one is the quieter
  };
  for (const Case& c : cases) {
    EntryProject p;
    p.params.semitoneLevelRatio = c.ratio;
    p.recog.recogCands = {cand(10, 50, 60, c.levelA), cand(12, 40, 61, c.levelB)};
    p.recog.filterRecogNotes(p.params);
    EXPECT_EQ(deleted(p.recog), c.expected) << c.ratio << " " << c.levelA << " " << c.levelB;
  }
}

TEST(TonePlausibility, MarksOfOnePassDoNotHideCandidatesFromTheNext) {
  // 60 is marked by the octave pass and still removes its quiet neighbour 61.
  EntryProject p;
  // 60 has 0.4 / 0.9 = 0.44 of the level of its lower octave, and 61 a quarter of the level of 60.
  // 48 and 61 are 13 semitones apart, so the mark on 61 can come only from 60.
  p.recog.recogCands = {cand(10, 50, 48, 0.9), cand(11, 50, 60, 0.4), cand(12, 50, 61, 0.1)};
  p.recog.filterRecogNotes(p.params);
  EXPECT_EQ(deleted(p.recog), (std::vector<int>{0, 1, 1}));
}

TEST(ToneAlignment, CloseStartsMoveToTheirRoundedMean) {
  EntryProject p;  // 60 ms: a window of 6 samples; minimum length 3
  // The window counts from the first start of a group and not from the previous one: 17 is four
  // samples behind 13 but seven behind 10, so it stays outside.
  p.recog.recogCands = {cand(10, 50, 48, 0.5), cand(13, 13, 52, 0.5), cand(13, 40, 55, 0.5),
                        cand(17, 40, 60, 0.5)};
  // The result tells whether a start was moved. It is false below for the switched-off alignment,
  // for starts ten samples apart and for an empty list.
  EXPECT_TRUE(p.recog.alignRecogNoteStarts(p.params));
  const auto& c = p.recog.recogCands;
  EXPECT_EQ(c[0].start, 12);  // round(36 / 3)
  EXPECT_EQ(c[1].deleted, 1);  // 12..13 is too short
  EXPECT_EQ(c[2].start, 12);
  EXPECT_EQ(c[3].start, 17);  // beyond 10 + 6
  EXPECT_EQ(c[3].deleted, 0);

  p.params.alignStartsOn = 0;
  EXPECT_FALSE(p.recog.alignRecogNoteStarts(p.params));
  p.params.alignStartsOn = 1;
  p.recog.recogCands = {cand(10, 50, 48, 0.5), cand(20, 40, 55, 0.5)};
  EXPECT_FALSE(p.recog.alignRecogNoteStarts(p.params));
  p.recog.recogCands.clear();
  EXPECT_FALSE(p.recog.alignRecogNoteStarts(p.params));
}

TEST(ToneAlignment, EqualPitchesThatNowOverlapAreCut) {
  EntryProject p;
  // Two close pairs and a later tone of the same pitch as the second pair. A tone is cut to end
  // one sample before the next start of its pitch, which leaves nothing of the first tone in each
  // pair.
  p.recog.recogCands = {cand(10, 50, 60, 0.5), cand(14, 40, 60, 0.5), cand(30, 60, 64, 0.5),
                        cand(34, 60, 64, 0.5), cand(50, 70, 64, 0.5)};
  EXPECT_TRUE(p.recog.alignRecogNoteStarts(p.params));
  const auto& c = p.recog.recogCands;
  // 10 and 14 both start at 12: the first would end at 11 and goes.
  EXPECT_EQ(c[0].deleted, 1);
  EXPECT_EQ(c[1].start, 12);
  // 30 and 34 start at 32; the first then overlaps the later 50 and ends at 49.
  EXPECT_EQ(c[2].deleted, 1);
  EXPECT_EQ(c[3].start, 32);
  EXPECT_EQ(c[3].end, 49);
  EXPECT_EQ(c[4].deleted, 0);
}

// ---- Entry into the tone table ---------------------------------------------

TEST(ToneEntry, WithoutWaveLinesTonesGetNotesAndActiveCellsOnly) {
  EntryProject p;
  // A cell already in sample 20: the new tone is appended behind it.
  CTableTone other;
  // The earlier tone occupies cell 0 of sample 20 and no other sample, so the new tone has
  // different cell indices along its length.
  other.note = p.table.addNote();
  int c = -1;
  p.table.insertTone({other}, 20, &c);
  p.recog.recogCands = {cand(10, 14, 60, 0.5), cand(12, 30, 62, 0.5), cand(20, 24, 64, 0.5)};
  p.recog.recogCands[1].deleted = 1;
  p.recog.recogCands[2].velocity = 99;
  // The lists start with a stray 7 to show that the step replaces their content instead of adding
  // to it.
  std::vector<int> starts{7}, firstCells{7};
  ASSERT_EQ(p.recog.toneRecog_step3(p.params, 2, starts, firstCells, nullptr), 1);
  EXPECT_EQ(starts, (std::vector<int>{10, 20}));
  // Entries at the same position belong together: the tone starting at sample 20 has its first
  // cell at index 1, behind the existing one. The deleted candidate leaves no entry.
  EXPECT_EQ(firstCells, (std::vector<int>{0, 1}));

  CToneRange range{};
  p.table.getToneRange(20, 1, range);
  // First sample and cell, then last sample and cell. At sample 24 the tone is alone and sits at
  // index 0.
  EXPECT_EQ(range, (CToneRange{20, 1, 24, 0}));
  const CTableTone& cell = p.table.getCell(22, 0);
  ASSERT_NE(cell.note, nullptr);
  EXPECT_EQ(cell.note->midiPitch, 64);
  EXPECT_EQ(cell.note->velocity, 99);
  EXPECT_EQ(cell.note->voice, 0);
  EXPECT_EQ(cell.active, 1);
  // With the default parameters no wave lines are made, in target profile 2 as little as in the
  // others.
  for (int k = 0; k < 6; ++k) {
    EXPECT_EQ(cell.note->hasWave[k], 0);
    EXPECT_FALSE(cell.isPresent(k));
  }
  EXPECT_EQ(p.table.getSample(12).getNumTones(), 1);  // the deleted one is not entered
}

TEST(ToneEntry, WaveLinesFollowTheFineOffsetsAndAreCopiedToTheTargetProfile) {
  EntryProject p(5);
  p.params.recogWaveLines = 1;
  // Offsets run through 0..9 along the time, so a mix-up of time and sample number would show as a
  // wrong pitch.
  for (int t = 0; t < kSamples; ++t) p.recog.fineOffsets[39][t] = static_cast<uint8_t>(t % 10);
  p.recog.recogCands = {cand(15, 18, 60, 0.5)};
  std::vector<int> starts, firstCells;
  ASSERT_EQ(p.recog.toneRecog_step3(p.params, 3, starts, firstCells, nullptr), 1);
  ASSERT_EQ(firstCells, (std::vector<int>{0}));
  const CToneNote* note = p.table.getCell(15, 0).note;
  // The line is written to profile 0 and copied to target profile 3. Profile 1 stands for those
  // left alone.
  EXPECT_EQ(note->hasWave[0], 1);
  EXPECT_EQ(note->hasWave[3], 1);
  EXPECT_EQ(note->hasWave[1], 0);
  const std::vector<double>& pitches = p.recog.getCellPitches();
  for (int s = 15; s <= 18; ++s) {
    const CTableTone& cell = p.table.getCell(s, 0);
    // The range starts at sample 5, so sample 15 is time 10 with offset 0 and cell 390, and sample
    // 18 has cell 393.
    const int fine = 390 + (s - 5) % 10;
    EXPECT_EQ(cell.pitchCodes[0], encodeRange16(3, pitches[fine])) << s;
    EXPECT_EQ(cell.pitchCodes[3], cell.pitchCodes[0]);
    // Silent spectrum: present, silent, the structure of the fundamental.
    EXPECT_EQ(cell.levelCodes[0][0], 127);
    EXPECT_EQ(cell.levelCodes[3][0], 127);
    for (int k = 0; k < 16; ++k) {
      EXPECT_EQ(cell.otCodes[0][k], COTStructureCode()[k]);
      EXPECT_EQ(cell.otCodes[3][k], cell.otCodes[0][k]);
    }
  }
}

TEST(ToneEntry, StopLeavesTheTonesEnteredSoFar) {
  EntryProject p;
  p.recog.recogCands = {cand(10, 14, 60, 0.5), cand(20, 24, 62, 0.5)};
  CBackgrWorkProt prot(0);
  // The stop is requested before the step begins, yet the first tone is still entered completely.
  // The request takes effect between tones, and the 0 returned tells the caller that the list is
  // incomplete.
  prot.requestStop();
  std::vector<int> starts, firstCells;
  EXPECT_EQ(p.recog.toneRecog_step3(p.params, 0, starts, firstCells, &prot), 0);
  EXPECT_EQ(starts, (std::vector<int>{10}));
  EXPECT_EQ(p.table.getSample(12).getNumTones(), 1);
  EXPECT_EQ(p.table.getSample(22).getNumTones(), 0);
}

TEST(ToneEntryDeathTest, StepsNeedABoundRecogniser) {
  // In this style the child process starts the test program afresh instead of continuing from a
  // plain fork, which matters when other threads may exist.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  CToneRecog unbound;
  CToneExtractParam params;
  std::vector<int> a, b;
  // The output pointer is null because the missing binding has to be reported before anything is
  // written.
  EXPECT_DEATH(unbound.toneRecog_step2(params, nullptr), "toneRecog_step2 - Not init");
  EXPECT_DEATH(unbound.toneRecog_step3(params, 0, a, b, nullptr), "toneRecog_step3 - Not init");
}

}  // namespace
