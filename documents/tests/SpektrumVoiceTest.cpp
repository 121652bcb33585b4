/*
 * Tests how a spectrum voice is stored, how older layouts are converted, and how its name,
 * visibility and sound are derived. A voice is turned into bytes and read back, so a field that
 * goes missing shows up as a byte difference. The reading tests pass a version number, which picks
 * the layout, while older records are written by hand. The last tests need no archive and ask the
 * free functions about voices and their view flags by index.
 */
#include "documents/SpektrumVoice.h"

#include "analysis/model/tests/ArchiveTestUtil.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace archive_test;

namespace {

// Built on first use and shared by the helpers, because a profile can only be stored or read
// together with a recogniser.
const CVoiceRecog& recogniser() {
  static const CVoiceRecog vr;
  return vr;
}

Bytes notationBytes(CVoiceNotation n = {}) {
  return store([&](CArchive& ar) { n.serialize(ar); });
}

Bytes profileBytes(CVoiceRecogProfile p = {}) {
  return store([&](CArchive& ar) { p.serialize(ar, recogniser()); });
}

// The voice is taken by value because serialize serves both directions and so may change its
// object; callers can therefore pass const voices.
Bytes stored(CSpektrumVoice v) {
  return store([&](CArchive& ar) { v.serialize(ar, 79, recogniser()); });
}

// Voices compare by their stored form (the profile has no comparison).
struct StoredVoice {
  CSpektrumVoice voice;
  bool operator==(const StoredVoice& o) const { return stored(voice) == stored(o.voice); }
};

CSpektrumVoice loaded(const Bytes& b, int version) {
  CSpektrumVoice v;
  // A refused read marks the test as failed but still returns the voice, so the caller's checks
  // run on as well.
  EXPECT_TRUE(load(b, [&](CArchive& ar) { v.serialize(ar, version, recogniser()); }));
  return v;
}

// A voice as a file of version 54 to 63 holds it, with the MIDI volume as a
// factor.
Bytes olderVoice(int version, double volumeFactor) {
  ByteWriter w;
  w.u8(4).bytes({'B', 'a', 's', 's'});
  w.i32(0x00ff00).i32(2).i32(0).f64(0.5).i32(2);
  w.u8(5).bytes({'C', 'e', 'l', 'l', 'o'}).i32(1).i32(1);
  w.f64(volumeFactor).i32(42);
  // The pitch shift and the notation both arrive with version 55, but on either side of the MIDI
  // channel, so they need two separate conditions.
  if (version >= 55) w.i32(-12);
  w.i32(3);
  if (version >= 55) {
    CVoiceNotation n;
    n.transposition = 12;
    w.bytes(notationBytes(n));
  }
  w.bytes(profileBytes());
  return w.get();
}

TEST(SpektrumVoiceTest, CurrentLayoutIsByteExactAndReadsBack) {
  CSpektrumVoice v;
  EXPECT_EQ(stored(v), ByteWriter()
                           .u8(0)
                           .i32(255).i32(0).i32(1).f64(1.0).i32(0).i32(0)
                           .u8(0).i32(0).i32(1)
                           .i32(80).i32(0).i32(64).i32(0).i32(0)
                           .i32(0).i32(0).i32(1)
                           .bytes(notationBytes())
                           .bytes(profileBytes())
                           .get());
  // These values differ from those of a fresh voice, for example modulatePitch goes from 1 to 0. A
  // field that reading skipped would keep its default and change the bytes when stored again.
  v.name = "Sopran";
  v.displayMode = 2;
  v.soundComplete = 1;
  v.instrument = "Flöte";
  v.midiVolume = 100;
  v.midiChannel = 9;
  v.pan = 10;
  v.midiPitchShift = -5;
  v.waveAsMidi = 1;
  v.modulatePitch = 0;
  v.notation.transposition = -2;
  v.profile.timbreWeight = 0.25;
  const Bytes b = stored(v);
  const CSpektrumVoice r = loaded(b, 79);
  // Comparing the bytes also covers the fields that have no check of their own.
  EXPECT_EQ(stored(r), b);
  EXPECT_EQ(r.notation, v.notation);
  EXPECT_EQ(r.profile.timbreWeight, 0.25);
  CSpektrumVoice initial;
  initial.name = "Alt";
  expectEveryPrefixRefused(b, StoredVoice{initial},
                           [](CArchive& ar, StoredVoice& t) { t.voice.serialize(ar, 79, recogniser()); });
}

TEST(SpektrumVoiceTest, OlderFilesGiveTheVolumeFromItsFactorAndTheLaterFieldsTheirDefaults) {
  struct Case {
    int version;
    double factor;
    int32_t midiVolume;
  } cases[] = {{63, 1.5, 120}, {63, 2.0, 127}, {63, 1.0, 80}, {63, -1.0, 0}, {63, std::nan(""), 80}, {54, 0.5, 40}};
  for (const Case& c : cases) {
    const CSpektrumVoice v = loaded(olderVoice(c.version, c.factor), c.version);
    EXPECT_EQ(v.midiVolume, c.midiVolume) << c.factor;
    EXPECT_EQ(v.name, "Bass");
    EXPECT_EQ(v.instrument, "Cello");
    EXPECT_EQ(v.midiProgram, 42);
    EXPECT_EQ(v.midiChannel, 3);
    EXPECT_EQ(v.pan, 64);
    EXPECT_EQ(v.soundComplete, 0);
    EXPECT_EQ(v.waveAsMidi, 0);
    EXPECT_EQ(v.modulateVolume, 0);
    EXPECT_EQ(v.modulatePitch, 1);
    EXPECT_EQ(v.midiPitchShift, c.version >= 55 ? -12 : 0);
    EXPECT_EQ(v.notation.transposition, c.version >= 55 ? 12 : 0);
  }
  EXPECT_EQ(loaded(olderVoice(54, 1.0), 54).notation, CVoiceNotation());
  // The way back divides by the same 80: 120 / 80 = 1.5.
  EXPECT_DOUBLE_EQ(loaded(olderVoice(63, 1.5), 63).getVolumeFactor(), 1.5);

  // Version 2 and older hold three more ints after the name.
  Bytes v2 = olderVoice(54, 1.0);
  // The name takes five bytes, a length byte and four letters, so offset 5 is just behind it;
  // twelve bytes are three ints. If they were not skipped, the instrument would be read from the
  // wrong place.
  v2.insert(v2.begin() + 5, 12, uint8_t{7});
  EXPECT_EQ(loaded(v2, 2).instrument, "Cello");
}

TEST(SpektrumVoiceTest, DamagedValuesAreBroughtIntoRange) {
  CSpektrumVoice v;
  // Two rules apply on reading. Selectors out of range fall back to 0, even channel 16 and program
  // 128, which lie just past their last values. Quantities go to the nearest limit: 1e9 becomes
  // 1e6, 200 becomes 127 and -4 becomes 0.
  v.displayMode = 3;
  v.soundKind = -1;
  v.waveVolume = 1e9;
  v.midiVolume = 200;
  v.midiChannel = 16;
  v.midiProgram = 128;
  v.pan = -4;
  const CSpektrumVoice r = loaded(stored(v), 79);
  EXPECT_EQ(r.displayMode, 0);
  EXPECT_EQ(r.soundKind, 0);
  EXPECT_EQ(r.waveVolume, 1e6);
  EXPECT_EQ(r.midiVolume, 127);
  EXPECT_EQ(r.midiChannel, 0);
  EXPECT_EQ(r.midiProgram, 0);
  EXPECT_EQ(r.pan, 0);
}

TEST(SpektrumVoiceTest, NameWithTransposition) {
  CSpektrumVoice v;
  v.name = "Tenor";
  const std::pair<int, const char*> cases[] = {{-2, "Tenor (-2 Halbt.)"}, {3, "Tenor (+3 Halbt.)"}, {0, "Tenor"}};
  for (const auto& [t, want] : cases) {
    v.notation.transposition = t;
    EXPECT_EQ(v.getNameWithTransposition(), want);
  }
  EXPECT_EQ(getUniformMidiVelocity(), 80);
}

TEST(SpektrumVoiceTest, VisibilityAndSoundOfAVoice) {
  // The fourth voice keeps its empty name, which alone makes it invisible and silent. Indexes -1
  // and 4 lie just outside the vector and must give false.
  std::vector<CSpektrumVoice> voices(4);
  for (int i = 0; i < 3; ++i) {
    voices[i].name = "V";
    voices[i].displayMode = i;
  }
  std::vector<CVoiceViewFlags> flags(4);
  struct Case {
    int voice;
    bool tone, midi, audible;
  } cases[] = {{0, true, false, true}, {1, false, true, true}, {2, true, true, true}, {3, false, false, false},
               {-1, false, false, false}, {4, false, false, false}};
  for (const Case& c : cases) {
    EXPECT_EQ(isVoiceToneVisible(voices, flags, c.voice), c.tone) << c.voice;
    EXPECT_EQ(isVoiceMidiVisible(voices, flags, c.voice), c.midi) << c.voice;
    EXPECT_EQ(isVoiceAudible(voices, flags, c.voice), c.audible) << c.voice;
  }
  // Hiding a voice takes away both displays but leaves its sound, which has a switch of its own.
  flags[2].shown = 0;
  EXPECT_FALSE(isVoiceToneVisible(voices, flags, 2));
  EXPECT_FALSE(isVoiceMidiVisible(voices, flags, 2));
  EXPECT_TRUE(isVoiceAudible(voices, flags, 2));
  flags[2].soundOn = 0;
  EXPECT_FALSE(isVoiceAudible(voices, flags, 2));
  voices[1].midiOn = 0;
  EXPECT_FALSE(isVoiceAudible(voices, flags, 1));
  // Voice 1 still exists but no longer has flags, so the index has to be checked against both
  // vectors.
  flags.resize(1);
  EXPECT_FALSE(isVoiceMidiVisible(voices, flags, 1));
}

}  // namespace
