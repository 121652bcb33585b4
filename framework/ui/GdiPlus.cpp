/*
 * Supplies the application object and a few QPainter helpers for smooth shapes, lines and text.
 * drawRoundRect gets its outline from buildRoundRectPath; the line and text helpers put back the
 * painter state they change, while the hints from setSmoothDrawing stay on.
 */
#include "framework/ui/GdiPlus.h"

#include <algorithm>

CGdiPlusApp::CGdiPlusApp(int& argc, char** argv, const char* appName) : QApplication(argc, argv) {
  setApplicationName(QString::fromUtf8(appName));
}

int CGdiPlusApp::Run() { return exec(); }

QColor fromArgb(uint32_t argb) {
  // QColor takes alpha last: 0x80FF0000 becomes (255, 0, 0, 128).
  return QColor((argb >> 16) & 0xFF, (argb >> 8) & 0xFF, argb & 0xFF, (argb >> 24) & 0xFF);
}

void setSmoothDrawing(QPainter& g) {
  g.setRenderHint(QPainter::Antialiasing, true);
  g.setRenderHint(QPainter::TextAntialiasing, true);
}

void buildRoundRectPath(const QRect& r, int radius, QPainterPath& path) {
  path = QPainterPath();
  const int x = r.x(), y = r.y(), right = x + r.width(), bottom = y + r.height();
  // The cap keeps neighbouring arcs from overlapping: radius 10 on 30 x 12 gives min(20, 30, 12) =
  // 12, so the short sides become half circles.
  const int d = std::min({2 * radius, r.width(), r.height()});
  if (d != 0) {
    // Angles turn clockwise on the screen from the right-hand side.
    path.arcMoveTo(x, y, d, d, 180);
    path.arcTo(x, y, d, d, 180, -90);
    // arcTo first joins the current point to the arc's start, which draws the straight sides.
    path.arcTo(right - d, y, d, d, 90, -90);
    path.arcTo(right - d, bottom - d, d, d, 0, -90);
    path.arcTo(x, bottom - d, d, d, -90, -90);
  } else {
    path.moveTo(x, y);
    path.lineTo(right, y);
    path.lineTo(right, bottom);
    path.lineTo(x, bottom);
  }
  path.closeSubpath();
}

void drawRoundRect(QPainter& g, const QPen* pen, const QBrush* brush, const QRect& r, int radius) {
  if (!pen && !brush) return;
  QPainterPath path;
  buildRoundRectPath(r, radius, path);
  // The fill comes first, or it would cover the inner half of the outline.
  if (brush) g.fillPath(path, *brush);
  if (pen) g.strokePath(path, *pen);
}

void gdipDrawLine(QPainter& g, const QPen* pen, double x1, double y1, double x2, double y2) {
  if (!pen) return;
  const QPen old = g.pen();
  g.setPen(*pen);
  g.drawLine(QPointF(x1, y1), QPointF(x2, y2));
  g.setPen(old);
}

void drawTextAtBaseline(QPainter& g, double x, double baselineY, const QString& text,
                        const QFont* font, const QBrush* brush) {
  if (!font || !brush) return;
  g.save();
  g.setFont(*font);
  g.setPen(QPen(*brush, 0));
  g.drawText(QPointF(x, baselineY), text);
  g.restore();
}
