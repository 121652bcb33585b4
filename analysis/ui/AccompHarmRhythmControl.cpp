/*
 * Draws one bar of an accompaniment configuration and edits it with the mouse. Moves without a
 * drag turn the pointer into a snapped beat (m_hover) and a hit (m_hitKind, m_hitIndex); painting,
 * pressing, the context menu and OnCommand work from that stored state. A press on a bound starts
 * a drag, and later moves shift the bound in m_config. Drags and menu commands end in changed,
 * which repaints and notifies. Hit indexes point into the vectors of m_config, so whatever adds or
 * removes a bound must also clear the hit.
 */
#include "analysis/ui/AccompHarmRhythmControl.h"

#include <QContextMenuEvent>
#include <QLinearGradient>
#include <QMenu>
#include <QMouseEvent>
#include <algorithm>
#include <cmath>

#include "framework/Error.h"
#include "framework/NumericHelpers.h"
#include "framework/ui/GdiPlus.h"
#include "framework/ui/GdiTools.h"
#include "framework/ui/WndHelpers.h"

namespace {
constexpr int cursorSizeWE = 32644;
constexpr double laneCentre[3] = {0.2708333, 0.5, 0.7291667};

// Compares exactly. A dragged harmony bound is still found among the rhythm bounds because the
// drag writes the same double into both lists.
int indexOf(const std::vector<double>& v, double x) {
  const auto it = std::find(v.begin(), v.end(), x);
  return it == v.end() ? -1 : static_cast<int>(it - v.begin());
}

QColor argb(int a, int r, int g, int b) { return QColor(r, g, b, a); }
}  // namespace

CAccompHarmRhythmControl::CAccompHarmRhythmControl() {}

bool CAccompHarmRhythmControl::Create(const CRect& rect, QWidget* parent) {
  if (!parent) fatalError("CAccompHarmRhythmControl::Create - No parent window specified");
  m_W = rect.width();
  m_H = rect.height();
  m_stripH = m_H / 3;
  setParent(parent);
  setObjectName(QStringLiteral("AccompHarmRhythmControl"));
  // Without tracking, Qt sends moves only while a button is down, and neither hover nor hit would
  // follow the pointer.
  setMouseTracking(true);
  setGeometry(toQRect(rect));
  // setParent hides the widget, so it has to be shown again.
  show();
  return true;
}

// Drops hover, hit and drag along with the old configuration, because m_hitIndex may be out of
// range in the new one.
void CAccompHarmRhythmControl::setConfig(const CAccompHarmRhythmConfig& config) {
  m_config = config;
  m_stripH = m_H / 3;
  m_hover = -1;
  m_hitKind = hitNone;
  m_dragging = false;
  update();
}

// Spreads the bar over x = 1 to m_W - 1. With 4 beats and m_W = 300, beat 2 gives 2 / 4 * 298 + 1
// = 150, and getXBeat turns 150 back into 2.
int CAccompHarmRhythmControl::getBeatX(double beat) const {
  return roundToInt(beat / m_config.timeSig.numerator * (m_W - 2)) + 1;
}

double CAccompHarmRhythmControl::getXBeat(int x) const {
  return static_cast<double>(x - 1) / (m_W - 2) * m_config.timeSig.numerator;
}

// Lays the notes out in beats, then converts to pixels. area must index a record that has a bound
// after it. A grid note lasts denominator / grid beats: in 4/4 a grid of 8 gives 0.5 beats, so an
// area from beat 0 to 2 holds four notes. A held chord is one note as long as the area; a rest
// yields none.
std::vector<CAccompHarmRhythmControl::NoteMark> CAccompHarmRhythmControl::getAreaNotes(
    int area) const {
  std::vector<NoteMark> notes;
  const CAccompPatternRecord& p = m_config.rhythmAreas[area];
  if (p.type == CAccompPatternRecord::rest) return notes;
  const double start = m_config.rhythmBounds[area], end = m_config.rhythmBounds[area + 1];
  const double len = p.type == CAccompPatternRecord::heldChord
                         ? end - start
                         : static_cast<double>(m_config.timeSig.denominator) / std::max(1, p.grid);
  int sustainEnd = -1;
  if (p.type == CAccompPatternRecord::brokenChords) {
    if (p.sustain == 1) {
      sustainEnd = getBeatX(end) - 5;
    } else if (p.sustain == 2) {
      // The tail runs to the first harmony bound at or after the area's end, or to that end if
      // there is none. With harmony bounds 0, 2, 4 and an area ending at 3 it reaches beat 4.
      const auto& h = m_config.harmBounds;
      const auto it = std::find_if(h.begin(), h.end(), [end](double b) { return b >= end; });
      sustainEnd = getBeatX(it == h.end() ? end : *it) - 5;
    }
  }
  // More notes than pixels (a damaged record) are not drawn one by one.
  if (!(len > 0) || (end - start) / len > m_W) return notes;
  // With a length of zero or less s would never reach end, which is why the check above has to
  // come first.
  int k = 0;
  for (double s = start; s < end; s += len, ++k) {
    int x0 = getBeatX(s) + 4, x1 = getBeatX(std::min(s + len, end)) - 5;
    // A note too short for the insets shrinks to a single x in the middle instead of running
    // backwards.
    if (x1 < x0) x0 = x1 = (x0 + x1) / 2;
    if (p.type == CAccompPatternRecord::brokenChords) {
      // Lane 2 is the lowest, so direction 0 runs 2, 1, 0, 1 and repeats after four notes; other
      // values mirror it to 0, 1, 2, 1.
      const int zig[4] = {2, 1, 0, 1};
      const int lane = p.brokenDirection == 0 ? zig[k % 4] : 2 - zig[k % 4];
      // A tail that would not pass the note's own end is dropped, for example on the last note
      // when the tail stops at the area's end.
      notes.push_back({x0, x1, lane, sustainEnd > x1 ? sustainEnd : -1});
    } else {
      for (int lane = 0; lane < 3; ++lane) notes.push_back({x0, x1, lane, -1});
    }
  }
  return notes;
}

// Draws over the rounded box that OnDrawBuffer has just painted, in layers: notes, the D7 mark,
// then the column of special tones at the right. With m_H = 50, yA is 19, yB is 46 and span is 27.
void CAccompHarmRhythmControl::drawArea(QPainter& g, int i) const {
  const CAccompPatternRecord& p = m_config.rhythmAreas[i];
  const int r = roundToInt(0.1 * m_H);
  const int yA = m_stripH + 3, yB = m_H - 4;
  const double span = yB - yA;
  const int xs = getBeatX(m_config.rhythmBounds[i]), xe = getBeatX(m_config.rhythmBounds[i + 1]);
  if (p.type == CAccompPatternRecord::rest) {
    g.fillRect(QRectF(xs + 4, yA + 0.35 * span, xe - 5 - (xs + 4), 0.3 * span), QColor(64, 64, 64));
    return;
  }
  const QColor purple(170, 70, 170), dark(130, 0, 130);
  for (const NoteMark& n : getAreaNotes(i)) {
    const double yc = yA + laneCentre[n.lane] * span;
    const double inner = span / 15, outer = span / 12;
    // The tail goes in first, fading out from the note's start, so the solid note covers its
    // beginning.
    if (n.sustainEnd > n.x1) {
      QLinearGradient grad(QPointF(n.x0, 0), QPointF(n.sustainEnd, 0));
      grad.setColorAt(0, argb(200, 170, 70, 170));
      grad.setColorAt(1, argb(0, 170, 70, 170));
      g.fillRect(QRectF(n.x0, yc - inner, n.sustainEnd - n.x0, 2 * inner), grad);
    }
    g.fillRect(QRectF(n.x0, yc - inner, n.x1 - n.x0, 2 * inner), purple);
    g.setPen(QPen(dark, 1));
    g.drawLine(QPointF(n.x0 + 0.5, yc - outer), QPointF(n.x0 + 0.5, yc + outer));
    g.drawLine(QPointF(n.x1 + 0.5, yc - outer), QPointF(n.x1 + 0.5, yc + outer));
  }
  if (p.toneSelection != 0) {
    QFont f(QStringLiteral("Arial"));
    f.setBold(true);
    f.setPixelSize(std::max(1, static_cast<int>(0.7 * span)));
    g.setFont(f);
    g.setPen(p.toneSelection == 1 ? QColor(128, 128, 128) : QColor(0, 255, 254));
    g.drawText(QRect(xs + 2, yA, xe - 3 - (xs + 2), yB - yA), Qt::AlignCenter,
               QStringLiteral("D7"));
  }
  if (p.specialTonesActive) {
    const double d = r / 2.0, t = 0.75 * r;
    // Four cells share the height left after a margin of d above and below: for span 27 and r 5, q
    // = (27 - 5) / 4 = 5.5. In a narrow area left stops at the inset from xs, and the cells get
    // narrower.
    const double q = (span - 2 * d) / 4;
    const double right = xe - 3 - t;
    const double left = std::max(right - q, xs + 2 + t);
    const double top = yA + d;
    for (int k = 0; k < 4; ++k) {
      // The list may hold fewer than four entries; missing ones count as off.
      const bool on = k < static_cast<int>(p.specialTones.size()) && p.specialTones[k] == 1;
      g.fillRect(QRectF(left, top + k * q, right - left, q),
                 on ? argb(200, 0, 200, 0) : argb(200, 255, 255, 255));
    }
    g.setPen(QPen(argb(200, 0, 0, 0), 1));
    // drawRect fills with the current brush, which could paint over the cells.
    g.setBrush(Qt::NoBrush);
    g.drawRect(QRectF(left, top, right - left, 4 * q));
    for (int k = 1; k < 4; ++k) g.drawLine(QPointF(left, top + k * q), QPointF(right, top + k * q));
  }
}

// Paints from back to front: boxes, beat shading, hover line, then the grey veil of a disabled
// control. The frame and the divider come last, so the veil does not cover them.
void CAccompHarmRhythmControl::OnDrawBuffer(CDC* dc) {
  const auto& hb = m_config.harmBounds;
  const auto& rb = m_config.rhythmBounds;
  const int N = m_config.timeSig.numerator;
  const int r = roundToInt(0.1 * m_H);
  dc->fillRect(0, 0, m_W, m_H, Qt::white);
  dc->save();
  dc->setRenderHint(QPainter::Antialiasing);
  dc->setBackgroundMode(Qt::TransparentMode);
  const QPen outline(QColor(128, 128, 128), 1);
  // Written as i + 1 < size because size() - 1 would wrap around for an empty vector.
  for (size_t i = 0; i + 1 < hb.size(); ++i) {
    const int x1 = getBeatX(hb[i]) + 2, x2 = getBeatX(hb[i + 1]) - 3;
    const bool hovered = m_hitKind == hitHarmSegment && m_hitIndex == static_cast<int>(i);
    const QBrush fill(hovered ? QColor(176, 225, 225) : QColor(200, 255, 255));
    drawRoundRect(*dc, &outline, &fill, QRect(x1, 3, x2 - x1, m_stripH - 6), r);
  }
  const int yA = m_stripH + 3, yB = m_H - 4;
  // drawArea needs both a record and a following bound for i, so the shorter list sets the limit.
  for (size_t i = 0; i + 1 < rb.size() && i < m_config.rhythmAreas.size(); ++i) {
    const int x1 = getBeatX(rb[i]) + 2, x2 = getBeatX(rb[i + 1]) - 3;
    const bool hovered = m_hitKind == hitArea && m_hitIndex == static_cast<int>(i);
    const QBrush fill(hovered ? QColor(225, 202, 105) : QColor(255, 230, 120));
    drawRoundRect(*dc, &outline, &fill, QRect(x1, yA, x2 - x1, yB - yA), r);
    drawArea(*dc, static_cast<int>(i));
  }
  // A bar of more beats than pixels (a damaged record) gets no shading.
  for (int b = 0; b < N && N <= m_W; ++b) {
    const int x0 = getBeatX(b), x1 = getBeatX(b + 1);
    QLinearGradient grad(QPointF(x0, 0), QPointF(x1, 0));
    grad.setColorAt(0, argb(50, 0, 0, 0));
    grad.setColorAt(1, argb(0, 0, 0, 0));
    dc->fillRect(QRect(x0, 0, x1 - x0, m_H), grad);
  }
  if (m_hover >= 0 && m_hitKind != hitNone) {
    // The line stands at the snapped beat, where a new bound would go, not under the pointer
    // itself.
    const double x = getBeatX(m_hover) + 0.5;
    dc->setPen(QPen(argb(100, 0, 0, 0), 1));
    if (m_hitKind == hitHarmBound || m_hitKind == hitHarmSegment)
      dc->drawLine(QPointF(x, 5), QPointF(x, m_stripH - 5));
    else
      dc->drawLine(QPointF(x, m_stripH + 5), QPointF(x, m_H - 6));
  }
  if (!isEnabled()) dc->fillRect(QRect(0, 0, m_W, m_H), argb(128, 128, 128, 128));
  dc->restore();
  CPenSel pen(dc, RGB(128, 128, 128), 1);
  CBrushSel brush(dc, &nullBrush());
  drawRectangle(dc, CRect(0, 0, m_W, m_H));
  drawLine(dc, 0, m_stripH, m_W, m_stripH);
  brush.restore();
  pen.restore();
}

void CAccompHarmRhythmControl::resizeEvent(QResizeEvent* e) {
  CBufferView::resizeEvent(e);
  m_W = width();
  m_H = height();
  m_stripH = m_H / 3;
}

// Requests no repaint and leaves m_hitIndex as it is; the index has no meaning while m_hitKind is
// hitNone.
void CAccompHarmRhythmControl::dropPointer() {
  m_hover = -1;
  m_hitKind = hitNone;
  m_dragging = false;
}

void CAccompHarmRhythmControl::mouseMoveEvent(QMouseEvent* e) {
  const int x = roundToInt(e->position().x()), y = roundToInt(e->position().y());
  auto& hb = m_config.harmBounds;
  auto& rb = m_config.rhythmBounds;
  const int N = m_config.timeSig.numerator;
  m_menuOpen = false;
  // Snaps to quarter beats: with m_W = 300 in 4/4, x = 188 is beat 2.51, times 4 is 10.04, rounded
  // to 10, which gives 2.5. The ends of the bar become -1, as no bound can be added or moved
  // there.
  double hover = roundToInt(getXBeat(x) * 4) / 4.0;
  if (hover <= 0 || hover >= N) hover = -1;
  if (hover != m_hover) {
    m_hover = hover;
    update();
  }
  if (!m_dragging) {
    int kind = hitNone, index = m_hitIndex;
    auto nearBound = [&](const std::vector<double>& b) {
      // Looks at inner bounds only, so a drag can rely on a neighbour on both sides. The hit zone
      // reaches 2 pixels to either side.
      for (int i = 1; i + 1 < static_cast<int>(b.size()); ++i)
        if (std::abs(x - getBeatX(b[i])) < 3) return i;
      return -1;
    };
    auto segment = [&](const std::vector<double>& b) {
      for (int i = 0; i + 1 < static_cast<int>(b.size()); ++i)
        if (getBeatX(b[i]) <= x && x < getBeatX(b[i + 1])) return i;
      return -1;
    };
    const bool inHarm = 0 < y && y < m_stripH, inRhythm = m_stripH < y && y < m_H - 1;
    int i;
    // Bounds are tried before segments, since the segments together cover the bounds' pixels too.
    // The row y == m_stripH, where the divider is drawn, belongs to neither strip.
    if (inHarm && (i = nearBound(hb)) >= 0)
      kind = hitHarmBound, index = i;
    else if (inRhythm && (i = nearBound(rb)) >= 0)
      kind = hitRhythmBound, index = i;
    else if (1 <= y && y < m_stripH && (i = segment(hb)) >= 0)
      kind = hitHarmSegment, index = i;
    else if (inRhythm && (i = segment(rb)) >= 0)
      kind = hitArea, index = i;
    if (kind != m_hitKind || index != m_hitIndex) update();
    m_hitKind = kind;
    m_hitIndex = index;
    setCursorId(kind == hitHarmBound || kind == hitRhythmBound ? cursorSizeWE : 0);
    return;
  }
  // From here on a bound is being dragged. While the pointer is at or beyond an end of the bar,
  // the bound keeps its last position.
  if (m_hover < 0) return;
  int i, j;
  double p;
  if (m_hitKind == hitHarmBound) {
    i = m_hitIndex;
    p = hb[i];
    j = indexOf(rb, p);
    if (j < 0) return;  // every harmony bound is a rhythm bound; nothing to move with
  } else {
    j = m_hitIndex;
    p = rb[j];
    // A rhythm bound that is also a harmony bound takes that one along; otherwise i is -1 and the
    // harmony strip stays unchanged.
    i = indexOf(hb, p);
  }
  // The neighbours in rb limit both kinds, as harmony bounds are among the rhythm bounds, and a
  // quarter beat must remain on each side. Between bounds 1 and 2, a hover of 2.5 gives 1.75.
  const double pos = std::max(std::min(m_hover, rb[j + 1] - 0.25), rb[j - 1] + 0.25);
  // Moves within the same quarter beat must not repaint or notify.
  if (pos == p) return;
  if (i >= 0) hb[i] = pos;
  rb[j] = pos;
  changed();
}

void CAccompHarmRhythmControl::mousePressEvent(QMouseEvent* e) {
  if (e->button() == Qt::RightButton) {
    m_menuOpen = false;
    return;
  }
  if (e->button() != Qt::LeftButton) return;
  // The first left press after a dismissed menu is swallowed, unless a move came in between, so
  // that press starts no drag.
  if (m_menuOpen) {
    m_menuOpen = false;
    return;
  }
  if ((m_hitKind == hitHarmBound || m_hitKind == hitRhythmBound) && !m_dragging) m_dragging = true;
}

void CAccompHarmRhythmControl::mouseReleaseEvent(QMouseEvent* e) {
  if (e->button() == Qt::LeftButton) m_dragging = false;
}

void CAccompHarmRhythmControl::hideEvent(QHideEvent* e) {
  CBufferView::hideEvent(e);
  // The release may not arrive while the control is hidden, and the drag must not go on when it is
  // shown again.
  m_dragging = false;
}

void CAccompHarmRhythmControl::leaveEvent(QEvent* e) {
  CBufferView::leaveEvent(e);
  // An open menu keeps hit and hover, since the chosen command is applied to them. A drag keeps
  // them so that it can go on outside the control.
  if (m_menuOpen || m_dragging || (m_hover < 0 && m_hitKind == hitNone)) return;
  m_hover = -1;
  m_hitKind = hitNone;
  update();
}

// Builds the menu from the stored hit and hover; the last argument of appendMenuItem reflects the
// current setting. Direction and sustain are enabled for broken chords only, and the tone options
// for anything but a rest.
std::unique_ptr<QMenu> CAccompHarmRhythmControl::buildContextMenu() {
  if (m_dragging) return nullptr;
  auto menu = std::make_unique<QMenu>(this);
  QMenu* m = menu.get();
  switch (m_hitKind) {
    case hitHarmBound:
      appendMenuItem(m, QStringLiteral("Teilung löschen"), ID_DELETE_HARM_BOUND, true, false);
      return menu;
    case hitRhythmBound:
      appendMenuItem(m, QStringLiteral("Teilung löschen"), ID_DELETE_RHYTHM_BOUND, true, false);
      return menu;
    case hitHarmSegment:
      // No new bound can go where one already is, or at the ends of the bar, where m_hover is -1.
      if (m_hover < 0 || indexOf(m_config.harmBounds, m_hover) >= 0) return nullptr;
      appendMenuItem(m, QStringLiteral("Neue Teilung"), ID_NEW_HARM_BOUND, true, false);
      return menu;
    case hitArea:
      break;
    default:
      return nullptr;
  }
  const CAccompPatternRecord& p = m_config.rhythmAreas[m_hitIndex];
  const bool broken = p.type == CAccompPatternRecord::brokenChords;
  appendMenuItem(m, QStringLiteral("Pause"), ID_REST, true, p.type == CAccompPatternRecord::rest);
  appendMenuItem(m, QStringLiteral("Akkord, gehalten"), ID_HELD, true,
                 p.type == CAccompPatternRecord::heldChord);
  QMenu* repeated = m->addMenu(QStringLiteral("Akkorde, wiederholt"));
  // Entry k stands for grid 1 << k, from 1 to 32. applyAreaCommand recovers k from the id, so the
  // ids must stay consecutive.
  for (int k = 0; k < 6; ++k)
    appendMenuItem(repeated, QStringLiteral("1 / %1").arg(1 << k), ID_REPEATED_1 + k, true,
                   p.type == CAccompPatternRecord::repeatedChords && p.grid == (1 << k));
  QMenu* brokenMenu = m->addMenu(QStringLiteral("Akkorde, aufgebrochen"));
  for (int k = 0; k < 6; ++k)
    appendMenuItem(brokenMenu, QStringLiteral("1 / %1").arg(1 << k), ID_BROKEN_1 + k, true,
                   broken && p.grid == (1 << k));
  brokenMenu->addSeparator();
  appendMenuItem(brokenMenu, QStringLiteral("auf -> ab -> auf -> ..."), ID_UP_DOWN, broken,
                 p.brokenDirection == 0);
  appendMenuItem(brokenMenu, QStringLiteral("ab -> auf -> ab -> ..."), ID_DOWN_UP, broken,
                 p.brokenDirection == 1);
  brokenMenu->addSeparator();
  appendMenuItem(brokenMenu, QStringLiteral("Ohne Nachklang"), ID_NO_SUSTAIN, broken,
                 p.sustain == 0);
  appendMenuItem(brokenMenu, QStringLiteral("Nachklang bis zum nächsten Rhythmus-Bereich"),
                 ID_SUSTAIN_AREA, broken, p.sustain == 1);
  appendMenuItem(brokenMenu, QStringLiteral("Nachklang bis zur nächsten Harmonisierung"),
                 ID_SUSTAIN_HARMONY, broken, p.sustain == 2);
  const bool sounding = p.type != CAccompPatternRecord::rest;
  m->addSeparator();
  appendMenuItem(m, QStringLiteral("Alle lauten Töne"), ID_ALL_LOUD, sounding,
                 p.toneSelection == 0);
  appendMenuItem(m, QStringLiteral("Alle lauten Akkord-Töne"), ID_ALL_LOUD_CHORD, sounding,
                 p.toneSelection == 1);
  appendMenuItem(m, QStringLiteral("Alle Akkord-Töne"), ID_ALL_CHORD, sounding,
                 p.toneSelection == 2);
  m->addSeparator();
  QMenu* special = m->addMenu(QStringLiteral("Spezielle Töne (Stimmengruppe)"));
  special->menuAction()->setEnabled(sounding);
  appendMenuItem(special, QStringLiteral("Aktivieren"), ID_SPECIAL_ACTIVE, true,
                 p.specialTonesActive != 0);
  special->addSeparator();
  for (int k = 0; k < 4; ++k) {
    const QString text =
        k == 0 ? QStringLiteral("höchster Ton") : QStringLiteral("%1-höchster Ton").arg(k + 1);
    const bool set = k < static_cast<int>(p.specialTones.size()) && p.specialTones[k] == 1;
    appendMenuItem(special, text, ID_SPECIAL_1 + k, p.specialTonesActive != 0, set);
  }
  if (m_hover >= 0 && indexOf(m_config.rhythmBounds, m_hover) < 0) {
    m->addSeparator();
    appendMenuItem(m, QStringLiteral("Neue Teilung"), ID_NEW_RHYTHM_BOUND, true, false);
  }
  return menu;
}

void CAccompHarmRhythmControl::contextMenuEvent(QContextMenuEvent* e) {
  std::unique_ptr<QMenu> menu = buildContextMenu();
  if (!menu) return;
  // Must be set before exec, which blocks in its own event loop: a leave event arriving meanwhile
  // would clear the hit that the command needs.
  m_menuOpen = true;
  if (QAction* chosen = menu->exec(e->globalPos())) OnCommand(chosen->data().toUInt());
}

// Changes only the given record, except for ID_NEW_RHYTHM_BOUND, which edits m_config and leaves p
// alone. Choosing a type keeps the other settings, so direction and sustain survive a change to
// rest and back. Ids are decoded by offset: ID_BROKEN_1 + 3 gives grid 1 << 3 = 8.
bool CAccompHarmRhythmControl::applyAreaCommand(unsigned id, CAccompPatternRecord& p) {
  if (id == ID_REST)
    p.type = CAccompPatternRecord::rest;
  else if (id == ID_HELD)
    p.type = CAccompPatternRecord::heldChord;
  else if (id >= ID_REPEATED_1 && id < ID_REPEATED_1 + 6)
    p.type = CAccompPatternRecord::repeatedChords, p.grid = 1 << (id - ID_REPEATED_1);
  else if (id >= ID_BROKEN_1 && id < ID_BROKEN_1 + 6)
    p.type = CAccompPatternRecord::brokenChords, p.grid = 1 << (id - ID_BROKEN_1);
  else if (id >= ID_ALL_LOUD && id <= ID_ALL_CHORD)
    p.toneSelection = static_cast<int>(id - ID_ALL_LOUD);
  else if (id == ID_SPECIAL_ACTIVE)
    p.specialTonesActive = p.specialTonesActive ? 0 : 1;
  else if (id >= ID_SPECIAL_1 && id < ID_SPECIAL_1 + 4) {
    // Brings a short list up to four entries, so the index below is valid.
    p.specialTones.resize(4, 0);
    int& entry = p.specialTones[id - ID_SPECIAL_1];
    entry = entry == 1 ? 0 : 1;
    // At least one special tone stays on: switching off the last one turns on the highest. From 0,
    // 0, 1, 0 a click on the third entry gives 1, 0, 0, 0.
    if (std::find(p.specialTones.begin(), p.specialTones.end(), 1) == p.specialTones.end())
      p.specialTones[0] = 1;
  } else if (id == ID_UP_DOWN || id == ID_DOWN_UP)
    p.brokenDirection = static_cast<int>(id - ID_UP_DOWN);
  else if (id >= ID_NO_SUSTAIN && id <= ID_SUSTAIN_HARMONY)
    p.sustain = static_cast<int>(id - ID_NO_SUSTAIN);
  else if (id == ID_NEW_RHYTHM_BOUND && m_hover >= 0) {
    m_config.addRhythmBound(m_hover);
    // The area just hit has been divided, so the old index no longer describes it; the next mouse
    // move finds the hit again.
    m_hitKind = hitNone;
  } else
    return false;
  return true;
}

// Applies a command only if it fits the current hit; an id meant for another kind of hit changes
// nothing and returns false. Nothing is accepted during a drag, which relies on its indexes
// staying valid.
bool CAccompHarmRhythmControl::OnCommand(unsigned id) {
  if (m_dragging) return false;
  const int i = m_hitIndex;
  bool applied = false;
  if (id == ID_DELETE_HARM_BOUND && m_hitKind == hitHarmBound) {
    // The first and last bounds are the ends of the bar and cannot be removed.
    if (i >= 1 && i + 1 < static_cast<int>(m_config.harmBounds.size())) {
      m_config.removeHarmBound(i);
      m_hitKind = hitNone;
      applied = true;
    }
  } else if (id == ID_DELETE_RHYTHM_BOUND && m_hitKind == hitRhythmBound) {
    if (i >= 1 && i + 1 < static_cast<int>(m_config.rhythmBounds.size())) {
      m_config.removeRhythmBound(i);
      m_hitKind = hitNone;
      applied = true;
    }
  } else if (id == ID_NEW_HARM_BOUND && m_hitKind == hitHarmSegment && m_hover >= 0) {
    m_config.addHarmBound(m_hover);
    m_hitKind = hitNone;
    applied = true;
  } else if (m_hitKind == hitArea && i < static_cast<int>(m_config.rhythmAreas.size())) {
    // The bound command may reallocate the areas: work on a copy.
    CAccompPatternRecord p = m_config.rhythmAreas[i];
    applied = applyAreaCommand(id, p);
    // After a new bound p is a copy from before the split, and writing it back could overwrite
    // what addRhythmBound stored.
    if (applied && id != ID_NEW_RHYTHM_BOUND) m_config.rhythmAreas[i] = p;
  }
  if (!applied) return false;
  m_menuOpen = false;
  changed();
  return true;
}

// repaint draws at once, unlike update, so a visible control shows the change before the signal
// goes out.
void CAccompHarmRhythmControl::changed() {
  repaint();
  emit configNotify(0);
}
