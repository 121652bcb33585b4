/*
 * Tests how a clef maps staff steps to staff positions and back, and how it is drawn, named,
 * written as XML text and archived. A clef is a type and an octave shift of -1, 0 or 1; position 0
 * is the middle line, and a shift moves the mapping by seven steps. The archive tests also check
 * that a refused record leaves the target clef untouched.
 */
#include "analysis/model/MusicClef.h"

#include "ArchiveTestUtil.h"

#include <gtest/gtest.h>

using namespace archive_test;

namespace {

TEST(MusicClefTest, StaffPositionsAndTheirInverse) {
  struct Case {
    int type, shift, step, pos;
  };
  // The position is the step minus the step on the middle line, minus 7 per octave shift: bass
  // with shift -1 gives 60 - 54 + 7 = 13.
  const Case cases[] = {
      {CMusicClef::treble, 0, 60, -6}, {CMusicClef::bass, 0, 60, 6},
      {CMusicClef::treble, 1, 67, -6}, {CMusicClef::alto, 0, 60, 0},
      {CMusicClef::tenor, 0, 58, 0},   {CMusicClef::treble, 0, 66, 0},
      {CMusicClef::bass, -1, 60, 13},  {CMusicClef::bass, 0, 54, 0},
  };
  for (const Case& c : cases) {
    const CMusicClef clef(c.type, c.shift);
    SCOPED_TRACE(testing::Message() << "type " << c.type << " shift " << c.shift);
    EXPECT_EQ(clef.getStaffPos(c.step), c.pos);
    EXPECT_EQ(clef.getStepOfStaffPos(c.pos), c.step);
  }
}

TEST(MusicClefTest, DrawInfo) {
  struct Case {
    int type, shift;
    char clefChar;
    int clefPos;
    char octChar;
    int octPos;
  };
  const Case cases[] = {
      {0, 0, 'A', -2, 0, 0},   {1, 0, 'C', 0, 0, 0},    {2, 0, 'C', 2, 0, 0},
      {3, 0, 'E', 2, 0, 0},    {0, -1, 'A', -2, 'H', -11}, {1, -1, 'C', 0, 'H', -8},
      {2, -1, 'C', 2, 'H', -6}, {3, -1, 'E', 2, 'H', -6},  {0, 1, 'A', -2, 'H', 8},
      {1, 1, 'C', 0, 'H', 5},   {2, 1, 'C', 2, 'H', 7},    {3, 1, 'E', 2, 'H', 5},
  };
  for (const Case& c : cases) {
    // With shift 0 the octave sign must be written as 0, not left alone; 'x' and 99 match no
    // expected value.
    char cc = 'x', oc = 'x';
    int cp = 99, op = 99;
    CMusicClef(c.type, c.shift).getDrawInfo(cc, cp, oc, op);
    EXPECT_EQ(cc, c.clefChar);
    EXPECT_EQ(cp, c.clefPos);
    EXPECT_EQ(oc, c.octChar);
    EXPECT_EQ(op, c.octPos);
  }
}

TEST(MusicClefTest, Names) {
  EXPECT_EQ(CMusicClef::getTypeName(0), "Violinschlüssel");
  EXPECT_EQ(CMusicClef::getTypeName(3), "Bassschlüssel");
  EXPECT_EQ(CMusicClef::getOctName(-1), "bassa (nach unten)");
  EXPECT_EQ(CMusicClef::getOctName(0), "keine");
  EXPECT_EQ(CMusicClef::getOctName(1), "alta (nach oben)");
}

TEST(MusicClefDeathTest, InvalidNamesEndTheProgram) {
  EXPECT_EXIT(CMusicClef::getTypeName(4), testing::ExitedWithCode(1),
              "CMusicClef::getTypeName : Invalid type");
  EXPECT_EXIT(CMusicClef::getOctName(2), testing::ExitedWithCode(1),
              "CMusicClef::getOctName : Invalid oct value");
}

TEST(MusicClefTest, QntXMLText) {
  EXPECT_EQ(CMusicClef(3, -1).toQntXML(), "F4-");
  EXPECT_EQ(CMusicClef(0, 1).toQntXML(), "G2+");
  EXPECT_EQ(CMusicClef(1, 1).toQntXML(), "C3+");
  EXPECT_EQ(CMusicClef(2, -1).toQntXML(), "C4-");
  EXPECT_EQ(CMusicClef(0, 0).toQntXML(), "treble");
  EXPECT_EQ(CMusicClef(2, 0).toQntXML(), "tenor");
  // Unlike the name functions, this yields an empty string for an unknown type instead of ending
  // the program.
  EXPECT_EQ(CMusicClef(7, 0).toQntXML(), "");
}

TEST(MusicClefTest, Archive) {
  const CMusicClef clef(CMusicClef::bass, -1);
  // serialize also loads and so is not const; a temporary copy lets the const clef be stored.
  const Bytes bytes = store([&](CArchive& ar) { CMusicClef(clef).serialize(ar); });
  EXPECT_EQ(bytes, ByteWriter().i32(1).i32(3).i32(-1).get());
  CMusicClef back;
  EXPECT_TRUE(load(bytes, [&](CArchive& ar) { back.serialize(ar); }));
  EXPECT_EQ(back, clef);
  // The target differs from the stored clef in both fields, so a partly applied load would show.
  expectEveryPrefixRefused(bytes, CMusicClef(1, 1),
                           [](CArchive& ar, CMusicClef& c) { c.serialize(ar); });
}

TEST(MusicClefTest, DamagedClefIsRefused) {
  // Two types outside 0..3 and a shift above 1, each behind a valid version word.
  const Bytes bad[] = {ByteWriter().i32(1).i32(4).i32(0).get(),
                       ByteWriter().i32(1).i32(-1).i32(0).get(),
                       ByteWriter().i32(1).i32(0).i32(2).get()};
  for (const Bytes& b : bad) {
    CMusicClef clef(2, 1);
    EXPECT_THROW(load(b, [&](CArchive& ar) { clef.serialize(ar); }), CArchiveException);
    EXPECT_EQ(clef, CMusicClef(2, 1));
  }
}

}  // namespace
