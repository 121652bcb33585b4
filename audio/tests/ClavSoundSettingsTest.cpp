/*
 * Pins down the archive form of the sound settings and how loading treats odd values. Records are
 * built by hand with ByteWriter and compared with what serialize stores, or loaded to see which
 * values come out.
 */
#include "audio/ClavSoundSettings.h"

#include "analysis/model/tests/ArchiveTestUtil.h"

#include <gtest/gtest.h>

#include <limits>

using namespace archive_test;

namespace {

CClavSoundSettings loaded(const Bytes& b) {
  CClavSoundSettings s;
  EXPECT_TRUE(load(b, [&](CArchive& ar) { s.serialize(ar); }));
  return s;
}

TEST(ClavSoundSettingsTest, ArchiveIsByteExactAndReadsBack) {
  CClavSoundSettings s;
  EXPECT_EQ(store([&](CArchive& ar) { s.serialize(ar); }),
            ByteWriter().f64(440.0).i32(1).u8(0).f64(0.4).i32(0).i32(80).get());
  s.stdPitchFrq = 442.5;
  s.soundKind = 0;
  // The name is stored as a length byte and one byte per character, so the umlaut becomes the
  // single byte 0xF6 and the length is 5.
  s.waveInstrName = "Flöte";
  s.waveVolume = 0.75;
  s.midiInstrument = 73;
  s.midiVolume = 127;
  const Bytes b = store([&](CArchive& ar) { s.serialize(ar); });
  EXPECT_EQ(b, ByteWriter().f64(442.5).i32(0).u8(5).bytes({'F', 'l', 0xF6, 't', 'e'}).f64(0.75).i32(73).i32(127).get());
  EXPECT_EQ(loaded(b), s);
  // A record cut off at any point must be refused.
  expectEveryPrefixRefused(b, CClavSoundSettings(), [](CArchive& ar, CClavSoundSettings& t) { t.serialize(ar); });
}

// Out-of-range numbers are mended in two ways. Frequency and sound kind fall back to their
// defaults, so 1e6 gives 440.0 and kind -1 gives 1. Volumes and the instrument move to the nearest
// limit, so 300 becomes 127, but a NaN volume has no nearest limit and gives the default 0.4.
TEST(ClavSoundSettingsTest, ValuesOutsideTheDialogRangesAreMended) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    double frq;
    int32_t kind;
    double volume;
    int32_t instr, midiVolume;
    double wantFrq;
    int32_t wantKind;
    double wantVolume;
    int32_t wantInstr, wantMidiVolume;
  } cases[] = {
      {0.0, 2, -0.5, -1, 300, 440.0, 1, 0.0, 0, 127},
      {nan, -1, nan, 128, -5, 440.0, 1, 0.4, 127, 0},
      {1e6, 0, 7.0, 5, 0, 440.0, 0, 1.0, 5, 0},
      {1.0, 1, 1.0, 127, 127, 1.0, 1, 1.0, 127, 127},
  };
  for (const Case& c : cases) {
    const CClavSoundSettings s =
        loaded(ByteWriter().f64(c.frq).i32(c.kind).u8(0).f64(c.volume).i32(c.instr).i32(c.midiVolume).get());
    EXPECT_EQ(s.stdPitchFrq, c.wantFrq);
    EXPECT_EQ(s.soundKind, c.wantKind);
    EXPECT_EQ(s.waveVolume, c.wantVolume);
    EXPECT_EQ(s.midiInstrument, c.wantInstr);
    EXPECT_EQ(s.midiVolume, c.wantMidiVolume);
  }
}

}  // namespace
