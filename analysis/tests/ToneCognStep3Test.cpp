/*
 * Checks the third step, which writes the notes of step 2 into the tone table and the chords into
 * the symbol list. EnterFixture skips step 2 and fills in its results by hand, after step 1 has
 * fixed the range 100 to 199. The tests put older tones into the table, run step 3 and read the
 * table back, looking at what was removed, cut, kept or added and at the start samples and cell
 * indices it reports.
 */
#include "ToneCognTestUtil.h"
#include "analysis/ToneCognParam.h"
#include "framework/BackgrWorkProt.h"

#include <gtest/gtest.h>

namespace {

// Enters one tone over first to last, both included: each of the last - first + 1 cells points to
// the same note, which makes them one tone.
CToneNote* addTone(CToneTable& table, int voice, int pitch, int first, int last) {
  CToneNote* note = table.addNote();
  note->voice = uint8_t(voice);
  note->midiPitch = uint8_t(pitch);
  std::vector<CTableTone> cells(size_t(last - first + 1));
  for (CTableTone& c : cells) c.note = note;
  table.insertTone(cells, first, nullptr);
  return note;
}

// The tones of a voice as {first, last, pitch}.
std::vector<std::array<int, 3>> tonesOf(const CToneTable& table, int voice) {
  std::vector<std::array<int, 3>> out;
  for (int s = 0; s < table.getNumSamples(); ++s)
    for (int c = 0; c < table.getSample(s).getNumTones(); ++c) {
      const CTableTone& cell = table.getCell(s, c);
      // A tone has a cell in each of its samples; taking only start cells lists it once, in order
      // of start sample.
      if (cell.note->voice != voice || !table.isToneStart(s, c)) continue;
      int e = 0, ce = 0;
      table.findToneEnd(s, c, &e, &ce);
      out.push_back({s, e, cell.note->midiPitch});
    }
  return out;
}

// Results of a step 2 set by hand: voice 12 (a bass), voice 1 (a melody).
struct EnterFixture : CognFixture {
  EnterFixture() : CognFixture(300, 20) {
    cogn.toneCogn_step1(0, 100, 199, nullptr);
    // Ids and note lists run in parallel: voiceNotes[i] belongs to voiceIds[i].
    cogn.voiceIds = {12, 1};
    CRecogNote bass;
    bass.start = 100;
    bass.end = 139;
    bass.pitch = 40;
    bass.velocity = 70;
    CRecogNote mel;
    mel.start = mel.waveStart = 120;
    mel.end = mel.waveEnd = 129;
    mel.pitch = 67;
    mel.velocity = 90;
    mel.hasWaveData = 1;
    mel.wave.assign(10, uint16_t(fineStep(67, 3)));
    cogn.voiceNotes = {{bass}, {mel}};
  }
};

TEST(ToneCognStep3Test, UndoAreaCoversTonesCrossingTheRange) {
  EnterFixture fx;
  int first = 0, last = 0;
  fx.cogn.toneCogn_step3_getUndoArea(&first, &last);
  EXPECT_EQ(first, 100);
  EXPECT_EQ(last, 199);
  addTone(fx.table, 12, 40, 50, 120);
  addTone(fx.table, 1, 60, 190, 230);
  addTone(fx.table, 3, 60, 0, 299);  // not handled
  // The area grows to whole tones: 50 comes from the tone crossing sample 100 and 230 from the one
  // crossing 199. Voice 3 spans the whole table but is not in voiceIds, so it has no effect.
  fx.cogn.toneCogn_step3_getUndoArea(&first, &last);
  EXPECT_EQ(first, 50);
  EXPECT_EQ(last, 230);
}

TEST(ToneCognStep3Test, OldTonesAreRemovedOrCutAndNewOnesEntered) {
  EnterFixture fx;
  // Only the part before the range survives, 50 to 99; the stretch from 200 to 250 goes as well. A
  // tone that starts inside the range instead keeps its part after it, 200 to 220.
  addTone(fx.table, 12, 38, 50, 250);   // across the whole range
  addTone(fx.table, 12, 41, 150, 160);  // inside
  addTone(fx.table, 1, 70, 190, 220);   // from inside to after
  addTone(fx.table, 3, 60, 100, 199);   // another voice
  std::vector<int> starts, cells;
  ASSERT_EQ(fx.cogn.toneCogn_step3(0, &starts, &cells, nullptr), 1);
  using T = std::array<int, 3>;
  EXPECT_EQ(tonesOf(fx.table, 12), (std::vector<T>{{50, 99, 38}, {100, 139, 40}}));
  EXPECT_EQ(tonesOf(fx.table, 1), (std::vector<T>{{120, 129, 67}, {200, 220, 70}}));
  EXPECT_EQ(tonesOf(fx.table, 3), (std::vector<T>{{100, 199, 60}}));
  EXPECT_EQ(starts, (std::vector<int>{100, 120}));
  ASSERT_EQ(cells.size(), 2u);

  const CTableTone& bass = fx.table.getCell(100, cells[0]);
  EXPECT_EQ(bass.note->velocity, 70);
  EXPECT_EQ(bass.note->hasWave[0], 0);
  EXPECT_FALSE(bass.isPresent(0));
  const CTableTone& mel = fx.table.getCell(120, cells[1]);
  EXPECT_EQ(mel.note->hasWave[0], 1);
  EXPECT_TRUE(mel.isPresent(0));
  // One measurement for each of the ten wave samples 120 to 129; the bass has no wave and adds
  // none.
  EXPECT_EQ(fx.source->measured, 10);
}

TEST(ToneCognStep3Test, SecondWaveSlotGetsTheSameLine) {
  EnterFixture fx;
  std::vector<int> starts, cells;
  ASSERT_EQ(fx.cogn.toneCogn_step3(2, &starts, &cells, nullptr), 1);
  const CTableTone& mel = fx.table.getCell(120, cells[1]);
  EXPECT_EQ(mel.note->hasWave[0], 1);
  EXPECT_EQ(mel.note->hasWave[2], 1);
  EXPECT_EQ(mel.note->hasWave[1], 0);
  EXPECT_EQ(mel.pitchCodes[2], mel.pitchCodes[0]);
  EXPECT_EQ(mel.levelCodes[2][0], mel.levelCodes[0][0]);
  std::vector<double> curve;
  fx.table.getWavePitchCurve(120, cells[1], 129, 0, curve);
  // Code 463, MIDI 67 at position 3, reads as 21 + (463 - 4.5) / 10 = 66.85.
  EXPECT_NEAR(curve[0], 67 - 0.15, 0.01);
}

TEST(ToneCognStep3Test, ChordSymbolsOnlyWhenValid) {
  EnterFixture fx;
  fx.symbols = {{120, CChordSymbol(2, 9, 9)}};
  fx.cogn.chords = {CCognChord{120, 139, CChordSymbol(2, 7, 7)},
                    CCognChord{140, 199, CChordSymbol(2, 5, 5)}};
  fx.cogn.bChordsValid = 0;
  fx.cogn.toneCogn_step3(0, nullptr, nullptr, nullptr);
  ASSERT_EQ(fx.symbols.size(), 1u);
  fx.cogn.bChordsValid = 1;
  fx.cogn.toneCogn_step3(0, nullptr, nullptr, nullptr);
  // The chord list is empty, so nothing is erased; 120 stays as it was.
  ASSERT_EQ(fx.symbols.size(), 2u);
  EXPECT_EQ(fx.symbols[0].symbol, CChordSymbol(2, 9, 9));
  EXPECT_EQ(fx.symbols[1].position, 140);
  EXPECT_EQ(fx.symbols[1].symbol, CChordSymbol(2, 5, 5));
}

TEST(ToneCognStep3Test, CancelLeavesWhatWasEntered) {
  EnterFixture fx;
  CBackgrWorkProt prot(0);
  prot.requestStop();
  std::vector<int> starts, cells;
  // Although the stop is requested beforehand, the step still enters and reports two notes, so a
  // return of 0 does not mean an untouched table.
  EXPECT_EQ(fx.cogn.toneCogn_step3(0, &starts, &cells, &prot), 0);
  EXPECT_EQ(starts.size(), 2u);  // the bass, then the first wave note
}

}  // namespace
