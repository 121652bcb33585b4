#include "analysis/model/NotationConfig.h"
#include "analysis/model/NoteDisplayConf.h"
#include "analysis/model/VoiceNotation.h"

#include "ArchiveTestUtil.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

using namespace archive_test;

namespace {

CNoteDisplayConf globalConf() {
  CNoteDisplayConf c;
  c.setGlobal();
  return c;
}

TEST(NoteDisplayConfTest, DefaultsAndGlobal) {
  const CNoteDisplayConf c;
  EXPECT_EQ(c.grid, 8);
  EXPECT_EQ(c.smallestRest, 8);
  EXPECT_EQ(c.triplets, 1);
  EXPECT_EQ(c.chordMinTime, 10000);
  const CNoteDisplayConf g = globalConf();
  EXPECT_EQ(g.grid, 255);
  EXPECT_EQ(g.smallestRest, 255);
  EXPECT_EQ(g.triplets, 255);
  EXPECT_EQ(g.chordMinTime, 0xFFFF);
  EXPECT_EQ(CNoteDisplayConf::getMemSize(), 9);
}

TEST(NoteDisplayConfTest, ArchiveRoundTripsDefaultsAndGlobal) {
  for (const CNoteDisplayConf& c : {CNoteDisplayConf(), globalConf()}) {
    const Bytes bytes = store([&](CArchive& ar) { CNoteDisplayConf(c).serialize(ar); });
    EXPECT_EQ(bytes, ByteWriter().i32(2).u8(c.grid).u8(c.smallestRest).u8(c.triplets)
                         .u16(c.chordMinTime).get());
    CNoteDisplayConf back;
    back.grid = 1;
    EXPECT_TRUE(load(bytes, [&](CArchive& ar) { back.serialize(ar); }));
    EXPECT_EQ(back, c);
    expectEveryPrefixRefused(bytes, CNoteDisplayConf(),
                             [](CArchive& ar, CNoteDisplayConf& x) { x.serialize(ar); });
  }
}

TEST(NoteDisplayConfTest, VersionOneHasNoTripletByte) {
  CNoteDisplayConf c;
  EXPECT_TRUE(load(ByteWriter().i32(1).u8(16).u8(0).u16(250).get(),
                   [&](CArchive& ar) { c.serialize(ar); }));
  EXPECT_EQ(c.grid, 16);
  EXPECT_EQ(c.smallestRest, 0);
  EXPECT_EQ(c.triplets, 0);
  EXPECT_EQ(c.chordMinTime, 250);
}

TEST(VoiceNotationTest, GoldenBytesAndRoundTrip) {
  CVoiceNotation n;
  n.clef = CMusicClef(CMusicClef::bass, 1);
  n.transposition = -12;
  n.barLinesThrough = 1;
  n.showCarpet = 1;
  n.display.grid = 16;
  const Bytes bytes = store([&](CArchive& ar) { n.serialize(ar); });
  const Bytes want = ByteWriter()
                         .i32(2).i32(-12).i32(1).i32(1)
                         .i32(1).i32(3).i32(1)
                         .i32(2).u8(16).u8(8).u8(1).u16(10000)
                         .get();
  EXPECT_EQ(bytes, want);
  CVoiceNotation back;
  EXPECT_TRUE(load(bytes, [&](CArchive& ar) { back.serialize(ar); }));
  EXPECT_EQ(back, n);
  expectEveryPrefixRefused(bytes, CVoiceNotation(),
                           [](CArchive& ar, CVoiceNotation& x) { x.serialize(ar); });
}

TEST(VoiceNotationTest, VersionOneHasNoCarpetFlag) {
  CVoiceNotation n;
  n.showCarpet = 1;
  const Bytes v1 = ByteWriter().i32(1).i32(5).i32(0)
                       .i32(1).i32(0).i32(0)
                       .i32(1).u8(4).u8(4).u16(0)
                       .get();
  EXPECT_TRUE(load(v1, [&](CArchive& ar) { n.serialize(ar); }));
  EXPECT_EQ(n.transposition, 5);
  EXPECT_EQ(n.showCarpet, 0);
  EXPECT_EQ(n.display.triplets, 0);
}

// Values outside the documented ranges: grid not a power of two up to 32,
// smallest rest 3, triplets 2, chord time 20001, transposition 129.
TEST(NoteDisplayConfTest, ValuesOutsideTheirRangesAreRefused) {
  const Bytes bad[] = {
      ByteWriter().i32(2).u8(0).u8(8).u8(1).u16(0).get(),
      ByteWriter().i32(2).u8(12).u8(8).u8(1).u16(0).get(),
      ByteWriter().i32(2).u8(64).u8(8).u8(1).u16(0).get(),
      ByteWriter().i32(2).u8(8).u8(3).u8(1).u16(0).get(),
      ByteWriter().i32(2).u8(8).u8(8).u8(2).u16(0).get(),
      ByteWriter().i32(2).u8(8).u8(8).u8(1).u16(20001).get(),
  };
  for (const Bytes& b : bad) {
    CNoteDisplayConf c = globalConf();
    EXPECT_THROW(load(b, [&](CArchive& ar) { c.serialize(ar); }), CArchiveException);
    EXPECT_EQ(c, globalConf());
  }
  CNoteDisplayConf c;
  EXPECT_TRUE(load(ByteWriter().i32(2).u8(32).u8(0).u8(0).u16(20000).get(),
                   [&](CArchive& ar) { c.serialize(ar); }));
  CVoiceNotation n;
  const Bytes farTransposed = ByteWriter().i32(2).i32(129).i32(0).i32(0)
                                  .i32(1).i32(0).i32(0)
                                  .i32(2).u8(8).u8(8).u8(1).u16(0)
                                  .get();
  EXPECT_THROW(load(farTransposed, [&](CArchive& ar) { n.serialize(ar); }), CArchiveException);
  EXPECT_EQ(n, CVoiceNotation());
}

TEST(VoiceNotationTest, DamagedClefLeavesTheRecord) {
  CVoiceNotation n;
  n.transposition = 7;
  const CVoiceNotation before = n;
  const Bytes bad = ByteWriter().i32(2).i32(0).i32(0).i32(0)
                        .i32(1).i32(9).i32(0)
                        .i32(2).u8(8).u8(8).u8(1).u16(0)
                        .get();
  EXPECT_THROW(load(bad, [&](CArchive& ar) { n.serialize(ar); }), CArchiveException);
  EXPECT_EQ(n, before);
}

CNotationConfig sampleConfig() {
  CNotationConfig c;
  c.key = CMusicKey(-2, 1);
  c.timeSignature.numerator = 6;
  c.timeSignature.denominator = 8;
  c.showStandardVoice = 0;
  c.lineDistance = 8;
  c.staffDistance = 5;
  c.barNoteDistance = 20;
  c.colourIntensity = 70;
  c.alterations.setAllLowered();
  return c;
}

TEST(NotationConfigTest, GoldenBytesAndRoundTrip) {
  const CNotationConfig c = sampleConfig();
  const Bytes bytes = store([&](CArchive& ar) { CNotationConfig(c).serialize(ar); });
  const Bytes want = ByteWriter()
                         .i32(71).i32(-2).i32(1).i32(6).i32(8)
                         .i32(0).i32(8).i32(5).i32(20).i32(70)
                         .i32(0).i32(0).i32(0).i32(0).i32(0)
                         .get();
  EXPECT_EQ(bytes, want);
  CNotationConfig back;
  EXPECT_TRUE(load(bytes, [&](CArchive& ar) { back.serialize(ar); }));
  EXPECT_EQ(back, c);
  expectEveryPrefixRefused(bytes, CNotationConfig(),
                           [](CArchive& ar, CNotationConfig& x) { x.serialize(ar); });
}

TEST(NotationConfigTest, OlderVersionsReadOnlyWhatTheyHold) {
  const CNotationConfig defaults;
  struct Case {
    const char* name;
    Bytes bytes;
    CNotationConfig want;
  };
  std::vector<Case> cases;
  {
    CNotationConfig w;
    w.timeSignature.numerator = 3;
    cases.push_back({"55: time signature only", ByteWriter().i32(55).i32(3).i32(4).get(), w});
  }
  {
    CNotationConfig w;
    w.key = CMusicKey(2, 0);
    w.timeSignature.numerator = 3;
    w.lineDistance = 10;
    w.staffDistance = 3;
    cases.push_back({"56: key without minor flag, line and staff distance",
                     ByteWriter().i32(56).i32(2).i32(3).i32(4).i32(10).i32(3).get(), w});
  }
  {
    CNotationConfig w;
    w.key = CMusicKey(-1, 0);
    w.timeSignature.numerator = 3;
    w.lineDistance = 4;
    w.staffDistance = 2;
    w.barNoteDistance = 30;
    w.alterations.setAllRaised();
    cases.push_back({"58: alterations follow barNoteDistance, colour stays",
                     ByteWriter().i32(58).i32(-1).i32(3).i32(4).i32(4).i32(2).i32(30)
                         .i32(1).i32(1).i32(1).i32(1).i32(1).get(),
                     w});
  }
  {
    CNotationConfig w;
    w.key = CMusicKey(5, 0);
    w.colourIntensity = 40;
    cases.push_back({"62: minor flag not read",
                     ByteWriter().i32(62).i32(5).i32(4).i32(4).i32(6).i32(4).i32(10).i32(40)
                         .i32(1).i32(0).i32(1).i32(1).i32(0).get(),
                     w});
  }
  {
    CNotationConfig w;
    w.key = CMusicKey(5, 1);
    cases.push_back({"63: minor flag read, no showStandardVoice",
                     ByteWriter().i32(63).i32(5).i32(1).i32(4).i32(4).i32(6).i32(4).i32(10)
                         .i32(100).i32(1).i32(0).i32(1).i32(1).i32(0).get(),
                     w});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CNotationConfig got = sampleConfig();
    EXPECT_TRUE(load(c.bytes, [&](CArchive& ar) { got.serialize(ar); }));
    EXPECT_EQ(got, c.want);
    expectEveryPrefixRefused(c.bytes, defaults,
                             [](CArchive& ar, CNotationConfig& x) { x.serialize(ar); });
  }
}

TEST(NotationConfigTest, DamagedFieldsAreRefused) {
  const Bytes bad[] = {
      // key with 9 fifths
      ByteWriter().i32(71).i32(9).i32(0).i32(4).i32(4).i32(1).i32(6).i32(4).i32(10).i32(100)
          .i32(1).i32(0).i32(1).i32(1).i32(0).get(),
      // time signature 4/0
      ByteWriter().i32(71).i32(0).i32(0).i32(4).i32(0).i32(1).i32(6).i32(4).i32(10).i32(100)
          .i32(1).i32(0).i32(1).i32(1).i32(0).get(),
      // alteration flag 5
      ByteWriter().i32(71).i32(0).i32(0).i32(4).i32(4).i32(1).i32(6).i32(4).i32(10).i32(100)
          .i32(1).i32(0).i32(5).i32(1).i32(0).get(),
  };
  // Layout values outside their ranges: line distance odd, 0 and 52, staff
  // distance 0 and 51, bar distance -1 and 51, intensity -1 and 101.
  std::vector<Bytes> layouts;
  for (auto [line, staff, bar, colour] : std::vector<std::array<int32_t, 4>>{
           {7, 4, 10, 100}, {0, 4, 10, 100}, {52, 4, 10, 100}, {6, 0, 10, 100}, {6, 51, 10, 100},
           {6, 4, -1, 100}, {6, 4, 51, 100}, {6, 4, 10, -1}, {6, 4, 10, 101}})
    layouts.push_back(ByteWriter().i32(71).i32(0).i32(0).i32(4).i32(4).i32(1).i32(line)
                          .i32(staff).i32(bar).i32(colour).i32(1).i32(0).i32(1).i32(1).i32(0)
                          .get());
  for (const Bytes& b : layouts) {
    CNotationConfig c = sampleConfig();
    EXPECT_THROW(load(b, [&](CArchive& ar) { c.serialize(ar); }), CArchiveException);
    EXPECT_EQ(c, sampleConfig());
  }
  for (const Bytes& b : bad) {
    CNotationConfig c = sampleConfig();
    EXPECT_THROW(load(b, [&](CArchive& ar) { c.serialize(ar); }), CArchiveException);
    EXPECT_EQ(c, sampleConfig());
  }
}

}  // namespace
