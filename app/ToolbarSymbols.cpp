// The toolbar symbols, drawn pixel by pixel on 16 x 15 images: a small set
// of pictograms, some with a coloured variant, a tiny letter or a range mark.
#include "app/FrameToolbars.h"

#include "framework/ui/CoolBar.h"

#include <QPainter>
#include <QPainterPath>

#include <array>
#include <cmath>
#include <map>

namespace {

// The shared palette is fully opaque, so what is drawn with it survives in the disabled symbols,
// where makeToolbarStrip drops translucent pixels. White is paint here, not background: it covers
// what was drawn before.
const QColor ink(0, 0, 0), white(255, 255, 255), grey(128, 128, 128), light(192, 192, 192),
    blue(0, 64, 192), darkBlue(0, 0, 128), green(0, 150, 0), red(208, 0, 0), yellow(255, 220, 0),
    orange(240, 140, 0), violet(140, 0, 170), cyan(0, 160, 200), brown(150, 90, 30);

// 3 x 5 letters and digits, rows top down, bit 2 the left column.
const std::map<char, std::array<int, 5>>& tinyFont() {
  // Built once at the first call. Not every capital has an entry (J, U, Y and Z have none), and
  // letter() draws nothing for a missing character, so a new badge may need a new entry here.
  static const std::map<char, std::array<int, 5>> f = {
      {'0', {7, 5, 5, 5, 7}}, {'1', {2, 6, 2, 2, 7}}, {'2', {7, 1, 7, 4, 7}},
      {'3', {7, 1, 3, 1, 7}}, {'4', {5, 5, 7, 1, 1}}, {'5', {7, 4, 7, 1, 7}},
      {'6', {7, 4, 7, 5, 7}}, {'7', {7, 1, 1, 2, 2}}, {'8', {7, 5, 7, 5, 7}},
      {'9', {7, 5, 7, 1, 7}}, {'A', {2, 5, 7, 5, 5}}, {'B', {6, 5, 6, 5, 6}},
      {'C', {7, 4, 4, 4, 7}}, {'D', {6, 5, 5, 5, 6}}, {'E', {7, 4, 6, 4, 7}},
      {'F', {7, 4, 6, 4, 4}}, {'G', {7, 4, 5, 5, 7}}, {'H', {5, 5, 7, 5, 5}}, {'I', {7, 2, 2, 2, 7}},
      {'K', {5, 5, 6, 5, 5}}, {'L', {4, 4, 4, 4, 7}}, {'M', {5, 7, 7, 5, 5}},
      {'N', {6, 5, 5, 5, 5}}, {'O', {7, 5, 5, 5, 7}}, {'P', {7, 5, 7, 4, 4}},
      {'Q', {7, 5, 5, 7, 1}}, {'R', {6, 5, 6, 5, 5}}, {'S', {7, 4, 7, 1, 7}},
      {'T', {7, 2, 2, 2, 2}}, {'V', {5, 5, 5, 5, 2}}, {'W', {5, 5, 7, 7, 5}},
      {'X', {5, 5, 2, 5, 5}}, {'+', {0, 2, 7, 2, 0}}, {'-', {0, 0, 7, 0, 0}}};
  return f;
}

// Draws on an image it only refers to, so the image must outlive it. All shapes end up in px,
// which clips and replaces; coordinates are inclusive at both ends, and what is drawn later covers
// what was drawn earlier.
class Pen {
 public:
  explicit Pen(QImage& img) : m_img(img) {}
  // Points outside the image are dropped, and the symbols rely on it: a gear centred at 11, 10
  // reaches column 16 and row 15 of a 16 x 15 image. The pixel is replaced together with its
  // alpha, not blended, so a transparent colour erases.
  void px(int x, int y, const QColor& c) {
    if (x >= 0 && y >= 0 && x < m_img.width() && y < m_img.height()) m_img.setPixelColor(x, y, c);
  }
  // Both ends are drawn, so x0 == x1 gives one pixel and x0 > x1 gives nothing; vline and fill
  // behave the same way.
  void hline(int x0, int x1, int y, const QColor& c) {
    for (int x = x0; x <= x1; ++x) px(x, y, c);
  }
  void vline(int x, int y0, int y1, const QColor& c) {
    for (int y = y0; y <= y1; ++y) px(x, y, c);
  }
  void fill(int x0, int y0, int x1, int y1, const QColor& c) {
    for (int y = y0; y <= y1; ++y) hline(x0, x1, y, c);
  }
  void frame(int x0, int y0, int x1, int y1, const QColor& c) {
    hline(x0, x1, y0, c);
    hline(x0, x1, y1, c);
    vline(x0, y0, y1, c);
    vline(x1, y0, y1, c);
  }
  void box(int x0, int y0, int x1, int y1, const QColor& border, const QColor& inside) {
    // The inside is filled over the full area first and the border drawn on top; in the other
    // order the fill would wipe out the border.
    fill(x0, y0, x1, y1, inside);
    frame(x0, y0, x1, y1, border);
  }
  // Bresenham, both ends included.
  void line(int x0, int y0, int x1, int y1, const QColor& c) {
    const int dx = std::abs(x1 - x0), dy = -std::abs(y1 - y0);
    const int sx = x0 < x1 ? 1 : -1, sy = y0 < y1 ? 1 : -1;
    // dy is kept negative, so err holds the balance of both directions and one pass may step in x,
    // in y or in both. From 0,0 to 2,1 the error starts at 1 and the pixels are 0,0, then 1,1,
    // then 2,1.
    int err = dx + dy;
    for (;;) {
      px(x0, y0, c);
      if (x0 == x1 && y0 == y1) break;
      const int e2 = 2 * err;
      if (e2 >= dy) { err += dy; x0 += sx; }
      if (e2 <= dx) { err += dx; y0 += sy; }
    }
  }
  void letter(char ch, int x, int y, const QColor& c) {
    const auto it = tinyFont().find(ch);
    if (it == tinyFont().end()) return;
    // The mask 4 >> k tests bits 4, 2 and 1 for columns 0, 1 and 2, so a row value of 6 sets the
    // left two pixels. Unset bits leave the ground as it is.
    for (int r = 0; r < 5; ++r)
      for (int k = 0; k < 3; ++k)
        if (it->second[static_cast<size_t>(r)] & (4 >> k)) px(x + k, y + r, c);
  }
  // A letter on a white plate in the lower right corner.
  void badge(char ch, const QColor& c) {
    // The plate covers columns 11 to 15 and rows 8 to 14, which leaves a margin of one pixel
    // around the 3 x 5 letter. It erases what lies there, so a badge is drawn after the pictogram
    // it belongs to.
    fill(11, 8, 15, 14, white);
    letter(ch, 12, 9, c);
  }
  void triangleRight(int x, int y, int h, const QColor& c) {  // apex right, height 2h+1
    // Each column is one pixel shorter at both ends than the one before. With h = 5 and y = 2 the
    // first column spans rows 2 to 12 and the last is the single pixel in row 7; h = 0 gives one
    // pixel.
    for (int k = 0; k <= h; ++k) vline(x + k, y + k, y + 2 * h - k, c);
  }

 private:
  QImage& m_img;
};

void page(Pen& p, const QColor& inside = white) {
  p.box(2, 0, 12, 14, ink, inside);
  // Cuts the upper right corner out of the finished box by painting it transparent, which works
  // because px replaces the alpha. The diagonal and the two inner edges drawn next form the folded
  // corner, so they must come after the cut.
  p.fill(10, 0, 12, 2, QColor(0, 0, 0, 0));
  p.line(9, 0, 12, 3, ink);
  p.vline(9, 0, 3, ink);
  p.hline(9, 12, 3, ink);
}
// Draws a sine with a period of 8 pixels that starts on yMid at x0 and swings at most amp rows to
// either side.
void wave(Pen& p, int x0, int x1, int yMid, int amp, const QColor& c) {
  int prevY = yMid;
  for (int x = x0; x <= x1; ++x) {
    const double phase = (x - x0) * 6.2832 / 8.0;
    // Rows count downwards, hence the minus for a wave that rises first. With yMid 8 and amp 3 the
    // first three columns lie in rows 8, 6 and 5.
    const int y = yMid - static_cast<int>(std::lround(amp * std::sin(phase)));
    // Joining each point to the previous one closes the gaps where the curve is steep. The first
    // column has no predecessor and draws a single pixel.
    p.line(x == x0 ? x : x - 1, x == x0 ? y : prevY, x, y, c);
    prevY = y;
  }
}
void spectrumBars(Pen& p, int x0, int y1) {
  const int h[] = {3, 7, 5, 10, 4, 8, 2};
  const QColor cs[] = {blue, cyan, green, yellow, orange, red, violet};
  // The bars stand in every second column, so the group spans x0 to x0 + 12, and a bar has h + 1
  // rows because both ends count. Callers may place it partly outside: with y1 = 6 the bar of
  // height 10 would start in row -4 and loses its top.
  for (int i = 0; i < 7; ++i) p.vline(x0 + 2 * i, y1 - h[i], y1, cs[i]);
}
void drawFolder(Pen& p) {
  p.box(0, 4, 13, 13, ink, yellow);
  p.box(1, 2, 6, 4, ink, yellow);
  p.line(4, 8, 15, 8, ink);
  p.line(15, 8, 13, 13, ink);
}
void disk(Pen& p) {
  p.box(1, 1, 14, 14, ink, darkBlue);
  p.box(4, 1, 11, 6, ink, white);
  p.fill(9, 2, 10, 5, darkBlue);
  p.box(3, 9, 12, 14, ink, light);
}
// The tip is the single pixel at x1, behind it come columns of three and five pixels, so the head
// needs two free rows above and below y. arrowDown is the same shape turned.
void arrowRight(Pen& p, int x0, int x1, int y, const QColor& c) {
  p.hline(x0, x1 - 1, y, c);
  p.vline(x1 - 2, y - 2, y + 2, c);
  p.vline(x1 - 1, y - 1, y + 1, c);
  p.px(x1, y, c);
}
void arrowDown(Pen& p, int x, int y0, int y1, const QColor& c) {
  p.vline(x, y0, y1 - 1, c);
  p.hline(x - 2, x + 2, y1 - 2, c);
  p.hline(x - 1, x + 1, y1 - 1, c);
  p.px(x, y1, c);
}
void rangeMark(Pen& p) {  // "[ ]" at the bottom: the command works on the marked range
  p.vline(0, 11, 14, red);
  p.px(1, 11, red);
  p.px(1, 14, red);
  p.vline(6, 11, 14, red);
  p.px(5, 11, red);
  p.px(5, 14, red);
}
void scissors(Pen& p) {
  p.line(4, 0, 9, 9, ink);
  p.line(11, 0, 6, 9, ink);
  p.frame(3, 9, 6, 13, red);
  p.frame(9, 9, 12, 13, red);
}
void twoPages(Pen& p) {
  p.box(1, 0, 9, 10, ink, white);
  p.box(6, 4, 14, 14, ink, white);
  for (int y = 7; y <= 12; y += 2) p.hline(8, 12, y, blue);
}
void clipboard(Pen& p) {
  p.box(1, 1, 11, 14, ink, brown);
  p.box(4, 0, 8, 2, ink, light);
  p.box(6, 5, 14, 14, ink, white);
  for (int y = 8; y <= 12; y += 2) p.hline(8, 12, y, blue);
}
void cross(Pen& p, const QColor& c) {
  // Each stroke is two pixels wide. In row 3 + k one runs right from column 3 and the other left
  // from column 12; they meet in columns 7 and 8 when k is 4.
  for (int k = 0; k < 9; ++k) {
    p.px(3 + k, 3 + k, c);
    p.px(4 + k, 3 + k, c);
    p.px(11 - k, 3 + k, c);
    p.px(12 - k, 3 + k, c);
  }
}
void undoArrow(Pen& p) {
  p.hline(5, 10, 4, blue);
  p.px(11, 5, blue);
  p.px(12, 6, blue);
  p.vline(13, 7, 9, blue);
  p.px(12, 10, blue);
  p.px(11, 11, blue);
  p.hline(6, 10, 12, blue);
  p.triangleRight(1, 1, 0, blue);
  for (int k = 0; k < 4; ++k) p.vline(5 - k, 4 - k, 4 + k, blue);
}
void keyboard(Pen& p) {
  p.box(0, 2, 15, 13, ink, white);
  for (int x = 3; x < 15; x += 3) p.vline(x, 2, 13, ink);
  // Each black key lies across a divider between two white keys, at columns 3, 6 and 12. The
  // divider at column 9 stays bare, which gives the uneven spacing of a real keyboard.
  for (int x : {2, 5, 11}) p.fill(x, 2, x + 1, 8, ink);
}
void staff(Pen& p) {
  for (int y = 3; y <= 11; y += 2) p.hline(0, 15, y, grey);
  p.fill(5, 8, 7, 9, ink);
  p.vline(8, 2, 9, ink);
  p.px(9, 3, ink);
  p.px(10, 4, ink);
}
void note(Pen& p, int x, int y, const QColor& c) {
  p.fill(x, y + 7, x + 2, y + 8, c);
  p.px(x + 3, y + 7, c);
  p.vline(x + 3, y, y + 7, c);
  p.px(x + 4, y + 1, c);
  p.px(x + 5, y + 2, c);
}
void windows(Pen& p) {
  p.box(0, 0, 15, 14, ink, white);
  p.fill(1, 1, 14, 2, darkBlue);
  p.vline(10, 3, 13, ink);
  p.hline(1, 9, 10, ink);
}
void speaker(Pen& p, const QColor& c) {
  p.fill(1, 5, 3, 9, c);
  // The cone starts with the height of the body, rows 5 to 9, and grows by one row at each end per
  // column, up to rows 2 to 12.
  for (int k = 0; k < 4; ++k) p.vline(4 + k, 5 - k, 9 + k, c);
  p.vline(10, 5, 9, grey);
  p.vline(12, 3, 11, grey);
}
void funnel(Pen& p, const QColor& c) {
  // Every row loses one pixel on each side, from 16 pixels in row 1 to 4 in row 7, where the stem
  // takes over with the same width. The ink line drawn last replaces the widest row as the rim.
  for (int y = 0; y < 7; ++y) p.hline(y, 15 - y, y + 1, c);
  p.fill(6, 8, 9, 14, c);
  p.hline(0, 15, 1, ink);
}
void playTriangle(Pen& p, int x, const QColor& c) { p.triangleRight(x, 2, 5, c); }
// Two boxes, the second one pixel further in, give a border two pixels thick. The inside keeps
// alpha 70 although it is filled twice, because px replaces instead of blending; in the disabled
// symbol only the border remains.
void colouredBox(Pen& p, const QColor& c) {
  p.box(1, 2, 14, 12, c, QColor(c.red(), c.green(), c.blue(), 70));
  p.box(2, 3, 13, 11, c, QColor(c.red(), c.green(), c.blue(), 70));
}
void barLine(Pen& p, int x, const QColor& c) {
  p.vline(x, 0, 14, c);
  p.vline(x + 1, 0, 14, c);
}
void gear(Pen& p, int cx, int cy, const QColor& c) {
  // A 7 x 7 body and two crossing bars, 3 wide and 11 long, whose ends are the teeth. The hub is
  // opaque white, so nothing shows through it.
  p.fill(cx - 3, cy - 3, cx + 3, cy + 3, c);
  p.fill(cx - 1, cy - 5, cx + 1, cy + 5, c);
  p.fill(cx - 5, cy - 1, cx + 5, cy + 1, c);
  p.fill(cx - 1, cy - 1, cx + 1, cy + 1, white);
}
void carpet(Pen& p) {
  const QColor cs[] = {darkBlue, blue, cyan, green, yellow, orange, red};
  // Cells of 2 x 2 pixels. The colour index goes back by one per cell to the right and on by three
  // per cell down, modulo 7, so cells that share an edge always differ: 1,1 gives index 1 (blue),
  // 3,1 gives 0 and 1,3 gives 4.
  for (int y = 1; y < 14; y += 2)
    for (int x = 1; x < 15; x += 2) p.fill(x, y, x + 1, y + 1, cs[(x * 3 + y * 5) % 7]);
}
void tones(Pen& p, const QColor& c) {
  p.fill(1, 10, 7, 11, c);
  p.fill(5, 6, 12, 7, c);
  p.fill(9, 2, 14, 3, c);
}

// Maps a command id to its picture. Within a case the order is part of the picture: plates,
// crosses, slashes and range marks come last because they cover what is below. An id without a
// case gets the plain box of the default branch, so no command is left with an empty image.
void drawSymbol(Pen& p, unsigned id) {
  switch (id) {
    case 40001: page(p); p.badge('A', red); note(p, 4, 3, blue); return;
    case 40002: page(p); wave(p, 3, 11, 8, 3, blue); return;
    case 57601: drawFolder(p); return;
    case 57603: disk(p); return;
    // The disk of 57603 with its upper right corner painted white first, so that the red stroke
    // stands out from the dark blue.
    case 57604: disk(p); p.fill(11, 0, 15, 4, white); p.line(11, 4, 15, 0, red); return;
    case 40003: wave(p, 0, 9, 7, 4, blue); arrowRight(p, 8, 15, 11, green); return;
    case 40004: page(p); p.letter('M', 4, 5, blue); p.letter('I', 8, 5, blue); return;
    case 40005: page(p); note(p, 5, 3, ink); return;
    // The two ids share one picture, read from top to bottom along the arrow; the second adds the
    // range mark. The next two groups follow the same pattern.
    case 40154: case 40155:
      wave(p, 0, 7, 4, 3, blue); arrowDown(p, 11, 0, 6, green); spectrumBars(p, 3, 14);
      if (id == 40155) rangeMark(p);
      return;
    case 40158: case 40159:
      spectrumBars(p, 1, 6); arrowDown(p, 14, 0, 7, green); wave(p, 2, 15, 11, 3, blue);
      if (id == 40159) rangeMark(p);
      return;
    case 40160: case 40161:
      tones(p, violet); arrowDown(p, 14, 5, 10, green); wave(p, 0, 11, 12, 2, blue);
      if (id == 40161) rangeMark(p);
      return;
    case 57643: undoArrow(p); return;
    // The ids of the wave and spectrum views, three apart as in CRahmen::clipboardCommand, share
    // their pictures. A clipboard button therefore looks the same whichever of the two commands it
    // carries.
    case 40006: case 40009: scissors(p); return;
    case 40007: case 40010: twoPages(p); return;
    case 40008: case 40011: clipboard(p); return;
    case 40012: tones(p, violet); cross(p, red); return;
    case 40013:
      p.vline(3, 0, 12, ink); p.hline(3, 15, 12, ink); p.vline(12, 3, 14, ink);
      p.hline(0, 12, 3, ink); p.fill(4, 4, 11, 11, cyan);
      return;
    case 40014: p.frame(1, 2, 14, 12, blue); p.fill(2, 3, 13, 11, QColor(170, 200, 255)); rangeMark(p); return;
    case 57642:
      for (int x = 0; x < 16; x += 2) { p.px(x, 1, ink); p.px(x, 13, ink); }
      for (int y = 1; y < 14; y += 2) { p.px(0, y, ink); p.px(15, y, ink); }
      p.fill(3, 4, 12, 10, QColor(170, 200, 255));
      return;
    case 40127: tones(p, red); rangeMark(p); return;
    case 40128: tones(p, green); p.badge('V', ink); return;
    case 40017: spectrumBars(p, 1, 14); return;
    case 40018: keyboard(p); return;
    case 40019: staff(p); return;
    case 40036: windows(p); return;
    case 40016: p.box(1, 1, 14, 13, ink, QColor(255, 250, 200)); p.letter('A', 3, 4, red); p.letter('S', 8, 4, red); return;
    case 40025: spectrumBars(p, 1, 14); p.badge('+', red); return;
    case 40026: spectrumBars(p, 1, 14); tones(p, red); return;
    // The white strip is painted over the left three columns and then ruled every third row, as a
    // scale beside the bars.
    case 40027: spectrumBars(p, 4, 14); p.fill(0, 0, 2, 14, white); for (int y = 2; y < 15; y += 3) p.hline(0, 2, y, ink); return;
    case 40037: colouredBox(p, blue); p.badge('E', ink); return;
    case 40038: for (int y = 2; y < 15; y += 4) p.hline(0, 15, y, red); tones(p, blue); return;
    case 40039: p.line(0, 12, 5, 5, green); p.line(5, 5, 10, 9, green); p.line(10, 9, 15, 2, green); p.hline(0, 15, 14, grey); return;
    case 40040: for (int x : {2, 8, 14}) p.vline(x, 0, 14, ink); for (int x : {4, 6, 10, 12}) p.vline(x, 10, 14, grey); return;
    case 40047: case 40048: speaker(p, ink); p.line(9, 13, 15, 1, red); return;
    case 40049: wave(p, 0, 8, 4, 3, blue); wave(p, 0, 8, 11, 3, red); p.line(9, 4, 15, 7, ink); p.line(9, 11, 15, 7, ink); return;
    case 40050: p.hline(0, 15, 7, blue); p.badge('0', red); return;
    case 40051: p.hline(0, 15, 11, grey); wave(p, 0, 15, 5, 3, blue); arrowDown(p, 13, 9, 14, red); return;
    case 40052: wave(p, 0, 15, 7, 5, blue); p.badge('+', red); return;
    case 40053: {
      const int ys[] = {7, 3, 10, 5, 12, 2, 9, 6, 11, 4, 8, 13, 3, 9, 6, 10};
      // Joins neighbouring heights, hence the start at 1. The table holds one height for each of
      // the 16 columns, so a wider symbol would need a longer table.
      for (int x = 1; x < 16; ++x) p.line(x - 1, ys[x - 1], x, ys[x], grey);
      return;
    }
    case 40066: case 40067: p.box(1, 1, 14, 13, ink, white); p.letter('I', 6, 4, blue); p.px(7, 2, blue); return;
    case 40054: tones(p, blue); p.hline(0, 15, 13, ink); p.px(1, 12, ink); p.px(1, 14, ink); p.px(14, 12, ink); p.px(14, 14, ink); return;
    case 40056: tones(p, blue); p.vline(14, 0, 14, ink); p.hline(13, 15, 1, ink); p.hline(13, 15, 13, ink); rangeMark(p); return;
    case 40057: p.vline(5, 0, 8, grey); p.vline(10, 0, 8, grey); p.hline(5, 10, 9, grey); p.vline(7, 9, 14, ink); p.vline(8, 9, 14, ink); rangeMark(p); return;
    case 40058: p.vline(5, 1, 13, ink); p.vline(9, 0, 12, ink); p.hline(3, 11, 5, ink); p.hline(3, 11, 9, ink); rangeMark(p); return;
    case 40059: carpet(p); return;
    case 40060: tones(p, blue); p.badge('1', red); return;
    case 40062: tones(p, blue); note(p, 9, 2, red); return;
    case 40061: tones(p, green); p.badge('V', red); return;
    case 40063: carpet(p); cross(p, white); return;
    case 40064: p.hline(0, 15, 3, red); p.hline(0, 15, 7, green); p.hline(0, 15, 11, blue); return;
    case 40065: staff(p); p.badge('N', red); return;
    case 40106: case 40107: case 40110: case 40111: case 40112: case 40113: case 40114:
    case 40115: case 40116: case 40118: case 40120: {
      static const std::map<unsigned, char> letters = {
          {40106, 'S'}, {40107, 'E'}, {40110, 'V'}, {40111, 'G'}, {40112, 'H'}, {40113, 'P'},
          {40114, 'A'}, {40115, 'M'}, {40116, 'O'}, {40118, 'B'}, {40120, 'T'}};
      // The funnel is green for 40118 and 40120 and blue for the other ids of this group.
      funnel(p, id >= 40118 ? green : blue);
      // at() throws for an id that is missing from the map, so a case label added above needs its
      // letter in the map as well.
      p.badge(letters.at(id), red);
      return;
    }
    case 40071: p.box(4, 2, 11, 13, ink, white); p.hline(4, 11, 6, ink); p.vline(7, 2, 6, ink); p.line(8, 0, 10, 2, ink); return;
    case 40072: p.vline(2, 2, 12, ink); p.vline(3, 2, 12, ink); playTriangle(p, 5, green); return;
    case 40073: p.vline(2, 0, 14, red); playTriangle(p, 5, green); return;
    case 40074:
      playTriangle(p, 4, green); p.hline(1, 14, 14, blue); p.vline(1, 12, 14, blue); p.vline(14, 12, 14, blue);
      return;
    case 40075: p.fill(3, 2, 6, 12, blue); p.fill(9, 2, 12, 12, blue); return;
    case 40076: p.fill(3, 2, 12, 12, red); return;
    // Starting at column 9, only the bars in columns 9, 11, 13 and 15 fit; the other three fall
    // outside and are clipped.
    case 40077: speaker(p, ink); spectrumBars(p, 9, 14); return;
    case 40078: speaker(p, ink); p.badge('W', blue); return;
    case 40079: speaker(p, ink); p.badge('M', violet); return;
    case 40080: speaker(p, ink); p.badge('+', violet); return;
    case 40081: speaker(p, ink); p.badge('K', violet); return;
    case 40088:
      p.line(3, 14, 6, 0, brown); p.line(12, 14, 9, 0, brown); p.hline(6, 9, 0, brown);
      p.hline(3, 12, 14, brown); p.line(7, 11, 12, 2, ink);
      return;
    case 40090: p.box(1, 1, 14, 13, ink, white); p.vline(8, 1, 13, red); p.vline(9, 1, 13, red); return;
    case 40093: colouredBox(p, blue); return;
    case 40094: colouredBox(p, green); return;
    case 40095: colouredBox(p, orange); p.hline(3, 12, 7, orange); return;
    case 40096: colouredBox(p, violet); p.vline(7, 4, 10, violet); p.hline(6, 8, 5, violet); return;
    case 40097: colouredBox(p, red); p.vline(5, 4, 10, red); p.vline(10, 4, 10, red); return;
    case 40098: colouredBox(p, grey); gear(p, 10, 9, ink); return;
    case 40099: p.box(0, 0, 9, 8, blue, white); p.box(5, 5, 15, 14, blue, QColor(170, 200, 255)); return;
    case 40102: colouredBox(p, blue); cross(p, red); return;
    case 40121: barLine(p, 7, blue); p.badge('+', red); return;
    case 40122: barLine(p, 3, blue); barLine(p, 11, blue); p.line(5, 13, 10, 2, brown); p.fill(9, 1, 11, 3, brown); rangeMark(p); return;
    case 40123: barLine(p, 3, blue); gear(p, 10, 8, ink); return;
    case 40124: barLine(p, 7, blue); cross(p, red); return;
    case 40125: barLine(p, 3, blue); barLine(p, 10, blue); cross(p, red); rangeMark(p); return;
    case 40126: barLine(p, 3, blue); barLine(p, 10, blue); p.badge('A', red); return;
    case 40162: speaker(p, ink); gear(p, 11, 10, blue); return;
    case 40163: spectrumBars(p, 0, 14); gear(p, 11, 10, blue); return;
    case 40166: gear(p, 7, 7, blue); return;
    case 40164: wave(p, 0, 15, 4, 3, brown); note(p, 4, 5, ink); return;
    case 40168: for (int k = 0; k < 6; ++k) p.vline(1 + 3 * k, 2 + 2 * k, 14, k ? blue : red); return;
    // The hidden toolbar's symbols, seen in the menus only.
    case 57665: p.box(2, 0, 11, 14, ink, brown); p.px(9, 7, yellow); arrowRight(p, 8, 15, 11, red); return;
    case 40015: p.box(0, 1, 7, 5, ink, light); p.box(8, 1, 15, 5, ink, light); p.box(0, 7, 11, 11, ink, light); p.badge('A', red); return;
    case 40176: p.box(1, 0, 13, 14, ink, blue); p.fill(3, 2, 11, 12, white); p.letter('H', 5, 5, blue); return;
    case 40177: case 40178: case 40179:
      p.box(1, 0, 13, 14, ink, green); p.fill(3, 2, 11, 12, white);
      // Turns the offset into a digit, so 40179 shows 3. This needs the three ids to stay
      // consecutive.
      p.letter(static_cast<char>('1' + (id - 40177)), 6, 5, green);
      return;
    case 40180: speaker(p, ink); note(p, 10, 3, blue); return;
    case 40181: p.box(0, 2, 15, 12, ink, ink); playTriangle(p, 5, white); return;
    case 40182: p.box(0, 0, 9, 14, ink, white); p.box(10, 0, 15, 14, ink, QColor(255, 250, 200)); return;
    case 40131: tones(p, violet); speaker(p, ink); return;
    case 40139: staff(p); return;
    case 40140: wave(p, 0, 15, 7, 5, green); return;
    case 40141: p.line(0, 12, 15, 2, blue); p.line(0, 13, 15, 3, blue); return;
    case 40142: wave(p, 0, 15, 4, 2, green); wave(p, 0, 15, 11, 2, green); return;
    case 40143: wave(p, 0, 15, 7, 4, green); cross(p, red); return;
    case 40145: wave(p, 0, 15, 7, 4, green); gear(p, 11, 10, blue); return;
    case 40146: tones(p, violet); p.vline(8, 0, 14, red); return;
    case 40148: p.fill(1, 7, 14, 8, violet); p.badge('+', red); return;
    case 40149: tones(p, violet); p.badge('2', red); return;
    case 40151: tones(p, violet); cross(p, red); return;
    default:
      // Any other command: a neutral button face with a dot.
      p.box(3, 3, 12, 11, grey, light);
      return;
  }
}

}  // namespace

QImage makeCommandSymbol(unsigned id) {
  QImage img(CCoolBar::symbolWidth, CCoolBar::symbolHeight, QImage::Format_ARGB32);
  // The memory of a new QImage is not initialised, and the pictures leave most of their ground
  // untouched, so it has to be cleared before drawing.
  img.fill(Qt::transparent);
  Pen p(img);
  drawSymbol(p, id);
  return img;
}

// Builds one image for a whole toolbar: the normal symbols in the upper row and their disabled
// forms directly below. A symbol's place is its index among the buttons with a non-zero id;
// entries with id 0 take no room, so whoever cuts the strip up has to count the same way.
QImage makeToolbarStrip(int toolbar) {
  std::vector<unsigned> ids;
  for (const ToolbarButton& b : toolbarButtons(toolbar))
    if (b.id) ids.push_back(b.id);
  const int w = CCoolBar::symbolWidth, h = CCoolBar::symbolHeight;
  // At least one symbol wide, since a width of 0 would give a null image that cannot be painted
  // on. Three ids make a strip of 48 x 30 pixels.
  QImage strip(std::max<int>(1, static_cast<int>(ids.size())) * w, 2 * h, QImage::Format_ARGB32);
  strip.fill(Qt::transparent);
  QPainter painter(&strip);
  for (size_t i = 0; i < ids.size(); ++i) {
    const QImage symbol = makeCommandSymbol(ids[i]);
    painter.drawImage(static_cast<int>(i) * w, 0, symbol);
    // Translucent fills are no ink of the disabled symbol.
    QImage outline = symbol;
    // Afterwards each pixel is either opaque or fully transparent. A coloured box, for example,
    // loses its inside with alpha 70 and enters the embossing as a bare border.
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x)
        if (qAlpha(outline.pixel(x, y)) < 255) outline.setPixel(x, y, 0);
    painter.drawImage(static_cast<int>(i) * w, h,
                      embossImage(outline, Qt::transparent, Qt::white, QColor(128, 128, 128)));
  }
  return strip;
}
