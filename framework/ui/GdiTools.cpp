/*
 * Gives QPainter the drawing conventions of Windows GDI: COLORREF colours, a 16-colour palette,
 * rectangles that exclude their right and bottom edges, and thin lines without their end pixel.
 * CDC adds a text colour, alignment and escapement to the painter; textOut uses all three,
 * drawTextColored only the colour. The selector classes remember one setting, change it and put it
 * back in restore(). Shapes and text use whatever pen, brush, font and colour are current, so
 * these must be selected before the call.
 */
#include "framework/ui/GdiTools.h"

#include "platform/FontNames.h"

#include <QFontMetrics>
#include <QPainterPath>
#include <QStringList>

#include <array>
#include <cstdlib>
#include <vector>

// A COLORREF holds red in its low byte, so 0x0000FF is pure red and 0xFF0000 pure blue, the
// reverse of the usual RRGGBB notation.
QColor toQColor(COLORREF c) { return QColor(GetRValue(c), GetGValue(c), GetBValue(c)); }

COLORREF fromQColor(const QColor& c) { return RGB(c.red(), c.green(), c.blue()); }

QRect toQRect(const CRect& r) { return QRect(r.left, r.top, r.width(), r.height()); }

CRect fromQRect(const QRect& r) {
  // QRect::right() is the last column inside, CRect's right the first one outside. For left 10 and
  // width 5 the former is 14, while the value needed here is 15.
  return CRect(r.left(), r.top(), r.left() + r.width(), r.top() + r.height());
}

const COLORREF paletteColors[16] = {
    0x000080, 0x008000, 0x008080, 0x800000, 0x800080, 0x808000, 0x0000FF, 0x00FF00,
    0x00FFFF, 0xFF0000, 0xFF00FF, 0xFFFF00, 0x000000, 0x808080, 0xC0C0C0, 0xFFFFFF,
};

const QPen& palettePen(short index) {
  // Built once at the first call, so the returned reference stays valid for later callers. The
  // index is not checked and must be 0 to 15.
  static const std::array<QPen, 16> pens = [] {
    std::array<QPen, 16> p;
    for (int i = 0; i < 16; ++i) p[i] = QPen(toQColor(paletteColors[i]), 1);
    return p;
  }();
  return pens[index];
}

const QBrush& paletteBrush(short index) {
  static const std::array<QBrush, 16> brushes = [] {
    std::array<QBrush, 16> b;
    for (int i = 0; i < 16; ++i) b[i] = QBrush(toQColor(paletteColors[i]));
    return b;
  }();
  return brushes[index];
}

const QPen& nullPen() {
  static const QPen pen(QBrush(Qt::black), 1, Qt::NoPen);
  return pen;
}

const QBrush& nullBrush() {
  static const QBrush brush(Qt::NoBrush);
  return brush;
}

namespace {
QPen colorPen(COLORREF color, int width) {
  return QPen(toQColor(color), width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
}

bool penDraws(const QPainter* dc) { return dc->pen().style() != Qt::NoPen; }
}  // namespace

// ---- CFont and CDC ----

void CFont::set(const QFont& font, int escapement) {
  m_font = font;
  m_escapement = escapement;
  m_created = true;
}

CDC::CDC() { initState(); }

CDC::CDC(QPaintDevice* device) : QPainter(device) { initState(); }

bool CDC::begin(QPaintDevice* device) {
  const bool ok = QPainter::begin(device);
  // QPainter::begin() resets the painter to its defaults, so the background settings can only be
  // applied after it.
  initState();
  return ok;
}

void CDC::initState() {
  m_textColor = Qt::black;
  // A painter without a device has no state to set; for a default-constructed CDC the background
  // settings wait until begin().
  if (isActive()) {
    setBackgroundMode(Qt::OpaqueMode);
    setBackground(QBrush(Qt::white));
  }
}

QSize CDC::getTextExtent(const QString& text) const {
  const QFontMetrics fm = fontMetrics();
  // The height is that of one line of the font, whatever the text holds.
  return QSize(fm.horizontalAdvance(text), fm.height());
}

void CDC::drawTextColored(const QRect& r, int flags, const QString& text) {
  // QPainter draws text with the pen, so the text colour takes the pen's place for this call and
  // the selected pen returns afterwards. The escapement is not applied here.
  const QPen pen = this->pen();
  setPen(m_textColor);
  drawText(r, flags, text);
  setPen(pen);
}

void CDC::textOut(int x, int y, const QString& text) {
  const QFontMetrics fm = fontMetrics();
  const int w = fm.horizontalAdvance(text);
  int left = 0;
  // In GDI's values TA_CENTER (6) contains the bit of TA_RIGHT (2), and TA_BASELINE (24) that of
  // TA_BOTTOM (8). The combined values therefore have to be compared whole and tested first; a
  // plain bit test would take right-aligned text for centred.
  if ((m_textAlign & TA_CENTER) == TA_CENTER)
    left = -w / 2;
  else if (m_textAlign & TA_RIGHT)
    left = -w;
  // Offset from y to the baseline. With top alignment y is the upper edge of the text, so the
  // baseline lies one ascent below it.
  int baseline = fm.ascent();
  if ((m_textAlign & TA_BASELINE) == TA_BASELINE)
    baseline = 0;
  else if (m_textAlign & TA_BOTTOM)
    baseline = -fm.descent();

  save();
  // Moving the origin to (x, y) first makes that point the centre of the rotation, and the offsets
  // above then apply along the rotated text.
  translate(x, y);
  // Escapement counts tenths of a degree counterclockwise, while rotate() turns clockwise on the
  // screen: 900 becomes rotate(-90), and the text runs upwards.
  if (m_escapement != 0) rotate(-m_escapement / 10.0);
  if (backgroundMode() == Qt::OpaqueMode)
    fillRect(QRect(left, baseline - fm.ascent(), w, fm.height()), background());
  setPen(m_textColor);
  drawText(QPoint(left, baseline), text);
  restore();
}

// ---- selectors ----

CPenSel::CPenSel(QPainter* dc, const QPen* pen) : m_dc(dc), m_previous(dc->pen()) {
  m_dc->setPen(*pen);
}
CPenSel::CPenSel(QPainter* dc, short index) : m_dc(dc) { initPalettePen(index); }
CPenSel::CPenSel(QPainter* dc, COLORREF color, int width) : m_dc(dc) { initColorPen(color, width); }

void CPenSel::initPalettePen(short index) {
  // The init functions save the current pen and then replace it. The set functions below only
  // replace it, so restore() returns to the pen from before the selection however often the pen
  // was changed. The other selectors work the same way.
  m_previous = m_dc->pen();
  m_dc->setPen(palettePen(index));
}
void CPenSel::initColorPen(COLORREF color, int width) {
  m_previous = m_dc->pen();
  m_dc->setPen(colorPen(color, width));
}
void CPenSel::setPalettePen(short index) { m_dc->setPen(palettePen(index)); }
void CPenSel::setColor(COLORREF color, int width) { m_dc->setPen(colorPen(color, width)); }
void CPenSel::restore() { m_dc->setPen(m_previous); }

CBrushSel::CBrushSel(QPainter* dc, const QBrush* brush) : m_dc(dc), m_previous(dc->brush()) {
  m_dc->setBrush(*brush);
}
CBrushSel::CBrushSel(QPainter* dc, short index) : m_dc(dc) { initPaletteBrush(index); }
CBrushSel::CBrushSel(QPainter* dc, COLORREF color) : m_dc(dc) { initColorBrush(color); }

void CBrushSel::initPaletteBrush(short index) {
  m_previous = m_dc->brush();
  m_dc->setBrush(paletteBrush(index));
}
void CBrushSel::initColorBrush(COLORREF color) {
  m_previous = m_dc->brush();
  m_dc->setBrush(QBrush(toQColor(color)));
}
void CBrushSel::setBrush(const QBrush* brush) { m_dc->setBrush(*brush); }
void CBrushSel::setPaletteBrush(short index) { m_dc->setBrush(paletteBrush(index)); }
void CBrushSel::setColor(COLORREF color) { m_dc->setBrush(QBrush(toQColor(color))); }
void CBrushSel::restore() { m_dc->setBrush(m_previous); }

CRop2Sel::CRop2Sel(QPainter* dc, QPainter::CompositionMode mode)
    : m_dc(dc), m_previous(dc->compositionMode()) {
  m_dc->setCompositionMode(mode);
}
void CRop2Sel::restore() { m_dc->setCompositionMode(m_previous); }

CBkModeSel::CBkModeSel(QPainter* dc, Qt::BGMode mode) : m_dc(dc) { initMode(mode); }
void CBkModeSel::initMode(Qt::BGMode mode) {
  m_previous = m_dc->backgroundMode();
  m_dc->setBackgroundMode(mode);
}
void CBkModeSel::setMode(Qt::BGMode mode) { m_dc->setBackgroundMode(mode); }
void CBkModeSel::restore() { m_dc->setBackgroundMode(m_previous); }

CBkColorSel::CBkColorSel(QPainter* dc, short index) : m_dc(dc) { initPaletteColor(index); }
void CBkColorSel::initPaletteColor(short index) {
  m_previous = m_dc->background();
  m_dc->setBackground(paletteBrush(index));
}
void CBkColorSel::setColor(COLORREF color) { m_dc->setBackground(QBrush(toQColor(color))); }
void CBkColorSel::restore() { m_dc->setBackground(m_previous); }

CFontSel::CFontSel(CDC* dc, const CFont* font) : m_dc(dc) { initFont(font); }
void CFontSel::initFont(const CFont* font) {
  m_previous = m_dc->font();
  // A QFont has no escapement, so it is saved, set and restored alongside the font; otherwise the
  // rotation would carry over to text in the next font.
  m_previousEscapement = m_dc->escapement();
  setFont(font);
}
void CFontSel::setFont(const CFont* font) {
  m_dc->setFont(font->font());
  m_dc->setEscapement(font->escapement());
}
void CFontSel::restore() {
  m_dc->setFont(m_previous);
  m_dc->setEscapement(m_previousEscapement);
}

CTextColorSel::CTextColorSel(CDC* dc, short index) : m_dc(dc) { initPaletteColor(index); }
CTextColorSel::CTextColorSel(CDC* dc, COLORREF color) : m_dc(dc) { initColor(color); }
void CTextColorSel::initPaletteColor(short index) { initColor(paletteColors[index]); }
void CTextColorSel::initColor(COLORREF color) {
  m_previous = m_dc->textColor();
  setColor(color);
}
void CTextColorSel::setPaletteColor(short index) { setColor(paletteColors[index]); }
void CTextColorSel::setColor(COLORREF color) { m_dc->setTextColor(toQColor(color)); }
void CTextColorSel::restore() { m_dc->setTextColor(m_previous); }

CTextAlignSel::CTextAlignSel(CDC* dc, unsigned flags) : m_dc(dc), m_previous(dc->textAlign()) {
  m_dc->setTextAlign(flags);
}
void CTextAlignSel::setAlign(unsigned flags) { m_dc->setTextAlign(flags); }
void CTextAlignSel::restore() { m_dc->setTextAlign(m_previous); }

// ---- shapes ----

void drawLine(QPainter* dc, int x1, int y1, int x2, int y2) {
  if (x1 == x2 && y1 == y2) return;
  // Only pens up to one pixel wide get the exact pixel treatment below; for wider ones Qt draws
  // the line up to and including its end point.
  if (dc->pen().widthF() > 1.0) {
    dc->drawLine(x1, y1, x2, y2);
    return;
  }
  const int dx = std::abs(x2 - x1), dy = std::abs(y2 - y1);
  const int sx = x2 > x1 ? 1 : x2 < x1 ? -1 : 0, sy = y2 > y1 ? 1 : y2 < y1 ? -1 : 0;
  if (dx == 0 || dy == 0) {
    // Stepping back one pixel leaves out the end point: (0,0) to (5,0) covers x 0 to 4. Joined
    // segments thus do not paint their shared pixel twice, which matters when a composition mode
    // combines with what is there.
    dc->drawLine(x1, y1, x2 - sx, y2 - sy);
    return;
  }
  // Diagonal: the line's pixels without the end point.
  std::vector<QPoint> pts;
  pts.reserve(static_cast<size_t>(std::max(dx, dy)));
  // Bresenham's algorithm: err tells whether the next step goes along x, y or both. From (0,0) to
  // (3,1) err starts at 2 and the pixels are (0,0), (1,0) and (2,1); the loop stops on reaching
  // (3,1) without adding it.
  int x = x1, y = y1, err = dx - dy;
  while (x != x2 || y != y2) {
    pts.emplace_back(x, y);
    const int e2 = 2 * err;
    if (e2 > -dy) {
      err -= dy;
      x += sx;
    }
    if (e2 < dx) {
      err += dx;
      y += sy;
    }
  }
  dc->drawPoints(pts.data(), static_cast<int>(pts.size()));
}

void drawLine(QPainter* dc, QPoint p1, QPoint p2) { drawLine(dc, p1.x(), p1.y(), p2.x(), p2.y()); }

namespace {
// Qt strokes a rectangle of width w over w + 1 pixels; the program's
// rectangles cover exactly their width, outline included.
template <typename Draw>
void drawShape(QPainter* dc, const CRect& r, Draw draw) {
  if (r.width() <= 0 || r.height() <= 0) return;
  // One pixel wide or high leaves no room for an outline around an inside, so the whole strip
  // takes the pen's colour. Without a visible pen nothing is drawn.
  if (r.width() == 1 || r.height() == 1) {
    if (penDraws(dc)) dc->fillRect(toQRect(r), dc->pen().color());
    return;
  }
  // With a one-pixel pen, a CRect from 0 to 10 becomes a QRect of width 9, whose outline covers
  // the ten pixels 0 to 9.
  draw(QRect(r.left, r.top, r.width() - 1, r.height() - 1));
}
}  // namespace

void drawRectangle(QPainter* dc, const CRect& r) {
  drawShape(dc, r, [dc](const QRect& q) { dc->drawRect(q); });
}

void drawEllipse(QPainter* dc, const CRect& r) {
  drawShape(dc, r, [dc](const QRect& q) { dc->drawEllipse(q); });
}

void drawCircle(QPainter* dc, int x, int y, int r) {
  // The extra 1 makes the box odd in size, so that (x, y) is its middle pixel: x = 10 and r = 3
  // give columns 7 to 13.
  drawEllipse(dc, CRect(x - r, y - r, x + r + 1, y + r + 1));
}

void drawRectOrPixel(QPainter* dc, const CRect& r) {
  // Unlike drawRectangle, a single pixel is painted in the pen's colour even when the pen's style
  // is Qt::NoPen.
  if (r.width() == 1 && r.height() == 1)
    dc->fillRect(QRect(r.left, r.top, 1, 1), dc->pen().color());
  else
    drawRectangle(dc, r);
}

// ---- fonts ----

namespace {
void installFontSubstitutes() {
  // The static initialiser makes this run once per process, as Qt keeps font substitutions
  // globally and would otherwise be given the same lists for each font created.
  static const bool done = [] {
    for (const auto& [face, substitutes] : textFontSubstitutes()) {
      QStringList list;
      for (const std::string& s : substitutes) list << QString::fromStdString(s);
      QFont::insertSubstitutions(QString::fromStdString(face), list);
    }
    return true;
  }();
  (void)done;
}
}  // namespace

bool createFont(CFont* font, const char* faceName, int height, int weight, bool italic,
                bool underline, int escapement) {
  installFontSubstitutes();
  QFont f;
  if (faceName && *faceName) f.setFamily(QString::fromUtf8(faceName));
  if (weight > 0) f.setWeight(static_cast<QFont::Weight>(std::clamp(weight, 100, 900)));
  else f.setWeight(QFont::Normal);
  f.setItalic(italic);
  f.setUnderline(underline);
  // A negative height sets the pixel size directly, a positive one is the limit for the whole line
  // height, and 0 keeps Qt's default size.
  if (height < 0) {
    f.setPixelSize(-height);
  } else if (height > 0) {
    // The line is usually higher than the pixel size, so the size shrinks until the line fits. If
    // a 20-pixel font measures 23, then 19 is tried next; the search ends at 1 even if that is
    // still too high.
    int px = height;
    f.setPixelSize(px);
    while (px > 1 && QFontMetrics(f).height() > height) f.setPixelSize(--px);
  }
  font->set(f, escapement);
  return true;
}

bool createFittingFont(CDC* dc, CFont* font, const CRect& r, const QString& text, int* usedHeight,
                       const char* faceName, int startHeight, int weight, bool italic,
                       bool underline, int escapement) {
  // Tries line heights downwards from startHeight one by one, so the first fit is the largest. On
  // failure the font of height 1 stays in place, and usedHeight matches the font left behind in
  // both cases.
  for (int h = std::max(startHeight, 1);; --h) {
    if (usedHeight) *usedHeight = h;
    createFont(font, faceName, h, weight, italic, underline, escapement);
    const QFontMetrics fm = dc && dc->device() ? QFontMetrics(font->font(), dc->device())
                                               : QFontMetrics(font->font());
    if (fm.horizontalAdvance(text) <= r.width() && fm.height() <= r.height()) return true;
    if (h == 1) return false;
    font->deleteObject();
  }
}

// ---- text ----

void drawTextCentered(CDC* dc, int left, int top, int right, int bottom, const QString& text) {
  const QRect r(left, top, right - left, bottom - top);
  dc->save();
  // The clip cuts off text that is too large for the rectangle; save() and restore() keep it from
  // affecting later drawing.
  dc->setClipRect(r, Qt::IntersectClip);
  dc->drawTextColored(r, Qt::AlignCenter | Qt::TextSingleLine, text);
  dc->restore();
}

void drawTextCentered(CDC* dc, const CRect& r, const QString& text) {
  drawTextCentered(dc, r.left, r.top, r.right, r.bottom, text);
}

void drawTextCenteredAt(CDC* dc, int x, int y, const QString& text) {
  // Centring in an empty rectangle centres the text on the point itself, and TextDontClip lets it
  // extend beyond that rectangle.
  dc->drawTextColored(QRect(x, y, 0, 0), Qt::AlignCenter | Qt::TextSingleLine | Qt::TextDontClip,
                      text);
}

void fillMusicGlyphs(QPainter& dc, QPointF at, const QFont& font, const QString& glyphs, const QColor& colour) {
  QPainterPath path;
  path.addText(at, font, glyphs);
  // Under the path's default odd-even rule, areas where glyph outlines overlap would become holes;
  // the winding rule fills them when the outlines run the same way.
  path.setFillRule(Qt::WindingFill);
  const bool smooth = dc.testRenderHint(QPainter::Antialiasing);
  dc.setRenderHint(QPainter::Antialiasing, true);
  dc.fillPath(path, colour);
  dc.setRenderHint(QPainter::Antialiasing, smooth);
}

namespace {
void drawTextBlock(CDC* dc, const CRect& r, bool wordBreak, const QString& text, bool atBottom) {
  const int wrap = wordBreak ? Qt::TextWordWrap : 0;
  const QRect given = toQRect(r);
  // Measures with the painter's current font and the same width and wrapping as the drawing below,
  // so both break the lines alike.
  const int h = dc->boundingRect(given, Qt::AlignHCenter | Qt::AlignTop | wrap, text).height();
  int top, bottom;
  if (atBottom) {
    bottom = r.bottom;
    top = bottom - h;
  } else {
    // For top 10, bottom 50 and a text height of 20 this gives m = 30, d = 10 and a block from 20
    // to 40. A height of 60 gives 0 to 60, and the clip then removes 10 pixels at each end;
    // bottom-aligned text loses only its top.
    const int m = (r.top + r.bottom) / 2, d = h / 2;
    top = m - d;
    bottom = m + d;
  }
  dc->save();
  dc->setClipRect(given, Qt::IntersectClip);
  dc->drawTextColored(QRect(r.left, top, r.width(), bottom - top),
                      Qt::AlignHCenter | Qt::AlignTop | Qt::TextDontClip | wrap, text);
  dc->restore();
}
}  // namespace

void drawTextBlockCentered(CDC* dc, const CRect& r, bool wordBreak, const QString& text) {
  drawTextBlock(dc, r, wordBreak, text, false);
}

void drawTextBlockCentered(CDC* dc, int left, int top, int right, int bottom, bool wordBreak,
                           const QString& text) {
  drawTextBlock(dc, CRect(left, top, right, bottom), wordBreak, text, false);
}

void drawTextBlockBottom(CDC* dc, const CRect& r, bool wordBreak, const QString& text) {
  drawTextBlock(dc, r, wordBreak, text, true);
}
