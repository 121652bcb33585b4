/*
 * Pins down how the tone carpet and its samples behave, from exact archive bytes to cell
 * arithmetic. The archive tests write bytes by hand or through store(), read them back through
 * load(), and compare cell by cell; load() turns a refused archive into false. The sample tests
 * skip the archive and feed spectra or ready-made cells straight into a sample. Throughout, level
 * code 254 stands for 1.0, 228 for about 0.5, 127 for 0.0, 128 for the weakest level still present
 * and 0 for an absent channel.
 */
#include "recognition/ToneCarpet.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "framework/BackgrWorkProt.h"
#include "framework/FastMath.h"
#include "framework/NumericHelpers.h"
#include "platform/Archive.h"
#include "recognition/tests/CarpetTestUtil.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Leaves otCode at the constructor's value, which the golden archives show as 254 followed by
// fifteen 127s: a tone made of its first partial alone. Tests about other shapes overwrite it
// afterwards.
CToneCarpetCell makeCell(uint8_t l0, uint8_t o0, uint8_t l1, uint8_t o1, int pitch) {
  CToneCarpetCell c;
  c.level[0] = l0;
  c.onsetLevel[0] = o0;
  c.level[1] = l1;
  c.onsetLevel[1] = o1;
  c.pitchIndex = static_cast<int16_t>(pitch);
  return c;
}

// Writes little-endian, lowest byte first, whatever the host's byte order. Going through uint32_t
// makes the shift of a negative count well defined, so -1 becomes four 0xFF bytes.
void put32(Bytes& b, int32_t v) {
  for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(static_cast<uint32_t>(v) >> (8 * i)));
}
void put16(Bytes& b, uint16_t v) {
  b.push_back(static_cast<uint8_t>(v));
  b.push_back(static_cast<uint8_t>(v >> 8));
}

// The carpet is not const because one serialize() serves both directions. With a null progress
// object nothing can ask for a stop, so the result has to be true.
Bytes store(CToneCarpet& carpet, int fileVersion) {
  CMemFile file;
  CArchive ar(file, CArchive::store);
  EXPECT_TRUE(carpet.serialize(ar, fileVersion, nullptr));
  return file.data();
}

// Loads into carpet; returns false when the archive was refused.
bool load(CToneCarpet& carpet, const Bytes& bytes, int fileVersion) {
  // Works on bytes in memory, so a test can hand in truncated or altered archives. Other exception
  // types are not caught here and would fail the calling test.
  CMemFile file(bytes);
  CArchive ar(file, CArchive::load);
  try {
    EXPECT_TRUE(carpet.serialize(ar, fileVersion, nullptr));
  } catch (const CArchiveException&) {
    return false;
  }
  return true;
}

// Compares all stored parts of a cell with EXPECT rather than ASSERT, so one run lists each
// differing field and overtone code instead of stopping at the first.
void expectSameCell(const CToneCarpetCell& a, const CToneCarpetCell& b) {
  EXPECT_EQ(a.level[0], b.level[0]);
  EXPECT_EQ(a.level[1], b.level[1]);
  EXPECT_EQ(a.onsetLevel[0], b.onsetLevel[0]);
  EXPECT_EQ(a.onsetLevel[1], b.onsetLevel[1]);
  EXPECT_EQ(a.pitchIndex, b.pitchIndex);
  for (int k = 0; k < 16; ++k) EXPECT_EQ(a.otCode[k], b.otCode[k]) << "code " << k;
}

// A two-channel carpet of two samples: one cell, then none.
CToneCarpet smallStereoCarpet() {
  // The second sample stays empty on purpose: its cell count of 0 must still be written. otCode[1]
  // is moved away from its default so that a swapped or skipped overtone code would show.
  CToneCarpet carpet;
  carpet.setNumChan(2);
  carpet.setNumSamples(2);
  CToneCarpetCell cell = makeCell(200, 180, 150, 130, 421);
  cell.otCode[1] = 200;
  carpet.getSample(0).getCells().push_back(cell);
  return carpet;
}

// The expected archive of smallStereoCarpet(), built without the code under test. A stereo cell
// takes 22 bytes: two level and onset pairs, 16 overtone codes and a 16-bit pitch. The whole
// archive is 8 + 4 + 22 + 4 = 38 bytes.
Bytes smallStereoGolden() {
  Bytes b;
  put32(b, 2);  // channels
  put32(b, 2);  // samples
  put32(b, 1);  // cells of sample 0
  for (uint8_t v : {200, 180, 150, 130, 254, 200}) b.push_back(v);
  for (int k = 2; k < 16; ++k) b.push_back(127);
  put16(b, 421);
  put32(b, 0);  // cells of sample 1
  return b;
}

// Later tests rely on this starting state: they add a cell to sample 0 of a fresh carpet without
// setting any count first.
TEST(ToneCarpet, NewCarpetHasOneEmptyMonoSample) {
  CToneCarpet carpet;
  EXPECT_EQ(carpet.getNumChan(), 1);
  EXPECT_EQ(carpet.getNumSamples(), 1);
  EXPECT_EQ(carpet.getSample(0).getNumPitches(), 0);
}

TEST(ToneCarpet, StereoArchiveGoldenBytesAndRoundTrip) {
  CToneCarpet carpet = smallStereoCarpet();
  // Comparing with hand-written bytes catches a format change that a round trip alone would miss,
  // because reading and writing could change together and still agree.
  const Bytes bytes = store(carpet, 71);
  EXPECT_EQ(bytes, smallStereoGolden());

  CToneCarpet back;
  ASSERT_TRUE(load(back, bytes, 71));
  EXPECT_EQ(back.getNumChan(), 2);
  ASSERT_EQ(back.getNumSamples(), 2);
  ASSERT_EQ(back.getSample(0).getNumPitches(), 1);
  EXPECT_EQ(back.getSample(1).getNumPitches(), 0);
  expectSameCell(back.getSample(0).getCells()[0], carpet.getSample(0).getCells()[0]);
}

// The channel count in the header decides the cell's size: 20 bytes for mono against 22 for
// stereo, as the second level pair is left out.
TEST(ToneCarpet, MonoArchiveStoresOneLevelPairAndLoadsChannelOneAbsent) {
  CToneCarpet carpet;
  // Channel-1 bytes that a mono cell must neither store nor keep on load.
  carpet.getSample(0).getCells().push_back(makeCell(228, 207, 99, 98, 879));
  const Bytes bytes = store(carpet, 11);
  Bytes golden;
  put32(golden, 1);
  put32(golden, 1);
  put32(golden, 1);
  golden.push_back(228);
  golden.push_back(207);
  golden.push_back(254);
  for (int k = 1; k < 16; ++k) golden.push_back(127);
  put16(golden, 879);
  EXPECT_EQ(bytes, golden);

  // Starts with the wrong channel and sample counts, so the checks below prove that loading
  // replaces both rather than keeping or adding to what was there.
  CToneCarpet back;
  back.setNumChan(2);
  back.setNumSamples(5);
  ASSERT_TRUE(load(back, bytes, 11));
  EXPECT_EQ(back.getNumChan(), 1);
  ASSERT_EQ(back.getNumSamples(), 1);
  // Channel 1 must come back as code 0, absent, and not as 127, which would mean a channel that is
  // present but silent.
  expectSameCell(back.getSample(0).getCells()[0], makeCell(228, 207, 0, 0, 879));
}

// The 24-byte cell of version 5 to 10 and the 22-byte one up to version 4,
// each with no channel count in front.
Bytes oldCarpet(int fileVersion, uint16_t level16, uint16_t onset16) {
  // With the onset the record is 4 + 4 + 24 = 32 bytes, without it 30. The 0xBEEF filler is
  // conspicuous, so a reader that took it for a level would fail the comparison.
  Bytes b;
  put32(b, 1);  // samples
  put32(b, 1);  // cells
  put16(b, level16);
  put16(b, 0xBEEF);  // not used
  b.push_back(254);  // overtone 1: 1.0
  b.push_back(127);  // overtone 2: 0.5
  for (int k = 2; k < 16; ++k) b.push_back(0);
  put16(b, 100);
  if (fileVersion >= 5) put16(b, onset16);
  return b;
}

// In these old cells 32767 is zero and levels are linear: (49151 - 32767) / 32767 = 0.500015,
// which becomes code 228. Overtone bytes are linear too, with 0 for silence, where the current
// code uses 127.
TEST(ToneCarpet, OlderVersionsReadOneChannelAndConvertTheCell) {
  struct Case {
    int version;
    uint16_t level16, onset16;
    uint8_t level, onset;
    size_t size;
  };
  const Case cases[] = {
      // 49151 is 0.500015, 40959 is 0.250008 in the 16-bit unit range.
      {10, 49151, 40959, 228, 207, 32},
      {5, 49151, 40959, 228, 207, 32},
      // Before version 5 there is no onset level: 0.0.
      {4, 49151, 0, 228, 127, 30},
      // An old cell is present even when its level is 0.0 or negative.
      {10, 32767, 32767, 128, 127, 32},
      {4, 0, 0, 128, 127, 30},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "version " << c.version << " level " << c.level16);
    const Bytes bytes = oldCarpet(c.version, c.level16, c.onset16);
    ASSERT_EQ(bytes.size(), c.size);
    CToneCarpet carpet;
    // Set to two channels beforehand because old archives carry no channel count: loading has to
    // put the carpet back to one channel by itself.
    carpet.setNumChan(2);
    ASSERT_TRUE(load(carpet, bytes, c.version));
    EXPECT_EQ(carpet.getNumChan(), 1);
    ASSERT_EQ(carpet.getSample(0).getNumPitches(), 1);
    CToneCarpetCell expected = makeCell(c.level, c.onset, 0, 0, 100);
    // (1, 0.5) normalised to length 1: (0.894, 0.447).
    expected.otCode[0] = 249;
    // The old bytes 254 and 127 mean 1.0 and 0.5. Their length is sqrt(1.25) = 1.118, and dividing
    // by it gives 0.894 and 0.447, whose codes are 249 and 224.
    expected.otCode[1] = 224;
    for (int k = 2; k < 16; ++k) expected.otCode[k] = 127;
    expectSameCell(carpet.getSample(0).getCells()[0], expected);
  }
}

TEST(ToneCarpet, OldCellInATwoChannelCarpetCopiesChannelZero) {
  const Bytes bytes = oldCarpet(10, 49151, 40959);
  // Skips the 8 bytes of sample and cell counts so that the archive begins at the cell itself. The
  // cell is told the channel count directly, since the carpet's own load of version 10 ends up
  // with one channel.
  CMemFile file(Bytes(bytes.begin() + 8, bytes.end()));
  CArchive ar(file, CArchive::load);
  CToneCarpetCell cell;
  cell.serialize(ar, 10, 2);
  EXPECT_EQ(cell.level[1], 228);
  EXPECT_EQ(cell.onsetLevel[1], 207);
}

// Truncation at any byte must end in CArchiveException, whether it hits the header, a cell count
// or the middle of a cell. The current stereo layout and both old cell layouts are covered.
TEST(ToneCarpet, EveryPrefixOfAValidArchiveIsRefused) {
  struct Case {
    int version;
    Bytes bytes;
  };
  CToneCarpet stereo = smallStereoCarpet();
  // Gives the last sample a cell too, so that the final prefixes cut through cell data and not
  // just through a zero count.
  stereo.getSample(1).getCells().push_back(makeCell(1, 2, 3, 4, 5));
  const Case cases[] = {
      {71, store(stereo, 71)},
      {10, oldCarpet(10, 49151, 40959)},
      {4, oldCarpet(4, 49151, 0)},
  };
  for (const Case& c : cases) {
    CToneCarpet full;
    // The complete bytes have to load first; otherwise the refusals below could have a cause other
    // than the missing end.
    ASSERT_TRUE(load(full, c.bytes, c.version));
    for (size_t n = 0; n < c.bytes.size(); ++n) {
      CToneCarpet carpet;
      EXPECT_FALSE(load(carpet, Bytes(c.bytes.begin(), c.bytes.begin() + n), c.version))
          << "version " << c.version << ", prefix of " << n << " bytes";
    }
  }
}

// Counts are checked against the bytes that remain before they are used as sizes, so a header
// claiming 0x7fffffff samples does not lead to a huge allocation. Channel and sample counts are
// refused before the carpet is touched; a bad cell count is found later.
TEST(ToneCarpet, DamagedCountsAreRefusedBeforeAnythingChanges) {
  struct Case {
    const char* what;
    int32_t numChan, numSamples, numCells;
  };
  const Case cases[] = {
      {"no channel", 0, 1, 0},
      {"three channels", 3, 1, 0},
      {"negative channels", -1, 1, 0},
      {"negative samples", 1, -1, 0},
      {"more samples than bytes", 1, 0x7fffffff, 0},
      {"negative cells", 1, 1, -1},
      {"more cells than bytes", 2, 1, 0x40000000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Bytes b;
    put32(b, c.numChan);
    put32(b, c.numSamples);
    put32(b, c.numCells);
    // Starts from a filled two-channel carpet, because an untouched default one could not show
    // whether a refused header had already overwritten something.
    CToneCarpet carpet = smallStereoCarpet();
    CMemFile file(b);
    CArchive ar(file, CArchive::load);
    try {
      carpet.serialize(ar, 71, nullptr);
      ADD_FAILURE() << "accepted";
    } catch (const CArchiveException& e) {
      EXPECT_EQ(e.cause(), CArchiveException::badFormat);
    }
    // The rows with a cell count of 0 are those whose header is at fault. With a bad cell count
    // the header has been accepted by then, so nothing is promised about the old contents.
    if (c.numCells == 0) {
      // Refused in the header: the carpet is as it was.
      EXPECT_EQ(carpet.getNumChan(), 2);
      EXPECT_EQ(carpet.getNumSamples(), 2);
      EXPECT_EQ(carpet.getSample(0).getNumPitches(), 1);
    }
  }
}

TEST(ToneCarpet, GarbageNeverCrashes) {
  // A fixed seed gives the same 300 inputs in each run, so a failure can be repeated. Lengths run
  // from 0 to 119 bytes.
  seedRandom(7);
  for (int round = 0; round < 300; ++round) {
    Bytes b(static_cast<size_t>(random01() * 120));
    for (uint8_t& v : b) v = static_cast<uint8_t>(random01() * 256);
    // Small counts now and then, so that loading gets past the header.
    if (b.size() >= 8 && round % 2) {
      // Gives 1, 2 or 3 as the first count. Version 71 reads it as channels, so 3 is refused
      // there, while versions 4 and 10 read it as samples. As round is odd here, the second count
      // below is 1 or 3.
      b[0] = static_cast<uint8_t>(1 + round % 3);
      b[1] = b[2] = b[3] = 0;
      b[4] = static_cast<uint8_t>(round % 4);
      b[5] = b[6] = b[7] = 0;
    }
    for (int version : {4, 10, 71}) {
      CToneCarpet carpet;
      // Random bytes may happen to form a valid archive, so both outcomes are accepted. What must
      // hold after a successful load is a channel count of 1 or 2.
      if (load(carpet, b, version)) {
        EXPECT_TRUE(carpet.getNumChan() == 1 || carpet.getNumChan() == 2);
      }
    }
  }
}

Bytes threeSampleArchive() {
  CToneCarpet carpet;
  carpet.setNumSamples(3);
  for (int i = 0; i < 3; ++i) carpet.getSample(i).getCells().push_back(makeCell(200, 127, 0, 0, i));
  return store(carpet, 71);
}

// The callback's return value steers the work: 1 lets it go on, 0 asks it to stop. A stop makes
// serialize() return false rather than throw, which keeps it distinct from a damaged archive.
TEST(ToneCarpet, ProgressReportsEverySampleAndAStopEndsAfterTheFirst) {
  const Bytes bytes = threeSampleArchive();
  // 8 bytes of channel and sample counts, 4 bytes of cell count and one mono cell of 20 bytes make
  // 32.
  const size_t headerAndOneSample = 8 + 4 + 20;

  std::vector<WPARAM> percents;
  CQueueNotifyTarget goOn([&](unsigned, WPARAM p, LPARAM) -> LRESULT {
    percents.push_back(p);
    return 1;
  });
  CBackgrWorkProt prot(&goOn, 0);
  uint64_t now = 0;
  // Replaces real time with a counter that moves by 10 on each query, so the reports do not depend
  // on the speed of the machine.
  prot.setClock([&] { return now += 10; });
  {
    CToneCarpet carpet;
    CMemFile file(bytes);
    CArchive ar(file, CArchive::load);
    EXPECT_TRUE(carpet.serialize(ar, 71, &prot));
    // Progress is sent with the index of the sample about to be handled: 0/3, 1/3 and 2/3 as
    // rounded percentages. There is no closing report of 100.
    EXPECT_EQ(percents, (std::vector<WPARAM>{0, 33, 67}));
  }

  CQueueNotifyTarget stop([](unsigned, WPARAM, LPARAM) -> LRESULT { return 0; });
  {
    CBackgrWorkProt stopProt(&stop, 0);
    CToneCarpet carpet;
    CMemFile file(bytes);
    CArchive ar(file, CArchive::load);
    EXPECT_FALSE(carpet.serialize(ar, 71, &stopProt));
    // The sample in hand is finished before the stop takes effect, so the position lies on a
    // sample boundary and not inside a cell.
    EXPECT_EQ(file.getPosition(), headerAndOneSample);
    // The samples read so far stay.
    EXPECT_EQ(carpet.getNumSamples(), 3);
    EXPECT_EQ(carpet.getSample(0).getNumPitches(), 1);
    EXPECT_EQ(carpet.getSample(1).getNumPitches(), 0);
  }
  {
    CBackgrWorkProt stopProt(&stop, 0);
    CToneCarpet carpet;
    ASSERT_TRUE(load(carpet, bytes, 71));
    CMemFile file;
    CArchive ar(file, CArchive::store);
    // Storing obeys the same stop. The file then holds a header announcing three samples but the
    // data of one, so a caller must discard it when serialize() returns false.
    EXPECT_FALSE(carpet.serialize(ar, 71, &stopProt));
    EXPECT_EQ(file.getLength(), headerAndOneSample);
  }
}

TEST(ToneCarpet, SetNumSamplesKeepsExistingSamples) {
  CToneCarpet carpet = smallStereoCarpet();
  carpet.setNumSamples(4);
  EXPECT_EQ(carpet.getNumSamples(), 4);
  EXPECT_EQ(carpet.getSample(0).getNumPitches(), 1);
  EXPECT_EQ(carpet.getSample(3).getNumPitches(), 0);
  carpet.setNumSamples(0);
  EXPECT_EQ(carpet.getNumSamples(), 0);
  // Emptying the samples leaves the channel count alone: the archive is 2 channels, 0 samples, and
  // nothing after that.
  EXPECT_EQ(store(carpet, 71), (Bytes{2, 0, 0, 0, 0, 0, 0, 0}));
}

// Wrong counts passed in by code end the program with exit code 1, whereas the same counts read
// from an archive throw. EXPECT_EXIT runs each call in a child process, so the carpet here can be
// used again.
TEST(ToneCarpetDeathTest, InvalidChannelAndSampleCounts) {
  CToneCarpet carpet;
  EXPECT_EXIT(carpet.setNumChan(3), testing::ExitedWithCode(1),
              "CToneCarpet::setNumChan - Invalid channel count");
  EXPECT_EXIT(carpet.setNumChan(0), testing::ExitedWithCode(1),
              "CToneCarpet::setNumChan - Invalid channel count");
  EXPECT_EXIT(carpet.setNumSamples(-1), testing::ExitedWithCode(1), "Invalid sample count");
}

// ---- Samples -----------------------------------------------------------------

using Profile = std::vector<COTStructure>;

Profile zeros(size_t n) { return Profile(n, structureOf({})); }

COTStructureCode codeOf(const COTStructure& s) {
  COTStructureCode c;
  c.encode(s);
  return c;
}

// Encodes the expected shape before comparing, so both sides have gone through the same rounding
// and no tolerance is needed.
void expectCode(const COTStructureCode& actual, const COTStructure& expected) {
  const COTStructureCode e = codeOf(expected);
  for (int k = 0; k < 16; ++k) EXPECT_EQ(actual[k], e[k]) << "code " << k;
}

// The cell put in beforehand shows that setFromProfiles() replaces old cells. Likewise, out starts
// with three values of 9.0 to show that getAmplVector() resizes the vector and clears it.
TEST(ToneCarpetSample, AllZeroProfilesGiveNoCells) {
  const Profile x = zeros(880), y = zeros(880);
  const Profile* xs[2] = {&x, nullptr};
  const Profile* ys[2] = {&y, nullptr};
  CToneCarpetSample sample;
  sample.getCells().push_back(makeCell(200, 200, 0, 0, 3));
  sample.setFromProfiles(xs, ys);
  EXPECT_EQ(sample.getNumPitches(), 0);
  std::vector<double> out(3, 9.0);
  sample.getAmplVector(0, 880, 0, out, false);
  EXPECT_EQ(out, std::vector<double>(880, 0.0));
}

// xs holds the tone spectra and ys the onset spectra, one structure per pitch. The level is the
// greater of the two strengths: at pitch 2 the tone has 0.3 and the onset 0.4, so both codes are
// 0.4 and the shape is the onset's alone.
TEST(ToneCarpetSample, OneChannelLevelsAndStructures) {
  Profile x = zeros(6), y = zeros(6);
  // 0: tone only; 1: below the smallest level; 2: onset stronger than tone;
  // 3: onset only; 4: both, the tone's surplus adds its shape; 5: empty.
  x[0] = structureOf({0.5});
  x[1] = structureOf({1e-8});
  x[2] = structureOf({0.0, 0.3});
  y[2] = structureOf({0.4});
  y[3] = structureOf({0.0, 0.2});
  // Strength is the length of the overtone vector: hypot(0.6, 0.8) = 1.0, hence code 254. The
  // onset takes 0.3 of that, and the surplus of 0.7 brings in the tone's own shape.
  x[4] = structureOf({0.6, 0.8});
  y[4] = structureOf({0.3});
  const Profile* xs[2] = {&x, nullptr};
  const Profile* ys[2] = {&y, nullptr};
  CToneCarpetSample sample;
  sample.setFromProfiles(xs, ys);

  struct Expected {
    int pitch;
    uint8_t level, onset;
    COTStructure shape;
  };
  const Expected expected[] = {
      {0, 228, 127, structureOf({1.0})},
      {2, encodeLevel(0.4), encodeLevel(0.4), structureOf({1.0})},
      {3, encodeLevel(0.2), encodeLevel(0.2), structureOf({0.0, 1.0})},
      // (0.3, 0) + 0.7 * (0.6, 0.8), normalised.
      {4, 254, encodeLevel(0.3), structureOf({0.72 / std::hypot(0.72, 0.56), 0.56 / std::hypot(0.72, 0.56)})},
  };
  // An ASSERT, because the loop indexes four cells. Pitch 1 with 1e-8 and the empty pitch 5 must
  // have produced none.
  ASSERT_EQ(sample.getNumPitches(), 4);
  for (int j = 0; j < 4; ++j) {
    SCOPED_TRACE(j);
    const CToneCarpetCell& cell = sample.getCells()[j];
    EXPECT_EQ(cell.pitchIndex, expected[j].pitch);
    EXPECT_EQ(cell.level[0], expected[j].level);
    EXPECT_EQ(cell.onsetLevel[0], expected[j].onset);
    EXPECT_EQ(cell.level[1], 0);
    EXPECT_EQ(cell.onsetLevel[1], 0);
    expectCode(cell.otCode, expected[j].shape);
    // In one channel the mix is channel 0.
    EXPECT_EQ(sample.getCellCodes(-1, j), cell.level[0]);
    EXPECT_EQ(sample.getCellCodesR(-1, j), cell.onsetLevel[0]);
    // The second argument is added to the stored pitch, so -3 gives a value three steps lower,
    // which for the first cell is negative.
    EXPECT_EQ(sample.getCellPitch(j, -3), expected[j].pitch - 3);
  }
}

// A pitch gets a cell as soon as one channel sounds there. Both channels share its single set of
// overtone codes, so their shapes have to be merged.
TEST(ToneCarpetSample, TwoChannelsShareCellsAndMixTheirShapes) {
  Profile xl = zeros(3), xr = zeros(3), yl = zeros(3), yr = zeros(3);
  xl[0] = structureOf({0.5});       // left only
  xr[1] = structureOf({0.0, 0.5});  // right only
  xl[2] = structureOf({1.0});
  xr[2] = structureOf({0.0, 0.5});
  const Profile* xs[2] = {&xl, &xr};
  const Profile* ys[2] = {&yl, &yr};
  CToneCarpetSample sample;
  sample.setFromProfiles(xs, ys);
  ASSERT_EQ(sample.getNumPitches(), 3);
  const auto& cells = sample.getCells();
  // The silent channel of a cell keeps level 0.0 and onset 0.0.
  expectSameCell(cells[0], [] {
    CToneCarpetCell c = makeCell(228, 127, 127, 127, 0);
    c.otCode = codeOf(structureOf({1.0}));
    return c;
  }());
  expectSameCell(cells[1], [] {
    CToneCarpetCell c = makeCell(127, 127, 228, 127, 1);
    c.otCode = codeOf(structureOf({0.0, 1.0}));
    return c;
  }());
  // The shapes are weighted by the levels as decoded from their codes, so the expected value uses
  // decodeLevel(228) and not the exact 0.5.
  const double r = decodeLevel(228);
  expectCode(cells[2].otCode, structureOf({1.0 / std::hypot(1.0, r), r / std::hypot(1.0, r)}));
  EXPECT_EQ(cells[2].level[0], 254);
  EXPECT_EQ(cells[2].level[1], 228);
}

// Covers a missing first channel, a second channel given for tones but not for onsets, and vectors
// of different length. Each has its own message, matched as a regular expression, which is why the
// brackets are escaped.
TEST(ToneCarpetSampleDeathTest, ProfileChecks) {
  const Profile a = zeros(4), b = zeros(5);
  CToneCarpetSample sample;
  {
    const Profile* xs[2] = {nullptr, nullptr};
    const Profile* ys[2] = {&a, nullptr};
    EXPECT_EXIT(sample.setFromProfiles(xs, ys), testing::ExitedWithCode(1),
                "CToneCarpetSample::setFromProfiles - No \\[0\\] structures specified");
  }
  {
    const Profile* xs[2] = {&a, &a};
    const Profile* ys[2] = {&a, nullptr};
    EXPECT_EXIT(sample.setFromProfiles(xs, ys), testing::ExitedWithCode(1),
                "There must be specified both or no R-channel structures");
  }
  {
    const Profile* xs[2] = {&a, &a};
    const Profile* ys[2] = {&a, &b};
    EXPECT_EXIT(sample.setFromProfiles(xs, ys), testing::ExitedWithCode(1),
                "CToneCarpetSample::setFromProfiles - Vector length inconsistency");
  }
}

// Channel -1 asks for the mix of both channels. A level mean of 0.0 is raised from 127 to 128 so
// that the cell still counts as present, while an onset of 0.0 is a normal value and stays 127.
TEST(ToneCarpetSample, MixedCodesOfBothChannels) {
  struct Case {
    CToneCarpetCell cell;
    uint8_t mix, mixR;
  };
  const Case cases[] = {
      // Mono cell: channel 0 as it is.
      {makeCell(200, 180, 0, 0, 0), 200, 180},
      // Mean of 1.0 and 0.0 is 0.5 (code 228); onsets likewise.
      {makeCell(254, 254, 127, 127, 0), 228, 228},
      // A mean of exactly 0.0 stays present; the onset mean is not replaced.
      {makeCell(127, 127, 127, 127, 0), 128, 127},
      // A negative right level marks a mono cell whatever the codes.
      {makeCell(200, 150, 54, 104, 0), 200, 150},
  };
  for (const Case& c : cases) {
    CToneCarpetSample sample;
    sample.getCells().push_back(c.cell);
    EXPECT_EQ(sample.getCellCodes(-1, 0), c.mix);
    EXPECT_EQ(sample.getCellCodesR(-1, 0), c.mixR);
    EXPECT_EQ(sample.getCellCodes(1, 0), c.cell.level[1]);
    EXPECT_EQ(sample.getCellCodesR(1, 0), c.cell.onsetLevel[1]);
  }
}

TEST(ToneCarpetSample, AmplVectorPlacesCellsByPitchAndOffset) {
  CToneCarpetSample sample;
  sample.getCells().push_back(makeCell(254, 228, 0, 0, 0));
  sample.getCells().push_back(makeCell(228, 207, 0, 0, 3));
  sample.getCells().push_back(makeCell(207, 186, 0, 0, 7));
  std::vector<double> out;
  // Each cell goes to pitch + offset: 0 lands on 1 and 3 on 4, while 7 would land on 8, beyond the
  // five entries, and is left out.
  sample.getAmplVector(0, 5, 1, out, false);
  EXPECT_EQ(out, (std::vector<double>{0.0, 1.0, 0.0, 0.0, decodeLevel(228)}));
  // With offset -1 the first cell falls to -1 and the last to 6, so both drop out at opposite
  // ends. The flag true selects onset levels, hence code 207 instead of 228.
  sample.getAmplVector(-1, 5, -1, out, true);
  EXPECT_EQ(out, (std::vector<double>{0.0, 0.0, decodeLevel(207), 0.0, 0.0}));
}

// Mode 0 copies or averages, 1 and 2 pick a side, and mono mode 3 takes the difference of the
// channels. In the "mono 3 equal" row the onsets differ by 1.0, yet the onset comes out as 128, no
// higher than the level.
TEST(ToneCarpetSample, ChannelConversions) {
  struct Case {
    const char* what;
    bool toStereo;
    int mode;
    CToneCarpetCell in, out;
  };
  const Case cases[] = {
      {"stereo 0 duplicates", true, 0, makeCell(200, 150, 0, 0, 9), makeCell(200, 150, 200, 150, 9)},
      {"stereo 1 right silent", true, 1, makeCell(200, 150, 0, 0, 9), makeCell(200, 150, 127, 127, 9)},
      {"stereo 2 left silent", true, 2, makeCell(200, 150, 0, 0, 9), makeCell(127, 127, 200, 150, 9)},
      {"stereo 5 unchanged", true, 5, makeCell(200, 150, 0, 0, 9), makeCell(200, 150, 0, 0, 9)},
      {"mono 0 mean", false, 0, makeCell(254, 254, 127, 0, 9), makeCell(228, 127, 0, 0, 9)},
      {"mono 0 mean never absent", false, 0, makeCell(0, 127, 127, 127, 9), makeCell(128, 127, 0, 0, 9)},
      {"mono 1 left", false, 1, makeCell(127, 150, 254, 200, 9), makeCell(128, 150, 0, 0, 9)},
      {"mono 2 right", false, 2, makeCell(127, 150, 228, 186, 9), makeCell(228, 186, 0, 0, 9)},
      {"mono 3 equal", false, 3, makeCell(200, 254, 200, 127, 9), makeCell(128, 128, 0, 0, 9)},
      {"mono 3 difference", false, 3, makeCell(254, 228, 127, 127, 9), makeCell(254, 228, 0, 0, 9)},
      {"mono 5 marks right absent", false, 5, makeCell(200, 150, 100, 90, 9), makeCell(200, 150, 0, 0, 9)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CToneCarpetSample sample;
    sample.getCells().push_back(c.in);
    // A marker value: the conversions work on levels and must leave the overtone codes as they
    // were.
    sample.getCells()[0].otCode[3] = 77;
    if (c.toStereo) sample.convertToStereo(c.mode); else sample.convertToMono(c.mode);
    CToneCarpetCell expected = c.out;
    expected.otCode[3] = 77;
    expectSameCell(sample.getCells()[0], expected);
  }
}

// The valid pitches are 0 to 879 for a scale of 880. With shift 3, pitch 877 would become 880 and
// is dropped, while 500 becomes 503; the remaining cells keep their order.
TEST(ToneCarpetSample, ShiftPitchesDropsCellsLeavingTheScale) {
  struct Case {
    int shift;
    std::vector<int> pitches;
  };
  const Case cases[] = {
      {-2, {0, 498, 875, 876, 877}},
      {3, {3, 4, 5, 503}},
      {0, {0, 1, 2, 500, 877, 878, 879}},
      {-880, {}},
  };
  for (const Case& c : cases) {
    CToneCarpetSample sample;
    for (int p : {0, 1, 2, 500, 877, 878, 879}) sample.getCells().push_back(makeCell(200, 0, 0, 0, p));
    sample.shiftPitches(880, c.shift);
    std::vector<int> pitches;
    for (const auto& cell : sample.getCells()) pitches.push_back(cell.pitchIndex);
    EXPECT_EQ(pitches, c.pitches) << "shift " << c.shift;
  }
}

TEST(ToneCarpetSample, LevelBytesRoundTripAndSizes) {
  CToneCarpetSample sample;
  sample.getCells().push_back(makeCell(200, 180, 150, 130, 1));
  sample.getCells().push_back(makeCell(10, 20, 30, 40, 2));
  sample.getCells().push_back(makeCell(1, 2, 3, 4, 3));
  // The memory size of a sample equals its archive size: 22 or 20 bytes per cell plus the 4-byte
  // count. The level size leaves out the count, overtone codes and pitch, giving 2 bytes per cell
  // and channel.
  EXPECT_EQ(sample.getMemSize(2), 3 * 22 + 4);
  EXPECT_EQ(sample.getMemSize(1), 3 * 20 + 4);
  EXPECT_EQ(sample.getLevelMemSize(2), 12);
  EXPECT_EQ(sample.getLevelMemSize(1), 6);

  CMemFile file;
  {
    CArchive ar(file, CArchive::store);
    sample.serializeLevels(ar, 71, 2);
  }
  EXPECT_EQ(file.data(), (Bytes{200, 180, 150, 130, 10, 20, 30, 40, 1, 2, 3, 4}));

  CToneCarpetSample other = sample;
  // Spoils the levels but keeps the pitches. The level stream holds neither count nor pitches, so
  // the target must already have the right cells before loading.
  for (auto& cell : other.getCells()) cell = makeCell(99, 99, 99, 99, cell.pitchIndex);
  {
    file.seek(0);
    CArchive ar(file, CArchive::load);
    other.serializeLevels(ar, 71, 2);
  }
  for (int j = 0; j < 3; ++j) expectSameCell(other.getCells()[j], sample.getCells()[j]);
  {
    // One channel: only the first pair of each cell, channel 1 absent.
    file.seek(0);
    CArchive ar(file, CArchive::load);
    other.serializeLevels(ar, 71, 1);
  }
  expectSameCell(other.getCells()[0], makeCell(200, 180, 0, 0, 1));
  // Read as mono, the same stream is taken two bytes per cell, so cell 1 receives 150 and 130,
  // which were written as channel 1 of cell 0. The channel count must therefore match between
  // writing and reading.
  expectSameCell(other.getCells()[1], makeCell(150, 130, 0, 0, 2));
}

}  // namespace
