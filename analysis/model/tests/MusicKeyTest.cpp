/*
 * Tests key and time signatures: their arithmetic, drawing data, texts and archives. A key is a
 * count of fifths from -6 to 6, negative for flats, plus a minor flag that transposing keeps and
 * the XML leaves out. Both types take a version in serialize. For the key it matters only when
 * loading; for the time signature -1 means standalone and adds a version word of its own. Refused
 * records must leave the target as it was.
 */
#include "analysis/model/MusicKey.h"

#include "analysis/model/MusicClef.h"
#include "analysis/model/TimeSignature.h"
#include "ArchiveTestUtil.h"

#include <gtest/gtest.h>
#include <tinyxml2.h>

using namespace archive_test;

namespace {

TEST(MusicKeyTest, Transpose) {
  struct Case {
    int from, semitones, to;
  };
  // Each semitone adds 7 fifths, taken modulo 12 back into -6..6: 0 + 7 becomes -5. Six sharps and
  // six flats are the same place, so the sign before the move decides: -1 + 7 = 6 ends as -6,
  // while 3 - 21 = -18 ends as 6.
  const Case cases[] = {
      {0, 1, -5},  // C -> Db
      {0, 6, 6},   // C -> F#: the key was not negative
      {-1, 6, 5},  // F -> B
      {-1, 1, -6}, // F -> Gb: the key was negative
      {0, 2, 2},   {0, 12, 0}, {0, -1, 5}, {3, -3, 6}, {6, 0, 6}, {-6, 0, -6},
      {0, -6, 6},  {-2, 4, 2},
  };
  for (const Case& c : cases) {
    CMusicKey key(c.from, 1);
    key.transpose(c.semitones);
    EXPECT_EQ(key.fifths, c.to) << c.from << " by " << c.semitones;
    EXPECT_EQ(key.minor, 1);
  }
}

TEST(MusicKeyTest, StepAlterations) {
  struct Case {
    int fifths;
    std::vector<int> want;
  };
  // Indexes run from C to B, so two sharps raise 0 and 3 (C and F), and three flats lower 2, 5 and
  // 6 (E, A and B).
  const Case cases[] = {
      {0, {0, 0, 0, 0, 0, 0, 0}},       {2, {1, 0, 0, 1, 0, 0, 0}},
      {-3, {0, 0, -1, 0, 0, -1, -1}},   {6, {1, 1, 1, 1, 1, 1, 0}},
      {-6, {-1, -1, -1, 0, -1, -1, -1}}, {1, {0, 0, 0, 1, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    // The wrong size and values must be replaced by seven fresh entries.
    std::vector<int> alter{9, 9};
    CMusicKey(c.fifths, 0).getStepAlterations(alter);
    EXPECT_EQ(alter, c.want) << c.fifths;
  }
}

TEST(MusicKeyTest, Names) {
  EXPECT_EQ(CMusicKey::getKeyName(-6), "Ges-Dur / es-Moll (6b)");
  EXPECT_EQ(CMusicKey::getKeyName(0), "C-Dur / a-Moll (kein Vorz.)");
  EXPECT_EQ(CMusicKey::getKeyName(3), "A-Dur / fis-Moll (3#)");
  EXPECT_EQ(CMusicKey::getKeyName(6), "Fis-Dur / dis-Moll (6#)");
}

TEST(MusicKeyDeathTest, InvalidKeyNameEndsTheProgram) {
  EXPECT_EXIT(CMusicKey::getKeyName(7), testing::ExitedWithCode(1),
              "CMusicKey::getKeyName : Invalid key");
}

TEST(MusicKeyTest, DrawInfo) {
  char acc = 'x';
  std::vector<int> pos{1, 2, 3};
  CMusicKey(0, 0).getDrawInfo(CMusicClef(CMusicClef::treble, 0), acc, pos);
  EXPECT_EQ(acc, 0);
  EXPECT_TRUE(pos.empty());
  CMusicKey(-3, 0).getDrawInfo(CMusicClef(CMusicClef::bass, 0), acc, pos);
  EXPECT_EQ(acc, 'Q');
  // Positions come in the order the flats are added, B, E, A: in the bass clef those are steps 52,
  // 55 and 51, counted from 54.
  EXPECT_EQ(pos, (std::vector<int>{-2, 1, -3}));
  CMusicKey(6, 0).getDrawInfo(CMusicClef(CMusicClef::tenor, 1), acc, pos);
  EXPECT_EQ(acc, 'S');
  // Sharps are added in the order F, C, G, D, A, E. Tenor with shift 1 has step 65 on the middle
  // line, so F at 63 gives -2.
  EXPECT_EQ(pos, (std::vector<int>{-2, 2, -1, 3, 0, 4}));
  CMusicKey(2, 0).getDrawInfo(CMusicClef(CMusicClef::alto, 0), acc, pos);
  EXPECT_EQ(pos, (std::vector<int>{3, 0}));
}

TEST(MusicKeyTest, QntXMLWritesFifthsOnly) {
  tinyxml2::XMLDocument doc;
  tinyxml2::XMLElement* e = CMusicKey(-2, 1).toQntXML(doc);
  doc.InsertEndChild(e);
  tinyxml2::XMLPrinter printer(nullptr, true);
  doc.Print(&printer);
  EXPECT_STREQ(printer.CStr(), "<keySign fifths=\"-2\"/>");
}

TEST(MusicKeyTest, ArchiveByVersion) {
  const CMusicKey key(-4, 1);
  const Bytes v71 = store([&](CArchive& ar) { CMusicKey(key).serialize(ar, 71); });
  EXPECT_EQ(v71, ByteWriter().i32(-4).i32(1).get());
  CMusicKey back;
  EXPECT_TRUE(load(v71, [&](CArchive& ar) { back.serialize(ar, 71); }));
  EXPECT_EQ(back, key);

  // The version gates loading only: a key is always stored whole.
  EXPECT_EQ(store([&](CArchive& ar) { CMusicKey(key).serialize(ar, 62); }), v71);

  // Before version 63 there is no minor flag.
  CMusicKey old(0, 1);
  EXPECT_TRUE(load(ByteWriter().i32(3).get(), [&](CArchive& ar) { old.serialize(ar, 62); }));
  EXPECT_EQ(old, CMusicKey(3, 0));
}

TEST(MusicKeyTest, DamagedKeyIsRefused) {
  const Bytes bad[] = {ByteWriter().i32(7).i32(0).get(), ByteWriter().i32(-7).i32(0).get(),
                       ByteWriter().i32(0).i32(2).get(), ByteWriter().i32(0).i32(-1).get()};
  for (const Bytes& b : bad) {
    CMusicKey key(1, 0);
    EXPECT_THROW(load(b, [&](CArchive& ar) { key.serialize(ar, 71); }), CArchiveException);
    EXPECT_EQ(key, CMusicKey(1, 0));
  }
  // A four-byte prefix already holds valid fifths of 1, yet the target must keep its 2.
  expectEveryPrefixRefused(ByteWriter().i32(1).i32(0).get(), CMusicKey(2, 1),
                           [](CArchive& ar, CMusicKey& k) { k.serialize(ar, 71); });
}

TEST(TimeSignatureTest, BarLengthAndText) {
  CTimeSignature ts;
  EXPECT_EQ(ts.getText(), "4/4");
  ts.numerator = 6;
  ts.denominator = 8;
  // As a length 6/8 equals 3/4, but the text keeps the numbers as they were set.
  EXPECT_EQ(ts.getBarLength(), CFraction(3, 4));
  EXPECT_EQ(ts.getQntXMLText(), "6/8");
}

TEST(TimeSignatureTest, StandaloneAndEmbeddedArchives) {
  CTimeSignature ts;
  ts.numerator = 3;
  const Bytes standalone = store([&](CArchive& ar) { ts.serialize(ar, -1); });
  EXPECT_EQ(standalone, ByteWriter().i32(1).i32(3).i32(4).get());
  const Bytes embedded = store([&](CArchive& ar) { ts.serialize(ar, 71); });
  EXPECT_EQ(embedded, ByteWriter().i32(3).i32(4).get());

  // The standalone version word is read and not checked.
  CTimeSignature back;
  EXPECT_TRUE(load(ByteWriter().i32(99).i32(5).i32(8).get(),
                   [&](CArchive& ar) { back.serialize(ar, -1); }));
  EXPECT_EQ(back.numerator, 5);
  EXPECT_EQ(back.denominator, 8);

  expectEveryPrefixRefused(standalone, CTimeSignature(),
                           [](CArchive& ar, CTimeSignature& t) { t.serialize(ar, -1); });
}

TEST(TimeSignatureTest, EmptyBarOrBeatIsRefused) {
  // Besides zero and negative values, the loader refuses a numerator of 33, a denominator that is
  // no power of two (6) and one that is too large (128).
  const Bytes bad[] = {ByteWriter().i32(0).i32(4).get(),  ByteWriter().i32(3).i32(0).get(),
                       ByteWriter().i32(3).i32(-4).get(), ByteWriter().i32(33).i32(4).get(),
                       ByteWriter().i32(3).i32(6).get(),  ByteWriter().i32(3).i32(128).get()};
  for (const Bytes& b : bad) {
    CTimeSignature ts;
    EXPECT_THROW(load(b, [&](CArchive& ar) { ts.serialize(ar, 71); }), CArchiveException);
    EXPECT_EQ(ts, CTimeSignature());
  }
}

}  // namespace
