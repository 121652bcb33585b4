// Project files of older versions, and values that loading repairs.
#include "audio/WaveSpectrum.h"
#include "documents/DocServices.h"
#include "documents/SpektrumDok.h"
#include "documents/tests/OldProjectFile.h"
#include "documents/tests/SpektrumDokFileUtil.h"
#include "documents/tests/ViewConfBytes.h"
#include "framework/BackgrWork.h"
#include "framework/BackgrWorkProt.h"
#include "platform/Archive.h"
#include "platform/MessageService.h"
#include "recognition/ToneCarpet.h"
#include "recognition/ToneTable.h"
#include "testsupport/SweepSample.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

using namespace old_project;
using archive_test::ByteWriter;
using viewconf_bytes::Bytes;

namespace {

using spektrum_file::load;
using spektrum_file::save;

// Together with kFrqs this is the size of each spectrum that fill builds. The 9 frequencies are
// bins 0 to 8 of the 16-point transform passed to setFFTFrqs, so the two numbers have to change
// together.
constexpr int kSamples = 6;
constexpr int kFrqs = 9;

// A document with content in every section an old file can hold.
void fill(CSpektrumDok& doc, int channels) {
  // Every spectrum of the document gets content, whatever the channel count; the tests then
  // compare just the channels in use.
  for (auto& spec : doc.m_pSpectrum) {
    spec->setFFTFrqs(8000, 16);
    spec->init(kSamples, kFrqs);
    spec->setSampleRate(100.0);
    for (int s = 0; s < kSamples; ++s)
      for (int f = 0; f < kFrqs; ++f) {
        // Each cell gets its own amplitude code, so a shifted row or column shows up. The highest
        // is 40 + 5 * 11 + 8 * 3 = 119, which fits the byte; larger constants could wrap.
        spec->getSample(s)[f].amplCode = static_cast<uint8_t>(40 + s * 11 + f * 3);
        // Phase codes may wrap: sample 5, frequency 8 gives 185 + 152 = 337, stored as 81.
        spec->getSample(s)[f].phaseCode = static_cast<uint8_t>(s * 37 + f * 19);
      }
    spec->setSampleTimes(0, kSamples - 1);
  }
  // A fatal gtest assertion compiles only in a function returning void, so fill hands its result
  // back through the reference.
  ASSERT_TRUE(doc.OnNewDocument());
  doc.m_nNumChan = channels;
  doc.m_pToneCarpet->setNumChan(channels);
  doc.m_pToneCarpet->setNumSamples(kSamples);
  doc.toneTable()->setNumChan(channels);
  doc.toneTable()->setNumSamples(kSamples);
  // The second bar line ends in 1 on purpose: files of versions 54 to 59 give it back as 0, and
  // with 0 here that loss could not be seen.
  doc.m_fixedBarLines = {{1, 0, 0}, {4, 0, 1}};
  doc.m_chordSymbols.resize(1);
  doc.m_chordSymbols[0].position = 2;
  // Mode 1 and parameter 3 differ from the 2 and 1 that a file before version 10 loads with, so a
  // stored value can be told from a default.
  doc.m_nPhaseCorrMode = 1;
  doc.m_nPhaseCorrParam = 3;
  doc.m_voices[2].name = "Geige";
  doc.m_voices[2].midiChannel = 12;
  doc.m_profileNames[4] = "Alt";
  doc.m_timeStamp = fileTimeFromTicks(0x1122334455667788ull);
  doc.m_windowRecords.resize(1);
}

// Reads the file version from the first four bytes, in the byte order of the machine. The buffer
// must hold at least four bytes; memcpy avoids an unaligned read.
int32_t versionOf(const Bytes& b) {
  int32_t v = 0;
  std::memcpy(&v, b.data(), 4);
  return v;
}

// The inherited fixture puts docOptions back after each test, which the section job test relies on
// when it clears an option.
class OldFileTest : public spektrum_file::Fixture {};

// Writes the same document in each file version with one and two channels, loads it, and checks
// each member against the version that introduced it. The result is then saved and loaded once
// more to show that an upgraded project is stable.
TEST_F(OldFileTest, EveryVersionLoadsWhatItHoldsAndSavesAsTheCurrentOne) {
  for (int channels = 1; channels <= 2; ++channels) {
    // Raising kFileVersion extends this loop by itself, so oldProjectBytes must then be able to
    // write the new version too.
    for (int v = 1; v <= CSpektrumDok::kFileVersion; ++v) {
      SCOPED_TRACE("version " + std::to_string(v) + ", channels " + std::to_string(channels));
      CSpektrumDok doc;
      fill(doc, channels);
      CSpektrumDok back;
      ASSERT_EQ(load(back, oldProjectBytes(v, doc)), 0);
      // Filling in what an old version lacks is not a repair: the flag is for damaged values and
      // must stay clear here.
      EXPECT_FALSE(back.m_bModifyAfterLoad);
      EXPECT_EQ(back.m_nNumChan, channels);
      EXPECT_EQ(back.m_bContentOutside, 0);
      for (int c = 0; c < channels; ++c) {
        const CWaveSpectrum& got = *back.m_pSpectrum[c];
        const CWaveSpectrum& want = *doc.m_pSpectrum[c];
        ASSERT_EQ(got.getSampleCount(), kSamples);
        ASSERT_EQ(got.getFrqCount(), kFrqs);
        EXPECT_EQ(got.frequencies(), want.frequencies());
        EXPECT_EQ(got.getSample(3).getTime(), want.getSample(3).getTime());
        // The saver's coding and the 16-bit points give other codes.
        if (v >= 9 || v == 6) {
          // Compared for version 6 and from 9 on; versions 1 to 5, 7 and 8 are checked by size,
          // frequencies and times alone.
          EXPECT_EQ(got.getSample(3)[5].amplCode, want.getSample(3)[5].amplCode);
        }
      }
      EXPECT_EQ(back.m_pToneCarpet->getNumSamples(), kSamples);
      EXPECT_EQ(back.m_pToneCarpet->getNumChan(), channels);
      EXPECT_EQ(back.toneTable()->getNumChan(), channels);
      ASSERT_EQ(back.m_freqBoxes.size(), 6u);
      ASSERT_EQ(back.m_toneBoxes.size(), 6u);
      // Box lists have a fixed shape, six groups of four lists, even when the file stored no
      // boxes. Later tests index them without checking for a missing list.
      for (int p = 0; p < 6; ++p) EXPECT_EQ(back.m_freqBoxes[static_cast<size_t>(p)].size(), 4u);
      // Bar lines come in three stages: complete from 60, without the last field from 54 to 59,
      // and absent before. Version 57, for example, turns {4, 0, 1} into {4, 0, 0}.
      if (v >= 60) {
        EXPECT_EQ(back.m_fixedBarLines, doc.m_fixedBarLines);
      } else if (v >= 54) {
        EXPECT_EQ(back.m_fixedBarLines, (std::vector<CFixedBarLine>{{1, 0, 0}, {4, 0, 0}}));
      } else {
        EXPECT_TRUE(back.m_fixedBarLines.empty());
      }
      EXPECT_EQ(back.m_chordSymbols.size(), v >= 72 ? 1u : 0u);
      // Before version 10 the file holds neither value, and the document must end up with mode 2
      // and parameter 1.
      EXPECT_EQ(back.m_nPhaseCorrMode, v >= 10 ? 1 : 2);
      EXPECT_EQ(back.m_nPhaseCorrParam, v >= 10 ? 3 : 1);
      EXPECT_EQ(back.m_voices[2].name, "Geige");
      EXPECT_EQ(back.m_voices[2].midiChannel, 12);
      EXPECT_EQ(back.m_profileNames[4], "Alt");
      EXPECT_EQ(fileTimeToTicks(back.m_timeStamp), v >= 71 ? 0x1122334455667788ull : 0u);
      EXPECT_EQ(back.m_windowRecords.size(), v >= 2 ? 1u : 0u);

      // Saved again it is a current file, which reads back to the same members.
      const Bytes current = save(back);
      EXPECT_EQ(versionOf(current), CSpektrumDok::kFileVersion);
      CSpektrumDok again;
      ASSERT_EQ(load(again, current), 0);
      // Compares whole files byte for byte, so saving has to be repeatable: anything that varies
      // between two saves of equal documents would break this.
      EXPECT_EQ(save(again), current);
      EXPECT_EQ(again.m_fixedBarLines, back.m_fixedBarLines);
      EXPECT_EQ(again.m_pSpectrum[0]->getSample(2)[4].amplCode, back.m_pSpectrum[0]->getSample(2)[4].amplCode);
    }
  }
  // The message list belongs to the fixture and grows over all loop passes, so one check at the
  // end covers every version and channel count.
  EXPECT_TRUE(texts().empty());
}

// First cuts the file short at many lengths, then damages single bytes. An exception other than
// the two that load catches would escape and fail the test.
TEST_F(OldFileTest, EveryPrefixOfAnOldFileIsRefusedAndDamagedOnesNeverCrash) {
  // The versions lie on different sides of format changes: 1 has no window records, 5 takes its
  // boxes from them, 8 has boxes of its own, and in 51 handles name their kind.
  for (int v : {1, 5, 8, 51}) {
    SCOPED_TRACE(v);
    CSpektrumDok doc;
    fill(doc, 2);
    const Bytes good = oldProjectBytes(v, doc);
    // Starts with the empty file and stops before the full length, since the complete file is the
    // one that may load. A larger sweep step tries fewer lengths.
    for (size_t n = 0; n < good.size(); n += sweep::step()) {
      CSpektrumDok back;
      // Either refusal will do, 1 or 2, because the place of the cut decides which one is met.
      ASSERT_NE(load(back, Bytes(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(n))), 0) << n;
    }
    // Flipped bytes load or are refused; what loads saves again.
    for (size_t at = 4; at < good.size(); at += 5 * sweep::step()) {
      Bytes b = good;
      // The mask is not zero, so the byte is sure to change: 0x00 becomes 0x5A, for instance.
      b[at] ^= 0x5A;
      CSpektrumDok back;
      if (load(back, b) == 0) (void)save(back);
    }
  }
}

// Records the description of each background job that loading starts, and compares the list, order
// included, with the one expected for the version.
TEST_F(OldFileTest, SectionJobsOfOldFilesHaveTheirOwnTexts) {
  struct Case {
    int version;
    std::vector<std::string> descriptions;
  };
  const Case cases[] = {
      {3, {"Lade Spektruminhalt..."}},
      {6, {"Lade Spektruminhalt...", "Lade Tonteppich..."}},
      {8, {"Lade Spektruminhalt (mit Saver)...", "Lade Tonteppich..."}},
      {49, {"Lade Spektruminhalt (direkt aus Projektdatei)...", "Lade Tonteppich..."}},
      {50, {"Lade Spektruminhalt (direkt aus Projektdatei)...", "Lade Tonteppich (direkt aus Projektdatei)..."}},
  };
  class RecordingService : public IBackgrWorkService {
   public:
    // Notes the text, then runs the worker at once on the calling thread with a null second
    // argument. A worker result other than 0 counts as success, so loading really takes place
    // while it is recorded.
    bool run(const BackgrWorkRequest& request) override {
      descriptions.push_back(request.description);
      return request.worker(request.arg, nullptr) != 0;
    }
    std::vector<std::string> descriptions;
  };
  // Only the sections of the file, not the real frequencies after them.
  docOptions().calcRealFrqOffsets = nullptr;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.version);
    CSpektrumDok doc;
    fill(doc, 1);
    // The bytes are built before the service is installed, so any jobs started by writing do not
    // get into the list.
    const Bytes bytes = oldProjectBytes(c.version, doc);
    RecordingService service;
    setBackgrWorkService(&service);
    CSpektrumDok back;
    // Not an ASSERT: returning here would skip the reset below and leave the global pointer on a
    // service that no longer exists.
    EXPECT_EQ(load(back, bytes), 0);
    setBackgrWorkService(nullptr);
    EXPECT_EQ(service.descriptions, c.descriptions);
  }
  // A damaged carpet of an old file names that section.
  CSpektrumDok doc;
  fill(doc, 1);
  Extras x;
  // A proper sample count followed by a negative number. Loading must return 1, refused with a
  // message naming the section, and not 2 as for a plain archive error.
  x.carpet = [](CArchive& ar) { ar << int32_t{kSamples} << int32_t{-5}; };
  CSpektrumDok back;
  EXPECT_EQ(load(back, oldProjectBytes(6, doc, x)), 1);
  EXPECT_EQ(texts(), std::vector<std::string>{"Fehler beim Speicher-/Ladevorgang (Tonteppich)."});
}

// Covers both sides of the rule: window type 1 in versions 6 and 8 gets a phase offset, while type
// 0, or version 9, keeps offset 0 and the stored codes.
TEST_F(OldFileTest, GaussWindowPhasesOfFilesBefore9AreMeasuredAgainstHalfTheWindow) {
  struct Case {
    int version;
    int windowType;
    bool repaired;
  };
  const Case cases[] = {{6, 1, true}, {8, 1, true}, {6, 0, false}, {9, 1, false}};
  for (const Case& c : cases) {
    // Packs both case values into one number for the trace: version 8 with window type 1 shows as
    // 81.
    SCOPED_TRACE(c.version * 10 + c.windowType);
    CSpektrumDok doc;
    fill(doc, 2);
    for (auto& spec : doc.m_pSpectrum) {
      spec->setFFT(1);
      spec->setWindow(c.windowType, 2.5);
    }
    CSpektrumDok back;
    ASSERT_EQ(load(back, oldProjectBytes(c.version, doc)), 0);
    for (int ch = 0; ch < 2; ++ch) {
      const CWaveSpectrum& got = *back.m_pSpectrum[ch];
      if (!c.repaired) {
        EXPECT_EQ(got.getPhaseTimeOffset(), 0.0);
        EXPECT_EQ(got.getSample(2)[3].phaseCode, doc.m_pSpectrum[ch]->getSample(2)[3].phaseCode);
        continue;
      }
      EXPECT_DOUBLE_EQ(got.getPhaseTimeOffset(), got.getWindowDuration() * 0.5);
      // Without this a window duration of 0 would satisfy the comparison above with 0 on both
      // sides.
      EXPECT_GT(got.getPhaseTimeOffset(), 0.0);
      // Version 8 is left out because its saver coding does not keep the codes exactly, so there
      // is nothing to compare one by one.
      if (c.version == 6) {
        // The stored codes were raw frame phases, and still are.
        for (int s = 0; s < kSamples; ++s)
          for (int k = 0; k < kFrqs; ++k)
            ASSERT_EQ(got.getRawPhase(got.getSample(s), k), doc.m_pSpectrum[ch]->getSample(s)[k].phaseCode)
                << s << " " << k;
      }
    }
  }
}

// One carpet sample's pitch indices.
std::vector<int> pitches(const CToneCarpet& carpet, int s) {
  // Keeps the order of the cells in the sample, so the comparison also notices cells that changed
  // places.
  std::vector<int> out;
  for (const auto& cell : carpet.getSample(s).getCells()) out.push_back(cell.pitchIndex);
  return out;
}

TEST_F(OldFileTest, CarpetsBefore12MoveToTheReferencePitch) {
  struct Case {
    int version;
    double pitch;
    std::vector<int> want;
  };
  // 452 Hz is 5 tenths of a semitone above 440: the cells move 5 steps up.
  const Case cases[] = {{11, 452.0, {105, 875}}, {11, 440.0, {100, 870, 877}}, {12, 452.0, {100, 870, 877}}};
  for (const Case& c : cases) {
    // The shift is 120 * log2(452 / 440) = 4.66, rounded to 5. So 100 and 870 become 105 and 875,
    // while 877 would become 882, beyond the range, and is dropped. At 440 Hz, or from version 12
    // on, all three stay as stored.
    SCOPED_TRACE(c.version);
    CSpektrumDok doc;
    fill(doc, 1);
    doc.m_dStdPitch = c.pitch;
    auto& cells = doc.m_pToneCarpet->getSample(2).getCells();
    for (int p : {100, 870, 877}) {
      CToneCarpetCell cell;
      cell.level[0] = 90;
      cell.pitchIndex = static_cast<int16_t>(p);
      cells.push_back(cell);
    }
    CSpektrumDok back;
    ASSERT_EQ(load(back, oldProjectBytes(c.version, doc)), 0);
    EXPECT_EQ(pitches(*back.m_pToneCarpet, 2), c.want);
  }
}

// Loads a two-channel project whose carpet and tone table were stored for one channel, and expects
// the single channel's values in both.
TEST_F(OldFileTest, MonoCarpetAndToneTableOfOldStereoFilesAreWidened) {
  CSpektrumDok doc;
  fill(doc, 2);
  // Undoes what fill set for the carpet alone; the document itself keeps two channels, and this
  // mismatch is what loading has to resolve.
  doc.m_pToneCarpet->setNumChan(1);
  CToneCarpetCell cell;
  cell.level[0] = 77;
  cell.onsetLevel[0] = 66;
  cell.pitchIndex = 300;
  doc.m_pToneCarpet->getSample(1).getCells().push_back(cell);
  Extras x;
  // Writes the table section by hand in the old layout: the sample count, then for each sample its
  // number of tones followed by the tones. Only sample 3 has one.
  x.table = [](CArchive& ar) {
    ar << int32_t{kSamples};
    for (int s = 0; s < kSamples; ++s) {
      ar << int32_t{s == 3 ? 1 : 0};
      if (s != 3) continue;
      CTableToneOld tone;
      // Just profile 0 is marked as having a wave, matching the level and pitch codes set below
      // for index 0.
      for (int k = 0; k < CToneNote::numProfiles; ++k) tone.hasWave[k] = k == 0;
      tone.levelCodes[0] = 200;
      tone.pitchCodes[0] = 6000;
      tone.serialize(ar);
    }
  };
  // The two versions lie on either side of 50, where the carpet stops being widened. The tone
  // table is widened in both.
  for (int v : {49, 51}) {
    SCOPED_TRACE(v);
    CSpektrumDok back;
    ASSERT_EQ(load(back, oldProjectBytes(v, doc, x)), 0);
    const CToneCarpet& carpet = *back.m_pToneCarpet;
    // From 50 on the carpet is taken as it is stored.
    ASSERT_EQ(carpet.getNumChan(), v < 50 ? 2 : 1);
    ASSERT_EQ(carpet.getSample(1).getNumPitches(), 1);
    if (v < 50) {
      // Reads channel 1, which the file did not hold: level 77 and onset level 66 are copies of
      // channel 0.
      EXPECT_EQ(carpet.getSample(1).getCellCodes(1, 0), 77);
      EXPECT_EQ(carpet.getSample(1).getCellCodesR(1, 0), 66);
    }
    const CToneTable& table = *back.toneTable();
    ASSERT_EQ(table.getNumChan(), 2);
    ASSERT_EQ(table.getSample(3).getNumTones(), 1);
    EXPECT_EQ(table.getCell(3, 0).levelCodes[0][0], 200);
    // The second channel repeats the level 200 of the first. The pitch code has no channel index
    // and is simply carried over.
    EXPECT_EQ(table.getCell(3, 0).levelCodes[0][1], 200);
    EXPECT_EQ(table.getCell(3, 0).pitchCodes[0], 6000);
  }
}

// A handle in the old layout has no kind of its own, so the position of its list supplies it. One
// box in group 2, list 1 must therefore come back with kind 1.
TEST_F(OldFileTest, OldHandlesTakeTheirListIndexAsKindUntil50) {
  using viewconf_bytes::handleFreqV1;
  Extras x;
  // Writes all 6 * 4 list counts, as the reader expects the full shape; a single list has the
  // count 1 and its handle bytes.
  x.freqBoxes = [](CArchive& ar) {
    ar << int32_t{6};
    for (int p = 0; p < 6; ++p) {
      ar << int32_t{4};
      for (int l = 0; l < 4; ++l) {
        const bool one = p == 2 && l == 1;
        ar << int32_t{one ? 1 : 0};
        if (one)
          for (uint8_t b : handleFreqV1(3, 0.75)) ar << b;
      }
    }
  };
  CSpektrumDok doc;
  fill(doc, 1);
  CSpektrumDok back;
  ASSERT_EQ(load(back, oldProjectBytes(50, doc, x)), 0);
  ASSERT_EQ(back.m_freqBoxes[2][1].size(), 1u);
  ASSERT_NE(back.m_freqBoxes[2][1][0].box, nullptr);
  EXPECT_EQ(back.m_freqBoxes[2][1][0].box->getKind(), 1);
  EXPECT_EQ(back.m_freqBoxes[2][1][0].first, 3);
  // It stays a box of that kind in the current file.
  CSpektrumDok again;
  ASSERT_EQ(load(again, save(back)), 0);
  EXPECT_EQ(again.m_freqBoxes[2][1][0].box->getKind(), 1);
  // From 51 every handle names its kind.
  CSpektrumDok newer;
  // The same bytes without a kind no longer fit the layout of version 51, so they must end as a
  // damaged archive, code 2, instead of loading with a wrong kind.
  EXPECT_EQ(load(newer, oldProjectBytes(51, doc, x)), 2);
}

// Old files kept boxes per window record, while the document has one set. Loading picks the record
// with the highest sum of frequency and tone boxes and copies its lists into group 0.
TEST_F(OldFileTest, FilesBefore8TakeTheBoxesOfTheFullestWindowRecord) {
  using namespace viewconf_bytes;
  // Record A: three frequency boxes; record B: four frequency and three tone
  // boxes; record C: as many as A.
  auto freqLists = [](std::vector<int> counts) {
    ByteWriter w;
    w.i32(static_cast<int32_t>(counts.size()));
    for (size_t l = 0; l < counts.size(); ++l) {
      w.i32(counts[l]);
      // The first number differs for each handle: list 1 of {1, 3} gets 10, 11 and 12.
      for (int i = 0; i < counts[l]; ++i) w.bytes(handleFreqV1(static_cast<int32_t>(10 * l + i), 0.5));
    }
    return w.get();
  };
  auto toneLists = [](int count) {
    ByteWriter w;
    w.i32(1).i32(count);
    for (int i = 0; i < count; ++i) w.i32(1).i32(i).i32(50).i32(i + 5).i32(60).i32(0);
    return w.get();
  };
  Legacy a, b, c;
  a.freqBoxLists = freqLists({3});
  b.freqBoxLists = freqLists({1, 3});
  b.toneBoxLists = toneLists(3);
  // Seven frequency boxes and no tone boxes, the same total as the 4 + 3 of record B. The tie
  // shows that a later record must have more boxes, not just as many, to win.
  c.freqBoxLists = freqLists({0, 0, 7});
  const CSpektrumViewConf plain;
  Extras x;
  x.windowRecords = [&](CArchive& ar) {
    ar << int32_t{3};
    for (const Legacy* l : {&a, &b, &c})
      for (uint8_t byte : build(5, plain, *l).bytes) ar << byte;
  };
  CSpektrumDok doc;
  fill(doc, 1);
  CSpektrumDok back;
  ASSERT_EQ(load(back, oldProjectBytes(5, doc, x)), 0);
  ASSERT_EQ(back.m_windowRecords.size(), 3u);
  // B and C hold seven each: the first of them wins. Its bounds are then
  // held to the one-sample spectrum.
  auto shape = [](const CSpektrumDok::BoxLists& lists) {
    // Reduces the lists to their sizes and box kinds, with -1 for a missing box. Bounds are left
    // out because loading may have cut them.
    std::vector<std::vector<int>> kinds;
    for (const auto& list : lists) {
      kinds.emplace_back();
      for (const CSpecBoxHandle& h : list) kinds.back().push_back(h.box ? h.box->getKind() : -1);
    }
    return kinds;
  };
  EXPECT_EQ(shape(back.m_freqBoxes[0]), shape(back.m_windowRecords[1].m_legacyFreqBoxes));
  EXPECT_EQ(shape(back.m_toneBoxes[0]), shape(back.m_windowRecords[1].m_legacyToneBoxes));
  // The end of a box taken over may not lie beyond the document, so it is cut to the sample count.
  EXPECT_EQ(back.m_toneBoxes[0][0][2].end, back.getNumSamples());
  ASSERT_EQ(back.m_freqBoxes[0][1].size(), 3u);
  EXPECT_EQ(back.m_freqBoxes[0][1][2].box->getKind(), 1);
  EXPECT_EQ(back.m_toneBoxes[0][0].size(), 3u);
  // Groups 1 to 5 get nothing from the window records.
  for (int p = 1; p < 6; ++p)
    for (const auto& list : back.m_freqBoxes[static_cast<size_t>(p)]) EXPECT_TRUE(list.empty());
  // Record B brought two frequency lists; the group is still filled up to four.
  ASSERT_EQ(back.m_freqBoxes[0].size(), 4u);

  // From version 8 the boxes are the document's own.
  CSpektrumDok newer;
  // The window records are the same as before, but in version 8 they no longer supply boxes, and
  // fill gave the document none.
  ASSERT_EQ(load(newer, oldProjectBytes(8, doc, x)), 0);
  for (const auto& list : newer.m_freqBoxes[0]) EXPECT_TRUE(list.empty());
}

// ---- Damaged values -------------------------------------------------------------

TEST_F(OldFileTest, DamagedValuesAreRepairedAndMarkTheProjectModified) {
  struct Case {
    const char* name;
    std::function<void(CSpektrumDok&)> damage;
    std::function<void(const CSpektrumDok&)> check;
  };
  // Repairs follow different patterns. Some values return to a default, as time signature 33/4 to
  // 4/4; some are limited to the range, as volume 300 to 127 or staff rows 0 to 1; bar lines that
  // do not fit are removed. A new case should say which one it expects.
  const Case cases[] = {
      {"time signature 5/6", [](CSpektrumDok& d) { d.m_notationConfig.timeSignature = {5, 6}; },
       [](const CSpektrumDok& d) {
         // The signature is replaced as a whole: 5 would be kept if the denominator alone were
         // repaired.
         EXPECT_EQ(d.m_notationConfig.timeSignature.numerator, 4);
         EXPECT_EQ(d.m_notationConfig.timeSignature.denominator, 4);
       }},
      {"time signature 33/4", [](CSpektrumDok& d) { d.m_notationConfig.timeSignature = {33, 4}; },
       [](const CSpektrumDok& d) { EXPECT_EQ(d.m_notationConfig.timeSignature.numerator, 4); }},
      {"key fifths 9", [](CSpektrumDok& d) { d.m_notationConfig.key.fifths = 9; },
       [](const CSpektrumDok& d) { EXPECT_EQ(d.m_notationConfig.key.fifths, 0); }},
      {"key minor 2", [](CSpektrumDok& d) { d.m_notationConfig.key.minor = 2; },
       [](const CSpektrumDok& d) { EXPECT_EQ(d.m_notationConfig.key.minor, 0); }},
      {"line distance 3", [](CSpektrumDok& d) { d.m_notationConfig.lineDistance = 3; },
       [](const CSpektrumDok& d) { EXPECT_EQ(d.m_notationConfig.lineDistance, CNotationConfig().lineDistance); }},
      {"alteration flag 3", [](CSpektrumDok& d) { d.m_notationConfig.alterations.flags[1] = 3; },
       [](const CSpektrumDok& d) { EXPECT_EQ(d.m_notationConfig.alterations.flags[1], 0); }},
      {"chord root 12", [](CSpektrumDok& d) { d.m_chordSymbols[0].symbol = CChordSymbol(1, 12, 4); },
       [](const CSpektrumDok& d) {
         // Root 12 falls back to 0, while the valid bass 4 must survive: one bad part does not
         // discard the whole chord.
         EXPECT_EQ(d.m_chordSymbols[0].symbol.root, 0);
         EXPECT_EQ(d.m_chordSymbols[0].symbol.bass, 4);
       }},
      {"chord bass -1", [](CSpektrumDok& d) { d.m_chordSymbols[0].symbol = CChordSymbol(1, 7, -1); },
       [](const CSpektrumDok& d) { EXPECT_EQ(d.m_chordSymbols[0].symbol.bass, 7); }},
      {"chord type 99", [](CSpektrumDok& d) { d.m_chordSymbols[0].symbol = CChordSymbol(99, 7, 7); },
       [](const CSpektrumDok& d) { EXPECT_EQ(d.m_chordSymbols[0].symbol.type, CChordSymbol().type); }},
      {"staff rows 0", [](CSpektrumDok& d) { d.m_staffViewConf.rowCount = 0; },
       [](const CSpektrumDok& d) { EXPECT_EQ(d.m_staffViewConf.rowCount, 1); }},
      {"staff clef 9", [](CSpektrumDok& d) { d.m_staffViewConf.rows[1].clef.type = 9; },
       [](const CSpektrumDok& d) { EXPECT_EQ(d.m_staffViewConf.rows[1].clef.type, CMusicClef().type); }},
      {"voice clef octave 2", [](CSpektrumDok& d) { d.m_voices[1].notation.clef.octaveShift = 2; },
       [](const CSpektrumDok& d) { EXPECT_EQ(d.m_voices[1].notation.clef.octaveShift, 0); }},
      {"voice transposition 200", [](CSpektrumDok& d) { d.m_voices[1].notation.transposition = 200; },
       [](const CSpektrumDok& d) { EXPECT_EQ(d.m_voices[1].notation.transposition, 128); }},
      {"voice MIDI volume 300", [](CSpektrumDok& d) { d.m_voices[1].midiVolume = 300; },
       [](const CSpektrumDok& d) { EXPECT_EQ(d.m_voices[1].midiVolume, 127); }},
      {"edit profile 7", [](CSpektrumDok& d) { d.m_windowRecords[0].m_editProfile = 7; },
       [](const CSpektrumDok& d) { EXPECT_EQ(d.m_windowRecords[0].m_editProfile, CSpektrumViewConf().m_editProfile); }},
      {"chord size 0", [](CSpektrumDok& d) { d.m_noteViewConf.chordSymbolSize = 0; },
       [](const CSpektrumDok& d) { EXPECT_EQ(d.m_noteViewConf.chordSymbolSize, 100); }},
      {"tempo change 150 %", [](CSpektrumDok& d) { d.m_barLineAutoConf.maxTempoChangeBars = 150; },
       [](const CSpektrumDok& d) { EXPECT_EQ(d.m_barLineAutoConf.maxTempoChangeBars, 100); }},
      {"bar line beyond the samples", [](CSpektrumDok& d) { d.m_fixedBarLines.push_back({kSamples + 3, 0, 0}); },
       [](const CSpektrumDok& d) { EXPECT_EQ(d.m_fixedBarLines, (std::vector<CFixedBarLine>{{1, 0, 0}, {4, 0, 1}})); }},
      {"bar lines out of order", [](CSpektrumDok& d) { d.m_fixedBarLines = {{4, 0, 0}, {1, 0, 0}}; },
       [](const CSpektrumDok& d) { EXPECT_EQ(d.m_fixedBarLines, (std::vector<CFixedBarLine>{{4, 0, 0}})); }},
      {"bar line on beat 4 of 4", [](CSpektrumDok& d) { d.m_fixedBarLines[1].beat = 4; },
       [](const CSpektrumDok& d) { EXPECT_EQ(d.m_fixedBarLines.size(), 1u); }},
      {"recognition threshold -1", [](CSpektrumDok& d) { d.m_toneExtractParam.onsetThreshold = -1.0; },
       [](const CSpektrumDok& d) { EXPECT_EQ(d.m_toneExtractParam.onsetThreshold, CToneExtractParam().onsetThreshold); }},
      {"pitch area below its start",
       [](CSpektrumDok& d) {
         CPitchAreaConfig& pa = d.m_toneCognParam.vVoices[0].melodySection._pitchArea;
         pa.c = pa.b - 3;
       },
       [](const CSpektrumDok& d) {
         const CPitchAreaConfig& pa = d.m_toneCognParam.vVoices[0].melodySection._pitchArea;
         EXPECT_EQ(pa.c, pa.b);
       }},
      {"tone-cognition voice type 7", [](CSpektrumDok& d) { d.m_toneCognParam.vVoices[1].nType = 7; },
       [](const CSpektrumDok& d) { EXPECT_EQ(d.m_toneCognParam.vVoices[1].nType, CToneCognVoice::melody); }},
      {"exact flag 5", [](CSpektrumDok& d) { d.m_fixedBarLines[0].exact = 5; },
       [](const CSpektrumDok& d) { EXPECT_EQ(d.m_fixedBarLines[0].exact, 1); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CSpektrumDok doc;
    fill(doc, 2);
    c.damage(doc);
    // Saving has to write the bad value as it is; if it were corrected here, loading would find
    // nothing to repair and the flag check below would fail.
    const Bytes damaged = save(doc);
    CSpektrumDok back;
    ASSERT_EQ(load(back, damaged), 0);
    c.check(back);
    EXPECT_TRUE(back.m_bModifyAfterLoad);
    // The repaired project saves as a sound file that needs no repair.
    CSpektrumDok again;
    // A repair must be complete in one pass. If a repaired value were itself out of range, this
    // second load would set the flag again.
    ASSERT_EQ(load(again, save(back)), 0);
    EXPECT_FALSE(again.m_bModifyAfterLoad);
  }
  EXPECT_TRUE(texts().empty());
}

// Takes the repair through real files: what loading corrected must reach the user as IsModified
// after OnOpenDocument, so that the project can be saved again.
TEST_F(OldFileTest, ARepairedProjectOpensModified) {
  const std::filesystem::path dir = std::filesystem::path(QS_TEST_OUT_DIR) / "spektrumdok-repair";
  // Clears what an earlier run may have left, since a failed ASSERT below returns before the
  // cleanup at the end.
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  const std::string path = (dir / "lied.fspec").string();
  CSpektrumDok doc;
  fill(doc, 1);
  // Below the valid range, where the case in the table above uses 9, beyond the upper end.
  doc.m_notationConfig.key.fifths = -9;
  ASSERT_TRUE(doc.OnSaveDocument(path));
  CSpektrumDok back;
  ASSERT_TRUE(back.OnOpenDocument(path));
  EXPECT_TRUE(back.IsModified());
  std::filesystem::remove_all(dir);
}

}  // namespace
