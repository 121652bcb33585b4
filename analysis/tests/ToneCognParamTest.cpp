/*
 * Checks the parameter set of the tone cognition, which consists of three parallel lists with one
 * entry per voice: vbActive, vnScoreVoice and vVoices. setPreset fills them for an ensemble,
 * checkActiveVoices fits them to the score voices and time signature at hand, and serialize saves
 * and loads them. The layout tests write bytes by hand and compare them with what serialize does,
 * so a change in field order shows up here. A load must either replace the whole set or leave it
 * as it was.
 */
#include "analysis/ToneCognParam.h"

#include "analysis/model/tests/ArchiveTestUtil.h"
#include "analysis/tests/VoiceRecordBytes.h"

#include <gtest/gtest.h>

using namespace archive_test;
using namespace voice_bytes;

namespace {

// The reference is not const because serialize works in both directions, and the archive decides
// whether it saves or loads.
Bytes bytesOfSet(CToneCognParam& p) {
  return store([&](CArchive& ar) { p.serialize(ar); });
}

// Types are 0 for melody, 1 for accompaniment and 2 for bass. bFirst marks the first voice of a
// type, so Begleitung 2, the second of type 1, has 0.
TEST(ToneCognParamTest, DefaultSet) {
  const CToneCognParam p;
  EXPECT_EQ(p.vbActive, (std::vector<int32_t>{1, 1, 1, 1}));
  EXPECT_EQ(p.vnScoreVoice, (std::vector<int32_t>{1, 4, 12, 5}));
  ASSERT_EQ(p.vVoices.size(), 4u);
  const char* names[] = {"Melodie", "Begleitung 1", "Bass", "Begleitung 2"};
  const int types[] = {0, 1, 2, 1}, firsts[] = {1, 1, 1, 0};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(p.vVoices[i].strName, names[i]);
    EXPECT_EQ(p.vVoices[i].nType, types[i]);
    EXPECT_EQ(p.vVoices[i].bFirst, firsts[i]);
  }
}

// The score voices follow a scheme: melody 1, first accompaniment 4, first bass 12. Further
// accompaniment voices count up from 5, and a second bass gets 13. The first voice of each type
// comes before the additional ones.
TEST(ToneCognParamTest, Ensembles) {
  struct Voice {
    int type, first;
    const char* name;
    int scoreVoice;
  };
  struct Case {
    const char* name;
    std::vector<Voice> voices;
  };
  const Voice mel{0, 1, "Melodie", 1};
  const Case cases[] = {
      {"Klavier, einfach (+ Melodie)", {mel, {1, 1, "Klavier, rechts", 4}, {2, 1, "Klavier, links", 12}}},
      {"Klavier, Pop 2 (+ Melodie)", {mel, {1, 1, "Klavier, rechts", 4}, {2, 1, "Klavier, links", 12}}},
      {"Klavier, Pop 3 (+ Melodie)", {mel, {1, 1, "Klavier, rechts", 4}, {2, 1, "Klavier, links", 12}}},
      {"Gitarre mit Cello (+ Melodie)", {mel, {1, 1, "Gitarre", 4}, {2, 1, "Cello", 12}}},
      {"Streichquartett (+ Melodie)",
       {mel, {1, 1, "Violine 1", 4}, {2, 1, "Cello", 12}, {1, 0, "Violine 2", 5}, {1, 0, "Viola", 6}}},
      {"Blasquartett (+ Melodie)",
       {mel, {1, 1, "Trompete", 4}, {2, 1, "Tuba", 12}, {1, 0, "Horn", 5}, {1, 0, "Posaune", 6}}},
      {"Orchester (+ Melodie)",
       {mel, {1, 1, "Flöten", 4}, {2, 1, "Cello", 12}, {1, 0, "Oboen", 5}, {1, 0, "Harfe", 6},
        {1, 0, "Violine 1", 7}, {1, 0, "Violine 2", 8}, {1, 0, "Viola", 9}}},
      {"Band (+ Melodie)",
       {mel, {1, 1, "Bläser", 4}, {2, 1, "Klavier, links", 12}, {1, 0, "Streicher", 5},
        {1, 0, "Gitarre", 6}, {1, 0, "E-Gitarre", 7}, {1, 0, "Klavier, rechts", 8},
        {2, 0, "Schlagbass", 13}}},
      {"Chor (+ Melodie)",
       {mel, {1, 1, "Sopran", 4}, {2, 1, "Bass", 12}, {1, 0, "Alt", 5}, {1, 0, "Tenor", 6}}},
  };
  for (int preset = 0; preset < 9; ++preset) {
    const Case& c = cases[preset];
    SCOPED_TRACE(c.name);
    EXPECT_EQ(CToneCognParam::getPresetName(preset), c.name);
    CToneCognParam p;
    // Shows that setPreset switches all voices on again. 3/4 differs from the default 4/4, so a
    // configuration left in the old bar would make setTimeSignature return true at the end of the
    // loop.
    p.vbActive[0] = 0;
    p.setPreset(preset, ts(3, 4));
    const size_t n = c.voices.size();
    ASSERT_EQ(p.vVoices.size(), n);
    EXPECT_EQ(p.vbActive, std::vector<int32_t>(n, 1));
    for (size_t i = 0; i < n; ++i) {
      const Voice& v = c.voices[i];
      EXPECT_EQ(p.vVoices[i].nType, v.type) << i;
      EXPECT_EQ(p.vVoices[i].bFirst, v.first) << i;
      EXPECT_EQ(p.vVoices[i].strName, v.name) << i;
      EXPECT_EQ(p.vnScoreVoice[i], v.scoreVoice) << i;
    }
    // Every configuration is made for the bar it was asked for.
    for (CToneCognVoice& v : p.vVoices) EXPECT_FALSE(v.setTimeSignature(ts(3, 4))) << v.strName;
  }
  // Pop 2 takes the voice presets of its name.
  CToneCognParam pop2;
  // Bounds count quarters, so both lists run from 0 to 4 in this bar; 3.75 is the start of its
  // last sixteenth.
  pop2.setPreset(1, ts(4, 4));
  EXPECT_EQ(pop2.vVoices[1].accompSection.accompConfig.rhythmBounds,
            (std::vector<double>{0, 1, 1.5, 2, 3, 3.5, 4}));
  EXPECT_EQ(pop2.vVoices[2].bassSection.bassAttacks.bounds,
            (std::vector<double>{0, 1, 2, 3, 3.5, 3.75, 4}));

  // `last` starts with an entry to show that old contents are dropped, not added to. The groups
  // are presets 0 to 2 and 3 to 8, both ends included.
  std::vector<int> first, last{3};
  CToneCognParam::getPresetMenuGroups(first, last);
  EXPECT_EQ(first, (std::vector<int>{0, 3}));
  EXPECT_EQ(last, (std::vector<int>{2, 8}));
  // 9 is one past the last preset. getPresetName ends the process with code 1, which EXPECT_EXIT
  // observes in a child process.
  EXPECT_EXIT(CToneCognParam::getPresetName(9), testing::ExitedWithCode(1),
              "CToneCognParam::getPresetName - Invalid preset value");
}

// Preset 7 leaves eight voices in 3/4, so the default set can only come from the second call. The
// 3/4 passed with the unknown preset has no effect: the result equals a new set in 4/4.
TEST(ToneCognParamTest, UnknownPresetGivesTheDefaultSetUnderFourFour) {
  CToneCognParam p;
  p.setPreset(7, ts(3, 4));
  p.setPreset(9, ts(3, 4));
  EXPECT_EQ(p, CToneCognParam());
}

// checkActiveVoices returns whether it changed anything. Its first list names the score voices
// that exist, the second those that may receive tones. Each block starts from a new default set
// with score voices 1, 4, 12 and 5.
TEST(ToneCognParamTest, CheckActiveVoices) {
  const std::vector<int> existing{1, 4, 5, 12}, all = existing;
  {
    SCOPED_TRACE("two active voices on one score voice");
    CToneCognParam p;
    // Voices 1 and 3 now share score voice 4. The earlier one keeps it, the later one is switched
    // off, and a second call finds nothing left to do.
    p.vnScoreVoice[3] = 4;
    EXPECT_TRUE(p.checkActiveVoices(existing, all, ts(4, 4)));
    EXPECT_EQ(p.vbActive, (std::vector<int32_t>{1, 1, 1, 0}));
    EXPECT_FALSE(p.checkActiveVoices(existing, all, ts(4, 4)));
  }
  {
    SCOPED_TRACE("inactive voice on a missing score voice");
    CToneCognParam p;
    // Score voice 9 is not in the list, so voice 3 is moved to 1, the first entry there, and stays
    // inactive.
    p.vbActive[3] = 0;
    p.vnScoreVoice[3] = 9;
    EXPECT_TRUE(p.checkActiveVoices(existing, all, ts(4, 4)));
    EXPECT_EQ(p.vnScoreVoice[3], 1);
    EXPECT_EQ(p.vbActive[3], 0);
  }
  {
    SCOPED_TRACE("active voice on a score voice that may not receive tones");
    CToneCognParam p;
    // Score voice 12 exists but is not in the second list, so the bass is switched off and yet
    // keeps its number.
    EXPECT_TRUE(p.checkActiveVoices(existing, {1, 4, 5}, ts(4, 4)));
    EXPECT_EQ(p.vbActive, (std::vector<int32_t>{1, 1, 0, 1}));
    EXPECT_EQ(p.vnScoreVoice[2], 12);
  }
  {
    SCOPED_TRACE("only the time signature changes");
    CToneCognParam p;
    // The result is true although no voice was switched on or off: converting the configurations
    // to 3/4 counts as a change.
    EXPECT_TRUE(p.checkActiveVoices(existing, all, ts(3, 4)));
    EXPECT_EQ(p.vbActive, (std::vector<int32_t>{1, 1, 1, 1}));
    EXPECT_EQ(p.vVoices[2].bassSection.bassChanges.timeSig, ts(3, 4));
    EXPECT_EQ(p.vVoices[3].accompSection.accompConfig.timeSig, ts(3, 4));
  }
  {
    SCOPED_TRACE("no score voices at all");
    CToneCognParam p;
    // With no score voice to move to, even the missing 20 is kept, and all four voices go off.
    p.vnScoreVoice[0] = 20;
    EXPECT_TRUE(p.checkActiveVoices({}, {}, ts(4, 4)));
    EXPECT_EQ(p.vbActive, (std::vector<int32_t>{0, 0, 0, 0}));
    EXPECT_EQ(p.vnScoreVoice, (std::vector<int32_t>{20, 4, 12, 5}));
  }
}

// `back` starts with the four default voices, so loading must also change the list lengths: preset
// 0 has three voices, preset 6 has eight. Saving the loaded set again must give the same bytes.
TEST(ToneCognParamTest, EnsemblesSurviveSaveAndLoad) {
  for (int n : {4, 3}) {
    for (int preset = 0; preset < 9; ++preset) {
      SCOPED_TRACE("preset " + std::to_string(preset) + " in " + std::to_string(n) + "/4");
      CToneCognParam p;
      p.setPreset(preset, ts(n, 4));
      p.vbActive[1] = 0;
      const Bytes first = bytesOfSet(p);
      CToneCognParam back;
      ASSERT_TRUE(load(first, [&](CArchive& ar) { back.serialize(ar); }));
      EXPECT_EQ(back, p);
      EXPECT_EQ(bytesOfSet(back), first);
    }
  }
}

TEST(ToneCognParamTest, CurrentLayout) {
  CToneCognParam p;
  p.setPreset(0, ts(4, 4));
  p.vbActive[2] = 0;
  ByteWriter w;
  // After the leading number each list comes with its length first: 3 flags 1, 1, 0, then 3 score
  // voices 1, 4, 12, then another 3 for the voice records that follow.
  w.i32(100).i32(3).i32(1).i32(1).i32(0).i32(3).i32(1).i32(4).i32(12).i32(3);
  for (CToneCognVoice& v : p.vVoices) w.bytes(store([&](CArchive& ar) { v.serialize(ar); }));
  EXPECT_EQ(bytesOfSet(p), w.get());

  // An empty set stays empty.
  CToneCognParam empty;
  ASSERT_TRUE(load(ByteWriter().i32(100).i32(0).i32(0).i32(0).get(),
                   [&](CArchive& ar) { empty.serialize(ar); }));
  EXPECT_TRUE(empty.vbActive.empty());
  EXPECT_TRUE(empty.vnScoreVoice.empty());
  EXPECT_TRUE(empty.vVoices.empty());
}

// An index past the end, or -1, gives an inactive voice, and a missing voice has pitch weight 0,
// so callers may ask for voices that the set does not have.
TEST(ToneCognParamTest, MissingVoicesCountAsInactive) {
  CToneCognParam p;
  p.vbActive.resize(2);
  p.vnScoreVoice.resize(2);
  p.vVoices.resize(2);
  p.vVoices[1].setType(1, 1, ts(4, 4));
  EXPECT_TRUE(p.isActive(1));
  EXPECT_FALSE(p.isActive(2));
  EXPECT_FALSE(p.isActive(-1));
  EXPECT_EQ(p.getPitchWeight(1, 60), 1.0);
  EXPECT_EQ(p.getPitchWeight(2, 30), 0.0);
  p.vbActive[1] = 0;
  EXPECT_FALSE(p.isActive(1));

  CToneCognParam empty;
  empty.vbActive.clear();
  empty.vnScoreVoice.clear();
  empty.vVoices.clear();
  // 3/4 would be a new bar, but with no voice to convert nothing changes, and the result is false.
  EXPECT_FALSE(empty.checkActiveVoices({1}, {1}, ts(3, 4)));
  EXPECT_FALSE(empty.isActive(0));
}

// The old layout has no counts. After the version come three pairs of active flag and score voice,
// here (1, 1), (0, 4) and (1, 12), then a single voice record for all three voices.
TEST(ToneCognParamTest, OldLayoutOfThreeVoices) {
  for (int version : {3, 0}) {
    SCOPED_TRACE("version " + std::to_string(version));
    const Bytes record = voiceRecord(version);
    // Skips the first i32 of the record, since the version is already written at the front of the
    // set.
    const Bytes bytes = ByteWriter().i32(version).i32(1).i32(1).i32(0).i32(4).i32(1).i32(12)
        .bytes(Bytes(record.begin() + 4, record.end())).get();
    CToneCognParam p;
    ASSERT_TRUE(load(bytes, [&](CArchive& ar) { p.serialize(ar); }));
    EXPECT_EQ(p.vbActive, (std::vector<int32_t>{1, 0, 1}));
    EXPECT_EQ(p.vnScoreVoice, (std::vector<int32_t>{1, 4, 12}));
    CToneCognVoice all;
    ASSERT_TRUE(load(record, [&](CArchive& ar) { all.serialize(ar); }));
    ASSERT_EQ(p.vVoices.size(), 3u);
    const char* names[] = {"Melodie", "Begleitung", "Bass"};
    for (int i = 0; i < 3; ++i) {
      // The loaded voices are copies of the one record and differ just in type, bFirst and name.
      CToneCognVoice expected = all;
      expected.nType = i;
      expected.bFirst = 1;
      expected.strName = names[i];
      EXPECT_EQ(p.vVoices[i], expected) << i;
    }
  }
}

TEST(ToneCognParamTest, DamagedSetsAreRefusedAndChangeNothing) {
  CToneCognParam source;
  source.setPreset(4, ts(3, 4));
  const Bytes bytes = bytesOfSet(source);
  CToneCognParam initial;
  // Differs from `source` in both preset and time signature, so a partly overwritten target would
  // not compare equal. serialize must therefore read and check everything before it changes the
  // target.
  initial.setPreset(8, ts(4, 4));
  expectEveryPrefixRefused(bytes, initial, [](CArchive& ar, CToneCognParam& t) { t.serialize(ar); });

  const Bytes voice = store([&](CArchive& ar) { source.vVoices[0].serialize(ar); });
  // The order is flags, score voices, voices. The first three entries have the lengths 1, 2, 1,
  // then 1, 1, 0, then 1, 1, 2; the last one announces 1000 voices but holds the bytes of one.
  const Bytes damaged[] = {
      // Unequal lengths of the three lists.
      ByteWriter().i32(100).i32(1).i32(1).i32(2).i32(1).i32(4).i32(1).bytes(voice).get(),
      ByteWriter().i32(100).i32(1).i32(1).i32(1).i32(1).i32(0).get(),
      ByteWriter().i32(100).i32(1).i32(1).i32(1).i32(1).i32(2).bytes(voice).bytes(voice).get(),
      // Counts no archive of this size can hold, and negative ones.
      ByteWriter().i32(100).i32(0x7FFFFFFF).i32(1).get(),
      ByteWriter().i32(100).i32(-3).get(),
      ByteWriter().i32(100).i32(1).i32(1).i32(1).i32(1).i32(1000).bytes(voice).get(),
  };
  for (const Bytes& d : damaged) {
    CToneCognParam target = initial;
    EXPECT_THROW(load(d, [&](CArchive& ar) { target.serialize(ar); }), CArchiveException);
    EXPECT_EQ(target, initial);
  }
}

}  // namespace
