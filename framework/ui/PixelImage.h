#pragma once
#include <QImage>

#include <array>
#include <atomic>
#include <cstdint>
#include <vector>

// An image that a paint draws into. Qt allocates its pixels with malloc and,
// when they cannot be had, makes a null image rather than throwing: its
// rows are then no memory, and every paint draws nothing this time.
QImage newPaintImage(int width, int height, QImage::Format format);
QImage newPaintImage(QSize size, QImage::Format format);

// For tests: while one lives, every newPaintImage is null, as when memory
// has run out.
class CNullPaintImages {
 public:
  CNullPaintImages() { ++active; }
  ~CNullPaintImages() { --active; }
  CNullPaintImages(const CNullPaintImages&) = delete;
  CNullPaintImages& operator=(const CNullPaintImages&) = delete;

  static std::atomic<int> active;
};

// Pixels 0x00RRGGBB (red in bits 16..23), rows top to bottom, each exactly
// width pixels long: the memory of a 32-bit image buffer. Qt reads such a
// buffer as opaque only with the top byte 0xFF; the buffered views set it
// before they show the buffer, so writers may leave it 0.

// Level 0..255 to a grey from white to black: (255 - i) * 0x010101.
extern const std::array<uint32_t, 256> invGreyRamp;

// A view of pixel memory it does not own, with clipped and optionally
// blended pixel, line and rectangle operations. Valid while the buffer it
// was taken from exists and keeps its size. All ranges are inclusive and
// may be given in either order where said.
class CPixelImage {
 public:
  CPixelImage() = default;
  CPixelImage(int width, int height, int third, uint32_t* pixels);

  int getWidth() const { return m_width; }
  int getHeight() const { return m_height; }
  int getThird() const { return m_third; }
  uint32_t* getPixels() { return m_pixels; }
  int getAlpha() const { return m_alpha; }
  // 255 stores pixels; below, each write blends old and new by alpha / 255.
  void setAlpha(int alpha);

  void setPixel(int x, int y, uint32_t rgb);
  void setPixel(int x, int y, int r, int g, int b);
  uint32_t getPixel(int x, int y) const;
  void drawHLine(int x1, int x2, int y, uint32_t rgb);
  void drawVLine(int x, int y1, int y2, uint32_t rgb);
  // Rows where pattern[(row - patternOrigin) mod size] is not 0; the
  // pattern must not be empty.
  void drawDashedVLine(int x, int y1, int y2, int patternOrigin, const std::vector<int>& pattern,
                       uint32_t rgb);
  // The outline of (x1, y1)..(x2, y2), each corner written once; nothing
  // unless x1 <= x2 and y1 <= y2.
  void drawFrame(int x1, int y1, int x2, int y2, uint32_t rgb);
  void fillRect(int x1, int y1, int x2, int y2, uint32_t rgb);
  // Joins two points of a curve with squares of side 2 * halfWidth + 1,
  // stepping from one column to the other at the middle row.
  void drawThickStep(int x1, int y1, int x2, int y2, int halfWidth, uint32_t rgb);

 private:
  void put(uint32_t* p, uint32_t rgb) const;
  void fillClipped(int x1, int y1, int x2, int y2, uint32_t rgb);

  int m_width = 0;
  int m_height = 0;
  int m_third = 1;
  uint32_t* m_pixels = nullptr;
  int m_alpha = 255;
};

// A 32-bit image buffer whose pixels the program writes directly.
class CDibBitmap {
 public:
  CDibBitmap() = default;
  virtual ~CDibBitmap() = default;

  // At least 1 x 1, all pixels 0 (a newPaintImage). False when the memory
  // is not there.
  bool create(int width, int height);
  bool isCreated() const { return !m_image.isNull(); }
  // The image over this buffer's pixels, alpha 255.
  CPixelImage& getPixelImage(CPixelImage& image);
  QImage& image() { return m_image; }
  const QImage& image() const { return m_image; }

 private:
  QImage m_image;
  int m_third = 1;
};
