/*
 * Exercises CChordList::calc, which turns sample positions of chord symbols into entries lying on
 * a grid of beat fractions, and the queries and erase calls that use its result. Beats 100 samples
 * apart, four to a bar, make the expected numbers easy to work out by hand. A calc call comes
 * first, since the lookups and the erasing read the entries it leaves in the list. The last test
 * covers how a single chord symbol entry is stored and loaded.
 */
#include "analysis/ChordList.h"

#include "analysis/BeatList.h"
#include "analysis/model/TimeSignature.h"
#include "analysis/model/tests/ArchiveTestUtil.h"

#include <gtest/gtest.h>

#include <vector>

using namespace archive_test;

namespace {

const CTimeSignature k44{4, 4};

// Beats every 100 samples from `first` (one bar before sample 0 by default)
// to 1600.
CBeatList beatsEvery100(int first = -400) {
  CBeatList list;
  // i counts from 0 at any `first`, so the bar value starts at -1 there. With the default -400,
  // sample 0 is i = 4, the first beat of bar 0.
  for (int s = first, i = 0; s <= 1600; s += 100, ++i)
    list.beats.push_back({s, i % 4, 0, i / 4 - 1});
  return list;
}

// Root and bass both carry the index of the input position, so a test can tell from an entry's
// symbol which input it came from.
std::vector<CChordSymbolEntry> symbolsAt(const std::vector<int>& positions) {
  std::vector<CChordSymbolEntry> out;
  for (size_t i = 0; i < positions.size(); ++i)
    out.push_back({positions[i], CChordSymbol(2, int(i) % 12, int(i) % 12)});
  return out;
}

struct Expected {
  double start, end;
  int first, last, index;
};

TEST(ChordListTest, GridRoundingAndCutBack) {
  struct Case {
    const char* what;
    int firstBeat;
    std::vector<int> positions;
    std::vector<Expected> entries;
  };
  // Two steps per beat give a grid of 50 samples, or 0.125 bars. In the last case the end stays at
  // the bar line, 4.0 (sample 1200), and only the last sample is limited to 999.
  const Case cases[] = {
      {"alone until the bar line", -400, {0}, {{1.0, 2.0, 0, 399, 0}}},
      {"second cuts the first back", -400, {0, 250},
       {{1.0, 1.625, 0, 249, 0}, {1.625, 2.0, 250, 399, 1}}},
      {"rounded to the grid", -400, {0, 260},
       {{1.0, 1.625, 0, 249, 0}, {1.625, 2.0, 250, 399, 1}}},
      {"same grid cell moves on", -400, {210, 240},
       {{1.5, 1.625, 200, 249, 0}, {1.625, 2.0, 250, 399, 1}}},
      {"not on the first beat", 0, {0}, {{0.125, 1.0, 50, 399, 0}}},
      {"beyond the samples ends it", -400, {0, 1000, 500}, {{1.0, 2.0, 0, 399, 0}}},
      {"last bar cut to the samples", -400, {900}, {{3.25, 4.0, 900, 999, 0}}},
  };
  for (const Case& c : cases) {
    const CBeatList beats = beatsEvery100(c.firstBeat);
    CChordList list;
    list.calc(&beats, 1000, k44, 2, symbolsAt(c.positions));
    // Must be an ASSERT, because the loop below indexes list.entries by the expected count.
    ASSERT_EQ(list.getNumEntries(), int(c.entries.size())) << c.what;
    for (size_t i = 0; i < c.entries.size(); ++i) {
      const CChordListEntry& e = list.entries[i];
      const Expected& x = c.entries[i];
      EXPECT_DOUBLE_EQ(e.start, x.start) << c.what << " " << i;
      EXPECT_DOUBLE_EQ(e.end, x.end) << c.what << " " << i;
      EXPECT_EQ(e.firstSample, x.first) << c.what << " " << i;
      EXPECT_EQ(e.lastSample, x.last) << c.what << " " << i;
      EXPECT_EQ(e.symbolIndex, x.index) << c.what << " " << i;
      EXPECT_EQ(e.symbol, CChordSymbol(2, x.index, x.index)) << c.what << " " << i;
    }
  }
}

TEST(ChordListTest, SampleIndexAndSearch) {
  const CBeatList beats = beatsEvery100();
  CChordList list;
  list.calc(&beats, 1000, k44, 2, symbolsAt({0, 250}));
  ASSERT_EQ(list.sampleEntry.size(), 1000u);
  EXPECT_EQ(list.sampleEntry[0], 0);
  EXPECT_EQ(list.sampleEntry[249], 0);
  EXPECT_EQ(list.sampleEntry[250], 1);
  EXPECT_EQ(list.sampleEntry[399], 1);
  // Sample 400 is the next bar line, where the second entry ends. ASSERT stops at the first wrong
  // sample instead of reporting up to 600.
  for (int s = 400; s < 1000; ++s) ASSERT_EQ(list.sampleEntry[s], -1) << s;

  // The start belongs to an entry and the end does not: 1.625 already finds entry 1, and 2.0 finds
  // none.
  const std::pair<double, int> find[] = {{1.99, 1}, {2.0, -1}, {0.5, -1}, {1.0, 0}, {1.625, 1}};
  for (auto [pos, index] : find) EXPECT_EQ(list.findEntry(pos), index) << pos;
  // Here only starts count: 1.5 lies inside entry 0 but yields entry 1, the next to start, and 1.7
  // is past the last start.
  const std::pair<double, int> from[] = {{1.7, -1}, {1.5, 1}, {0.0, 0}, {1.625, 1}};
  for (auto [pos, index] : from) EXPECT_EQ(list.findFirstEntryFrom(pos), index) << pos;

  CChordList empty;
  EXPECT_EQ(empty.findEntry(1.0), -1);
  EXPECT_EQ(empty.findFirstEntryFrom(1.0), -1);
}

TEST(ChordListTest, EmptyInputsAndInternalErrors) {
  const CBeatList none;
  CChordList list;
  list.calc(&none, 10, k44, 2, symbolsAt({0}));
  EXPECT_EQ(list.getNumEntries(), 0);
  EXPECT_EQ(list.sampleEntry, std::vector<int32_t>(10, -1));
  const CBeatList beats = beatsEvery100();
  // The list is reused, so the table of 10 samples from the previous call has to shrink to 5.
  list.calc(&beats, 5, k44, 2, {});
  EXPECT_EQ(list.sampleEntry, std::vector<int32_t>(5, -1));

  // The exit happens in a child process, so the test itself carries on afterwards.
  EXPECT_EXIT(list.calc(nullptr, 10, k44, 2, {}), testing::ExitedWithCode(1),
              "CChordList::calc - No beat list specified");
  EXPECT_EXIT(list.calc(&beats, 0, k44, 2, {}), testing::ExitedWithCode(1),
              "CChordList::calc - Invalid sample count");
}

TEST(ChordListTest, GridLoopAlwaysEnds) {
  // A single beat: every grid step maps to it, so no chord can start after
  // it.
  CBeatList one;
  one.beats.push_back({0, 0, 0, 0});
  CChordList list;
  list.calc(&one, 1000, k44, 2, symbolsAt({100, 5}));
  EXPECT_EQ(list.getNumEntries(), 0);

  // Far-off positions from a damaged file: a chord far before the first
  // beat starts one grid step after it, one far beyond gets no entry.
  CBeatList beats;
  for (int s = 0; s <= 400; s += 100) beats.beats.push_back({s, s / 100 % 4, 0, 0});
  // The first two positions are 4000000000 apart, more than a 32-bit int can hold.
  list.calc(&beats, 100000, k44, 2, symbolsAt({-2000000000, 2000000000, 120}));
  ASSERT_EQ(list.getNumEntries(), 2);
  EXPECT_EQ(list.entries[0].firstSample, 50);
  EXPECT_EQ(list.entries[0].lastSample, 99);
  EXPECT_EQ(list.entries[1].firstSample, 100);
  // symbolIndex counts input symbols, not entries: the skipped second symbol leaves a gap, so
  // entry 1 refers to symbol 2.
  EXPECT_EQ(list.entries[1].symbolIndex, 2);
}

TEST(ChordListTest, ErasingSymbolsBySampleRange) {
  const CBeatList beats = beatsEvery100();
  CChordList list;
  // Entries: 0..149, 150..399, 400..699, 700..799 (cut to the bar at 800).
  const std::vector<CChordSymbolEntry> symbols = symbolsAt({0, 150, 400, 700});
  list.calc(&beats, 1000, k44, 2, symbols);
  ASSERT_EQ(list.getNumEntries(), 4);
  struct Case {
    bool starting;
    int first, last;
    std::vector<int> left;
  };
  // Both ends of the range are inclusive: 0..0 still erases the symbol starting at sample 0.
  const Case cases[] = {
      {false, 100, 700, {0, 700}},       // only 150..399 and 400..699 lie wholly inside
      {true, 100, 700, {0}},             // 150, 400 and 700 start inside
      {false, 160, 390, {0, 150, 400, 700}},
      {true, 0, 0, {150, 400, 700}},
      {true, 800, 999, {0, 150, 400, 700}},
  };
  for (const Case& c : cases) {
    // Each case needs a fresh copy, as the entries refer to symbols by their index in the full
    // vector.
    std::vector<CChordSymbolEntry> s = symbols;
    if (c.starting)
      list.eraseSymbolsStartingInSampleRange(s, c.first, c.last);
    else
      list.eraseSymbolsInSampleRange(s, c.first, c.last);
    std::vector<int> left;
    for (const CChordSymbolEntry& e : s) left.push_back(e.position);
    EXPECT_EQ(left, c.left) << c.starting << " " << c.first << ".." << c.last;
  }
}

TEST(ChordSymbolEntryTest, ArchiveBytesAndTruncation) {
  CChordSymbolEntry e{4321, CChordSymbol(9, 9, 7)};
  const Bytes bytes = store([&](CArchive& ar) { e.serialize(ar); });
  EXPECT_EQ(bytes, ByteWriter().i32(1).i32(4321).i32(1).i32(9).i32(9).i32(7).get());
  CChordSymbolEntry back;
  // A leading number of 3 instead of 1 is accepted and the fields after it read the same way.
  EXPECT_TRUE(load(ByteWriter().i32(3).i32(4321).i32(1).i32(9).i32(9).i32(7).get(),
                   [&](CArchive& ar) { back.serialize(ar); }));
  EXPECT_EQ(back, e);
  expectEveryPrefixRefused(bytes, CChordSymbolEntry{7, CChordSymbol(3, 2, 2)},
                           [](CArchive& ar, CChordSymbolEntry& t) { t.serialize(ar); });
  // A chord symbol the entry cannot hold is refused as a whole.
  CChordSymbolEntry kept{7, CChordSymbol(3, 2, 2)};
  EXPECT_THROW(load(ByteWriter().i32(1).i32(5).i32(1).i32(12).i32(0).i32(0).get(),
                    [&](CArchive& ar) { kept.serialize(ar); }),
               CArchiveException);
  // Position 5 was readable before the chord type 12 failed, so keeping 7 shows that nothing is
  // taken over early. The extra parentheses keep the macro from splitting its argument at the
  // commas within the braces.
  EXPECT_EQ(kept, (CChordSymbolEntry{7, CChordSymbol(3, 2, 2)}));
}

}  // namespace
