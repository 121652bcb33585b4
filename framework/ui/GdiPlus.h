#pragma once
#include <QApplication>
#include <QBrush>
#include <QFont>
#include <QPainter>
#include <QPainterPath>
#include <QPen>
#include <QRect>

#include <cstdint>

// The application base and the helpers for antialiased drawing: rounded
// shapes, lines between fractional points and text placed by its baseline.

// The application object of the program. Qt needs no drawing start-up, so
// this only names the application and runs the event loop.
class CGdiPlusApp : public QApplication {
 public:
  CGdiPlusApp(int& argc, char** argv, const char* appName);
  // Runs the event loop; returns its exit code.
  int Run();
};

// 0xAARRGGBB, alpha in the top byte.
QColor fromArgb(uint32_t argb);
// Antialiased lines and text, as every drawing with these helpers expects.
void setSmoothDrawing(QPainter& g);

// One closed figure: arcs of diameter min(2 * radius, width, height) at the
// corners, or straight corners (three lines and the closing side) when that
// diameter is 0.
void buildRoundRectPath(const QRect& r, int radius, QPainterPath& path);
// Filled with the brush and outlined with the pen, each only when given.
void drawRoundRect(QPainter& g, const QPen* pen, const QBrush* brush, const QRect& r, int radius);
void gdipDrawLine(QPainter& g, const QPen* pen, double x1, double y1, double x2, double y2);
// The text with its baseline on baselineY, whatever the font's size.
void drawTextAtBaseline(QPainter& g, double x, double baselineY, const QString& text,
                        const QFont* font, const QBrush* brush);
