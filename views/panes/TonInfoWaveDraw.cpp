// Drawing the wave-line group: frame, labels, separators, the three
// diagrams, the time cursors and the button pool.
#include "app/ButtonGlyph.h"
#include "app/FrameToolbars.h"
#include "audio/PitchMath.h"
#include "documents/SpektrumDok.h"
#include "framework/FastMath.h"
#include "framework/ui/PixelImage.h"
#include "recognition/ToneCarpet.h"
#include "views/panes/TonInfoWaveGroup.h"
#include "views/spectrum/SpektrumAnsicht.h"

#include <QPainter>
#include <QPushButton>

#include <algorithm>
#include <cmath>

namespace {

const QColor kPanelBack(235, 243, 251);
const QColor kGroupLine(160, 160, 160);
const QColor kSeparatorGrey(128, 128, 128);
const QColor kArrowBlue(0, 0, 255);

QColor black(int alpha) { return QColor(0, 0, 0, alpha); }

// Grey value g (0 white .. 255 black) of the overtone and background
// ramps; the marked variant is tinted blue.
QRgb rampColour(int g, bool marked) {
  g = std::clamp(g, 0, 255);
  // Unmarked, g = 0 gives white and 255 black. Marked, the same ends are (200, 220, 255) and (0,
  // 0, 128), so an empty cell in the marked strip still shows light blue.
  const int v = 255 - g;
  if (!marked) return qRgb(v, v, v);
  return qRgb(v * 200 / 255, v * 220 / 255, 128 + v * 127 / 255);
}

// The three background ramps of the pitch diagram: white keys, black keys
// and middle C.
QRgb rowColour(int kind, int v) {
  // Indexed by kind: 0 other keys, 1 black keys, 2 middle C. drawPitchBackground fills in the same
  // numbers.
  static const QRgb bases[3] = {qRgb(255, 255, 255), qRgb(228, 228, 236), qRgb(255, 250, 214)};
  const QRgb b = bases[kind];
  // A value of 0 leaves the base colour as it is, and 255 turns it black.
  const double f = 1.0 - std::clamp(v, 0, 255) / 255.0;
  return qRgb(int(qRed(b) * f), int(qGreen(b) * f), int(qBlue(b) * f));
}

void arrowUp(QPainter& p, int x, int y) {
  p.drawLine(x, y, x - 3, y + 3);
  p.drawLine(x, y, x + 3, y + 3);
}

void arrowRight(QPainter& p, int x, int y) {
  p.drawLine(x, y, x - 3, y - 3);
  p.drawLine(x, y, x - 3, y + 3);
}

}  // namespace

// Paints from back to front: frame and labels, diagrams, time cursors, freehand line, buttons, and
// last the dragged separator. The painter's state is saved at the start and restored at the end,
// so the early return has to stay before the save.
void CTonInfoWaveGroup::paint(QPainter& p, QImage&) {
  if (!m_ctx.usable) return;
  p.save();
  p.setRenderHint(QPainter::Antialiasing, false);
  QFont font = p.font();
  font.setPixelSize(11);
  p.setFont(font);

  // Group frame and its title.
  const int frameTop = m_top + 6;
  p.setPen(kGroupLine);
  p.setBrush(Qt::NoBrush);
  // Qt draws a one-pixel outline one pixel wider than the rectangle it is given, so the -1 puts
  // the right edge on m_right - 1.
  p.drawRect(m_left, frameTop, m_right - m_left - 1, m_bottom - 10 - frameTop);
  QString title = QStringLiteral("Wave-Verlauf - ");
  if (m_ctx.doc && m_ctx.editProfile >= 0 && size_t(m_ctx.editProfile) < m_ctx.doc->m_profileNames.size())
    title += QString::fromStdString(m_ctx.doc->m_profileNames[size_t(m_ctx.editProfile)]);
  const QFontMetrics fm(font);
  const QRect titleRect(m_left + 8, m_top, fm.horizontalAdvance(title) + 4, 13);
  // Blanks out the frame line behind the title; the line runs at m_top + 6, within the 13 rows of
  // this rectangle.
  p.fillRect(titleRect, kPanelBack);
  p.setPen(Qt::black);
  p.drawText(titleRect, Qt::AlignCenter, title);

  static const char* const labels[3] = {"Obertonstruktur:", "Amplitude:", "Tonhöhe:"};
  for (int i = 0; i < 3; ++i) {
    p.setPen(Qt::black);
    p.drawText(QRect(m_left + 10, m_labelTop[size_t(i)], m_right - m_left - 20, 15), Qt::AlignLeft | Qt::AlignVCenter,
               QString::fromUtf8(labels[i]));
    drawSeparator(p, i);
  }

  // Must come before the diagrams, which take their time labels and grid lines from m_timeScale.
  updateTimeScale();
  for (int d = 0; d < 3; ++d)
    if (m_shown[size_t(d)]) drawDiagram(p, d);
  drawTimeCursors(p);
  drawFreehandFeedback(p);

  // The pool and the toolbar image of the wave-edit properties.
  if (const QImage* strip = m_pool.getStrip()) {
    // The strip holds cells of 23 by 22 pixels, with the image number as column and the state as
    // row. A pressed button shows row 1 whatever its state: image 2 pressed is cut out at (46,
    // 22).
    const int pressedId = m_pool.hasPressedLook() ? m_pool.getPressedId() : -1;
    for (const CButtonPoolButton& b : m_pool.buttons()) {
      if (!b.visible) continue;
      const int row = b.id == pressedId ? 1 : b.state;
      p.drawImage(QPoint(b.x, b.y), *strip, QRect(b.bitmapNumber * 23, row * 22, 23, 22));
    }
  }
  // Static, so the symbol is made at the first paint and reused by later ones.
  static const QImage symbol = makeCommandSymbol(40145);
  const QRect b = m_btnWaveEdit->geometry();
  const QRect imageRect(b.left() - 18, b.top() + 2, 16, 16);
  p.fillRect(imageRect, Qt::white);
  if (!symbol.isNull()) p.drawImage(imageRect.topLeft(), symbol);

  // The separator being dragged.
  if (m_sepDrag >= 0) {
    QPen pen(Qt::black, 1, Qt::DotLine);
    p.setPen(pen);
    // With this mode a black pen inverts the pixels below it, so the dotted line stands out on
    // white as well as on dark parts.
    p.setCompositionMode(QPainter::RasterOp_NotSourceXorDestination);
    p.drawLine(m_left + 5, m_sepDragY, m_right - 6, m_sepDragY);
    p.setCompositionMode(QPainter::CompositionMode_SourceOver);
  }
  p.restore();
}

void CTonInfoWaveGroup::drawSeparator(QPainter& p, int section) {
  const int y = m_sepY[size_t(section)];
  p.setPen(kSeparatorGrey);
  p.drawLine(m_left + 5, y, m_right - 6, y);
  const int mid = (m_left + m_right) / 2;
  p.setPen(kArrowBlue);
  p.drawLine(mid, y - 2, mid, y - 6);
  arrowUp(p, mid, y - 6);
}

// The inside of the diagram is painted into an image of its own and copied over in one go. Axes,
// ticks and labels go straight to the outer painter, because they reach beyond the rectangle.
void CTonInfoWaveGroup::drawDiagram(QPainter& p, int d) {
  const QRect r = m_diag[size_t(d)];
  if (r.width() <= 0 || r.height() <= 0) return;
  QImage img = newPaintImage(r.size(), QImage::Format_RGB32);
  // Out of memory Qt makes a null image: nothing is drawn this time.
  if (img.isNull()) return;
  img.fill(Qt::white);
  // These two set pixels directly and lay the ground for the curves, so they come first.
  if (m_ctx.singleWave) {
    if (d == 0) drawOvertones(img, r);
    else if (d == 2) drawPitchBackground(img, r);
  }
  {
    // Opened only now, because drawOvertones may open a painter on the same image and Qt allows
    // one active painter per device. The block closes it before the image is drawn.
    QPainter ip(&img);
    // Shifts the origin so that the methods below can use the coordinates of r, the same as
    // outside the image.
    ip.translate(-r.left(), -r.top());
    if (m_ctx.singleWave) {
      if (d == 1) drawAmplitude(ip, img, r);
      else if (d == 2) drawPitch(ip, img, r);
      drawCommon(ip, img, r, d);
    }
  }
  p.drawImage(r.topLeft(), img);

  if (!m_ctx.singleWave) {
    const QString text = diagramMessage();
    p.setPen(Qt::black);
    if (!text.isEmpty()) p.drawText(r, Qt::AlignCenter, text);
  }

  // Axes.
  const int left = r.left(), bottom = r.top() + r.height() - 1, right = r.left() + r.width() - 1;
  p.setPen(Qt::black);
  p.drawLine(left, bottom, right, bottom);
  arrowRight(p, right, bottom);
  p.drawLine(left, r.top(), left, bottom);
  if (d != 0) arrowUp(p, left, r.top());
  QFont small = p.font();
  small.setPixelSize(9);
  p.save();
  p.setFont(small);
  p.drawText(QRect(right - 20, bottom + 9, 30, 11), Qt::AlignLeft | Qt::AlignTop, QStringLiteral("t/s"));

  if (m_ctx.singleWave) {
    // Time labels.
    std::vector<int> pixels;
    std::vector<double> values;
    int decimals = 0, factor = 1;
    m_timeScale.calcScaleLines(true, true, true, -3, 3, 20, pixels, values, decimals, factor);
    // Every second scale line gets a label, while drawCommon draws a grid line for each. With left
    // 60, scroll position 100 and scale pixel 200 the tick stands at 175. Both methods use this
    // formula and have to be changed together.
    for (size_t i = 0; i < pixels.size(); i += 2) {
      const int x = pixels[i] - m_scrollPos + left + 15;
      if (x < left || x > right - 15) continue;
      p.drawLine(x, bottom - 3, x, bottom + 4);
      p.drawText(QRect(x - 30, bottom + 9, 60, 11), Qt::AlignHCenter | Qt::AlignTop,
                 QString::asprintf("%.*f", decimals, values[i]));
    }
    if (d == 1) {
      // The vectors still hold the time scale and are used again for the amplitude axis.
      pixels.clear();
      values.clear();
      m_amplScale.calcScaleLines(true, true, true, -5, 2, 10, pixels, values, decimals, factor);
      for (size_t i = 0; i < pixels.size(); i += 2) {
        const int y = bottom - pixels[i];
        // Keeps the label, which reaches 6 pixels above y, and the tick clear of the arrow head at
        // the top.
        if (y < r.top() + 7) continue;
        p.drawLine(left - 3, y, left + 4, y);
        p.drawText(QRect(left - 14 - 40, y - 6, 40, 12), Qt::AlignRight | Qt::AlignVCenter,
                   QString::asprintf("%.*f", decimals, values[i]));
      }
    } else if (d == 2 && m_ctx.keyHeight >= 10) {
      const int h = m_ctx.keyHeight;
      for (int pitch = m_lowPitch; pitch <= m_highPitch; ++pitch) {
        // The label stands in the middle of its key row. With base row 300, lowest pitch 60 and
        // key height 10, pitch 62 is at 300 - 20 - 5 = 275.
        const int y = m_pitchBaseRow - (pitch - m_lowPitch) * h - h / 2;
        if (y < r.top() + 7 || y > bottom) continue;
        p.drawLine(left - 3, y, left + 4, y);
        p.drawText(QRect(left - 14 - 40, y - 6, 40, 12), Qt::AlignRight | Qt::AlignVCenter,
                   QString::asprintf("%d", pitch));
      }
    }
  }
  p.restore();
}

// Tells why no curve is shown. The result is empty when there is a single wave to draw or when no
// tone is marked.
QString CTonInfoWaveGroup::diagramMessage() const {
  const int marked = int(m_ctx.marked.size());
  if (m_ctx.singleWave || marked == 0) return {};
  if (marked == 1) return QStringLiteral("[Ton hat keinen Wave-Verlauf]");
  return QString::asprintf("[%d/%d Töne haben Wave-Verlauf]", m_ctx.waveCount, marked);
}

// Each pixel column shows one sample, and the height is split into 16 bands with band 0 at the
// bottom. At a height of 64 each band has 4 rows, so row 10 belongs to band 2.
void CTonInfoWaveGroup::drawOvertones(QImage& img, const QRect& r) {
  const CToneTable* table = this->table();
  const int k = m_ctx.editProfile;
  const double intensity = m_ctx.config ? m_ctx.config->m_dOvertoneIntensity : 20.0;
  const int h = r.height();
  const int bottom = h - 1;
  for (int x = 0; x < r.width(); ++x) {
    const int s = xToSample(r.left() + x);
    COTStructure ot;
    bool in = table && s >= m_area[0] && s <= m_area[2];
    if (in) {
      // m_cells starts at the tone's first sample, hence the offset. A missing entry or a negative
      // one means no cell, and the column stays empty.
      const int c = m_cells.size() > size_t(s - m_area[0]) ? m_cells[size_t(s - m_area[0])] : -1;
      in = c >= 0;
      if (in) {
        const CTableTone& cell = table->getCell(s, c);
        cell.otCodes[k].decode(ot);
        // Scaled by the amplitude, so a quiet place looks paler than a loud one with the same
        // overtones.
        ot.scale(cell.getWaveAmpl(k, -1));
      }
    }
    const bool markedCol = m_ctx.rangeOn && s >= m_ctx.rangeFirst && s <= m_ctx.rangeLast;
    for (int row = 0; row < h; ++row) {
      const int band = std::min(15, int(row * 16.0 / h));
      int g = 0;
      // With the default intensity of 20 a level of 0.02 gives grey 102, and from about 0.05
      // upwards the cell is black.
      if (in) g = std::min(255, int(std::max(0.0, ot[band] * intensity * 255.5)));
      const int y = bottom - row;
      // The marked range tints the lowest 14 rows here; in the other two diagrams drawCommon
      // paints a strip of the same height.
      img.setPixel(x, y, rampColour(g, markedCol && row < 14));
    }
  }
  // Below 48 pixels a band has fewer than 3 rows, and the lines would cover too much of the
  // colours.
  if (h >= 48) {
    QPainter ip(&img);
    ip.setPen(black(30));
    for (int band = 1; band < 16; ++band) {
      // Rounding up gives the first row that belongs to the band. At height 50 band 1 starts at
      // 3.125, so the line lies on row 4, the first one counted as band 1 above.
      const int y = bottom - int(std::ceil(band * h / 16.0));
      ip.drawLine(0, y, r.width() - 1, y);
    }
  }
}

void CTonInfoWaveGroup::drawAmplitude(QPainter& p, QImage&, const QRect& r) {
  const int left = r.left(), right = r.left() + r.width() - 1, bottom = r.top() + r.height() - 1;
  std::vector<int> pixels;
  std::vector<double> values;
  int decimals = 0, factor = 1;
  m_amplScale.calcScaleLines(true, true, true, -5, 2, 10, pixels, values, decimals, factor);
  p.setPen(black(30));
  for (int px : pixels) {
    const int y = bottom - px;
    if (y >= r.top() + 7) p.drawLine(left, y, right, y);
  }
  const CToneTable* laidOut = table();
  if (!m_ctx.view || !laidOut) return;
  const CSpectrumViewModel& v = m_ctx.view->model();
  const CToneTable& table = *laidOut;
  const int k = m_ctx.editProfile;
  std::vector<int> channels;
  int first = 0, last = 0;
  v.getChannelRange(first, last);
  const bool stereo = m_ctx.doc->m_nNumChan == 2;
  // Two curves need a stereo document, a channel range from 0 to 1 and a display other than 1.
  // Otherwise there is one curve, with channel -1 for a mono document.
  if (stereo && first == 0 && last == 1 && v.m_channelDisplay != 1) channels = {0, 1};
  else channels = {stereo ? v.getSingleChannel() : -1};
  p.setClipRect(r);
  for (int ch : channels) {
    QColor colour(200, 0, 0);
    if (stereo && ch == 0) colour = QColor(0, 128, 128);
    if (stereo && ch == 1) colour = QColor(255, 128, 0);
    p.setPen(colour);
    QPolygon line;
    for (int i = 0; i < m_length && size_t(i) < m_cells.size(); ++i) {
      const int s = m_area[0] + i, c = m_cells[size_t(i)];
      // The curve ends at the first sample without a cell; later cells are not joined to it across
      // the gap.
      if (c < 0) break;
      const double a = table.getCell(s, c).getWaveAmpl(k, stereo ? ch : -1);
      line << QPoint(sampleToX(s), bottom - m_amplScale.valueToPixel(a));
    }
    // A polyline needs two points to show anything, so a tone of one sample is drawn as a dot.
    if (line.size() == 1) p.drawPoint(line[0]);
    else p.drawPolyline(line);
  }
  p.setClipping(false);
}

// Builds the ground in two layers: the key rows, darkened by cached profile values if
// m_nBackground is 1, and on top the tone carpet if it is 0. With an intensity of 0 the plain key
// rows remain.
void CTonInfoWaveGroup::drawPitchBackground(QImage& img, const QRect& r) {
  const int h = std::max(1, m_ctx.keyHeight);
  const CDiagrammKonfig* cfg = m_ctx.config;
  const double intensity = cfg ? cfg->m_dPitchIntensity : 20.0;
  const int w = r.width(), height = r.height();
  const int N = samplesOfSpectrum();
  // Rows: black keys, middle C, the others.
  std::vector<int> kind(static_cast<size_t>(height));
  for (int y = 0; y < height; ++y) {
    const int row = r.top() + y;
    // With base row 300, key height 10 and lowest pitch 60, rows 290 to 299 give 60 and row 289
    // gives 61. floor matters below the base: row 300 gives -0.1 and so pitch 59, where a plain
    // cast would give 60.
    const int pitch = int(std::floor(double(m_pitchBaseRow - row - 1) / h)) + m_lowPitch;
    kind[size_t(y)] = pitch == 60 ? 2 : (isBlackKey(pitch) ? 1 : 0);
  }
  // Columns without a profile keep 0 and show the plain key colours.
  std::vector<uint8_t> values(size_t(w) * size_t(height), 0);
  if (intensity > 0.0 && cfg && cfg->m_nBackground == 1 && m_eigCacheReady) {
    const int spp = std::max(1, m_ctx.samplesPerPixel);
    bool missing = false;
    const bool running = m_eigCache.isCalculating();
    for (int x = 0; x < w; ++x) {
      const int s = xToSample(r.left() + x);
      if (s < 0 || s >= N) continue;
      // The cache is not read while a calculation runs; such columns count as missing and stay
      // plain in this paint.
      if (running || !m_eigCache.hasProfile(s)) {
        missing = true;
        continue;
      }
      for (int y = 0; y < height; ++y) {
        // One index of m_pitchFormat is one pixel row, counted upwards from m_pitchBaseRow;
        // drawPitch places its curve by the same rule.
        const int index = m_pitchBaseRow - (r.top() + y);
        if (index < 0 || index >= m_pitchFormat.numPitches) continue;
        const double v = m_eigCache.getProfileValue(s, index) * intensity * 255.5;
        values[size_t(y) * size_t(w) + size_t(x)] = uint8_t(std::min(255.0, std::max(0.0, v)));
      }
    }
    if (missing) {
      // Both ends are moved in whole pixel steps instead of being clamped: with 100 samples per
      // pixel a first of -250 becomes 50. If no step falls inside the document, nothing is
      // calculated.
      int first = xToSample(r.left()), last = xToSample(r.left() + w - 1);
      while (first < 0) first += spp;
      while (last >= N) last -= spp;
      if (first <= last) {
        CToneEigSettings settings;
        settings.smoothing = 5;
        settings.harmonic = 10;
        settings.harmonicFilter = cfg->m_nSumMode == 1;
        m_eigCache.doCalc(first, last, spp, settings);
      }
    } else if (running) {
      // During a calculation each visible column inside the document counts as missing, so this is
      // reached only when no visible column has a sample and the result is not needed here.
      m_eigCache.abortCalc();
    }
  }
  for (int y = 0; y < height; ++y) {
    QRgb* line = reinterpret_cast<QRgb*>(img.scanLine(y));
    for (int x = 0; x < w; ++x) line[x] = rowColour(kind[size_t(y)], values[size_t(y) * size_t(w) + size_t(x)]);
  }

  // The tone carpet.
  if (!(intensity > 0.0) || !cfg || cfg->m_nBackground != 0 || !m_ctx.view || !m_ctx.doc->m_pToneCarpet) return;
  const CToneRecog& recog = m_ctx.view->model().m_toneRecog;
  if (!recog.isInit()) return;
  const int channel = m_ctx.doc->m_nNumChan == 2 ? m_ctx.view->model().getSingleChannel() : 0;
  COTProfileFormat carpetScale;
  carpetScale.initToneScala(21, 108, 10, m_ctx.doc->m_dStdPitch > 0 ? m_ctx.doc->m_dStdPitch : 440.0);
  const CToneCarpet& carpet = *m_ctx.doc->m_pToneCarpet;
  // Goes from carpet index to pitch and from there to a row of this diagram, as the two scales
  // differ. r.top() is taken off because the rows address img directly.
  auto rowOf = [&](int i) { return m_pitchBaseRow - m_pitchFormat.getIndex(carpetScale.getPitch(i), false) - r.top(); };
  for (int x = 0; x < w; ++x) {
    const int s = xToSample(r.left() + x);
    if (s < 0 || s >= N || !m_ctx.doc->isCarpetComputed(s)) continue;
    // Taken anew for each column and released in between. The sample count is compared with the
    // lock held, as the carpet is read right after it.
    std::lock_guard<std::recursive_mutex> lock(m_ctx.doc->m_lock);
    if (s >= carpet.getNumSamples()) continue;
    const CToneCarpetSample& sample = carpet.getSample(s);
    const int cells = sample.getNumPitches();
    for (int j = 0; j < cells; ++j) {
      const int i = recog.getCarpetShPitchInd(s, j, true);
      if (i < 0) continue;
      const int next = j + 1 < cells ? recog.getCarpetShPitchInd(s, j + 1, true) : -1;
      const int y0 = rowOf(i);
      // A cell fills the rows from its own up to just below the next one: y0 = 40 and y1 = 36 give
      // rows 37 to 40. The last cell, or one whose successor is not higher, gets the single row
      // y0.
      const int y1 = next > i ? rowOf(next) : y0 - 1;
      const uint8_t code = cfg->m_nCarpetDisplay == 3 ? sample.getCellCodesR(channel, j) : sample.getCellCodes(channel, j);
      const int alpha = std::min(255, int(std::max(0.0, decodeLevel(code)) * intensity * 255.5));
      if (alpha <= 0) continue;
      int red = 0, green = 0, blue = 0;
      recog.getToneCarpetColor(channel, s, j, cfg->m_nCarpetDisplay, &red, &green, &blue);
      for (int y = std::max(0, y1 + 1); y <= std::min(height - 1, y0); ++y) {
        const QRgb old = img.pixel(x, y);
        // Blends over the key colour already there. An old value of 200, a new one of 0 and alpha
        // 51 give 160; at alpha 255 the new colour replaces the old.
        auto mix = [alpha](int o, int n) { return (o * (255 - alpha) + n * alpha) / 255; };
        img.setPixel(x, y, qRgb(mix(qRed(old), red), mix(qGreen(old), green), mix(qBlue(old), blue)));
      }
    }
  }
}

void CTonInfoWaveGroup::drawPitch(QPainter& p, QImage&, const QRect& r) {
  const int h = std::max(1, m_ctx.keyHeight);
  const int left = r.left(), right = r.left() + r.width() - 1, top = r.top(), bottom = r.top() + r.height() - 1;
  const bool octaveLines = m_ctx.view && m_ctx.view->model().m_showOctaveLines;
  // Runs one pitch too far on purpose, since the line above the highest key is the lower edge of
  // the next.
  for (int pitch = m_lowPitch; pitch <= m_highPitch + 1; ++pitch) {
    const int y = m_pitchBaseRow - (pitch - m_lowPitch) * h;
    if (y < top || y > bottom) continue;
    // The added 12 keeps the remainder positive for pitches below zero, where % gives a negative
    // result in C++.
    const bool c = octaveLines && ((pitch % 12) + 12) % 12 == 0;
    p.setPen(c ? QColor(0, 0, 255, 200) : black(128));
    p.drawLine(left, y, right, y);
  }
  if (h >= 10) {
    p.setPen(black(30));
    for (int pitch = m_lowPitch; pitch <= m_highPitch; ++pitch) {
      // Lines through the middle of the keys, at the same height as the labels of drawDiagram.
      const int y = m_pitchBaseRow - (pitch - m_lowPitch) * h - h / 2;
      if (y >= top + 7 && y <= bottom) p.drawLine(left, y, right, y);
    }
  }
  const CToneTable* laidOut = table();
  // The grid is already drawn at this point, so without a tone table, or while m_intensityDrag is
  // 2, only the curve is left out.
  if (m_intensityDrag == 2 || !laidOut) return;
  const CToneTable& table = *laidOut;
  const int k = m_ctx.editProfile;
  QPolygon line;
  for (int i = 0; i < m_length && size_t(i) < m_cells.size(); ++i) {
    const int s = m_area[0] + i, c = m_cells[size_t(i)];
    if (c < 0) break;
    const double pitch = decodeRange16(3, table.getCell(s, c).pitchCodes[k]);
    line << QPoint(sampleToX(s), m_pitchBaseRow - m_pitchFormat.getIndex(pitch, false));
  }
  p.setClipRect(r);
  p.setPen(QColor(200, 0, 0));
  if (line.size() == 1) p.drawPoint(line[0]);
  else p.drawPolyline(line);
  p.setClipping(false);
}

// Painted after the curves and therefore over them. Most of it is translucent, so the curves stay
// visible below.
void CTonInfoWaveGroup::drawCommon(QPainter& p, QImage&, const QRect& r, int d) {
  const int left = r.left(), right = r.left() + r.width() - 1, top = r.top(), bottom = r.top() + r.height() - 1;
  p.setClipRect(r);
  // The marked range.
  if (m_ctx.rangeOn) {
    const int x0 = sampleToX(m_ctx.rangeFirst), x1 = sampleToX(m_ctx.rangeLast);
    if (d == 1) p.fillRect(QRect(QPoint(x0, bottom - 13), QPoint(x1, bottom)), QColor(170, 200, 255));
    else if (d == 2) {
      // Limited to the visible columns, because the marked range can reach far beyond the diagram.
      // Grey 0 of the marked ramp matches the empty cells in the overtone diagram.
      for (int x = std::max(x0, left); x <= std::min(x1, right); ++x)
        for (int y = bottom - 13; y <= bottom; ++y) p.fillRect(x, y, 1, 1, QColor(rampColour(0, true)));
    }
    p.setPen(black(128));
    p.drawLine(x0, top, x0, bottom);
    p.drawLine(x1, top, x1, bottom);
  }
  // The tone's extent.
  const int tx0 = sampleToX(m_area[0]), tx1 = sampleToX(m_area[2]);
  p.setPen(QColor(0, 255, 0, 20));
  // One line per visible column with a very low alpha gives the faint green over the tone's
  // extent.
  for (int x = std::max(tx0, left); x <= std::min(tx1, right); ++x) p.drawLine(x, top, x, bottom);
  QPen dashed(black(128), 1, Qt::DashLine);
  p.setPen(dashed);
  p.drawLine(tx0, top, tx0, bottom);
  p.drawLine(tx1, top, tx1, bottom);
  // Time ticks.
  std::vector<int> pixels;
  std::vector<double> values;
  int decimals = 0, factor = 1;
  m_timeScale.calcScaleLines(true, true, true, -3, 3, 20, pixels, values, decimals, factor);
  p.setPen(black(30));
  for (int px : pixels) {
    const int x = px - m_scrollPos + left + 15;
    if (x >= left && x <= right - 15) p.drawLine(x, top, x, bottom);
  }
  p.setClipping(false);
}

// Shows the stroke while it is being drawn and does nothing without an active diagram or points.
// Clipping to the tone's extent hides the parts of the stroke beside the tone.
void CTonInfoWaveGroup::drawFreehandFeedback(QPainter& p) {
  if (m_freehand < 0 || m_fhPoints.empty()) return;
  const QRect& r = m_diag[size_t(m_freehand)];
  // Only where the tone lies.
  const int x0 = std::max(r.left(), sampleToX(m_area[0]));
  const int x1 = std::min(r.left() + r.width() - 1, sampleToX(m_area[2]));
  if (x1 < x0) return;
  p.save();
  p.setClipRect(QRect(x0, r.top(), x1 - x0 + 1, r.height()));
  // Mode 2 is a straight line from the first to the last point, inverting what lies below. Other
  // modes show the whole path in red.
  if (m_freehandMode == 2) {
    p.setCompositionMode(QPainter::RasterOp_NotSourceXorDestination);
    p.setPen(Qt::black);
    p.drawLine(m_fhPoints.front(), m_fhPoints.back());
  } else {
    p.setPen(QColor(255, 0, 0));
    if (m_fhPoints.size() == 1) p.drawPoint(m_fhPoints.front());
    else p.drawPolyline(m_fhPoints.data(), int(m_fhPoints.size()));
  }
  p.restore();
}

void CTonInfoWaveGroup::drawTimeCursors(QPainter& p) {
  if (!m_ctx.usable || !m_ctx.singleWave || !m_ctx.view) return;
  const CSpectrumViewModel& v = m_ctx.view->model();
  // Index 0 is the mark line and index 1 the play cursor; a negative sample means that there is
  // none.
  const int samples[2] = {v.m_markLine, v.m_playCursor};
  const bool highlighted[2] = {v.m_playMode == 1, v.m_playMode == 2};
  for (int kind = 0; kind < 2; ++kind) {
    if (samples[kind] < 0) continue;
    const int x = sampleToX(samples[kind]);
    // The margin of 20 pixels keeps a glyph whose centre is just outside but which still reaches
    // in. The clipping below cuts off the rest.
    if (x < m_axisLeft - 20 || x > m_axisLeft + m_axisWidth + 20) continue;
    for (int d = 0; d < 3; ++d) {
      if (!m_shown[size_t(d)]) continue;
      const QRect& r = m_diag[size_t(d)];
      p.save();
      p.setClipRect(r);
      drawButtonGlyph(&p, x, r.top(), r.top() + r.height() - 2, highlighted[kind], kind == 1, false);
      p.restore();
    }
  }
}
