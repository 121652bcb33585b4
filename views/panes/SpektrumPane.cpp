/*
 * Implements a basic pane that finds its spectrum view through its parent widgets, paints a
 * background, border and placeholder text, and can carry one strip of switch buttons. Until
 * createSwitchStrip has run, painting and mouse handling skip the strip. Mouse moves go to
 * trackSwitchStrip, which changes the strip's visibility in the view's model; painting reads the
 * same model to decide whether to frame the strip.
 */
#include "views/panes/SpektrumPane.h"

#include "framework/ui/GdiTools.h"
#include "views/panes/ButtonPoolWnd.h"
#include "views/panes/PaneSupport.h"
#include "views/panes/SpektrumRahmen.h"
#include "records/PaneMetrics.h"
#include "views/spectrum/SpektrumAnsicht.h"

#include <QMouseEvent>
#include <QPainter>

// The search starts at the pane itself and yields null outside a frame, so callers must check.
CSpektrumAnsicht* getSpektrumAnsicht(const QWidget* pane) {
  for (const QWidget* w = pane; w; w = w->parentWidget())
    if (auto* frame = qobject_cast<const CSpektrumRahmen*>(w)) return frame->getAnsicht();
  return nullptr;
}

CSpektrumPane::CSpektrumPane(int defaultSize, bool byWidth, unsigned helpContext, QWidget* parent)
    : QWidget(parent),
      m_nPaneSize(defaultSize),
      m_nHiddenSize(defaultSize),
      m_byWidth(byWidth),
      m_helpContext(helpContext) {
  setFocusPolicy(Qt::NoFocus);
  setProperty("helpContext", helpContext);  // Shift+F1
  // Without tracking, Qt reports moves only while a button is held, and hovering would not reveal
  // the strip.
  setMouseTracking(true);
  // Qt no longer clears the background, so paintEvent has to fill the whole area.
  setAttribute(Qt::WA_OpaquePaintEvent);
}

CSpektrumPane::~CSpektrumPane() = default;

void CSpektrumPane::createSwitchStrip(CSpektrumAnsicht* view, int kind) {
  // A repeated call keeps the first strip, even for another view or kind.
  if (m_strip) return;
  m_strip = new CButtonPoolWnd(this);
  m_strip->Create(view, this, kind);
}

void CSpektrumPane::resizeEvent(QResizeEvent* e) {
  QWidget::resizeEvent(e);
  m_nPaneSize = m_byWidth ? width() : height();
}

void CSpektrumPane::paintEvent(QPaintEvent*) {
  QPainter p(this);
  // No surface to be had (memory short): nothing is drawn.
  if (!p.isActive()) return;
  if (framedBackground()) p.drawPixmap(0, 0, paneBackground(width(), height()));
  else p.fillRect(rect(), QColor(250, 250, 252));
  p.setPen(QColor(170, 170, 190));
  // The outline reaches one pixel past the rectangle's size; shrinking keeps the right and bottom
  // edges visible.
  p.drawRect(rect().adjusted(0, 0, -1, -1));
  const CSpektrumAnsicht* view = getSpektrumAnsicht(this);
  int top = 4;
  if (m_strip && view && view->model().m_showSwitchStrips) {
    CRect r;
    COLORREF c = 0;
    m_strip->GetLayout(r, c);
    p.setPen(toQColor(c));
    p.setBrush(Qt::NoBrush);
    p.drawRect(r.left, r.top, r.width() - 1, r.height() - 1);
    top = r.bottom + 4;
  }
  p.setPen(QColor(150, 150, 170));
  p.drawText(rect().adjusted(6, top, -4, -4), Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap,
             placeholderText());
}

void CSpektrumPane::mouseMoveEvent(QMouseEvent* e) {
  if (m_strip)
    trackSwitchStrip(getSpektrumAnsicht(this), m_strip, e->position().toPoint().x(),
                     e->position().toPoint().y());
  QWidget::mouseMoveEvent(e);
}

void trackSwitchStrip(CSpektrumAnsicht* view, CButtonPoolWnd* strip, int x, int y) {
  if (!view || !strip || !view->model().m_showSwitchStrips) return;
  const size_t kind = size_t(strip->kind());
  CRect r;
  COLORREF c = 0;
  strip->GetLayout(r, c);
  // The border pixels count as outside: with left 0 and right 100, x must be 1 to 98.
  const bool inside = r.left < x && x < r.right - 1 && r.top < y && y < r.bottom - 1;
  // Under the mouse a strip shows; outside only an auto-hidden one goes.
  CSpectrumViewModel& m = view->model();
  bool changed = false;
  if (inside) changed = m.setStripVisible(static_cast<int>(kind), true);
  else if (m.m_stripHidden[kind]) changed = m.setStripVisible(static_cast<int>(kind), false);
  if (changed) strip->UpdateButtons();
}

