/*
 * Pins down the bytes a tone table stores, the damaged input it refuses, the conversion of cell
 * values and the result of the editing calls. Most tests build tones with addTone, which fills
 * cells with values derived from their sample, so that a later check can tell which cell a value
 * came from. Archive tests compare against bytes written out by hand, so buildGoldenTable and
 * goldenTableBytes must change together. Refusal tests on a filled table store it before the bad
 * load and again after the exception; equal bytes show that the failed load left no trace.
 */
#include "recognition/ToneTable.h"

#include "analysis/model/tests/ArchiveTestUtil.h"
#include "framework/FastMath.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cstring>
#include <functional>

using namespace archive_test;

namespace {

Bytes codes(uint8_t first, uint8_t rest) {
  Bytes b(16, rest);
  b[0] = first;
  return b;
}

Bytes storeTable(CToneTable& t) {
  return store([&](CArchive& ar) { t.serialize(ar); });
}

// A tone of n cells from sample s, active on [a0, a1] (samples), with the
// given lines of profile k present on [from, to] at the given level.
struct Line {
  // from and to are sample numbers of the table, both inclusive, not offsets into the tone.
  int k, from, to;
  uint8_t level = 200;
};

// Returns the index of the tone's cell at sample s. Passing -1 for a0 and a1 gives a tone without
// active cells, as no sample matches. Cells outside a line's extent keep their default levels,
// which count as absent.
int addTone(CToneTable& t, int s, int n, int a0, int a1, std::vector<Line> lines = {},
            CToneNote** noteOut = nullptr) {
  CToneNote* note = t.addNote();
  for (const Line& l : lines) note->hasWave[l.k] = 1;
  std::vector<CTableTone> cells(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) {
    CTableTone& c = cells[i];
    const int ss = s + i;
    c.note = note;
    c.active = ss >= a0 && ss <= a1;
    for (const Line& l : lines) {
      if (ss < l.from || ss > l.to) continue;
      c.levelCodes[l.k][0] = l.level;
      // The second channel gets another value than the first, 190 next to 200, so that mixed-up
      // channels would show.
      c.levelCodes[l.k][1] = static_cast<uint8_t>(l.level - 10);
      // The sample number is part of the code: sample 3 gets 30003. The tests on growing a tone
      // use this to see which cell was copied.
      c.pitchCodes[l.k] = static_cast<uint16_t>(30000 + ss);
      c.otCodes[l.k][1] = static_cast<uint8_t>(130 + ss);
    }
  }
  int first = -1;
  t.insertTone(cells, s, &first);
  if (noteOut) *noteOut = note;
  return first;
}

// ---- archive ------------------------------------------------------------------

// Two channels, four samples: tone A at sample 0 (active, no lines), tone B
// at 1..3, active 1..2, line of profile 0 present at 2..3.
void buildGoldenTable(CToneTable& t) {
  // Tone B is added first and so owns note 0, although tone A begins earlier. The archive lists A
  // first, which shows that it follows the samples and not the note indices.
  t.setNumChan(2);
  t.setNumSamples(4);
  CToneNote* b = nullptr;
  addTone(t, 1, 3, 1, 2, {{0, 2, 3}}, &b);
  b->voice = 1;
  b->midiPitch = 64;
  b->velocity = 90;
  CToneNote* a = nullptr;
  addTone(t, 0, 1, 0, 0, {}, &a);
  CTableTone& c2 = t.getCell(2, 0);
  c2.levelCodes[0][0] = 200;
  c2.levelCodes[0][1] = 150;
  c2.pitchCodes[0] = 40000;
  CTableTone& c3 = t.getCell(3, 0);
  c3.levelCodes[0][0] = 128;
  c3.levelCodes[0][1] = 127;
  c3.pitchCodes[0] = 40010;
}

// flags has one bit per wave profile: profile 0 gives 1, profile 2 gives 0x04. The rest of the
// record is what a note holds when the test sets only voice, pitch and velocity.
Bytes globalNoteBytes(uint8_t voice, uint8_t flags, uint8_t pitch, uint8_t velocity) {
  return ByteWriter()
      .i32(4).u8(voice).u8(flags).f64(-5.0).f64(0.0).u8(pitch).u8(velocity)
      .i32(2).u8(255).u8(255).u8(255).u16(0xFFFF)
      .i16(0).bytes(codes(127, 127)).f32(-FLT_MAX).f32(-FLT_MAX)
      .get();
}

// The header is version, channels, samples and tones. Each tone then has its note, the first and
// last active sample, and for each flagged profile the line's first and last sample followed by
// one record per sample. A record holds one level byte per channel, a 16-bit pitch code and 16
// overtone bytes.
Bytes goldenTableBytes() {
  return ByteWriter()
      .i32(1).i32(2).i32(4).i32(2)
      // tone A: note, active run 0..0, no lines
      .bytes(globalNoteBytes(0, 0, 60, 80)).i32(0).i32(0)
      // tone B: note, active run 1..2, line 0 on 2..3
      .bytes(globalNoteBytes(1, 1, 64, 90)).i32(1).i32(2).i32(2).i32(3)
      .u8(200).u8(150).u16(40000).bytes(codes(254, 127))
      .u8(128).u8(127).u16(40010).bytes(codes(254, 127))
      .get();
}

TEST(ToneTableArchiveTest, GoldenBytesAndRoundTrip) {
  CToneTable t;
  buildGoldenTable(t);
  // The hand-built tone B had other pitch/overtone data; make it match.
  for (int s = 2; s <= 3; ++s) t.getCell(s, 0).otCodes[0] = COTStructureCode();
  const Bytes bytes = storeTable(t);
  EXPECT_EQ(bytes, goldenTableBytes());

  CToneTable back;
  EXPECT_TRUE(load(bytes, [&](CArchive& ar) { back.serialize(ar); }));
  EXPECT_EQ(back.getNumChan(), 2);
  EXPECT_EQ(back.getNumSamples(), 4);
  EXPECT_EQ(back.getNumNotes(), 2);
  EXPECT_EQ(back.getNote(0)->table, &back);
  // Tone B comes back as a run of cells 1..3 with one note.
  CToneRange r{};
  back.getToneRange(1, 0, r);
  // The archive names no cell range. Cells 1..3 arise from the active run 1..2 together with the
  // line on 2..3, which is why cell 3 exists but is inactive and cell 1 exists without a level.
  EXPECT_EQ(r, (CToneRange{1, 0, 3, 0}));
  EXPECT_TRUE(back.isToneStart(1, 0));
  EXPECT_TRUE(back.isToneEnd(2, 0));
  EXPECT_FALSE(back.getCell(3, 0).active);
  EXPECT_EQ(back.getCell(1, 0).levelCodes[0][0], CTableTone::levelAbsent);
  EXPECT_EQ(back.getCell(3, 0).levelCodes[0][1], 127);
  EXPECT_EQ(storeTable(back), bytes);
}

TEST(ToneTableArchiveTest, OneChannelStoresOneLevelByte) {
  CToneTable t;
  t.setNumSamples(3);
  // Level 127 decodes to amplitude 0 but still counts as present, so the line must not be dropped
  // as silence.
  addTone(t, 0, 2, 0, 1, {{2, 1, 1, 127}});  // a silent line: present and stored
  const Bytes bytes = storeTable(t);
  Bytes ot = codes(254, 127);
  // addTone writes 130 plus the sample number here, and the line lies on sample 1.
  ot[1] = 131;
  const Bytes want = ByteWriter()
                         .i32(1).i32(1).i32(3).i32(1)
                         .bytes(globalNoteBytes(0, 0x04, 60, 80)).i32(0).i32(1).i32(1).i32(1)
                         .u8(127).u16(30001).bytes(ot)
                         .get();
  EXPECT_EQ(bytes, want);
}

// Cutting the archive after each possible byte count stops the load inside the header, the note,
// the runs and the cell records in turn. The load must therefore finish reading before it replaces
// what the table holds.
TEST(ToneTableArchiveTest, EveryPrefixIsRefusedAndTheTableKept) {
  const Bytes golden = goldenTableBytes();
  CToneTable kept;
  kept.setNumSamples(2);
  addTone(kept, 0, 2, 0, 1);
  const Bytes before = storeTable(kept);
  for (size_t n = 0; n < golden.size(); ++n) {
    SCOPED_TRACE(n);
    EXPECT_THROW(load(Bytes(golden.begin(), golden.begin() + n),
                      [&](CArchive& ar) { kept.serialize(ar); }),
                 CArchiveException);
    ASSERT_EQ(storeTable(kept), before);
  }
}

// The golden archive with a part replaced, for the refusal table.
Bytes tableWith(int32_t numChan, int32_t numSamples, int32_t tones, int32_t a0, int32_t a1,
                int32_t w0, int32_t w1, uint8_t firstLevel = 200) {
  // Writes one tone with profile 0 flagged. The loop caps the cell records at eight, so a line
  // that claims to end at 0x7FFFFFF0 still yields a short archive, and it writes none for a
  // negative or reversed run. firstLevel affects only the first record; 100 lies below 127 and so
  // makes that cell absent.
  ByteWriter w;
  w.i32(1).i32(numChan).i32(numSamples).i32(tones)
      .bytes(globalNoteBytes(0, 1, 60, 80)).i32(a0).i32(a1).i32(w0).i32(w1);
  for (int s = w0; s <= w1 && s >= 0 && s - w0 < 8; ++s) {
    w.u8(s == w0 ? firstLevel : 200);
    if (numChan == 2) w.u8(200);
    w.u16(0).bytes(codes(254, 127));
  }
  return w.get();
}

TEST(ToneTableArchiveTest, DamagedTablesAreRefused) {
  struct Case {
    const char* name;
    Bytes bytes;
  };
  // Apart from the two hand-written headers at the end, the entries vary a valid table of four
  // samples, so sample 3 is the last legal one. A run of -1, -1 means no active cells, which is
  // refused only if no line holds the tone either.
  const Case cases[] = {
      {"no channels", tableWith(0, 4, 1, 0, 1, 1, 2)},
      {"three channels", tableWith(3, 4, 1, 0, 1, 1, 2)},
      {"negative sample count", tableWith(1, -1, 1, 0, 1, 1, 2)},
      {"absurd sample count", tableWith(1, 0x7FFFFFFF, 1, 0, 1, 1, 2)},
      {"tone count beyond the bytes", tableWith(1, 4, 1000000, 0, 1, 1, 2)},
      {"active run reversed", tableWith(1, 4, 1, 2, 1, 1, 2)},
      {"active run beyond the end", tableWith(1, 4, 1, 2, 4, 1, 2)},
      {"active run before the start", tableWith(1, 4, 1, -2, 1, 1, 2)},
      {"line reversed", tableWith(1, 4, 1, 0, 1, 2, 1)},
      {"line beyond the end", tableWith(2, 4, 1, 0, 1, 3, 4)},
      {"line far beyond the end", tableWith(1, 4, 1, 0, 1, 1, 0x7FFFFFF0)},
      {"absent cell inside a line", tableWith(1, 4, 1, 0, 1, 1, 2, 100)},
      {"tone without any run", tableWith(1, 4, 1, -1, -1, -1, -1)},
      {"negative tone count", ByteWriter().i32(1).i32(1).i32(0).i32(-3).get()},
      {"negative version", ByteWriter().i32(-1).i32(1).i32(0).i32(0).get()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CToneTable t;
    // The table gets a tone first, because comparing an empty table before and after would not
    // show a load that wiped it.
    t.setNumSamples(5);
    addTone(t, 1, 2, 1, 2);
    const Bytes before = storeTable(t);
    EXPECT_THROW(load(c.bytes, [&](CArchive& ar) { t.serialize(ar); }), CArchiveException);
    EXPECT_EQ(storeTable(t), before);
  }
  // The forms next to them load.
  CToneTable t;
  // These sit right at the limits: runs that end on the last sample, a tone held by a line alone,
  // and a table with no samples and no tones. Each load replaces the result of the one before.
  EXPECT_TRUE(load(tableWith(1, 4, 1, 0, 3, 1, 3), [&](CArchive& ar) { t.serialize(ar); }));
  EXPECT_TRUE(load(tableWith(2, 4, 1, -1, -1, 3, 3), [&](CArchive& ar) { t.serialize(ar); }));
  EXPECT_FALSE(t.getCell(3, 0).active);
  EXPECT_TRUE(load(ByteWriter().i32(1).i32(1).i32(0).i32(0).get(),
                   [&](CArchive& ar) { t.serialize(ar); }));
  EXPECT_EQ(t.getNumSamples(), 0);
  EXPECT_EQ(t.getNumNotes(), 0);
}

TEST(ToneTableArchiveTest, ToneWithoutActiveCellsStoresAnEmptyRun) {
  CToneTable t;
  t.setNumSamples(4);
  // The line on samples 1 and 2 is all that keeps this tone storable; without it the archive would
  // hold a tone with no run, which loading refuses.
  addTone(t, 1, 2, -1, -1, {{3, 1, 2}});
  const Bytes bytes = storeTable(t);
  CToneTable back;
  EXPECT_TRUE(load(bytes, [&](CArchive& ar) { back.serialize(ar); }));
  EXPECT_FALSE(back.getCell(1, 0).active);
  EXPECT_FALSE(back.getCell(2, 0).active);
  EXPECT_EQ(storeTable(back), bytes);
}

TEST(ToneTableArchiveTest, IntQuad) {
  int32_t quad[4] = {1, -2, 3, 0x7FFFFFFF};
  const Bytes bytes = store([&](CArchive& ar) { serializeIntQuad(ar, quad); });
  EXPECT_EQ(bytes, ByteWriter().i32(1).i32(-2).i32(3).i32(0x7FFFFFFF).get());
  int32_t back[4] = {};
  EXPECT_TRUE(load(bytes, [&](CArchive& ar) { serializeIntQuad(ar, back); }));
  EXPECT_EQ(back[3], 0x7FFFFFFF);
  // One byte less than four full integers must throw and not leave a half-read value unnoticed.
  EXPECT_THROW(load(Bytes(bytes.begin(), bytes.end() - 1), [&](CArchive& ar) { serializeIntQuad(ar, back); }),
               CArchiveException);
}

// ---- older format -------------------------------------------------------------------

Bytes oldCell(uint8_t flags, uint8_t level, uint8_t voice, uint8_t pitch, int16_t prev,
              int16_t next, uint8_t active = 1) {
  // The line's data comes between the flags and the active byte and is written only if bit 0 is
  // set. This helper writes data for profile 0 alone, so other flag bits would give a malformed
  // cell.
  ByteWriter w;
  w.u8(flags);
  if (flags & 1) w.u8(level).u16(1234).bytes(codes(200, 127));
  return w.u8(active).u8(voice).u8(pitch).u8(70).i16(prev).i16(next).get();
}

TEST(ToneTableOldFormatTest, LoadsLinkedTonesWithNotesFromTheirFirstCells) {
  // The file holds a sample count, then for each sample a cell count and its cells. The tone runs
  // from cell 0 of sample 0 to cell 1 of sample 1. That second cell carries voice 9 and pitch 99,
  // which must be ignored in favour of the first cell's 2 and 70.
  const Bytes bytes = ByteWriter()
                          .i32(3)
                          .i32(1).bytes(oldCell(1, 130, 2, 70, -1, 1))
                          .i32(2).bytes(oldCell(0, 0, 0, 50, -1, -1))
                          .bytes(oldCell(1, 140, 9, 99, 0, -1))
                          .i32(0)
                          .get();
  CToneTable t;
  t.setNumChan(2);
  EXPECT_TRUE(load(bytes, [&](CArchive& ar) { t.loadOldFormat(ar); }));
  // The older format has no channel count, so loading it resets the two channels set above to one.
  EXPECT_EQ(t.getNumChan(), 1);
  EXPECT_EQ(t.getNumSamples(), 3);
  EXPECT_EQ(t.getNumNotes(), 2);
  const CTableTone& first = t.getCell(0, 0);
  const CTableTone& second = t.getCell(1, 1);
  EXPECT_EQ(first.note, second.note);
  EXPECT_EQ(first.note->voice, 2);
  EXPECT_EQ(first.note->midiPitch, 70);
  EXPECT_EQ(first.note->velocity, 70);
  EXPECT_EQ(first.note->hasWave[0], 1);
  EXPECT_EQ(second.levelCodes[0][0], 140);
  EXPECT_EQ(second.pitchCodes[0], 1234);
  EXPECT_EQ(second.otCodes[0][0], 200);
  EXPECT_EQ(t.getCell(1, 0).note->midiPitch, 50);
  CToneRange r{};
  t.getToneRange(0, 0, r);
  EXPECT_EQ(r, (CToneRange{0, 0, 1, 1}));

  // Storing the older format does nothing.
  EXPECT_TRUE(store([&](CArchive& ar) { t.loadOldFormat(ar); }).empty());

  for (size_t n = 0; n < bytes.size(); ++n) {
    CToneTable u;
    EXPECT_THROW(load(Bytes(bytes.begin(), bytes.begin() + n),
                      [&](CArchive& ar) { u.loadOldFormat(ar); }),
                 CArchiveException)
        << n;
    // A fresh table has one sample, so this shows that no partial result was taken over.
    EXPECT_EQ(u.getNumSamples(), 1);
  }
}

TEST(ToneTableOldFormatTest, DamagedLinksAndCountsAreRefused) {
  struct Case {
    const char* name;
    Bytes bytes;
  };
  // A link has to be stated by both of its cells, so each direction has a case where only one side
  // names the other. Pitch 200 fails because MIDI note numbers end at 127.
  const Case cases[] = {
      {"predecessor in sample -1", ByteWriter().i32(1).i32(1).bytes(oldCell(0, 0, 0, 60, 0, -1)).get()},
      {"successor beyond the end", ByteWriter().i32(1).i32(1).bytes(oldCell(0, 0, 0, 60, -1, 0)).get()},
      {"predecessor index too large",
       ByteWriter().i32(2).i32(1).bytes(oldCell(0, 0, 0, 60, -1, 0))
           .i32(1).bytes(oldCell(0, 0, 0, 60, 5, -1)).get()},
      {"one-sided link",
       ByteWriter().i32(2).i32(1).bytes(oldCell(0, 0, 0, 60, -1, -1))
           .i32(1).bytes(oldCell(0, 0, 0, 60, 0, -1)).get()},
      {"one-sided successor",
       ByteWriter().i32(2).i32(1).bytes(oldCell(0, 0, 0, 60, -1, 0))
           .i32(1).bytes(oldCell(0, 0, 0, 60, -1, -1)).get()},
      {"sample count beyond the bytes", ByteWriter().i32(1000).i32(0).get()},
      {"negative sample count", ByteWriter().i32(-1).get()},
      {"cell count beyond the bytes", ByteWriter().i32(1).i32(50).bytes(oldCell(0, 0, 0, 60, -1, -1)).get()},
      {"MIDI pitch 200", ByteWriter().i32(1).i32(1).bytes(oldCell(0, 0, 0, 200, -1, -1)).get()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CToneTable t;
    t.setNumSamples(2);
    addTone(t, 0, 2, 0, 1);
    const Bytes before = storeTable(t);
    EXPECT_THROW(load(c.bytes, [&](CArchive& ar) { t.loadOldFormat(ar); }), CArchiveException);
    EXPECT_EQ(storeTable(t), before);
  }
}

// ---- undo archives of cells and samples -------------------------------------------

TEST(ToneTableUndoArchiveTest, CellStoresItsNoteAsAnIndex) {
  CToneTable t;
  buildGoldenTable(t);
  CTableTone& cell = t.getCell(2, 0);  // tone B, note 0, line 0 present
  cell.otCodes[0] = COTStructureCode();
  const Bytes bytes = store([&](CArchive& ar) { cell.serialize(ar, t); });
  // The bytes are the note index, two level bytes, the pitch code, 16 overtone bytes, the active
  // byte and the two 16-bit links, 29 in all. getArchiveSize must follow this layout exactly.
  const Bytes want = ByteWriter()
                         .i32(0).u8(200).u8(150).u16(40000).bytes(codes(254, 127))
                         .u8(1).i16(0).i16(0)
                         .get();
  EXPECT_EQ(bytes, want);
  EXPECT_EQ(cell.getArchiveSize(), static_cast<int>(want.size()));
  // Without line data a cell takes 4 bytes for the note index and 5 for the active byte and links.
  // A flagged but absent line adds one level byte, which tells the reader that nothing more
  // follows for it.
  EXPECT_EQ(t.getCell(1, 0).getArchiveSize(), 4 + 5 + 1);  // line absent there
  EXPECT_EQ(t.getCell(0, 0).getArchiveSize(), 9);          // note without lines

  CTableTone back;
  EXPECT_TRUE(load(bytes, [&](CArchive& ar) { back.serialize(ar, t); }));
  EXPECT_EQ(back.note, cell.note);
  EXPECT_EQ(back.levelCodes[0][1], 150);
  EXPECT_EQ(back.pitchCodes[0], 40000);
  EXPECT_EQ(back.prev, 0);

  // The table has two notes, so 2 is the first index past the end. The value replaces the leading
  // four bytes and leaves the rest of the cell valid.
  for (int32_t index : {2, -2, 1000}) {
    Bytes bad = bytes;
    std::memcpy(bad.data(), &index, 4);
    CTableTone c;
    EXPECT_THROW(load(bad, [&](CArchive& ar) { c.serialize(ar, t); }), CArchiveException) << index;
  }
}

TEST(ToneTableUndoArchiveTest, SampleArchiveAndPartialArchives) {
  CToneTable t;
  buildGoldenTable(t);
  CToneTableSample& smp = t.getSample(2);
  const Bytes bytes = store([&](CArchive& ar) { smp.serialize(ar, t); });
  EXPECT_EQ(static_cast<int>(bytes.size()), smp.getArchiveSize());
  CToneTableSample back;
  EXPECT_TRUE(load(bytes, [&](CArchive& ar) { back.serialize(ar, t); }));
  ASSERT_EQ(back.getNumTones(), 1);
  EXPECT_EQ(back.cells[0].pitchCodes[0], 40000);
  for (size_t n = 0; n < bytes.size(); ++n) {
    CToneTableSample u;
    EXPECT_THROW(load(Bytes(bytes.begin(), bytes.begin() + n), [&](CArchive& ar) { u.serialize(ar, t); }),
                 CArchiveException);
    EXPECT_EQ(u.getNumTones(), 0);
  }
  // The count promises 100000 cells but no bytes follow, so it must be refused.
  CToneTableSample u;
  EXPECT_THROW(load(ByteWriter().i32(100000).get(), [&](CArchive& ar) { u.serialize(ar, t); }),
               CArchiveException);

  // Levels: two bytes for a present line of a two-channel table, one for an
  // absent one; reading decides by the first byte it reads.
  EXPECT_EQ(t.getCell(2, 0).getLevelsSize(), 2);
  EXPECT_EQ(t.getCell(1, 0).getLevelsSize(), 1);
  EXPECT_EQ(t.getSample(1).getLevelsSize(), 1);
  const Bytes levels = store([&](CArchive& ar) { t.getSample(2).serializeLevels(ar); });
  EXPECT_EQ(levels, (Bytes{200, 150}));
  // 5 is below the presence limit, so reading ends after one byte and the second channel keeps its
  // 150. The line is then absent, which also brings the pitch size down to 0.
  EXPECT_TRUE(load(Bytes{5}, [&](CArchive& ar) { t.getSample(2).serializeLevels(ar); }));
  EXPECT_EQ(t.getCell(2, 0).levelCodes[0][0], 5);
  EXPECT_EQ(t.getCell(2, 0).levelCodes[0][1], 150);
  EXPECT_EQ(t.getCell(2, 0).getPitchesSize(), 0);
  // 131 marks the line as present again, so the second byte is read as well.
  EXPECT_TRUE(load(Bytes{131, 99}, [&](CArchive& ar) { t.getSample(2).serializeLevels(ar); }));
  EXPECT_EQ(t.getCell(2, 0).levelCodes[0][1], 99);

  EXPECT_EQ(t.getSample(3).getPitchesSize(), 2);
  const Bytes pitches = store([&](CArchive& ar) { t.getSample(3).serializePitches(ar); });
  EXPECT_EQ(pitches, ByteWriter().u16(40010).get());
  EXPECT_TRUE(load(ByteWriter().u16(7).get(), [&](CArchive& ar) { t.getSample(3).serializePitches(ar); }));
  EXPECT_EQ(t.getCell(3, 0).pitchCodes[0], 7);
}

// A cell without its note (index -1) ends saving and walking the table; the
// restore is refused instead.
TEST(ToneTableUndoArchiveTest, CellWithoutNoteOrWithBrokenLinksIsRefused) {
  CToneTable t;
  buildGoldenTable(t);
  const Bytes reproducer = ByteWriter().i32(1).i32(-1).u8(1).i16(-1).i16(-1).get();
  CToneTableSample u;
  EXPECT_THROW(load(reproducer, [&](CArchive& ar) { u.serialize(ar, t); }), CArchiveException);
  EXPECT_EQ(u.getNumTones(), 0);
  // Index 1 is tone A's note, which has no lines, so the active byte follows the index directly.
  // The only wrong value is the predecessor -2, as -1 is the lowest link allowed.
  const Bytes linkBelowNone = ByteWriter().i32(1).i32(1).u8(1).i16(-2).i16(-1).get();
  EXPECT_THROW(load(linkBelowNone, [&](CArchive& ar) { u.serialize(ar, t); }), CArchiveException);
}

// Restored samples must fit their neighbours: links both ways, one note per
// tone, and every tone still storable. A refused restore changes nothing.
TEST(ToneTableUndoArchiveTest, RestoredSamplesMustFitTheirNeighbours) {
  CToneTable t;
  buildGoldenTable(t);
  const Bytes before = storeTable(t);
  // Copies a sample out of the table and lets the caller damage the copy, so each case differs
  // from a valid restore in one respect.
  auto sampleFrom = [&](int s, const std::function<void(CToneTableSample&)>& change = {}) {
    std::vector<CToneTableSample> v(1);
    v[0] = t.getSample(s);
    if (change) change(v[0]);
    return v;
  };
  // Restoring an unchanged sample must succeed, which shows that the refusals below come from the
  // damage and not from the call itself.
  std::vector<CToneTableSample> same = sampleFrom(2);
  t.restoreSamples(2, same);
  EXPECT_EQ(storeTable(t), before);

  struct Case {
    const char* name;
    int first;
    std::vector<CToneTableSample> samples;
  };
  std::vector<Case> cases;
  // Sample 2 holds a cell whose predecessor is cell 0 of the sample before it. Placed at sample 0
  // it would point in front of the table. The empty sample in the next case is the reverse: sample
  // 1 still links to a cell that is no longer there.
  cases.push_back({"continuation cell at sample 0", 0, sampleFrom(2)});
  cases.push_back({"predecessor's link left dangling", 2, std::vector<CToneTableSample>(1)});
  // Two samples from 3 on would need sample 4, but the table ends at 3.
  cases.push_back({"beyond the table", 3, std::vector<CToneTableSample>(2)});
  cases.push_back({"before the table", -1, sampleFrom(0)});
  cases.push_back({"tone of another note",
                   2, sampleFrom(2, [&](CToneTableSample& s) { s.cells[0].note = t.getNote(1); })});
  cases.push_back({"tone without active cell or line",
                   0, sampleFrom(0, [](CToneTableSample& s) { s.cells[0].active = 0; })});
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_THROW(t.restoreSamples(c.first, c.samples), CArchiveException);
    EXPECT_EQ(storeTable(t), before);
  }
}

// An active run over 2^24 samples in 8 bytes made one cell per sample: four
// such tones asked for about 10 GB.
TEST(ToneTableArchiveTest, RunsBeyondTheCellLimitAreRefused) {
  ByteWriter w;
  // Each run of 0..0x00ffffff lies within the declared sample count, so the bounds check alone
  // would accept it. Only a limit on cells stops the four tones from asking for 4 * 2^24, about 67
  // million.
  w.i32(1).i32(1).i32(0x01000000).i32(4);
  for (int i = 0; i < 4; ++i)
    w.bytes(Bytes{0x01, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x14, 0xc0, 0, 0, 0, 0, 0, 0, 0, 0,
                  0x3c, 0x50})
        .i32(0).i32(0x00ffffff);
  CToneTable t;
  EXPECT_THROW(load(w.get(), [&](CArchive& ar) { t.serialize(ar); }), CArchiveException);
  EXPECT_EQ(t.getNumSamples(), 1);
}

// An old tone with no active cell and no present line cannot be stored in
// the table archive; it is dropped, so that what loads also saves and loads.
TEST(ToneTableOldFormatTest, TonesWithNothingToStoreAreDropped) {
  const Bytes reproducer = ByteWriter().i32(1).i32(1).u8(0).u8(0).u8(0).u8(0x3c).u8(0x50)
                               .i16(-1).i16(-1).get();
  CToneTable t;
  EXPECT_TRUE(load(reproducer, [&](CArchive& ar) { t.loadOldFormat(ar); }));
  // The sample itself stays, only its cell goes, so the time axis keeps its length.
  EXPECT_EQ(t.getNumSamples(), 1);
  EXPECT_EQ(t.getSample(0).getNumTones(), 0);

  // Next to a kept tone (active from sample 0 on) whose cells move down.
  const Bytes mixed = ByteWriter()
                          .i32(2)
                          .i32(2).bytes(oldCell(0, 0, 0, 60, -1, -1, 0))
                          .bytes(oldCell(0, 0, 0, 62, -1, 0))
                          .i32(1).bytes(oldCell(0, 0, 0, 62, 1, -1))
                          .get();
  // Dropping cell 0 of sample 0 moves the kept tone from cell 1 to cell 0, so the predecessor link
  // in sample 1 must change from 1 to 0 with it.
  EXPECT_TRUE(load(mixed, [&](CArchive& ar) { t.loadOldFormat(ar); }));
  ASSERT_EQ(t.getSample(0).getNumTones(), 1);
  EXPECT_EQ(t.getCell(0, 0).note->midiPitch, 62);
  EXPECT_EQ(t.getCell(0, 0).next, 0);
  EXPECT_EQ(t.getCell(1, 0).prev, 0);
  CToneTable reloaded;
  EXPECT_TRUE(load(storeTable(t), [&](CArchive& ar) { reloaded.serialize(ar); }));
  EXPECT_EQ(storeTable(reloaded), storeTable(t));
}

// ---- cell values and conversions ------------------------------------------------------

TEST(ToneTableCellTest, PresenceAndLevels) {
  CToneTable t;
  CToneNote* note = t.addNote();
  note->hasWave[1] = 1;
  CTableTone c;
  c.note = note;
  EXPECT_FALSE(c.isPresent(1));
  // Presence depends on the first channel's code reaching 127. That lowest present code decodes to
  // amplitude 0, so silence and absence stay distinct.
  c.levelCodes[1][0] = 126;
  EXPECT_FALSE(c.isPresent(1));
  c.levelCodes[1][0] = 127;
  EXPECT_TRUE(c.isPresent(1));
  EXPECT_EQ(c.getWaveAmpl(1, 0), 0.0);

  c.levelCodes[1][0] = encodeLevel(0.5);
  c.levelCodes[1][1] = encodeLevel(0.25);
  // Channel -1 asks for the mean over the table's channels. With one channel this is channel 0
  // alone, and the 0.25 already stored for the second counts only after setNumChan(2). The cell
  // reaches the table through its note.
  EXPECT_EQ(c.getWaveAmpl(1, -1), decodeLevel(c.levelCodes[1][0]));
  t.setNumChan(2);
  EXPECT_DOUBLE_EQ(c.getWaveAmpl(1, -1),
                   (decodeLevel(c.levelCodes[1][0]) + decodeLevel(c.levelCodes[1][1])) * 0.5);
  EXPECT_EQ(c.getWaveAmpl(1, 1), decodeLevel(c.levelCodes[1][1]));
}

TEST(ToneTableCellTest, PitchCurveCodes) {
  CToneTable t;
  t.setNumSamples(5);
  const int c = addTone(t, 0, 5, 0, 4);
  // The codes cover -150 to 150 and values outside are clamped: -200 becomes 0 and 1000 becomes
  // 65534, while 0 falls on the middle, 32767. Reading back therefore returns -150 and 150 for
  // those two.
  t.setWavePitchCurve(0, c, 2, {-150.0, -200.0, 150.0, 1000.0, 0.0});
  const uint16_t want[5] = {0, 0, 65534, 65534, 32767};
  for (int s = 0; s < 5; ++s) EXPECT_EQ(t.getCell(s, 0).pitchCodes[2], want[s]) << s;
  std::vector<double> back;
  // The third argument is the last sample, inclusive: 1 to 4 gives four values.
  t.getWavePitchCurve(1, 0, 4, 2, back);
  EXPECT_EQ(back, (std::vector<double>{-150.0, 150.0, 150.0, 0.0}));

  // An amplitude of -1.0 stands for no level. It is stored as code 0 and comes back as -1.0, not
  // as silence.
  t.setWaveAmplCurve(2, 0, 2, 1, {0.5, -1.0});
  EXPECT_EQ(t.getCell(2, 0).levelCodes[2][1], encodeLevel(0.5));
  EXPECT_EQ(t.getCell(3, 0).levelCodes[2][1], 0);
  std::vector<double> ampl;
  t.getWaveAmplCurve(2, 0, 3, 2, 1, ampl);
  EXPECT_EQ(ampl, (std::vector<double>{decodeLevel(encodeLevel(0.5)), -1.0}));

  std::vector<COTStructure> ots;
  t.getCell(4, 0).otCodes[2][3] = encodeLevel(0.25);
  t.getWaveOTStructures(3, 0, 4, 2, ots);
  ASSERT_EQ(ots.size(), 2u);
  EXPECT_EQ(ots[1][3], decodeLevel(encodeLevel(0.25)));
  EXPECT_EQ(ots[0][0], 1.0);
}

TEST(ToneTableCellTest, ChannelConversionsRoundTrip) {
  CToneTable t;
  CToneNote* note = t.addNote();
  note->hasWave[0] = note->hasWave[1] = 1;
  CTableTone c;
  c.note = note;
  c.levelCodes[0][0] = 210;
  c.levelCodes[1][0] = 90;  // absent: left alone
  c.levelCodes[2][0] = 220; // not flagged: left alone
  CTableTone s = c;
  // Mode 2 puts the sound on the second channel and sets the first to 127, silent but present, so
  // that the line survives. Mono mode 2 takes the second channel back. Absent or unflagged lines
  // must pass through both untouched.
  s.convertToStereo(2);
  EXPECT_EQ(s.levelCodes[0][0], 127);
  EXPECT_EQ(s.levelCodes[0][1], 210);
  EXPECT_EQ(s.levelCodes[1][0], 90);
  EXPECT_EQ(s.levelCodes[2][1], CTableTone::levelAbsent);
  s.convertToMono(2);
  EXPECT_EQ(s.levelCodes[0][0], 210);

  struct Case {
    int mode;
    bool stereo;
    uint8_t l0, l1;
    uint8_t want0, want1;
  };
  // To stereo, mode 0 copies the level to both channels and mode 1 silences the second. To mono,
  // mode 0 takes the mean, 1 keeps the first channel and 3 takes the absolute difference, so 200,
  // 150 and 150, 200 give the same result. Modes 7 and 9 stand for unknown values and change
  // nothing. Mono leaves the second code as it was.
  const Case cases[] = {
      {0, true, 200, 0, 200, 200},   {1, true, 200, 0, 200, 127},
      {7, true, 200, 0, 200, 0},     {1, false, 200, 150, 200, 150},
      {0, false, 200, 150, encodeLevel((decodeLevel(200) + decodeLevel(150)) * 0.5), 150},
      {3, false, 200, 150, encodeLevel(decodeLevel(200) - decodeLevel(150)), 150},
      {3, false, 150, 200, encodeLevel(decodeLevel(200) - decodeLevel(150)), 200},
      {9, false, 200, 150, 200, 150},
  };
  for (const Case& k : cases) {
    CTableTone x = c;
    x.levelCodes[0][0] = k.l0;
    x.levelCodes[0][1] = k.l1;
    if (k.stereo) x.convertToStereo(k.mode); else x.convertToMono(k.mode);
    EXPECT_EQ(x.levelCodes[0][0], k.want0) << k.mode << (k.stereo ? " stereo" : " mono");
    EXPECT_EQ(x.levelCodes[0][1], k.want1) << k.mode << (k.stereo ? " stereo" : " mono");
  }
}

TEST(ToneTableDeathTest, InternalErrors) {
  // These errors end the process, so EXPECT_EXIT runs the statement in a child process and checks
  // the exit code and message there. The second case asks for profile 3 of a note that has no
  // lines.
  EXPECT_EXIT(CToneTable().setNumChan(3), testing::ExitedWithCode(1),
              "CToneTable::setNumChan - Invalid channel count");
  EXPECT_EXIT(
      {
        CToneTable t;
        t.setNumSamples(2);
        const int c = addTone(t, 0, 2, 0, 1);
        CToneRange r{};
        t.getNoteProfileArea(0, c, 3, r);
      },
      testing::ExitedWithCode(1), "CToneTable::getNoteProfileArea - Invalid wave profile");
}

// ---- walks and editing ----------------------------------------------------------------

TEST(ToneTableEditTest, InsertAppendsBehindExistingCells) {
  CToneTable t;
  t.setNumSamples(4);
  addTone(t, 0, 2, 0, 1);
  addTone(t, 1, 2, 1, 2);
  // Cell indices differ along one tone: sample 1 already holds two cells, sample 2 one and sample
  // 3 none, so the new tone sits at cells 2, 1 and 0. The links must follow this and cannot assume
  // a constant index.
  EXPECT_EQ(addTone(t, 1, 3, 1, 3), 2);
  EXPECT_EQ(t.getCell(1, 2).next, 1);
  EXPECT_EQ(t.getCell(2, 1).prev, 2);
  EXPECT_EQ(t.getCell(2, 1).next, 0);
  EXPECT_EQ(t.getCell(3, 0).prev, 1);
  // Follows the links from one sample to another in either direction and yields -1 where the tone
  // has no cell.
  EXPECT_EQ(t.getCellAt(1, 2, 3), 0);
  EXPECT_EQ(t.getCellAt(3, 0, 1), 2);
  EXPECT_EQ(t.getCellAt(1, 2, 0), -1);
  std::vector<int> idx;
  EXPECT_TRUE(t.getCellIndicesForward(1, 2, 2, idx));
  EXPECT_EQ(idx, (std::vector<int>{2, 1}));
  // The tone ends at sample 3, so the walk to 5 fails but still leaves the indices it reached.
  EXPECT_FALSE(t.getCellIndicesForward(1, 2, 5, idx));
  EXPECT_EQ(idx, (std::vector<int>{2, 1, 0}));
}

TEST(ToneTableEditTest, RemoveCellRenumbersAndRepairsLinksAndRanges) {
  CToneTable t;
  t.setNumSamples(3);
  for (int i = 0; i < 5; ++i) addTone(t, 0, 3, 0, 2);
  // Tones 3 and 4 sit at cells 3 and 4 of every sample.
  std::vector<CToneRange> ranges{{1, 3, 2, 3}, {0, 4, 1, 4}, {1, 1, 1, 1}};
  t.removeCell(1, 2, &ranges);
  EXPECT_EQ(t.getSample(1).getNumTones(), 4);
  // Removing cell 2 moves cells 3 and 4 of sample 1 down by one, so links into that sample from
  // both sides drop by one. Links between other samples do not change.
  EXPECT_EQ(t.getCell(0, 3).next, 2);
  EXPECT_EQ(t.getCell(0, 4).next, 3);
  EXPECT_EQ(t.getCell(2, 3).prev, 2);
  EXPECT_EQ(t.getCell(2, 4).prev, 3);
  // The removed cell's neighbours are the caller's business.
  EXPECT_EQ(t.getCell(0, 2).next, 2);
  // Only the end of a range that lies in sample 1 behind the removed cell is renumbered: the first
  // range changes its start, the second its end, and the third lies before the cell and stays.
  EXPECT_EQ(ranges[0], (CToneRange{1, 2, 2, 3}));
  EXPECT_EQ(ranges[1], (CToneRange{0, 4, 1, 3}));
  EXPECT_EQ(ranges[2], (CToneRange{1, 1, 1, 1}));
}

TEST(ToneTableEditTest, ActiveSegmentAndWaveArea) {
  CToneTable t;
  t.setNumSamples(10);
  const int c = addTone(t, 2, 6, 3, 5, {{1, 4, 7}});
  CToneRange r{-1, -1, -1, -1};
  t.findActiveSegment(2, c, r);
  EXPECT_EQ(r, (CToneRange{3, 0, 5, 0}));
  t.getNoteProfileArea(2, c, 1, r);
  EXPECT_EQ(r, (CToneRange{4, 0, 7, 0}));
  EXPECT_TRUE(t.isWaveStart(4, 0, 1));
  EXPECT_FALSE(t.isWaveStart(5, 0, 1));
  EXPECT_TRUE(t.isWaveEnd(7, 0, 1));
  EXPECT_FALSE(t.isWaveStart(4, 0, 2));
  // The second range is mapped onto the first, end to end: in 2..7, sample 7 becomes 10 and sample
  // 2 becomes 0.
  EXPECT_EQ(mapToneSample({0, 0, 10, 0}, {2, 0, 7, 0}, 7), 10);
  EXPECT_EQ(mapToneSample({0, 0, 10, 0}, {2, 0, 7, 0}, 2), 0);
}

TEST(ToneTableEditTest, SetToneTimesShrinksAndGrows) {
  CToneTable t;
  t.setNumSamples(12);
  // Inside: cells outside the new extent become inactive; those without a
  // line go.
  int c = addTone(t, 2, 6, 2, 7, {{0, 2, 3}});
  int s0 = -1, c0 = -1;
  // Cells 2 and 3 become inactive but stay, since the line lies on them. Cells 6 and 7 carry
  // nothing any more and go, which leaves the tone at 2..5.
  t.setToneTimes(2, c, 4, 5, &s0, &c0, nullptr);
  EXPECT_EQ(s0, 2);
  CToneRange r{};
  t.getToneRange(s0, c0, r);
  EXPECT_EQ(r[0], 2);
  EXPECT_EQ(r[2], 5);
  EXPECT_FALSE(t.getCell(2, 0).active);
  EXPECT_FALSE(t.getCell(3, 0).active);
  EXPECT_TRUE(t.getCell(4, 0).active);
  EXPECT_EQ(t.getSample(6).getNumTones(), 0);

  // Beyond: inactive copies of the first cell without levels, then active.
  t.setToneTimes(s0, c0, 0, 9, &s0, &c0, nullptr);
  EXPECT_EQ(s0, 0);
  t.getToneRange(s0, c0, r);
  EXPECT_EQ(r[2], 9);
  for (int s = 0; s <= 9; ++s) EXPECT_TRUE(t.getCell(s, 0).active) << s;
  EXPECT_EQ(t.getCell(0, 0).levelCodes[0][0], CTableTone::levelAbsent);
  EXPECT_EQ(t.getCell(0, 0).pitchCodes[0], t.getCell(2, 0).pitchCodes[0]);
  EXPECT_EQ(t.getCell(2, 0).levelCodes[0][0], 200);
}

TEST(ToneTableEditTest, ExtendToneCoversExactlyTheNewRange) {
  // Tone at 2..7, active 3..5, line 1 at 2..7 and line 2 at 6..7; a second
  // tone shares samples 4 and 5 and comes first there.
  struct Case {
    const char* name;
    int first, last;
    bool line1, line2;  // still the note's after the call
  };
  const Case cases[] = {
      {"cut to end before", 2, 3, true, false},
      {"cut to start after", 6, 7, true, true},
      {"inside", 4, 5, true, false},
      {"grown both ways", 0, 10, true, true},
      {"moved beyond the cells", 9, 11, false, false},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    CToneTable t;
    t.setNumSamples(12);
    CToneNote *note = nullptr, *otherNote = nullptr;
    addTone(t, 2, 6, 3, 5, {{1, 2, 7}, {2, 6, 7}}, &note);
    addTone(t, 4, 2, 4, 5, {}, &otherNote);
    // The edited tone holds cell 0 at samples 2..7, so the second tone has cell 1 at samples 4 and
    // 5. Where the edit removes cells there, this range must move to cell 0.
    std::vector<CToneRange> ranges = {{4, 1, 5, 1}};
    int s0 = -1, c0 = -1;
    // The call starts from a cell in the middle of the tone, so it has to find the tone's ends
    // itself.
    t.extendTone(5, 0, k.first, k.last, &s0, &c0, &ranges);
    EXPECT_EQ(s0, k.first);
    CToneRange r{};
    t.getToneRange(s0, c0, r);
    EXPECT_EQ(r[0], k.first);
    EXPECT_EQ(r[2], k.last);
    std::vector<int> idx;
    t.getToneCellIndices(s0, c0, idx);
    for (int s = k.first; s <= k.last; ++s) {
      const CTableTone& cell = t.getCell(s, idx[s - k.first]);
      EXPECT_TRUE(cell.active) << s;
      // Kept cells keep their line; new ones have none.
      EXPECT_EQ(cell.isPresent(1), s >= 2 && s <= 7) << s;
    }
    for (int s = 0; s < 12; ++s) {
      const bool inTone = s >= k.first && s <= k.last;
      const bool other = s == 4 || s == 5;
      EXPECT_EQ(t.getSample(s).getNumTones(), int(inTone) + int(other)) << s;
    }
    EXPECT_EQ(note->hasWave[1] != 0, k.line1);
    EXPECT_EQ(note->hasWave[2] != 0, k.line2);
    // The other tone's range follows its cells.
    EXPECT_EQ(t.getCell(ranges[0][0], ranges[0][1]).note, otherNote);
    EXPECT_EQ(t.getCell(ranges[0][2], ranges[0][3]).note, otherNote);
    t.checkLinks(0, 11);
  }
}

TEST(ToneTableEditTest, ExtendToneGrowsWithCopiesOfTheEdgeCells) {
  CToneTable t;
  t.setNumSamples(10);
  const int c = addTone(t, 3, 3, 3, 5, {{0, 3, 5}});
  int s0 = -1, c0 = -1;
  t.extendTone(3, c, 1, 7, &s0, &c0, nullptr);
  EXPECT_EQ(t.getCell(1, 0).pitchCodes[0], 30003);  // the first cell's
  EXPECT_EQ(t.getCell(7, 0).pitchCodes[0], 30005);  // the last cell's
  // Pitch is copied from the edge cell but the level is not, so growing a tone does not lengthen
  // its lines.
  EXPECT_EQ(t.getCell(7, 0).levelCodes[0][0], CTableTone::levelAbsent);
  EXPECT_EXIT(t.extendTone(s0, c0, 5, 4, nullptr, nullptr, nullptr), testing::ExitedWithCode(1),
              "CToneTable::extendTone - Invalid sample range");
}

TEST(ToneTableEditTest, SplitKeepsLinesOnTheirSides) {
  struct Case {
    const char* name;
    int from, to;
    bool first, second;
  };
  // Sample 4 belongs to the second tone, so a line that begins there must vanish from the first
  // note, and one that ends at 3 must vanish from the second. A flag left on would announce a line
  // without any cell.
  const Case cases[] = {
      {"spans the split", 1, 6, true, true},
      {"starts at the split", 4, 6, false, true},
      {"ends before the split", 1, 3, true, false},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    CToneTable t;
    t.setNumSamples(8);
    CToneNote* note = nullptr;
    const int c = addTone(t, 0, 8, 0, 7, {{2, k.from, k.to}}, &note);
    note->midiPitch = 71;
    int second = -1;
    t.splitTone(0, c, 4, &second);
    // The cells stay where they are and only the link between samples 3 and 4 is cut, so the
    // second tone keeps index 0.
    EXPECT_EQ(second, 0);
    EXPECT_EQ(t.getCell(3, 0).next, -1);
    EXPECT_EQ(t.getCell(4, 0).prev, -1);
    CToneNote* n2 = t.getCell(4, 0).note;
    EXPECT_NE(n2, note);
    EXPECT_EQ(n2->midiPitch, 71);
    EXPECT_EQ(note->hasWave[2] != 0, k.first);
    EXPECT_EQ(n2->hasWave[2] != 0, k.second);
  }
}

TEST(ToneTableEditTest, DuplicateHasAnIndependentNote) {
  CToneTable t;
  t.setNumSamples(4);
  CToneNote* note = nullptr;
  const int c = addTone(t, 1, 3, 1, 3, {{0, 1, 2}}, &note);
  int dup = -1;
  t.duplicateTone(1, c, &dup);
  EXPECT_EQ(dup, 1);
  CToneNote* copy = t.getCell(1, dup).note;
  ASSERT_NE(copy, note);
  // The copy is changed and the original read, which would fail if both tones shared one note.
  copy->midiPitch = 40;
  copy->hasWave[0] = 0;
  EXPECT_EQ(note->midiPitch, 60);
  EXPECT_EQ(note->hasWave[0], 1);
  EXPECT_EQ(t.getCell(2, 1).levelCodes[0][0], 200);
  EXPECT_EQ(t.getCell(3, 1).note, copy);
}

TEST(ToneTableEditTest, WaveLineDefinitionAndDeletion) {
  CToneTable t;
  t.setNumSamples(10);
  CToneNote* note = nullptr;
  const int c = addTone(t, 3, 3, 3, 5, {}, &note);
  int s0 = -1, c0 = -1;
  // A line reaching beyond the tone at 3..5 adds cells for 1..8. They stay inactive, and the line
  // starts out at level 127, present but silent.
  t.setWaveLine(3, c, 4, 1, 8, &s0, &c0, nullptr);
  EXPECT_EQ(s0, 1);
  EXPECT_EQ(note->hasWave[4], 1);
  CToneRange r{};
  t.getNoteProfileArea(s0, c0, 4, r);
  EXPECT_EQ(r[0], 1);
  EXPECT_EQ(r[2], 8);
  EXPECT_EQ(t.getCell(5, 0).levelCodes[4][0], 127);
  EXPECT_FALSE(t.getCell(1, 0).active);
  // Samples 1, 2, 6, 7 and 8 existed only for the line, so deleting it takes the tone back to
  // 3..5.
  t.deleteWaveLine(s0, c0, 4, &s0, &c0, nullptr);
  EXPECT_EQ(note->hasWave[4], 0);
  t.getToneRange(s0, c0, r);
  EXPECT_EQ(r, (CToneRange{3, 0, 5, 0}));
}

TEST(ToneTableEditTest, TrimmingAToneWithNothingToKeepRemovesIt) {
  CToneTable t;
  t.setNumSamples(3);
  const int c = addTone(t, 0, 3, -1, -1);
  // Both start at 0, so the -1 expected below shows that trimTone really wrote them.
  int s = 0, cc = 0;
  t.trimTone(0, c, &s, &cc, nullptr);
  EXPECT_EQ(s, -1);
  EXPECT_EQ(cc, -1);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(t.getSample(i).getNumTones(), 0);
}

}  // namespace
