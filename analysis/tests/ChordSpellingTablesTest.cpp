#include "analysis/ChordSpellingTables.h"

#include "analysis/ChordTypes.h"
#include "analysis/model/MusicKey.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

constexpr int kStepSemitones[7] = {0, 2, 4, 5, 7, 9, 11};

TEST(ChordSpellingTablesTest, SpellingsUnderChordsInKeys) {
  enum { power = 1, maj = 2, min = 3, dom7 = 8, dim7 = 10 };
  struct Case {
    int fifths, type, root, pc;
    int role, step, alter;
  };
  const Case cases[] = {
      {0, dom7, 7, 6, 1, 3, 1},    // F# under G7
      {0, dom7, 7, 8, 1, 4, 1},    // G# under G7: the raised root
      {0, min, 0, 8, -1, 5, -1},   // Ab under C minor
      {0, maj, 0, 1, 1, 0, 1},     // C# under C major
      {0, min, 0, 1, -1, 1, -1},   // Db under C minor
      {0, maj, 1, 1, -1, 1, -1},   // root of Db major
      {0, min, 1, 1, 1, 0, 1},     // root of C# minor
      {0, maj, 3, 3, -1, 2, -1},   // root of Eb major
      {0, min, 3, 3, 1, 1, 1},     // root of D# minor (fifths 0 is not sharp)
      {0, dim7, 11, 5, 0, 3, 0},   // F under B dim7
      {0, maj, 6, 6, 1, 3, 1},     // tritone major chord in C: F#
      {1, maj, 6, 6, 0, 3, 1},     // F# is a scale tone of G major
      {1, maj, 1, 1, -1, 1, -1},   // G major: major chord on Db
      {1, min, 1, 1, 1, 0, 1},     // G major: minor chord on C#
      {1, maj, 1, 8, -1, 5, -1},   // Ab, the fifth of Db major
      {-1, maj, 10, 10, 0, 6, -1}, // F major: Bb is the key's own
      {6, maj, 6, 6, 0, 3, 1},     // F# major: F#
      {-6, maj, 6, 6, 0, 4, -1},   // Gb major: Gb
      {2, min, 3, 3, 1, 1, 1},     // D major: minor chord on D#
      {0, power, 5, 8, -1, 5, -1}, // power chords spell like major ones
  };
  const CChordSpellingTables& t = CChordSpellingTables::instance();
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "fifths " << c.fifths << " type " << c.type << " root "
                                    << c.root << " pc " << c.pc);
    EXPECT_EQ(t.role(c.fifths, c.type, c.root, c.pc), c.role);
    EXPECT_EQ(t.step(c.fifths, c.type, c.root, c.pc), c.step);
    EXPECT_EQ(t.alteration(c.fifths, c.type, c.root, c.pc), c.alter);
  }
}

// Every entry sounds its pitch class with at most one accidental, and scale
// tones of the key's major scale keep the signature's spelling under every
// chord.
TEST(ChordSpellingTablesTest, EveryEntrySoundsItsPitchClass) {
  const CChordSpellingTables& t = CChordSpellingTables::instance();
  std::vector<int> keyAlter;
  for (int f = -6; f <= 6; ++f) {
    CMusicKey(f, 0).getStepAlterations(keyAlter);
    const int tonic = ((7 * f) % 12 + 12) % 12;
    for (int type = 0; type < chordTypeCount; ++type)
      for (int root = 0; root < 12; ++root)
        for (int pc = 0; pc < 12; ++pc) {
          SCOPED_TRACE(testing::Message() << "fifths " << f << " type " << type << " root "
                                          << root << " pc " << pc);
          const int step = t.step(f, type, root, pc);
          const int alter = t.alteration(f, type, root, pc);
          const int role = t.role(f, type, root, pc);
          ASSERT_GE(step, 0);
          ASSERT_LE(step, 6);
          ASSERT_LE(std::abs(alter), 1);
          ASSERT_EQ(((kStepSemitones[step] + alter) % 12 + 12) % 12, pc);
          const int degree = ((pc - tonic) % 12 + 12) % 12;
          const bool scaleTone = degree == 0 || degree == 2 || degree == 4 || degree == 5 ||
                                 degree == 7 || degree == 9 || degree == 11;
          ASSERT_EQ(role == 0, scaleTone);
          if (scaleTone) {
            ASSERT_EQ(alter, keyAlter[step]);
          }
        }
  }
}

TEST(ChordSpellingTablesTest, RootSpellingRelativeToTheTonic) {
  std::vector<int> offsets, alter;
  getChordRootSpelling(2, 0, offsets, alter);
  EXPECT_EQ(offsets, (std::vector<int>{0, 1, 1, 2, 2, 3, 3, 4, 5, 5, 6, 6}));
  EXPECT_EQ(alter, (std::vector<int>{0, -1, 0, -1, 0, 0, 1, 0, -1, 0, -1, 0}));
  getChordRootSpelling(8, 3, offsets, alter);
  EXPECT_EQ(offsets[6], 4);
  EXPECT_EQ(alter[6], -1);
  getChordRootSpelling(9, -2, offsets, alter);
  EXPECT_EQ(offsets, (std::vector<int>{0, 0, 1, 1, 2, 3, 3, 4, 4, 5, 6, 6}));
  EXPECT_EQ(alter, (std::vector<int>{0, 1, 0, 1, 0, 0, 1, 0, 1, 0, -1, 0}));
  getChordRootSpelling(3, 1, offsets, alter);
  EXPECT_EQ(offsets[3], 2);
  EXPECT_EQ(alter[3], -1);

  const int minorSet[5] = {0, 0, 1, 0, 0}, otherSet[5] = {1, 0, 1, 1, 0};
  for (int type = 0; type < chordTypeCount; ++type) {
    const CAlterationSet set = getChordAlterationSet(type);
    const int* want = isMinorChordType(type) ? minorSet : otherSet;
    for (int i = 0; i < 5; ++i) EXPECT_EQ(set.flags[i], want[i]) << type << " " << i;
  }
}

}  // namespace
