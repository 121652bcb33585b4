/*
 * Follows tones from their source to written notes. Tones are taken from a tone table or a preview
 * list within a beat range, their sample positions become rhythm times, chords supply missing
 * spellings, and the result is a list of notes and rests. Beat ranges must start and end on bar
 * lines. Extracted starts, ends, pitches and alterations are parallel vectors with one entry per
 * tone, and ends are exclusive although the sources store the last sounding sample.
 */
#include "analysis/ScoreContent.h"

#include "ScoreTestUtil.h"
#include "analysis/ChordList.h"
#include "analysis/CognNoteFields.h"
#include "analysis/model/NotationConfig.h"
#include "analysis/model/VoiceNotation.h"
#include "framework/NumericHelpers.h"
#include "recognition/ToneTable.h"

#include <gtest/gtest.h>

namespace {

using F = CFraction;

// A tone of `voice` over samples first..last inclusive.
CToneNote* addTone(CToneTable& table, int voice, int pitch, int first, int last,
                   int alteration = 0) {
  // The table supplies the note, and one cell per sample points back to it. As last is inclusive,
  // samples 400..499 need 100 cells. The returned pointer lets a test check which note was
  // extracted.
  CToneNote* note = table.addNote();
  note->voice = uint8_t(voice);
  note->midiPitch = uint8_t(pitch);
  note->preferredNotation = int16_t(alteration);
  std::vector<CTableTone> cells(size_t(last - first + 1));
  for (CTableTone& c : cells) c.note = note;
  table.insertTone(cells, first, nullptr);
  return note;
}

// Holds the output vectors, so that a second extraction can run into filled ones.
struct Extracted {
  std::vector<int32_t> starts, ends, pitches, alterations, cells;
  std::vector<CToneNote*> notes;
};

TEST(ScoreContentTest, ExtractTableTonesTakesStartsInsideTheRange) {
  // 4/4, a beat every 100 samples: bar 1 is samples 400..799.
  const CBeatList beats = makeEvenBeats(4, 100, 3);
  CToneTable table;
  table.setNumSamples(1000);
  addTone(table, 1, 50, 350, 450);       // starts before the range
  CToneNote* a = addTone(table, 1, 60, 400, 499, 1);
  addTone(table, 2, 62, 420, 500);        // another voice
  CToneNote* b = addTone(table, 1, 64, 420, 799);  // ends in the last sample
  CToneNote* c = addTone(table, 1, 67, 700, 950);  // beyond the last bar line
  Extracted x;
  extractTableTones(beats, 4, 8, &table, 1, x.starts, x.ends, x.pitches, x.alterations, x.notes,
                    &x.cells);
  // The tone from sample 350 is left out although it still sounds in the bar. Ends are one past
  // the last sample, so 499 gives 500, and the tone up to 950 is cut at the bar line, 800.
  EXPECT_EQ(x.starts, (std::vector<int32_t>{400, 420, 700}));
  EXPECT_EQ(x.ends, (std::vector<int32_t>{500, 800, 800}));
  EXPECT_EQ(x.pitches, (std::vector<int32_t>{60, 64, 67}));
  EXPECT_EQ(x.alterations, (std::vector<int32_t>{1, 0, 0}));
  EXPECT_EQ(x.notes, (std::vector<CToneNote*>{a, b, c}));
  // A cell index counts within the start sample, not along a fixed column. Pitch 64 comes after
  // three sounding tones at 420 and gets 3; at 700 only that tone still sounds, so pitch 67 gets
  // 1.
  EXPECT_EQ(x.cells, (std::vector<int32_t>{1, 3, 1}));
  // A range beyond the table yields nothing.
  CToneTable small;
  small.setNumSamples(100);
  // The table ends at sample 100, before the range begins at 400. The vectors still hold the
  // previous tones and must come back empty.
  extractTableTones(beats, 4, 8, &small, 1, x.starts, x.ends, x.pitches, x.alterations,
                    x.notes, &x.cells);
  EXPECT_TRUE(x.starts.empty());
  EXPECT_TRUE(x.cells.empty());
}

TEST(ScoreContentTest, ExtractTableTonesEndsAtTheActiveEnd) {
  // A tone whose wave line runs on in inactive cells past its note, and one
  // with a second active run after a gap: the note is the active run.
  const CBeatList beats = makeEvenBeats(4, 100, 3);
  CToneTable table;
  table.setNumSamples(1000);
  CToneNote* a = addTone(table, 1, 60, 400, 600);
  a->hasWave[0] = 1;
  // Cells on both sides of sample 540 get the same level code, so the active flag alone decides
  // that the tone ends at 541.
  for (int s = 400; s <= 600; ++s) {
    CTableTone& cell = table.getCell(s, 0);
    cell.active = s <= 540;
    cell.levelCodes[0][0] = CTableTone::levelSilent;
  }
  addTone(table, 1, 62, 650, 700);
  // The gap splits one note into two entries, 650..670 and 680..701, both with exclusive ends.
  for (int s = 670; s <= 679; ++s) table.getCell(s, 0).active = 0;
  Extracted x;
  extractTableTones(beats, 4, 8, &table, 1, x.starts, x.ends, x.pitches, x.alterations, x.notes,
                    &x.cells);
  EXPECT_EQ(x.starts, (std::vector<int32_t>{400, 650, 680}));
  EXPECT_EQ(x.ends, (std::vector<int32_t>{541, 670, 701}));
}

TEST(ScoreContentTest, RhythmTimesFollowTheBeats) {
  // 3/4 with a beat every 50 samples: 25 samples in is half a quarter.
  const CBeatList beats = makeEvenBeats(3, 50, 2);
  std::vector<CRecogNote> preview(2);
  preview[0].start = 25;
  preview[0].end = 74;
  preview[0].pitch = 60;
  // For a preview note, the chord role is what comes out as its alteration.
  chordRole(preview[0]) = -1;
  preview[1].start = 200;  // beyond the range
  std::vector<int32_t> starts, ends, pitches, alterations;
  extractPreviewTones(beats, 0, 3, preview, starts, ends, pitches, alterations);
  ASSERT_EQ(starts.size(), 1u);
  EXPECT_EQ(alterations[0], -1);
  std::vector<double> sampleTimes, st, et;
  beats.getSubdivisionSamples(0, 3, makeTimeSig(3, 4), sampleTimes);
  getToneRhythmTimes(starts, ends, 0, sampleTimes, st, et);
  // 25 of 50 samples is half a beat, or 1/8. The last sample 74 becomes the exclusive end 75,
  // which is one and a half beats, or 3/8.
  EXPECT_DOUBLE_EQ(st[0], 1.0 / 8);
  EXPECT_DOUBLE_EQ(et[0], 3.0 / 8);
}

TEST(ScoreContentTest, ChordSymbolsSpellTonesWithoutTheirOwnChoice) {
  CChordList lookup;
  CChordListEntry g7;
  g7.start = 1.0;
  g7.end = 2.0;
  g7.symbol = CChordSymbol(8, 7, 7);
  lookup.entries.push_back(g7);
  CNotationConfig config;
  // First beat 4 of 4/4: positions are offset by one bar.
  std::vector<int32_t> alterations = {0, 0, 1, -1};
  // Beat 4 adds one whole note, so the positions become 1, 1.25 and 1.5, all inside the chord from
  // 1.0 to 2.0. G7 spells 66 as F sharp, so the zeros turn into 1, while the values 1 and -1
  // already chosen stay.
  addToneChordAlteration(lookup, 4, {F(0, 1), F(1, 4), F(1, 2), F(1, 2)}, {66, 66, 66, 66},
                         config.timeSignature, config, alterations);
  EXPECT_EQ(alterations, (std::vector<int32_t>{1, 1, 1, -1}));
  // From beat 0 the position 1/2 lies before the chord, so nothing is filled in. The assignment in
  // the call yields the vector itself, which the check below then reads.
  addToneChordAlteration(lookup, 0, {F(1, 2)}, {66}, config.timeSignature, config,
                         alterations = {0});
  EXPECT_EQ(alterations, (std::vector<int32_t>{0}));
}

TEST(ScoreContentTest, BuildVoiceContentWritesTheVoice) {
  const CBeatList beats = makeEvenBeats(4, 100, 2);
  CToneTable table;
  table.setNumSamples(800);
  addTone(table, 0, 60, 0, 190);    // a half note
  addTone(table, 0, 64, 200, 490);  // across the bar line
  addTone(table, 1, 40, 0, 790);    // other voice
  CNotationConfig config;
  CVoiceNotation voice;
  std::vector<CMusicChord> chords;
  buildVoiceContent(beats, 0, 8, nullptr, &table, 0.01, 0, config, voice, chords);
  // The first tone ends near 1/2 and becomes a half note. The second runs from 1/2 to about 5/4,
  // so the bar line splits it into a half tied to a quarter. A quarter rest and a half rest fill
  // up bar 2. The base is the denominator of the note value, and a rest has no heads.
  ASSERT_EQ(chords.size(), 5u);
  EXPECT_EQ(chords[0].base, 2);
  EXPECT_EQ(chords[1].base, 2);
  EXPECT_EQ(chords[1].flags, CMusicChord::tieBegin);
  EXPECT_EQ(chords[2].base, 4);
  EXPECT_EQ(chords[2].flags, CMusicChord::tieEnd);
  EXPECT_TRUE(chords[3].heads.empty());
  EXPECT_EQ(chords[3].base, 4);
  EXPECT_EQ(chords[4].base, 2);
}

// Random preview voices: the durations fill the bars exactly, no note or
// rest crosses a bar line, and every value is a plain note value.
TEST(ScoreContentTest, PropertyContentFillsTheBars) {
  seedRandom(105);
  const CTimeSignature sigs[] = {makeTimeSig(4, 4), makeTimeSig(3, 4), makeTimeSig(6, 8),
                                 makeTimeSig(5, 8), makeTimeSig(2, 2), makeTimeSig(7, 16)};
  const int grids[] = {1, 2, 4, 8, 16, 32};
  const int rests[] = {0, 1, 2, 4, 8, 16, 32};
  for (int round = 0; round < 400; ++round) {
    SCOPED_TRACE(round);
    const CTimeSignature ts = sigs[round % 6];
    const int period = 20 + int(random01() * 60);
    const int bars = 1 + int(random01() * 3);
    const CBeatList beats = makeEvenBeats(ts.numerator, period, bars);
    const int last = beats.getNumBeats() - 1;
    // The last beat is the closing bar line, so its sample is the length of the music.
    const int sampleCount = beats.beats[last].sample;
    // The size can be 0, which makes a voice of rests only.
    std::vector<CRecogNote> preview(size_t(random01() * 16));
    for (CRecogNote& n : preview) {
      n.start = int(random01() * sampleCount);
      // An end may lie past the last bar line or equal the start, so cut tones and tones of a
      // single sample are covered too.
      n.end = n.start + int(random01() * sampleCount / 3);
      n.pitch = 40 + int(random01() * 40);
      chordRole(n) = int(random01() * 3) - 1;
    }
    // The random starts come in no order; sorting puts the notes into the sequence in which they
    // are played.
    std::sort(preview.begin(), preview.end(),
              [](const CRecogNote& a, const CRecogNote& b) { return a.start < b.start; });
    CNotationConfig config;
    config.timeSignature = ts;
    CVoiceNotation voice;
    voice.display.grid = uint8_t(grids[int(random01() * 6)]);
    voice.display.smallestRest = uint8_t(rests[int(random01() * 7)]);
    voice.display.triplets = uint8_t(random01() * 2);
    voice.display.chordMinTime = uint16_t(random01() * 200);
    std::vector<CMusicChord> chords;
    buildPreviewContent(beats, 0, last, preview, 0.005, config, voice, chords);

    const F barLen = ts.getBarLength();
    F pos(0, 1);
    for (const CMusicChord& c : chords) {
      EXPECT_TRUE(c.base == 1 || c.base == 2 || c.base == 4 || c.base == 8 || c.base == 16 ||
                  c.base == 32)
          << c.base;
      const F end = pos + c.getDuration();
      // Integer division of numerator by denominator gives the index of the bar that holds pos:
      // 5/4 in 4/4 is bar 1. The note may then end on the next bar line but not beyond it.
      const F bar = F(int32_t((pos / barLen).numerator() / (pos / barLen).denominator()), 1);
      EXPECT_LE(end, (bar + F(1, 1)) * barLen) << "crosses a bar line";
      pos = end;
    }
    // Exact fractions allow a test for equality here; a missing or surplus rest would change the
    // sum.
    EXPECT_TRUE(pos == F(bars, 1) * barLen)
        << pos.numerator() << "/" << pos.denominator() << " of " << bars << " bars";
  }
}

TEST(ScoreContentDeathTest, BadArguments) {
  const CBeatList beats = makeEvenBeats(4, 100, 2);
  CToneTable table;
  CNotationConfig config;
  CVoiceNotation voice;
  std::vector<CMusicChord> chords;
  Extracted x;
  // Two bars of four beats have indices 0..8, so 9 is past the end. In the next call beat 1 exists
  // but is no bar line.
  EXPECT_DEATH(extractTableTones(beats, 0, 9, &table, 0, x.starts, x.ends, x.pitches,
                                 x.alterations, x.notes),
               "extractTableTones - Invalid beat indices");
  EXPECT_DEATH(extractTableTones(beats, 1, 8, &table, 0, x.starts, x.ends, x.pitches,
                                 x.alterations, x.notes),
               "extractTableTones - Beats must be bar lines");
  EXPECT_DEATH(buildVoiceContent(beats, 0, 4, nullptr, nullptr, 0.01, 0, config, voice, chords),
               "buildVoiceContent - No tone table specified");
  EXPECT_DEATH(buildPreviewContent(beats, 0, 6, {}, 0.01, config, voice, chords),
               "buildPreviewContent - Beats must be bar lines");
  std::vector<double> t;
  // One start without an end must be refused, as the vectors are read in parallel.
  EXPECT_DEATH(getToneRhythmTimes({1}, {}, 0, {0.0, 1.0}, t, t),
               "getToneRhythmTimes - Invalid vector sizes");
}

}  // namespace
