#include "analysis/ChordRecog.h"

#include "analysis/PitchAreaConfig.h"

#include <gtest/gtest.h>

#include <optional>

namespace {

// Amplitude 1.0 at each pitch, the vector starting at MIDI 21.
std::vector<double> keysAt(std::initializer_list<int> pitches) {
  std::vector<double> a(88, 0.0);
  for (int p : pitches) a[p - 21] = 1.0;
  return a;
}

class ChordRecogTest : public testing::Test {
 protected:
  void SetUp() override { recog.init(); }

  std::optional<CChordSymbol> analyze(const std::vector<double>& amplitudes, int bass = -1) {
    CChordSymbol result(7, 7, 7);
    if (!recog.analyzeChord(21, amplitudes, area, area, bass, result)) {
      EXPECT_EQ(result, CChordSymbol(7, 7, 7));  // untouched
      return std::nullopt;
    }
    return result;
  }

  CChordRecog recog;
  CPitchAreaConfig area;
};

TEST_F(ChordRecogTest, Cases) {
  struct Case {
    std::vector<double> amplitudes;
    int bass;
    std::optional<CChordSymbol> want;
  };
  const Case cases[] = {
      {keysAt({60, 64, 67}), -1, CChordSymbol(2, 0, 0)},
      {keysAt({60, 64, 67}), 52, CChordSymbol(2, 0, 4)},  // first inversion
      {keysAt({60, 67}), -1, CChordSymbol(1, 0, 0)},      // 0.68 beats 2/3
      {keysAt({60}), -1, std::nullopt},                   // root alone is refused
      {keysAt({}), -1, std::nullopt},
      {keysAt({59, 62, 65, 68}), 55, CChordSymbol(10, 11, 7)},  // dim7 for G7
      {keysAt({59, 62, 65, 68}), -1, CChordSymbol(10, 2, 2)},   // earliest of four
      {keysAt({60, 64, 67, 69}), -1, CChordSymbol(6, 0, 0)},
      {keysAt({60, 64, 67, 69}), 57, CChordSymbol(9, 9, 9)},
      {keysAt({60, 64, 67, 69}), 48, CChordSymbol(6, 0, 0)},
      {keysAt({60, 64, 67}), 50, CChordSymbol(2, 0, 2)},  // a foreign bass stays
      // A at 21 weighs 0; counted, A major would come first.
      {keysAt({21, 61, 64, 68}), -1, CChordSymbol(3, 1, 1)},
      {keysAt({57, 61, 64, 68}), -1, CChordSymbol(2, 9, 9)},
      {keysAt({21, 108}), -1, std::nullopt},              // both edges weigh 0
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    const auto got = analyze(cases[i].amplitudes, cases[i].bass);
    EXPECT_EQ(got.has_value(), cases[i].want.has_value()) << i;
    if (got && cases[i].want) {
      EXPECT_EQ(*got, *cases[i].want) << i;
    }
  }
  // C E G: C major 1.0 against 0.9 for the four-tone chords holding all three.
  analyze(keysAt({60, 64, 67}));
  const auto& scores = recog.getScores();
  EXPECT_DOUBLE_EQ(scores[12 * 2 + 0], 1.0);
  EXPECT_DOUBLE_EQ(scores[12 * 6 + 0], 0.9);
  EXPECT_DOUBLE_EQ(scores[12 * 8 + 0], 0.9);
  EXPECT_DOUBLE_EQ(scores[12 * 9 + 9], 0.9);
  EXPECT_DOUBLE_EQ(scores[12 * 3 + 4], 2.0 / 3.0);
}

// Each template's own tones give the template itself, except where another
// template with the same tones comes first; with the root in the bass every
// template but the root alone is found as itself.
TEST_F(ChordRecogTest, EveryTemplateRecognisesItself) {
  for (const CChordSymbol& t : recog.getTemplates()) {
    SCOPED_TRACE(testing::Message() << "type " << t.type << " root " << t.root);
    std::vector<int> tones;
    t.getTones(tones);
    std::vector<double> amplitudes(88, 0.0);
    for (int pc : tones) amplitudes[60 + pc - 21] = 1.0;

    CChordSymbol want = t;
    switch (t.type) {
      case 0: want.type = -1; break;
      case 5: want = {4, (t.root + 5) % 12, 0}; break;   // sus4 = sus2 a fourth up
      case 9: want = {6, (t.root + 3) % 12, 0}; break;   // Am7 = C6
      case 10: want.root = t.root % 3; break;            // four equal dim7
      case 11: want.root = t.root % 4; break;            // three equal aug
    }
    want.bass = want.root;
    const auto got = analyze(amplitudes);
    if (t.type == 0) {
      EXPECT_FALSE(got.has_value());
      continue;
    }
    ASSERT_TRUE(got.has_value());
    EXPECT_EQ(*got, want);

    const auto withBass = analyze(amplitudes, 36 + t.root);
    ASSERT_TRUE(withBass.has_value());
    EXPECT_EQ(*withBass, t);
  }
}

TEST_F(ChordRecogTest, PitchAreasWeighEachPitch) {
  // Only one area covers the chord; the larger weight of the two counts.
  CPitchAreaConfig low, high;
  low.set(70, 72, 90, 92);
  high.set(40, 50, 80, 90);
  CChordSymbol result;
  // E and G at full weight, C at 48 on the ramp (weight 0.8).
  std::vector<double> a(40, 0.0);
  a[48 - 30] = 1.0;
  a[52 - 30] = 1.0;
  a[55 - 30] = 1.0;
  ASSERT_TRUE(recog.analyzeChord(30, a, low, high, -1, result));
  EXPECT_EQ(result, CChordSymbol(2, 0, 0));
  EXPECT_DOUBLE_EQ(recog.getScores()[12 * 2 + 0], (0.8 + 1 + 1) / 3.0);
  ASSERT_TRUE(recog.analyzeChord(30, a, high, low, -1, result));
  EXPECT_DOUBLE_EQ(recog.getScores()[12 * 2 + 0], (0.8 + 1 + 1) / 3.0);
  // Outside both areas nothing counts.
  EXPECT_FALSE(recog.analyzeChord(30, a, low, low, -1, result));
}

TEST(ChordRecogDeathTest, NotInitialised) {
  CChordRecog recog;
  CChordSymbol result;
  EXPECT_EXIT(recog.analyzeChord(21, std::vector<double>(88, 1.0), CPitchAreaConfig(),
                                 CPitchAreaConfig(), -1, result),
              testing::ExitedWithCode(1), "CChordRecog::analyzeChord - Not init");
}

}  // namespace
