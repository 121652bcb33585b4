// The pictures of the program folder, drawn here: the background of the
// dialogs, the program's icon and the pictures beside the start dialogs'
// buttons. Shapes only, so they come out the same on every machine.
#include "app/ProgramImages.h"

#include "app/FrameToolbars.h"
#include "app/Rahmen.h"

#include <QDir>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

#include <cmath>
#include <numbers>

namespace {

// Samples the curve at 201 points and joins them with straight lines. The second sine is an
// envelope that is zero at both ends, so the wave begins and ends on the middle line of r and
// stays within its height. The product is subtracted because y grows downwards in Qt, so a
// positive value goes up.
void sineWave(QPainter& p, QRectF r, double cycles, const QColor& c, double width) {
  QPainterPath path;
  for (int i = 0; i <= 200; ++i) {
    const double t = i / 200.0;
    const double y = r.center().y() - r.height() / 2 * std::sin(t * cycles * 2 * std::numbers::pi) *
                                          std::sin(t * std::numbers::pi);
    const QPointF pt(r.left() + t * r.width(), y);
    if (i == 0) path.moveTo(pt); else path.lineTo(pt);
  }
  // The pen and the empty brush stay set on the painter afterwards, so a caller has to choose its
  // own again before it draws the next shape.
  p.setPen(QPen(c, width, Qt::SolidLine, Qt::RoundCap));
  p.setBrush(Qt::NoBrush);
  p.drawPath(path);
}

// All measures are multiples of size, and at is the middle of the head. For size 11 at (56, 52)
// the stem stands at x = 62.05 and runs from y = 50.9 up to 25.6.
void noteHead(QPainter& p, QPointF at, double size, const QColor& c) {
  // The shift and the tilt must end before the stem is drawn, because the stem uses the caller's
  // coordinates and has to stand upright. The restore also brings back the caller's brush; the pen
  // stays changed.
  p.save();
  p.translate(at);
  p.rotate(-20);
  p.setPen(Qt::NoPen);
  p.setBrush(c);
  p.drawEllipse(QRectF(-size * 0.6, -size * 0.42, size * 1.2, size * 0.84));
  p.restore();
  p.setPen(QPen(c, size * 0.14));
  p.drawLine(QPointF(at.x() + size * 0.55, at.y() - size * 0.1),
             QPointF(at.x() + size * 0.55, at.y() - size * 2.4));
}

QImage canvas(int w, int h) {
  QImage img(w, h, QImage::Format_ARGB32);
  // A new QImage holds undefined pixels, so the fill is what makes the area around the shapes
  // transparent.
  img.fill(Qt::transparent);
  return img;
}

// A rounded plate in a colour with a light top.
void plate(QPainter& p, QRectF r, const QColor& c) {
  QLinearGradient g(r.topLeft(), r.bottomLeft());
  g.setColorAt(0, c.lighter(150));
  g.setColorAt(1, c);
  p.setPen(QPen(c.darker(150), 1.5));
  p.setBrush(g);
  // The corner radii follow the size of the plate: a side of 44 gives 7.92 pixels.
  p.drawRoundedRect(r, r.width() * 0.18, r.height() * 0.18);
}

QImage mainIcon() {
  QImage img = canvas(80, 80);
  QPainter p(&img);
  p.setRenderHint(QPainter::Antialiasing);
  // The bright centre lies up and left of the disc's middle at (40, 40), which makes the disc look
  // like a ball lit from that side.
  QRadialGradient g(QPointF(30, 25), 60);
  g.setColorAt(0, QColor(90, 150, 255));
  g.setColorAt(1, QColor(10, 30, 120));
  p.setPen(QPen(QColor(5, 15, 70), 2));
  p.setBrush(g);
  p.drawEllipse(QRectF(3, 3, 74, 74));
  // A spectrum fan and a note: sound turned into notes.
  const QColor bars[] = {QColor(0, 200, 255), QColor(0, 230, 120), QColor(255, 230, 0),
                         QColor(255, 140, 0), QColor(255, 60, 60)};
  for (int i = 0; i < 5; ++i) {
    // The remainder mixes the heights without a table: i = 0 to 4 gives 0, 2, 4, 1, 3 and so 12,
    // 24, 36, 18, 30. Starting each bar at 60 - h puts all of them on one base line at y = 60.
    const double h = 12 + 6 * ((i * 7) % 5);
    p.fillRect(QRectF(16 + 7 * i, 60 - h, 5, h), bars[i]);
  }
  noteHead(p, QPointF(56, 52), 11, Qt::white);
  return img;
}

QImage quickstartImage() {
  QImage img = canvas(48, 48);
  QPainter p(&img);
  p.setRenderHint(QPainter::Antialiasing);
  plate(p, QRectF(2, 2, 44, 44), QColor(40, 160, 60));
  // A forward arrow: start here.
  QPainterPath arrow;
  // The outline is symmetric about y = 24, the middle of the plate: a shaft from y = 18 to 30, and
  // a head from 10 to 38 with its tip at (38, 24).
  arrow.moveTo(12, 18);
  arrow.lineTo(24, 18);
  arrow.lineTo(24, 10);
  arrow.lineTo(38, 24);
  arrow.lineTo(24, 38);
  arrow.lineTo(24, 30);
  arrow.lineTo(12, 30);
  arrow.closeSubpath();
  p.setPen(Qt::NoPen);
  p.setBrush(Qt::white);
  p.drawPath(arrow);
  return img;
}

QImage soundImage() {
  QImage img = canvas(48, 48);
  QPainter p(&img);
  p.setRenderHint(QPainter::Antialiasing);
  plate(p, QRectF(2, 2, 44, 44), QColor(230, 140, 20));
  QPainterPath speaker;
  speaker.moveTo(9, 19);
  speaker.lineTo(16, 19);
  speaker.lineTo(25, 11);
  speaker.lineTo(25, 37);
  speaker.lineTo(16, 29);
  speaker.lineTo(9, 29);
  speaker.closeSubpath();
  p.setPen(Qt::NoPen);
  p.setBrush(Qt::white);
  p.drawPath(speaker);
  p.setPen(QPen(Qt::white, 2.5, Qt::SolidLine, Qt::RoundCap));
  p.setBrush(Qt::NoBrush);
  // drawArc counts in sixteenths of a degree, anticlockwise from three o'clock. Starting at -50
  // and spanning 100 degrees gives a bow open to the left. Both rectangles have their middle at y
  // = 24, so the bows sit level with the speaker.
  p.drawArc(QRectF(20, 16, 12, 16), -50 * 16, 100 * 16);
  p.drawArc(QRectF(20, 10, 20, 28), -50 * 16, 100 * 16);
  return img;
}

QImage assistImage() {
  QImage img = canvas(48, 48);
  QPainter p(&img);
  p.setRenderHint(QPainter::Antialiasing);
  plate(p, QRectF(2, 2, 44, 44), QColor(40, 90, 200));
  // A page with a wave and a note: a new project led step by step.
  p.setPen(QPen(QColor(20, 40, 100), 1));
  p.setBrush(Qt::white);
  p.drawRect(QRectF(11, 8, 24, 32));
  sineWave(p, QRectF(13, 12, 20, 10), 3, QColor(0, 90, 220), 1.5);
  // The stem ends at 34 - 2.4 * 5 = 22, just where the band of the wave above ends, so note and
  // wave share the page without overlapping.
  noteHead(p, QPointF(21, 34), 5, Qt::black);
  p.setPen(QPen(QColor(255, 220, 0), 3, Qt::SolidLine, Qt::RoundCap));
  // Drawn last so that it lies over the page, whose right edge at x = 35 it crosses.
  p.drawLine(QPointF(31, 36), QPointF(40, 27));
  return img;
}

QImage openImage() {
  QImage img = canvas(48, 48);
  QPainter p(&img);
  p.setRenderHint(QPainter::Antialiasing);
  plate(p, QRectF(2, 2, 44, 44), QColor(150, 110, 30));
  p.setPen(QPen(QColor(120, 80, 0), 1.2));
  p.setBrush(QColor(255, 215, 80));
  p.drawRect(QRectF(9, 16, 28, 20));
  p.drawRect(QRectF(9, 12, 11, 4));
  QPainterPath lid;
  // The front flap shares the bottom edge of the folder's body, and its upper edge is shifted 5 to
  // the right, which makes the folder look open. It has to come after the body that it partly
  // covers.
  lid.moveTo(14, 22);
  lid.lineTo(40, 22);
  lid.lineTo(35, 36);
  lid.lineTo(9, 36);
  lid.closeSubpath();
  p.setBrush(QColor(255, 235, 140));
  p.drawPath(lid);
  return img;
}

QImage poolImage() {
  QImage img = canvas(48, 48);
  QPainter p(&img);
  p.setRenderHint(QPainter::Antialiasing);
  plate(p, QRectF(2, 2, 44, 44), QColor(20, 140, 150));
  sineWave(p, QRectF(7, 12, 34, 10), 4, Qt::white, 2);
  sineWave(p, QRectF(7, 26, 34, 10), 6, QColor(210, 255, 255), 2);
  return img;
}

QImage background() {
  // Light, quiet and large enough for the biggest dialog: a pale gradient
  // with faint waves.
  QImage img(1024, 768, QImage::Format_RGB32);
  QPainter p(&img);
  p.setRenderHint(QPainter::Antialiasing);
  QLinearGradient g(0, 0, 1024, 768);
  g.setColorAt(0, QColor(0xEB, 0xF3, 0xFB));
  g.setColorAt(1, QColor(0xD6, 0xE4, 0xF4));
  // The gradient must cover the whole image, since its pixels are undefined until now.
  p.fillRect(img.rect(), g);
  // The bands start at y = 80, 190 and so on to 630 and are 60 high, so the last ends at 690
  // inside the picture. The number of cycles grows from 3 to 8, so no two waves look alike.
  for (int k = 0; k < 6; ++k)
    sineWave(p, QRectF(0, 80 + 110 * k, 1024, 60), 3 + k, QColor(255, 255, 255, 90), 2);
  return img;
}

// Beside the offer to compute the tone carpet: a strip of carpet (keys
// against time, brighter where a tone sounds), a tuning fork line and a
// key signature's sharp.
QImage carpetAndCoImage() {
  QImage img(360, 160, QImage::Format_ARGB32);
  img.fill(QColor(0xFB, 0xF3, 0xEB));
  QPainter p(&img);
  p.setRenderHint(QPainter::Antialiasing);
  const QRect carpet(10, 10, 230, 140);
  p.fillRect(carpet, QColor(20, 20, 28));
  const int rows = 28;
  const double rowH = carpet.height() / double(rows);
  // A rising scale of notes with a few overtones each.
  for (int n = 0; n < 8; ++n) {
    const int step[8] = {0, 2, 4, 5, 7, 9, 11, 12};
    const double x = carpet.left() + 4 + n * 28.0;
    for (int h = 0; h < 3; ++h) {
      // Rows count from the top, so a higher note gets a smaller number. The first note takes rows
      // 25, 18 and 11; the last, with step 12, takes 13 and 6, and its third would be -1, above
      // the carpet, and is left out.
      const int row = rows - 3 - step[n] - h * 7;
      if (row < 0) continue;
      // The three shades are 255, 185 and 115, so the lowest row of a note is the brightest.
      const int shade = 255 - h * 70;
      p.fillRect(QRectF(x, carpet.top() + row * rowH, 24, rowH), QColor(shade, shade, shade));
    }
  }
  p.setPen(QPen(QColor(192, 0, 32), 2));
  // Twelve and a half rows of 5 pixels put the line at y = 72.5, through the middle of row 12.
  p.drawLine(QPointF(carpet.left(), carpet.top() + rowH * 12.5), QPointF(carpet.right(), carpet.top() + rowH * 12.5));
  p.setPen(QPen(QColor(32, 64, 192), 5, Qt::SolidLine, Qt::RoundCap));
  for (int i = 0; i < 2; ++i) p.drawLine(QPointF(270 + i * 22, 30), QPointF(264 + i * 22, 130));
  for (int i = 0; i < 2; ++i) p.drawLine(QPointF(252, 65 + i * 30), QPointF(310, 55 + i * 30));
  return img;
}

QImage carpetImage() {
  // The tone carpet: rows of pitches over time, warm where a tone sounds,
  // with its overtones fainter above it, and an ear's curve over it.
  QImage img(200, 200, QImage::Format_RGB32);
  img.fill(QColor(255, 255, 255));
  QPainter p(&img);
  const int rows = 40, cols = 40;
  const double cw = 200.0 / cols, rh = 200.0 / rows;
  // Each entry holds the first column, the column after the last, and the row of the tone counted
  // from the bottom. The cells are 5 by 5 pixels.
  const int tones[][3] = {{2, 14, 30}, {12, 26, 24}, {22, 38, 27}, {6, 20, 17}};
  for (const auto& t : tones)
    for (int h = 1; h <= 4; ++h) {
      const int row = t[2] - static_cast<int>(std::lround(12 * std::log2(h) / 2.5));
      if (row < 0) continue;
      // Whole-number division gives 220, 110, 73 and 55 for h = 1 to 4.
      const int alpha = 220 / h;
      for (int c = t[0]; c < t[1]; ++c) {
        // A tone starts at full strength and falls towards half of it. The first tone is 12
        // columns long, so its last column still has 1 - 0.5 * 11 / 12, about 0.54.
        const double fade = 1.0 - 0.5 * (c - t[0]) / double(t[1] - t[0]);
        p.fillRect(QRectF(c * cw, 200 - (row + 1) * rh, cw, rh),
                   QColor(192, 64, 32, static_cast<int>(alpha * fade)));
      }
    }
  p.setRenderHint(QPainter::Antialiasing);
  QPainterPath ear;
  ear.moveTo(60, 150);
  // Each curve starts where the one before it ended, so the three form a single open line.
  ear.cubicTo(20, 110, 40, 30, 110, 30);
  ear.cubicTo(170, 30, 180, 100, 140, 120);
  ear.cubicTo(115, 132, 125, 165, 95, 170);
  p.setPen(QPen(QColor(32, 64, 192), 6, Qt::SolidLine, Qt::RoundCap));
  p.setBrush(Qt::NoBrush);
  p.drawPath(ear);
  return img;
}

}  // namespace

// The comparison is exact, including upper and lower case. A name added to programImageNames()
// needs a branch here too; otherwise the null image fails to save and writeProgramImages() reports
// failure.
QImage makeProgramImage(const QString& name) {
  if (name == "ImageMainIcon80.png") return mainIcon();
  if (name == "ImageStartQuickstart.png") return quickstartImage();
  if (name == "ImageStartSound.png") return soundImage();
  if (name == "ImageStartAssist.png") return assistImage();
  if (name == "ImageStartOpen.png") return openImage();
  if (name == "ImageStartPool.png") return poolImage();
  if (name == "ImageBackgr.png") return background();
  if (name == "ImageCarpetAndCo.png") return carpetAndCoImage();
  if (name == "ImageCarpet.png") return carpetImage();
  return {};
}

// The list is built at the first call and lives until the program ends, so the reference may be
// kept.
const QStringList& programImageNames() {
  static const QStringList names = {"ImageMainIcon80.png",  "ImageStartQuickstart.png",
                                    "ImageStartSound.png",  "ImageStartAssist.png",
                                    "ImageStartOpen.png",   "ImageStartPool.png",
                                    "ImageBackgr.png",      "ImageCarpetAndCo.png",
                                    "ImageCarpet.png"};
  return names;
}

// Existing folders are fine for mkpath, and pictures already there are written anew. Only a folder
// that cannot be made ends the work early.
bool writeProgramImages(const QString& programFolder) {
  QDir dir(programFolder);
  if (!dir.mkpath("Images") || !dir.mkpath("Symbols")) return false;
  bool ok = true;
  // The save stands left of "&& ok" on purpose: the other way round, the first failure would skip
  // the saving of all later pictures.
  for (const QString& name : programImageNames())
    ok = makeProgramImage(name).save(dir.filePath("Images/" + name), "PNG") && ok;
  for (int i = 0; i < CRahmen::toolbarCount; ++i)
    ok = makeToolbarStrip(i).save(
             dir.filePath(QString("Symbols/") + CRahmen::toolbarInfos[static_cast<size_t>(i)].strip),
             "PNG") && ok;
  // This strip has no row in toolbarInfos, so the loop above does not reach it and its file name
  // is given here.
  ok = makeToolbarStrip(internalToolbar).save(dir.filePath("Symbols/toolbarIntern.png"), "PNG") && ok;
  return ok;
}
