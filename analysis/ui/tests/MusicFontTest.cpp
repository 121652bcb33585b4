/*
 * Checks that the music font can be registered, is created at the size of the staff and has a
 * visible glyph for the characters collected by musicChars(). The sizes are checked on the font
 * object, the glyphs on the raw font that Qt really loaded. Registration comes before the glyph
 * checks, and a specimen image is saved for viewing.
 */
#include "analysis/ui/MusicFont.h"

#include "analysis/model/MusicChord.h"
#include "framework/ui/GdiTools.h"
#include "framework/ui/tests/TestImages.h"

#include <gtest/gtest.h>

#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <QRawFont>

namespace {

TEST(MusicFontTest, HeightIsTheStaffHeight) {
  // The height is four line distances, rounded and at least 1 pixel: 7.375 gives 29.5 and so 30,
  // while 0.1 gives 0.4 and is raised to 1.
  const std::pair<double, int> cases[] = {{0.1, 1}, {0.0, 1}, {6.0, 24}, {2.5, 10}, {7.375, 30}};
  for (auto [distance, pixels] : cases) {
    CFont font;
    createMusicFont(&font, distance);
    EXPECT_TRUE(font.isCreated());
    EXPECT_EQ(font.font().pixelSize(), pixels) << distance;
    EXPECT_EQ(font.font().family(), "quintor3");
    EXPECT_EQ(font.font().weight(), QFont::Normal);
  }
}

// Every character the score drawing uses has a glyph of its own.
std::vector<unsigned char> musicChars() {
  std::vector<unsigned char> chars{'A', 'C', 'E', 'H', '.', musicTripletChar};
  for (int base : {1, 2, 4, 8, 16, 32}) {
    chars.push_back(getRestChar(base));
    chars.push_back(getNoteHeadChar(base, 0));
    chars.push_back(getNoteHeadChar(base, 1));
    for (int stem : {1, -1})
      if (getNoteFlagChar(base, stem)) chars.push_back(getNoteFlagChar(base, stem));
  }
  for (int a = -2; a <= 2; ++a) {
    unsigned char c;
    int offset;
    getAccidentalChar(a, c, offset);
    chars.push_back(c);
  }
  return chars;
}

TEST(MusicFontTest, RegisteredWithEveryCharacter) {
  ASSERT_TRUE(registerMusicFont());
  // Registering again has to succeed too, so callers need not know whether it was done before.
  EXPECT_TRUE(registerMusicFont());
  CFont font;
  ASSERT_TRUE(createMusicFont(&font, 40.0));
  const QRawFont raw = QRawFont::fromFont(font.font());
  ASSERT_TRUE(raw.isValid());
  // Qt silently replaces a font it can't find; the raw font names the one in use.
  EXPECT_EQ(raw.familyName(), "quintor3");

  // A specimen: a staff of 40-pixel lines with every character on it.
  QImage image(3600, 520, QImage::Format_RGB32);
  image.fill(Qt::white);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  const int middle = 260, ld = 40;
  for (int k = -2; k <= 2; ++k) p.drawLine(0, middle - k * ld, image.width(), middle - k * ld);
  p.setFont(font.font());
  int x = 10;
  for (unsigned char c : musicChars()) {
    const QString s(QChar(static_cast<char16_t>(c)));
    ASSERT_TRUE(raw.supportsCharacter(QChar(static_cast<char16_t>(c)))) << int(c);
    const QRectF box = raw.boundingRect(raw.glyphIndexesForString(s).value(0));
    EXPECT_GT(box.width(), 0) << int(c);
    EXPECT_GT(box.height(), 0) << int(c);
    // 'A' is placed one line below the middle, at y 300, and 'E' one above, at 220.
    const int y = c == 'A' ? middle + ld : c == 'E' ? middle - ld : middle;
    p.drawText(x, y, s);
    x += QFontMetrics(font.font()).horizontalAdvance(s) + 8;
  }
  p.end();
  saveTestImage(image, "quintor3-specimen");

  // A sharp and a flat are drawn around the middle line at their height:
  // about 2.5 line distances tall.
  for (unsigned char c : {musicSharpChar, musicFlatChar}) {
    const QRectF box = raw.boundingRect(raw.glyphIndexesForString(QString(QChar(c))).value(0));
    // Accepts 112 pixels give or take 12, that is 100 to 124.
    EXPECT_NEAR(box.height(), 2.8 * 40, 0.3 * 40) << c;
  }
}

}  // namespace
