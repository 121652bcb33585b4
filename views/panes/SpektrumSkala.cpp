/*
 * Draws the scale beside the spectrum view in one of four forms: frequencies, a playable keyboard,
 * staff headers or tempo values. GetScaleMode works the form out afresh from the view's model and
 * m_bMouseInside at each call, so painting and mouse handling follow the same choice without a
 * stored mode. The first three forms follow the view's vertical scroll position, while the tempo
 * form takes its position from the scale of the curve. In keyboard form, mouse input is passed on
 * to m_clav.
 */
#include "views/panes/SpektrumSkala.h"

#include "analysis/model/MusicChord.h"
#include "analysis/ui/MusicFont.h"
#include "audio/PitchMath.h"
#include "audio/WaveSpectrum.h"
#include "documents/SpektrumDok.h"
#include "framework/NumericHelpers.h"
#include "framework/PixelScale.h"
#include "framework/ui/GdiTools.h"
#include "framework/ui/PixelImage.h"
#include "views/panes/PaneSupport.h"
#include "views/panes/SidePaneSupport.h"
#include "views/spectrum/SpektrumAnsicht.h"

#include <fmt/printf.h>

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

CSpektrumSkala::CSpektrumSkala(QWidget* parent) : CSpektrumPane(GetDefaultWidth(), true, 0x2006B, parent) {
  m_clav.setPitches(21, 108);
  m_clav.setVertical(true);
  m_clav.setLabelColor(RGB(0, 0, 255));
  m_clav.setKeyColor(60, RGB(255, 255, 100));
}

CSpektrumSkala::~CSpektrumSkala() { m_clav.stopSoundMode(false); }

// A widget can be shown many times; started() keeps the sound start from running again once it has
// succeeded.
void CSpektrumSkala::showEvent(QShowEvent* e) {
  CSpektrumPane::showEvent(e);
  if (m_keyboardSound.started()) return;
  m_keyboardSound.start(this);
  // Sound mode resets the key colours.
  m_clav.setKeyColor(60, RGB(255, 255, 100));
}

// The order of the tests sets the priority: a tempo curve with beats wins, then the frequency
// form. Otherwise the keyboard takes the place of the staff headers while the mouse is inside or
// m_keyAudition is set.
int CSpektrumSkala::GetScaleMode() const {
  const CSpektrumAnsicht* view = getSpektrumAnsicht(this);
  if (!view) return 0;
  const CSpectrumViewModel& m = view->model();
  const CSpektrumDok* doc = view->GetDocument();
  if (m.m_showTempoCurve && doc && doc->m_beatList.getNumBeats() > 0) return 3;
  if (m.m_viewMode == 0) return 0;
  if (!m_bMouseInside && !m.m_keyAudition) {
    // With m_toneBackground equal to 1 the key signature setting is enough; otherwise the staff
    // lines have to be switched on too.
    if (m.m_toneBackground == 1 ? m.m_showKeySignature : m.m_showKeySignature && m.m_showStaffLines) return 2;
  }
  return 1;
}

void CSpektrumSkala::stopAllSound() {
  if (GetScaleMode() != 1) return;
  m_clav.refresh(false);
  m_clav.playPitches({}, false);
  update();
}

void CSpektrumSkala::paintEvent(QPaintEvent*) {
  QPainter p(this);
  // No surface to be had (memory short): nothing is drawn.
  if (!p.isActive()) return;
  // The buffer is kept between paints and renewed when the size changes. An empty widget still
  // gets a 1 x 1 image, since Qt treats a zero-sized one as null.
  if (m_buffer.size() != size()) m_buffer = newPaintImage(size().expandedTo(QSize(1, 1)), QImage::Format_RGB32);
  // Out of memory Qt makes a null image: nothing is drawn this time.
  if (m_buffer.isNull()) return;
  m_buffer.fill(Qt::white);
  {
    CDC dc(&m_buffer);
    OnDrawBuffer(&dc);
  }
  p.drawImage(0, 0, m_buffer);
}

void CSpektrumSkala::OnDrawBuffer(CDC* dc) {
  switch (GetScaleMode()) {
    case 0: drawFrequencyScale(dc); break;
    case 1: drawKeyboardScale(dc); break;
    case 2: drawStaffHeaders(dc); break;
    case 3: drawTempoScale(dc); break;
  }
}

void CSpektrumSkala::drawFrequencyScale(CDC* dc) {
  const int W = width(), H = height();
  dc->drawPixmap(0, 0, paneBackground(W, H));
  const CSpektrumAnsicht* view = getSpektrumAnsicht(this);
  const CSpektrumDok* doc = view ? view->GetDocument() : nullptr;
  const CWaveSpectrum* spec = doc ? doc->m_pSpectrum[0].get() : nullptr;
  if (!spec) return;
  const CSpectrumViewModel& m = view->model();
  const int N = spec->getFrqCount();
  const int sy = view->getScrollPosition().y();
  // One pixel row per frequency index, the lowest at the bottom: with N = 1000 and sy = 200, index
  // 0 lands on row 799 and index 999 on row -200, above the visible part.
  auto rowOf = [&](int i) { return N - 1 - i - sy; };
  const double stdPitch = doc->m_dStdPitch;

  if (m.m_showFreqKeyboard) {
    int first = 0;
    while (first < N && spec->getFrq(first) <= 0.0) ++first;
    if (first < N) {
      // boundary is the next key upwards and band the colour of the key below it. A first pitch of
      // 59.3 gives boundary 60 and the colour of 59; at 59.6 the line is drawn, the band changes
      // to 60 and boundary becomes round(61.1) = 61.
      int boundary = roundToInt(frqToPitch(stdPitch, spec->getFrq(first)) + 1.0);
      QColor band = isBlackKey(boundary - 1) ? QColor(128, 128, 128) : QColor(240, 240, 240);
      for (int i = first; i < N; ++i) {
        const double f = spec->getFrq(i);
        if (f <= 0.0) continue;
        const int y = rowOf(i);
        const double pitch = frqToPitch(stdPitch, f);
        if (pitch >= boundary - 0.5) {
          const short pen = m.m_showOctaveLines && pitchClass(boundary) == 0 ? 9 : 12;
          // The row test guards just the drawing; band and boundary must advance on hidden rows
          // too, or visible rows would get the wrong key.
          if (y >= 0 && y < H) {
            dc->setPen(palettePen(pen));
            drawLine(dc, 0, y, W, y);
          }
          band = isBlackKey(boundary) ? QColor(128, 128, 128) : QColor(240, 240, 240);
          boundary = roundToInt(pitch + 1.5);
        } else if (y >= 0 && y < H) {
          // boundary 70 means the row belongs to pitch 69, which gets its own tint.
          dc->setPen(boundary == 70 ? QColor(255, 200, 200) : band);
          drawLine(dc, 0, y, W, y);
        }
      }
    }
  }

  const bool grid100 = m.m_freqGrid[1], grid1000 = m.m_freqGrid[0] || m.m_freqGrid[1];
  if (!grid100 && !grid1000) return;
  CFont font;
  createFont(&font, "Arial", 12, FW_NORMAL, false, false, false);
  dc->setFont(font.font());
  double next100 = 100.0, next1000 = 1000.0;
  for (int i = 0; i < N; ++i) {
    const double f = spec->getFrq(i);
    double label = -1.0;
    QColor colour;
    // The label is the multiple just reached, not the frequency itself: f = 203 gives 200, and
    // next100 becomes 300. The 1e-9 keeps a quotient a hair below a whole number from dropping to
    // the one before. The 1000 Hz test comes second, so at 1000 its red label replaces the grey
    // one.
    if (grid100 && f >= next100) {
      label = std::floor(f / 100.0 + 1e-9) * 100.0;
      colour = QColor(80, 80, 80);
      next100 = label + 100.0;
    }
    if (grid1000 && f >= next1000) {
      label = std::floor(f / 1000.0 + 1e-9) * 1000.0;
      colour = QColor(255, 0, 0);
      next1000 = label + 1000.0;
    }
    if (label < 0.0) continue;
    const int y = rowOf(i);
    // A label box is centred on its row, so a row slightly outside can still show part of its box.
    if (y < -20 || y > H + 20) continue;
    dc->setPen(colour);
    drawLine(dc, 0, y, W, y);
    const QString text = QString::fromStdString(fmt::sprintf("%.f Hz", label));
    const QSize ext = dc->getTextExtent(text);
    const int bw = ext.width() + 6, bh = ext.height() + 2;
    // Neighbouring 100 Hz labels change sides to keep clear of each other: 300 gives 3, odd, so
    // left; 400 goes right.
    const int cx = roundToInt(label * 0.01) % 2 != 0 ? W / 2 - 28 : W / 2 + 28;
    const QRect box(cx - bw / 2, y - bh / 2, bw, bh);
    dc->setBrush(Qt::white);
    dc->drawRect(box.adjusted(0, 0, -1, -1));
    dc->setTextColor(colour);
    dc->drawTextColored(box, Qt::AlignCenter, text);
  }
}

void CSpektrumSkala::drawKeyboardScale(CDC* dc) {
  dc->fillRect(rect(), paletteBrush(14));
  const CSpektrumAnsicht* view = getSpektrumAnsicht(this);
  if (!view) return;
  // Set at each paint, as the view's key height and scroll position may have changed; the offset
  // keeps the keys level with the view's rows.
  m_clav.setSizes(std::max(2, view->model().getToneKeyHeight()), width());
  m_clav.setOrigin(0, -view->getScrollPosition().y());
  m_clav.draw(dc);
}

void CSpektrumSkala::drawStaffHeaders(CDC* dc) {
  const int W = width();
  dc->fillRect(rect(), QColor(234, 242, 251));
  const CSpektrumAnsicht* view = getSpektrumAnsicht(this);
  const CSpektrumDok* doc = view ? view->GetDocument() : nullptr;
  if (doc) {
    const CSpectrumViewModel& m = view->model();
    const CStaffLayout& L = m.m_staffLayout;
    const int sy = view->getScrollPosition().y();
    const auto& rows = doc->m_staffViewConf.rows;
    const double lineWidth = m.m_toneBackground ? L.m_lineWidthStaff : L.m_lineWidthKeyboard;
    dc->save();
    dc->setRenderHint(QPainter::Antialiasing, true);
    registerMusicFont();
    CFont music, digits;
    createMusicFont(&music, L.m_staffLineDist);
    // The time signature's figures fill half the staff each.
    createMusicFont(&digits, L.m_staffLineDist / 2);
    const double u = L.m_staffLineDist;
    for (size_t s = 0; s < L.m_staffRefY.size() && s < rows.size(); ++s) {
      const QColor colour = toQColor(static_cast<COLORREF>(rows[s].colour));
      QPen pen(colour);
      pen.setWidthF(std::max(lineWidth, 0.1));
      dc->setPen(pen);
      // Even rows are lines and odd rows the spaces between, so -4 to 4 in steps of 2 gives the
      // five staff lines around the middle row 0.
      for (int r = -4; r <= 4; r += 2) {
        const double y = L.getStaffRowY(static_cast<int>(s), r) - sy;
        dc->drawLine(QPointF(-5, y), QPointF(W + 4, y));
      }
      auto glyph = [&](double x, int row, char c) {
        if (!c) return;
        // The step through unsigned char matters where char is signed: a code above 127 would
        // otherwise be negative and turn into a different character.
        const QString t(QChar(static_cast<ushort>(static_cast<unsigned char>(c))));
        const double w = QFontMetricsF(digits.font()).horizontalAdvance(t);
        fillMusicGlyphs(*dc, QPointF(x - w / 2, L.getStaffRowY(static_cast<int>(s), row) - sy), digits.font(), t, colour);
      };
      const CMusicClef& clef = rows[s].clef;
      char clefChar = 0, octChar = 0;
      int clefPos = 0, octPos = 0;
      clef.getDrawInfo(clefChar, clefPos, octChar, octPos);
      glyph(2 * u, clefPos, clefChar);
      glyph(2 * u, octPos, octChar);
      CMusicKey key;
      transposeMusicChords(doc->m_notationConfig.key, rows[s].transposition, key, nullptr);
      char accidental = 0;
      std::vector<int> positions;
      key.getDrawInfo(clef, accidental, positions);
      // x ends up as the place of the time signature. With u = 10 and m_staffStep = 5, three
      // accidentals stand at 45, 55 and 65 and the figures at 85; without accidentals the figures
      // stand at 45.
      double x = 4 * u + L.m_staffStep;
      for (size_t k = 0; k < positions.size(); ++k) glyph(4 * u + L.m_staffStep + k * u, positions[k], accidental);
      if (!positions.empty()) x = 4 * u + L.m_staffStep + (positions.size() - 1) * u;
      x += positions.empty() ? 0 : 2 * u;
      const CTimeSignature& ts = doc->m_notationConfig.timeSignature;
      // addText takes the baseline, so the numerator stands on the middle line and the denominator
      // on the outer line at row -4.
      for (auto [value, row] : {std::pair{ts.numerator, 0}, std::pair{ts.denominator, -4}}) {
        QPainterPath path;
        const QString t = QString::number(value);
        const double w = QFontMetricsF(digits.font()).horizontalAdvance(t);
        path.addText(QPointF(x - w / 2, L.getStaffRowY(static_cast<int>(s), row) - sy), digits.font(), t);
        dc->fillPath(path, colour);
      }
    }
    dc->restore();
  }
  if (m_bShowHint) {
    CFont font;
    createFont(&font, "Arial", 14, FW_NORMAL, false, false, false);
    dc->setFont(font.font());
    dc->setTextColor(toQColor(paletteColors[9]));
    dc->drawTextColored(rect().adjusted(5, 5, -5, -5), Qt::AlignBottom | Qt::AlignLeft | Qt::TextWordWrap,
                        QStringLiteral("Klaviatur anzeigen: Mauszeiger in Fenster oder Strg+Umschalt+G!"));
  }
}

void CSpektrumSkala::drawTempoScale(CDC* dc) {
  const int W = width(), H = height();
  const int t = std::min(20, W / 2);
  dc->drawPixmap(0, 0, paneBackground(W, H));
  const CSpektrumAnsicht* view = getSpektrumAnsicht(this);
  if (!view) return;
  std::vector<int> samples;
  std::vector<double> bpms;
  view->model().calcTempoCurve(samples, bpms);
  int bottomY = 0, topY = 0;
  double lo = 20.0, hi = 180.0;
  view->model().getTempoCurveScale(bpms, bottomY, topY, lo, hi);
  CFont title;
  createFont(&title, "Arial", 16, FW_BOLD, false, false, false);
  dc->setFont(title.font());
  dc->setTextColor(QColor(255, 0, 255));
  drawTextBlockCentered(dc, CRect(0, 0, W, std::max(0, topY - 11)), false,
                        QStringLiteral("Tempokurve\r\n(Schläge / min)"));
  // An empty pixel or value range cannot be scaled, so just the title remains.
  if (!(topY < bottomY && lo < hi)) return;
  CPixelScale scale;
  // Pixels grow downwards while values grow upwards.
  scale.init(-bottomY, -topY, lo, hi);
  std::vector<int> pixels;
  std::vector<double> values;
  int decimals = 0, factor = 1;
  scale.calcScaleLines(true, true, true, -3, 6, 20, pixels, values, decimals, factor);
  CFont font;
  createFont(&font, "Arial", 16, FW_NORMAL, false, false, false);
  dc->setFont(font.font());
  dc->setTextColor(Qt::black);
  dc->setPen(Qt::black);
  for (size_t i = 0; i < pixels.size(); ++i) {
    // Undoes the sign change made for the scale: with bottomY = 400 the scale starts at -400,
    // which is drawn at 400.
    const int y = -pixels[i];
    drawLine(dc, W - t, y, W, y);
    const QString text = QString::fromStdString(fmt::sprintf("%.*f", decimals, values[i]));
    dc->drawTextColored(QRect(0, y - 20, W - t - 5, 40), Qt::AlignRight | Qt::AlignVCenter | Qt::TextDontClip, text);
  }
}

void CSpektrumSkala::mouseMoveEvent(QMouseEvent* e) {
  // The form is compared before and after setting the flag, as entering may turn the staff headers
  // into the keyboard. repaint() draws at once, unlike update(), so drawKeyboardScale has given
  // m_clav its size and origin before OnMouseMove gets the point.
  const int before = GetScaleMode();
  m_bMouseInside = true;
  const int mode = GetScaleMode();
  if (mode != before && mode == 1) {
    m_bShowHint = false;
    repaint();
  }
  if (mode == 1) m_clav.OnMouseMove(e->modifiers(), e->position().toPoint());
  CSpektrumPane::mouseMoveEvent(e);
}

void CSpektrumSkala::leaveEvent(QEvent* e) {
  // While m_keyAudition is set the keyboard stays on leaving, and no repaint is needed.
  const int before = GetScaleMode();
  m_bMouseInside = false;
  if (GetScaleMode() != before) repaint();
  CSpektrumPane::leaveEvent(e);
}

void CSpektrumSkala::mousePressEvent(QMouseEvent* e) {
  if (GetScaleMode() != 1) return;
  if (e->button() == Qt::LeftButton) m_clav.OnLButtonDown(e->modifiers(), e->position().toPoint());
  else if (e->button() == Qt::RightButton) m_clav.OnRButtonDown(e->modifiers(), e->position().toPoint());
}

void CSpektrumSkala::mouseReleaseEvent(QMouseEvent* e) {
  if (GetScaleMode() == 1 && e->button() == Qt::LeftButton)
    m_clav.OnLButtonUp(e->modifiers(), e->position().toPoint());
}

void CSpektrumSkala::resizeEvent(QResizeEvent* e) {
  CSpektrumPane::resizeEvent(e);
  // Queued: the splitter moves the view only after this pane's resize.
  QMetaObject::invokeMethod(
      this,
      [this] {
        // The view is looked up when the queued call runs, not at the time of the resize. With
        // this pane as context object, Qt drops the call if the pane is gone by then.
        CSpektrumAnsicht* view = getSpektrumAnsicht(this);
        if (!view || !view->GetDocument()) return;
        if (CSpektrumNoten* staff = view->getNoten()) {
          staff->layoutButtons();
          staff->calcLayout();
          staff->redraw();
        }
      },
      Qt::QueuedConnection);
}
