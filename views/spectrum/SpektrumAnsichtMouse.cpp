// The spectrum view's mouse: hover, button presses, wheel and auto-scroll.
#include "app/HelpWnd.h"
#include "app/Rahmen.h"
#include "audio/PitchMath.h"
#include "audio/WavePool.h"
#include "audio/WaveSpectrum.h"
#include "recognition/ToneTable.h"
#include "views/panes/ButtonPoolWnd.h"
#include "views/panes/SidePaneSupport.h"
#include "views/panes/SpektrumNoten.h"
#include "views/panes/SpektrumPane.h"
#include "views/spectrum/SpektrumAnsicht.h"
#include "views/spectrum/model/MouseHover.h"

#include <QApplication>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QToolTip>
#include <QWheelEvent>

#include <algorithm>
#include <cfloat>

namespace {

// Cursors of the hover that the model's table lacks.
constexpr int kCursorHand = 100;
constexpr int kCursorCross = 101;

// toolTipAt takes the first text for a strip whose state is 0 and the second for other states; it
// also turns the \r\n breaks into \n.
const char* const kCarpetTips[2] = {
    "Für diesen Abschnitt stehen berechnete Tonteppichdaten im Cache zur Verfügung.\r\n"
    "Klicken Sie (mit der linken Maustaste) auf die Schattierung, um diese zu übernehmen! (Hilfe durch Rechtsklick)",
    "Der Tonteppich in diesem Abschnitt war ursprünglich berechnet worden, steht aber im Moment im Cache nicht "
    "mehr zur Verfügung.\r\nKlicken Sie (mit der linken Maustaste) auf die Schattierung, um den Inhalt neu zu "
    "berechnen! (Hilfe durch Rechtsklick)"};
const char* const kAutoBarLineTip =
    "Dies ist ein automatischer Taktstrich, den quintor sonolab gesetzt hat,\r\n und den Sie nicht direkt "
    "bearbeiten können.\r\nSie können einen festen Taktstrich einfügen (Taste T), der den automatischen "
    "ersetzt\r\n - diesen können Sie dann verschieben oder bearbeiten.\r\nWeitere Möglichkeiten zu Taktstrichen "
    "siehe Menü 'Takt'.";
const char* const kPlayCursorTip = "Play-Cursor. Position verändern durch Alt + Klick linke Maustaste.";

// The right and bottom edges are exclusive, so two adjoining rectangles cannot both claim a pixel:
// with left 10 and right 20, x from 10 to 19 is inside.
bool contains(const CRect& r, int x, int y) { return r.left <= x && x < r.right && r.top <= y && y < r.bottom; }

// The carpet segment strip under a client point: its index in the lists, -1
// none.
int carpetRectAt(const std::vector<CRect>& rects, int x, int y) {
  // Where rectangles overlap, the lowest index wins. Callers use the result for the parallel lists
  // of states and segment indices too.
  for (size_t i = 0; i < rects.size(); ++i)
    if (contains(rects[i], x, y)) return static_cast<int>(i);
  return -1;
}

}  // namespace

void CSpektrumAnsicht::setupMouse() {
  // The right button's popups are built on its release here, never by Qt.
  setContextMenuPolicy(Qt::PreventContextMenu);
  // The viewport is a widget of its own and is the one the mouse is over, so it needs the policy
  // as well.
  viewport()->setContextMenuPolicy(Qt::PreventContextMenu);
}

CMousePos CSpektrumAnsicht::mousePos(int x, int y, Qt::KeyboardModifiers modifiers) const {
  return m_model.mousePosAt(x, y, scrollX(), scrollY(), modifiers.testFlag(Qt::ControlModifier),
                            modifiers.testFlag(Qt::ShiftModifier), modifiers.testFlag(Qt::AltModifier));
}

// Replays the last known position after the content has moved under a resting pointer, as playback
// does when it scrolls. No mouse event comes then, so the hits and the marking line would stay
// those of the old content.
void CSpektrumAnsicht::mousePositionChanged() {
  // A pointer elsewhere leaves the hover and the marking line alone.
  if (m_model.m_mouseTracked || m_model.isMouseEditing())
    onMouseMoveAt(m_model.m_lastMouse[0], m_model.m_lastMouse[1], m_lastModifiers);
}

void CSpektrumAnsicht::mouseBeep() {
  ++m_mouseBeeps;
  QApplication::beep();
}

void CSpektrumAnsicht::applyCursor() {
  Qt::CursorShape shape = cursorShapeOf(m_model.m_cursorId);
  if (m_model.m_cursorId == kCursorHand) shape = Qt::PointingHandCursor;
  else if (m_model.m_cursorId == kCursorCross) shape = Qt::CrossCursor;
  // This runs on every move, so the viewport's cursor is touched only when the shape really
  // changes.
  if (viewport()->cursor().shape() != shape) viewport()->setCursor(shape);
}

// ---- Moves ----

void CSpektrumAnsicht::mouseMoveEvent(QMouseEvent* e) {
  // Stays set until the Leave event in viewportEvent; mousePositionChanged and the auto-scroll
  // timer rely on it.
  m_model.m_mouseTracked = true;
  const QPoint p = e->position().toPoint();
  onMouseMoveAt(p.x(), p.y(), e->modifiers());
}

// Finds what lies under the pointer first, then moves the running operation, and last derives
// status text, cursor and marking line from both. The press handlers do no hit test for tones and
// bar lines themselves but use m_toneHit and m_barLineHit as left here. Besides real moves,
// scrolling and the auto-scroll timer call it with the last position.
void CSpektrumAnsicht::onMouseMoveAt(int x, int y, Qt::KeyboardModifiers modifiers) {
  m_lastModifiers = modifiers;
  // A drag's move may ask for the hover again (a range drag's start does).
  if (m_inMouseMove) {
    // The nested call just records the position; the outer call is still at work and completes the
    // hover with its own coordinates.
    m_model.m_lastMouse = {x, y};
    return;
  }
  m_inMouseMove = true;
  struct Reset {
    // Clears the flag on every way out, including the early returns of the tone and bar line
    // drags. If it stayed set, all later moves would be ignored.
    bool& flag;
    ~Reset() { flag = false; }
  } reset{m_inMouseMove};

  CSpectrumViewModel& m = m_model;
  m.m_lastMouse = {x, y};
  const CMousePos p = mousePos(x, y, modifiers);
  const int sx = scrollX(), sy = scrollY();
  const int n = m.getNumSamples();
  // Last client pixel that still shows content, inclusive. With 500 pixels of content scrolled by
  // 100 in a client 800 wide, it is min(400, 800) - 1 = 399.
  const int right = std::min(m.samplesToPixels(n) - sx, clientWidth()) - 1;
  const int bottom = std::min(m.contentHeight() - sy, clientHeight()) - 1;
  // showPopup sets this flag to swallow the click that closes the menu; the next move lets clicks
  // act again.
  m.m_ignoreClick = false;
  m.m_contextToneOnly = false;
  bool repaint = false, repaintScore = false;
  // Negative means that no fundamental is set, so the repaint is asked for once and not on each
  // further move.
  if (m.m_overtoneFund >= 0.0) {
    m.m_overtoneFund = -1.0;
    repaint = true;
  }
  // Called at each exit below, so that one move causes at most one repaint, however many steps
  // asked for it.
  const auto finish = [&] {
    if (repaint) invalidateView();
    if (repaintScore)
      if (CSpektrumNoten* score = getNoten()) score->redraw();
  };

  // Boxes.
  if (m.m_boxDragging) {
    moveBoxDrag(p);
  } else {
    const CBoxHit hit = hitTestBoxes(m, x, y, sx, sy);
    // A repaint is due when the pointer goes from one box to another or when a hit begins or ends.
    // Moving from box 2 to box 3 counts, as does leaving box 2; a new handle on the same box does
    // not.
    const bool other = hit.code != 0 && (hit.kind != m.m_boxKind || hit.index != m.m_boxIndex);
    if (other || (hit.code != 0) != (m.m_boxHit != 0)) repaint = true;
    m.m_boxHit = hit.code;
    if (hit.code != 0) {
      m.m_boxKind = hit.kind;
      m.m_boxIndex = hit.index;
      m.m_boxHandle = hit.handle;
    }
  }

  // Tones.
  if (m.m_viewMode == 1) {
    // A tone drag takes the whole move: bar lines, status text and marking line are left as they
    // were.
    if (m.m_toneDragging) {
      moveToneDrag(p);
      applyCursor();
      finish();
      return;
    }
    const CToneHit hit = hitTestTones(m, p, sy);
    // On a miss m_hoverTone keeps its old value, so it may be read only together with a non-zero
    // m_toneHit.
    const bool other = hit.code != 0 && hit.tone != m.m_hoverTone;
    if (other || (hit.code != 0) != (m.m_toneHit != 0)) repaint = repaintScore = true;
    m.m_toneHit = hit.code;
    if (hit.code != 0) m.m_hoverTone = hit.tone;
  } else {
    // Clears a hit left from the tone view, which the right button's handler and later moves would
    // otherwise still see.
    m.m_toneHit = 0;
  }

  // Bar lines.
  if (m.m_barLineDragging) {
    moveBarLineDrag(p);
    applyCursor();
    finish();
    return;
  }
  m.m_barLineHit = hitTestBarLine(m, x, y, sx, sy, right, bottom);

  // The other operations follow the pointer (each only while it runs).
  moveRubberBand(p);
  moveRangeDrag(p);
  moveKeyAudition(p);
  moveVisibilityDrag(p);
  moveNewToneDrag(p);

  std::string status;
  // During these drags the status stays empty, which also holds back the cross cursor and the
  // marking line below unless a rubber band runs.
  if (!m.m_boxDragging && !m.m_rubberBand && m.m_rangeDrag < 0 && m.m_visibilityDrag < 0) {
    status = ::hoverStatusText(m, p);
    m_hoverStatus = status;
    setStatusText(status);
  }

  // Cursor.
  std::vector<CRect> carpetRects;
  std::vector<int> carpetStates, carpetIndices;
  m.getChangedCarpetRects(carpetRects, carpetStates, carpetIndices);
  const bool onCarpet = carpetRectAt(carpetRects, x, y) >= 0;
  // 0 means not chosen yet, so the order of the tests is the precedence: running drags first, then
  // tone handles, box borders, bar lines and last the cross.
  int cursor = 0;
  if (m.m_visibilityDrag >= 0) cursor = kCursorHand;
  else if (m.m_newToneState == 1) cursor = CSpectrumViewModel::cursorSizeWE;
  if (!cursor && !m.m_rubberBand && m.m_rangeDrag < 0 && !m.m_keyAudition && !m.isNewTonePending()) {
    if (m.m_viewMode == 1 && !m.m_boxDragging)
      cursor = CSpectrumViewModel::getDragCursorId(m.m_toneHit, m.m_toneDragging, p.shift);
    if (!cursor) cursor = CSpectrumViewModel::getBorderCursorId(m.m_boxHit);
    if (!cursor && m.m_barLineHit >= 0) cursor = CSpectrumViewModel::cursorSizeWE;
  }
  if (!cursor && (m.m_rubberBand || m.m_rangeDrag == 0 || !status.empty()) && !onCarpet) cursor = kCursorCross;
  m.m_cursorId = cursor;
  applyCursor();

  // Mouse marking line and the highlighted cell.
  const bool follow = !m.m_boxDragging && m.m_rangeDrag < 0 && p.inside && (!status.empty() || m.m_rubberBand);
  int markLine = m.m_markLine;
  if (follow && !m.m_markLineFixed) markLine = p.sample;
  m_playback.setMarkLine(markLine, false);
  int hoverSample = m.m_hoverSample, hoverRow = m.m_hoverRow;
  if (follow) {
    hoverSample = p.sample;
    // The row has two meanings: a pitch in the tone view, a row of the spectrum otherwise.
    hoverRow = m.m_viewMode ? p.pitch10 : p.row;
  }
  m_playback.setHoverTone(hoverSample, hoverRow, -DBL_MAX);

  // Switch strip and zoom sliders.
  if (!m.isMouseEditing() && !m.isNewTonePending()) trackSwitchStrip(this, m_switchStrip, x, y);
  // The sliders go with the first move, real or replayed, that comes more than 1.5 s after they
  // were shown.
  if (m.m_zoomSlidersShown && m_stopWatch.getSeconds() - m.m_zoomShowTime > 1.5) {
    m.m_zoomSlidersShown = false;
    layoutZoomSliders();
  }
  finish();
}

// ---- Buttons ----

void CSpektrumAnsicht::mousePressEvent(QMouseEvent* e) {
  const QPoint at = e->position().toPoint();
  m_lastModifiers = e->modifiers();
  const CMousePos p = mousePos(at.x(), at.y(), e->modifiers());
  if (!hasFocus()) setFocus(Qt::MouseFocusReason);
  switch (e->button()) {
    case Qt::LeftButton: leftButtonDown(p); break;
    case Qt::RightButton: rightButtonDown(p); break;
    case Qt::MiddleButton:
      // Mode 1 goes to 0 and every other mode to 1, so a click during mode 2 changes the mode
      // instead of stopping.
      if (!m_model.isMouseEditing()) setPlayMode(m_model.m_playMode == 1 ? 0 : 1, 0);
      break;
    default: break;
  }
  e->accept();
}

// The first case that fits takes the press, so the order of the tests is the precedence: a pending
// new tone, held keys, tones, boxes, bar lines, carpet strips, the play cursor, and finally the
// rubber band or the range mark.
void CSpektrumAnsicht::leftButtonDown(const CMousePos& p) {
  CSpectrumViewModel& m = m_model;
  m.m_lastMouse = {p.x, p.y};
  if (m.m_ignoreClick || m.isMouseEditing()) return;
  if (!p.inside) {
    mouseBeep();
    return;
  }
  const bool toneView = m.m_viewMode == 1;
  // While a new tone is pending, a press can do nothing but start its drag; it must not fall
  // through to marking.
  if (m.isNewTonePending()) {
    if (toneView && m.m_newToneState == 0) startNewToneDrag(p);
    return;
  }
  const bool keyV = m_keys.isDown('V'), keyB = m_keys.isDown('B');
  if (keyV || keyB) {
    if (toneView) insertNoteByClick(p, keyV, keyB);
    return;
  }
  if (m_keys.isDown('F')) {
    toggleMarkLineFixed();
    return;
  }
  if (toneView) {
    if (m_keys.isDown('K') && !m.m_keyAudition) {
      startKeyAudition(p);
      return;
    }
    // With Alt the press passes over the tone, so that it can still reach the play cursor step
    // below.
    if (m.m_toneHit != 0 && !m.m_toneDragging && !p.alt) {
      pressTone(p);
      return;
    }
  }
  if (pressBox(p)) return;
  // startBarLineDrag comes last in the condition because it acts; if it declines, the press goes
  // on to the steps below.
  if (m.m_barLineHit >= 0 && !p.shift && !p.ctrl && !p.alt && startBarLineDrag(p)) return;

  std::vector<CRect> rects;
  std::vector<int> states, indices;
  m.getChangedCarpetRects(rects, states, indices);
  if (const int i = carpetRectAt(rects, p.x, p.y); i >= 0) {
    const CSpektrumDok* doc = GetDocument();
    const size_t seg = static_cast<size_t>(indices[static_cast<size_t>(i)]);
    if (doc && seg < doc->m_carpetSegStart.size() && seg < doc->m_carpetSegEnd.size()) {
      const int first = doc->m_carpetSegStart[seg], last = doc->m_carpetSegEnd[seg];
      // State 0 takes over the cached carpet; any other state has the segment calculated anew, as
      // the two tooltips announce.
      if (states[static_cast<size_t>(i)] == 0) acceptCarpetSegment(first, last);
      else calcToneCarpet(1, first, last);
    }
    return;
  }
  if (p.alt) {
    m_playback.setPlayCursor(p.sample, true, false, false);
    return;
  }
  // A plain press starts a rubber band if tones are marked or a visible voice has an active note
  // in the columns on screen. With nothing to catch, it marks a range instead.
  if (toneView && !p.ctrl && !p.shift) {
    bool tones = !m.m_markedTones.empty();
    const CSpektrumDok* doc = GetDocument();
    if (!tones && doc && doc->toneTable()) {
      const CToneTable& table = *doc->toneTable();
      const int spp = m.m_samplesPerPixel;
      // The search ends at the right edge of the window, the recording or the table, whichever
      // comes first. Scrolled by 100 with 800 pixels at 4 samples each, the edge is 3600; with
      // 3000 samples in recording and table, last is 2999.
      const int last = std::min({(scrollX() + clientWidth()) * spp, m.getNumSamples() - 1, table.getNumSamples() - 1});
      for (int s = std::max(scrollX() * spp, 0); s <= last && !tones; ++s)
        for (const CTableTone& cell : table.getSample(s).cells)
          if (cell.active && cell.note && isVoiceMidiVisible(doc->m_voices, m.m_voiceViewFlags, cell.note->voice)) {
            tones = true;
            break;
          }
    }
    if (tones) {
      startRubberBand(p);
      return;
    }
  }
  updateRangeMark(p.sample, p.shift, false, false);
}

void CSpektrumAnsicht::mouseReleaseEvent(QMouseEvent* e) {
  const QPoint at = e->position().toPoint();
  if (e->button() == Qt::LeftButton) {
    endMouseOperation(false);
  } else if (e->button() == Qt::RightButton) {
    // If an operation is running, the right button's release commits it; otherwise the release
    // opens the popup.
    if (m_model.isMouseEditing()) endMouseOperation(false);
    else openContextMenu(at.x(), at.y());
  }
  e->accept();
}

void CSpektrumAnsicht::mouseDoubleClickEvent(QMouseEvent* e) {
  const QPoint at = e->position().toPoint();
  m_lastModifiers = e->modifiers();
  const CMousePos p = mousePos(at.x(), at.y(), e->modifiers());
  // Qt sends the second press of a double click only as this event.
  if (e->button() == Qt::LeftButton) leftDoubleClick(p);
  else if (e->button() == Qt::RightButton) rightButtonDown(p);
  e->accept();
}

// On a box, this runs the same command as the popup's properties entry. Elsewhere it stops a
// running playback, or sets the play cursor and then starts mode 2 from there.
void CSpektrumAnsicht::leftDoubleClick(const CMousePos& p) {
  CSpectrumViewModel& m = m_model;
  if (m.isMouseEditing() || m.isNewTonePending()) return;
  if (!p.inside) {
    mouseBeep();
    return;
  }
  if (m.m_boxHit == 1 && !m.m_boxDragging && !p.alt) {
    onCommand(40098);
    return;
  }
  if (m.m_playMode != 0) {
    setPlayMode(0, 0);
  } else {
    m_playback.setPlayCursor(p.sample, false, false, false);
    setPlayMode(2, 1);
  }
}

void CSpektrumAnsicht::rightButtonDown(const CMousePos& p) {
  CSpectrumViewModel& m = m_model;
  m.m_lastMouse = {p.x, p.y};
  if (m.isMouseEditing() || m.isNewTonePending()) return;
  // What the popups serve.
  if ((m.m_viewMode == 1 && m.m_toneHit == 1 && !m.m_toneDragging) || (m.m_boxHit == 1 && !m.m_boxDragging) ||
      (m.m_barLineHit >= 0 && !m.m_barLineDragging))
    return;
  if (!p.inside) {
    mouseBeep();
    return;
  }
  if (p.alt) {
    soundFrequencyAt(p);
    return;
  }
  std::vector<CRect> rects;
  std::vector<int> states, indices;
  m.getChangedCarpetRects(rects, states, indices);
  if (carpetRectAt(rects, p.x, p.y) >= 0) {
    if (CRahmen* frame = mainFrame())
      if (CHelpSystem* help = frame->helpSystem())
        help->showHelpTopic(0, CHelpSystem::showTopic, "menu_spec_zeige_teppich_ber_info");
    return;
  }
  startVisibilityDrag(p);
}

// In the tone view the row is converted through its pitch; otherwise it is an index into the
// spectrum's frequencies. f stays 0 for a row outside them, and nothing sounds.
void CSpektrumAnsicht::soundFrequencyAt(const CMousePos& p) {
  const CSpektrumDok* doc = GetDocument();
  if (!doc || !doc->m_pSpectrum[0]) return;
  double f = 0.0;
  if (m_model.m_viewMode == 1) {
    f = pitchToFrq(doc->m_dStdPitch, m_model.pixelToPitch(p.row));
  } else if (p.row >= 0 && p.row < doc->m_pSpectrum[0]->getFrqCount()) {
    f = doc->m_pSpectrum[0]->getFrq(p.row);
  }
  if (f <= 0.0) return;
  playPaneTone(this, *makeColumnTone(COTStructure(), 1, f, paneToneLevel()));
}

// Calls the end of every operation, whichever one runs, so each of them must cope with being idle.
// With cancel false the changes are kept.
void CSpektrumAnsicht::endMouseOperation(bool cancel) {
  // The wave-line commit reads the carpet through the recogniser.
  if (m_model.m_toneDragging) m_model.initToneRecog();
  endBoxDrag(cancel);
  endToneDrag(cancel);
  endBarLineDrag(cancel);
  endRubberBand(cancel);
  endRangeDrag(cancel);
  endKeyAudition(cancel);
  endNewToneDrag(cancel);
  endVisibilityDrag(cancel);
}

// ---- Wheel, leaving, tooltips, auto-scroll ----

void CSpektrumAnsicht::wheelEvent(QWheelEvent* e) {
  CSpectrumViewModel& m = m_model;
  const Qt::KeyboardModifiers mods = e->modifiers();
  m_lastModifiers = mods;
  const bool shift = mods.testFlag(Qt::ShiftModifier), ctrl = mods.testFlag(Qt::ControlModifier);
  if ((!shift && !ctrl) || m.isMouseEditing() || m.isNewTonePending()) {
    CScrollBufferView::wheelEvent(e);
    return;
  }
  // Some systems turn a wheel with Shift into a horizontal one.
  const int delta = e->angleDelta().y() != 0 ? e->angleDelta().y() : e->angleDelta().x();
  const int steps = takeWheelSteps(m.m_wheelRest, delta);
  if (steps != 0) {
    // Shift wins when both keys are held. A positive step shows more at once: from 4 to 5 samples
    // per pixel, 800 pixels cover 4000 samples instead of 3200, while Ctrl lowers the key height
    // by one.
    if (shift) m.setSamplesPerPixel(m.m_samplesPerPixel + steps, true);
    else if (m.m_viewMode == 1) m.setToneKeyHeight(m.getToneKeyHeight() - steps, true);
  }
  // Accepted even when no step came out or Ctrl had nothing to change, so the view does not scroll
  // instead.
  e->accept();
}

bool CSpektrumAnsicht::viewportEvent(QEvent* e) {
  if (e->type() == QEvent::Leave) {
    m_model.m_mouseTracked = false;
  } else if (e->type() == QEvent::ToolTip) {
    auto* help = static_cast<QHelpEvent*>(e);
    const QString text = toolTipAt(help->pos());
    if (text.isEmpty()) QToolTip::hideText();
    else QToolTip::showText(help->globalPos(), text, viewport());
    return true;
  }
  return CScrollBufferView::viewportEvent(e);
}

QString CSpektrumAnsicht::toolTipAt(QPoint at) const {
  const CSpectrumViewModel& m = m_model;
  const int x = at.x(), y = at.y();
  const int sx = scrollX(), sy = scrollY();
  const int right = std::min(m.samplesToPixels(m.getNumSamples()) - sx, clientWidth()) - 1;
  const int bottom = std::min(m.contentHeight() - sy, clientHeight()) - 1;
  const auto text = [](const char* s) { return QString::fromUtf8(s).replace(QStringLiteral("\r\n"), "\n"); };
  // With the play cursor at sample 12000, 40 samples per pixel and a scroll of 100, this is 300 -
  // 100 = 200; the tip then answers from x = 195 to 205.
  const int cursorX = m.m_playCursor / m.m_samplesPerPixel - sx;
  if (x >= cursorX - 5 && x < cursorX + 6 && y >= 0 && y < bottom + 1) return text(kPlayCursorTip);
  std::vector<CRect> rects;
  std::vector<int> states, indices;
  m.getChangedCarpetRects(rects, states, indices);
  if (const int i = carpetRectAt(rects, x, y); i >= 0) return text(kCarpetTips[states[size_t(i)] == 0 ? 0 : 1]);
  // The list is reused for the bar lines. A strip left in it could not match, since a hit on one
  // has already returned.
  getBarLineHitRects(m, sx, sy, right, bottom, rects);
  if (carpetRectAt(rects, x, y) >= 0) return text(kAutoBarLineTip);
  return {};
}

void CSpektrumAnsicht::onTimer1() {
  const CSpectrumViewModel& m = m_model;
  const int x = m.m_lastMouse[0], y = m.m_lastMouse[1];
  const CAutoScrollState state{m.m_autoScroll, m.m_autoScrollH, m.m_autoScrollV, m.m_mouseTracked, m.m_playMode};
  const std::array<int, 2> d = autoScrollDelta(state, x, y, clientWidth(), clientHeight());
  if (d[0] == 0 && d[1] == 0) return;
  // Without a scroll bar in a direction, the target there is 0.
  const int tx = hasHorzScrollBar() ? scrollX() + d[0] : 0;
  const int ty = hasVertScrollBar() ? scrollY() + d[1] : 0;
  scrollToPosition(QPoint(tx, ty));
  invalidateView();
  // The pointer may rest while the content scrolls; replaying the move lets a running drag grow
  // along with it.
  onMouseMoveAt(x, y, m_lastModifiers);
}
