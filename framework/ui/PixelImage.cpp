/*
 * Draws into a borrowed array of 32-bit pixels, stored row after row without padding, and makes
 * the images that lend it. Lines, frames, rectangles and thick steps all end in put, which
 * replaces a pixel or blends it by the current alpha. Coordinates are clipped before that, since
 * put checks nothing. CDibBitmap owns the memory: create must succeed before getPixelImage can
 * hand out a view of it.
 */
#include "framework/ui/PixelImage.h"

#include "framework/NumericHelpers.h"

#include <algorithm>
#include <array>

std::atomic<int> CNullPaintImages::active{0};

QImage newPaintImage(int width, int height, QImage::Format format) {
  // QImage is also null when its allocation fails, so callers meet both cases in the same way.
  if (CNullPaintImages::active.load(std::memory_order_relaxed) > 0) return QImage();
  return QImage(width, height, format);
}

QImage newPaintImage(QSize size, QImage::Format format) { return newPaintImage(size.width(), size.height(), format); }

const std::array<uint32_t, 256> invGreyRamp = [] {
  std::array<uint32_t, 256> t{};
  for (uint32_t i = 0; i < 256; ++i) t[i] = (255 - i) * 0x010101u;
  return t;
}();

CPixelImage::CPixelImage(int width, int height, int third, uint32_t* pixels)
    : m_width(width), m_height(height), m_third(third), m_pixels(pixels) {}

void CPixelImage::setAlpha(int alpha) { m_alpha = std::clamp(alpha, 0, 255); }

void CPixelImage::put(uint32_t* p, uint32_t rgb) const {
  if (m_alpha == 255) {
    *p = rgb;
    return;
  }
  const uint32_t a = static_cast<uint32_t>(m_alpha), b = 255 - a, old = *p;
  // Weighted mean of one channel, rounded down: old 200, new 100 and alpha 51 give (200 * 204 +
  // 100 * 51) / 255 = 180.
  auto mix = [&](int shift) {
    return (((old >> shift) & 0xFF) * b + ((rgb >> shift) & 0xFF) * a) / 255 << shift;
  };
  *p = mix(16) | mix(8) | mix(0);
}

void CPixelImage::setPixel(int x, int y, uint32_t rgb) {
  if (x < 0 || y < 0 || x >= m_width || y >= m_height) return;
  put(m_pixels + static_cast<size_t>(y) * m_width + x, rgb);
}

void CPixelImage::setPixel(int x, int y, int r, int g, int b) {
  setPixel(x, y, static_cast<uint32_t>(r << 16 | g << 8 | b));
}

uint32_t CPixelImage::getPixel(int x, int y) const {
  if (x < 0 || y < 0 || x >= m_width || y >= m_height) return 0;
  return m_pixels[static_cast<size_t>(y) * m_width + x];
}

// Fills the inclusive, ordered rectangle after clipping it once.
void CPixelImage::fillClipped(int x1, int y1, int x2, int y2, uint32_t rgb) {
  // A rectangle wholly outside ends up with its start beyond its end, and the loops draw nothing.
  x1 = std::max(x1, 0);
  y1 = std::max(y1, 0);
  x2 = std::min(x2, m_width - 1);
  y2 = std::min(y2, m_height - 1);
  for (int y = y1; y <= y2; ++y) {
    uint32_t* row = m_pixels + static_cast<size_t>(y) * m_width;
    for (int x = x1; x <= x2; ++x) put(row + x, rgb);
  }
}

void CPixelImage::drawHLine(int x1, int x2, int y, uint32_t rgb) {
  if (x2 < x1) std::swap(x1, x2);
  fillClipped(x1, y, x2, y, rgb);
}

void CPixelImage::drawVLine(int x, int y1, int y2, uint32_t rgb) {
  if (y2 < y1) std::swap(y1, y2);
  fillClipped(x, y1, x, y2, rgb);
}

void CPixelImage::drawDashedVLine(int x, int y1, int y2, int patternOrigin,
                                  const std::vector<int>& pattern, uint32_t rgb) {
  if (pattern.empty() || x < 0 || x >= m_width) return;
  if (y2 < y1) std::swap(y1, y2);
  const int n = static_cast<int>(pattern.size());
  int k = modPositive(y1 - patternOrigin, n);
  // The pattern index belongs to the unclipped first row.
  const int from = std::max(y1, 0), to = std::min(y2, m_height - 1);
  // Skipped rows still advance the pattern: with y1 = -5, origin 0 and four entries, row 0 gets
  // entry 0.
  k = modPositive(k + (from - y1), n);
  for (int y = from; y <= to; ++y) {
    if (pattern[k] != 0) put(m_pixels + static_cast<size_t>(y) * m_width + x, rgb);
    if (++k == n) k = 0;
  }
}

void CPixelImage::drawFrame(int x1, int y1, int x2, int y2, uint32_t rgb) {
  if (x2 < x1 || y2 < y1) return;
  if (x1 == x2) {
    drawVLine(x1, y1, y2, rgb);
  } else if (y1 == y2) {
    drawHLine(x1, x2, y1, rgb);
  } else {
    drawHLine(x1, x2, y1, rgb);
    drawHLine(x1, x2, y2, rgb);
    // The corners belong to the horizontal lines, so blending touches them once. With y2 = y1 + 1
    // no row lies between, and drawVLine would swap the reversed ends and paint both rows again.
    if (y2 >= y1 + 2) {
      drawVLine(x1, y1 + 1, y2 - 1, rgb);
      drawVLine(x2, y1 + 1, y2 - 1, rgb);
    }
  }
}

void CPixelImage::fillRect(int x1, int y1, int x2, int y2, uint32_t rgb) {
  if (x2 < x1 || y2 < y1) return;
  fillClipped(x1, y1, x2, y2, rgb);
}

void CPixelImage::drawThickStep(int x1, int y1, int x2, int y2, int halfWidth, uint32_t rgb) {
  int xa = x1, ya = y1, xb = x2, yb = y2;
  if (y2 < y1) {
    std::swap(xa, xb);
    std::swap(ya, yb);
  }
  const int h = halfWidth;
  auto square = [&](int x, int y) { fillRect(x - h, y - h, x + h, y + h, rgb); };
  if (xa == xb) {
    for (int y = ya; y <= yb; ++y) square(xa, y);
  } else if (ya == yb) {
    square(xa, ya);
    square(xb, ya);
  } else {
    // The step changes column halfway: from (10, 0) to (20, 5) the squares are centred on x = 10
    // for rows 0 to 2 and on x = 20 for rows 3 to 5.
    const int mid = (ya + yb) / 2;
    for (int y = ya; y <= mid; ++y) square(xa, y);
    for (int y = mid + 1; y <= yb; ++y) square(xb, y);
  }
}

bool CDibBitmap::create(int width, int height) {
  // An image of width or height 0 would be null and count as a failure, so both are raised to 1.
  m_image = newPaintImage(std::max(width, 1), std::max(height, 1), QImage::Format_RGB32);
  if (m_image.isNull()) return false;
  // QImage leaves new pixels uninitialised. At four bytes a pixel its rows have no padding, so one
  // run covers them all.
  std::fill_n(reinterpret_cast<uint32_t*>(m_image.bits()),
              static_cast<size_t>(m_image.width()) * m_image.height(), 0u);
  return true;
}

CPixelImage& CDibBitmap::getPixelImage(CPixelImage& image) {
  if (m_image.isNull()) {
    image = CPixelImage();
  } else {
    // The view only points into m_image; another create or the end of this bitmap leaves it
    // dangling.
    image = CPixelImage(m_image.width(), m_image.height(), m_third,
                        reinterpret_cast<uint32_t*>(m_image.bits()));
  }
  return image;
}
