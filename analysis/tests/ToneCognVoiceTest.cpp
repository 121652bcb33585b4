/*
 * Checks a voice's settings apart from its presets: defaults per type, time signature changes,
 * exchange with the note display and the stored form. A voice holds a melody, an accompaniment and
 * a bass section at once, and accessors such as _nVol() reach the one that nType selects. setType
 * puts the chosen section at its defaults and leaves the others alone. The storage tests take
 * their bytes from voiceRecord: they write the current layout, read older ones and feed in damaged
 * ones.
 */
#include "analysis/ToneCognVoice.h"

#include "analysis/model/tests/ArchiveTestUtil.h"
#include "analysis/tests/VoiceRecordBytes.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace archive_test;
using namespace voice_bytes;

namespace {

TEST(ToneCognVoiceTest, TypeDefaultsPerTypeAndFirst) {
  struct Case {
    int type, first;
    const char* name;
    double thr;
    int a, b, c, d, lo, hi, vol, instr, clef;
  };
  const Case cases[] = {
      {0, 1, "Melodie", 0.001, 40, 43, 78, 81, 40, 81, 110, 56, CMusicClef::treble},
      {0, 0, "Melodie", 0.001, 60, 63, 81, 84, 60, 84, 110, 73, CMusicClef::treble},
      {1, 1, "Begleitung 1", 0.0001, 43, 48, 75, 80, 60, 72, 80, 0, CMusicClef::treble},
      {1, 0, "Begleitung 2", 0.0001, 43, 48, 75, 80, 55, 67, 60, 48, CMusicClef::treble},
      {2, 1, "Bass", std::pow(10.0, -3.5), 21, 29, 48, 53, 36, 53, 80, 0, CMusicClef::bass},
      {2, 0, "Bass", std::pow(10.0, -3.5), 21, 29, 48, 53, 36, 53, 80, 0, CMusicClef::bass},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.type) + "/" + std::to_string(c.first));
    CToneCognVoice v;
    v.setType(c.type, c.first, ts(4, 4));
    EXPECT_EQ(v.nType, c.type);
    EXPECT_EQ(v.bFirst, c.first);
    EXPECT_EQ(v.strName, c.name);
    // The bass threshold is 10 to the power -3.5, about 0.000316, so the comparison allows for
    // rounding.
    EXPECT_DOUBLE_EQ(v._dThr(), c.thr);
    const CPitchAreaConfig& p = v._pitchArea();
    EXPECT_EQ((std::vector<int>{p.a, p.b, p.c, p.d, p.lo, p.hi}),
              (std::vector<int>{c.a, c.b, c.c, c.d, c.lo, c.hi}));
    EXPECT_EQ(v._nVol(), c.vol);
    EXPECT_EQ(v._nInstr(), c.instr);
    EXPECT_EQ(v._clef(), CMusicClef(c.clef, 0));
    EXPECT_EQ(v._nVelFixed(), 80);
    EXPECT_EQ(v._bVelVar(), 0);
    EXPECT_EQ(v._bBarLine(), 0);
  }
  const CToneCognVoice first;
  EXPECT_EQ(first.melodySection.bPreferSinging, 1);
  EXPECT_EQ(first.melodySection.bImproveUnclean, 1);
  EXPECT_EQ(first.melodySection._pitchArea.shiftMode, 1);
  EXPECT_EQ(first.melodySection._dVelVarF, 500.0);
}

TEST(ToneCognVoiceTest, ChangingTheTypeKeepsTheOtherSections) {
  CToneCognVoice v;
  // A new voice is a melody, so the accessor writes to the melody section, and the 99 is looked
  // for there after the switch.
  v._nVol() = 99;
  v.melodySection.nGrid = 16;
  v.setType(1, 0, ts(4, 4));
  EXPECT_EQ(v.strName, "Begleitung 2");
  EXPECT_EQ(v._nVol(), 60);
  EXPECT_EQ(v._nInstr(), 48);
  EXPECT_EQ(v._pitchArea().lo, 55);
  EXPECT_EQ(v._pitchArea().hi, 67);
  for (const CAccompPatternRecord& r : v.accompSection.accompConfig.rhythmAreas) EXPECT_EQ(r.type, 1);
  EXPECT_EQ(v.melodySection._nVol, 99);
  EXPECT_EQ(v.melodySection.nGrid, 16);

  v._nVol() = 33;
  // Switching back does not bring back the 99: the melody section returns to its default volume
  // 110, while the 33 stays in the accompaniment.
  v.setType(0, 1, ts(4, 4));
  EXPECT_EQ(v._nVol(), 110);
  EXPECT_EQ(v.accompSection._nVol, 33);

  // The accompaniment's octave-shift settings survive setType.
  v.accompSection._pitchArea.shiftMode = 1;
  v.accompSection._pitchArea.shift = 2;
  v.setType(1, 1, ts(3, 4));
  EXPECT_EQ(v._pitchArea().shift, 2);
  EXPECT_EQ(v.accompSection.accompConfig.rhythmBounds, (std::vector<double>{0, 3}));
}

TEST(ToneCognVoiceTest, InvalidTypesEndTheProgram) {
  CToneCognVoice v;
  // An unknown type is stored but leaves the name as it was. setTimeSignature then just returns
  // false, while an accessor, having no section to choose, ends the program.
  v.setType(5, 0, ts(4, 4));
  EXPECT_EQ(v.nType, 5);
  EXPECT_EQ(v.strName, "Melodie");
  EXPECT_FALSE(v.setTimeSignature(ts(3, 4)));
  EXPECT_EXIT(v._dThr(), testing::ExitedWithCode(1), "CToneCognVoice::_dThr - Invalid type");
  EXPECT_EXIT(v._bBarLine(), testing::ExitedWithCode(1), "CToneCognVoice::_bBarLine - Invalid type");
  EXPECT_EXIT(CToneCognVoice::getTypeString(3, false), testing::ExitedWithCode(1),
              "CToneCognVoice::getTypeString - Invalid type");
  EXPECT_EXIT(CToneCognVoice::getNumPresets(-1), testing::ExitedWithCode(1),
              "CToneCognVoice::getNumPresets - Invalid type");
}

TEST(ToneCognVoiceTest, TypeStringsAndPresetCounts) {
  const char* names[][2] = {{"Melodie", "M"}, {"Begleitung", "B"}, {"Bass", "Ba"}};
  const int counts[] = {5, 23, 7};
  for (int t = 0; t < 3; ++t) {
    EXPECT_EQ(CToneCognVoice::getTypeString(t, false), names[t][0]);
    EXPECT_EQ(CToneCognVoice::getTypeString(t, true), names[t][1]);
    EXPECT_EQ(CToneCognVoice::getNumPresets(t), counts[t]);
  }
}

TEST(ToneCognVoiceTest, TimeSignatureReachesTheConfigurationsOfItsType) {
  CToneCognVoice melody;
  // No melody setting depends on the bar, so nothing changes and the answer is false.
  EXPECT_FALSE(melody.setTimeSignature(ts(3, 4)));

  CToneCognVoice bass;
  bass.setType(2, 1, ts(4, 4));
  // True means that a configuration changed, so repeating the signature already in force gives
  // false.
  EXPECT_FALSE(bass.setTimeSignature(ts(4, 4)));
  EXPECT_TRUE(bass.setTimeSignature(ts(3, 4)));
  EXPECT_EQ(bass.bassSection.bassChanges.bounds, (std::vector<double>{0, 3}));
  EXPECT_EQ(bass.bassSection.bassAttacks.bounds, (std::vector<double>{0, 3}));
  // Only the denominator differs from 3/4, and that alone counts as a change.
  EXPECT_TRUE(bass.setTimeSignature(ts(3, 8)));

  CToneCognVoice accomp;
  accomp.setType(1, 0, ts(4, 4));
  EXPECT_TRUE(accomp.setTimeSignature(ts(4, 8)));
  EXPECT_EQ(accomp.accompSection.accompConfig.rhythmAreas[0].grid, 16);
  EXPECT_FALSE(accomp.setTimeSignature(ts(4, 8)));
  EXPECT_TRUE(accomp.setTimeSignature(ts(3, 4)));
  EXPECT_EQ(accomp.accompSection.accompConfig.rhythmAreas[0].type, 1);  // held: not first
}

TEST(ToneCognVoiceTest, NoteDisplayConfExchange) {
  CToneCognVoice v;
  v.melodySection.nGrid = 16;
  v.melodySection.nMinRest = 0;
  v.melodySection.bTriplets = 1;
  const CNoteDisplayConf c = v.getNoteDisplayConf();
  EXPECT_EQ(c.grid, 16);
  EXPECT_EQ(c.smallestRest, 0);
  EXPECT_EQ(c.triplets, 1);
  // The other three values come from nGrid, nMinRest and bTriplets; this one is handed out as 0.
  EXPECT_EQ(c.chordMinTime, 0);
  CNoteDisplayConf d;
  d.grid = 4;
  d.smallestRest = 2;
  d.triplets = 0;
  v.setNoteDisplayConf(d);
  EXPECT_EQ(v.melodySection.nGrid, 4);
  EXPECT_EQ(v.melodySection.nMinRest, 2);
  EXPECT_EQ(v.melodySection.bTriplets, 0);
}

TEST(ToneCognVoiceTest, StoresTheCurrentLayout) {
  CToneCognVoice v;
  v.setType(1, 0, ts(4, 4));
  v.strName = "Begleitung x";
  // The melody values differ from the defaults, and the sections differ from each other, with
  // volumes 100, 70 and 75 for example, so a skipped field or swapped section would alter the
  // bytes.
  CToneCognMelodyParams& m = v.melodySection;
  m._dThr = 0.5;
  m.dMinDur = 0.25;
  m._pitchArea.set(50, 52, 70, 72);
  m._pitchArea.setNotationRange(55, 65);
  m._pitchArea.shift = 1;
  m.bPreferSinging = 0;
  m.bPreferHigh = 1;
  m.bImproveUnclean = 0;
  m.nGrid = 16;
  m.nMinRest = 4;
  m.bTriplets = 1;
  m.nPlayMode = 3;
  m.dWaveVol = 0.75;
  m._nVol = 100;
  m._bVelVar = 1;
  m._nVelFixed = 90;
  m._dVelVarF = 600;
  m._nInstr = 7;
  m.nMidiOctave = -1;
  m._clef = CMusicClef(3, 0);
  m._bBarLine = 1;
  CToneCognAccompParams& a = v.accompSection;
  a._dThr = 0.02;
  a._pitchArea.set(44, 49, 74, 79);
  a._pitchArea.setNotationRange(58, 70);
  a.accompConfig = storedAccomp();
  a.bNoSemitones = 0;
  a.bGroupStart = 0;
  a._nVol = 70;
  a._bVelVar = 1;
  a._nVelFixed = 60;
  a._dVelVarF = 3000;
  a._nInstr = 5;
  a._clef = CMusicClef(1, 0);
  a._bBarLine = 1;
  CToneCognBassParams& b = v.bassSection;
  b._dThr = 0.03;
  b._pitchArea.set(22, 30, 47, 52);
  b._pitchArea.setNotationRange(30, 50);
  b.bassChanges = storedBass(0);
  b.bassAttacks = storedBass(1);
  b._nVol = 75;
  b._bVelVar = 1;
  b._nVelFixed = 70;
  b._dVelVarF = 1500;
  b._nInstr = 33;
  b._clef = CMusicClef(3, -1);
  b._bBarLine = 1;

  // All three sections go into the record whichever type is current, so the melody and bass values
  // set above have to match voiceRecord(106) too.
  const Bytes bytes = store([&](CArchive& ar) { v.serialize(ar); });
  EXPECT_EQ(bytes, voiceRecord(106));
  // Embedded: the same without the version word.
  EXPECT_EQ(store([&](CArchive& ar) { v.serialize(ar, 106); }), Bytes(bytes.begin() + 4, bytes.end()));

  CToneCognVoice back;
  EXPECT_TRUE(load(bytes, [&](CArchive& ar) { back.serialize(ar); }));
  EXPECT_EQ(back, v);
}

TEST(ToneCognVoiceTest, LoadsEveryVersion) {
  // In the checks of the sections, a condition such as v >= 102 names the version from which the
  // loaded value is the stored one; the value after the colon is the default expected from older
  // records.
  for (int v : {106, 105, 104, 103, 102, 101, 100, 3, 2, 0}) {
    SCOPED_TRACE("version " + std::to_string(v));
    CToneCognVoice r;
    r.strName = "vorher";
    ASSERT_TRUE(load(voiceRecord(v), [&](CArchive& ar) { r.serialize(ar); }));
    EXPECT_EQ(r.nType, v >= 100 ? 1 : 2);
    EXPECT_EQ(r.bFirst, v >= 100 ? 0 : 1);
    // From 105 on the name is the stored one; for 100 to 104 it follows from the type and first
    // flag, and older records give Bass. The earlier name must not survive in any of these cases.
    EXPECT_EQ(r.strName, v >= 105 ? "Begleitung x" : v >= 100 ? "Begleitung 2" : "Bass");

    const CToneCognMelodyParams& m = r.melodySection;
    EXPECT_EQ(m._dThr, 0.5);
    EXPECT_EQ(m.dMinDur, v >= 102 ? 0.25 : 0.07);
    EXPECT_EQ(m._pitchArea.a, v >= 2 ? 50 : 40);
    EXPECT_EQ(m._pitchArea.hi, v >= 2 ? 65 : 81);
    EXPECT_EQ(m._pitchArea.shift, v >= 2 ? 1 : 0);
    EXPECT_EQ(m.bPreferSinging, v >= 3 ? 0 : 1);
    EXPECT_EQ(m.bPreferHigh, v >= 3 ? 1 : 0);
    EXPECT_EQ(m.bImproveUnclean, v >= 101 ? 0 : 1);
    EXPECT_EQ(m.nGrid, v >= 3 ? 16 : 8);
    EXPECT_EQ(m.nMinRest, v >= 3 ? 4 : 8);
    EXPECT_EQ(m.bTriplets, v >= 3 ? 1 : 0);
    EXPECT_EQ(m.nPlayMode, v >= 3 ? 3 : 1);
    EXPECT_EQ(m.dWaveVol, v >= 3 ? 0.75 : 1.0);
    EXPECT_EQ(m._nVol, 100);
    EXPECT_EQ(m._dVelVarF, 600);
    EXPECT_EQ(m._nInstr, 7);
    EXPECT_EQ(m.nMidiOctave, v >= 3 ? -1 : 0);
    EXPECT_EQ(m._clef, CMusicClef(3, 0));
    EXPECT_EQ(m._bBarLine, v >= 104 ? 1 : 0);

    const CToneCognAccompParams& a = r.accompSection;
    EXPECT_EQ(a._dThr, 0.02);
    EXPECT_EQ(a._pitchArea.lo, 58);
    EXPECT_EQ(a.accompConfig, storedAccomp());
    EXPECT_EQ(a.bNoSemitones, 0);
    EXPECT_EQ(a.bGroupStart, v >= 103 ? 0 : 1);
    EXPECT_EQ(a._nVelFixed, 60);
    EXPECT_EQ(a._clef, CMusicClef(1, 0));
    EXPECT_EQ(a._bBarLine, v >= 104 ? 1 : 0);

    const CToneCognBassParams& b = r.bassSection;
    EXPECT_EQ(b._pitchArea.d, 52);
    EXPECT_EQ(b.bassChanges, storedBass(0));
    EXPECT_EQ(b.bassAttacks, storedBass(1));
    EXPECT_EQ(b._nInstr, 33);
    EXPECT_EQ(b._clef, CMusicClef(3, -1));
    EXPECT_EQ(b._bBarLine, v >= 104 ? 1 : 0);

    // Embedded in a record of that version: no version word of its own.
    const Bytes full = voiceRecord(v);
    CToneCognVoice e;
    // Without its first 4 bytes the record no longer tells its version, so the caller passes it;
    // the result must equal that of the full record.
    ASSERT_TRUE(load(Bytes(full.begin() + 4, full.end()), [&](CArchive& ar) { e.serialize(ar, v); }));
    EXPECT_EQ(e, r);
  }
}

TEST(ToneCognVoiceTest, MelodyNotationAlwaysFollowsTheAnalysisArea) {
  Bytes bytes = voiceRecord(106);
  // The melody pitch area starts after version, type, first, name, threshold, duration.
  const size_t at = 4 + 8 + 13 + 16;
  // The stored notation range 55 to 65 and the last two values, 0 and 3, are not taken over: the
  // melody comes back with mode 1, shift 0 and the outer limits 50 and 72 as its range.
  const Bytes replaced = pitchArea(50, 52, 70, 72, 55, 65, 0, 3);
  std::copy(replaced.begin(), replaced.end(), bytes.begin() + at);
  CToneCognVoice v;
  ASSERT_TRUE(load(bytes, [&](CArchive& ar) { v.serialize(ar); }));
  const CPitchAreaConfig& p = v.melodySection._pitchArea;
  EXPECT_EQ(p.shiftMode, 1);
  EXPECT_EQ(p.shift, 0);
  EXPECT_EQ(p.lo, 50);
  EXPECT_EQ(p.hi, 72);
}

TEST(ToneCognVoiceTest, DamagedRecordsAreRefusedAndChangeNothing) {
  // This voice differs from the record in its type, so a field taken over from a refused record
  // can show up in the comparison. Loading has to read everything successfully before it changes
  // the voice.
  CToneCognVoice initial;
  initial.setType(2, 0, ts(3, 4));
  const Bytes bytes = voiceRecord(106);
  expectEveryPrefixRefused(bytes, initial, [](CArchive& ar, CToneCognVoice& t) { t.serialize(ar); });

  for (int type : {-1, 3, 1000}) {
    Bytes bad = bytes;
    // Only the lowest and highest bytes of the type word are replaced; the two between stay 0. So
    // 1000 is tested as 232 and -1 as a large negative number, and like 3 both lie outside 0 to 2.
    bad[4] = static_cast<uint8_t>(type & 0xFF);
    bad[7] = static_cast<uint8_t>((type >> 24) & 0xFF);
    CToneCognVoice t = initial;
    EXPECT_THROW(load(bad, [&](CArchive& ar) { t.serialize(ar); }), CArchiveException) << type;
    EXPECT_EQ(t, initial);
  }

  // A grid of 0 would be divided by.
  Bytes zeroGrid = voiceRecord(3);
  // The offset is 56. The grid stored there is 16, so clearing its lowest byte makes the whole
  // value 0, which loading raises to 1.
  const size_t gridAt = 4 + 8 + 36 + 8;
  zeroGrid[gridAt] = 0;
  CToneCognVoice z;
  ASSERT_TRUE(load(zeroGrid, [&](CArchive& ar) { z.serialize(ar); }));
  EXPECT_EQ(z.melodySection.nGrid, 1);
}

}  // namespace
