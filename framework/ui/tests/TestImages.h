#pragma once
#include <QDir>
#include <QImage>
#include <QRect>
#include <QString>

// Saves a grabbed picture for a person to look at.
inline void saveTestImage(const QImage& image, const QString& name) {
  QDir().mkpath(QStringLiteral(QS_TEST_OUT_DIR));
  image.save(QStringLiteral(QS_TEST_OUT_DIR) + "/" + name + ".png");
}

// The 0x00RRGGBB value of a pixel.
inline unsigned rgbAt(const QImage& image, int x, int y) { return image.pixel(x, y) & 0xFFFFFFu; }

// The bounding box of the pixels that differ from the background colour.
inline QRect inkBox(const QImage& image, unsigned background) {
  int l = image.width(), t = image.height(), r = -1, b = -1;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x)
      if (rgbAt(image, x, y) != background) {
        l = std::min(l, x);
        r = std::max(r, x);
        t = std::min(t, y);
        b = std::max(b, y);
      }
  return r < 0 ? QRect() : QRect(QPoint(l, t), QPoint(r, b));
}

inline int countColor(const QImage& image, unsigned rgb) {
  int n = 0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x)
      if (rgbAt(image, x, y) == rgb) ++n;
  return n;
}
