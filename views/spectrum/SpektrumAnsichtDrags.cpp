// Dragging boxes, bar lines, the rubber band and the time range; the key
// audition, the visibility drag and the new tone's bounds.
#include "documents/DocServices.h"
#include "documents/SpektrumUndo.h"
#include "documents/WaveDok.h"
#include "framework/UndoCache.h"
#include "platform/MessageService.h"
#include "views/panes/SpektrumNoten.h"
#include "views/panes/SpektrumRegelung.h"
#include "views/panes/SpektrumSkala.h"
#include "views/spectrum/SpektrumAnsicht.h"
#include "views/spectrum/model/BarLineCommands.h"

#include <QSlider>

#include <fmt/printf.h>

#include <algorithm>
#include <cmath>

namespace {

constexpr int kBoxDragHint = 31;

// The box list of a family and profile; null when it does not exist.
std::vector<CSpecBoxHandle>* boxListOf(CSpektrumDok* doc, int family, int profile, int kind) {
  if (!doc || profile < 0 || kind < 0 || kind >= CSpektrumDok::kBoxLists) return nullptr;
  auto& lists = family ? doc->m_toneBoxes : doc->m_freqBoxes;
  if (static_cast<size_t>(profile) >= lists.size()) return nullptr;
  auto& l = lists[static_cast<size_t>(profile)];
  if (static_cast<size_t>(kind) >= l.size()) return nullptr;
  return &l[static_cast<size_t>(kind)];
}

// A box's range as the drag works on it: rows counted from the top.
CRect boxRange(const CSpecBoxHandle& h, int rows) { return CRect(h.first, rows - h.high, h.end, rows - h.low); }

// Inverse of boxRange() for the same row count: with 100 rows, low 20 and high 30 become top 70
// and bottom 80, and turn back into 20 and 30 here.
void setBoxRange(CSpecBoxHandle& h, const CRect& r, int rows) {
  h.first = r.left;
  h.end = r.right;
  h.high = rows - r.top;
  h.low = rows - r.bottom;
}

// The shift a transposition box's handle sets; null for other boxes.
double* handleValue(CSpecBoxHandle& h, int handle) {
  auto* b = dynamic_cast<CToneTransposeBox*>(h.box.get());
  if (!b) return nullptr;
  // Handle 1 reaches the second value only while n is non-zero; in the other cases the first value
  // is edited.
  return &b->semitones[handle == 1 && b->n ? 1 : 0];
}

// Rounds halves away from zero on both sides: 2.5 gives 3 and -2.5 gives -3, where floor(v + 0.5)
// alone would give -2.
double roundHalfAway(double v) { return v < 0 ? -std::floor(-v + 0.5) : std::floor(v + 0.5); }

}  // namespace

// ---- Boxes ----

bool CSpektrumAnsicht::pressBox(const CMousePos& p) {
  // m_boxHit tells what was grabbed: 1 is the whole box, 2 a transposition handle, and the bits 4,
  // 8, 16 and 32 are the left, right, top and bottom edge. Edge bits can combine, so 4 + 16 moves
  // the top left corner.
  CSpectrumViewModel& m = m_model;
  CSpektrumDok* doc = GetDocument();
  if (!doc || m.isMouseEditing() || m.m_boxHit == 0 || p.shift || p.alt) return false;
  const int family = m.m_viewMode;
  const int hit = m.m_boxHit;
  // Ctrl copies a whole box or refines a handle drag in the tone family; with an edge it has no
  // meaning here, so the press is left to others.
  if (p.ctrl && hit != 1 && !(family == 1 && hit == 2)) return false;
  auto* list = boxListOf(doc, family, m.m_editProfile, m.m_boxKind);
  if (!list || m.m_boxIndex < 0 || m.m_boxIndex >= static_cast<int>(list->size())) return false;
  if (hit == 2 && !handleValue((*list)[static_cast<size_t>(m.m_boxIndex)], m.m_boxHandle)) return false;
  m.m_boxCopy = false;
  if (p.ctrl && hit == 1) {
    // The undo step is pushed before the list or the box changes. endBoxDrag() relies on it being
    // on top when it takes back a drag that changed nothing.
    docUndoCache().pushStep(
        new CSpektrumUndoBox(doc, "Box kopieren", CSpektrumUndoBox::added, family, m.m_editProfile, m.m_boxKind, -1));
    CSpecBoxHandle copy = (*list)[static_cast<size_t>(m.m_boxIndex)];
    list->push_back(std::move(copy));
    // The drag goes on with the appended copy, while the original keeps its place and index.
    m.m_boxIndex = static_cast<int>(list->size()) - 1;
    m.m_boxCopy = true;
  } else {
    const char* title = hit == 1 ? "Box verschieben" : hit == 2 ? "Box Tonhöhenverschiebung" : "Boxgrenzen";
    const int op = hit == 2 ? CSpektrumUndoBox::propertiesChanged : CSpektrumUndoBox::boundsChanged;
    docUndoCache().pushStep(new CSpektrumUndoBox(doc, title, op, family, m.m_editProfile, m.m_boxKind, m.m_boxIndex));
  }
  // Taken only after the push_back above, which may move the list's elements and would leave an
  // earlier reference dangling.
  CSpecBoxHandle& h = (*list)[static_cast<size_t>(m.m_boxIndex)];
  const int rows = family ? CSpecBoxHandle::kToneRows : m.getFrqCount();
  const CRect r = boxRange(h, rows);
  const int y = family ? p.toneRow : p.absRow;
  m.m_boxDragging = true;
  if (hit == 1) {
    // Keeps the pointer's distance from the top left corner, so the box does not jump to the
    // pointer on the first move.
    m.m_boxGrab = {p.sample - r.left, y - r.top};
  } else if (hit == 2) {
    m.m_boxGrab = {p.sample, p.row};
    m.m_boxHandleStart = *handleValue(h, m.m_boxHandle);
  } else {
    // Slot 0 holds the distance to the left or right edge, slot 1 to the top or bottom edge.
    // moveBoxDrag() subtracts them again.
    m.m_boxGrab = {0, 0};
    if (hit & 4) m.m_boxGrab[0] = p.sample - r.left;
    if (hit & 8) m.m_boxGrab[0] = p.sample - r.right;
    if (hit & 16) m.m_boxGrab[1] = y - r.top;
    if (hit & 32) m.m_boxGrab[1] = y - r.bottom;
  }
  // endBoxDrag() compares with this rectangle to tell a real move from a mere click.
  m.m_boxStartRect = r;
  if (m.m_boxCopy) invalidateView();
  m.enableAutoScroll(true, true);
  return true;
}

void CSpektrumAnsicht::moveBoxDrag(const CMousePos& p) {
  CSpectrumViewModel& m = m_model;
  if (!m.m_boxDragging) return;
  const int family = m.m_viewMode;
  // The box is held by index, not by pointer, so list and index are checked again on each move.
  auto* list = boxListOf(GetDocument(), family, m.m_editProfile, m.m_boxKind);
  if (!list || m.m_boxIndex < 0 || m.m_boxIndex >= static_cast<int>(list->size())) return;
  CSpecBoxHandle& h = (*list)[static_cast<size_t>(m.m_boxIndex)];
  const int rows = family ? CSpecBoxHandle::kToneRows : m.getFrqCount();
  const int n = m.getNumSamples();
  const int y = family ? p.toneRow : p.absRow;
  const int hit = m.m_boxHit;
  CRect r = boxRange(h, rows);
  if (hit == 1) {
    const int w = r.right - r.left, ht = r.bottom - r.top;
    // The size stays fixed and only the position is limited: with n = 1000 and w = 200, a wanted
    // start of 900 becomes 800.
    const int first = std::min(std::max(0, p.sample - m.m_boxGrab[0]), n - w);
    const int top = std::min(std::max(0, y - m.m_boxGrab[1]), rows - ht);
    r = CRect(first, top, first + w, top + ht);
    setStatusText("Box verschieben.   Strg-Taste verwenden zum Kopieren.");
  } else if (hit == 2) {
    double* value = handleValue(h, m.m_boxHandle);
    if (!value || family != 1) return;
    const int k = std::max(1, m.getToneKeyHeight());
    // Rows grow with the pitch, so dragging up raises the value. With k = 10, a drag of 14 rows is
    // 1.4 semitones, rounded to 1, or kept at 1.4 with Ctrl. Added to a start value of 0.5 this
    // gives 1.5 or 1.9.
    double d = static_cast<double>(p.row - m.m_boxGrab[1]) / k;
    if (!p.ctrl) d = roundHalfAway(d);
    *value = std::round((d + m.m_boxHandleStart) * 100.0) / 100.0;
    setStatusText(fmt::sprintf(
        "Box Tonhöhenverschiebung: Änderung = %.2f Halbtöne.     Strg-Taste verwenden für feinere Auflösung.", d));
    invalidateView();
    // A handle changes the shift alone, so the range is not written back.
    return;
  } else {
    // A dragged edge stops one unit before the opposite one, so the box can't turn inside out:
    // with right = 500, pulling the left edge to 600 gives 499. The limits of the content are
    // applied afterwards.
    if (hit & 4) r.left = std::min(p.sample - m.m_boxGrab[0], r.right - 1);
    if (hit & 8) r.right = std::max(p.sample - m.m_boxGrab[0], r.left + 1);
    if (hit & 16) r.top = std::min(y - m.m_boxGrab[1], r.bottom - 1);
    if (hit & 32) r.bottom = std::max(y - m.m_boxGrab[1], r.top + 1);
    r.left = std::max(r.left, 0);
    r.top = std::max(r.top, 0);
    r.right = std::min(r.right, n);
    r.bottom = std::min(r.bottom, rows);
    setStatusText("Boxgrenze verändern");
  }
  setBoxRange(h, r, rows);
  invalidateView();
}

void CSpektrumAnsicht::endBoxDrag(bool) {
  CSpectrumViewModel& m = m_model;
  if (!m.m_boxDragging) return;
  m.disableAutoScroll();
  m.m_boxDragging = false;
  CSpektrumDok* doc = GetDocument();
  auto* list = boxListOf(doc, m.m_viewMode, m.m_editProfile, m.m_boxKind);
  if (!doc || !list || m.m_boxIndex < 0 || m.m_boxIndex >= static_cast<int>(list->size())) return;
  CSpecBoxHandle& h = (*list)[static_cast<size_t>(m.m_boxIndex)];
  const int rows = m.m_viewMode ? CSpecBoxHandle::kToneRows : m.getFrqCount();
  // A handle drag is judged by its value, since it leaves the rectangle alone; the other drags are
  // judged by the rectangle.
  bool unchanged = false;
  if (m.m_boxHit == 2) {
    const double* value = handleValue(h, m.m_boxHandle);
    unchanged = value && *value == m.m_boxHandleStart;
  } else {
    unchanged = boxRange(h, rows) == m.m_boxStartRect;
  }
  if (unchanged) {
    if (!m.m_boxCopy) {
      // Nothing changed, so the step pushed by pressBox() is dropped and the document is not
      // marked as modified.
      docUndoCache().dropTop(doc);
      return;
    }
    // An unmoved copy would lie exactly on its original. Undoing the step removes the box and the
    // step together, which dropTop() alone would not do.
    const bool undone = docUndoCache().undo(doc);
    m.m_boxCopy = false;
    // The copy is gone with its step; the hover finds the original again.
    m.m_boxHit = 0;
    m.m_boxIndex = -1;
    // If the undo fails, the copy is treated like a finished change, so that the document and its
    // views are told.
    if (undone) return;
  }
  m.m_boxCopy = false;
  doc->setModified();
  doc->UpdateAllViews(nullptr, kBoxDragHint);
}

// ---- Fixed bar lines ----

bool CSpektrumAnsicht::startBarLineDrag(const CMousePos& p) {
  // During the drag only m_barLineDragSample moves. The document keeps the old position until
  // endBarLineDrag(), so cancelling needs no undo.
  CSpectrumViewModel& m = m_model;
  CSpektrumDok* doc = GetDocument();
  if (!doc || m.isMouseEditing() || m.m_barLineHit < 0 || p.shift || p.ctrl || p.alt) return false;
  if (m.m_barLineHit >= static_cast<int>(doc->m_fixedBarLines.size())) return false;
  m.m_barLineDragging = true;
  m.m_barLineGrabSample = p.sample;
  m.m_barLineDragSample = doc->m_fixedBarLines[static_cast<size_t>(m.m_barLineHit)].sample;
  m.enableAutoScroll(true, true);
  invalidateView();
  return true;
}

void CSpektrumAnsicht::moveBarLineDrag(const CMousePos& p) {
  CSpectrumViewModel& m = m_model;
  CSpektrumDok* doc = GetDocument();
  if (!m.m_barLineDragging || !doc) return;
  const auto& lines = doc->m_fixedBarLines;
  const int i = m.m_barLineHit;
  if (i < 0 || i >= static_cast<int>(lines.size())) return;
  const CFixedBarLine& line = lines[static_cast<size_t>(i)];
  const int spp = m.m_samplesPerPixel;
  // Adds the pointer's travel since the press to the stored position, so a line grabbed slightly
  // off its centre does not jump.
  int pos = line.sample - m.m_barLineGrabSample + p.sample;
  // Ten pixels from either neighbour, unless the line already lies closer.
  const int low = i > 0 ? std::min(lines[static_cast<size_t>(i - 1)].sample + 10 * spp, m.m_barLineDragSample) : 0;
  // With 100 samples per pixel and a left neighbour at 5000, the lower limit is 6000; a line
  // already at 5400 gets 5400 instead, so it isn't pushed away. Between two neighbours the limits
  // can't cross, because low is at most the drag position and high at least that.
  const int high = i + 1 < static_cast<int>(lines.size())
                       ? std::max(lines[static_cast<size_t>(i + 1)].sample - 10 * spp, m.m_barLineDragSample)
                       : m.getNumSamples() - 1;
  pos = std::max(pos, low);
  pos = std::min(pos, high);
  if (pos != m.m_barLineDragSample) {
    m.m_barLineDragSample = pos;
    invalidateView();
  }
  // Without a spectrum the period is 0 and the status text shows 0.000 s.
  const double period = doc->m_pSpectrum[0] ? doc->m_pSpectrum[0]->getSamplePeriod() : 0.0;
  if (line.beat == 0)
    setStatusText(fmt::sprintf("Fester Taktstrich: t = %.3f s", pos * period));
  else
    setStatusText(fmt::sprintf("Fester Taktstrich (Taktschlag %d): t = %.3f s", line.beat + 1, pos * period));
  m.m_cursorId = CSpectrumViewModel::cursorSizeWE;
  viewport()->setCursor(cursorShapeOf(m.m_cursorId));
}

void CSpektrumAnsicht::endBarLineDrag(bool cancel) {
  CSpectrumViewModel& m = m_model;
  if (!m.m_barLineDragging) return;
  m.disableAutoScroll();
  m.m_barLineDragging = false;
  invalidateView();
  CSpektrumDok* doc = GetDocument();
  const int i = m.m_barLineHit;
  if (cancel || !doc || i < 0 || i >= static_cast<int>(doc->m_fixedBarLines.size())) return;
  notifyDocViews(doc);
  // The step is made while the document still holds the old position; writing the sample first
  // would leave it nothing to return to.
  docUndoCache().pushStep(new CSpektrumUndoBarLines(doc, "Festen Taktstrich verschieben"));
  doc->m_fixedBarLines[static_cast<size_t>(i)].sample = m.m_barLineDragSample;
  barLinesChanged(*doc);
}

// ---- Rubber band ----

void CSpektrumAnsicht::startRubberBand(const CMousePos& p) {
  CSpectrumViewModel& m = m_model;
  if (m.isMouseEditing()) return;
  // The old marks go at the press already, so a band that is cancelled or too small leaves no
  // tones marked.
  m.clearMarkedTones();
  invalidateOtherViews();
  m.m_rubberStart = {p.sample, p.absRow};
  m.m_rubberRect = CRect(p.sample, p.absRow, p.sample, p.absRow);
  m.m_rubberBand = true;
  invalidateView();
  // Paints at once, where an update would wait for the event loop.
  viewport()->repaint();
  m.enableAutoScroll(true, true);
}

void CSpektrumAnsicht::moveRubberBand(const CMousePos& p) {
  CSpectrumViewModel& m = m_model;
  if (!m.m_rubberBand) return;
  const int n = m.getNumSamples(), h = m.contentHeight();
  // The inner max keeps the upper limit at 0 or above for an empty view; std::clamp requires that
  // it is not below the lower one.
  const int s = std::clamp(p.sample, 0, std::max(0, n - 1));
  const int ya = std::clamp(p.absRow, 0, std::max(0, h - 1));
  CRect r(std::min(s, m.m_rubberStart[0]), std::min(ya, m.m_rubberStart[1]), std::max(s, m.m_rubberStart[0]),
          std::max(ya, m.m_rubberStart[1]));
  // The rectangle is built anew from the start corner on each move, so releasing Shift or Ctrl
  // returns to the band as drawn.
  if (p.shift) {
    r.left = 0;
    r.right = n - 1;
  }
  if (p.ctrl) {
    r.top = 0;
    r.bottom = h - 1;
  }
  if (r != m.m_rubberRect) {
    m.m_rubberRect = r;
    invalidateView();
  }
  setStatusText(
      "Rahmen aufziehen zum Markieren von Tönen.   Umschalt-Taste für gesamten Zeitbereich, Strg-Taste für "
      "gesamten Tonhöhenbereich.");
}

void CSpektrumAnsicht::endRubberBand(bool cancel) {
  CSpectrumViewModel& m = m_model;
  if (!m.m_rubberBand) return;
  m.disableAutoScroll();
  m.m_rubberBand = false;
  invalidateView();
  const CRect r = m.m_rubberRect;
  // A band of 10 samples or 10 rows or less counts as a click and marks nothing.
  if (cancel || r.right - r.left <= 10 || r.bottom - r.top <= 10) return;
  const int n = m.getNumSamples(), h = m.contentHeight();
  const int k = std::max(1, m.getToneKeyHeight());
  const int first = std::clamp(r.left, 0, std::max(0, n - 1));
  const int last = std::clamp(r.right, 0, std::max(0, n - 1));
  // Only keys lying wholly inside the band count.
  const int lowest = (h - r.bottom - 1 + k - 1) / k + 21;
  // Counted from the bottom, the lower edge is rounded up to a whole key and the upper edge down.
  // With h = 880, k = 10, bottom = 850 and top = 812 the edges lie at 29 and 67, which leaves keys
  // 3 to 5, pitches 24 to 26. Row 0 belongs to pitch 21.
  const int highest = (h - r.top - 1 - k + 1) / k + 21;
  m.markTonesInRange(first, last, lowest, highest, nullptr);
  invalidateView();
  invalidateOtherViews();
  if (m.m_markedTones.empty())
    messageService().messageBox(
        "Der aufgezogene Rahmen zum Markieren von Tönen ist leer. War Ihre Absicht, einen Zeitbereich zu "
        "markieren? - Das geht mit Strg + Ziehen linke Maustaste!\n\nOder verwenden Sie zum Markieren eines "
        "Zeitbereichs (ohne Strg-Taste) das Notenbildfenster. In seiner Akkordleiste können Sie auch taktbasierte "
        "Markierungen vornehmen.",
        MB_OK | MB_ICONINFORMATION, 0);
}

// ---- Time range ----

void CSpektrumAnsicht::updateRangeMark(int sample, bool extend, bool snapped, bool fromScore) {
  CSpectrumViewModel& m = m_model;
  if (!GetDocument() || m.isMouseEditing()) return;
  // Without a range there is no end to keep, so extending does nothing.
  if (extend && !m.m_rangeMarkOn) return;
  // Extending keeps the end farther from the pointer.
  const bool fromStart = std::abs(sample - m.m_rangeStart) > std::abs(sample - m.m_rangeEnd);
  // A snapped drag keeps a whole segment as its anchor, so that segment stays inside the range
  // whichever way the pointer goes. A free drag needs only m_rangeAnchorStart.
  if (snapped) {
    int anchor = sample;
    bool atStart = true;
    if (extend) {
      anchor = fromStart ? m.m_rangeStart : m.m_rangeEnd;
      // If the kept end is the range's end, the segment before it is wanted and not the one that
      // begins there.
      atStart = fromStart;
    }
    int index = -1;
    getBeatSegment(anchor, m.m_rangeAnchorStart, m.m_rangeAnchorEnd, index, atStart);
  } else if (extend) {
    m.m_rangeAnchorStart = fromStart ? m.m_rangeStart : m.m_rangeEnd;
    m.m_rangeKeepEmpty = true;
  } else {
    m.m_rangeAnchorStart = sample;
    // Only a press inside the present range may end with no range, which lets a plain click remove
    // it. Elsewhere a click leaves a range of one sample.
    m.m_rangeKeepEmpty = !(m.m_rangeMarkOn && sample >= m.m_rangeStart && sample <= m.m_rangeEnd);
  }
  m.m_rangeDrag = snapped ? 1 : 0;
  m.enableAutoScroll(true, !fromScore);
  if (fromScore)
    m.m_lastMouse = {sample / std::max(1, m.m_samplesPerPixel) - scrollX(), -1};
  // Runs the first move at once, so the range is set before the mouse moves. From the score the x
  // is derived from the sample: sample 10000 at 100 samples per pixel, scrolled by 30, gives x =
  // 70.
  const auto [x, y] = m.m_lastMouse;
  onMouseMoveAt(x, y, m_lastModifiers);
  moveRangeDrag(mousePos(x, y, m_lastModifiers));
}

void CSpektrumAnsicht::moveRangeDrag(const CMousePos& p) {
  CSpectrumViewModel& m = m_model;
  CSpektrumDok* doc = GetDocument();
  // m_rangeDrag is -1 without a drag, 0 for a free one and 1 for one snapped to segments.
  if (m.m_rangeDrag < 0 || !doc) return;
  const int c = std::clamp(p.sample, 0, std::max(0, m.getNumSamples() - 1));
  m.m_rangeMarkOn = true;
  if (m.m_rangeDrag == 0) {
    m.m_rangeStart = std::min(c, m.m_rangeAnchorStart);
    m.m_rangeEnd = std::max(c, m.m_rangeAnchorStart);
    // A click inside the old range without moving removes the range.
    if (!m.m_rangeKeepEmpty && m.m_rangeStart == m.m_rangeEnd) m.m_rangeMarkOn = false;
  } else {
    int a = 0, b = 0, index = -1;
    getBeatSegment(c, a, b, index, true);
    // Joins the anchor segment with the one under the pointer: 1000 to 1999 and 3000 to 3999 give
    // 1000 to 3999.
    m.m_rangeStart = std::min(m.m_rangeAnchorStart, a);
    m.m_rangeEnd = std::max(m.m_rangeAnchorEnd, b);
  }
  // The marking line follows unless fixed; the side panes follow it.
  if (m_playback.setMarkLine(c, false)) repaintLowerPane();
  invalidateView();
  if (CSpektrumNoten* score = getNoten()) score->redraw();
  refreshAmplPane();
  if (m.m_rangeMarkOn) {
    const double period = doc->m_pSpectrum[0] ? doc->m_pSpectrum[0]->getSamplePeriod() : 0.0;
    // Both ends belong to the range, hence the + 1 in the length: samples 100 to 199 are 100
    // samples.
    setStatusText(fmt::sprintf("Bereich: %.3f s - %.3f s (Länge = %.3f s)", m.m_rangeStart * period,
                               m.m_rangeEnd * period, (m.m_rangeEnd - m.m_rangeStart + 1) * period));
  } else {
    setStatusText("");
  }
}

// Cancelling makes no difference: the range stays as the last move left it.
void CSpektrumAnsicht::endRangeDrag(bool) {
  CSpectrumViewModel& m = m_model;
  if (m.m_rangeDrag < 0) return;
  m.disableAutoScroll();
  m.m_rangeDrag = -1;
}

// Finds the segment to snap to in three stages: the chord at the sample, else a grid of beats,
// else the sample alone. chordIndex is -1 unless a chord was found; first and last are both
// inclusive.
void CSpektrumAnsicht::getBeatSegment(int sample, int& first, int& last, int& chordIndex, bool atStart) const {
  const CSpektrumDok* doc = GetDocument();
  const int n = m_model.getNumSamples();
  chordIndex = -1;
  if (!doc || n <= 0) {
    first = last = sample;
    return;
  }
  const CChordList& chords = doc->m_chordList;
  if (chords.getNumEntries() > 0) {
    if (sample >= 0 && sample < static_cast<int>(chords.sampleEntry.size()))
      chordIndex = chords.sampleEntry[static_cast<size_t>(sample)];
    // An entry beyond the chord list counts as no chord, so the beat grid takes over.
    if (chordIndex >= chords.getNumEntries()) chordIndex = -1;
    if (chordIndex >= 0) {
      first = chords.entries[static_cast<size_t>(chordIndex)].firstSample;
      last = chords.entries[static_cast<size_t>(chordIndex)].lastSample;
      return;
    }
  }
  const CBeatList& beats = doc->m_beatList;
  if (beats.getNumBeats() < 1) {
    // No beats to snap to: the sample alone.
    first = last = std::clamp(sample, 0, n - 1);
    return;
  }
  const CTimeSignature& ts = doc->m_notationConfig.timeSignature;
  // The grid step is half of one denominator unit: for a denominator of 4 it is 0.125.
  const double h = 1.0 / std::max(1, static_cast<int>(ts.denominator)) * 0.5;
  double b = roundHalfAway(beats.getBeatPos(0, sample, ts) / h) * h;
  if (!atStart) b -= h;
  first = std::clamp(beats.getSampleOfBeatPos(0, b, ts), 0, n - 1);
  // Ends one sample before the next segment, so neighbours don't overlap, but never before first,
  // even when two grid lines fall on the same sample.
  last = std::clamp(beats.getSampleOfBeatPos(0, b + h, ts) - 1, first, n - 1);
}

// ---- Key audition ----

void CSpektrumAnsicht::startKeyAudition(const CMousePos& p) {
  CSpectrumViewModel& m = m_model;
  if (m.isMouseEditing()) return;
  // Rows count upwards from pitch 21: with a key height of 10, row 390 gives 39 + 21 = 60.
  const int pitch = p.row / std::max(1, m.getToneKeyHeight()) + 21;
  m.m_keyAudition = true;
  CSpektrumSkala* scale = getSkala();
  if (scale) {
    scale->update();
    scale->m_clav.playPitches({pitch}, true);
  }
  m.enableAutoScroll(true, true);
}

void CSpektrumAnsicht::moveKeyAudition(const CMousePos& p) {
  if (!m_model.m_keyAudition) return;
  if (CSpektrumSkala* scale = getSkala())
    scale->m_clav.playPitches({p.row / std::max(1, m_model.getToneKeyHeight()) + 21}, true);
}

void CSpektrumAnsicht::endKeyAudition(bool) {
  CSpectrumViewModel& m = m_model;
  // Without this check an end with no start would switch off the auto-scroll of another drag.
  if (!m.m_keyAudition) return;
  m.disableAutoScroll();
  m.m_keyAudition = false;
  if (CSpektrumSkala* scale = getSkala()) {
    scale->m_clav.playPitches({}, false);
    scale->m_clav.refresh(true);
    scale->update();
  }
}

// ---- Visibility sliders ----

namespace {

QSlider* visibilitySlider(CSpektrumRegelung* pane, int index) {
  if (!pane) return nullptr;
  switch (index) {
    case 0: return pane->m_sliderSpectrum;
    case 1: return pane->m_sliderWaveLines;
    case 2: return pane->m_sliderMidiNotes;
  }
  return nullptr;
}

}  // namespace

void CSpektrumAnsicht::startVisibilityDrag(const CMousePos& p) {
  CSpectrumViewModel& m = m_model;
  if (m.isMouseEditing()) return;
  // Ctrl wins when Shift is held too.
  const int index = p.ctrl ? 2 : p.shift ? 1 : 0;
  QSlider* slider = visibilitySlider(getRegelung(), index);
  if (!slider) return;
  m.m_visibilityDrag = index;
  m.m_visibilityDragY = p.y;
  m.m_visibilityDragPos = slider->value();
  viewport()->setCursor(Qt::PointingHandCursor);
}

void CSpektrumAnsicht::moveVisibilityDrag(const CMousePos& p) {
  CSpectrumViewModel& m = m_model;
  if (m.m_visibilityDrag < 0) return;
  CSpektrumRegelung* pane = getRegelung();
  QSlider* slider = visibilitySlider(pane, m.m_visibilityDrag);
  if (!slider) return;
  // One pixel is one slider step, and moving down raises the value: from 40, a drag of 15 pixels
  // down gives 55. Counting from the start position means that overshooting the slider's end does
  // not shift later moves.
  const int pos = std::clamp(m.m_visibilityDragPos + (p.y - m.m_visibilityDragY), slider->minimum(), slider->maximum());
  CSpektrumRegelung::setSliderPos(slider, pos);
  pane->ShowVisibilityText(m.m_visibilityDrag);
}

void CSpektrumAnsicht::endVisibilityDrag(bool) { m_model.m_visibilityDrag = -1; }

// ---- The pending new tone's bounds ----

void CSpektrumAnsicht::startNewToneDrag(const CMousePos& p) {
  // m_newToneState is 0 while a tone is pending, 1 while its bounds are dragged and -1 when there
  // is none, so a drag can begin only from 0.
  CSpectrumViewModel& m = m_model;
  if (m.m_newToneState != 0) return;
  if (p.sample > m.m_newToneAnchor) m.m_newToneEnd = p.sample;
  else m.m_newToneStart = p.sample;
  m.updateOvertoneLines();
  m.m_newToneState = 1;
  m.m_cursorId = CSpectrumViewModel::cursorSizeWE;
  viewport()->setCursor(cursorShapeOf(m.m_cursorId));
  m.enableAutoScroll(true, true);
  invalidateView();
}

void CSpektrumAnsicht::moveNewToneDrag(const CMousePos& p) {
  CSpectrumViewModel& m = m_model;
  if (m.m_newToneState != 1 || !p.inside) return;
  // The side of the anchor decides which bound moves, and the other stays put. With the anchor at
  // 5000, a drag to 4000 and then to 6000 leaves a tone from 4000 to 6000.
  if (p.sample <= m.m_newToneAnchor) m.m_newToneStart = p.sample;
  else m.m_newToneEnd = p.sample;
  m.updateOvertoneLines();
  invalidateView();
}

void CSpektrumAnsicht::endNewToneDrag(bool) {
  CSpectrumViewModel& m = m_model;
  if (m.m_newToneState != 1) return;
  m.disableAutoScroll();
  m.m_newToneState = 0;
  // Y still held keeps the tone pending for the keys that insert it.
  if (!m_keys.isDown('Y')) {
    m.m_newToneState = -1;
    invalidateView();
  }
}
