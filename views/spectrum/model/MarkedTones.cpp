// Marked tones, the marked range and the view modes.
#include "documents/SpektrumDok.h"
#include "documents/SpektrumVoice.h"
#include "platform/MessageService.h"
#include "recognition/ToneTable.h"
#include "views/spectrum/model/SpectrumViewModel.h"

#include <algorithm>
#include <new>

const CToneTable* CSpectrumViewModel::toneTable() const { return m_doc ? m_doc->toneTable() : nullptr; }

// The number of cells differs from sample to sample, so the sample index has to be proven valid
// before its cell count is read.
bool CSpectrumViewModel::isCell(int sample, int cell) const {
  const CToneTable* t = toneTable();
  return t && sample >= 0 && sample < t->getNumSamples() && cell >= 0 &&
         cell < t->getSample(sample).getNumTones();
}

// Null stands both for a position outside the table and for a cell without a note, so callers need
// just one test.
const CToneNote* CSpectrumViewModel::noteAt(int sample, int cell) const {
  return isCell(sample, cell) ? toneTable()->getCell(sample, cell).note : nullptr;
}

// Marks are compared by their first two entries, the sample and cell where the tone starts. A cell
// from the middle of a tone is not found; callers go to the start first.
int CSpectrumViewModel::findMarkedTone(int sample, int cell) const {
  for (size_t i = 0; i < m_markedTones.size(); ++i)
    if (m_markedTones[i][0] == sample && m_markedTones[i][1] == cell) return static_cast<int>(i);
  return -1;
}

int CSpectrumViewModel::countMarkedTonesFlagged(int flag) const {
  if (flag < 0 || flag >= CToneNote::numProfiles) return 0;
  int n = 0;
  for (const CToneRange& r : m_markedTones)
    if (const CToneNote* note = noteAt(r[0], r[1]); note && note->hasWave[flag]) ++n;
  return n;
}

// The two lists run in parallel: entry i of m_markedToneSegs is the active segment of tone i in
// m_markedTones. Every insertion and removal has to touch both at the same index. The cell passed
// in must be the tone's start, since it becomes the key that findMarkedTone looks for.
void CSpectrumViewModel::setToneMarked(int sample, int cell, bool mark) {
  const int i = findMarkedTone(sample, cell);
  // Leaving when the state already fits keeps a tone from being listed twice and guarantees a
  // valid index for the erase below.
  if ((i >= 0) == mark) return;
  if (!mark) {
    m_markedTones.erase(m_markedTones.begin() + i);
    m_markedToneSegs.erase(m_markedToneSegs.begin() + i);
    return;
  }
  if (!isCell(sample, cell)) return;
  const CToneTable& t = *toneTable();
  CToneRange range{sample, cell, sample, cell};
  t.findToneEnd(sample, cell, &range[2], &range[3]);
  CToneRange seg = range;
  t.findActiveSegment(sample, cell, seg);
  // If the second push_back runs out of memory, the lists differ in length; restoreMarks clears
  // both in that case.
  m_markedTones.push_back(range);
  m_markedToneSegs.push_back(seg);
}

void CSpectrumViewModel::clearMarkedTones() {
  m_markedTones.clear();
  m_markedToneSegs.clear();
}

// Replaces the current marks, even when there is no table. A tone is taken if a start of it lies
// in the range, its voice passes the filter and is visible, its pitch lies within both limits and
// its active segment ends by lastSample.
void CSpectrumViewModel::markTonesInRange(int firstSample, int lastSample, int lowPitch, int highPitch,
                                          const std::vector<bool>* voiceFilter) {
  clearMarkedTones();
  const CToneTable* t = toneTable();
  if (!t) return;
  const int from = std::max(firstSample, 0);
  const int to = std::min(lastSample, t->getNumSamples() - 1);
  for (int s = from; s <= to; ++s) {
    const int cells = t->getSample(s).getNumTones();
    for (int c = 0; c < cells; ++c) {
      if (!t->isToneStart(s, c)) continue;
      const CToneNote* note = t->getCell(s, c).note;
      if (!note) continue;
      const int voice = note->voice;
      // A voice number beyond the end of the filter counts as not selected; a null filter lets all
      // voices through.
      if (voiceFilter && (voice >= static_cast<int>(voiceFilter->size()) || !(*voiceFilter)[static_cast<size_t>(voice)]))
        continue;
      if (!isVoiceMidiVisible(m_doc->m_voices, m_voiceViewFlags, voice)) continue;
      if (note->midiPitch < lowPitch || note->midiPitch > highPitch) continue;
      CToneRange range{s, c, s, c};
      t->findToneStart(s, c, &range[0], &range[1]);
      t->findToneEnd(s, c, &range[2], &range[3]);
      CToneRange seg = range;
      t->findActiveSegment(range[0], range[1], seg);
      // Compares with the caller's lastSample, not the clamped one. With lastSample 120 a segment
      // from 90 to 130 is left out although it starts inside the range.
      if (seg[2] > lastSample) continue;
      // A tone with several segment starts in the range stands once.
      if (findMarkedTone(range[0], range[1]) >= 0) continue;
      m_markedTones.push_back(range);
      m_markedToneSegs.push_back(seg);
    }
  }
}

void CSpectrumViewModel::getMarkedTonesBounds(int& first, int& last) const {
  // With no marks the result is 1 and 0, an empty interval, so a loop from first to last does not
  // run.
  first = 1;
  last = 0;
  if (m_markedTones.empty()) return;
  first = m_markedTones[0][0];
  last = m_markedTones[0][2];
  // The list need not be in time order, as setToneMarked appends tones in the order they are
  // marked. The end taken is that of the whole tone, not of its active segment.
  for (const CToneRange& r : m_markedTones) {
    first = std::min(first, r[0]);
    last = std::max(last, r[2]);
  }
}

// A range whose two ends coincide counts as none, even while range marking is on.
bool CSpectrumViewModel::hasMarkedRange() const { return m_rangeMarkOn && m_rangeStart != m_rangeEnd; }

bool CSpectrumViewModel::ensureMarkedRange() {
  if (hasMarkedRange()) return true;
  if (AfxMessageBox("Diese Funktion bezieht sich auf den markierten Zeitbereich, im Moment ist aber keiner "
                    "vorhanden. Möchten Sie den gesamten Zeitbereich markieren und fortfahren?",
                    MB_OKCANCEL | MB_ICONQUESTION) != IDOK)
    return false;
  m_rangeMarkOn = true;
  m_rangeStart = 0;
  m_rangeEnd = std::max(getNumSamples() - 1, 0);
  m_host->mousePositionChanged();
  invalidateView(false, false);
  m_host->refreshAmplPane();
  // Asked again because a spectrum of at most one sample gives the range 0 to 0, which is still no
  // range.
  return hasMarkedRange();
}

bool CSpectrumViewModel::isMouseEditing() const {
  return m_boxDragging || m_toneDragging || m_barLineDragging || m_rubberBand || m_keyAudition || m_rangeDrag >= 0 ||
         m_visibilityDrag >= 0 || m_newToneState >= 1;
}

bool CSpectrumViewModel::setViewMode(int mode, int background) {
  mode = mode ? 1 : 0;
  // A negative background keeps the current setting, so a caller can change the mode alone.
  const int bg = background < 0 ? m_toneBackground : (background ? 1 : 0);
  if (mode == m_viewMode && bg == m_toneBackground) return false;
  // The scroll position is saved while the old mode is still set, and restored only after the new
  // scroll sizes are known.
  saveScrollPos();
  m_viewMode = mode;
  m_toneBackground = bg;
  // Hover position, box hit and a tone being inserted refer to the rows and box lists of the old
  // mode and must not carry over.
  m_hoverSample = m_hoverRow = -1;
  m_boxHit = m_boxDragging = false;
  m_newToneState = -1;
  if (m_viewMode) m_host->setPitchSliderPos(getToneKeyHeight());
  m_zoomShowTime = m_host->stopWatchSeconds();
  updateScrollSizes();
  restoreScrollPos();
  m_host->rebuildStrips(7);
  m_host->layoutZoomSliders();
  return true;
}

bool CSpectrumViewModel::setRightPaneMode(int mode) {
  // The tone view has one right pane mode more than the frequency view: 4 is accepted only there.
  if (mode < 0 || mode > (m_viewMode ? 4 : 3) || mode == getRightPaneMode()) return false;
  saveScrollPos();
  (m_viewMode ? m_rightPaneModeTone : m_rightPaneModeFreq) = mode;
  updateScrollSizes();
  restoreScrollPos();
  m_host->rebuildStrips(2);
  invalidateView(false, false);
  return true;
}

bool CSpectrumViewModel::setBottomPaneMode(int mode) {
  if (mode < 0 || mode > 3 || mode == getBottomPaneMode()) return false;
  (m_viewMode ? m_lowerPaneModeTone : m_lowerPaneModeFreq) = mode;
  m_host->rebuildStrips(4);
  m_host->repaintLowerPane();
  return true;
}

// Recomputes all three strips from the main switch and the hidden flags. setStripHidden changes
// only the flag, so its effect shows after this call; a value from setStripVisible lasts until
// this call.
void CSpectrumViewModel::updateStripVisibility() {
  for (size_t i = 0; i < 3; ++i) m_stripVisible[i] = m_showSwitchStrips && !m_stripHidden[i];
}

bool CSpectrumViewModel::setStripHidden(int kind, bool hidden) {
  if (kind < 0 || kind > 2 || m_stripHidden[static_cast<size_t>(kind)] == hidden) return false;
  m_stripHidden[static_cast<size_t>(kind)] = hidden;
  return true;
}

bool CSpectrumViewModel::setStripVisible(int kind, bool visible) {
  if (kind < 0 || kind > 2 || m_stripVisible[static_cast<size_t>(kind)] == visible) return false;
  m_stripVisible[static_cast<size_t>(kind)] = visible;
  return true;
}

void CSpectrumViewModel::saveMarks(CSpektrumWindowMarks& marks) const {
  marks.rangeStart = m_rangeStart;
  marks.rangeEnd = m_rangeEnd;
  marks.playCursor = m_playCursor;
  marks.markers.assign(m_markerSamples.begin(), m_markerSamples.end());
  marks.tones.clear();
  for (const CToneRange& t : m_markedTones) {
    // A tone is stored as its start sample and its rank among the starts there, not as a cell
    // index, so the mark survives a renumbering of cells that keeps their order. With starts in
    // cells 2, 5 and 7, cell 5 is saved as rank 1.
    const std::vector<int> starts = toneStartsAt(t[0]);
    const auto it = std::find(starts.begin(), starts.end(), t[1]);
    if (it != starts.end()) marks.tones.emplace_back(t[0], static_cast<int>(it - starts.begin()));
  }
}

// Puts back marks that an edit to editedLength samples had cut off. Cursor and markers return only
// if they still hold the value the cut gave them, so one moved since then stays put.
void CSpectrumViewModel::restoreMarks(const CSpektrumWindowMarks& marks, int editedLength) {
  const int last = editedLength - 1;
  // A cursor saved at 900 became 499 in a spectrum of 500 samples. If it still stands at 499 it
  // returns to 900; at 300 it is left alone.
  if (m_playCursor == std::clamp(marks.playCursor, 0, std::max(last, 0))) m_playCursor = marks.playCursor;
  for (size_t i = 0; i < m_markerSamples.size() && i < marks.markers.size(); ++i) {
    const int was = marks.markers[i];
    // Markers beyond the edited end became -1 instead of being clamped, so -1 is the value
    // expected for them.
    if (m_markerSamples[i] == (was < 0 || was > last ? -1 : was)) m_markerSamples[i] = was;
  }
  m_rangeStart = marks.rangeStart;
  m_rangeEnd = marks.rangeEnd;
  clearMarkedTones();
  try {
    for (const auto& [s, rank] : marks.tones) {
      const std::vector<int> starts = toneStartsAt(s);
      if (rank >= 0 && rank < static_cast<int>(starts.size())) setToneMarked(s, starts[static_cast<size_t>(rank)], true);
    }
  } catch (const std::bad_alloc&) {
    // None rather than the two lists apart.
    clearMarkedTones();
    // Passed on after clearing, so the caller still learns that the restore failed.
    throw;
  }
  // The saved values went back without a look at the current voices and length, so hidden tones
  // are dropped and positions clamped last.
  removeHiddenMarkedTones();
  clampToSpectrum();
}

bool CSpectrumViewModel::removeHiddenMarkedTones() {
  bool removed = false;
  // Runs backwards so that an erase does not shift the entries still to be visited.
  for (size_t i = m_markedTones.size(); i-- > 0;) {
    const CToneNote* note = noteAt(m_markedTones[i][0], m_markedTones[i][1]);
    // A mark whose cell no longer holds a note is removed as well, not only one of a hidden voice.
    if (note && m_doc && isVoiceMidiVisible(m_doc->m_voices, m_voiceViewFlags, note->voice)) continue;
    m_markedTones.erase(m_markedTones.begin() + static_cast<std::ptrdiff_t>(i));
    m_markedToneSegs.erase(m_markedToneSegs.begin() + static_cast<std::ptrdiff_t>(i));
    removed = true;
  }
  return removed;
}
