/*
 * Checks how a CToneNote starts out, is reset, is stored and is copied. The archive tests build
 * byte streams by hand with ByteWriter, pass them through serialize and compare either the fields
 * or the bytes stored again. Together they pin the current form, version 4, to exact bytes, keep
 * versions 1 to 3 readable, and require a refused stream to leave the note as it was. The last
 * test needs a real CToneTable, because a note's index depends on its place there.
 */
#include "recognition/ToneNote.h"

#include "analysis/model/tests/ArchiveTestUtil.h"
#include "recognition/ToneTable.h"

#include <gtest/gtest.h>

#include <cfloat>

using namespace archive_test;

namespace {

// Equality here means equal stored bytes, so a member that is not stored, such as viewTag, cannot
// make two notes differ. The notes are const, so copies are serialized.
bool sameContent(const CToneNote& a, const CToneNote& b) {
  const Bytes x = store([&](CArchive& ar) { CToneNote(a).serialize(ar); });
  const Bytes y = store([&](CArchive& ar) { CToneNote(b).serialize(ar); });
  return x == y;
}

// Builds the sixteen overtone codes of a note. A first code that differs from the rest reveals a
// shifted read.
Bytes codes(uint8_t first, uint8_t rest) {
  Bytes b(16, rest);
  b[0] = first;
  return b;
}

TEST(ToneNoteTest, Defaults) {
  CToneTable table;
  const CToneNote n(&table);
  EXPECT_EQ(n.table, &table);
  EXPECT_EQ(n.midiPitch, 60);
  EXPECT_EQ(n.velocity, 80);
  EXPECT_EQ(n.suppressFactor, -5.0);
  EXPECT_EQ(n.holeCompFactor, 0.0);
  EXPECT_EQ(n.display.grid, 255);
  EXPECT_EQ(n.display.chordMinTime, 0xFFFF);
  EXPECT_EQ(n.meanLevel, -FLT_MAX);
  EXPECT_EQ(n.peakLevel, -FLT_MAX);
  for (int i = 0; i < 16; ++i) EXPECT_EQ(n.meanOTCode[i], 127);
  // 59 is the length of the version 4 form: 24 bytes up to the velocity, 9 for the display block,
  // 2 for the notation, 16 codes and two 4-byte floats.
  EXPECT_EQ(CToneNote::getMemSize(), 59);
}

TEST(ToneNoteTest, ResetToneAttrOnlyForModesZeroAndOne) {
  CToneNote n(nullptr);
  // The values are set again in each round, since modes 0 and 1 wipe them. Modes 2 and -1 must
  // leave all three alone.
  for (int mode : {0, 1, 2, -1}) {
    n.meanLevel = 0.25f;
    n.peakLevel = FLT_MAX;
    n.meanOTCode[3] = 200;
    n.resetToneAttr(mode);
    const bool reset = mode == 0 || mode == 1;
    EXPECT_EQ(n.meanLevel, reset ? -FLT_MAX : 0.25f) << mode;
    EXPECT_EQ(n.peakLevel, reset ? -FLT_MAX : FLT_MAX) << mode;
    EXPECT_EQ(n.meanOTCode[3], reset ? 127 : 200) << mode;
  }
}

TEST(ToneNoteTest, BoolArrayPacksLeastSignificantFirst) {
  uint8_t flags[10] = {1, 0, 1, 0, 0, 0, 0, 1, 0, 1};
  const Bytes bytes = store([&](CArchive& ar) { serializeBoolArray(ar, flags, 10); });
  // Flags 0, 2 and 7 give 1 + 4 + 128 = 0x85. Flag 9 is bit 1 of the second byte, hence 0x02.
  EXPECT_EQ(bytes, (Bytes{0x85, 0x02}));
  uint8_t back[10] = {};
  // Bits beyond n are ignored; every flag comes back as 0 or 1.
  EXPECT_TRUE(load(Bytes{0x85, 0xFE}, [&](CArchive& ar) { serializeBoolArray(ar, back, 10); }));
  const uint8_t want[10] = {1, 0, 1, 0, 0, 0, 0, 1, 0, 1};
  for (int i = 0; i < 10; ++i) EXPECT_EQ(back[i], want[i]) << i;
}

TEST(ToneNoteTest, GoldenBytesAndRoundTrip) {
  CToneNote n(nullptr);
  n.voice = 3;
  n.hasWave[0] = n.hasWave[5] = 1;
  n.suppressFactor = 0.5;
  n.holeCompFactor = 1.0;
  n.midiPitch = 69;
  n.velocity = 100;
  n.display.grid = 16;
  n.preferredNotation = -1;
  n.meanOTCode[0] = 254;
  n.meanLevel = 0.125f;
  n.peakLevel = FLT_MAX;
  n.viewTag = 7;  // never stored
  const Bytes bytes = store([&](CArchive& ar) { n.serialize(ar); });
  // hasWave 0 and 5 pack into 1 + 32 = 0x21. The display block carries its own version number, 2,
  // ahead of its grid, and the notation -1 takes two signed bytes.
  const Bytes want = ByteWriter()
                         .i32(4).u8(3).u8(0x21).f64(0.5).f64(1.0).u8(69).u8(100)
                         .i32(2).u8(16).u8(255).u8(255).u16(0xFFFF)
                         .i16(-1).bytes(codes(254, 127)).f32(0.125f).f32(FLT_MAX)
                         .get();
  EXPECT_EQ(bytes, want);
  CToneNote back(nullptr);
  EXPECT_TRUE(load(bytes, [&](CArchive& ar) { back.serialize(ar); }));
  EXPECT_TRUE(sameContent(back, n));
  EXPECT_EQ(back.viewTag, 0);
}

TEST(ToneNoteTest, OlderVersions) {
  // Version 1: no display, no notation, no attributes.
  const Bytes v1 = ByteWriter().i32(1).u8(2).u8(0x01).f64(-5.0).f64(0.0).u8(50).u8(60).get();
  // Version 2: attributes, still no display.
  const Bytes v2 = ByteWriter().i32(2).u8(2).u8(0x01).f64(-5.0).f64(0.0).u8(50).u8(60)
                       .bytes(codes(200, 130)).f32(0.5f).f32(0.75f).get();
  // Version 3: display whose triplet setting becomes "[Global]".
  const Bytes v3 = ByteWriter().i32(3).u8(2).u8(0x01).f64(-5.0).f64(0.0).u8(50).u8(60)
                       .i32(2).u8(8).u8(4).u8(1).u16(500).i16(1)
                       .bytes(codes(200, 130)).f32(0.5f).f32(0.75f).get();
  for (const Bytes* b : {&v1, &v2, &v3}) {
    SCOPED_TRACE(b == &v1 ? "v1" : b == &v2 ? "v2" : "v3");
    CToneNote n(nullptr);
    // Both presets differ from the defaults, so a field that an old version lacks must be reset by
    // loading rather than keep its earlier value.
    n.meanLevel = 3.0f;
    n.preferredNotation = -1;
    EXPECT_TRUE(load(*b, [&](CArchive& ar) { n.serialize(ar); }));
    EXPECT_EQ(n.voice, 2);
    EXPECT_EQ(n.hasWave[0], 1);
    EXPECT_EQ(n.midiPitch, 50);
    EXPECT_EQ(n.velocity, 60);
    if (b == &v3) {
      EXPECT_EQ(n.display.grid, 8);
      EXPECT_EQ(n.display.smallestRest, 4);
      EXPECT_EQ(n.display.triplets, 255);
      EXPECT_EQ(n.display.chordMinTime, 500);
      EXPECT_EQ(n.preferredNotation, 1);
    } else {
      CNoteDisplayConf global;
      global.setGlobal();
      EXPECT_EQ(n.display, global);
      EXPECT_EQ(n.preferredNotation, 0);
    }
    if (b == &v1) {
      EXPECT_EQ(n.meanLevel, -FLT_MAX);
      EXPECT_EQ(n.peakLevel, -FLT_MAX);
      EXPECT_EQ(n.meanOTCode[0], 127);
    } else {
      EXPECT_EQ(n.meanLevel, 0.5f);
      EXPECT_EQ(n.peakLevel, 0.75f);
      EXPECT_EQ(n.meanOTCode[0], 200);
    }
    // Every prefix of the older forms is refused too.
    for (size_t len = 0; len < b->size(); ++len) {
      CToneNote t(nullptr);
      EXPECT_THROW(load(Bytes(b->begin(), b->begin() + len), [&](CArchive& ar) { t.serialize(ar); }),
                   CArchiveException);
      // A note that failed to load must still store the same bytes as a new one, however far the
      // reading got before the data ran out.
      EXPECT_TRUE(sameContent(t, CToneNote(nullptr)));
    }
  }
}

TEST(ToneNoteTest, DamagedNotesAreRefusedAndChangeNothing) {
  auto note = [](uint8_t pitch, uint8_t velocity, int16_t notation) {
    return ByteWriter().i32(4).u8(0).u8(0).f64(-5.0).f64(0.0).u8(pitch).u8(velocity)
        .i32(2).u8(8).u8(8).u8(1).u16(0).i16(notation).bytes(codes(127, 127))
        .f32(0.0f).f32(0.0f).get();
  };
  // Each entry breaks one limit: pitch 128, velocity 200, notation 2 and notation -5. The values
  // 127, 127 and -1 are accepted at the end of the test.
  const Bytes bad[] = {note(128, 80, 0), note(60, 200, 0), note(60, 80, 2), note(60, 80, -5)};
  for (const Bytes& b : bad) {
    CToneNote n(nullptr);
    // The voice comes before the faulty fields in the stream, where it is 0. Finding 9 afterwards
    // shows that nothing is taken over until the whole note has been checked.
    n.voice = 9;
    EXPECT_THROW(load(b, [&](CArchive& ar) { n.serialize(ar); }), CArchiveException);
    EXPECT_EQ(n.voice, 9);
  }
  CToneNote ok(nullptr);
  EXPECT_TRUE(load(note(127, 127, -1), [&](CArchive& ar) { ok.serialize(ar); }));
}

TEST(ToneNoteTest, AssignmentKeepsTheNotesPlaceInItsTable) {
  CToneTable table;
  CToneNote* a = table.addNote();
  CToneNote* b = table.addNote();
  a->midiPitch = 72;
  *b = *a;
  EXPECT_EQ(b->midiPitch, 72);
  // Copying the content must not copy the position: b stays at index 1 although a, at index 0, was
  // assigned to it.
  EXPECT_EQ(b->getIndex(), 1);
  EXPECT_EQ(a->getIndex(), 0);
}

}  // namespace
