/*
 * Exercises the melody side of the tone cognition in three stages: splitting and rounding one
 * pitch line in calcMelTonePitch, finding melody notes from levels in step1 and step2, and
 * entering them in the tone table with step3. PitchFixture passes hand-made wave notes straight to
 * calcMelTonePitch, while MelodyFixture sets up voice 0 alone and goes through the steps. step3
 * gets no notes as arguments but works on what step2 left in cogn, so the steps must run in order.
 * Sample ranges include both ends.
 */
#include "ToneCognTestUtil.h"
#include "analysis/CognNoteFields.h"
#include "analysis/ToneCognParam.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// A melody note over samples start.. with one fine code per sample.
CRecogNote waveNote(int start, const std::vector<int>& codes) {
  CRecogNote n;
  n.start = n.waveStart = start;
  // The end is inclusive: 7 codes from sample 10 on end at 16. calcMelTonePitch insists that range
  // and wave size agree, so a test that wants a mismatch has to spoil the note afterwards.
  n.end = n.waveEnd = start + int(codes.size()) - 1;
  n.hasWaveData = 1;
  n.velocity = 80;
  n.wave.assign(codes.begin(), codes.end());
  return n;
}

std::vector<int> steady(int pitch, int count, int f = 5) {
  return std::vector<int>(size_t(count), fineStep(pitch, f));
}

struct PitchFixture : CognFixture {
  PitchFixture() : CognFixture(200, 20) { cogn.toneCogn_step1(0, 0, 199, nullptr); }
  // `note` is a copy because calcMelTonePitch turns it into the first part in place and adds just
  // the later parts to `out`. Putting it in front gives the parts in time order; a note left whole
  // gives a list of one.
  std::vector<CRecogNote> split(CRecogNote note, int minLen, int improve = 0,
                                const std::vector<int>& chordTrack = {}) {
    std::vector<CRecogNote> out;
    cogn.calcMelTonePitch(note, out, minLen, improve, chordTrack);
    out.insert(out.begin(), note);
    return out;
  }
};

// The first note has exactly the minimum length of 7 samples, the shortest that calcMelTonePitch
// accepts here.
TEST(ToneCognMelodyPitchTest, StableNotesStayWhole) {
  PitchFixture fx;
  const auto shortNote = fx.split(waveNote(10, steady(64, 7)), 7);
  ASSERT_EQ(shortNote.size(), 1u);
  EXPECT_EQ(shortNote[0].pitch, 64);
  EXPECT_EQ(shortNote[0].end, 16);
  // Vibrato of +-0.4 semitone around 60.
  std::vector<int> vib;
  // An amplitude of 4 codes is 0.4 semitone at ten codes to the semitone. The 60 samples hold five
  // periods of 12.
  for (int i = 0; i < 60; ++i)
    vib.push_back(fineStep(60) + int(std::lround(4 * std::sin(i * 2 * M_PI / 12))));
  const auto vibrato = fx.split(waveNote(0, vib), 7);
  ASSERT_EQ(vibrato.size(), 1u);
  EXPECT_EQ(vibrato[0].pitch, 60);
}

// The codes jump at sample 120. The cut may fall anywhere from 110 to 122, but the parts must meet
// without gap or overlap.
TEST(ToneCognMelodyPitchTest, GlideSplitsIntoTwoNotes) {
  PitchFixture fx;
  std::vector<int> codes = steady(60, 20);
  const std::vector<int> upper = steady(62, 20);
  codes.insert(codes.end(), upper.begin(), upper.end());
  const auto parts = fx.split(waveNote(100, codes), 7);
  ASSERT_EQ(parts.size(), 2u);
  EXPECT_EQ(parts[0].pitch, 60);
  EXPECT_EQ(parts[1].pitch, 62);
  EXPECT_EQ(parts[0].start, 100);
  EXPECT_EQ(parts[0].end + 1, parts[1].start);
  EXPECT_EQ(parts[1].end, 139);
  EXPECT_GE(parts[1].start, 110);
  EXPECT_LE(parts[1].start, 122);
  // Each part must be a complete wave note again, with its own range and exactly the codes that
  // belong to it.
  for (const CRecogNote& p : parts) {
    EXPECT_EQ(p.waveStart, p.start);
    EXPECT_EQ(p.waveEnd, p.end);
    EXPECT_EQ(int(p.wave.size()), p.end - p.start + 1);
    EXPECT_EQ(chordRole(p), 0);
  }
}

TEST(ToneCognMelodyPitchTest, UncleanPartsMoveOntoChordTones) {
  PitchFixture fx;
  fx.cogn.chords = {CCognChord{0, 199, CChordSymbol(2, 0, 0)}};  // C major
  // One entry per sample, all 0, and the single chord is at index 0 of cogn.chords.
  const std::vector<int> track(200, 0);
  // 12 of the 20 samples lie at 63, which is no tone of C major, and the other 8 stray to 64 and
  // 62. With improvement on, the note moves to the chord tone 64; with it off, it stays at 63.
  std::vector<int> codes = steady(63, 12);
  for (int i = 0; i < 5; ++i) codes.push_back(fineStep(64, 1));
  for (int i = 0; i < 3; ++i) codes.push_back(fineStep(62, 9));
  EXPECT_EQ(fx.split(waveNote(20, codes), 7, 1, track)[0].pitch, 64);
  EXPECT_EQ(fx.split(waveNote(20, codes), 7, 0, track)[0].pitch, 63);
  // A long clear part stays.
  EXPECT_EQ(fx.split(waveNote(20, steady(63, 40)), 7, 1, track)[0].pitch, 63);
}

// Each note breaks one rule: no wave flag, 5 samples where 7 are the minimum, 9 codes for 10
// samples. EXPECT_DEATH runs the call in a child process, so `out` and fx are unchanged for the
// next case.
TEST(ToneCognMelodyPitchDeathTest, BadNotes) {
  PitchFixture fx;
  CRecogNote noWave = waveNote(0, steady(60, 10));
  noWave.hasWaveData = 0;
  std::vector<CRecogNote> out;
  EXPECT_DEATH(fx.cogn.calcMelTonePitch(noWave, out, 7, 0, {}), "Input note has no wave");
  CRecogNote tooShort = waveNote(0, steady(60, 5));
  EXPECT_DEATH(fx.cogn.calcMelTonePitch(tooShort, out, 7, 0, {}),
               "Invalid note size");
  CRecogNote shortWave = waveNote(0, steady(60, 10));
  shortWave.wave.pop_back();
  EXPECT_DEATH(fx.cogn.calcMelTonePitch(shortWave, out, 7, 0, {}), "Invalid note wave size");
}

// Voice 0 alone, with fixed velocity and the optional preferences off, so that the expected notes
// can be worked out from the levels, the threshold of 0.1 and the minimum length.
struct MelodyFixture : CognFixture {
  CToneCognParam param;
  MelodyFixture() : CognFixture(240, 20) {
    for (size_t v = 0; v < param.vbActive.size(); ++v) param.vbActive[v] = v == 0;
    CToneCognVoice& mel = param.vVoices[0];
    mel.melodySection._dThr = 0.1;
    mel.melodySection.dMinDur = 0.07;  // 7 samples
    mel.melodySection.bPreferSinging = 0;
    mel.melodySection.bPreferHigh = 0;
    mel.melodySection.bImproveUnclean = 0;
    mel.melodySection._pitchArea.set(48, 50, 80, 84);
    mel.melodySection._pitchArea.setNotationRange(48, 84);
    mel.melodySection._pitchArea.shift = 0;
    mel.melodySection.nPlayMode = 3;
    mel.melodySection.nGrid = 16;
    mel.melodySection.nMinRest = 16;
    mel.melodySection.bTriplets = 0;
    mel._bVelVar() = 0;
    mel._nVelFixed() = 64;
  }
  // Runs step1 each time, so levels set after construction are taken in. The outer list is tested
  // for being empty before voice 0 is read.
  std::vector<CRecogNote> run() {
    cogn.toneCogn_step1(0, 0, 159, nullptr);
    std::vector<std::vector<CRecogNote>> notes;
    cogn.toneCogn_step2(0, &param, nullptr, &notes, nullptr, nullptr);
    return notes.empty() ? std::vector<CRecogNote>() : notes[0];
  }
};

TEST(ToneCognMelodyTest, ASineGivesOneQuantisedNote) {
  MelodyFixture fx;
  fx.source->setLevel(fineStep(67, 4), 21, 78, 0.5);
  const auto notes = fx.run();
  ASSERT_EQ(notes.size(), 1u);
  const CRecogNote& n = notes[0];
  EXPECT_EQ(n.pitch, 67);
  EXPECT_EQ(n.start, 21);
  EXPECT_EQ(n.end, 78);
  EXPECT_EQ(n.velocity, 64);
  EXPECT_EQ(n.hasWaveData, 1);
  EXPECT_EQ(n.wave.size(), 58u);
  EXPECT_EQ(n.wave[0], fineStep(67, 4));
  // Sixteenths are 5 samples: 21 -> 20, 79 -> 80.
  EXPECT_EQ(n.work[1], 1);
  EXPECT_EQ(n.work[2], 20);
  EXPECT_EQ(n.work[3], 79);

  // Mode 1 leaves work[1] at 0, where mode 3 set it to 1 and filled in the quantised range. A
  // shift of 1 is an octave: 67 + 12 = 79.
  fx.param.vVoices[0].melodySection.nPlayMode = 1;
  EXPECT_EQ(fx.run()[0].work[1], 0);
  fx.param.vVoices[0].melodySection._pitchArea.shift = 1;
  EXPECT_EQ(fx.run()[0].pitch, 79);
}

// The level 0.08 lies under the threshold 0.1 but over its half, 0.05, so samples 60 to 62 do not
// cut the tone, and one note runs from 40 to 90.
TEST(ToneCognMelodyTest, ShortRunsDropAndShortGapsJoin) {
  MelodyFixture fx;
  fx.source->setLevel(fineStep(60), 10, 14, 0.5);  // 5 samples < 7
  fx.source->setLevel(fineStep(64), 40, 59, 0.5);
  fx.source->setLevel(fineStep(64), 60, 62, 0.08);  // quieter, above half the threshold
  fx.source->setLevel(fineStep(64), 63, 90, 0.5);
  const auto notes = fx.run();
  ASSERT_EQ(notes.size(), 1u);
  EXPECT_EQ(notes[0].pitch, 64);
  EXPECT_EQ(notes[0].start, 40);
  EXPECT_EQ(notes[0].end, 90);
}

TEST(ToneCognMelodyTest, ASecondCognitionOverAnOverlappingRangeCutsTheOldLine) {
  // The first cognition enters the sine as a tone with a wave line; the
  // second, from sample 50 on, must leave nothing of it from there on: the
  // old line may not run on under the new tones.
  MelodyFixture fx;
  fx.source->setLevel(fineStep(67, 4), 21, 78, 0.5);
  fx.run();
  ASSERT_EQ(fx.cogn.toneCogn_step3(0, nullptr, nullptr, nullptr), 1);
  const int voice = fx.param.vnScoreVoice[0];
  // Makes sure there is something to cut: one tone with a wave line that runs on past sample 50.
  ASSERT_EQ(fx.table.getSample(40).getNumTones(), 1);
  CToneNote* old = fx.table.getCell(40, 0).note;
  ASSERT_EQ(old->hasWave[0], 1);
  ASSERT_TRUE(fx.table.getCell(60, 0).isPresent(0));

  const int first = 50;
  // The sine sounds until 78, so the new range begins in the middle of the old tone.
  fx.cogn.toneCogn_step1(0, first, 199, nullptr);
  fx.cogn.toneCogn_step2(0, &fx.param, nullptr, nullptr, nullptr, nullptr);
  std::vector<int> starts, cells;
  ASSERT_EQ(fx.cogn.toneCogn_step3(0, &starts, &cells, nullptr), 1);

  for (int s = first; s < fx.table.getNumSamples(); ++s)
    for (int c = 0; c < fx.table.getSample(s).getNumTones(); ++c) {
      const CTableTone& cell = fx.table.getCell(s, c);
      EXPECT_NE(cell.note, old) << "old cell at " << s;
      // For the melody's own voice, the start of the tone counts too: a cell inside the range
      // could still belong to a tone that began before it.
      if (cell.note->voice != voice) continue;
      int s0 = -1, c0 = -1;
      fx.table.findToneStart(s, c, &s0, &c0);
      EXPECT_GE(s0, first) << s;
    }
  // What is left of the old tone ends, line and all, before the range.
  int c = 0;
  // A tone's cell index need not be the same at each sample, so the old tone is looked up by its
  // note pointer at sample 49. ASSERT_LT ends the test if it is missing, before c is used as an
  // index.
  while (c < fx.table.getSample(first - 1).getNumTones() &&
         fx.table.getCell(first - 1, c).note != old)
    ++c;
  ASSERT_LT(c, fx.table.getSample(first - 1).getNumTones());
  CToneRange r{};
  fx.table.getToneRange(first - 1, c, r);
  EXPECT_EQ(r[2], first - 1);
  EXPECT_TRUE(fx.table.isWaveEnd(first - 1, c, 0));
  // Covers the whole table, since the cut also changes the side before sample 50.
  fx.table.checkLinks(0, fx.table.getNumSamples() - 1);
}

}  // namespace
