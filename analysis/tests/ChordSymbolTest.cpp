/*
 * Pins down chord symbols built from a type, a root and a bass, and the layout and text measuring
 * that draw them. Pitch classes run from 0 for C to 11, types from 0 to 11, and type 12 appears as
 * a symbol without chord tones. The tests go from type names and tones through spelling and
 * archive bytes to pieces placed in a rectangle. Output arguments start with stale contents, so a
 * result that is appended to or left unwritten shows up.
 */
#include "analysis/ChordSymbol.h"

#include "analysis/TextMeasurer.h"
#include "analysis/model/tests/ArchiveTestUtil.h"

#include <gtest/gtest.h>

using namespace archive_test;

namespace {

TEST(ChordTypesTest, NamesAndMinorTypes) {
  EXPECT_EQ(getChordTypeName(0), "nur Grundton");
  EXPECT_EQ(getChordTypeName(6), "Dur mit großer Sext");
  EXPECT_EQ(getChordTypeName(11), "Übermäßiger Dreiklang mit 2 großen Terzen");
  const char* xmlNames[12] = {"base", "no3", "", "m", "sus2", "sus4",
                              "6",    "m 6", "7", "m 7", "dim7", "aug"};
  // The minor types are 3, 7 and 9, whose XML names are the ones that begin with "m".
  for (int t = 0; t < 12; ++t) {
    EXPECT_EQ(getChordTypeXMLName(t), xmlNames[t]);
    EXPECT_EQ(isMinorChordType(t), t == 3 || t == 7 || t == 9) << t;
  }
  // The two values just outside 0..11 must give empty names.
  for (int t : {-1, 12}) {
    EXPECT_EQ(getChordTypeName(t), "");
    EXPECT_EQ(getChordTypeXMLName(t), "");
  }
}

TEST(ChordSymbolTest, TonesAndWeights) {
  struct Case {
    CChordSymbol chord;
    std::vector<int> tones;
    double weight;
  };
  // Tones are listed upwards from the root, not sorted and not from the bass. Type 8 on root 7
  // adds 0, 4, 7 and 10, which wraps to 7, 11, 2, 5; type 10 on root 11 keeps 11 first although
  // its bass is 2. Each tone of a chord has the same weight, compared exactly.
  const Case cases[] = {
      {{8, 7, 7}, {7, 11, 2, 5}, 0.3},       {{0, 9, 9}, {9}, 0.341},
      {{11, 0, 0}, {0, 4, 8}, 1.0 / 3.0},    {{1, 10, 10}, {10, 5}, 0.34},
      {{10, 11, 2}, {11, 2, 5, 8}, 0.3},     {{7, 4, 4}, {4, 7, 11, 1}, 0.3},
  };
  for (const Case& c : cases) {
    std::vector<int> tones{99};
    std::vector<double> weights;
    c.chord.getTones(tones, &weights);
    EXPECT_EQ(tones, c.tones);
    EXPECT_EQ(weights, std::vector<double>(c.tones.size(), c.weight));
  }
  // Type 12 returns without touching either vector, unlike a real chord, which replaced the 99
  // above. A caller that reuses its vectors keeps the old contents here.
  std::vector<int> tones{1, 2};
  std::vector<double> weights{0.5};
  CChordSymbol(12, 0, 0).getTones(tones, &weights);
  EXPECT_EQ(tones, (std::vector<int>{1, 2}));
  EXPECT_EQ(weights, (std::vector<double>{0.5}));
}

TEST(ChordSymbolTest, PitchClassVector) {
  // Returns the positions that hold 1.0 and checks that the others hold 0.0. The vector starts as
  // three sevens, so the call has to resize it to 12 and clear it.
  auto ones = [](const CChordSymbol& c, bool withBass) {
    std::vector<double> v(3, 7.0);
    c.getPitchClassVector(withBass, v);
    std::vector<int> at;
    for (int i = 0; i < static_cast<int>(v.size()); ++i) {
      if (v[i] == 1.0) at.push_back(i);
      else EXPECT_EQ(v[i], 0.0);
    }
    EXPECT_EQ(v.size(), 12u);
    return at;
  };
  EXPECT_EQ(ones({2, 0, 7}, true), (std::vector<int>{0, 4, 7}));
  // D is no tone of C major, so it is set only when the bass is asked for. With type 12 below, the
  // bass is the one entry left.
  EXPECT_EQ(ones({2, 0, 2}, true), (std::vector<int>{0, 2, 4, 7}));
  EXPECT_EQ(ones({2, 0, 2}, false), (std::vector<int>{0, 4, 7}));
  EXPECT_EQ(ones({12, 0, 5}, true), (std::vector<int>{5}));
}

TEST(ChordSymbolTest, ScaleFitDominantRootAndTranspose) {
  // The argument is a pitch reduced to its interval above the root: 61 is 11 above D and does not
  // fit a major chord, while 60 is 10 above and does. Negative pitches wrap too, so -1 is pitch
  // class 11.
  EXPECT_EQ(CChordSymbol(2, 2, 2).fitsScale(61), 0);
  EXPECT_EQ(CChordSymbol(2, 2, 2).fitsScale(60), 1);
  EXPECT_EQ(CChordSymbol(10, 0, 0).fitsScale(-1), 1);  // interval 11
  EXPECT_EQ(CChordSymbol(0, 5, 5).fitsScale(6), 1);
  EXPECT_EQ(CChordSymbol(12, 0, 0).fitsScale(60), 0);

  // A type 10 chord stands for the dominant a major third below its root: 11 - 4 = 7, and 2 - 4
  // wraps to 10. The other types tested give -1.
  EXPECT_EQ(CChordSymbol(10, 11, 11).getImpliedDominantRoot(), 7);
  EXPECT_EQ(CChordSymbol(10, 2, 2).getImpliedDominantRoot(), 10);
  for (int t : {0, 2, 8, 9, 11}) EXPECT_EQ(CChordSymbol(t, 11, 11).getImpliedDominantRoot(), -1);

  CChordSymbol c(3, 0, 0);
  c.transpose(-1);
  EXPECT_EQ(c, CChordSymbol(3, 11, 11));
  // Root and bass wrap separately: 11 + 25 = 36 becomes 0 and 4 + 25 = 29 becomes 5. A shift by
  // whole octaves changes nothing.
  c = {2, 11, 4};
  c.transpose(25);
  EXPECT_EQ(c, CChordSymbol(2, 0, 5));
  c.transpose(-36);
  EXPECT_EQ(c, CChordSymbol(2, 0, 5));
}

TEST(ChordSymbolTest, Templates) {
  std::vector<CChordSymbol> templates(3);
  buildChordTemplates(templates);
  ASSERT_EQ(templates.size(), 144u);
  // The index is type * 12 + root, so 41 is type 3 on root 5. The bass equals the root, and type
  // 12 has no template.
  EXPECT_EQ(templates[41], CChordSymbol(3, 5, 5));
  for (int i = 0; i < 144; ++i) EXPECT_EQ(templates[i], CChordSymbol(i / 12, i % 12, i % 12));
}

TEST(ChordSymbolTest, Texts) {
  struct Case {
    CChordSymbol chord;
    bool english;
    int fifths;
    const char *root, *suffix, *bass;
  };
  // The minor sign belongs to the root text and the rest of the type to the suffix, so type 9 on A
  // gives "Am" and "7". With english false, pitch class 11 is "H" and 10 is "Hb". Pitch class 6
  // becomes F# with six sharps and Gb with six flats.
  const Case cases[] = {
      {{9, 9, 7}, true, 0, "Am", "7", "/G"},
      {{2, 10, 10}, false, -1, "Hb", "", ""},
      {{2, 10, 10}, true, -1, "Bb", "", ""},
      {{2, 11, 11}, false, 1, "H", "", ""},
      {{9, 3, 3}, true, 0, "D#m", "7", ""},   // minor on pc 3 in C
      {{7, 3, 3}, true, 2, "D#m", "6", ""},
      {{8, 3, 3}, true, 0, "Eb", "7", ""},
      {{2, 0, 4}, true, 0, "C", "", "/E"},
      {{2, 1, 8}, true, 0, "Db", "", "/Ab"},  // the bass spelled under the chord
      {{8, 7, 11}, false, 0, "G", "7", "/H"},
      {{1, 6, 6}, true, 0, "F#", "no3", ""},
      {{4, 2, 2}, true, 0, "D", "sus2", ""},
      {{5, 2, 2}, true, 0, "D", "sus4", ""},
      {{6, 0, 0}, true, 0, "C", "6", ""},
      {{10, 11, 7}, true, 0, "B", "dim7", "/G"},
      {{11, 8, 8}, true, 0, "Ab", "aug", ""},
      {{0, 6, 6}, true, 6, "F#", "", ""},
      {{2, 6, 6}, true, -6, "Gb", "", ""},
  };
  for (const Case& c : cases) {
    std::string root = "x", suffix = "x", bass = "x";
    c.chord.getTextParts(c.english, c.fifths, root, suffix, bass);
    EXPECT_EQ(root, c.root);
    EXPECT_EQ(suffix, c.suffix);
    EXPECT_EQ(bass, c.bass);
    EXPECT_EQ(c.chord.getText(c.english, c.fifths, true), std::string(c.root) + c.suffix + c.bass);
    EXPECT_EQ(c.chord.getText(c.english, c.fifths, false), std::string(c.root) + c.suffix);
  }
  // Role and spelling come from the tables for this chord.
  const CChordSymbol g7(8, 7, 7);
  int step = -1, alter = -9;
  // Steps count from C as 0, so step 3 with alteration 1 is F sharp.
  g7.getSpelling(0, 66, step, alter);
  EXPECT_EQ(step, 3);
  EXPECT_EQ(alter, 1);
  // 6 - 24 is -18, which has to wrap to pitch class 6 and not index a table below its start.
  EXPECT_EQ(g7.getToneRole(0, 6 - 24), 1);
  EXPECT_EQ(g7.getToneRole(0, 67), 0);
}

TEST(ChordSymbolTest, Archive) {
  const CChordSymbol chord(9, 4, 7);
  CChordSymbol copy = chord;
  const Bytes bytes = store([&](CArchive& ar) { copy.serialize(ar); });
  // The layout is four 32-bit integers: version, type, root, bass.
  EXPECT_EQ(bytes, ByteWriter().i32(1).i32(9).i32(4).i32(7).get());
  CChordSymbol back;
  EXPECT_TRUE(load(bytes, [&](CArchive& ar) { back.serialize(ar); }));
  EXPECT_EQ(back, chord);

  // Another version reads as version 1.
  back = {};
  EXPECT_TRUE(load(ByteWriter().i32(7).i32(10).i32(11).i32(2).get(),
                   [&](CArchive& ar) { back.serialize(ar); }));
  EXPECT_EQ(back, CChordSymbol(10, 11, 2));

  expectEveryPrefixRefused(bytes, CChordSymbol(0, 1, 2),
                           [](CArchive& ar, CChordSymbol& c) { c.serialize(ar); });
  // Type 12 can be constructed but not loaded. The target must keep its old values when loading
  // throws, so the values have to be checked before they are stored.
  for (const Bytes& bad : {ByteWriter().i32(1).i32(12).i32(0).i32(0).get(),
                           ByteWriter().i32(1).i32(-1).i32(0).i32(0).get(),
                           ByteWriter().i32(1).i32(2).i32(12).i32(0).get(),
                           ByteWriter().i32(1).i32(2).i32(0).i32(-5).get()}) {
    CChordSymbol target(3, 3, 3);
    EXPECT_THROW(load(bad, [&](CArchive& ar) { target.serialize(ar); }), CArchiveException);
    EXPECT_EQ(target, CChordSymbol(3, 3, 3));
  }
}

TEST(ChordSymbolTest, LayoutWithFixedWidths) {
  const CFixedWidthMeasurer measurer(50);
  // Height 20: main font 18 (9 px a character), small font 14 (7 px).
  const CRect r(10, 5, 200, 25);
  // "Am" takes 2 * 9 px, so the suffix starts at 10 + 18 = 28, and its 7 px put the bass at 35.
  // Each rectangle still reaches to the right edge at 200.
  auto pieces = layoutChordSymbol({9, 9, 7}, r, true, 0, true, measurer);
  ASSERT_EQ(pieces.size(), 3u);
  EXPECT_EQ(pieces[0].text, "Am");
  EXPECT_EQ(pieces[0].fontHeight, 18);
  EXPECT_FALSE(pieces[0].raised);
  EXPECT_EQ(pieces[0].rect, r);
  EXPECT_EQ(pieces[1].text, "7");
  EXPECT_EQ(pieces[1].fontHeight, 14);
  EXPECT_TRUE(pieces[1].raised);
  EXPECT_FALSE(pieces[1].bass);
  EXPECT_EQ(pieces[1].rect, CRect(28, 5, 200, 25));
  EXPECT_EQ(pieces[2].text, "/G");
  EXPECT_EQ(pieces[2].fontHeight, 18);
  EXPECT_TRUE(pieces[2].bass);
  EXPECT_EQ(pieces[2].rect, CRect(35, 5, 200, 25));

  EXPECT_EQ(layoutChordSymbol({9, 9, 7}, r, true, 0, false, measurer).size(), 2u);
  EXPECT_EQ(layoutChordSymbol({2, 0, 0}, r, true, 0, true, measurer).size(), 1u);
  // Room runs out: the root fills the rectangle, nothing follows.
  EXPECT_EQ(layoutChordSymbol({9, 9, 7}, CRect(0, 0, 18, 20), true, 0, true, measurer).size(), 1u);
  // A single free pixel is enough for the suffix to be placed, although it is 7 px wide; after it
  // there is no room for the bass.
  EXPECT_EQ(layoutChordSymbol({9, 9, 7}, CRect(0, 0, 19, 20), true, 0, true, measurer).size(), 2u);
  EXPECT_TRUE(layoutChordSymbol({2, 0, 0}, CRect(5, 5, 5, 20), true, 0, true, measurer).empty());
  EXPECT_TRUE(layoutChordSymbol({2, 0, 0}, CRect(5, 5, 9, 5), true, 0, true, measurer).empty());
}

TEST(TextMeasurerTest, FixedWidthAndInstalling) {
  const CFixedWidthMeasurer half(50);
  // A negative height counts by its size: 30 * 50 % * 3 characters = 45.
  EXPECT_EQ(half.textWidth("Arial", -30, 400, "Ebm"), 45);
  // 3.5 px a character gives 7 for two, so the width is not rounded for each character.
  EXPECT_EQ(half.textWidth("Arial", 7, 700, "ab"), 7);
  EXPECT_EQ(half.textWidth("Arial", 10, 700, "Ü-"), 10);  // code points, not bytes
  EXPECT_EQ(getTextMeasurer().textWidth("x", 10, 400, "abc"), 18);
  // The installed measurer is shared by later callers and half is a local, so nullptr has to bring
  // back the default before the test ends.
  setTextMeasurer(&half);
  EXPECT_EQ(getTextMeasurer().textWidth("x", 10, 400, "abc"), 15);
  setTextMeasurer(nullptr);
  EXPECT_EQ(getTextMeasurer().textWidth("x", 10, 400, "abc"), 18);
}

}  // namespace
