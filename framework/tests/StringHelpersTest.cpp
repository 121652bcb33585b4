/*
 * Exercises string functions for joining, splitting, trimming, testing, numbering and repeating
 * text, and for moving raw characters through an archive. Where many inputs matter, a table of
 * cases runs through one loop. The archive tests work on an in-memory file, where the read
 * position carries over from one check to the next, so their order matters.
 */
#include "framework/StringHelpers.h"

#include "platform/Archive.h"

#include <gtest/gtest.h>

using Strings = std::vector<std::string>;

TEST(StringHelpersTest, JoinStrings) {
  EXPECT_EQ(joinStrings({}, ", ", "'", "'"), "");
  EXPECT_EQ(joinStrings({"a"}, ", ", "'", "'"), "'a'");
  EXPECT_EQ(joinStrings({"a", "b", "c"}, ", ", "<", ">"), "<a>, <b>, <c>");
  // With three arguments the quote comes second and the separator last; the longer form above
  // takes the separator first.
  EXPECT_EQ(joinStrings({"a", "b"}, "\"", ";"), "\"a\";\"b\"");
}

TEST(StringHelpersTest, IsBracketed) {
  EXPECT_TRUE(isBracketed("[Anderes]"));
  EXPECT_TRUE(isBracketed("[]"));
  EXPECT_FALSE(isBracketed("["));
  EXPECT_FALSE(isBracketed("]"));
  EXPECT_FALSE(isBracketed("[Anderes"));
  EXPECT_FALSE(isBracketed(" [Anderes]"));
  EXPECT_FALSE(isBracketed(""));
}

TEST(StringHelpersTest, TrimString) {
  // A null chars trims blanks, tabs and line ends. A given set replaces that default, so "x"
  // leaves the spaces around "a" alone.
  const struct {
    const char* in;
    const char* chars;
    const char* out;
  } cases[] = {
      {"  a b \t\r\n", nullptr, "a b"}, {" \t ", nullptr, ""}, {"", nullptr, ""},
      {"xxaxbxx", "x", "axb"},          {"-+a+-", "+-", "a"},   {"  a  ", "x", "  a  "},
      {"Größe  ", nullptr, "Größe"},
  };
  for (const auto& c : cases) {
    std::string s = c.in;
    trimString(s, c.chars);
    EXPECT_EQ(s, c.out) << '"' << c.in << '"';
  }
}

TEST(StringHelpersTest, SplitString) {
  // Separators at the end still yield empty pieces, so "a, b,," gives four, yet a blank input
  // gives none.
  const struct {
    const char* in;
    char sep;
    const char* trim;
    Strings out;
  } cases[] = {
      {"a, b,,", ',', nullptr, {"a", "b", "", ""}},
      {"", ',', nullptr, {}},
      {"   ", ',', nullptr, {}},
      {",", ',', nullptr, {"", ""}},
      {"single", ';', nullptr, {"single"}},
      {" x ; y ", ';', nullptr, {"x", "y"}},
      {"'a'|'b'", '|', "'", {"a", "b"}},
  };
  for (const auto& c : cases) {
    // The old entry must vanish even when the input yields no pieces.
    Strings out = {"stale"};
    splitString(c.in, c.sep, out, c.trim);
    EXPECT_EQ(out, c.out) << '"' << c.in << '"';
  }
}

TEST(StringHelpersTest, EndsWithIsExact) {
  EXPECT_TRUE(endsWith("song.wav", ".wav"));
  EXPECT_TRUE(endsWith("song.wav", ""));
  EXPECT_FALSE(endsWith("song.WAV", ".wav"));
  EXPECT_FALSE(endsWith("av", ".wav"));
}

TEST(StringHelpersTest, MakeUniqueName) {
  // The bounds first and last are inclusive indexes into existing, and -1, -1 compares the whole
  // list. Numbering begins at start, so a taken "Stimme" with start 5 becomes "Stimme 5".
  const struct {
    Strings existing;
    int start, first, last;
    bool always;
    const char* expected;
  } cases[] = {
      {{"Stimme", "Stimme 1"}, 1, -1, -1, false, "Stimme 2"},
      {{}, 1, -1, -1, false, "Stimme"},
      {{}, 1, -1, -1, true, "Stimme 1"},
      {{"Stimme 1"}, 1, -1, -1, true, "Stimme 2"},
      {{"Stimme"}, 5, -1, -1, false, "Stimme 5"},
      {{"stimme"}, 1, -1, -1, false, "Stimme"},  // case-sensitive
      // Only existing[1..1] is compared: "Stimme" at index 0 does not count.
      {{"Stimme", "Other"}, 1, 1, 1, false, "Stimme"},
      // An empty index range accepts the first candidate.
      {{"Stimme"}, 1, 0, -1, false, "Stimme"},
      // A range past the list's end compares what is there.
      {{"Stimme"}, 1, 0, 10, false, "Stimme 1"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(makeUniqueName("Stimme", c.existing, " ", c.start, c.first, c.last, c.always),
              c.expected);
}

TEST(StringHelpersTest, RepeatString) {
  EXPECT_EQ(repeatString("ab", 3), "ababab");
  EXPECT_EQ(repeatString("ab", 0), "");
  EXPECT_EQ(repeatString("ab", -2), "");
}

TEST(StringHelpersTest, RawCharsInArchiveAreCodePage1252) {
  CMemFile file;
  {
    CArchive ar(file, CArchive::store);
    // The two UTF-8 bytes of the umlaut are stored as the single byte 0xE4.
    writeCharsToArchive(ar, "QNT\xc3\xa4");  // "QNTä"
  }
  EXPECT_EQ(file.data(), (std::vector<uint8_t>{'Q', 'N', 'T', 0xE4}));
  file.seek(0);
  CArchive ar(file, CArchive::load);
  // Counts of zero or less consume nothing, so the read of 4 still starts at 'Q'.
  EXPECT_EQ(readCharsFromArchive(ar, 0), "");
  EXPECT_EQ(readCharsFromArchive(ar, -3), "");
  // The count is in stored bytes: 4 here, though the returned string has 5.
  EXPECT_EQ(readCharsFromArchive(ar, 4), "QNT\xc3\xa4");
}

TEST(StringHelpersTest, RawCharsPastTheEndThrowWithoutAllocating) {
  CMemFile file(std::vector<uint8_t>{'a', 'b'});
  CArchive ar(file, CArchive::load);
  EXPECT_THROW(readCharsFromArchive(ar, 0x7FFFFFFF), CArchiveException);
  EXPECT_THROW(readCharsFromArchive(ar, 3), CArchiveException);
  // The refused reads must leave the position unmoved, or these two bytes would be gone.
  EXPECT_EQ(readCharsFromArchive(ar, 2), "ab");
}
