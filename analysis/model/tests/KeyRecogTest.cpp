/*
 * Tests key descriptions and the ranking of keys by how well their scales fit a twelve-tone
 * profile. A CKeyInfo pairs a mode, 0 for major and 1 for minor, with a count of fifths, and
 * yields the tonic, weighted scale tones and a text. CKeyRecog needs init before analyzeKey, which
 * fills two parallel lists, best key first, with scores that follow from those scale tones.
 */
#include "analysis/model/KeyRecog.h"

#include <gtest/gtest.h>

namespace {

TEST(KeyInfoTest, TonicScaleAndConversions) {
  struct Case {
    int mode, fifths, tonic;
  };
  // The tonic is 7 * fifths modulo 12, plus 9 for minor: {1, -3} gives -21, so 3, and 3 + 9 = 12,
  // which is 0.
  const Case cases[] = {{0, 0, 0}, {1, 0, 9},  {0, 1, 7},  {1, -3, 0},
                        {0, -6, 6}, {0, 6, 6}, {1, 6, 3},  {1, -1, 2}};
  for (const Case& c : cases) EXPECT_EQ(CKeyInfo(c.mode, c.fifths).getTonic(), c.tonic);

  std::vector<int> tones;
  std::vector<double> weights;
  CKeyInfo(0, -1).getScaleTones(tones, &weights);
  EXPECT_EQ(tones, (std::vector<int>{5, 7, 9, 10, 0, 2, 4}));
  EXPECT_EQ(weights, std::vector<double>(7, 1.0));
  CKeyInfo(1, 0).getScaleTones(tones, &weights);
  EXPECT_EQ(tones, (std::vector<int>{9, 11, 0, 2, 4, 5, 7, 8}));
  // The minor list has eight tones: it carries both forms of the seventh, here 7 and 8, at 0.75
  // each.
  EXPECT_EQ(weights, (std::vector<double>{1, 1, 1, 1, 1, 1, 0.75, 0.75}));

  EXPECT_EQ(CKeyInfo(1, -3).toMusicKey(), CMusicKey(-3, 1));
  EXPECT_EQ(CKeyInfo(0, 4).toMusicKey(), CMusicKey(4, 0));
  CKeyInfo k;
  k.setFromMusicKey(CMusicKey(-2, 1));
  EXPECT_EQ(k, CKeyInfo(1, -2));
  k.setFromMusicKey(CMusicKey(5, 0));
  EXPECT_EQ(k, CKeyInfo(0, 5));
}

TEST(KeyInfoTest, Texts) {
  const std::pair<CKeyInfo, const char*> cases[] = {
      {{0, 1}, "G-Dur (1#)"},       {{1, -3}, "c-Moll (3b)"},   {{0, 0}, "C-Dur (kein Vorz.)"},
      {{0, -6}, "Ges-Dur (6b)"},    {{1, 6}, "dis-Moll (6#)"},  {{0, 5}, "H-Dur (5#)"},
      {{1, -5}, "b-Moll (5b)"},     {{2, 2}, " (2#)"},          {{-1, 0}, " (kein Vorz.)"},
  };
  for (const auto& [key, text] : cases) EXPECT_EQ(getKeyText(key), text);
}

TEST(KeyRecogTest, TemplatesAndInitOnce) {
  CKeyRecog recog;
  EXPECT_FALSE(recog.isInit());
  recog.init();
  // A second init must leave the 26 templates as they are; appending would give 52.
  recog.init();
  ASSERT_EQ(recog.getTemplates().size(), 26u);
  // Major keys come first, so a template's index is 13 * mode + fifths + 6, which gives 13 + 6 + 6
  // = 25 for the last.
  EXPECT_EQ(recog.getTemplates()[0], CKeyInfo(0, -6));
  EXPECT_EQ(recog.getTemplates()[12], CKeyInfo(0, 6));
  EXPECT_EQ(recog.getTemplates()[13], CKeyInfo(1, -6));
  EXPECT_EQ(recog.getTemplates()[25], CKeyInfo(1, 6));
}

TEST(KeyRecogTest, RanksKeysOfACMajorProfile) {
  CKeyRecog recog;
  recog.init();
  std::vector<CKeyInfo> keys{{1, 1}};
  std::vector<double> scores{9.0};
  const std::vector<double> cMajor{1, 0, 1, 0, 1, 1, 0, 1, 0, 1, 0, 1};
  ASSERT_TRUE(recog.analyzeKey(cMajor, 5, keys, scores));
  EXPECT_EQ(keys, (std::vector<CKeyInfo>{{0, 0}, {1, 0}, {0, -1}, {0, 1}, {1, -1}}));
  ASSERT_EQ(scores.size(), 5u);
  EXPECT_DOUBLE_EQ(scores[0], 1.0);
  // A score is the weighted sum over the scale divided by the profile's total, 7. A minor has six
  // tones at 1 and G at 0.75, so 6.75; F and G major tie at 6 and keep their template order.
  EXPECT_DOUBLE_EQ(scores[1], 6.75 / 7);
  EXPECT_DOUBLE_EQ(scores[2], 6.0 / 7);
  EXPECT_DOUBLE_EQ(scores[3], 6.0 / 7);
  EXPECT_DOUBLE_EQ(scores[4], 5.75 / 7);

  // More suggestions than keys with a score: the list stops early.
  const std::vector<double> onlyFSharp{0, 0, 0, 0, 0, 0, 2, 0, 0, 0, 0, 0};
  ASSERT_TRUE(recog.analyzeKey(onlyFSharp, 100, keys, scores));
  EXPECT_LT(keys.size(), 26u);
  EXPECT_EQ(keys.size(), scores.size());
  for (size_t i = 0; i < keys.size(); ++i) {
    std::vector<int> tones;
    keys[i].getScaleTones(tones);
    EXPECT_NE(std::find(tones.begin(), tones.end(), 6), tones.end());
    EXPECT_GT(scores[i], 0.0);
    EXPECT_LE(scores[i], 1.0);
  }

  // A silent profile ranks nothing: the call returns false and empties both lists.
  EXPECT_FALSE(recog.analyzeKey(std::vector<double>(12, 0.0), 3, keys, scores));
  EXPECT_TRUE(keys.empty());
  EXPECT_TRUE(scores.empty());
}

TEST(KeyRecogDeathTest, InvalidUse) {
  CKeyRecog recog;
  std::vector<CKeyInfo> keys;
  std::vector<double> scores;
  // The profile and count are valid, so the absent init is the one thing that can end the program
  // here.
  EXPECT_EXIT(recog.analyzeKey(std::vector<double>(12, 1.0), 1, keys, scores),
              testing::ExitedWithCode(1), "CKeyRecog::analyzeKey - Not init");
  recog.init();
  EXPECT_EXIT(recog.analyzeKey(std::vector<double>(11, 1.0), 1, keys, scores),
              testing::ExitedWithCode(1), "Invalid tone-ampl vector size");
  EXPECT_EXIT(recog.analyzeKey(std::vector<double>(12, 1.0), 0, keys, scores),
              testing::ExitedWithCode(1), "Invalid suggestion count");
}

}  // namespace
