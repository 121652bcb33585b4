#pragma once
#include "framework/GdiTypes.h"

#include <QBrush>
#include <QColor>
#include <QFont>
#include <QPainter>
#include <QPen>
#include <QRect>
#include <QString>

// The drawing vocabulary of every window: a fixed 16-colour palette with
// pens and brushes made once, selectors that put one attribute into a
// painter and give the previous one back on restore(), fonts, and helpers
// for lines, circles, rectangles and centred text. User-interface thread
// only. Shapes follow the program's pixel rules: a rectangle (l, t, r, b)
// leaves out its right and bottom edges, a line leaves out its last pixel.

QColor toQColor(COLORREF c);
COLORREF fromQColor(const QColor& c);
QRect toQRect(const CRect& r);  // same pixels: width r.right - r.left
CRect fromQRect(const QRect& r);

// Palette indices 0..15 (not range-checked).
extern const COLORREF paletteColors[16];
// Solid pens of width 1 and solid brushes in the palette colours.
const QPen& palettePen(short index);
const QBrush& paletteBrush(short index);
// A pen that draws nothing (colour black) and a hollow brush.
const QPen& nullPen();
const QBrush& nullBrush();

// Raster operations, drawn on image buffers.
constexpr QPainter::CompositionMode R2_COPYPEN = QPainter::CompositionMode_SourceOver;
constexpr QPainter::CompositionMode R2_NOT = QPainter::RasterOp_NotDestination;
constexpr QPainter::CompositionMode R2_XORPEN = QPainter::RasterOp_SourceXorDestination;
// Drawing twice restores the picture: mouse feedback and cursors.
constexpr QPainter::CompositionMode R2_NOTXORPEN = QPainter::RasterOp_NotSourceXorDestination;
constexpr QPainter::CompositionMode R2_MASKPEN = QPainter::RasterOp_SourceAndDestination;
constexpr QPainter::CompositionMode R2_MERGEPEN = QPainter::RasterOp_SourceOrDestination;

constexpr Qt::BGMode TRANSPARENT = Qt::TransparentMode;
constexpr Qt::BGMode OPAQUE = Qt::OpaqueMode;

// Text alignment of CDC::textOut, relative to the reference point.
enum : unsigned {
  TA_LEFT = 0,
  TA_RIGHT = 2,
  TA_CENTER = 6,
  TA_TOP = 0,
  TA_BOTTOM = 8,
  TA_BASELINE = 24,
};

constexpr int FW_NORMAL = 400;
constexpr int FW_BOLD = 700;

// A font with its escapement (rotation in tenths of a degree, counter-
// clockwise); empty until created.
class CFont {
 public:
  bool isCreated() const { return m_created; }
  const QFont& font() const { return m_font; }
  int escapement() const { return m_escapement; }
  void set(const QFont& font, int escapement = 0);
  void deleteObject() { m_created = false; }

 private:
  QFont m_font;
  int m_escapement = 0;
  bool m_created = false;
};

// A painter that also keeps the text state of the drawing code: text colour
// (text is not drawn in the pen's colour), text alignment and the font's
// escapement. Like a fresh device context it starts with black text, an
// opaque white text background and left-top alignment.
class CDC : public QPainter {
 public:
  CDC();
  explicit CDC(QPaintDevice* device);
  // QPainter::begin with the text state above.
  bool begin(QPaintDevice* device);

  QColor textColor() const { return m_textColor; }
  void setTextColor(const QColor& c) { m_textColor = c; }
  unsigned textAlign() const { return m_textAlign; }
  void setTextAlign(unsigned flags) { m_textAlign = flags; }
  int escapement() const { return m_escapement; }
  void setEscapement(int tenthsOfDegree) { m_escapement = tenthsOfDegree; }

  // One line at the reference point by the text alignment, rotated by the
  // escapement, over the background colour when the background is opaque.
  void textOut(int x, int y, const QString& text);
  // Width and height (ascent + descent) of one line in the current font.
  QSize getTextExtent(const QString& text) const;
  // QPainter::drawText in the text colour (flags: Qt::AlignmentFlag and
  // Qt::TextFlag).
  void drawTextColored(const QRect& r, int flags, const QString& text);

 private:
  void initState();

  QColor m_textColor;
  unsigned m_textAlign = TA_LEFT | TA_TOP;
  int m_escapement = 0;
};

// Selectors: the constructor applies a value and remembers what it
// replaced, set... switches to another value, restore() puts the remembered
// value back. Nothing happens at destruction; restore() is called once.
class CPenSel {
 public:
  CPenSel(QPainter* dc, const QPen* pen);
  CPenSel(QPainter* dc, short index);
  CPenSel(QPainter* dc, COLORREF color, int width);
  void initPalettePen(short index);
  void initColorPen(COLORREF color, int width);
  void setPalettePen(short index);
  void setColor(COLORREF color, int width);
  void restore();

 private:
  QPainter* m_dc;
  QPen m_previous;
};

class CBrushSel {
 public:
  CBrushSel(QPainter* dc, const QBrush* brush);
  CBrushSel(QPainter* dc, short index);
  CBrushSel(QPainter* dc, COLORREF color);
  void initPaletteBrush(short index);
  void initColorBrush(COLORREF color);
  void setBrush(const QBrush* brush);
  void setPaletteBrush(short index);
  void setColor(COLORREF color);
  void restore();

 private:
  QPainter* m_dc;
  QBrush m_previous;
};

class CRop2Sel {
 public:
  CRop2Sel(QPainter* dc, QPainter::CompositionMode mode);
  void restore();

 private:
  QPainter* m_dc;
  QPainter::CompositionMode m_previous;
};

class CBkModeSel {
 public:
  CBkModeSel(QPainter* dc, Qt::BGMode mode);
  void initMode(Qt::BGMode mode);
  void setMode(Qt::BGMode mode);
  void restore();

 private:
  QPainter* m_dc;
  Qt::BGMode m_previous;
};

class CBkColorSel {
 public:
  CBkColorSel(QPainter* dc, short index);
  void initPaletteColor(short index);
  void setColor(COLORREF color);
  void restore();

 private:
  QPainter* m_dc;
  QBrush m_previous;
};

class CFontSel {
 public:
  CFontSel(CDC* dc, const CFont* font);
  void initFont(const CFont* font);
  void setFont(const CFont* font);
  void restore();

 private:
  CDC* m_dc;
  QFont m_previous;
  int m_previousEscapement = 0;
};

class CTextColorSel {
 public:
  CTextColorSel(CDC* dc, short index);
  CTextColorSel(CDC* dc, COLORREF color);
  void initPaletteColor(short index);
  void initColor(COLORREF color);
  void setPaletteColor(short index);
  void setColor(COLORREF color);
  void restore();

 private:
  CDC* m_dc;
  QColor m_previous;
};

class CTextAlignSel {
 public:
  CTextAlignSel(CDC* dc, unsigned flags);
  void setAlign(unsigned flags);
  void restore();

 private:
  CDC* m_dc;
  unsigned m_previous;
};

// A line from the first point up to, not including, the second.
void drawLine(QPainter* dc, int x1, int y1, int x2, int y2);
void drawLine(QPainter* dc, QPoint p1, QPoint p2);
// The rectangle outlined with the pen and filled with the brush; the pen's
// outline runs on the inside of the right and bottom edges.
void drawRectangle(QPainter* dc, const CRect& r);
void drawEllipse(QPainter* dc, const CRect& r);
// The ellipse in (x - r, y - r, x + r + 1, y + r + 1).
void drawCircle(QPainter* dc, int x, int y, int r);
// A 1 x 1 rectangle as one pixel in the pen's colour, else drawRectangle.
void drawRectOrPixel(QPainter* dc, const CRect& r);

// height > 0: the font's cell height (ascent + descent) at most height
// pixels; < 0: its character height; 0: the default size. weight 0 is
// normal. Names of Windows fonts are matched to metric-compatible fonts.
bool createFont(CFont* font, const char* faceName, int height, int weight, bool italic,
                bool underline, int escapement);
// The largest font up to startHeight (at least 1) whose text fits r. False,
// with the height-1 font created, when nothing fits.
bool createFittingFont(CDC* dc, CFont* font, const CRect& r, const QString& text, int* usedHeight,
                       const char* faceName, int startHeight, int weight, bool italic,
                       bool underline, int escapement);

// One line centred in the rectangle, clipped to it.
void drawTextCentered(CDC* dc, int left, int top, int right, int bottom, const QString& text);
void drawTextCentered(CDC* dc, const CRect& r, const QString& text);
// One line centred on the point, not clipped.
void drawTextCenteredAt(CDC* dc, int x, int y, const QString& text);
// A block of lines centred in the rectangle (overflowing equally above and
// below), clipped to it.
void drawTextBlockCentered(CDC* dc, const CRect& r, bool wordBreak, const QString& text);
void drawTextBlockCentered(CDC* dc, int left, int top, int right, int bottom, bool wordBreak,
                           const QString& text);
// The same block standing on the rectangle's bottom edge.
void drawTextBlockBottom(CDC* dc, const CRect& r, bool wordBreak, const QString& text);
// Glyphs of a music font filled with their baseline's left end at the
// point. Their strokes overlap (a sharp's bars, a clef's loops) and their
// stems are thinner than a pixel at staff sizes: filled by winding and
// with antialiasing, or a flat loses its stem and looks like a rest.
void fillMusicGlyphs(QPainter& dc, QPointF at, const QFont& font, const QString& glyphs, const QColor& colour);
