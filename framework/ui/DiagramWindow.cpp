/*
 * Draws a scaled two-dimensional plot with grid, labels and a list of items, and lets the user
 * zoom in by dragging a band. A range enters through setArea, a zoom or the history and reaches
 * setView, which picks ticks and has layoutPixels turn them into pixel positions and decide
 * m_valid. Painting, coordinate conversion and the mouse code rely on those results, so any change
 * of range, margin or window size must run through the layout again. The history holds the
 * requested areas, the full one first and the current one last.
 */
#include "framework/ui/DiagramWindow.h"

#include "framework/Error.h"
#include "framework/NumericHelpers.h"
#include "framework/ui/ToolTipCtrl.h"
#include "framework/ui/WndHelpers.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QFontMetrics>
#include <QMenu>
#include <QMouseEvent>
#include <QPainterPath>

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

namespace {

// Adding 0.0 turns a negative zero into a plain one, so a tick at -0.0 reads "0.0" and not "-0.0".
QString formatFixed(double v, int decimals) {
  return QString::fromStdString(fmt::format("{:.{}f}", v + 0.0, decimals));
}

// Fits exponents whose mantissa lies in [0.1, 1): a step of 0.05 is 0.5 with exponent -1 and needs
// 2 decimals, a step of 20 is 0.2 with exponent 2 and needs none.
int decimalsOf(int exp) { return std::max(0, 1 - exp); }

// The exponent of x normalised into [0.1, 1).
int normalisedExp(double x) {
  int e = 0;
  // Zero or a negative value would never leave the first loop, infinity never the second.
  if (!(x > 0.0) || !std::isfinite(x)) return 0;
  while (x < 0.1) {
    x *= 10.0;
    --e;
  }
  while (x >= 1.0) {
    x *= 0.1;
    ++e;
  }
  return e;
}

uint32_t toPixel(COLORREF c) {
  // COLORREF keeps red in the low byte, the pixel keeps it in the third: 0x0000FF becomes
  // 0xFF0000. The top byte stays 0.
  return (uint32_t(GetRValue(c)) << 16) | (uint32_t(GetGValue(c)) << 8) | uint32_t(GetBValue(c));
}

}  // namespace

// Corners in the wrong order are not swapped: the second one is raised to the first, so x1 = 5 and
// x2 = 3 give a rectangle of no width at 5.
void CDiagramRect::setRect(double x1, double y1, double x2, double y2) {
  m_x1 = x1;
  m_y1 = y1;
  m_x2 = std::max(x1, x2);
  m_y2 = std::max(y1, y2);
}

void CDiagramRect::getRect(double& x1, double& y1, double& x2, double& y2) const {
  x1 = m_x1;
  y1 = m_y1;
  x2 = m_x2;
  y2 = m_y2;
}

CDiagramWindow::CDiagramWindow(QWidget* parent) : QWidget(parent) {
  // Qt no longer erases the background, so paintEvent has to cover the whole window itself.
  setAttribute(Qt::WA_OpaquePaintEvent);
  // Without tracking, moves would arrive only while a button is held, and the position display
  // would stand still.
  setMouseTracking(true);
  const Ticks t = chooseTicks(0.0, 1.0);
  m_xLabels = t.labels;
  m_yLabels = t.labels;
  m_xExp = m_yExp = t.exp;
}

CDiagramWindow::~CDiagramWindow() = default;

// The window takes ownership; clearItems destroys the items. Items are drawn in the order added,
// later ones on top. Neither call requests a repaint.
void CDiagramWindow::addItem(CDiagramItem* item) { m_items.emplace_back(item); }

void CDiagramWindow::clearItems() { m_items.clear(); }

// Besides order and magnitude, the width must be at least a millionth of the larger bound, so that
// neighbouring ticks stay distinguishable: 1000000 to 1000000.5 is refused, since 0.5 is less than
// about 1.
bool CDiagramWindow::isValidRange(double min, double max) {
  if (!std::isfinite(min) || !std::isfinite(max)) return false;
  const double a = std::fabs(min), b = std::fabs(max);
  if (a < 1e-12 && b < 1e-12) return false;
  if (a >= 1e12 || b >= 1e12) return false;
  if (!(min < max)) return false;
  return max - min >= 1e-6 * std::max(a, b);
}

// Aims at about ten steps of 1, 2 or 5 times a power of ten. For 0 to 30 the raw step 3 becomes
// 0.3 with exponent 1; 0.2 is nearest, so the step is 2. Needs min < max, otherwise the first loop
// never ends; setView checks this beforehand.
CDiagramWindow::Ticks CDiagramWindow::chooseTicks(double min, double max) {
  double d = (max - min) * 0.1;
  int e = 0;
  while (d < 0.1) {
    d *= 10.0;
    --e;
  }
  while (d >= 1.0) {
    d *= 0.1;
    ++e;
  }
  const double mantissas[3] = {0.1, 0.2, 0.5};
  double m = mantissas[0];
  for (double c : mantissas)
    if (std::fabs(d - c) < std::fabs(d - m)) m = c;
  // 1.0 is the fourth candidate, written as 0.1 of the next decade. For 0 to 8, d is 0.8, nearer
  // to 1.0 than to 0.5, so the step becomes 1 with exponent 1 and labels need no decimals.
  if (std::fabs(d - 1.0) < std::fabs(d - m)) {
    m = 0.1;
    ++e;
  }
  return ticksWithStep(min, max, std::pow(10.0, e) * m, e);
}

CDiagramWindow::Ticks CDiagramWindow::ticksWithStep(double min, double max, double step, int e) {
  Ticks t;
  t.step = step;
  t.exp = e;
  // The outer ticks are multiples of the step that enclose the range, so they may lie outside it:
  // 0.5 to 9.7 with step 1 gives 0 to 10, 11 ticks. Drawing leaves out those beyond the plot.
  t.first = std::floor(min / step) * step;
  t.last = std::ceil(max / step) * step;
  t.count = roundToInt((t.last - t.first) / step) + 1;
  // Each value is computed from the first tick, so rounding errors do not add up along the axis.
  for (int i = 0; i < t.count; ++i) t.labels.push_back(formatFixed(t.first + i * step, decimalsOf(e)));
  return t;
}

void CDiagramWindow::setArea(double xmin, double xmax, double ymin, double ymax, double margin,
                             const QString* xTitle, const QString* yTitle) {
  // A new area discards all zoom steps; it becomes the entry that zooming back ends at.
  m_history.clear();
  m_history.push_back({xmin, ymin, xmax, ymax});
  setView(xmin, xmax, ymin, ymax, margin, xTitle, yTitle);
  update();
}

void CDiagramWindow::applyTicks(const Ticks& x, const Ticks& y) {
  m_tickX0 = x.first;
  m_tickX1 = x.last;
  m_xTicks = x.count;
  m_xSub = 3;
  m_xLabels = x.labels;
  m_xExp = x.exp;
  m_tickY0 = y.first;
  m_tickY1 = y.last;
  m_yTicks = y.count;
  m_ySub = 3;
  m_yLabels = y.labels;
  m_yExp = y.exp;
}

// Leaves the history alone. The range is stored even when it is refused, so a caller that wants
// the former view back must check m_valid and call applyLast, as mouseReleaseEvent does.
void CDiagramWindow::setView(double xmin, double xmax, double ymin, double ymax, double margin,
                             const QString* xTitle, const QString* yTitle) {
  // -1.0 keeps the present margin, as null keeps a title. The limit of 0.4 per side leaves at
  // least a fifth of the shorter side for the plot.
  if (margin != -1.0) m_margin = std::clamp(margin, 0.0, 0.4);
  if (xTitle) m_xTitle = *xTitle;
  if (yTitle) m_yTitle = *yTitle;
  m_xmin = xmin;
  m_xmax = xmax;
  m_ymin = ymin;
  m_ymax = ymax;
  if (!isValidRange(xmin, xmax) || !isValidRange(ymin, ymax)) {
    m_valid = false;
    return;
  }
  Ticks tx = chooseTicks(xmin, xmax);
  Ticks ty = chooseTicks(ymin, ymax);
  applyTicks(tx, ty);
  layoutPixels();
  // The scales below divide by the plot's pixel size, which is known to be usable only if the
  // layout succeeded.
  if (!(m_aspect11 && m_valid)) return;
  const double sx = (m_xmax - m_xmin) / (m_plotRight - m_plotLeft);
  const double sy = (m_ymax - m_ymin) / (m_plotBottom - m_plotTop);
  // The axis with fewer units per pixel is widened about its centre, so the requested area stays
  // visible in full. With a plot of 400 by 200 pixels and 0 to 10 on both axes, sx is 0.025 and sy
  // 0.05, so x becomes -5 to 15. It also takes over the other axis's step, which makes the grid
  // cells square.
  if (sy <= sx) {
    const double c = 0.5 * (m_ymin + m_ymax), half = 0.5 * sx * (m_plotBottom - m_plotTop);
    m_ymin = c - half;
    m_ymax = c + half;
    ty = ticksWithStep(m_ymin, m_ymax, tx.step, tx.exp);
  } else {
    const double c = 0.5 * (m_xmin + m_xmax), half = 0.5 * sy * (m_plotRight - m_plotLeft);
    m_xmin = c - half;
    m_xmax = c + half;
    tx = ticksWithStep(m_xmin, m_xmax, ty.step, ty.exp);
  }
  applyTicks(tx, ty);
  // The widened range needs new pixel positions, and its validity is decided anew.
  layoutPixels();
}

void CDiagramWindow::layoutPixels() {
  // One margin, taken from the shorter side, serves all four sides. The plot's right and bottom
  // are its last pixels, hence the -1: 400 by 300 with margin 0.1 gives 30 to 369 across and 30 to
  // 269 down.
  const int m = roundToInt(std::min(m_clientWidth, m_clientHeight) * m_margin);
  m_plotLeft = m_plotTop = m;
  m_plotRight = m_clientWidth - m - 1;
  m_plotBottom = m_clientHeight - m - 1;
  m_valid = isValidRange(m_xmin, m_xmax) && isValidRange(m_ymin, m_ymax) &&
            isValidRange(m_tickX0, m_tickX1) && isValidRange(m_tickY0, m_tickY1) &&
            m_plotRight - m_plotLeft >= 20 && m_plotBottom - m_plotTop >= 20;
  // Cleared before the validity check, so an invalid layout leaves no positions of an earlier one
  // behind.
  m_xTickPixels.clear();
  m_yTickPixels.clear();
  m_xSubPixels.clear();
  m_ySubPixels.clear();
  m_xSubTotal = m_ySubTotal = 0;
  if (!m_valid) return;
  const auto ticks = [](int count, int sub, double first, double last, auto map,
                        std::vector<int>& pixels, std::vector<int>& subPixels, int& total) {
    for (int i = 0; i < count; ++i)
      pixels.push_back(map(count > 1 ? first + double(i) / (count - 1) * (last - first) : first));
    // Sub ticks count both ends of an interval: with 3 there is one extra line midway, and 11
    // ticks give 10 * 2 + 1 = 21 positions.
    total = sub == 0 ? 0 : (count - 1) * (sub - 1) + 1;
    for (int j = 0; j < total; ++j) {
      // Where a sub tick meets a main tick its pixel is reused, so separate rounding cannot put
      // the two a pixel apart.
      if (sub > 1 && j % (sub - 1) == 0) subPixels.push_back(pixels[j / (sub - 1)]);
      else subPixels.push_back(map(total > 1 ? first + double(j) / (total - 1) * (last - first)
                                             : first));
    }
  };
  ticks(m_xTicks, m_xSub, m_tickX0, m_tickX1, [this](double v) { return xToPixel(v); },
        m_xTickPixels, m_xSubPixels, m_xSubTotal);
  ticks(m_yTicks, m_ySub, m_tickY0, m_tickY1, [this](double v) { return yToPixel(v); },
        m_yTickPixels, m_ySubPixels, m_ySubTotal);
}

int CDiagramWindow::xToPixel(double x) const {
  return roundToInt(double(m_plotRight - m_plotLeft) / (m_xmax - m_xmin) * (x - m_xmin)) +
         m_plotLeft;
}

int CDiagramWindow::yToPixel(double y) const {
  // Values grow upwards and pixels downwards, so y is measured from the bottom edge.
  return m_plotBottom -
         roundToInt(double(m_plotBottom - m_plotTop) / (m_ymax - m_ymin) * (y - m_ymin));
}

double CDiagramWindow::pixelToX(int px) const {
  // The edge pixels return the bounds exactly, so a band drawn to the edge keeps the bound free of
  // rounding. Pixels outside the plot extrapolate, which mouseMoveEvent uses to tell inside from
  // outside.
  if (px == m_plotLeft) return m_xmin;
  if (px == m_plotRight) return m_xmax;
  return m_xmin + (m_xmax - m_xmin) * (px - m_plotLeft) / double(m_plotRight - m_plotLeft);
}

double CDiagramWindow::pixelToY(int py) const {
  if (py == m_plotBottom) return m_ymin;
  if (py == m_plotTop) return m_ymax;
  return m_ymin + (m_ymax - m_ymin) * (m_plotBottom - py) / double(m_plotBottom - m_plotTop);
}

// Limits a value to three range widths beyond either side, 0 to 10 to between -30 and 40, so that
// far-off items still get moderate pixel coordinates.
double CDiagramWindow::clampX(double x) const {
  const double d = m_xmax - m_xmin;
  return std::clamp(x, m_xmin - 3 * d, m_xmax + 3 * d);
}

double CDiagramWindow::clampY(double y) const {
  const double d = m_ymax - m_ymin;
  return std::clamp(y, m_ymin - 3 * d, m_ymax + 3 * d);
}

void CDiagramWindow::applyHistoryEntry(const Area& a) {
  setView(a.xmin, a.xmax, a.ymin, a.ymax, -1.0, nullptr, nullptr);
}

void CDiagramWindow::applyLast() {
  // An empty history is a programming error here; callers test for it first.
  if (m_history.empty()) fatalError("CDiagramWindow::autoLayout_curr - Area list is empty");
  applyHistoryEntry(m_history.back());
}

void CDiagramWindow::resizeEvent(QResizeEvent*) {
  m_clientWidth = width();
  m_clientHeight = height();
  m_buffer = std::make_unique<CDibBitmap>();
  m_buffer->create(m_clientWidth, m_clientHeight);
  // The history entry is applied in full, not just laid out again, because the 1:1 widening
  // depends on the plot's shape.
  if (!m_history.empty()) applyLast();
  else layoutPixels();
}

// ---- painting ----

void CDiagramWindow::paintEvent(QPaintEvent*) {
  if (m_clientWidth <= 0 || m_clientHeight <= 0) return;
  CDC screen(this);
  // No surface to be had (memory short): nothing is drawn.
  if (!screen.isActive()) return;
  // Also reached when the window is too small for a plot, not only after a bad range.
  if (!m_valid || !m_buffer) {
    CPenSel pen(&screen, m_borderColor, 1);
    CBrushSel brush(&screen, m_marginColor);
    drawRectangle(&screen, CRect(0, 0, m_clientWidth, m_clientHeight));
    brush.restore();
    pen.restore();
    CBkModeSel bk(&screen, TRANSPARENT);
    CTextColorSel color(&screen, short(6));
    drawTextBlockCentered(&screen, CRect(10, 10, m_clientWidth - 10, m_clientHeight - 10), true,
                          QStringLiteral("Ungültiger Zoom-Bereich!"));
    color.restore();
    bk.restore();
    return;
  }
  QImage& image = m_buffer->image();
  // A buffer without memory is made again; without one nothing is drawn.
  if (image.isNull() && !m_buffer->create(m_clientWidth, m_clientHeight)) return;
  {
    // The inner scope ends painting on the buffer before the image is copied or shown.
    CDC dc(&image);
    drawBuffer(&dc);
  }
  if (isDragging()) {
    // The band goes onto a copy, so the buffer holds only the diagram.
    QImage frame = image.copy();
    if (frame.isNull()) return;
    CDC dc(&frame);
    // The pen is combined with what lies beneath: over white it shows its own colour, over black
    // the inverse, so the band stands out on both.
    CRop2Sel rop(&dc, R2_NOTXORPEN);
    QPen dashed(toQColor(paletteColors[9]), 1, Qt::DashLine);
    CPenSel pen(&dc, &dashed);
    CBrushSel brush(&dc, &nullBrush());
    drawRectangle(&dc, CRect(m_bandLeft, m_bandTop, m_bandRight + 1, m_bandBottom + 1));
    dc.end();
    screen.drawImage(0, 0, frame);
  } else {
    screen.drawImage(0, 0, image);
  }
}

// The order replaces clipping: items may run beyond the plot, and the margin strips painted
// afterwards cover the excess. Labels must therefore come after the margins. The context has to
// paint on m_buffer's image, because drawItems ends it and begins it again there.
void CDiagramWindow::drawBuffer(CDC* dc) {
  const int w = m_clientWidth, h = m_clientHeight;
  const int l = m_plotLeft, t = m_plotTop, r = m_plotRight, b = m_plotBottom;
  {
    CPenSel pen(dc, COLORREF(0), 1);
    CBrushSel brush(dc, m_plotBackColor);
    drawRectangle(dc, CRect(l, t, r + 1, b + 1));
    brush.restore();
    pen.restore();
  }
  const auto grid = [&](const std::vector<int>& xs, const std::vector<int>& ys, COLORREF xc,
                        COLORREF yc) {
    CPenSel pen(dc, xc, 1);
    for (int px : xs)
      if (px >= l && px <= r) drawLine(dc, px, t + 1, px, b);
    pen.setColor(yc, 1);
    for (int py : ys)
      if (py >= t && py <= b) drawLine(dc, l + 1, py, r, py);
    pen.restore();
  };
  // Sub grid first, so that the main lines lie on top where both share a pixel.
  grid(m_xSubPixels, m_ySubPixels, m_xSubGridColor, m_ySubGridColor);
  grid(m_xTickPixels, m_yTickPixels, m_xGridColor, m_yGridColor);
  drawItems(dc);
  {
    CPenSel pen(dc, m_plotFrameColor, 1);
    CBrushSel brush(dc, &nullBrush());
    drawRectangle(dc, CRect(l, t, r + 1, b + 1));
    brush.restore();
    pen.restore();
    const QColor margin = toQColor(m_marginColor);
    // Top and bottom strips span the full width, left and right ones only the height between them.
    if (t > 0) dc->fillRect(QRect(0, 0, w, t), margin);
    if (h - b - 1 > 0) dc->fillRect(QRect(0, b + 1, w, h - b - 1), margin);
    if (l > 0) dc->fillRect(QRect(0, t, l, b + 1 - t), margin);
    if (w - r - 1 > 0) dc->fillRect(QRect(r + 1, t, w - r - 1, b + 1 - t), margin);
  }
  drawLabels(dc);
  {
    CPenSel pen(dc, m_borderColor, 1);
    // A border line is drawn only where that side has a margin; otherwise it would overwrite the
    // plot's frame.
    if (l > 0) drawLine(dc, 0, 0, 0, h);
    if (w - r - 1 > 0) drawLine(dc, w - 1, 0, w - 1, h);
    if (t > 0) drawLine(dc, 0, 0, w, 0);
    if (h - b - 1 > 0) drawLine(dc, 0, h - 1, w, h - 1);
    pen.restore();
  }
  // Set only during the one repaint that mouseReleaseEvent forces after the first zoom.
  if (m_showZoomHint) {
    const QString hint = QStringLiteral("Zoom-Out: Rechtsklick!");
    const QSize ext = dc->getTextExtent(hint);
    const int bw = ext.width() + 20, bh = ext.height() + 10;
    const CRect box((w - bw) / 2, (h - bh) / 2, (w - bw) / 2 + bw, (h - bh) / 2 + bh);
    CPenSel pen(dc, COLORREF(0), 1);
    CBrushSel brush(dc, COLORREF(0x8080FF));
    drawRectangle(dc, box);
    brush.restore();
    pen.restore();
    CBkModeSel bk(dc, TRANSPARENT);
    drawTextCentered(dc, box, hint);
    bk.restore();
  }
}

void CDiagramWindow::drawItems(CDC* dc) {
  const int l = m_plotLeft, t = m_plotTop, r = m_plotRight, b = m_plotBottom;
  const auto px = [this](double x) { return xToPixel(clampX(x)); };
  const auto py = [this](double y) { return yToPixel(clampY(y)); };
  // An item of a type not tested here is passed over silently.
  for (const auto& item : m_items) {
    if (auto* hl = dynamic_cast<CDiagramHLine*>(item.get())) {
      CPenSel pen(dc, hl->color, hl->penWidth);
      drawLine(dc, l, py(hl->y), r + 1, py(hl->y));
      pen.restore();
    } else if (auto* vl = dynamic_cast<CDiagramVLine*>(item.get())) {
      CPenSel pen(dc, vl->color, vl->penWidth);
      drawLine(dc, px(vl->x), t, px(vl->x), b + 1);
      pen.restore();
    } else if (auto* ln = dynamic_cast<CDiagramLine*>(item.get())) {
      CPenSel pen(dc, ln->color, ln->penWidth);
      drawLine(dc, px(ln->x1), py(ln->y1), px(ln->x2), py(ln->y2));
      pen.restore();
    } else if (auto* pt = dynamic_cast<CDiagramPoint*>(item.get())) {
      CPenSel pen(dc, pt->color, pt->penWidth);
      CBrushSel brush(dc, &nullBrush());
      const int cx = px(pt->x), cy = py(pt->y);
      if (pt->kind == CDiagramPoint::cross) {
        const int s = pt->penWidth == 1 ? pt->size + 1 : pt->size;
        drawLine(dc, cx, cy, cx - s, cy - s);
        drawLine(dc, cx, cy, cx + s, cy - s);
        drawLine(dc, cx, cy, cx - s, cy + s);
        drawLine(dc, cx, cy, cx + s, cy + s);
      } else {
        drawCircle(dc, cx, cy, pt->size);
      }
      brush.restore();
      pen.restore();
    } else if (auto* rc = dynamic_cast<CDiagramRect*>(item.get())) {
      double x1, y1, x2, y2;
      rc->getRect(x1, y1, x2, y2);
      // The larger y lies higher on the screen, so y2 gives the top.
      const int a = px(x1), c = px(x2), top = py(y2), bottom = py(y1);
      dc->end();  // the pixels are written directly
      CPixelImage img;
      m_buffer->getPixelImage(img);
      img.setAlpha(rc->getFrameAlpha());
      img.drawFrame(a, top, c, bottom, toPixel(rc->getFrameColor()));
      img.setAlpha(rc->getFillAlpha());
      // The fill starts one pixel inside, so a translucent fill does not blend over the frame.
      img.fillRect(a + 1, top + 1, c - 1, bottom - 1, toPixel(rc->getFillColor()));
      img.setAlpha(255);
      auto* p = reinterpret_cast<uint32_t*>(m_buffer->image().bits());
      const size_t n = size_t(m_buffer->image().width()) * m_buffer->image().height();
      // Makes every pixel opaque again, whatever the direct writing left in the top byte. The
      // single run over width times height presumes 32 bits per pixel, where rows have no padding.
      for (size_t i = 0; i < n; ++i) p[i] |= 0xFF000000u;
      // Painting resumes with default settings; each item selects its own pen, so none relies on
      // what was set before.
      dc->begin(&m_buffer->image());
    } else if (auto* gr = dynamic_cast<CDiagramGraph*>(item.get())) {
      CPenSel pen(dc, gr->color, gr->penWidth);
      QPainterPath path;
      bool inRun = false;
      double prevX = CDiagramGraph::noValue;
      // One sample per pixel column. getValue also receives the x of the column before, or noValue
      // at the first column; that x advances even where the graph has no value.
      for (int col = l; col <= r; ++col) {
        const double x = pixelToX(col);
        const double y = gr->getValue(x, prevX);
        prevX = x;
        // A gap ends the run, and the next value starts a new one with moveTo, so no line bridges
        // the gap.
        if (y == CDiagramGraph::noValue) {
          inRun = false;
          continue;
        }
        const QPointF p(col, py(y));
        if (inRun) path.lineTo(p);
        else path.moveTo(p);
        inRun = true;
      }
      // Without the null brush the path would be filled as an area.
      CBrushSel brush(dc, &nullBrush());
      dc->drawPath(path);
      brush.restore();
      pen.restore();
    }
  }
}

void CDiagramWindow::drawLabels(CDC* dc) {
  const int w = m_clientWidth, h = m_clientHeight;
  const int l = m_plotLeft, t = m_plotTop, r = m_plotRight, b = m_plotBottom;
  CBkModeSel bk(dc, TRANSPARENT);
  // Finds the widest label in view at the starting size. The font is fitted to that one, so all
  // labels of an axis share a size.
  const auto widest = [&](const std::vector<QString>& labels, const std::vector<int>& pixels,
                          int lo, int hi, int height) {
    QFont f(QStringLiteral("Arial"));
    f.setPixelSize(std::max(1, height));
    const QFontMetrics fm(f);
    QString best;
    for (size_t i = 0; i < labels.size() && i < pixels.size(); ++i)
      if (pixels[i] >= lo && pixels[i] <= hi &&
          fm.horizontalAdvance(labels[i]) > fm.horizontalAdvance(best))
        best = labels[i];
    return best;
  };
  const int hb = h - b - 1;
  if (hb >= 10 && m_xTickPixels.size() >= 2) {
    // Each label gets 80 percent of the tick distance: ticks 50 pixels apart give g = 20 and a box
    // 40 wide, which keeps neighbours apart.
    const int g = roundToInt(0.4 * std::abs(m_xTickPixels[1] - m_xTickPixels[0]));
    const int start = roundToInt(0.5 * hb);
    CFont font;
    createFittingFont(dc, &font, CRect(0, 0, 2 * g, hb), widest(m_xLabels, m_xTickPixels, l, r, start),
                      nullptr, "Arial", start, FW_NORMAL, false, false, 0);
    CFontSel fs(dc, &font);
    CTextColorSel color(dc, m_xLabelColor);
    for (size_t i = 0; i < m_xTickPixels.size() && i < m_xLabels.size(); ++i) {
      const int px = m_xTickPixels[i];
      if (px >= l && px <= r) drawTextCentered(dc, px - g, b + 1, px + g, h, m_xLabels[i]);
    }
    color.restore();
    fs.restore();
  }
  if (t >= 10 && !m_xTitle.isEmpty()) {
    // The title keeps a tenth of the plot's width free on either side.
    const int p = roundToInt(0.1 * (r - l));
    const CRect band(l + p, 0, r - p + 1, t);
    CFont font;
    createFittingFont(dc, &font, CRect(0, 0, band.width(), band.height()), m_xTitle, nullptr,
                      "Arial", roundToInt(0.5 * t), FW_NORMAL, false, false, 0);
    CFontSel fs(dc, &font);
    CTextColorSel color(dc, m_xLabelColor);
    drawTextCentered(dc, band, m_xTitle);
    color.restore();
    fs.restore();
  }
  if (l >= 10 && m_yTickPixels.size() >= 2) {
    const int g = roundToInt(0.4 * std::abs(m_yTickPixels[1] - m_yTickPixels[0]));
    const int start = roundToInt(0.5 * l);
    CFont font;
    // The fitting box is about 80 percent of the left margin, although the labels are centred over
    // all of it, so some space remains on both sides.
    createFittingFont(dc, &font, CRect(0, 0, 2 * roundToInt(0.4 * l), 2 * g),
                      widest(m_yLabels, m_yTickPixels, t, b, start), nullptr, "Arial", start,
                      FW_NORMAL, false, false, 0);
    CFontSel fs(dc, &font);
    CTextColorSel color(dc, m_yLabelColor);
    for (size_t i = 0; i < m_yTickPixels.size() && i < m_yLabels.size(); ++i) {
      const int py = m_yTickPixels[i];
      if (py >= t && py <= b) drawTextCentered(dc, 0, py - g, l, py + g, m_yLabels[i]);
    }
    color.restore();
    fs.restore();
  }
  const int rm = w - r - 1;
  if (rm >= 10 && !m_yTitle.isEmpty()) {
    const int plotH = b - t;
    // Once turned, the text's length runs along the plot's height, less a tenth at each end.
    const int length = plotH - 2 * roundToInt(0.1 * plotH);
    CFont font;
    createFittingFont(dc, &font, CRect(0, 0, length, rm), m_yTitle, nullptr, "Arial",
                      roundToInt(0.5 * rm), FW_NORMAL, false, false, 2700);
    CTextColorSel color(dc, m_yLabelColor);
    // Saving and restoring undoes the font, the shift and the rotation together; later drawing
    // needs the plain coordinates.
    dc->save();
    dc->setFont(font.font());
    // Running downwards: turned a quarter clockwise about its middle.
    dc->translate(r + 1 + rm / 2.0, t + plotH / 2.0);
    dc->rotate(90.0);
    const int len = length, half = rm / 2 + 1;
    // The origin is now the middle of the title, so the box lies around zero. len - len / 2 keeps
    // an odd length whole: 81 runs from -40 to 41.
    drawTextCentered(dc, -len / 2, -half, len - len / 2, half, m_yTitle);
    dc->restore();
    color.restore();
  }
  bk.restore();
}

// ---- mouse and commands ----

void CDiagramWindow::mouseMoveEvent(QMouseEvent* e) {
  const int x = e->pos().x(), y = e->pos().y();
  if (isDragging()) {
    // The band grows only to the right and down from where it began and never gets smaller than
    // m_minBand pixels, both edges included. With a minimum of 10 and a left edge at 100, right is
    // at least 109. mousePressEvent made sure that this fits the plot.
    const int right = std::max(std::min(x, m_plotRight), m_bandLeft + m_minBand - 1);
    const int bottom = std::max(std::min(y, m_plotBottom), m_bandTop + m_minBand - 1);
    if (right != m_bandRight || bottom != m_bandBottom) {
      m_bandRight = right;
      m_bandBottom = bottom;
      update();
    }
  }
  bool inside = false;
  double vx = 0, vy = 0;
  if (m_valid) {
    vx = pixelToX(x);
    vy = pixelToY(y);
    inside = vx >= m_xmin && vx <= m_xmax && vy >= m_ymin && vy <= m_ymax;
  }
  setCursor(inside ? Qt::CrossCursor : Qt::ArrowCursor);
  if (m_positionWindow) {
    if (inside) {
      // Shows as many decimals as one pixel can resolve: 10 units over 500 pixels are 0.02 per
      // pixel, exponent -1, hence 2 decimals.
      const int dx = decimalsOf(normalisedExp((m_xmax - m_xmin) / (m_plotRight - m_plotLeft)));
      const int dy = decimalsOf(normalisedExp((m_ymax - m_ymin) / (m_plotBottom - m_plotTop)));
      setWindowText(m_positionWindow, QStringLiteral("Position: (%1, %2)")
                                          .arg(formatFixed(vx, dx), formatFixed(vy, dy)));
    } else {
      setWindowText(m_positionWindow, QStringLiteral("Position: /"));
    }
  }
}

void CDiagramWindow::mousePressEvent(QMouseEvent* e) {
  if (e->button() == Qt::RightButton) {
    m_menuClose = false;
    return;
  }
  if (e->button() != Qt::LeftButton) return;
  // The first left press after a context menu is swallowed, so that a click that dismisses the
  // menu does not also start a band. A right press clears the flag as well.
  if (m_menuClose) {
    m_menuClose = false;
    return;
  }
  const int x = e->pos().x(), y = e->pos().y();
  // A band may begin only where its minimum size still fits into the plot, and only with a history
  // entry to return to.
  if (m_valid && m_zoomEnabled && !m_history.empty() && x >= m_plotLeft && y >= m_plotTop &&
      x + m_minBand - 1 <= m_plotRight && y + m_minBand - 1 <= m_plotBottom) {
    m_bandLeft = x;
    m_bandTop = y;
    m_bandRight = x + m_minBand - 1;
    m_bandBottom = y + m_minBand - 1;
    update();
  }
}

void CDiagramWindow::mouseReleaseEvent(QMouseEvent* e) {
  if (e->button() != Qt::LeftButton || !isDragging()) return;
  // Read before cancelDrag resets the band and setView changes the scale. The band's bottom pixel
  // gives the lower y.
  const double x1 = pixelToX(m_bandLeft), x2 = pixelToX(m_bandRight);
  const double y1 = pixelToY(m_bandBottom), y2 = pixelToY(m_bandTop);
  cancelDrag();
  if (m_zoomEnabled && !m_history.empty()) {
    // The zoom is tried first and recorded only if it proves valid; otherwise the last entry is
    // applied again.
    setView(x1, x2, y1, y2, -1.0, nullptr, nullptr);
    if (m_valid) {
      m_history.push_back({x1, y1, x2, y2});
      if (!m_zoomHintShown) {
        m_zoomHintShown = true;
        m_showZoomHint = true;
        // repaint paints at once, while the flag is set. The flag is down again before the wait,
        // so any paint from then on, at the latest that of the final update, removes the hint.
        repaint();
        m_showZoomHint = false;
        waitPumpingMessages(m_zoomHintSeconds);
      }
    } else {
      applyLast();
      QApplication::beep();
    }
  }
  update();
}

void CDiagramWindow::cancelDrag() {
  m_bandLeft = m_bandTop = m_bandRight = m_bandBottom = -1;
  update();
}

void CDiagramWindow::fillContextMenu(QMenu* menu) const {
  // The first entry is the full area, so there is something to go back to only from the second on.
  const bool zoomBack = m_zoomEnabled && m_history.size() > 1;
  if (zoomBack) {
    // The command id travels in the action's data; contextMenuEvent hands it to onCommand.
    menu->addAction(QStringLiteral("Zoom: Zurück"))->setData(int(cmdZoomBack));
    menu->addAction(QStringLiteral("Zoom: Ganz zurück"))->setData(int(cmdZoomAllBack));
  }
  if (m_aspectEnabled && !m_history.empty()) {
    if (zoomBack) menu->addSeparator();
    QAction* a = menu->addAction(QStringLiteral("X:Y = 1:1"));
    a->setData(int(cmdAspect11));
    // The entry is checkable only while the mode is on, since a check mark needs a checkable
    // action.
    a->setCheckable(m_aspect11);
    a->setChecked(m_aspect11);
  }
}

void CDiagramWindow::contextMenuEvent(QContextMenuEvent* e) {
  if (isDragging()) return;
  QMenu menu(this);
  fillContextMenu(&menu);
  if (menu.isEmpty()) return;
  // Set before exec, which returns only once the menu has closed.
  m_menuClose = true;
  if (QAction* a = menu.exec(e->globalPos())) onCommand(a->data().toInt());
}

// Returns false for an unknown id and changes nothing then.
bool CDiagramWindow::onCommand(int id) {
  switch (id) {
    case cmdZoomBack:
      if (m_history.size() >= 2) {
        m_history.pop_back();
        applyLast();
      }
      break;
    case cmdZoomAllBack:
      if (!m_history.empty()) {
        // Keeps only the area given to setArea.
        m_history.resize(1);
        applyLast();
      }
      break;
    case cmdAspect11:
      m_aspect11 = !m_aspect11;
      // History entries hold the areas as requested, before any 1:1 widening, so switching the
      // mode off brings back the exact range.
      if (!m_history.empty()) applyLast();
      break;
    default:
      return false;
  }
  update();
  return true;
}
