/*
 * Writes a window record in the layout of a chosen version, deciding at each step whether that
 * version holds the item. The order of the steps is the file order, so moving one changes the
 * bytes of the versions that contain it. Most values come straight from the given record, while
 * the carpet sound and the clav sounds are stored by their own code. Along with the bytes, the
 * builder returns the offsets of the counts, so that a caller can find them without working out
 * the layout.
 */
#pragma once
// Window records of every record version, built byte by byte, for the tests
// of the record and of the project files that carry it.
#include "documents/SpektrumViewConf.h"

#include "analysis/model/tests/ArchiveTestUtil.h"

#include <map>
#include <string>
#include <vector>

namespace viewconf_bytes {

using archive_test::Bytes;
using archive_test::ByteWriter;
using archive_test::store;

// What an older record holds instead of the members of version 28.
struct Legacy {
  // Four different values, so that a mix-up between them would show.
  int32_t splitA = 300, splitB0 = 200, splitB1 = 150, splitB2 = 50;  // before 19
  // One list has an entry and the other is empty, so a default record before version 15 covers
  // both cases.
  std::vector<CLegacyToneTriple> triples{{1, 2, 3}}, triples2;        // before 15
  Bytes freqBoxLists = ByteWriter().i32(0).get();                    // before 9
  Bytes toneBoxLists = ByteWriter().i32(0).get();                    // 5 to 8
};

struct Built {
  Bytes bytes;
  // The keys depend on the version: "triples" exists only before 15, "marked tones" only from 15
  // on. Look them up with at(), since operator[] would answer 0 for a missing key, which is the
  // offset of the version number.
  std::map<std::string, size_t> countAt;  // where each count-prefixed field begins
};

// Writes a record of version v in the stored order, item by item, with the
// members of c and, where version v holds something else, that of legacy.
inline Built build(int v, CSpektrumViewConf c, const Legacy& legacy = {}) {
  ByteWriter w;
  std::map<std::string, size_t> at;
  // Writes no count, so it suits only arrays whose length the reader already knows.
  auto ints = [&](const auto& a) {
    for (int32_t x : a) w.i32(x);
  };
  auto list = [&](const char* name, const std::vector<int32_t>& l) {
    // The offset is taken before the count is written, so it points at the count and not at the
    // first entry.
    at[name] = w.get().size();
    w.i32(static_cast<int32_t>(l.size()));
    ints(l);
  };
  auto triples = [&](const char* name, const std::vector<CLegacyToneTriple>& l) {
    at[name] = w.get().size();
    // Counts triples, not ints: {1, 2, 3} gives the count 1 and three ints, 16 bytes in all.
    w.i32(static_cast<int32_t>(l.size()));
    for (const auto& t : l) w.i32(t.a).i32(t.b).i32(t.c);
  };
  auto archived = [&](auto fn) { w.bytes(store(fn)); };
  const WINDOWPLACEMENT& p = c.m_placement;
  // The version comes first because everything after it depends on it. The placement follows as
  // eleven 32-bit values, 44 bytes.
  w.i32(v).u32(p.length).u32(p.flags).u32(p.showCmd).i32(p.ptMinPosition.x).i32(p.ptMinPosition.y);
  w.i32(p.ptMaxPosition.x).i32(p.ptMaxPosition.y);
  w.i32(p.rcNormalPosition.left).i32(p.rcNormalPosition.top).i32(p.rcNormalPosition.right);
  w.i32(p.rcNormalPosition.bottom);
  if (v >= 19) ints(c.m_splitterSizes);
  else w.i32(legacy.splitA).i32(legacy.splitB0).i32(legacy.splitB1).i32(legacy.splitB2);
  if (v >= 24) {
    w.i32(c.m_amplDiagrColWidth).i32(c.m_lowerRowsHeight);
    ints(c.m_paneSizes);
  }
  w.i32(c.m_scroll[0].x).i32(c.m_scroll[0].y).i32(c.m_scroll[1].x).i32(c.m_scroll[1].y);
  // Version 19 puts this pair between two older ones, so before it the third stored pair belongs
  // to index 3, not 2.
  if (v >= 19) w.i32(c.m_scroll[2].x).i32(c.m_scroll[2].y);
  w.i32(c.m_scroll[3].x).i32(c.m_scroll[3].y).i32(c.m_viewMode);
  if (v >= 25) w.i32(c.m_toneBackground);
  w.i32(c.m_rangeMarkOn).i32(c.m_rangeStart).i32(c.m_rangeEnd);
  if (v >= 15) {
    list("marked tones", c.m_markedTones);
    list("marked-tone counts", c.m_markedToneCounts);
  } else {
    triples("triples", legacy.triples);
    triples("triples 2", legacy.triples2);
  }
  w.i32(c.m_playCursor);
  ints(c.m_markerSamples);
  // These conditions follow the place in the file, not the version: the item of version 13 stands
  // before that of version 7. Sorting them by version would break the layout.
  if (v >= 8) w.i32(c.m_showSwitchStrips).i32(c.m_stripHidden[0]).i32(c.m_stripHidden[1]).i32(c.m_stripHidden[2]);
  if (v >= 13) w.i32(c.m_showOctaveLines);
  if (v >= 7) w.i32(c.m_showBoxProps);
  if (v >= 28) w.i32(c.m_showTempoCurve);
  if (v >= 20) ints(c.m_barLineView);
  ints(c.m_timeGrid);
  ints(c.m_freqGrid);
  if (v >= 10) w.i32(c.m_showChangedSamples);
  w.i32(c.m_showMarkedTonesFreq).i32(c.m_showFreqKeyboard);
  if (v >= 26) w.i32(c.m_showStaffLines).i32(c.m_showKeySignature);
  if (v >= 23) w.i32(c.m_colorMidiVolume);
  if (v >= 14) w.i32(c.m_showCarpetInfo);
  w.i32(c.m_rightPaneModeFreq).i32(c.m_lowerPaneModeFreq).i32(c.m_toneViewBg[0]);
  // Versions 1 and 2 hold three backgrounds, for indexes 0, 2 and 3.
  if (v >= 3) w.i32(c.m_toneViewBg[1]);
  w.i32(c.m_toneViewBg[2]).i32(c.m_toneViewBg[3]);
  // Only version 1 has these two ints. They come from no member, so a reader has to step over them
  // to stay in line.
  if (v == 1) w.i32(-7).i32(-8);
  w.i32(c.m_rightPaneModeTone).i32(c.m_lowerPaneModeTone);
  if (v >= 2) w.f64(c.m_visibility[0]).f64(c.m_visibility[1]).f64(c.m_visibility[2]);
  else w.f64(c.m_visibility[0]).f64(c.m_visibility[2]);
  w.i32(c.m_samplesPerPixel).i32(c.m_keyHeightKeyboard);
  if (v >= 25) w.i32(c.m_keyHeightStaff);
  w.i32(c.m_channelDisplay).i32(c.m_stereoFilterKind).f64(c.m_stereoFilterLo).f64(c.m_stereoFilterHi);
  w.f64(c.m_stereoInactiveIntensity).f64(c.m_timeStretch).f64(c.m_timeStretchCtrl).f64(c.m_timeStretchShift);
  w.i32(c.m_editProfile);
  // The caller supplies these lists as finished bytes that begin with their own count, so the
  // recorded offset points at that count.
  if (v < 9) {
    at["box lists"] = w.get().size();
    w.bytes(legacy.freqBoxLists);
    if (v >= 5) {
      at["tone box lists"] = w.get().size();
      w.bytes(legacy.toneBoxLists);
    }
  }
  at["voice view flags"] = w.get().size();
  w.i32(static_cast<int32_t>(c.m_voiceViewFlags.size()));
  for (const CVoiceViewFlags& f : c.m_voiceViewFlags) w.i32(f.recognitionOn).i32(f.shown).i32(f.soundOn);
  w.i32(c.m_newToneVoice).i32(c.m_newToneVelocity);
  // The two rhythm items of version 22 enclose the older seconds value, so they cannot be written
  // together.
  if (v >= 22) w.i32(c.m_newToneByRhythm);
  w.f64(c.m_newToneSeconds);
  if (v >= 22) w.i32(c.m_newToneRhythm);
  w.i32(c.m_markerPitch).i32(c.m_scrollPos[0]).i32(c.m_scrollPos[1]);
  if (v >= 25) w.i32(c.m_scrollPos[2]);
  w.i32(c.m_scrollPos[3]).i32(c.m_scrollPos[4]);
  if (v >= 21) w.i32(c.m_playQuantized).i32(c.m_playUniformVolume);
  // Before version 6 the last two switches stand in the opposite order. Values that differ are
  // needed to notice a reader that swaps them.
  if (v >= 6) {
    w.i32(c.m_playFreqBoxes).i32(c.m_playToneBoxes);
    if (v >= 16) w.i32(c.m_playTargetWaves);
    if (v >= 27) w.i32(c.m_metronome);
    w.i32(c.m_playMarkedOnly).i32(c.m_followPlay);
  } else {
    w.i32(c.m_followPlay).i32(c.m_playMarkedOnly);
  }
  if (v >= 11) {
    // The name count lies 8 bytes into the stored carpet sound, so the offset is moved on by that
    // much.
    at["instrument names"] = w.get().size() + 8;
    archived([&](CArchive& ar) { c.m_carpetSound->Serialize(ar); });
  }
  w.i32(c.m_soundMode);
  // The settings are serialized through a non-const reference, which is why build works on its own
  // copy of the record.
  for (CClavSoundSettings& s : c.m_clavSound) archived([&](CArchive& ar) { s.serialize(ar); });
  const CDiagrammKonfig& g = c.m_diagramm;
  w.i32(g.m_nXZoomMode).i32(g.m_nSamplesPerPixel).f64(g.m_dOvertoneIntensity).f64(g.m_dAmplPixels);
  w.i32(g.m_nPitchZoomMode).i32(g.m_nKeyHeight);
  if (v >= 4) w.i32(g.m_nBackground).i32(g.m_nCarpetDisplay);
  w.i32(g.m_nSumMode).f64(g.m_dPitchIntensity);
  list("panel sizes", c.m_panelSizes);
  if (v >= 17) list("panel sizes 2", c.m_panelSizes2);
  if (v >= 18) w.i32(c.m_panelSize);
  return {w.get(), at};
}

inline Bytes handleFreqV1(int32_t first, double value) {
  // With first = 5 the ints are 1, 5, 0, 15 and 100, followed by the double: 28 bytes.
  return ByteWriter().i32(1).i32(first).i32(0).i32(first + 10).i32(100).f64(value).get();
}

// A version-2 handle with a box of the given kind and its version-2 record.
inline Bytes handleFreqV2(int32_t kind, int32_t n) {
  ByteWriter w;
  w.i32(2).i32(0).i32(0).i32(10).i32(100).i32(1).i32(kind).i32(2).i32(n).f64(0.5);
  // The second double is present only for n = 1, so the handle takes 52 bytes then and 44
  // otherwise.
  if (n == 1) w.f64(0.25);
  return w.get();
}

}  // namespace viewconf_bytes
