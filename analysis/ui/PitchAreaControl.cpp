/*
 * Shows an editable pitch area as a trapezoid and a range bar above a keyboard, and turns mouse
 * input into changes of m_config. updateLayout() derives the pixel geometry from the size;
 * drawing, handle positions and hit testing build on it. A move without a drag runs updateHover(),
 * which picks the handle; a press keeps that handle and a copy of the configuration, and dragTo()
 * recomputes from the copy until the release. User changes end in changed(), which repaints and
 * then signals the parent, while setConfig() and setPassiveConfigs() send no signal and drop a
 * running drag.
 */
#include "analysis/ui/PitchAreaControl.h"

#include <QFontMetrics>
#include <QMouseEvent>
#include <QPolygon>
#include <algorithm>
#include <cmath>

#include "audio/PitchMath.h"
#include "framework/Error.h"
#include "framework/NumericHelpers.h"
#include "framework/ui/GdiPlus.h"

namespace {
constexpr int handleRadius = 3;
constexpr int pitchCursorSizeWE = 32644;
constexpr int cursorHand = 32649;
}  // namespace

CPitchAreaControl::CPitchAreaControl() {}

bool CPitchAreaControl::Create(const CRect& rect, QWidget* parent, COLORREF background,
                               bool analysisEditable, bool notifyHover) {
  if (!parent) fatalError("CPitchAreaControl::Create - No parent window specified");
  m_background = background;
  m_analysisEditable = analysisEditable;
  m_notifyHover = notifyHover;
  m_width = rect.width();
  m_height = rect.height();
  setParent(parent);
  setObjectName(QStringLiteral("PitchAreaControl"));
  // Without tracking, Qt sends moves only while a button is held, and hovering would find no
  // handle.
  setMouseTracking(true);
  setGeometry(toQRect(rect));
  updateLayout();
  show();
  return true;
}

void CPitchAreaControl::setConfig(const CPitchAreaConfig& config, COLORREF colour) {
  m_config = config;
  m_colour = colour;
  updateLayout();
  // A running drag would go on computing from a copy of the old configuration. The hover bar is
  // reset without a signal, so the next move over a bar reports it afresh.
  endDrag();
  m_hoverBar = -1;
  update();
}

void CPitchAreaControl::setPassiveConfigs(const std::vector<CPitchAreaConfig>& configs,
                                          const std::vector<COLORREF>& colours) {
  if (configs.size() != colours.size())
    fatalError("CPitchAreaControl::setPassiveConfigs - Vector sizes must be identical");
  m_passive = configs;
  m_passiveColours = colours;
  endDrag();
  m_hoverBar = -1;
  update();
}

void CPitchAreaControl::setMarkedArea(int bar) {
  if (bar == m_markedBar) return;
  m_markedBar = bar;
  update();
}

QString CPitchAreaControl::getOctaveLabel(int shift) {
  return shift >= 0 ? QStringLiteral("+%1 Okt.").arg(shift)
                    : QStringLiteral("-%1 Okt.").arg(-shift);
}

// Stacks the upper bar, one free pixel row, the lower bar and the keyboard. For 300 x 60 pixels:
// m_K = 39, key width 294 / 88 = 3, upper bar rows 3 to 19, lower bar rows 21 to 37, keyboard
// length 18. The lower limits 2 and 0 keep tiny sizes acceptable to setSizes(), which would
// otherwise end the program.
void CPitchAreaControl::updateLayout() {
  const int W = m_width, H = m_height;
  m_K = roundToInt(0.65 * H);
  m_w = std::max(2, (W - 6) / 88);
  m_T0 = (m_K + 1) / 2 - 1;
  m_T1 = (m_K + 1) / 2 + 1;
  m_B1 = m_K - 2;
  m_keyboard.setPitches(21, 108);
  m_keyboard.setOrigin(3, m_K);
  m_keyboard.setSizes(m_w, std::max(0, H - m_K - 3));
  m_keyboard.setOctaveLineColor(RGB(0, 0, 255));
  m_keyboard.resetKeyColors();
  m_keyboard.setKeyColor(60, RGB(200, 200, 0));
  updateOctaveLabel();
}

QPoint CPitchAreaControl::getHandlePos(int h) const {
  const CPitchAreaConfig& c = m_config;
  const int mid0 = (3 + m_T0) / 2, mid1 = (m_T1 + m_B1) / 2;
  switch (h) {
    case 0:
      return {getPitchX(c.a), m_T0};
    case 1:
      return {getPitchX(c.b), 3};
    case 2:
      return {getPitchX(c.c), 3};
    case 3:
      return {getPitchX(c.d), m_T0};
    case 4:
      return {(getPitchX(c.a) + getPitchX(c.b)) / 2, mid0};
    case 5:
      return {(getPitchX(c.c) + getPitchX(c.d)) / 2, mid0};
    case 6:
      return {getPitchX(c.lo), mid1};
    default:
      return {getPitchX(c.hi), mid1};
  }
}

void CPitchAreaControl::updateOctaveLabel() {
  // In other modes the label position and button rectangles keep their last values, so drawing and
  // hit testing check shiftMode before using them.
  if (m_config.shiftMode != 1) return;
  createFont(&m_labelFont, "Arial", std::max(1, roundToInt(0.8 * (m_B1 - m_T1 + 1))), FW_BOLD,
             false, false, 0);
  m_labelCentre = (getPitchX(m_config.a) + getPitchX(m_config.d)) / 2;
  const int tw = QFontMetrics(m_labelFont.font()).horizontalAdvance(getOctaveLabel(m_config.shift));
  const int t = m_T1 + 2;
  // The buttons are squares that fill the lower bar less a margin: rows 21 to 37 give t = 23 and s
  // = 35 - 23 + 1 = 13. The measured text width places one on each side of the label.
  const int s = std::max(t, m_B1 - 2) - t + 1;
  m_leftBtn = CRect(m_labelCentre - tw / 2 - s - 3, t, m_labelCentre - tw / 2 - 3, t + s);
  m_rightBtn = CRect(m_labelCentre + tw / 2 + 3, t, m_labelCentre + tw / 2 + 3 + s, t + s);
}

bool CPitchAreaControl::canDrag(int h) const {
  // The notation ends can be dragged in mode 0 only; in mode 1 they follow the analysis area
  // through applyOctaveShift().
  return h < 6 ? m_analysisEditable : m_config.shiftMode == 0;
}

void CPitchAreaControl::drawArea(QPainter& g, const CPitchAreaConfig& c, COLORREF colour,
                                 int alpha) const {
  QColor fill = toQColor(colour);
  fill.setAlpha(alpha);
  g.setPen(QPen(fromArgb(0x3C000000), 1));
  g.setBrush(fill);
  const QPolygon poly({QPoint(getPitchX(c.a), m_T0), QPoint(getPitchX(c.b), 3),
                       QPoint(getPitchX(c.c), 3), QPoint(getPitchX(c.d), m_T0)});
  g.drawPolygon(poly);
  g.drawRect(QRect(getPitchX(c.lo), m_T1, getPitchX(c.hi) - getPitchX(c.lo), m_B1 - m_T1));
}

void CPitchAreaControl::OnDrawBuffer(CDC* dc) {
  // The label is centred between a and d, which a drag moves without a new layout, so its place is
  // refreshed before painting.
  updateOctaveLabel();
  dc->fillRect(0, 0, width(), height(), toQColor(m_background));
  m_keyboard.draw(dc);

  constexpr COLORREF white = RGB(255, 255, 255), grey = RGB(220, 220, 220);
  CPenSel pen(dc, white, 1);
  CBrushSel brush(dc, white);
  const int bars[2][2] = {{3, m_T0}, {m_T1, m_B1}};
  for (const auto& bar : bars) {
    const int y1 = bar[0], y2 = bar[1];
    for (int k = 0; k < 88; ++k) {
      const int p = 21 + k, x = 3 + k * m_w;
      const COLORREF c = isBlackKey(p) ? grey : white;
      pen.setColor(c, 1);
      brush.setColor(c);
      drawRectangle(dc, CRect(x, y1, x + m_w, y2 + 1));
      pen.setColor(grey, 1);
      // Columns of black keys are grey already, so a divider is needed just at the left edge and
      // where two white keys touch, as at pitches 64 and 65.
      if (!isBlackKey(p) && (k == 0 || !isBlackKey(p - 1))) drawLine(dc, x, y1, x, y2 + 1);
      if (k == 87) drawLine(dc, x + m_w - 1, y1, x + m_w - 1, y2 + 1);
      if (pitchClass(p) == 0) {
        pen.setColor(RGB(128, 128, 255), 1);
        drawLine(dc, x, y1, x, y2 + 1);
      }
    }
    pen.setColor(grey, 1);
    drawLine(dc, 3, y1, 3 + 88 * m_w, y1);
    drawLine(dc, 3, y2, 3 + 88 * m_w, y2);
  }
  brush.restore();
  pen.restore();

  dc->save();
  dc->setRenderHint(QPainter::Antialiasing);
  dc->setBackgroundMode(Qt::TransparentMode);
  for (size_t i = 0; i < m_passive.size(); ++i)
    drawArea(*dc, m_passive[i], m_passiveColours[i], 30);
  drawArea(*dc, m_config, m_colour, 80);

  const int r = handleRadius;
  if (isEnabled()) {
    for (int h = 0; h < handleCount; ++h) {
      if (!canDrag(h)) continue;
      const QPoint p = getHandlePos(h);
      dc->fillRect(QRect(p.x() - r, p.y() - r, 2 * r + 1, 2 * r + 1), fromArgb(0x800000FF));
    }
    if (m_markedBar == 0 || m_markedBar == 1) {
      dc->setPen(QPen(fromArgb(0xFFFF0000), 2));
      dc->setBrush(Qt::NoBrush);
      // Bar 0 gives handles 4 and 5, bar 1 gives 6 and 7; the corner handles get no circle.
      for (int h : {4 + 2 * m_markedBar, 5 + 2 * m_markedBar}) {
        const QPoint p = getHandlePos(h);
        dc->drawEllipse(QPointF(p), r + 2, r + 2);
      }
    }
  }
  if (m_config.shiftMode == 1) {
    dc->setFont(m_labelFont.font());
    dc->setPen(Qt::black);
    const int cy = (m_T1 + m_B1) / 2;
    dc->drawText(QRect(m_labelCentre - 500, cy - 500, 1000, 1000), Qt::AlignCenter,
                 getOctaveLabel(m_config.shift));
    if (isEnabled()) {
      const QPen outline(fromArgb(0xFF808080), 1);
      for (int b : {leftButton, rightButton}) {
        const CRect q = getButtonRect(b);
        dc->setPen(outline);
        dc->setBrush(Qt::white);
        dc->drawRect(QRect(q.left, q.top, q.width(), q.height()));
        const int mid = (q.top + q.bottom) / 2;
        const QPolygon tri =
            b == leftButton ? QPolygon({QPoint(q.right - 3, q.top + 2), QPoint(q.left + 2, mid),
                                        QPoint(q.right - 3, q.bottom - 3)})
                            : QPolygon({QPoint(q.left + 2, q.top + 2), QPoint(q.right - 3, mid),
                                        QPoint(q.left + 2, q.bottom - 3)});
        dc->setBrush(fromArgb(0xFFC0C0C0));
        dc->drawPolygon(tri);
      }
    }
  }
  // Comes last so that the translucent grey covers everything drawn before.
  if (!isEnabled()) dc->fillRect(QRect(0, 0, width(), height()), fromArgb(0x80808080));
  dc->restore();
}

void CPitchAreaControl::resizeEvent(QResizeEvent* e) {
  CBufferView::resizeEvent(e);
  m_width = width();
  m_height = height();
  updateLayout();
}

void CPitchAreaControl::dropPointer() {
  endDrag();
  setHoverBar(-1);
}

void CPitchAreaControl::updateHover(QPoint pt) {
  updateOctaveLabel();
  const int r = handleRadius;
  m_hoverHandle = -1;
  double best = 0;
  for (int h = 0; h < handleCount; ++h) {
    if (!canDrag(h)) continue;
    const QPoint p = getHandlePos(h);
    // A handle catches the same 7 x 7 pixel square that is painted for it. Where squares overlap,
    // the nearest centre wins, and on a tie the lower handle number.
    if (std::abs(p.x() - pt.x()) > r || std::abs(p.y() - pt.y()) > r) continue;
    const double d = std::hypot(p.x() - pt.x(), p.y() - pt.y());
    if (m_hoverHandle < 0 || d < best) {
      m_hoverHandle = h;
      best = d;
    }
  }
  if (m_config.shiftMode == 1) {
    if (m_leftBtn.contains(pt.x(), pt.y()))
      m_hoverHandle = leftButton;
    else if (m_rightBtn.contains(pt.x(), pt.y()))
      m_hoverHandle = rightButton;
  }
  int bar = -1;
  // A handle counts for its own bar even where its square sticks out of it; the octave buttons
  // count for bar 1.
  if (m_hoverHandle >= 0) {
    bar = m_hoverHandle < 6 ? 0 : 1;
  } else if (pt.x() >= 3 && pt.x() < 3 + 88 * m_w) {
    if (pt.y() >= 3 && pt.y() <= m_T0)
      bar = 0;
    else if (pt.y() >= m_T1 && pt.y() <= m_B1)
      bar = 1;
  }
  setHoverBar(bar);
  setCursorId(m_hoverHandle < 0 ? 0 : m_hoverHandle < 8 ? pitchCursorSizeWE : cursorHand);
}

void CPitchAreaControl::setHoverBar(int bar) {
  if (bar == m_hoverBar) return;
  m_hoverBar = bar;
  if (m_notifyHover) emit configNotify(bar + 2);
}

void CPitchAreaControl::setCursorId(int id) {
  if (id == m_cursor) return;
  m_cursor = id;
  if (id == pitchCursorSizeWE)
    setCursor(Qt::SizeHorCursor);
  else if (id == cursorHand)
    setCursor(Qt::PointingHandCursor);
  else
    unsetCursor();
}

void CPitchAreaControl::mouseMoveEvent(QMouseEvent* e) {
  const QPoint p = e->position().toPoint();
  if (m_dragging)
    dragTo(p.x());
  else
    updateHover(p);
}

void CPitchAreaControl::mousePressEvent(QMouseEvent* e) {
  if (e->button() != Qt::LeftButton || !isEnabled()) return;
  if (m_dragging) return;
  // The hover is worked out again at the press position, since the configuration may have changed
  // since the last move.
  updateHover(e->position().toPoint());
  if (m_hoverHandle >= 0 && m_hoverHandle < handleCount) {
    m_dragStart = e->position().toPoint();
    m_dragConfig = m_config;
    m_dragging = true;
  } else if (m_hoverHandle == leftButton) {
    stepOctaveShift(-1);
  } else if (m_hoverHandle == rightButton) {
    stepOctaveShift(+1);
  }
}

// Qt delivers the second press of a double click as a press of its own,
// which already made the second step; the double-click event adds nothing.
void CPitchAreaControl::mouseDoubleClickEvent(QMouseEvent*) {}

void CPitchAreaControl::mouseReleaseEvent(QMouseEvent* e) {
  if (e->button() == Qt::LeftButton) endDrag();
}

void CPitchAreaControl::leaveEvent(QEvent* e) {
  CBufferView::leaveEvent(e);
  if (!m_dragging) setHoverBar(-1);
}

void CPitchAreaControl::hideEvent(QHideEvent* e) {
  CBufferView::hideEvent(e);
  // A hidden control may not receive the release that would end the drag.
  endDrag();
}

void CPitchAreaControl::endDrag() { m_dragging = false; }

void CPitchAreaControl::stepOctaveShift(int step) {
  const int shift = std::clamp(m_config.shift + step, -8, 8);
  // At either limit the step changes nothing, so the parent gets no signal.
  if (shift == m_config.shift) return;
  m_config.shift = shift;
  m_config.applyOctaveShift();
  updateOctaveLabel();
  changed();
}

void CPitchAreaControl::changed() {
  // repaint() paints at once, unlike update(), so the new state is requested on screen before the
  // parent's handler runs.
  repaint();
  emit configNotify(0);
}

// Works from the configuration at the press, not from the last step, so rounding does not add up
// and moving back restores the old values. With 3-pixel keys, 10 pixels are 3.33 and thus 3
// semitones. A move that alters nothing returns without a signal.
void CPitchAreaControl::dragTo(int x) {
  const CPitchAreaConfig& s = m_dragConfig;
  CPitchAreaConfig& c = m_config;
  int delta = roundToInt(static_cast<double>(x - m_dragStart.x()) / m_w);
  const int h = m_hoverHandle;
  if (h <= 3) {
    const int sv[4] = {s.a, s.b, s.c, s.d};
    int* cv[4] = {&c.a, &c.b, &c.c, &c.d};
    // Keeps at least one semitone between neighbouring corners and the outer ones within 21 to
    // 108. With a = 40 and b = 48, dragging a by 12 gives min(52, 47) = 47.
    int v = std::max(sv[h] + delta, h == 0 ? 21 : sv[h - 1] + 1);
    v = std::min(v, h == 3 ? 108 : sv[h + 1] - 1);
    if (v == *cv[h]) return;
    *cv[h] = v;
    // The distance after limiting, 7 in that example, so that a notation end tied to the corner
    // goes just as far.
    delta = v - sv[h];
  } else if (h == 4) {
    // Both ends of the slope move together, which keeps its width. With b = 60 and c = 70 it can
    // go right by at most 9.
    delta = std::min(std::max(delta, 21 - s.a), s.c - s.b - 1);
    if (s.a + delta == c.a) return;
    c.a = s.a + delta;
    c.b = s.b + delta;
  } else if (h == 5) {
    delta = std::min(std::max(delta, s.b - s.c + 1), 108 - s.d);
    if (s.d + delta == c.d) return;
    c.c = s.c + delta;
    c.d = s.d + delta;
  } else if (h == 6) {
    const int lo = std::max(std::min(s.lo + delta, s.hi - 1), 21);
    if (lo == c.lo) return;
    c.lo = lo;
  } else {
    const int hi = std::max(std::min(s.hi + delta, 108), s.lo + 1);
    if (hi == c.hi) return;
    c.hi = hi;
  }
  if (h <= 5) {
    if (c.shiftMode == 1) {
      c.applyOctaveShift();
    } else {
      // A notation end that coincided with the outer corner at the press follows it through the
      // whole drag; one set apart stays. The limits keep lo below hi.
      if ((h == 0 || h == 4) && s.a == s.lo) c.lo = std::max(std::min(s.lo + delta, s.hi - 1), 21);
      if ((h == 3 || h == 5) && s.d == s.hi) c.hi = std::max(std::min(s.hi + delta, 108), s.lo + 1);
    }
  }
  changed();
}
