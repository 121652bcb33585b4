/*
 * Tests pitches written as a staff step plus an alteration: conversion to and from MIDI, folding
 * into the staff range, limiting of accidentals, and the archive of the alteration set. Spelling a
 * MIDI pitch is a chain: the key yields alterations per step, the alteration set yields tables per
 * semitone, and setFromMidi combines both, so the tables must be built first.
 */
#include "analysis/model/MusicPitch.h"

#include "analysis/model/AlterationSet.h"
#include "analysis/model/MusicKey.h"
#include "ArchiveTestUtil.h"

#include <gtest/gtest.h>

using namespace archive_test;

namespace {

TEST(MusicPitchTest, FoldAndDiatonicStep) {
  // Steps are brought into 25..94 by whole octaves of seven: -10 needs five of them, -10 + 35 =
  // 25.
  const std::pair<int, int> folds[] = {{20, 27}, {100, 93}, {94, 94}, {25, 25},
                                       {24, 31}, {95, 88},  {60, 60}, {-10, 25}};
  for (auto [in, out] : folds) EXPECT_EQ(foldStaffStep(in), out) << in;
  const std::pair<int, int> classes[] = {{60, 0}, {61, 1}, {66, 6}, {67, 0}, {59, 6}, {53, 0}};
  for (auto [step, c] : classes) EXPECT_EQ(getDiatonicStep(step), c) << step;
}

TEST(MusicPitchTest, MidiPitch) {
  struct Case {
    int step, alter, midi;
  };
  const Case cases[] = {{60, 0, 60}, {59, 0, 59}, {66, -1, 70}, {67, 0, 72},
                        {53, 0, 48}, {52, 0, 47}, {61, 1, 63}, {62, -2, 62}};
  for (const Case& c : cases)
    EXPECT_EQ(CMusicPitch(c.step, c.alter).getMidiPitch(), c.midi) << c.step << "/" << c.alter;
}

TEST(MusicPitchTest, StepAlterTables) {
  CAlterationSet set;
  std::vector<int> steps, alters;
  set.getStepAlterTables(steps, alters);
  // The index is the semitone above the tonic. In the default set 1 is step 0 raised and 3 is step
  // 2 lowered; scale tones such as 4 have alteration 0 in each of the three sets.
  EXPECT_EQ(steps, (std::vector<int>{0, 0, 1, 2, 2, 3, 3, 4, 4, 5, 6, 6}));
  EXPECT_EQ(alters, (std::vector<int>{0, 1, 0, -1, 0, 0, 1, 0, 1, 0, -1, 0}));
  set.setAllLowered();
  set.getStepAlterTables(steps, alters);
  EXPECT_EQ(steps, (std::vector<int>{0, 1, 1, 2, 2, 3, 4, 4, 5, 5, 6, 6}));
  EXPECT_EQ(alters, (std::vector<int>{0, -1, 0, -1, 0, 0, -1, 0, -1, 0, -1, 0}));
  set.setAllRaised();
  set.getStepAlterTables(steps, alters);
  EXPECT_EQ(steps, (std::vector<int>{0, 0, 1, 1, 2, 3, 3, 4, 4, 5, 5, 6}));
  EXPECT_EQ(alters, (std::vector<int>{0, 1, 0, 1, 0, 0, 1, 0, 1, 0, 1, 0}));
}

struct SpellCase {
  int fifths;
  bool allLowered;
  int midi;
  int step, alter, unfolded;
};

TEST(MusicPitchTest, SpellingInAKey) {
  // The table index counts from the key's tonic: MIDI 66 in F major is one semitone above F, so
  // the first flag picks F raised (63, 1) or G lowered (64, -1). In D major it is four above D,
  // the plain third, and the signature supplies the sharp.
  const SpellCase cases[] = {
      {0, false, 61, 60, 1, 60},   // C#
      {0, false, 63, 62, -1, 62},  // Eb
      {0, true, 61, 61, -1, 61},   // Db
      {0, false, 60, 60, 0, 60},   {0, false, 59, 59, 0, 59},
      {2, false, 62, 61, 0, 61},   // D in D major
      {2, false, 66, 63, 1, 63},   // F# from the signature
      {-1, false, 70, 66, -1, 66}, // Bb in F major
      {-1, false, 66, 63, 1, 63},  // first flag raised: F# in F major
      {-1, true, 66, 64, -1, 64},  // lowered: Gb
      {0, false, 21, 37, 0, 37},   // A0
      {0, false, 120, 88, 0, 95},  // C9 folds down an octave
      {0, false, -1, 31, 0, 24},   // below the range: folds up an octave
  };
  for (const SpellCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "key " << c.fifths << " midi " << c.midi);
    const CMusicKey key(c.fifths, 0);
    std::vector<int> keyAlter, steps, alters;
    key.getStepAlterations(keyAlter);
    CAlterationSet set;
    if (c.allLowered) set.setAllLowered();
    set.getStepAlterTables(steps, alters);
    CMusicPitch p;
    int unfolded = 0;
    const int cls = p.setFromMidi(key, keyAlter, steps, alters, c.midi, &unfolded);
    EXPECT_EQ(p.step, c.step);
    EXPECT_EQ(p.alteration, c.alter);
    EXPECT_EQ(unfolded, c.unfolded);
    // Folding moves by sevens, so the class is the same for the folded and the unfolded step.
    EXPECT_EQ(cls, getDiatonicStep(c.step));
    // A folded pitch sounds an octave off, so the way back to MIDI is checked only for unfolded
    // ones.
    if (c.unfolded == c.step) {
      EXPECT_EQ(p.getMidiPitch(), c.midi);
    }
  }
}

TEST(MusicPitchTest, LimitAlteration) {
  struct Case {
    int step, alter, limit, wantStep, wantAlter;
  };
  const Case cases[] = {
      {60, 2, 1, 61, 0},    // C## -> D
      {60, 2, 2, 60, 2},    // within the limit
      {64, 1, 1, 64, 1},    // E#, allowed
      {62, -3, 2, 61, -1},  // E-bbb -> Db
      {60, -2, 1, 59, -1},  // Cbb -> Bb
      {66, 3, 2, 67, 2},    // B### -> C##
      {94, 3, 1, 89, 0},    // leaves the range, folded back
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.step << "/" << c.alter << " limit " << c.limit);
    CMusicPitch p(c.step, c.alter);
    const int sounding = p.getMidiPitch();
    if (c.limit == 1) p.limitAlteration1(); else p.limitAlteration2();
    EXPECT_EQ(p.step, c.wantStep);
    EXPECT_EQ(p.alteration, c.wantAlter);
    // The case at 94 is left out: 119 + 3 = 122 is a D at step 96, and folding it to 89 lowers the
    // sound by an octave.
    if (c.step < 90) {
      EXPECT_EQ(p.getMidiPitch(), sounding);
    }
  }
}

TEST(AlterationSetTest, Archive) {
  CAlterationSet set;
  const Bytes bytes = store([&](CArchive& ar) { set.serialize(ar); });
  // The words agree with the default table, from the lowest altered tone up: 1 where it raises (1,
  // 6, 8), 0 where it lowers (3, 10).
  EXPECT_EQ(bytes, ByteWriter().i32(1).i32(0).i32(1).i32(1).i32(0).get());
  CAlterationSet back;
  back.setAllRaised();
  EXPECT_TRUE(load(bytes, [&](CArchive& ar) { back.serialize(ar); }));
  EXPECT_EQ(back, set);

  CAlterationSet raised;
  raised.setAllRaised();
  expectEveryPrefixRefused(bytes, raised, [](CArchive& ar, CAlterationSet& s) { s.serialize(ar); });

  CAlterationSet damaged;
  // The third word, 2, is neither 0 nor 1.
  EXPECT_THROW(load(ByteWriter().i32(1).i32(0).i32(2).i32(1).i32(0).get(),
                    [&](CArchive& ar) { damaged.serialize(ar); }),
               CArchiveException);
  EXPECT_EQ(damaged, CAlterationSet());
}

}  // namespace
