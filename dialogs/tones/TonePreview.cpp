/*
 * Draws the small curve previews for vibrato and trill settings. CTonePreview lets its m_paint
 * callback draw into an off-screen image, copies that to the widget and keeps the callback's
 * result in m_bCurve. Both preview functions place the first curve point at x = 10 and one further
 * point in each pixel column. They draw the axes before checking the settings, so unusable
 * settings still give an empty diagram.
 */
#include "dialogs/tones/TonePreview.h"

#include "dialogs/records/ToneWaveDlgConf.h"
#include "framework/ui/BaseDialog.h"
#include "framework/ui/GdiTools.h"
#include "framework/ui/PixelImage.h"

#include <QFont>
#include <QImage>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace {

constexpr double kInvalid = std::numeric_limits<double>::lowest();
const QColor kCurve = toQColor(0x0000FF);

QFont labelFont() {
  QFont f("Arial");
  f.setPixelSize(12);
  return f;
}

void arrowHead(QPainter& p, QPoint tip, int dx, int dy) {
  // dx, dy: the direction the arrow points in.
  const QPoint back(-dx * 5, -dy * 5);
  const QPoint side(dy * 3, dx * 3);
  p.drawLine(tip, tip + back + side);
  p.drawLine(tip, tip + back - side);
}

// Frame and the two axes; a is the height of the time axis.
void axes(QPainter& p, int w, int h, int a) {
  p.fillRect(0, 0, w, h, Qt::white);
  p.setPen(Qt::black);
  p.setBrush(Qt::NoBrush);
  p.drawRect(0, 0, w - 1, h - 1);
  p.drawLine(10, a, w - 9, a);
  arrowHead(p, QPoint(w - 9, a), 1, 0);
  p.drawLine(10, 10, 10, 2 * a - 9);
  arrowHead(p, QPoint(10, 10), 0, -1);
}

void secondTick(QPainter& p, int w, int a) {
  const int x = 10 + (w - 20) / 2;
  p.setPen(Qt::black);
  p.drawLine(x, a - 3, x, a + 3);
  p.setFont(labelFont());
  p.drawText(QRect(x - 20, a + 4, 40, 16), Qt::AlignHCenter | Qt::AlignTop, "1 s");
}

// Needs top > 0, as it divides by it. The value top lands on y = 10 and 0 on the axis: with a =
// 55, half of top gives 22.5, rounded to 23, so y = 32.
void curve(QPainter& p, const std::vector<double>& v, int a, double top) {
  p.setPen(QPen(kCurve, 1));
  QPolygon line;
  for (size_t i = 0; i < v.size(); ++i)
    line << QPoint(10 + static_cast<int>(i), a - static_cast<int>(std::lround(v[i] / top * (a - 10))));
  p.drawPolyline(line);
}

}  // namespace

CTonePreview::CTonePreview(int id, QWidget* parent) : QWidget(parent) {
  setObjectName(ctlName(id));
  setMinimumSize(260, 110);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void CTonePreview::paintEvent(QPaintEvent*) {
  QPainter p(this);
  // No surface to be had (memory short): nothing is drawn.
  if (!p.isActive()) return;
  QImage image = newPaintImage(size(), QImage::Format_RGB32);
  // Out of memory Qt makes a null image: nothing is drawn this time.
  if (image.isNull()) return;
  {
    // The block ends this painter before the image is drawn to the widget.
    QPainter ip(&image);
    m_bCurve = m_paint ? m_paint(ip, size()) : false;
  }
  p.drawImage(0, 0, image);
}

bool paintVibratoPreview(QPainter& p, QSize size, const CToneWaveVibratoDlgConf& conf) {
  const int w = size.width(), h = size.height();
  const int a = h / 2;
  axes(p, w, h, a);
  secondTick(p, w, a);
  const double a0 = conf.m_dAmplitude[0];
  const double a1 = conf.m_bInterp ? conf.m_dAmplitude[1] : a0;
  const double top = std::max(a0, a1);
  // The test is negated so that NaN fails it too. Below 21 pixels the divisor w - 20 of the time
  // step would be 0 or negative.
  if (!(a0 >= 0.0 && a1 >= 0.0 && conf.m_dFrequency > 0.0 && conf.m_dPhase != kInvalid && top > 0.0) || w < 21)
    return false;
  std::vector<double> v;
  // A width of 260 gives 241 points 1/120 s apart, so 240 steps reach two seconds at x = 250.
  conf.getCurveValues(w - 19, 2.0 / (w - 20), v);
  if (v.empty()) return false;
  curve(p, v, a, top);
  return true;
}

bool paintTrillPreview(QPainter& p, QSize size, const CToneWavePitchTrillDlgConf& conf) {
  const int w = size.width(), h = size.height();
  const bool fit = conf.m_nSpeedMode == 1;
  // Raising the axis by ten pixels makes room for the span line and its label: a height of 110
  // gives a = 45 and the line at y = 92.
  const int a = fit ? h / 2 - 10 : h / 2;
  axes(p, w, h, a);
  if (fit) {
    // The whole sequence spans the wave line.
    const int y = 2 * a + 2;
    p.setPen(Qt::black);
    p.drawLine(10, y, w - 10, y);
    arrowHead(p, QPoint(10, y), -1, 0);
    arrowHead(p, QPoint(w - 10, y), 1, 0);
    p.setFont(labelFont());
    p.drawText(QRect(10, y + 1, w - 20, 16), Qt::AlignHCenter | Qt::AlignTop, "Wave-Verlauf");
  } else {
    secondTick(p, w, a);
  }
  CToneWavePitchTrillDlgConf c = conf;
  if (w < 21 || c.parseSequence() != CToneWavePitchTrillDlgConf::parseOk) return false;
  if (!fit && !(c.m_dFrequency > 0.0)) return false;
  const double dt = 2.0 / (w - 20);
  std::vector<double> v;
  double top = 0.0, segment = 0.0;
  c.getCurveValues(w - 19, dt, v, &top, &segment);
  if (!(top > 0.0) || v.empty()) return false;
  for (int x = 10; x <= w - 10; ++x) {
    const double q = (x - 10) * dt / segment;
    const double t = q - std::floor(q);
    // The part of the segment already passed sets the shade, from 0xC0 at its start towards white:
    // one third gives 192 + 21 = 213.
    const int grey = static_cast<int>(std::lround(0xC0 + (0xFF - 0xC0) * t));
    p.setPen(QColor(grey, grey, grey));
    p.drawLine(x, 10, x, 2 * a - 9);
  }
  // The shading has covered the time axis, so it is drawn again; the curve comes last to lie on
  // top.
  p.setPen(Qt::black);
  p.drawLine(10, a, w - 9, a);
  curve(p, v, a, top);
  return true;
}
