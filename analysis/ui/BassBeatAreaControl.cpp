/*
 * Shows one bar as areas between bounds and lets the mouse move, add and delete the inner ones.
 * Mouse moves turn the pixel into a quarter beat and a hover target (m_hoverBeat, m_hoverKind,
 * m_hoverIndex); presses, the context menu and OnCommand act on that stored target, so a move has
 * to come before them. Drags and commands edit m_config.bounds in place and end in changed(),
 * which redraws and notifies.
 */
#include "analysis/ui/BassBeatAreaControl.h"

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
constexpr int bassCursorSizeWE = 32644;
}

CBassBeatAreaControl::CBassBeatAreaControl() {}

bool CBassBeatAreaControl::Create(const CRect& rect, QWidget* parent, int mode) {
  if (!parent) fatalError("CBassBeatAreaControl::Create - No parent window specified");
  m_mode = mode;
  m_W = rect.width();
  m_H = rect.height();
  setParent(parent);
  setObjectName(QStringLiteral("BassBeatAreaControl"));
  setMouseTracking(true);
  setGeometry(toQRect(rect));
  show();
  return true;
}

// The hover index refers to the old bounds, so hover and drag end here; a drag carried over could
// move a bound that the new list does not have.
void CBassBeatAreaControl::setConfig(const CBassBeatAreaConfig& config) {
  m_config = config;
  m_hoverBeat = -1;
  m_hoverKind = -1;
  m_dragging = false;
  update();
}

int CBassBeatAreaControl::getBeatX(double beat) const {
  // One pixel at each side is left for the frame: with 4 beats and m_W 300, beat 2 gives 2 / 4 *
  // 298 + 1 = 150, and getXBeat(150) gives 2 again.
  return roundToInt(beat / m_config.timeSig.numerator * (m_W - 2)) + 1;
}

double CBassBeatAreaControl::getXBeat(int x) const {
  return static_cast<double>(x - 1) / (m_W - 2) * m_config.timeSig.numerator;
}

void CBassBeatAreaControl::OnDrawBuffer(CDC* dc) {
  const auto& b = m_config.bounds;
  const int N = m_config.timeSig.numerator;
  dc->fillRect(0, 0, m_W, m_H, Qt::white);
  dc->save();
  dc->setRenderHint(QPainter::Antialiasing);
  const COLORREF box = m_mode == 0 ? RGB(200, 255, 255) : RGB(255, 230, 120);
  const QPen outline(fromArgb(0xFF808080), 1);
  for (size_t i = 0; i + 1 < b.size(); ++i) {
    // Neighbouring boxes stay 5 pixels apart: around a bound at x = 150 the left box ends at 147
    // and the right one starts at 152.
    const int x1 = getBeatX(b[i]) + 2, x2 = getBeatX(b[i + 1]) - 3;
    COLORREF c = box;
    if (m_hoverKind == 1 && m_hoverIndex == static_cast<int>(i))
      c = RGB(GetRValue(c) * 225 / 255, GetGValue(c) * 225 / 255, GetBValue(c) * 225 / 255);
    const QBrush fill(toQColor(c));
    drawRoundRect(*dc, &outline, &fill, QRect(x1, 3, x2 - x1, m_H - 7), roundToInt(0.1 * m_H));
  }
  // A bar of more beats than pixels (a damaged record) gets no shading.
  for (int k = 0; k < N && N <= m_W; ++k) {
    const int x0 = getBeatX(k), x1 = getBeatX(k + 1);
    QLinearGradient grad(QPointF(x0 - 1, 0), QPointF(x1, 0));
    grad.setColorAt(0, fromArgb(0x32000000));
    grad.setColorAt(1, fromArgb(0x00000000));
    dc->fillRect(QRect(x0, 0, x1 - x0, m_H), grad);
  }
  if (m_hoverBeat >= 0 && (m_hoverKind == 0 || m_hoverKind == 1)) {
    const int x = getBeatX(m_hoverBeat);
    dc->setPen(QPen(fromArgb(0x64000000), 1));
    dc->drawLine(QPointF(x + 0.5, 5), QPointF(x + 0.5, m_H - 6));
  }
  if (!isEnabled()) dc->fillRect(QRect(0, 0, m_W, m_H), fromArgb(0x80808080));
  dc->restore();
  CPenSel pen(dc, RGB(128, 128, 128), 1);
  CBrushSel brush(dc, &nullBrush());
  drawRectangle(dc, CRect(0, 0, m_W, m_H));
  brush.restore();
  pen.restore();
}

void CBassBeatAreaControl::resizeEvent(QResizeEvent* e) {
  CBufferView::resizeEvent(e);
  m_W = width();
  m_H = height();
}

void CBassBeatAreaControl::dropPointer() {
  m_hoverBeat = -1;
  m_hoverKind = -1;
  m_dragging = false;
}

void CBassBeatAreaControl::mouseMoveEvent(QMouseEvent* e) {
  const int x = roundToInt(e->position().x()), y = roundToInt(e->position().y());
  auto& b = m_config.bounds;
  const int N = m_config.timeSig.numerator;
  m_menuShown = false;
  // Snaps to quarter beats: with 4 beats and m_W 300, x = 100 is beat 1.33, times 4 is 5.3,
  // rounded 5, so 1.25. The ends of the bar count as no beat, since new or dragged bounds must lie
  // inside it.
  double beat = roundToInt(getXBeat(x) * 4) * 0.25;
  if (beat <= 0 || beat >= N) beat = -1;
  if (beat != m_hoverBeat) {
    m_hoverBeat = beat;
    update();
  }
  if (!m_dragging) {
    int kind = -1, index = m_hoverIndex;
    if (0 < y && y < m_H - 1) {
      // Inner bounds are tested first and win within 2 pixels, since those pixels belong to an
      // area as well. The first and last bound are left out and so cannot be dragged.
      for (int i = 1; i + 1 < static_cast<int>(b.size()) && kind < 0; ++i)
        if (std::abs(x - getBeatX(b[i])) < 3) {
          kind = 0;
          index = i;
        }
      for (int i = 0; i + 1 < static_cast<int>(b.size()) && kind < 0; ++i)
        if (getBeatX(b[i]) <= x && x < getBeatX(b[i + 1])) {
          kind = 1;
          index = i;
        }
    }
    if (kind != m_hoverKind || (kind >= 0 && index != m_hoverIndex)) update();
    m_hoverKind = kind;
    m_hoverIndex = index;
    setCursorId(kind == 0 ? bassCursorSizeWE : 0);
    return;
  }
  if (m_hoverBeat < 0) return;
  const int i = m_hoverIndex;
  // The bound keeps a quarter beat from both neighbours, so no area vanishes and the order holds:
  // with bounds 0, 2, 3 and 4, dragging the 2 to 3.5 leaves it at 2.75.
  const double pos = std::max(std::min(m_hoverBeat, b[i + 1] - 0.25), b[i - 1] + 0.25);
  if (pos == b[i]) return;
  b[i] = pos;
  changed();
}

void CBassBeatAreaControl::mousePressEvent(QMouseEvent* e) {
  if (e->button() == Qt::RightButton) {
    m_menuShown = false;
    return;
  }
  if (e->button() != Qt::LeftButton) return;
  // A left press after the menu, with no mouse move between, only clears the flag and starts no
  // drag.
  if (m_menuShown) {
    m_menuShown = false;
    return;
  }
  if (m_hoverKind == 0 && !m_dragging) m_dragging = true;
}

void CBassBeatAreaControl::mouseReleaseEvent(QMouseEvent* e) {
  if (e->button() == Qt::LeftButton) m_dragging = false;
}

void CBassBeatAreaControl::hideEvent(QHideEvent* e) {
  CBufferView::hideEvent(e);
  m_dragging = false;
}

void CBassBeatAreaControl::leaveEvent(QEvent* e) {
  CBufferView::leaveEvent(e);
  // The pointer can leave the control for its open menu, and OnCommand still needs the hovered
  // target then.
  if ((m_hoverBeat >= 0 || m_hoverKind >= 0) && !m_menuShown && !m_dragging) {
    m_hoverBeat = -1;
    m_hoverKind = -1;
    update();
  }
}

std::unique_ptr<QMenu> CBassBeatAreaControl::buildContextMenu() {
  if (m_dragging) return nullptr;
  const auto& b = m_config.bounds;
  auto menu = std::make_unique<QMenu>(this);
  if (m_hoverKind == 0) {
    appendMenuItem(menu.get(), QStringLiteral("Teilung löschen"), ID_DELETE_BOUND, true, false);
  } else if (m_hoverKind == 1 && m_hoverBeat >= 0 &&
             std::find(b.begin(), b.end(), m_hoverBeat) == b.end()) {
    appendMenuItem(menu.get(), QStringLiteral("Neue Teilung"), ID_NEW_BOUND, true, false);
  } else {
    return nullptr;
  }
  return menu;
}

void CBassBeatAreaControl::contextMenuEvent(QContextMenuEvent* e) {
  std::unique_ptr<QMenu> menu = buildContextMenu();
  if (!menu) return;
  m_menuShown = true;
  if (QAction* chosen = menu->exec(e->globalPos())) OnCommand(chosen->data().toUInt());
}

bool CBassBeatAreaControl::OnCommand(unsigned id) {
  if (m_dragging) return false;
  auto& b = m_config.bounds;
  if (id == ID_DELETE_BOUND && m_hoverKind == 0 && m_hoverIndex >= 1 &&
      m_hoverIndex + 1 < static_cast<int>(b.size())) {
    b.erase(b.begin() + m_hoverIndex);
  } else if (id == ID_NEW_BOUND && m_hoverKind == 1 && m_hoverBeat >= 0) {
    m_config.insertBound(m_hoverBeat);
  } else {
    return false;
  }
  m_menuShown = false;
  // The stored index may mean another bound or area after the edit, so nothing counts as hovered
  // until the next mouse move.
  m_hoverKind = -1;
  changed();
  return true;
}

void CBassBeatAreaControl::changed() {
  // repaint() draws at once, unlike update(), so the new bounds are on screen before the signal
  // goes out.
  repaint();
  emit configNotify(0);
}
