/*
 * Builds the marking line from one-pixel-wide vertical strips, which abut but must not overlap
 * within one shape, because a pixel painted twice in not-XOR mode reverts.
 */
#include "app/ButtonGlyph.h"

#include "framework/ui/GdiTools.h"

namespace {
// A vertical line from y0 to y1, the last pixel left out.
void vline(QPainter* dc, const QColor& c, int x, int y0, int y1) {
  if (y1 > y0) dc->fillRect(QRect(x, y0, 1, y1 - y0), c);
}
}  // namespace

void drawButtonGlyph(QPainter* dc, int x, int y1, int y2, bool highlighted, bool small, bool withMarks,
                     const std::vector<int>* marks) {
  const QColor c = highlighted ? toQColor(0x40FF) : toQColor(paletteColors[9]);
  const int n = small ? 4 : 8, w = small ? 6 : 10;
  const QPainter::CompositionMode before = dc->compositionMode();
  dc->setCompositionMode(R2_NOTXORPEN);
  vline(dc, c, x, y1, y2 + 1);
  // Starting at 1 leaves the centre column to the line itself; with n = 8 the strips beside it are
  // 7 pixels long, shrinking to 1.
  for (int k = 1; k < n; ++k) {
    vline(dc, c, x - k, y1, y1 + n - k);
    vline(dc, c, x + k, y1, y1 + n - k);
  }
  for (int k = 1; k < n; ++k) {
    vline(dc, c, x - k, y2 - n + k, y2);
    vline(dc, c, x + k, y2 - n + k, y2);
  }
  if (withMarks && w > 2) {
    // Integer halving: ends 10 and 21 give 15.
    const std::vector<int> middle{(y1 + y2) / 2};
    for (int y : marks ? *marks : middle)
      for (int j = 2; j < w; ++j) {
        vline(dc, c, x - j, y - w + j + 1, y + w - j);
        vline(dc, c, x + j, y - w + j + 1, y + w - j);
      }
  }
  dc->setCompositionMode(before);
}
