/*
 * Checks the second analysis step and its helpers. The helper tests call one function at a time
 * with small hand-made lists. The note tests use BassFixture, whose constructor sets two bass
 * pitches and runs step 1, so that run() only has to call step 2 and hand back the notes of the
 * first active voice. Step 2 works on what step 1 left in the cognition, so a test that changes
 * the carpet afterwards must run step 1 again.
 */
#include "ToneCognTestUtil.h"
#include "analysis/CognNoteFields.h"
#include "analysis/PitchAreaConfig.h"
#include "analysis/ToneCognParam.h"

#include <gtest/gtest.h>

namespace {

CPitchAreaConfig notationRange(int lo, int hi) {
  CPitchAreaConfig area;
  area.setNotationRange(lo, hi);
  return area;
}

TEST(ToneCognHelpersTest, StrongestNeighbourPrefersTheKeyThenTheLowerOne) {
  CognFixture fx(5, 10);
  fx.source->setLevel(fineStep(59), 0, 4, 0.5);
  fx.source->setLevel(fineStep(60), 0, 0, 0.5);
  // All three keys are equally loud at sample 0, so key 39 itself wins. From sample 1 on it is
  // silent, and of its equal neighbours 38 and 40 the lower is taken.
  fx.source->setLevel(fineStep(61), 0, 4, 0.5);
  fx.cogn.toneCogn_step1(0, 0, 4, nullptr);
  double level = 0.0;
  int code = 0;
  EXPECT_EQ(fx.cogn.getStrongestNeighbour(0, 39, &level, &code), 39);
  EXPECT_EQ(code, 395);
  EXPECT_EQ(fx.cogn.getStrongestNeighbour(1, 39, nullptr, nullptr), 38);
  // Key 0 has no lower neighbour; with keys 0 and 1 silent the key asked for comes back.
  EXPECT_EQ(fx.cogn.getStrongestNeighbour(1, 0, nullptr, nullptr), 0);
}

TEST(ToneCognHelpersTest, SemitoneNeighboursAndPitchAreaMoves) {
  std::vector<int> keys = {60, 61, 62};
  std::vector<double> values = {1, 3, 2};
  CToneCogn::removeSemitoneNeighbours(keys, values);
  EXPECT_EQ(keys, (std::vector<int>{61}));
  keys = {40, 41};
  values = {0.3, 0.3};
  CToneCogn::removeSemitoneNeighbours(keys, values);
  EXPECT_EQ(keys, (std::vector<int>{40}));

  struct Case {
    int lo, hi;
    std::vector<int> keys;
    std::vector<double> values;
    std::vector<int> outKeys;
    std::vector<double> outValues;
  };
  // In the first case 48 lies in the range and keeps its place; 36 rises to 48, finds it taken and
  // goes on to the free 60. In the second, 61 drops to 49 and no other octave fits into 48 to 52,
  // so the values add up to 3.
  const Case cases[] = {
      {48, 60, {36, 48}, {1, 2}, {48, 60}, {2, 1}},
      {48, 52, {61, 49}, {1, 2}, {49}, {3}},
      {48, 52, {30}, {1}, {}, {}},  // passes no free or taken place: nothing
      // 72 finds 48 free; 60 then finds 48 taken and shares its value there.
      {48, 59, {72, 60, 50}, {1, 2, 4}, {48, 50}, {3, 4}},
  };
  for (const Case& c : cases) {
    std::vector<int> ok;
    std::vector<double> ov;
    CToneCogn::translateTonesPitchArea(notationRange(c.lo, c.hi), c.keys, c.values, ok, ov);
    EXPECT_EQ(ok, c.outKeys);
    EXPECT_EQ(ov, c.outValues);
  }
}

TEST(ToneCognHelpersTest, GroupTonesTakeTheSummedValuesOfTheirPitchClass) {
  CPitchAreaConfig area = notationRange(55, 70);
  std::vector<int> ok;
  std::vector<double> ov;
  // 79 and 48 are brought into 55 to 70 by octaves, giving 67 and 60, and come out in rising
  // order. 43, 55 and 67 share the pitch class of 79, so 67 gets 1 + 3 + 4 = 8.
  CToneCogn::combineGroupTones(area, {43, 48, 55, 67}, {1, 2, 3, 4}, {79, 48}, ok, ov);
  EXPECT_EQ(ok, (std::vector<int>{60, 67}));
  EXPECT_EQ(ov, (std::vector<double>{2, 1 + 3 + 4}));
  // No tone here shares the pitch class of 67, so nothing is entered, and the results of the call
  // before must be gone.
  CToneCogn::combineGroupTones(area, {48}, {1}, {67}, ok, ov);
  EXPECT_TRUE(ok.empty());
}

TEST(ToneCognHelpersTest, VelocityAndFilter) {
  CToneCognVoice voice;
  voice._bVelVar() = 0;
  voice._nVelFixed() = 90;
  EXPECT_EQ(CToneCogn::calcVelocity(voice, 0.7), 90);
  voice._bVelVar() = 1;
  voice._dVelVarF() = 100.0;
  // 100 times the square root of 0.25 is 50; 4.0 would give 200 and is capped at the MIDI limit
  // 127. Silence gives 1, since a MIDI note-on with velocity 0 means note-off.
  EXPECT_EQ(CToneCogn::calcVelocity(voice, 0.25), 50);
  EXPECT_EQ(CToneCogn::calcVelocity(voice, 4.0), 127);
  EXPECT_EQ(CToneCogn::calcVelocity(voice, 0.0), 1);
  // At the edges the divisor shrinks with the window, (0 + 3) / 2 = 1.5 and (6 + 9) / 2 = 7.5, so
  // the ends are not pulled towards zero.
  const std::vector<double> out = filterVector({0, 3, 6, 9}, {1, 1, 1});
  EXPECT_EQ(out, (std::vector<double>{1.5, 3, 6, 7.5}));
  EXPECT_EQ(filterVector({1, 2}, {0, 0, 0}), (std::vector<double>{3, 3}));
  EXPECT_DEATH(filterVector({1, 2}, {1, 1}), "filterVector - Invalid window size: must be odd");
}

// Bass on MIDI 40 through bar 0, on 43 in bar 1 from beat 2 on, with four
// beats of 20 samples per bar.
struct BassFixture : CognFixture {
  CToneCognParam param;
  BassFixture() : CognFixture(200, 20) {
    source->setLevel(fineStep(40), 0, 119, 0.5);
    source->setLevel(fineStep(43), 120, 199, 0.5);
    cogn.toneCogn_step1(0, 0, 159, nullptr);
    // With only voice 2 active, notes[0] in run() is the bass.
    for (size_t v = 0; v < param.vbActive.size(); ++v) param.vbActive[v] = v == 2;
    CToneCognVoice& bass = param.vVoices[2];
    bass._dThr() = 0.01;
    bass._pitchArea().set(28, 30, 55, 60);
    bass._pitchArea().setNotationRange(28, 60);
    bass._bVelVar() = 0;
    bass._nVelFixed() = 70;
  }
  void setBeats(std::vector<double> changes, std::vector<double> attacks) {
    param.vVoices[2].bassSection.bassChanges.bounds = std::move(changes);
    param.vVoices[2].bassSection.bassAttacks.bounds = std::move(attacks);
  }
  std::vector<std::pair<int, int>> run(std::vector<int>* pitches = nullptr) {
    std::vector<std::vector<CRecogNote>> notes;
    std::vector<int> ids;
    cogn.toneCogn_step2(0, &param, &ids, &notes, nullptr, nullptr);
    std::vector<std::pair<int, int>> out;
    if (notes.empty()) return out;
    for (const CRecogNote& n : notes[0]) {
      out.emplace_back(n.start, n.end);
      if (pitches) pitches->push_back(n.pitch);
      EXPECT_EQ(n.velocity, 70);
    }
    return out;
  }
};

TEST(ToneCognBassTest, ChangesAndAttacksShapeTheNotes) {
  BassFixture fx;
  fx.setBeats({0, 2, 4}, {0, 1, 2, 3, 4});
  std::vector<int> pitches;
  const auto quarters = fx.run(&pitches);
  ASSERT_EQ(quarters.size(), 8u);
  EXPECT_EQ(quarters[0], std::make_pair(0, 19));
  EXPECT_EQ(quarters[7], std::make_pair(140, 159));
  EXPECT_EQ(pitches[0], 40);
  EXPECT_EQ(pitches[7], 43);

  // Attacks now fall only on bar starts: sample 80 begins a new note although the pitch stays 40,
  // while 120 begins one without an attack because the pitch changes there.
  fx.setBeats({0, 2, 4}, {0, 4});
  pitches.clear();
  const auto held = fx.run(&pitches);
  // Bar 0 held over beat 3; bar 1 changes pitch on beat 3.
  ASSERT_EQ(held.size(), 3u);
  EXPECT_EQ(held[0], std::make_pair(0, 79));
  EXPECT_EQ(held[1], std::make_pair(80, 119));
  EXPECT_EQ(held[2], std::make_pair(120, 159));
  EXPECT_EQ(pitches, (std::vector<int>{40, 40, 43}));
}

TEST(ToneCognBassTest, SilentSpanBreaksTheHeldTone) {
  BassFixture fx;
  fx.source->setLevel(fineStep(40), 40, 79, 0.0);
  fx.cogn.toneCogn_step1(0, 0, 159, nullptr);
  fx.setBeats({0, 1, 2, 3, 4}, {0});
  const auto notes = fx.run();
  // Beats 0 and 1 held together, beats 2 and 3 silent, beat 4 new.
  ASSERT_GE(notes.size(), 2u);
  EXPECT_EQ(notes[0], std::make_pair(0, 39));
  EXPECT_EQ(notes[1].first, 80);
}

TEST(ToneCognStep2Test, ModesDecideVoicesAndChords) {
  BassFixture fx;
  fx.setBeats({0, 2, 4}, {0, 2, 4});
  for (size_t v = 0; v < fx.param.vbActive.size(); ++v) fx.param.vbActive[v] = 1;
  std::vector<int> ids;
  std::vector<std::vector<CRecogNote>> notes;
  int valid = -1;
  fx.cogn.toneCogn_step2(3, &fx.param, &ids, &notes, &valid, nullptr);
  EXPECT_TRUE(ids.empty());
  EXPECT_EQ(valid, 1);
  // Mode 0 with voice 1 inactive: notes, no chords.
  fx.param.vbActive[1] = 0;
  std::vector<CCognChord> chords(1);
  fx.cogn.toneCogn_step2(0, &fx.param, &ids, &notes, &valid, &chords);
  EXPECT_EQ(valid, 0);
  EXPECT_TRUE(chords.empty());
  ASSERT_EQ(ids.size(), fx.param.vbActive.size() - 1);
  // No active voice: empty results.
  fx.param.vbActive.assign(fx.param.vbActive.size(), 0);
  fx.cogn.toneCogn_step2(0, &fx.param, &ids, &notes, &valid, &chords);
  EXPECT_TRUE(ids.empty());
  EXPECT_TRUE(notes.empty());
}

TEST(ToneCognStep2Test, BeforeAnyStepOneThereIsNothingToDo) {
  CognFixture fx(100, 20);
  CToneCognParam param;
  // The outputs start out filled so that the checks can show they are emptied. A cognition that
  // was initialised but has no step 1 results returns quietly, whereas one that was never
  // initialised ends the program.
  std::vector<int> ids = {7};
  std::vector<std::vector<CRecogNote>> notes(2);
  int valid = -1;
  std::vector<CCognChord> chords(1);
  fx.cogn.toneCogn_step2(0, &param, &ids, &notes, &valid, &chords);
  EXPECT_TRUE(ids.empty());
  EXPECT_TRUE(notes.empty());
  EXPECT_EQ(valid, 0);
  EXPECT_TRUE(chords.empty());
  EXPECT_EQ(fx.cogn.toneCogn_step3(0, nullptr, nullptr, nullptr), 1);
}

TEST(ToneCognStep2Test, RepeatedRunsDependOnlyOnTheirParameters) {
  BassFixture fx;
  const auto ampl = fx.cogn.keyAmpl;
  fx.setBeats({0, 2, 4}, {0, 1, 2, 3, 4});
  const size_t four = fx.run().size();
  // One span per bar gives two notes for the two bars. Going back to the first settings must bring
  // back all eight, so step 2 may leave nothing behind that alters a later run.
  fx.setBeats({0, 4}, {0, 4});
  const size_t one = fx.run().size();
  fx.setBeats({0, 2, 4}, {0, 1, 2, 3, 4});
  EXPECT_EQ(fx.run().size(), four);
  EXPECT_EQ(four, 8u);
  EXPECT_EQ(one, 2u);
  EXPECT_EQ(fx.cogn.keyAmpl, ampl);
}

}  // namespace
