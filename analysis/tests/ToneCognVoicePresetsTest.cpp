/*
 * Checks the voice presets against tables written out by hand, one per voice type: melody (0),
 * accompaniment (1) and bass (2). A row's position is the preset number, so the rows must stay in
 * the order of the numbering. Each loop applies preset p to a voice and compares type, name, pitch
 * area, sound and pattern settings with row p. The last test checks that the menu groups cover the
 * numbering without gaps and that invalid numbers are refused.
 */
#include "analysis/ToneCognVoice.h"

#include <gtest/gtest.h>

namespace {

CTimeSignature ts(int n, int d) {
  CTimeSignature t;
  t.numerator = n;
  t.denominator = d;
  return t;
}

using Tones = std::vector<int32_t>;

TEST(ToneCognVoicePresetsTest, MelodyPresets) {
  struct Case {
    const char* menu;
    const char* name;
    int a, b, c, d;
    CMusicClef clef;
    int singing, high, instr;
  };
  const Case cases[] = {
      {"Gesang, Frau (Sopran)", "Gesang", 60, 63, 78, 81, {0, 0}, 1, 0, 56},
      {"Gesang, Frau (Alt)", "Gesang", 55, 58, 73, 76, {0, 0}, 1, 0, 56},
      {"Gesang, Mann (Tenor)", "Gesang", 48, 51, 66, 69, {0, -1}, 1, 0, 56},
      {"Gesang, Mann (Bass)", "Gesang", 40, 43, 61, 64, {3, 0}, 1, 0, 56},
      {"instrumentale Melodie", "Melodie", 60, 63, 81, 84, {0, 0}, 0, 1, 73},
  };
  for (int p = 0; p < 5; ++p) {
    const Case& c = cases[p];
    SCOPED_TRACE(c.menu);
    EXPECT_EQ(CToneCognVoice::getPresetName(0, p), c.menu);
    CToneCognVoice v;
    // Starting as a first bass voice shows that setPreset itself sets both the type and the first
    // flag; a new voice would already be of type 0.
    v.setType(2, 1, ts(4, 4));
    v.setPreset(0, 0, p, ts(3, 4));
    EXPECT_EQ(v.nType, 0);
    EXPECT_EQ(v.bFirst, 0);
    EXPECT_EQ(v.strName, c.name);
    const CPitchAreaConfig& pa = v._pitchArea();
    // The notation range of a melody must equal the outer limits of its pitch area, so lo is
    // compared with column a and hi with column d.
    EXPECT_EQ((std::vector<int>{pa.a, pa.b, pa.c, pa.d, pa.lo, pa.hi}),
              (std::vector<int>{c.a, c.b, c.c, c.d, c.a, c.d}));
    EXPECT_EQ(v._clef(), c.clef);
    EXPECT_EQ(v.melodySection.bPreferSinging, c.singing);
    EXPECT_EQ(v.melodySection.bPreferHigh, c.high);
    // The singing column serves twice: a preset that prefers singing also has bImproveUnclean set.
    EXPECT_EQ(v.melodySection.bImproveUnclean, c.singing);
    EXPECT_EQ(v._nInstr(), c.instr);
  }
  // The instrumental preset given to a first voice: the first flag follows the argument, and the
  // preset still sets bPreferHigh.
  CToneCognVoice first;
  first.setPreset(0, 1, 4, ts(4, 4));
  EXPECT_EQ(first.bFirst, 1);
  EXPECT_EQ(first.melodySection.bPreferHigh, 1);
}

TEST(ToneCognVoicePresetsTest, AccompanimentPresets) {
  // Types of the areas under 4/4, -1 for the areas' own direction check only.
  struct Case {
    const char* menu;
    const char* name;
    int lo, hi;
    // types and directions have one entry per rhythm area, so comparing them also checks the
    // number of areas: two, three or six under 4/4.
    std::vector<int> types;
    std::vector<int> directions;
    int groupStart;
    Tones special;  // empty: special tones inactive
    int vol, instr;
    CMusicClef clef;
    int barLine;
  };
  const CMusicClef G{0, 0}, G8{0, -1}, C{1, 0};
  const std::vector<int> pop2{3, 1, 3, 3, 1, 3}, pop3{3, 1, 3, 3, 1, 3}, split{1, 1, 1};
  const Case cases[] = {
      {"Klavier, rechts (einfach)", "Klavier, rechts", 60, 72, {3, 3}, {0, 0}, 1, {}, 80, 0, G, 1},
      {"Klavier, rechts (Pop 2)", "Klavier, rechts", 60, 72, pop2, {0, 0, 0, 0, 0, 0}, 1, {}, 80, 0, G, 1},
      {"Klavier, rechts (Pop 3)", "Klavier, rechts", 60, 72, pop3, {0, 0, 0, 0, 0, 0}, 1, {}, 80, 0, G, 1},
      {"Gitarre, langsam", "Gitarre", 55, 83, {3, 3}, {0, 1}, 1, {}, 80, 24, G, 0},
      {"Gitarre, schnell", "Gitarre", 55, 83, {3, 3}, {0, 0}, 1, {}, 60, 24, G, 0},
      {"E-Gitarre", "E-Gitarre", 60, 72, pop2, {0, 0, 0, 0, 0, 0}, 1, {}, 40, 30, G, 0},
      {"Harfe", "Harfe", 55, 84, {3, 3}, {0, 1}, 1, {}, 70, 46, G, 0},
      {"Violine 1, ohne Bewegung", "Violine 1", 60, 72, {1, 1}, {1, 1}, 1, {1, 0, 0, 0}, 50, 40, G, 1},
      {"Violine 1, mit Bewegung", "Violine 1", 60, 72, {3, 3}, {1, 1}, 1, {1, 1, 0, 0}, 50, 40, G, 1},
      {"Violine 2, ohne Bewegung", "Violine 2", 55, 72, {1, 1}, {1, 1}, 0, {0, 1, 0, 0}, 50, 40, G, 1},
      {"Violine 2, mit Bewegung", "Violine 2", 55, 72, {3, 3}, {1, 1}, 0, {0, 1, 1, 0}, 50, 40, G, 1},
      {"Viola, ohne Bewegung", "Viola", 48, 72, {1, 1}, {1, 1}, 0, {0, 0, 1, 0}, 50, 41, C, 1},
      {"Viola, mit Bewegung", "Viola", 48, 72, {3, 3}, {1, 1}, 0, {0, 0, 1, 1}, 50, 41, C, 1},
      {"Streicher", "Streicher", 60, 72, {1, 1}, {0, 0}, 1, {}, 50, 48, G, 0},
      {"Flöten (Stimmen 1/2)", "Flöten", 67, 79, split, {0, 0, 0}, 1, {1, 1, 0, 0}, 50, 73, G, 1},
      {"Oboen (Stimmen 3/4)", "Oboen", 60, 79, split, {0, 0, 0}, 0, {0, 0, 1, 1}, 50, 68, G, 0},
      {"Trompete (Stimme 1)", "Trompete", 60, 72, split, {0, 0, 0}, 1, {1, 0, 0, 0}, 80, 56, G, 1},
      {"Horn (Stimme 2)", "Horn", 55, 72, split, {0, 0, 0}, 0, {0, 1, 0, 0}, 80, 60, G, 1},
      {"Posaune (Stimme 3)", "Posaune", 48, 65, split, {0, 0, 0}, 0, {0, 0, 1, 0}, 80, 57, G8, 1},
      {"Bläser", "Bläser", 67, 79, split, {0, 0, 0}, 1, {}, 40, 73, G, 0},
      {"Sopran", "Sopran", 60, 72, split, {0, 0, 0}, 1, {1, 0, 0, 0}, 80, 52, G, 1},
      {"Alt", "Alt", 55, 72, split, {0, 0, 0}, 0, {0, 1, 0, 0}, 80, 52, G, 1},
      {"Tenor", "Tenor", 52, 65, split, {0, 0, 0}, 0, {0, 0, 1, 0}, 80, 52, G8, 1},
  };
  for (int p = 0; p < 23; ++p) {
    const Case& c = cases[p];
    SCOPED_TRACE(c.menu);
    EXPECT_EQ(CToneCognVoice::getPresetName(1, p), c.menu);
    CToneCognVoice v;
    v.setPreset(1, 0, p, ts(4, 4));
    EXPECT_EQ(v.nType, 1);
    EXPECT_EQ(v.bFirst, 0);
    EXPECT_EQ(v.strName, c.name);
    EXPECT_EQ(v._pitchArea().lo, c.lo);
    EXPECT_EQ(v._pitchArea().hi, c.hi);
    // While lo and hi differ from row to row, the lower limit a is 43 in all of them.
    EXPECT_EQ(v._pitchArea().a, 43);
    const CToneCognAccompParams& s = v.accompSection;
    std::vector<int> types, dirs;
    for (const CAccompPatternRecord& r : s.accompConfig.rhythmAreas) {
      types.push_back(r.type);
      dirs.push_back(r.brokenDirection);
      EXPECT_EQ(r.specialTonesActive, c.special.empty() ? 0 : 1);
      // An empty list in the row stands for two things: the special tones are switched off, and
      // the record still holds 1, 0, 0, 0 rather than an empty list.
      EXPECT_EQ(r.specialTones, c.special.empty() ? Tones({1, 0, 0, 0}) : c.special);
    }
    EXPECT_EQ(types, c.types);
    EXPECT_EQ(dirs, c.directions);
    EXPECT_EQ(s.bGroupStart, c.groupStart);
    EXPECT_EQ(s._nVol, c.vol);
    EXPECT_EQ(s._nInstr, c.instr);
    EXPECT_EQ(s._clef, c.clef);
    EXPECT_EQ(s._bBarLine, c.barLine);
    // Fields the rows never name keep the first-voice defaults.
    EXPECT_EQ(s._dThr, 0.0001);
    EXPECT_EQ(s.bNoSemitones, 1);
  }
  // A single rhythm area has no second record to turn.
  CToneCognVoice guitar;
  // Under 4/4 the directions of preset 3 are 0 and 1, the 1 belonging to the second area. 3/4
  // leaves a single area, which keeps 0. The size is asserted first because the check after it
  // reads element 0.
  guitar.setPreset(1, 1, 3, ts(3, 4));
  ASSERT_EQ(guitar.accompSection.accompConfig.rhythmAreas.size(), 1u);
  EXPECT_EQ(guitar.accompSection.accompConfig.rhythmAreas[0].brokenDirection, 0);
}

TEST(ToneCognVoicePresetsTest, BassPresets) {
  struct Case {
    const char* menu;
    const char* name;
    int lo, hi;
    std::vector<double> changes, attacks;
    int vol, instr;
  };
  // Bounds are beats counted from the start of the bar and include its end, so n spans need n + 1
  // values: half has the two spans 0 to 2 and 2 to 4.
  const std::vector<double> half{0, 2, 4}, whole{0, 4}, pop2{0, 1, 2, 3, 3.5, 3.75, 4},
      pop3{0, 1, 1.5, 2, 3, 3.5, 3.75, 4}, last{0, 2, 3, 4};
  const Case cases[] = {
      {"Klavier, links (einfach)", "Klavier, links", 36, 53, half, whole, 80, 0},
      {"Klavier, links (Pop 2)", "Klavier, links", 36, 53, half, pop2, 80, 0},
      {"Klavier, links (Pop 3)", "Klavier, links", 36, 53, half, pop3, 80, 0},
      {"Cello", "Cello", 36, 53, half, whole, 80, 42},
      {"Tuba", "Tuba", 36, 53, half, last, 80, 58},
      {"Schlagbass", "Schlagbass", 24, 53, half, pop3, 80, 36},
      {"Bass (Gesang)", "Bass", 43, 60, half, last, 110, 52},
  };
  for (int p = 0; p < 7; ++p) {
    const Case& c = cases[p];
    SCOPED_TRACE(c.menu);
    EXPECT_EQ(CToneCognVoice::getPresetName(2, p), c.menu);
    CToneCognVoice v;
    v.setPreset(2, 1, p, ts(4, 4));
    EXPECT_EQ(v.nType, 2);
    EXPECT_EQ(v.strName, c.name);
    EXPECT_EQ(v._pitchArea().lo, c.lo);
    EXPECT_EQ(v._pitchArea().hi, c.hi);
    EXPECT_EQ(v.bassSection.bassChanges.bounds, c.changes);
    EXPECT_EQ(v.bassSection.bassAttacks.bounds, c.attacks);
    EXPECT_EQ(v._nVol(), c.vol);
    EXPECT_EQ(v._nInstr(), c.instr);
    EXPECT_EQ(v._clef(), CMusicClef(3, 0));
  }
  // In 3/4 the change at the half bar vanishes: both lists become one span of three beats, where
  // 4/4 gives {0, 2, 4} and {0, 4}.
  CToneCognVoice cello;
  cello.setPreset(2, 1, 3, ts(3, 4));
  EXPECT_EQ(cello.bassSection.bassChanges.bounds, (std::vector<double>{0, 3}));
  EXPECT_EQ(cello.bassSection.bassAttacks.bounds, (std::vector<double>{0, 3}));
}

TEST(ToneCognVoicePresetsTest, MenuGroupsCoverEveryPreset) {
  for (int type = 0; type < 3; ++type) {
    // The 42s are leftovers that the call has to clear; if it only appended, first[0] would be 42
    // and fail the comparison with 0.
    std::vector<int> first{42}, last{42};
    CToneCognVoice::getPresetMenuGroups(type, first, last);
    ASSERT_EQ(first.size(), last.size());
    int next = 0;
    for (size_t g = 0; g < first.size(); ++g) {
      // Each group has to begin right after the one before, so a gap or an overlap shows here;
      // presets missing at the end show in the comparison after the loop.
      EXPECT_EQ(first[g], next) << type;
      next = last[g] + 1;
    }
    EXPECT_EQ(next, CToneCognVoice::getNumPresets(type));
  }
  std::vector<int> first, last;
  CToneCognVoice::getPresetMenuGroups(1, first, last);
  // The groups follow the table of accompaniment presets: 0 to 2 piano, 3 to 6 guitars and harp, 7
  // to 13 strings, 14 to 19 winds, 20 to 22 voices.
  EXPECT_EQ(first, (std::vector<int>{0, 3, 7, 14, 20}));
  EXPECT_EQ(last, (std::vector<int>{2, 6, 13, 19, 22}));
  first = {1};
  // An unknown type gives empty lists here, whereas getPresetName ends the program with exit code
  // 1.
  CToneCognVoice::getPresetMenuGroups(3, first, last);
  EXPECT_TRUE(first.empty());
  EXPECT_TRUE(last.empty());
  // 23 is one past the last accompaniment preset. EXPECT_EXIT runs the call in a child process, so
  // the test itself goes on.
  EXPECT_EXIT(CToneCognVoice::getPresetName(1, 23), testing::ExitedWithCode(1),
              "CToneCognVoice::getPresetName - Invalid type or preset value");
  EXPECT_EXIT(CToneCognVoice::getPresetName(3, 0), testing::ExitedWithCode(1),
              "CToneCognVoice::getPresetName - Invalid type or preset value");
}

}  // namespace
