/*
 * Draws and operates the narrow pane that sets the time zoom and the channel display of a wave
 * view. Each resize computes the rectangles from the width, and painting, mouse clicks and tool
 * tips then all work from that same layout. The slider and the buttons act directly on the view,
 * which has to be set beforehand; without one they do nothing. Below minWidth just the background
 * remains.
 */
#include "views/wave/WaveRegelung.h"

#include "framework/ui/GdiTools.h"
#include "views/panes/PaneSupport.h"
#include "views/wave/WaveAnsicht.h"

#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QSlider>
#include <QToolTip>

#include <algorithm>

// The index is that of m_toolRects: 0 the zoom picture, 1 the slider, 2 the stereo picture, 3 to 7
// the mode buttons.
const char* const CWaveRegelung::toolTexts[8] = {
    "Zoom Zeitachse.  Betätigung auch mit Umschalt + Mausrad!",
    "Zoom Zeitachse.  Betätigung auch mit Umschalt + Mausrad!",
    "Auswahl Stereokanäle",
    "L- und R-Kanal (Darstellung in zwei getrennten Teilfenstern)",
    "L- und R-Kanal (Darstellung im gleichen Fenster)",
    "Durchschnitt von L- und R-Kanal (Mono)",
    "Nur L-Kanal",
    "Nur R-Kanal",
};

CWaveRegelung::CWaveRegelung(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("waveRegelung"));
  setProperty("helpContext", helpContext);  // F1 and Shift+F1
  setMinimumWidth(0);
  m_slider = new QSlider(Qt::Vertical, this);
  m_slider->setObjectName(QStringLiteral("waveZoomSlider"));
  // The slider holds the negated samples per pixel: position -250 means 250, and the range covers
  // 1001 down to 1.
  m_slider->setRange(-1001, -1);
  m_slider->setTickPosition(QSlider::TicksLeft);
  m_slider->setTickInterval(100);
  // Keys stay with the wave view, even after the slider was dragged.
  m_slider->setFocusPolicy(Qt::NoFocus);
  m_slider->setToolTip(QString::fromUtf8(toolTexts[1]));
  // Up zooms out: the top of a vertical slider is its maximum, so invert.
  m_slider->setInvertedAppearance(true);
  connect(m_slider, &QSlider::valueChanged, this, [this](int p) {
    if (CWaveAnsicht* v = getAnsicht()) v->setSamplesPerPixel(-p, false);
  });
}

CWaveAnsicht* CWaveRegelung::getAnsicht() const { return m_view; }

void CWaveRegelung::layoutControls() {
  const int w = width(), h = height();
  const int half = (w - 1) / 2;
  m_slider->setGeometry(0, half + 1, std::max(0, half), std::max(0, h - half - 1));
  for (int k = 0; k < 5; ++k) {
    const int top = half + 1 + k * half;
    m_buttonRects[static_cast<size_t>(k)] = QRect(QPoint(half + 1, top), QPoint(2 * half, top + half - 1));
  }
  m_toolRects[0] = QRect(QPoint(0, 0), QPoint(half - 1, half - 1));
  m_toolRects[1] = m_slider->geometry();
  m_toolRects[2] = QRect(QPoint(half + 1, 0), QPoint(2 * half, half - 1));
  for (int k = 0; k < 5; ++k) m_toolRects[static_cast<size_t>(3 + k)] = m_buttonRects[static_cast<size_t>(k)];
  m_slider->setVisible(w >= minWidth);
}

void CWaveRegelung::resizeEvent(QResizeEvent*) {
  m_width = width();
  // At least one pixel each way, as a pane can be collapsed to width 0.
  m_background = paneBackground(std::max(1, width()), std::max(1, height()));
  layoutControls();
  if (m_width > defaultWidth) emit tooWide();
}

QString CWaveRegelung::toolTextAt(QPoint p) const {
  if (!toolTipsActive()) return {};
  // The slider is left out because it is a widget of its own and shows the tip set in the
  // constructor.
  for (size_t i = 0; i < m_toolRects.size(); ++i)
    if (i != 1 && m_toolRects[i].contains(p)) return QString::fromUtf8(toolTexts[i]);
  return {};
}

bool CWaveRegelung::event(QEvent* e) {
  if (e->type() == QEvent::ToolTip) {
    auto* he = static_cast<QHelpEvent*>(e);
    const QString text = toolTextAt(he->pos());
    if (text.isEmpty()) QToolTip::hideText();
    else QToolTip::showText(he->globalPos(), text, this);
    return true;
  }
  return QWidget::event(e);
}

void CWaveRegelung::paintEvent(QPaintEvent*) {
  QPainter p(this);
  // No surface to be had (memory short): nothing is drawn.
  if (!p.isActive()) return;
  p.drawPixmap(0, 0, m_background);
  const int w = width();
  if (w < minWidth) return;
  const int half = (w - 1) / 2;
  const QImage& strip = paneIconStrip();
  auto icon = [&](const QRect& r, int index) {
    p.drawImage(QRect(r.topLeft(), QSize(half, half)), strip,
                QRect(paneIconSize * index, 0, paneIconSize, paneIconSize));
  };
  icon(QRect(0, 0, half, half), 4);
  p.setPen(palettePen(13));
  p.drawLine(0, half, 2 * half + 1, half);
  p.drawLine(half, 0, half, height());
  icon(QRect(half + 1, 0, half, half), 6);
  const CWaveAnsicht* view = getAnsicht();
  const bool stereo = view && view->numChannels() >= 2;
  const int mode = view ? view->model().m_channelMode : 0;
  for (int k = 0; k < 5; ++k) {
    // Three pictures per button, starting at 10: normal, current mode, not stereo. Button 2 thus
    // shows 16, 17 when it is the current mode, and 18 for a mono pool or without a view.
    const int picture = !stereo ? 12 + 3 * k : k == mode ? 11 + 3 * k : 10 + 3 * k;
    icon(m_buttonRects[static_cast<size_t>(k)], picture);
  }
}

void CWaveRegelung::mousePressEvent(QMouseEvent* e) {
  if (e->button() != Qt::LeftButton || width() < minWidth) return;
  CWaveAnsicht* view = getAnsicht();
  if (!view || view->numChannels() != 2) return;
  const QPoint pt = e->position().toPoint();
  for (int k = 0; k < 5; ++k)
    if (m_buttonRects[static_cast<size_t>(k)].contains(pt)) {
      // update() merely schedules the painting, which happens after setChannelMode() has returned,
      // so the new mode is what gets drawn. The button index is the mode number, as in
      // paintEvent().
      update();
      view->setChannelMode(k);
      return;
    }
}
