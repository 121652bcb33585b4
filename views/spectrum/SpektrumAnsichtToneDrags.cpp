// Dragging MIDI notes and wave lines; inserting a note by click. The model
// (ToneDrags.h) does the work; the view sets the cursor and the status text
// and repaints, the drag feedback being an overlay of its paint.
#include "views/spectrum/SpektrumAnsicht.h"
#include "views/spectrum/model/ToneDrags.h"

namespace {

void setDragCursor(QWidget* w, int cursorId) { w->setCursor(cursorShapeOf(cursorId)); }

}  // namespace

void CSpektrumAnsicht::pressTone(const CMousePos& p) {
  if (m_model.m_viewMode != 1 || m_model.m_toneHit == 0 || m_model.m_toneDragging || p.alt) return;
  bool toggle = false;
  switch (pressHoveredTone(m_model, p.ctrl, p.shift, toggle)) {
    case CTonePress::refused: return;
    case CTonePress::markedNow:
      viewport()->repaint();
      invalidateOtherViews();
      break;
    case CTonePress::wasMarked: refreshAmplPane(); break;
  }
  startToneDrag(p.sample, p.row, toggle, p.ctrl, p.shift);
}

void CSpektrumAnsicht::startToneDrag(int sample, int row, bool toggleMark, bool ctrl, bool shift) {
  const int kind = m_model.m_toneHit;
  beginToneDrag(m_model, sample, row, toggleMark, ctrl, kind >= 1 && kind <= 3 ? m_playIo.midi() : nullptr);
  m_model.m_cursorId = CSpectrumViewModel::getDragCursorId(kind, true, shift);
  setDragCursor(viewport(), m_model.m_cursorId);
  // With the staff behind them the dragged notes leave their place empty.
  if (kind == 1 && m_model.m_toneBackground != 0) {
    invalidateView();
    viewport()->repaint();
  } else {
    viewport()->update();
  }
  m_model.enableAutoScroll(true, true);
}

void CSpektrumAnsicht::moveToneDrag(const CMousePos& p) {
  if (!m_model.m_toneDragging) return;
  const int kind = m_model.m_toneHit;
  std::string status;
  if (followToneDrag(m_model, p.sample, p.row, p.ctrl, p.shift, kind >= 1 && kind <= 3 ? m_playIo.midi() : nullptr,
                     status))
    viewport()->update();
  setStatusText(status);
  m_model.m_cursorId = CSpectrumViewModel::getDragCursorId(kind, true, p.shift);
  setDragCursor(viewport(), m_model.m_cursorId);
}

void CSpektrumAnsicht::endToneDrag(bool cancel) {
  if (!m_model.m_toneDragging) return;
  m_model.disableAutoScroll();
  const int kind = m_model.m_toneHit;
  finishToneDrag(m_model, cancel, kind >= 1 && kind <= 3 ? m_playIo.midi() : nullptr);
  invalidateView();
  invalidateOtherViews();
}

void CSpektrumAnsicht::insertNoteByClick(const CMousePos& p, bool keyV, bool keyB) {
  if (m_model.m_viewMode != 1 || (!keyV && !keyB) || m_model.m_toneDragging) return;
  std::string status;
  if (!insertNoteByClickAt(m_model, p.sample, p.row, keyB, status)) return;
  setStatusText(status);
  viewport()->repaint();
  invalidateOtherViews();
  startToneDrag(p.sample, p.row, false, p.ctrl, p.shift);
}
