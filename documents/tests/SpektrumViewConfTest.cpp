/*
 * Checks how the view settings of a spectrum document are stored, and how records of older
 * versions are read. filledRecord gives a record full of distinct values, build composes the bytes
 * of any wanted version from it, and loaded and stored run the record's own code. Tests for old
 * versions compare single members to see which were read and which took a default. Others feed
 * damaged bytes, counts or versions and expect an exception with the target unchanged, or feed
 * values out of range and expect them to be corrected. The last tests cover copying and the carpet
 * sound settings, which have an archive format of their own.
 */
#include "documents/SpektrumViewConf.h"

#include "analysis/model/tests/ArchiveTestUtil.h"
#include "documents/tests/ViewConfBytes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <map>
#include <string>

using namespace archive_test;
using namespace viewconf_bytes;

namespace {

// A record whose every member differs from its default and from its
// neighbours, within the ranges loading keeps.
CSpektrumViewConf filledRecord() {
  CSpektrumViewConf c;
  // The counter gives the numeric members consecutive values: the splitter sizes get 1001 to 1005,
  // the next two members 1006 and 1007. Two members read in the wrong order therefore make the
  // comparison fail.
  int n = 1000;
  // 44 is the size of the placement itself: three 4-byte numbers, two points of 8 bytes and a
  // rectangle of 16.
  c.m_placement.length = 44;
  c.m_placement.flags = 2;
  c.m_placement.showCmd = 3;
  c.m_placement.ptMinPosition = {-1, -2};
  c.m_placement.ptMaxPosition = {5, 6};
  c.m_placement.rcNormalPosition = CRect(10, 20, 810, 620);
  for (int32_t& s : c.m_splitterSizes) s = ++n;
  c.m_amplDiagrColWidth = ++n;
  c.m_lowerRowsHeight = ++n;
  for (int32_t& s : c.m_paneSizes) s = ++n;
  // Values in braces are evaluated from left to right, so x gets the lower number and y the next
  // one.
  for (CWinPoint& p : c.m_scroll) p = {++n, ++n};
  c.m_viewMode = 1;
  c.m_toneBackground = 1;
  c.m_rangeMarkOn = 0;
  c.m_rangeStart = ++n;
  c.m_rangeEnd = ++n;
  c.m_markedTones = {7, 8, 9};
  c.m_markedToneCounts = {0, 2, 1};
  c.m_playCursor = ++n;
  for (int32_t& m : c.m_markerSamples) m = ++n;
  c.m_showSwitchStrips = 0;
  c.m_stripHidden = {1, 0, 1};
  c.m_showOctaveLines = 0;
  c.m_showBoxProps = 0;
  c.m_showTempoCurve = 1;
  c.m_barLineView = {0, 1, 0, 35};
  // Just one flag is set in each grid, because loading keeps no more than that; a second one would
  // break the comparison after the round trip.
  c.m_timeGrid = {0, 0, 1, 0};
  c.m_freqGrid = {1, 0};
  c.m_showChangedSamples = 0;
  c.m_showMarkedTonesFreq = 0;
  c.m_showFreqKeyboard = 1;
  c.m_showStaffLines = 1;
  c.m_showKeySignature = 0;
  c.m_colorMidiVolume = 1;
  c.m_showCarpetInfo = 0;
  c.m_rightPaneModeFreq = 3;
  c.m_lowerPaneModeFreq = 2;
  c.m_toneViewBg = {6, 4, 20, 1};
  c.m_rightPaneModeTone = 1;
  c.m_lowerPaneModeTone = 0;
  c.m_visibility = {50.5, 60.25, 0.125};
  c.m_samplesPerPixel = 7;
  c.m_keyHeightKeyboard = 14;
  c.m_keyHeightStaff = 3;
  c.m_channelDisplay = 5;
  c.m_stereoFilterKind = 2;
  c.m_stereoFilterLo = -1.5;
  c.m_stereoFilterHi = 2.5;
  c.m_stereoInactiveIntensity = 0.75;
  c.m_timeStretch = 1.25;
  c.m_timeStretchCtrl = 0.25;
  c.m_timeStretchShift = 4.0;
  c.m_editProfile = 0;
  // Loading brings the boxes to four lists and the voice flags to 14. The record already has these
  // sizes, so that it can equal its own copy after a round trip.
  c.m_legacyFreqBoxes.resize(4);
  c.m_legacyToneBoxes.resize(4);
  c.m_voiceViewFlags.resize(14);
  c.m_voiceViewFlags[0].recognitionOn = 0;
  c.m_voiceViewFlags[13].soundOn = 0;
  c.m_newToneVoice = 3;
  c.m_newToneVelocity = 99;
  c.m_newToneByRhythm = 0;
  c.m_newToneSeconds = 0.625;
  c.m_newToneRhythm = 8;
  c.m_markerPitch = 72;
  for (int32_t& s : c.m_scrollPos) s = ++n;
  c.m_playQuantized = 1;
  c.m_playUniformVolume = 1;
  c.m_playFreqBoxes = 0;
  c.m_playToneBoxes = 0;
  c.m_playTargetWaves = 0;
  c.m_metronome = 1;
  c.m_playMarkedOnly = 1;
  c.m_followPlay = 0;
  c.m_carpetSound->kind = 0;
  c.m_carpetSound->instrumentNames = {"Geige", "Flöte"};
  c.m_carpetSound->threshold = 0.5;
  c.m_soundMode = 5;
  c.m_clavSound[0].midiInstrument = 40;
  c.m_clavSound[1].waveInstrName = "Orgel";
  c.m_clavSound[2].stdPitchFrq = 415.0;
  c.m_diagramm.m_nKeyHeight = 33;
  c.m_diagramm.m_nCarpetDisplay = 3;
  c.m_panelSizes = {101, 102, 103};
  c.m_panelSizes2 = {104, 105, 106};
  c.m_panelSize = 250;
  return c;
}

CSpektrumViewConf loaded(const Bytes& b) {
  CSpektrumViewConf r;
  EXPECT_TRUE(load(b, [&](CArchive& ar) { r.serialize(ar); }));
  return r;
}

// Takes a copy because serialize also loads and so is not const; this lets the tests pass constant
// records.
Bytes stored(CSpektrumViewConf c) {
  return store([&](CArchive& ar) { c.serialize(ar); });
}

TEST(SpektrumViewConfTest, Version28IsByteExactAndReadsBackUnchanged) {
  const CSpektrumViewConf c = filledRecord();
  const Bytes b = stored(c);
  // The bytes are composed separately by build, so an error made in the same way in storing and
  // loading, which a round trip alone would hide, is found here.
  EXPECT_EQ(b, build(28, c).bytes);
  EXPECT_EQ(Bytes(b.begin() + 4, b.begin() + 16), ByteWriter().u32(44).u32(2).u32(3).get());
  EXPECT_TRUE(loaded(b) == c);

  // A default record stores no boxes and loads four empty lists per family
  // and 14 voice flags.
  const CSpektrumViewConf d = loaded(stored(CSpektrumViewConf()));
  EXPECT_EQ(d.m_legacyFreqBoxes, CSpektrumViewConf::BoxLists(4));
  EXPECT_EQ(d.m_legacyToneBoxes, CSpektrumViewConf::BoxLists(4));
  EXPECT_EQ(d.m_voiceViewFlags, std::vector<CVoiceViewFlags>(14));
  EXPECT_EQ(d.m_paneSizes, (std::array<int32_t, 5>{123, 120, 290, 143, 120}));
}

TEST(SpektrumViewConfTest, EveryTruncationIsRefusedAndKeepsTheRecord) {
  CSpektrumViewConf c = filledRecord();
  // Every shorter length of the data is tried, so smaller lists mean fewer loads while each kind
  // of element still occurs.
  c.m_voiceViewFlags.resize(2);
  c.m_markedTones = {1};
  c.m_markedToneCounts = {2};
  CSpektrumViewConf initial;
  // A cursor other than the default shows whether a failed load leaves the target alone or resets
  // it.
  initial.m_playCursor = 4711;
  expectEveryPrefixRefused(stored(c), initial, [](CArchive& ar, CSpektrumViewConf& t) { t.serialize(ar); });

  Legacy legacy;
  // One list with one handle, and a tone list without handles, make the cuts also fall inside the
  // box data that version 8 still has.
  legacy.freqBoxLists = ByteWriter().i32(1).i32(1).bytes(handleFreqV1(5, 0.5)).get();
  legacy.toneBoxLists = ByteWriter().i32(1).i32(0).get();
  expectEveryPrefixRefused(build(8, c, legacy).bytes, initial,
                           [](CArchive& ar, CSpektrumViewConf& t) { t.serialize(ar); });
}

TEST(SpektrumViewConfTest, Version18MapsTheSplittersAndOlderItemsTakeTheirDefaults) {
  const CSpektrumViewConf c = loaded(build(18, filledRecord()).bytes);
  EXPECT_EQ(c.m_splitterSizes, (std::array<int32_t, 5>{400, 300, 100, 200, 150}));
  EXPECT_EQ(c.m_scroll[2], (CWinPoint{0, 0}));
  EXPECT_EQ(c.m_scroll[3], filledRecord().m_scroll[3]);
  // filledRecord has 1006 here. The -1 therefore comes from the default and not from the file, and
  // the same reasoning holds for the pane sizes and the staff key height below.
  EXPECT_EQ(c.m_amplDiagrColWidth, -1);
  EXPECT_EQ(c.m_lowerRowsHeight, -1);
  EXPECT_EQ(c.m_paneSizes, (std::array<int32_t, 5>{123, 120, 290, 143, 120}));
  EXPECT_EQ(c.m_toneBackground, 0);
  EXPECT_EQ(c.m_keyHeightStaff, 6);
  EXPECT_EQ(c.m_scrollPos[2], 0);
  EXPECT_EQ(c.m_newToneByRhythm, 0);
  EXPECT_EQ(c.m_newToneRhythm, 4);
  EXPECT_EQ(c.m_panelSize, 250);

  // Sizes that overflow when added saturate.
  Legacy huge;
  // The first splitter size is a sum of these parts. Added as 32-bit numbers they would wrap
  // around and could turn negative, so the result has to stop at the largest value.
  huge.splitB0 = huge.splitB1 = huge.splitB2 = 0x7fffffff;
  EXPECT_EQ(loaded(build(18, filledRecord(), huge).bytes).m_splitterSizes[0], 0x7fffffff);
}

TEST(SpektrumViewConfTest, Version10HasDefaultCarpetSoundAndDisplaySwitches) {
  const CSpektrumViewConf c = loaded(build(10, filledRecord()).bytes);
  EXPECT_EQ(c.m_carpetSound.get(), CCarpetSoundConf());
  EXPECT_EQ(c.m_showTempoCurve, 0);
  EXPECT_EQ(c.m_showStaffLines, 0);
  EXPECT_EQ(c.m_showKeySignature, 1);
  EXPECT_EQ(c.m_colorMidiVolume, 0);
  EXPECT_EQ(c.m_barLineView, (std::array<int32_t, 4>{1, 1, 1, 20}));
  EXPECT_EQ(c.m_playQuantized, 0);
  EXPECT_EQ(c.m_playTargetWaves, 1);
  EXPECT_EQ(c.m_metronome, 0);
  EXPECT_EQ(c.m_panelSizes2, (std::vector<int32_t>{0, 0, 0}));
  // The filled record has 250, so 200 is the default of a value that version 10 does not store.
  // Version 18 does store it, as the test before shows.
  EXPECT_EQ(c.m_panelSize, 200);
  EXPECT_EQ(c.m_showChangedSamples, 0);
  EXPECT_EQ(c.m_showCarpetInfo, 1);
}

TEST(SpektrumViewConfTest, Version1SkipsEightBytesAndSharesItsVisibility) {
  const CSpektrumViewConf src = filledRecord();
  const CSpektrumViewConf c = loaded(build(1, src).bytes);
  // Version 1 has one number for the first two entries, so 50.5 appears twice and the 60.25 of the
  // source is lost.
  EXPECT_EQ(c.m_visibility, (std::array<double, 3>{50.5, 50.5, 0.125}));
  EXPECT_EQ(c.m_rightPaneModeTone, 1);
  EXPECT_EQ(c.m_lowerPaneModeTone, 0);
  // The second entry is 4 in the source, but comes back as 2, the value an unusable entry also
  // gets in the range test below; the other three are read.
  EXPECT_EQ(c.m_toneViewBg, (std::array<int32_t, 4>{6, 2, 20, 1}));
  EXPECT_EQ(c.m_showSwitchStrips, 1);
  EXPECT_EQ(c.m_stripHidden, (std::array<int32_t, 3>{0, 0, 0}));
  EXPECT_EQ(c.m_showBoxProps, 1);
  EXPECT_EQ(c.m_showOctaveLines, 1);
  EXPECT_EQ(c.m_editProfile, src.m_editProfile);
  EXPECT_EQ(c.m_followPlay, src.m_followPlay);
  // Its diagram settings lack the background and carpet display.
  EXPECT_EQ(c.m_diagramm.m_nCarpetDisplay, 0);
  EXPECT_EQ(c.m_diagramm.m_nKeyHeight, 33);
}

TEST(SpektrumViewConfTest, ToneViewRightPaneModeZeroBecomesFourBeforeVersion12) {
  struct Case {
    int version;
    int32_t stored, want;
  } cases[] = {{11, 0, 4}, {11, 2, 2}, {12, 0, 0}, {1, 0, 4}};
  // 11 and 12 are the two sides of the change. A 2 stays 2 in version 11, so just the 0 is
  // translated, and version 12 keeps its 0 as a real mode.
  for (const Case& k : cases) {
    CSpektrumViewConf c = filledRecord();
    c.m_rightPaneModeTone = k.stored;
    EXPECT_EQ(loaded(build(k.version, c).bytes).m_rightPaneModeTone, k.want) << k.version << " " << k.stored;
  }
}

TEST(SpektrumViewConfTest, PlayOptionsOfOlderRecords) {
  CSpektrumViewConf c = filledRecord();
  // The two flags are given different values, so reading them in the wrong order would show.
  c.m_followPlay = 1;
  c.m_playMarkedOnly = 0;
  // Before 6: follow, then only marked; the rest 1, 1, 1 and metronome 0.
  const CSpektrumViewConf v5 = loaded(build(5, c).bytes);
  EXPECT_EQ(v5.m_followPlay, 1);
  EXPECT_EQ(v5.m_playMarkedOnly, 0);
  EXPECT_EQ(v5.m_playFreqBoxes, 1);
  EXPECT_EQ(v5.m_playToneBoxes, 1);
  EXPECT_EQ(v5.m_playTargetWaves, 1);
  EXPECT_EQ(v5.m_metronome, 0);
  const CSpektrumViewConf v16 = loaded(build(16, c).bytes);
  EXPECT_EQ(v16.m_playFreqBoxes, 0);
  EXPECT_EQ(v16.m_playTargetWaves, 0);
  // The source has the metronome on, but version 16 does not store it and it loads as 0; version
  // 27 does, as the last line of the test shows. The box and wave switches next to it are already
  // read from version 16.
  EXPECT_EQ(v16.m_metronome, 0);
  EXPECT_EQ(v16.m_followPlay, 1);
  EXPECT_EQ(loaded(build(27, c).bytes).m_metronome, 1);
}

TEST(SpektrumViewConfTest, GridsKeepOnlyTheFinestFlag) {
  struct Case {
    std::array<int32_t, 4> time, wantTime;
    std::array<int32_t, 2> freq, wantFreq;
  } cases[] = {
      {{0, 1, 1, 0}, {0, 0, 1, 0}, {1, 1}, {0, 1}},
      {{1, 1, 1, 1}, {0, 0, 0, 1}, {1, 0}, {1, 0}},
      {{1, 1, 0, 0}, {0, 1, 0, 0}, {0, 1}, {0, 1}},
      {{1, 0, 0, 0}, {1, 0, 0, 0}, {0, 0}, {0, 0}},
      {{0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0}, {0, 0}},
  };
  // Of several set flags the one with the highest index remains: 0, 1, 1, 0 becomes 0, 0, 1, 0. A
  // grid without a flag stays without one, so loading does not switch a grid on.
  for (const Case& k : cases) {
    CSpektrumViewConf c = filledRecord();
    c.m_timeGrid = k.time;
    c.m_freqGrid = k.freq;
    const CSpektrumViewConf r = loaded(stored(c));
    EXPECT_EQ(r.m_timeGrid, k.wantTime);
    EXPECT_EQ(r.m_freqGrid, k.wantFreq);
  }
}

TEST(SpektrumViewConfTest, VoiceViewFlagsAreMadeFourteen) {
  CSpektrumViewConf c = filledRecord();
  c.m_voiceViewFlags.assign(16, CVoiceViewFlags{0, 1, 0});
  // Index 13 is the last one kept of the 16. Its different value shows that the surplus is cut
  // from the end and that nothing moves.
  c.m_voiceViewFlags[13].shown = 0;
  const auto sixteen = loaded(stored(c)).m_voiceViewFlags;
  EXPECT_EQ(sixteen, std::vector<CVoiceViewFlags>(c.m_voiceViewFlags.begin(), c.m_voiceViewFlags.begin() + 14));
  c.m_voiceViewFlags.assign(9, CVoiceViewFlags{0, 0, 0});
  const auto nine = loaded(stored(c)).m_voiceViewFlags;
  ASSERT_EQ(nine.size(), 14u);
  // Nine flags are stored, so index 8 is the last one from the file and 9 to 13 are filled with
  // defaults.
  EXPECT_EQ(nine[8], (CVoiceViewFlags{0, 0, 0}));
  EXPECT_EQ(nine[9], CVoiceViewFlags());
  EXPECT_EQ(nine[13], CVoiceViewFlags());
}

TEST(SpektrumViewConfTest, MarkedToneListsByVersion) {
  CSpektrumViewConf c = filledRecord();
  Legacy legacy;
  legacy.triples = {{1, 2, 3}, {4, 5, 6}};
  legacy.triples2 = {{7, 8, 9}};
  const CSpektrumViewConf v14 = loaded(build(14, c, legacy).bytes);
  EXPECT_EQ(v14.m_legacyMarkedTones, legacy.triples);
  EXPECT_EQ(v14.m_legacyMarkedTones2, legacy.triples2);
  // The old triples are kept in their own members and not converted here, so the newer lists stay
  // empty. From version 15 it is the other way round.
  EXPECT_TRUE(v14.m_markedTones.empty());
  EXPECT_TRUE(v14.m_markedToneCounts.empty());
  const CSpektrumViewConf v15 = loaded(build(15, c, legacy).bytes);
  EXPECT_TRUE(v15.m_legacyMarkedTones.empty());
  EXPECT_EQ(v15.m_markedTones, c.m_markedTones);
}

TEST(SpektrumViewConfTest, LegacyBoxListsAreReadAndMadeFourLists) {
  CSpektrumViewConf c = filledRecord();
  Legacy legacy;
  // Five frequency lists: version-1 handles take the list's kind; the fifth
  // list (a version-2 handle) is dropped.
  legacy.freqBoxLists = ByteWriter()
                            .i32(5)
                            .i32(1).bytes(handleFreqV1(1, 0.5))
                            .i32(2).bytes(handleFreqV1(2, 0.25)).bytes(handleFreqV2(1, 1))
                            .i32(0)
                            .i32(0)
                            .i32(1).bytes(handleFreqV2(0, 0))
                            .get();
  // Two lists are stored and four are expected, the missing ones empty. The third number of the
  // only handle, 100, comes back as its low bound, and the handle has no box.
  legacy.toneBoxLists = ByteWriter()
                            .i32(2)
                            .i32(1).i32(1).i32(5).i32(100).i32(9).i32(200).i32(0)
                            .i32(0)
                            .get();
  const CSpektrumViewConf v8 = loaded(build(8, c, legacy).bytes);
  ASSERT_EQ(v8.m_legacyFreqBoxes.size(), 4u);
  ASSERT_EQ(v8.m_legacyFreqBoxes[0].size(), 1u);
  // The kind came from the position of the list, since a version-1 handle has none of its own. It
  // is checked before the cast below, which does no check itself.
  EXPECT_EQ(v8.m_legacyFreqBoxes[0][0].box->getKind(), 0);
  EXPECT_EQ(static_cast<CFreqIsolBox&>(*v8.m_legacyFreqBoxes[0][0].box).factor[0], 0.5);
  ASSERT_EQ(v8.m_legacyFreqBoxes[1].size(), 2u);
  EXPECT_EQ(static_cast<CFreqVolumeBox&>(*v8.m_legacyFreqBoxes[1][0].box).factor[0], 0.25);
  EXPECT_EQ(static_cast<CFreqVolumeBox&>(*v8.m_legacyFreqBoxes[1][1].box).factor[1], 0.25);
  EXPECT_TRUE(v8.m_legacyFreqBoxes[3].empty());
  ASSERT_EQ(v8.m_legacyToneBoxes.size(), 4u);
  ASSERT_EQ(v8.m_legacyToneBoxes[0].size(), 1u);
  EXPECT_EQ(v8.m_legacyToneBoxes[0][0].low, 100);
  EXPECT_EQ(v8.m_legacyToneBoxes[0][0].box, nullptr);

  // Before 5 there are no tone lists in the file.
  const CSpektrumViewConf v4 = loaded(build(4, c, legacy).bytes);
  EXPECT_EQ(v4.m_legacyFreqBoxes[1].size(), 2u);
  EXPECT_EQ(v4.m_legacyToneBoxes, CSpektrumViewConf::BoxLists(4));
  // From 9 there are none at all.
  EXPECT_EQ(loaded(build(9, c, legacy).bytes).m_legacyFreqBoxes, CSpektrumViewConf::BoxLists(4));
}

TEST(SpektrumViewConfTest, BadBoxRecordsAndVersionsAreRefused) {
  const CSpektrumViewConf c = filledRecord();
  auto withFreqLists = [&](const Bytes& lists) {
    Legacy legacy;
    legacy.freqBoxLists = lists;
    return build(8, c, legacy).bytes;
  };
  Bytes newer = stored(c);
  // Changing the low byte makes version 29 out of 28, one more than the newest version that is
  // read. The data behind it are complete, so the version alone is the reason for the refusal.
  newer[0] = 29;
  const Bytes cases[] = {
      // A version-1 handle in a fifth list has no kind.
      withFreqLists(ByteWriter().i32(5).i32(0).i32(0).i32(0).i32(0).i32(1).bytes(handleFreqV1(0, 1)).get()),
      // Pair count 2 and an unknown box kind.
      withFreqLists(ByteWriter().i32(1).i32(1).bytes(handleFreqV2(0, 2)).get()),
      withFreqLists(ByteWriter().i32(1).i32(1).bytes(handleFreqV2(7, 0)).get()),
      ByteWriter().i32(0).get(),
      newer,
      ByteWriter().i32(-3).bytes(Bytes(2000, 0)).get(),
  };
  for (const Bytes& b : cases) {
    CSpektrumViewConf r;
    CMemFile f(b);
    CArchive ar(f, CArchive::load);
    EXPECT_THROW(r.serialize(ar), CArchiveException);
    // A refusal must leave the record at its defaults, even when the error comes far into the data
    // as with the bad box records.
    EXPECT_TRUE(r == CSpektrumViewConf());
  }
}

TEST(SpektrumViewConfTest, CountsAreCheckedBeforeAllocating) {
  CSpektrumViewConf c = filledRecord();
  Legacy legacy;
  legacy.freqBoxLists = ByteWriter().i32(1).i32(0).get();
  legacy.toneBoxLists = ByteWriter().i32(1).i32(0).get();
  // Three versions are needed because the lists differ: 28 has the current ones, 14 the triples
  // and 8 the box lists.
  for (const Built& r : {build(28, c), build(14, c, legacy), build(8, c, legacy)}) {
    auto counts = r.countAt;
    // Each legacy box list starts with its handle count.
    for (const char* lists : {"box lists", "tone box lists"})
      if (counts.count(lists)) counts[std::string(lists) + ": handles"] = counts[lists] + 4;
    for (const auto& [name, offset] : counts) {
      // One count is negative, one is the largest possible and one is 2 to the power of 28. The
      // last looks harmless once multiplied: times 16 bytes it is 2 to the power of 32, which
      // wraps to 0 in 32 bits, so a check on such a product would let it pass.
      for (int32_t bad : {-1, 0x7fffffff, 0x10000000}) {
        SCOPED_TRACE(name + " " + std::to_string(bad));
        Bytes b = r.bytes;
        // Copied bytewise because the offset of a count in the data need not be a multiple of 4.
        std::memcpy(&b[offset], &bad, 4);
        CSpektrumViewConf t;
        CMemFile f(b);
        CArchive ar(f, CArchive::load);
        EXPECT_THROW(t.serialize(ar), CArchiveException);
      }
    }
  }
}

TEST(SpektrumViewConfTest, ValuesTheViewIndexesWithAreBroughtIntoRange) {
  // Most values lie just outside their range, where a wrong comparison shows first. Some are moved
  // to the nearest limit, as 1000 to 20 for the staff key height, and others take a default, as 6
  // to 0 for the channel display; which of the two applies depends on the member.
  CSpektrumViewConf c = filledRecord();
  c.m_rightPaneModeFreq = 4;
  c.m_lowerPaneModeFreq = -1;
  c.m_rightPaneModeTone = 5;
  c.m_lowerPaneModeTone = 4;
  c.m_toneViewBg = {7, -1, 0, 21};
  c.m_samplesPerPixel = 0;
  c.m_keyHeightKeyboard = 1;
  c.m_keyHeightStaff = 1000;
  c.m_channelDisplay = 6;
  c.m_stereoFilterKind = 3;
  c.m_editProfile = 6;
  c.m_soundMode = -1;
  const CSpektrumViewConf r = loaded(stored(c));
  EXPECT_EQ(r.m_rightPaneModeFreq, 0);
  EXPECT_EQ(r.m_lowerPaneModeFreq, 1);
  EXPECT_EQ(r.m_rightPaneModeTone, 4);
  EXPECT_EQ(r.m_lowerPaneModeTone, 2);
  // Mode 3 (the tone table's profile) is one the keyboard strip sets.
  c.m_lowerPaneModeFreq = 3;
  // r was loaded before this change, so the checks on r further down still concern the first
  // record.
  c.m_lowerPaneModeTone = 3;
  EXPECT_EQ(loaded(stored(c)).m_lowerPaneModeFreq, 3);
  EXPECT_EQ(loaded(stored(c)).m_lowerPaneModeTone, 3);
  EXPECT_EQ(r.m_toneViewBg, (std::array<int32_t, 4>{1, 2, 1, 20}));
  EXPECT_EQ(r.m_samplesPerPixel, 1);
  EXPECT_EQ(r.m_keyHeightKeyboard, 2);
  EXPECT_EQ(r.m_keyHeightStaff, 20);
  EXPECT_EQ(r.m_channelDisplay, 0);
  EXPECT_EQ(r.m_stereoFilterKind, 0);
  EXPECT_EQ(r.m_editProfile, 1);
  EXPECT_EQ(r.m_soundMode, 0);
}

TEST(SpektrumViewConfTest, CopiesOwnTheirCarpetSoundAndAssignmentKeepsIt) {
  const CSpektrumViewConf a = filledRecord();
  CSpektrumViewConf b = a;
  EXPECT_TRUE(b == a);
  // A copy has to get a carpet sound object of its own. If both shared one, the edits of b below
  // would also appear in a.
  EXPECT_NE(&b.m_carpetSound.get(), &a.m_carpetSound.get());
  b.m_carpetSound->threshold = 0.9;
  b.m_carpetSound->instrumentNames.push_back("Harfe");
  EXPECT_EQ(a.m_carpetSound->threshold, 0.5);
  EXPECT_EQ(a.m_carpetSound->instrumentNames.size(), 2u);

  CSpektrumViewConf d;
  // Assignment has to copy the contents into the object already there, so a pointer to the carpet
  // sound taken earlier stays valid.
  const CCarpetSoundConf* own = &d.m_carpetSound.get();
  d = a;
  EXPECT_EQ(&d.m_carpetSound.get(), own);
  EXPECT_TRUE(d == a);

  std::vector<CSpektrumViewConf> records(3, a);
  // The vector may have to move its records to new storage here; the contents must survive that,
  // and each record must still have its own carpet sound.
  records.push_back(a);
  EXPECT_TRUE(records[3] == a);
  EXPECT_NE(&records[0].m_carpetSound.get(), &records[1].m_carpetSound.get());
}

TEST(CarpetSoundConfTest, ArchiveIsByteExactAndIgnoresTheVersion) {
  CCarpetSoundConf s;
  const Bytes b = store([&](CArchive& ar) { s.Serialize(ar); });
  ByteWriter want;
  // The numbers are the version, the kind and one name. A name is stored as a length byte and its
  // characters, and "Klavier [Std]" has 7 + 1 + 5 = 13.
  want.i32(1).i32(1).i32(1).u8(13);
  for (char ch : std::string("Klavier [Std]")) want.u8(static_cast<uint8_t>(ch));
  want.i32(0).i32(1).f64(0.2).f64(1.0).f64(1.0).f64(-0.2);
  EXPECT_EQ(b, want.get());

  // Version 7 is read like version 1: kind 0 and two names, "A" with length 1 and an empty one
  // with length 0, then two switches and four numbers.
  Bytes v7 = ByteWriter().i32(7).i32(0).i32(2).u8(1).u8('A').u8(0).i32(1).i32(0).f64(0.1).f64(2).f64(3).f64(4).get();
  CCarpetSoundConf r;
  EXPECT_TRUE(load(v7, [&](CArchive& ar) { r.Serialize(ar); }));
  EXPECT_EQ(r.kind, 0);
  EXPECT_EQ(r.instrumentNames, (std::vector<std::string>{"A", ""}));
  EXPECT_EQ(r.similarityMeasure, 1);
  EXPECT_EQ(r.exactSemitone, 0);
  EXPECT_EQ(r.volumeShift, 4.0);
  expectEveryPrefixRefused(v7, CCarpetSoundConf(), [](CArchive& ar, CCarpetSoundConf& t) { t.Serialize(ar); });

  // Switches outside 0 and 1 and numbers that are not finite take defaults.
  const double inf = std::numeric_limits<double>::infinity();
  // r still holds the values of the load before, so the results show that defaults are really set:
  // the similarity measure goes from 1 to 0, the semitone switch from 0 to 1, and the two names
  // disappear. The kind is not checked like the switches and keeps its 5.
  Bytes odd = ByteWriter().i32(1).i32(5).i32(0).i32(2).i32(-1).f64(inf).f64(std::nan("")).f64(1).f64(1).get();
  EXPECT_TRUE(load(odd, [&](CArchive& ar) { r.Serialize(ar); }));
  EXPECT_EQ(r.kind, 5);
  EXPECT_TRUE(r.instrumentNames.empty());
  EXPECT_EQ(r.similarityMeasure, 0);
  EXPECT_EQ(r.exactSemitone, 1);
  EXPECT_EQ(r.threshold, 0.2);
  EXPECT_EQ(r.volumeFactor, 1.0);
}

}  // namespace
