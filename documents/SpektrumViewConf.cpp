/*
 * Reads and writes one window record as an unbroken run of fields behind a version number. Storing
 * writes the current layout straight from the members. Loading fills a fresh record, skips or
 * converts what the given version lacks or held differently, brings values the view depends on
 * into range, and only then replaces the object, so an exception on the way leaves it as it was.
 * The local helpers check each element count they read before memory is taken for it. Fields carry
 * no tags, so reads must follow exactly the order in which that version was written.
 */
#include "documents/SpektrumViewConf.h"

#include "analysis/model/VectorArchive.h"
#include "platform/Archive.h"
#include "records/PaneMetrics.h"

#include <algorithm>
#include <limits>

namespace {

[[noreturn]] void refuseViewConf(const char* what) {
  throw CArchiveException(CArchiveException::badFormat, what);
}

// The least bytes a stored box handle takes: version, bounds, presence.
constexpr uint64_t kMinHandleBytes = 6 * 4;
// Past the four box kinds: version-1 handles there are refused.
constexpr size_t kLegacyKinds = 4;

// A count of elements that take at least minBytes each.
int32_t viewConfReadCount(CArchive& ar, uint64_t minBytes) {
  int32_t n = 0;
  ar >> n;
  if (n < 0) refuseViewConf("negative count in a window record");
  // Dividing the bytes left gives the largest count that could fit: with 100 bytes left and 24 per
  // element, 4 passes and 5 throws. Callers size their vectors from the result, so a damaged count
  // cannot ask for a huge allocation.
  if (static_cast<uint64_t>(n) > ar.bytesLeft() / minBytes)
    throw CArchiveException(CArchiveException::endOfFile, "count longer than the window record");
  return n;
}

// The same call serves loading and storing. The length N is not written to the file, so resizing
// one of these arrays changes the record layout and needs a new version.
template <size_t N>
void ioInts(CArchive& ar, std::array<int32_t, N>& a, size_t from = 0, size_t to = N) {
  for (size_t i = from; i < to; ++i) ar.io(a[i]);
}

void ioPoint(CArchive& ar, CWinPoint& p) {
  ar.io(p.x);
  ar.io(p.y);
}

// Goes field by field in file order: three 4-byte words, two points of 8 bytes and a rectangle of
// 16 make the 44 bytes. The length field is carried along as data and does not steer how much is
// read.
void ioViewPlacement(CArchive& ar, WINDOWPLACEMENT& wp) {
  ar.io(wp.length);
  ar.io(wp.flags);
  ar.io(wp.showCmd);
  ioPoint(ar, wp.ptMinPosition);
  ioPoint(ar, wp.ptMaxPosition);
  ar.io(wp.rcNormalPosition.left);
  ar.io(wp.rcNormalPosition.top);
  ar.io(wp.rcNormalPosition.right);
  ar.io(wp.rcNormalPosition.bottom);
}

std::vector<CLegacyToneTriple> readTriples(CArchive& ar) {
  // A triple is three 4-byte integers, hence 12 bytes as the least size.
  std::vector<CLegacyToneTriple> v(static_cast<size_t>(viewConfReadCount(ar, 12)));
  for (CLegacyToneTriple& t : v) ar >> t.a >> t.b >> t.c;
  return v;
}

// Four lists of frequency-view boxes; each list index is the kind of the
// version-1 handles in it.
CSpektrumViewConf::BoxLists readFreqBoxLists(CArchive& ar) {
  // Even an empty inner list takes 4 bytes for its own count, which is what bounds the number of
  // lists.
  CSpektrumViewConf::BoxLists lists(static_cast<size_t>(viewConfReadCount(ar, 4)));
  for (size_t l = 0; l < lists.size(); ++l) {
    lists[l].resize(static_cast<size_t>(viewConfReadCount(ar, kMinHandleBytes)));
    // The index is capped before it becomes the kind: list 2 passes 2, list 6 passes 4. Lists past
    // the fourth still have to be read to keep the archive in step; serialize drops them
    // afterwards.
    for (CSpecBoxHandle& h : lists[l]) h.serializeFreq(ar, static_cast<int>(std::min<size_t>(l, kLegacyKinds)));
  }
  return lists;
}

CSpektrumViewConf::BoxLists readToneBoxLists(CArchive& ar) {
  CSpektrumViewConf::BoxLists lists(static_cast<size_t>(viewConfReadCount(ar, 4)));
  for (auto& list : lists) {
    list.resize(static_cast<size_t>(viewConfReadCount(ar, kMinHandleBytes)));
    for (CSpecBoxHandle& h : list) h.serializeTone(ar);
  }
  return lists;
}

// Takes a 64-bit sum, so three large stored widths stop at the int32 limit instead of overflowing.
int32_t saturate(int64_t v) {
  return static_cast<int32_t>(
      std::clamp<int64_t>(v, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

int32_t choice(CArchive& ar, int32_t v, int32_t lo, int32_t hi, int32_t dflt) { return ar.inRangeOr(v, lo, hi, dflt); }

}  // namespace

CSpektrumViewConf::CSpektrumViewConf()
    : m_paneSizes{CSpektrumRegelungBase::GetDefaultWidth(), CSpektrumSkalaBase::GetDefaultWidth(),
                  CSpektrumAmplDiagrBase::GetDefaultWidth(), CSpektrumNotenBase::getHeightForStaves(2),
                  CSpektrumSkalaBase::GetDefaultWidth()} {
  // Zero would count as a sample position, so markers that are not set need -1.
  m_markerSamples.fill(-1);
}

void CSpektrumViewConf::serialize(CArchive& ar) {
  if (ar.IsStoring()) {
    // A new field needs a higher kVersion, a write in this branch and a read at the same place in
    // the loading branch, guarded by that version. Without the guard, older records would be read
    // out of step from there on.
    ar << kVersion;
    ioViewPlacement(ar, m_placement);
    ioInts(ar, m_splitterSizes);
    ar << m_amplDiagrColWidth << m_lowerRowsHeight;
    ioInts(ar, m_paneSizes);
    for (CWinPoint& p : m_scroll) ioPoint(ar, p);
    ar << m_viewMode << m_toneBackground << m_rangeMarkOn << m_rangeStart << m_rangeEnd;
    serializeVector(ar, m_markedTones);
    serializeVector(ar, m_markedToneCounts);
    ar << m_playCursor;
    ioInts(ar, m_markerSamples);
    ar << m_showSwitchStrips;
    ioInts(ar, m_stripHidden);
    ar << m_showOctaveLines << m_showBoxProps << m_showTempoCurve;
    ioInts(ar, m_barLineView);
    ioInts(ar, m_timeGrid);
    ioInts(ar, m_freqGrid);
    ar << m_showChangedSamples << m_showMarkedTonesFreq << m_showFreqKeyboard << m_showStaffLines
       << m_showKeySignature << m_colorMidiVolume << m_showCarpetInfo << m_rightPaneModeFreq
       << m_lowerPaneModeFreq;
    ioInts(ar, m_toneViewBg);
    ar << m_rightPaneModeTone << m_lowerPaneModeTone;
    for (double v : m_visibility) ar << v;
    ar << m_samplesPerPixel << m_keyHeightKeyboard << m_keyHeightStaff << m_channelDisplay << m_stereoFilterKind
       << m_stereoFilterLo << m_stereoFilterHi << m_stereoInactiveIntensity << m_timeStretch << m_timeStretchCtrl
       << m_timeStretchShift << m_editProfile;
    serializeVector(ar, m_voiceViewFlags);
    ar << m_newToneVoice << m_newToneVelocity << m_newToneByRhythm << m_newToneSeconds << m_newToneRhythm
       << m_markerPitch;
    ioInts(ar, m_scrollPos);
    ar << m_playQuantized << m_playUniformVolume << m_playFreqBoxes << m_playToneBoxes << m_playTargetWaves
       << m_metronome << m_playMarkedOnly << m_followPlay;
    m_carpetSound->Serialize(ar);
    ar << m_soundMode;
    for (CClavSoundSettings& s : m_clavSound) s.serialize(ar);
    m_diagramm.serialize(ar, kVersion);
    serializeVector(ar, m_panelSizes);
    serializeVector(ar, m_panelSizes2);
    ar << m_panelSize;
    return;
  }

  // Starts from the constructor's defaults, so a field that an older version lacks keeps its
  // default unless the code below sets it explicitly.
  CSpektrumViewConf r;
  int32_t v = 0;
  ar >> v;
  if (v < 1 || v > kVersion) refuseViewConf("unknown window record version");
  ioViewPlacement(ar, r.m_placement);
  if (v >= 19) {
    ioInts(ar, r.m_splitterSizes);
  } else {
    int32_t a = 0, b0 = 0, b1 = 0, b2 = 0;
    ar >> a >> b0 >> b1 >> b2;
    // Older records hold one size and three widths. With a = 300 and widths 200, 150 and 50 the
    // result is {400, 300, 100, 200, 150}: the sum becomes the first splitter's column, and the
    // third width survives only in that sum.
    r.m_splitterSizes = {saturate(int64_t{b0} + b1 + b2), a, 100, b0, b1};
  }
  if (v >= 24) {
    ar >> r.m_amplDiagrColWidth >> r.m_lowerRowsHeight;
    ioInts(ar, r.m_paneSizes);
  }
  ioPoint(ar, r.m_scroll[0]);
  ioPoint(ar, r.m_scroll[1]);
  // The staff pane's position sits in the middle of the array but came later, so older records go
  // from point 1 directly to point 3 and leave point 2 at its default.
  if (v >= 19) ioPoint(ar, r.m_scroll[2]);
  ioPoint(ar, r.m_scroll[3]);
  ar >> r.m_viewMode;
  r.m_toneBackground = 0;
  if (v >= 25) ar >> r.m_toneBackground;
  ar >> r.m_rangeMarkOn >> r.m_rangeStart >> r.m_rangeEnd;
  if (v >= 15) {
    serializeVector(ar, r.m_markedTones);
    serializeVector(ar, r.m_markedToneCounts);
  } else {
    // Old triples are kept apart in the legacy members; the two newer vectors stay empty for such
    // a record.
    r.m_legacyMarkedTones = readTriples(ar);
    r.m_legacyMarkedTones2 = readTriples(ar);
  }
  ar >> r.m_playCursor;
  ioInts(ar, r.m_markerSamples);
  if (v >= 8) {
    ar >> r.m_showSwitchStrips;
    ioInts(ar, r.m_stripHidden);
  }
  if (v >= 13) ar >> r.m_showOctaveLines;
  if (v >= 7) ar >> r.m_showBoxProps;
  if (v >= 28) ar >> r.m_showTempoCurve;
  if (v >= 20) ioInts(ar, r.m_barLineView);
  ioInts(ar, r.m_timeGrid);
  ioInts(ar, r.m_freqGrid);
  if (v >= 10) ar >> r.m_showChangedSamples;
  ar >> r.m_showMarkedTonesFreq >> r.m_showFreqKeyboard;
  if (v >= 26) ar >> r.m_showStaffLines >> r.m_showKeySignature;
  if (v >= 23) ar >> r.m_colorMidiVolume;
  if (v >= 14) ar >> r.m_showCarpetInfo;
  ar >> r.m_rightPaneModeFreq >> r.m_lowerPaneModeFreq >> r.m_toneViewBg[0];
  // Element 1 is absent before version 3, which is why this array is read piece by piece and not
  // through ioInts.
  if (v >= 3) ar >> r.m_toneViewBg[1];
  ar >> r.m_toneViewBg[2] >> r.m_toneViewBg[3];
  // Version 1 has 8 more bytes here that are not kept; they must be consumed or everything after
  // them would be misread.
  if (v == 1) {
    uint8_t skipped[8];
    ar.readExact(skipped, sizeof skipped);
  }
  ar >> r.m_rightPaneModeTone >> r.m_lowerPaneModeTone;
  // Before version 12 a stored 0 stands for what is now mode 4; other values keep their number.
  if (v < 12 && r.m_rightPaneModeTone == 0) r.m_rightPaneModeTone = 4;
  if (v >= 2) {
    for (double& d : r.m_visibility) ar >> d;
  } else {
    // Version 1 stores two values only: the first serves elements 0 and 1, the second goes to
    // element 2.
    ar >> r.m_visibility[0] >> r.m_visibility[2];
    r.m_visibility[1] = r.m_visibility[0];
  }
  ar >> r.m_samplesPerPixel >> r.m_keyHeightKeyboard;
  if (v >= 25) ar >> r.m_keyHeightStaff;
  ar >> r.m_channelDisplay >> r.m_stereoFilterKind >> r.m_stereoFilterLo >> r.m_stereoFilterHi >>
      r.m_stereoInactiveIntensity >> r.m_timeStretch >> r.m_timeStretchCtrl >> r.m_timeStretchShift >>
      r.m_editProfile;
  if (v < 9) {
    r.m_legacyFreqBoxes = readFreqBoxLists(ar);
    if (v >= 5) r.m_legacyToneBoxes = readToneBoxLists(ar);
  }
  // Runs for every version, so after loading both families have exactly four lists: missing ones
  // are added empty, surplus ones are dropped.
  r.m_legacyFreqBoxes.resize(kLegacyBoxLists);
  r.m_legacyToneBoxes.resize(kLegacyBoxLists);
  serializeVector(ar, r.m_voiceViewFlags, 12);
  ar >> r.m_newToneVoice >> r.m_newToneVelocity;
  // The constructor's default is 1, but records before version 22 hold only a length in seconds,
  // so they get 0.
  r.m_newToneByRhythm = 0;
  if (v >= 22) ar >> r.m_newToneByRhythm;
  ar >> r.m_newToneSeconds;
  if (v >= 22) ar >> r.m_newToneRhythm;
  ar >> r.m_markerPitch >> r.m_scrollPos[0] >> r.m_scrollPos[1];
  // Older records get 0 here, not the constructor's -1.
  r.m_scrollPos[2] = 0;
  if (v >= 25) ar >> r.m_scrollPos[2];
  ar >> r.m_scrollPos[3] >> r.m_scrollPos[4];
  if (v >= 21) ar >> r.m_playQuantized >> r.m_playUniformVolume;
  if (v >= 6) {
    ar >> r.m_playFreqBoxes >> r.m_playToneBoxes;
    if (v >= 16) ar >> r.m_playTargetWaves;
    if (v >= 27) ar >> r.m_metronome;
    ar >> r.m_playMarkedOnly >> r.m_followPlay;
  } else {
    // Before version 6 these two flags were stored in the opposite order.
    ar >> r.m_followPlay >> r.m_playMarkedOnly;
  }
  if (v >= 11) r.m_carpetSound->Serialize(ar);
  ar >> r.m_soundMode;
  for (CClavSoundSettings& s : r.m_clavSound) s.serialize(ar);
  r.m_diagramm.serialize(ar, v);
  serializeVector(ar, r.m_panelSizes);
  // Older records get as many zeros as there are entries in m_panelSizes, so the two vectors have
  // equal length.
  if (v >= 17) serializeVector(ar, r.m_panelSizes2);
  else r.m_panelSizes2.assign(r.m_panelSizes.size(), 0);
  if (v >= 18) ar >> r.m_panelSize;

  // At most one grid of each kind, the finest.
  auto& tg = r.m_timeGrid;
  // The test runs from the finest grid down: {1, 0, 1, 0} becomes {0, 0, 1, 0}.
  if (tg[3]) tg[0] = tg[1] = tg[2] = 0;
  else if (tg[2]) tg[0] = tg[1] = 0;
  else if (tg[1]) tg[0] = 0;
  if (r.m_freqGrid[1]) r.m_freqGrid[0] = 0;
  // Pads a short list with default flags and cuts a long one, so there is one entry per voice
  // slot.
  r.m_voiceViewFlags.resize(kVoices);

  // The view indexes tables and divides by these.
  const CSpektrumViewConf d;
  // Mode numbers out of range fall back to the default, as the nearest valid number would be an
  // unrelated mode. Sizes and half windows have a natural order and are clamped to the nearer
  // bound instead.
  r.m_rightPaneModeFreq = choice(ar, r.m_rightPaneModeFreq, 0, 3, d.m_rightPaneModeFreq);
  r.m_lowerPaneModeFreq = choice(ar, r.m_lowerPaneModeFreq, 0, 3, d.m_lowerPaneModeFreq);
  r.m_rightPaneModeTone = choice(ar, r.m_rightPaneModeTone, 0, 4, d.m_rightPaneModeTone);
  r.m_lowerPaneModeTone = choice(ar, r.m_lowerPaneModeTone, 0, 3, d.m_lowerPaneModeTone);
  r.m_toneViewBg[0] = choice(ar, r.m_toneViewBg[0], 0, 6, d.m_toneViewBg[0]);
  r.m_toneViewBg[1] = choice(ar, r.m_toneViewBg[1], 0, 4, d.m_toneViewBg[1]);
  r.m_toneViewBg[2] = ar.clampInto(r.m_toneViewBg[2], 1, 20);
  r.m_toneViewBg[3] = ar.clampInto(r.m_toneViewBg[3], 1, 20);
  r.m_samplesPerPixel = ar.clampInto(r.m_samplesPerPixel, 1, 20);
  r.m_keyHeightKeyboard = ar.clampInto(r.m_keyHeightKeyboard, 2, 20);
  r.m_keyHeightStaff = ar.clampInto(r.m_keyHeightStaff, 2, 20);
  r.m_channelDisplay = choice(ar, r.m_channelDisplay, 0, 5, d.m_channelDisplay);
  r.m_stereoFilterKind = choice(ar, r.m_stereoFilterKind, 0, 2, d.m_stereoFilterKind);
  r.m_editProfile = choice(ar, r.m_editProfile, 0, 5, d.m_editProfile);
  r.m_soundMode = choice(ar, r.m_soundMode, 0, 5, d.m_soundMode);
  *this = std::move(r);
}
