// Defaults, the window record both ways and the reaction to document changes.
#include "documents/SpektrumDok.h"
#include "recognition/ToneTable.h"
#include "views/spectrum/model/SpectrumViewModel.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace {

// Carries the view's settings to and from the window record and keeps the view consistent when the
// document changes. applyRecord checks what it reads: a choice outside its range falls back to the
// default, sizes are clamped, and numbers that are not finite are replaced. fillRecord writes the
// members back without such checks. Marked tones are stored by start sample and ordinal among the
// tones starting there, which toneStartsAt works out for both directions. applyRecord and onUpdate
// both call clampToSpectrum, so positions fit the present spectrum afterwards.
int inRange(int v, int lo, int hi, int dflt) { return v >= lo && v <= hi ? v : dflt; }
double finiteOr(double v, double dflt) { return std::isfinite(v) ? v : dflt; }

// The on/off settings, kept as bool in the view and as 0/1 in the record.
struct FlagField {
  // Pointers to members, so that one loop in each direction can handle all the pairs in kFlags.
  bool CSpektrumViewState::*view;
  int32_t CSpektrumViewConf::*record;
};
// A new on/off setting needs one row here to be both read and written. m_showTempoCurveAlt has no
// row and is therefore not recorded.
constexpr FlagField kFlags[] = {
    {&CSpektrumViewState::m_rangeMarkOn, &CSpektrumViewConf::m_rangeMarkOn},
    {&CSpektrumViewState::m_showSwitchStrips, &CSpektrumViewConf::m_showSwitchStrips},
    {&CSpektrumViewState::m_showBoxProps, &CSpektrumViewConf::m_showBoxProps},
    {&CSpektrumViewState::m_showOctaveLines, &CSpektrumViewConf::m_showOctaveLines},
    {&CSpektrumViewState::m_showTempoCurve, &CSpektrumViewConf::m_showTempoCurve},
    {&CSpektrumViewState::m_showChangedSamples, &CSpektrumViewConf::m_showChangedSamples},
    {&CSpektrumViewState::m_showMarkedTonesFreq, &CSpektrumViewConf::m_showMarkedTonesFreq},
    {&CSpektrumViewState::m_showFreqKeyboard, &CSpektrumViewConf::m_showFreqKeyboard},
    {&CSpektrumViewState::m_showStaffLines, &CSpektrumViewConf::m_showStaffLines},
    {&CSpektrumViewState::m_showKeySignature, &CSpektrumViewConf::m_showKeySignature},
    {&CSpektrumViewState::m_colorMidiVolume, &CSpektrumViewConf::m_colorMidiVolume},
    {&CSpektrumViewState::m_showCarpetInfo, &CSpektrumViewConf::m_showCarpetInfo},
    {&CSpektrumViewState::m_newToneByRhythm, &CSpektrumViewConf::m_newToneByRhythm},
    {&CSpektrumViewState::m_playQuantized, &CSpektrumViewConf::m_playQuantized},
    {&CSpektrumViewState::m_playUniformVolume, &CSpektrumViewConf::m_playUniformVolume},
    {&CSpektrumViewState::m_playFreqBoxes, &CSpektrumViewConf::m_playFreqBoxes},
    {&CSpektrumViewState::m_playToneBoxes, &CSpektrumViewConf::m_playToneBoxes},
    {&CSpektrumViewState::m_playTargetWaves, &CSpektrumViewConf::m_playTargetWaves},
    {&CSpektrumViewState::m_metronome, &CSpektrumViewConf::m_metronome},
    {&CSpektrumViewState::m_playMarkedOnly, &CSpektrumViewConf::m_playMarkedOnly},
    {&CSpektrumViewState::m_followPlay, &CSpektrumViewConf::m_followPlay},
};

// Any nonzero number counts as on, so a stored 5 reads as true and is written back as 1. N is
// deduced from both arrays, so arrays of different length do not compile.
template <size_t N>
void flagsFromRecord(std::array<bool, N>& view, const std::array<int32_t, N>& record) {
  for (size_t i = 0; i < N; ++i) view[i] = record[i] != 0;
}

template <size_t N>
void flagsToRecord(const std::array<bool, N>& view, std::array<int32_t, N>& record) {
  for (size_t i = 0; i < N; ++i) record[i] = view[i];
}

}  // namespace

// onUpdate builds the voice colour ramps again; the amplitude ramps are built only here as far as
// record and update handling go.
CSpectrumViewModel::CSpectrumViewModel() {
  buildAmpRamps();
  buildVoiceColorRamps();
}

void CSpectrumViewModel::resetState() {
  // Assigns defaults to the CSpektrumViewState part only. Members the model adds to that base are
  // not touched by this, so each needs its own line below.
  static_cast<CSpektrumViewState&>(*this) = CSpektrumViewState();
  m_markLine = -1;
  m_markLineFixed = false;
  // Here and below, -1 means that there is no such sample, row or index; clampToSpectrum lets it
  // stand for the hover position and the mark line.
  m_hoverSample = m_hoverRow = -1;
  m_overtoneFund = -1.0;
  m_showTempoCurveAlt = false;
  m_playMode = m_playKind = 0;
  m_lastSoundSample = -1;
  m_boxHit = m_boxDragging = false;
  m_toneHit = m_toneDragging = false;
  m_barLineHit = -1;
  m_barLineDragging = m_rubberBand = m_keyAudition = false;
  m_rangeDrag = m_visibilityDrag = m_newToneState = -1;
  m_autoScroll = m_autoScrollH = m_autoScrollV = false;
  m_boxKind = 0;
  m_boxIndex = -1;
  m_hoverTone = {-1, -1};
  m_dragPitch = m_dragStartShift = m_dragEndShift = 0;
  m_dragCopy = false;
  m_dragWaveAreas.clear();
  m_dragWavePitch = 0.0;
  m_dragWaveStartShift = m_dragWaveEndShift = 0;
  m_barLineDragSample = -1;
  m_rubberRect = CRect();
}

// Start cells of tones in sample s (cells without a predecessor), in order.
std::vector<int> CSpectrumViewModel::toneStartsAt(int s) const {
  // The list stays empty without a tone table or for a sample outside it, so callers can pass
  // sample numbers straight from a record.
  std::vector<int> starts;
  const CToneTable* t = toneTable();
  if (!t || s < 0 || s >= t->getNumSamples()) return starts;
  const CToneTableSample& sample = t->getSample(s);
  // Ascending cell order fixes each tone's ordinal. If the cells' prev values are -1, 3 and -1,
  // the result is {0, 2}, and the tone starting in cell 2 has ordinal 1.
  for (int c = 0; c < sample.getNumTones(); ++c)
    if (sample.cells[static_cast<size_t>(c)].prev < 0) starts.push_back(c);
  return starts;
}

// The document's tone table must be in place before this call. Without it toneStartsAt finds
// nothing and the record's marked tones are dropped.
void CSpectrumViewModel::applyRecord(const CSpektrumViewConf& r) {
  // A default state that supplies the replacement for each rejected value.
  const CSpektrumViewState d;
  m_viewMode = r.m_viewMode ? 1 : 0;
  m_toneBackground = r.m_toneBackground ? 1 : 0;
  // The range, the play cursor and the markers are taken as they are and corrected by
  // clampToSpectrum at the end.
  m_rangeStart = r.m_rangeStart;
  m_rangeEnd = r.m_rangeEnd;
  m_playCursor = r.m_playCursor;
  for (const FlagField& f : kFlags) this->*f.view = r.*f.record != 0;
  flagsFromRecord(m_stripHidden, r.m_stripHidden);
  flagsFromRecord(m_timeGrid, r.m_timeGrid);
  flagsFromRecord(m_freqGrid, r.m_freqGrid);
  std::copy(r.m_markerSamples.begin(), r.m_markerSamples.end(), m_markerSamples.begin());
  std::copy(r.m_barLineView.begin(), r.m_barLineView.end(), m_barLineView.begin());
  m_rightPaneModeFreq = inRange(r.m_rightPaneModeFreq, 0, 3, d.m_rightPaneModeFreq);
  m_lowerPaneModeFreq = inRange(r.m_lowerPaneModeFreq, 0, 3, d.m_lowerPaneModeFreq);
  // The first two entries are choices, where an invalid number says nothing and the default is
  // used. The last two are amounts, where the nearest limit is taken: 25 becomes 20.
  m_toneViewBg = {inRange(r.m_toneViewBg[0], 0, 6, d.m_toneViewBg[0]), inRange(r.m_toneViewBg[1], 0, 4, d.m_toneViewBg[1]),
                  std::clamp(r.m_toneViewBg[2], 1, 20), std::clamp(r.m_toneViewBg[3], 1, 20)};
  m_rightPaneModeTone = inRange(r.m_rightPaneModeTone, 0, 4, d.m_rightPaneModeTone);
  m_lowerPaneModeTone = inRange(r.m_lowerPaneModeTone, 0, 3, d.m_lowerPaneModeTone);
  for (size_t i = 0; i < 3; ++i) m_visibility[i] = finiteOr(r.m_visibility[i], d.m_visibility[i]);
  m_samplesPerPixel = std::clamp(r.m_samplesPerPixel, 1, 20);
  m_keyHeightKeyboard = std::clamp(r.m_keyHeightKeyboard, 2, 20);
  m_keyHeightStaff = std::clamp(r.m_keyHeightStaff, 2, 20);
  m_channelDisplay = inRange(r.m_channelDisplay, 0, 5, d.m_channelDisplay);
  m_stereoFilterKind = inRange(r.m_stereoFilterKind, 0, 2, d.m_stereoFilterKind);
  m_stereoFilterLo = finiteOr(r.m_stereoFilterLo, d.m_stereoFilterLo);
  m_stereoFilterHi = finiteOr(r.m_stereoFilterHi, d.m_stereoFilterHi);
  // The swap has to follow both finiteOr calls, because a comparison with NaN is false and because
  // a default put in for one limit can lie on the wrong side of the other.
  if (m_stereoFilterHi < m_stereoFilterLo) std::swap(m_stereoFilterLo, m_stereoFilterHi);
  m_stereoInactiveIntensity = finiteOr(r.m_stereoInactiveIntensity, d.m_stereoInactiveIntensity);
  m_timeStretch = finiteOr(r.m_timeStretch, d.m_timeStretch);
  m_timeStretchCtrl = finiteOr(r.m_timeStretchCtrl, d.m_timeStretchCtrl);
  m_timeStretchShift = finiteOr(r.m_timeStretchShift, d.m_timeStretchShift);
  m_editProfile = inRange(r.m_editProfile, 0, 5, d.m_editProfile);
  m_voiceViewFlags = r.m_voiceViewFlags;
  // Brings the list to exactly kVoices entries whatever length the record holds: surplus entries
  // are cut off and lacking ones filled with default values.
  m_voiceViewFlags.resize(kVoices);
  m_newToneVoice = inRange(r.m_newToneVoice, 0, kVoices - 1, d.m_newToneVoice);
  m_newToneVelocity = inRange(r.m_newToneVelocity, 0, 127, d.m_newToneVelocity);
  m_newToneSeconds = finiteOr(r.m_newToneSeconds, d.m_newToneSeconds);
  m_newToneRhythm = r.m_newToneRhythm;
  m_markerPitch = inRange(r.m_markerPitch, 21, 108, d.m_markerPitch);
  std::copy(r.m_scrollPos.begin(), r.m_scrollPos.end(), m_scrollPos.begin());
  m_carpetSound = r.m_carpetSound.get();
  m_soundMode = inRange(r.m_soundMode, 0, 5, d.m_soundMode);

  // Marked tones, found again by their first cell.
  clearMarkedTones();
  // The older form takes precedence: if it holds entries, the newer pair of lists is not read.
  if (!r.m_legacyMarkedTones.empty()) {
    // Older records name a tone by its first sample and cell; one that is
    // no tone's first cell there is dropped.
    for (const CLegacyToneTriple& t : r.m_legacyMarkedTones) {
      const std::vector<int> starts = toneStartsAt(t.a);
      if (std::find(starts.begin(), starts.end(), t.b) != starts.end()) setToneMarked(t.a, t.b, true);
    }
  } else {
    // The two lists run in parallel, and the shorter one sets the count. With 5 samples and 3
    // ordinals, only 3 tones are looked up.
    const size_t n = std::min(r.m_markedTones.size(), r.m_markedToneCounts.size());
    for (size_t i = 0; i < n; ++i) {
      const int s = r.m_markedTones[i];
      const int ordinal = r.m_markedToneCounts[i];
      const std::vector<int> starts = toneStartsAt(s);
      // No tone start with that ordinal: the entry names nothing.
      if (ordinal < 0 || ordinal >= static_cast<int>(starts.size())) continue;
      // Translates the ordinal back into a cell: with starts {0, 2}, ordinal 1 marks the tone that
      // begins in cell 2.
      setToneMarked(s, starts[static_cast<size_t>(ordinal)], true);
    }
  }
  // Must stay after the assignments above, since it corrects the positions just read.
  clampToSpectrum();
}

// Counterpart of applyRecord; a setting added to one has to be added to the other. m_host must be
// set, because the scroll position is read from it.
void CSpectrumViewModel::fillRecord(CSpektrumViewConf& r) const {
  r.m_viewMode = m_viewMode;
  r.m_toneBackground = m_toneBackground;
  r.m_rangeStart = m_rangeStart;
  r.m_rangeEnd = m_rangeEnd;
  r.m_markedTones.clear();
  r.m_markedToneCounts.clear();
  for (const CToneRange& t : m_markedTones) {
    // t[0] and t[1] are the tone's first sample and cell. The record gets the cell's place among
    // the starts instead of its index: cell 2 in {0, 2} is stored as 1.
    const std::vector<int> starts = toneStartsAt(t[0]);
    const auto it = std::find(starts.begin(), starts.end(), t[1]);
    // A tone whose start is not found is skipped before either list grows, which keeps the two
    // lists parallel.
    if (it == starts.end()) continue;
    r.m_markedTones.push_back(t[0]);
    r.m_markedToneCounts.push_back(static_cast<int32_t>(it - starts.begin()));
  }
  r.m_playCursor = m_playCursor;
  for (const FlagField& f : kFlags) r.*f.record = this->*f.view;
  flagsToRecord(m_stripHidden, r.m_stripHidden);
  flagsToRecord(m_timeGrid, r.m_timeGrid);
  flagsToRecord(m_freqGrid, r.m_freqGrid);
  std::copy(m_markerSamples.begin(), m_markerSamples.end(), r.m_markerSamples.begin());
  std::copy(m_barLineView.begin(), m_barLineView.end(), r.m_barLineView.begin());
  r.m_rightPaneModeFreq = m_rightPaneModeFreq;
  r.m_lowerPaneModeFreq = m_lowerPaneModeFreq;
  std::copy(m_toneViewBg.begin(), m_toneViewBg.end(), r.m_toneViewBg.begin());
  r.m_rightPaneModeTone = m_rightPaneModeTone;
  r.m_lowerPaneModeTone = m_lowerPaneModeTone;
  r.m_visibility = m_visibility;
  r.m_samplesPerPixel = m_samplesPerPixel;
  r.m_keyHeightKeyboard = m_keyHeightKeyboard;
  r.m_keyHeightStaff = m_keyHeightStaff;
  r.m_channelDisplay = m_channelDisplay;
  r.m_stereoFilterKind = m_stereoFilterKind;
  r.m_stereoFilterLo = m_stereoFilterLo;
  r.m_stereoFilterHi = m_stereoFilterHi;
  r.m_stereoInactiveIntensity = m_stereoInactiveIntensity;
  r.m_timeStretch = m_timeStretch;
  r.m_timeStretchCtrl = m_timeStretchCtrl;
  r.m_timeStretchShift = m_timeStretchShift;
  r.m_editProfile = m_editProfile;
  r.m_voiceViewFlags = m_voiceViewFlags;
  r.m_newToneVoice = m_newToneVoice;
  r.m_newToneVelocity = m_newToneVelocity;
  r.m_newToneSeconds = m_newToneSeconds;
  r.m_newToneRhythm = m_newToneRhythm;
  r.m_markerPitch = m_markerPitch;
  std::copy(m_scrollPos.begin(), m_scrollPos.end(), r.m_scrollPos.begin());
  r.m_carpetSound.get() = m_carpetSound;
  r.m_soundMode = m_soundMode;
  // The view at the lowest frequencies stays there whatever its height.
  const int y = m_host->scrollY();
  r.m_scroll[0].x = m_host->scrollX();
  // In the frequency view, -1 stands for the lower end of the scroll range. With a limit of 1200,
  // y = 1200 is stored as -1 and y = 1100 as 1100. The scroll bar test keeps a view without one,
  // where position and limit may both be 0, from being stored as -1.
  r.m_scroll[0].y = m_viewMode == 0 && m_host->hasVertScrollBar() && y == m_host->vertScrollLimit() ? -1 : y;
}

void CSpectrumViewModel::clampToSpectrum() {
  // For an empty spectrum this is 0 rather than -1, which keeps the clamp bounds below in order.
  const int last = std::max(getNumSamples() - 1, 0);
  m_rangeStart = std::clamp(m_rangeStart, 0, last);
  m_rangeEnd = std::clamp(m_rangeEnd, 0, last);
  m_playCursor = std::clamp(m_playCursor, 0, last);
  m_markLine = std::clamp(m_markLine, -1, last);
  m_hoverSample = std::clamp(m_hoverSample, -1, last);
  // The upper bound depends on the view mode, so m_viewMode must already have its new value here.
  m_hoverRow = std::clamp(m_hoverRow, -1, m_viewMode ? kPitchRows - 1 : std::max(getFrqCount() - 1, 0));
  // Markers outside the spectrum are switched off with -1 instead of being moved to its edge. The
  // separate test for no samples is needed because last is 0 then and a marker at 0 would pass.
  for (int& m : m_markerSamples)
    if (m < 0 || m > last || getNumSamples() == 0) m = -1;
  // Marked tones whose cells the table no longer holds.
  for (size_t i = m_markedTones.size(); i-- > 0;) {
    const CToneRange& t = m_markedTones[i];
    // Both the first cell (t[0], t[1]) and the last (t[2], t[3]) must still exist for the mark to
    // stay.
    if (isCell(t[0], t[1]) && isCell(t[2], t[3])) continue;
    // Both vectors lose the same index, as they belong together entry by entry. The reference t
    // must not be used after this erase.
    m_markedTones.erase(m_markedTones.begin() + static_cast<std::ptrdiff_t>(i));
    m_markedToneSegs.erase(m_markedToneSegs.begin() + static_cast<std::ptrdiff_t>(i));
  }
}

// The bits of hint work in two ways: 1, 2, 4 and 16 spare something when set, while 32 and 64
// discard something. For example 47, which is 32 + 8 + 4 + 2 + 1, ends a box drag, keeps the
// marked tones and the tone profiles, and clears the carpet cache.
void CSpectrumViewModel::onUpdate(int hint, bool recordApplying) {
  if (!(hint & 16)) m_boxHit = m_boxDragging = false;
  // While a record is being applied the marks stay even without bit 4, so that marks restored from
  // it are not lost.
  if (!(hint & 4) && !recordApplying) {
    clearMarkedTones();
    m_toneHit = m_toneDragging = false;
  }
  // Comes before the hover test below: if a marked tone was removed, the drag ends here and the
  // hovered tone is then reset as well.
  if (removeHiddenMarkedTones()) m_toneHit = m_toneDragging = false;
  // The hovered tone is a cell index, and an update may come after cells
  // moved: kept, it would name another tone. The view looks again under a
  // resting pointer; a drag keeps the tone it holds.
  if (!m_toneDragging) {
    m_hoverTone = {-1, -1};
    m_toneHit = 0;
  }
  m_barLineHit = -1;
  m_barLineDragging = false;
  m_newToneState = -1;
  // Follows the reset of marks and drags, and removes remaining marks whose cells are gone.
  clampToSpectrum();
  // Choice 4 is not kept for a document with one channel; it goes back to 0.
  if (getNumChannels() == 1 && m_toneViewBg[1] == 4) m_toneViewBg[1] = 0;
  buildVoiceColorRamps();
  updateScrollSizes();
  // The recogniser keeps its profiles and carpet columns across its init
  // when the document's objects stay the same.
  if (!(hint & 1) || !(hint & 2)) m_toneRecog.clearToneProfileCache();
  if (hint & 32) {
    m_toneRecog.clearCarpetCache();
    // The first buffer depends on the carpet only while background choice 1 is active; the second
    // is invalidated in either case.
    if (m_toneViewBg[0] == 1) m_bufferValid[0] = false;
    m_bufferValid[1] = false;
  }
  if (hint & 64) m_bufferValid = {false, false};
}
