/*
 * Rectangle and colour arithmetic on the plain types of the header. The rectangle functions work
 * through pointers that must not be null.
 */
#include "framework/GdiTypes.h"

#include "framework/NumericHelpers.h"

#include <algorithm>

void moveRectTo(CRect* r, int x, int y) {
  const int w = r->width(), h = r->height();
  *r = CRect(x, y, x + w, y + h);
}

void setRectNormalized(CRect* r, int left, int top, int right, int bottom) {
  *r = CRect(left, top, std::max(right, left), std::max(bottom, top));
}

void clampRectEmpty(CRect* r) {
  r->right = std::max(r->right, r->left);
  r->bottom = std::max(r->bottom, r->top);
}

int getRectArea(const CRect* r) { return r->width() * r->height(); }

bool rectInsideRect(const CRect* a, const CRect* b) {
  return a->left >= b->left && a->top >= b->top && a->right <= b->right && a->bottom <= b->bottom;
}

// Channels are mixed and rounded separately: f = 0.25 with 200 and 100 gives 125. The clamp keeps
// each result within 0..255, so RGB masks nothing away.
COLORREF blendColors(double f, COLORREF a, COLORREF b) {
  f = std::clamp(f, 0.0, 1.0);
  auto mix = [f](int x, int y) { return roundToInt(x * f + y * (1.0 - f)); };
  return RGB(mix(GetRValue(a), GetRValue(b)), mix(GetGValue(a), GetGValue(b)),
             mix(GetBValue(a), GetBValue(b)));
}
