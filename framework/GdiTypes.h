#pragma once
#include <cstdint>

// Colours and rectangles as the drawing code of the program states them.

// 0x00BBGGRR: red in the low byte.
using COLORREF = uint32_t;

constexpr COLORREF RGB(int r, int g, int b) {
  return static_cast<COLORREF>((r & 0xFF) | ((g & 0xFF) << 8) | ((b & 0xFF) << 16));
}
constexpr int GetRValue(COLORREF c) { return static_cast<int>(c & 0xFF); }
constexpr int GetGValue(COLORREF c) { return static_cast<int>((c >> 8) & 0xFF); }
constexpr int GetBValue(COLORREF c) { return static_cast<int>((c >> 16) & 0xFF); }

// "No colour": leaves a colour unchanged where an interface takes one.
constexpr COLORREF CLR_NONE = 0xFFFFFFFF;

// A rectangle whose right and bottom edges lie outside it.
struct CRect {
  int left = 0, top = 0, right = 0, bottom = 0;

  constexpr CRect() = default;
  constexpr CRect(int l, int t, int r, int b) : left(l), top(t), right(r), bottom(b) {}
  constexpr int width() const { return right - left; }
  constexpr int height() const { return bottom - top; }
  constexpr bool isEmpty() const { return right <= left || bottom <= top; }
  // Left and top inclusive, right and bottom exclusive.
  constexpr bool contains(int x, int y) const {
    return x >= left && x < right && y >= top && y < bottom;
  }
  constexpr bool operator==(const CRect&) const = default;
};
using RECT = CRect;

// Offsets r so that its top-left corner is (x, y).
void moveRectTo(CRect* r, int x, int y);
// Sets r with right raised to left and bottom raised to top when smaller:
// an inverted rectangle becomes empty, it is not swapped.
void setRectNormalized(CRect* r, int left, int top, int right, int bottom);
void clampRectEmpty(CRect* r);
int getRectArea(const CRect* r);
// a lies completely inside b; edges may touch.
bool rectInsideRect(const CRect* a, const CRect* b);
// f clamped to [0, 1]; f = 1 gives a, f = 0 gives b.
COLORREF blendColors(double f, COLORREF a, COLORREF b);
