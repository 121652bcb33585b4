/*
 * Draws sixteen overtone rows, a colour strip and a piano keyboard on one horizontal scale of ten
 * columns per semitone, and turns mouse positions on it into read-outs and tones. A repaint asks
 * the view's model for the profile at the current sample and stores it in m_otColumns; hover and
 * right click read that stored copy, so they answer for what was last painted. layoutPane sets the
 * row height and key length that painting and hit testing share, and must run after a size change.
 * Columns are kept unscrolled, with scrollX() added to mouse positions and taken off when drawing.
 */
#include "views/panes/SpektrumKlav.h"

#include "audio/PitchMath.h"
#include "audio/WavePool.h"
#include "documents/SpektrumDok.h"
#include "framework/NumericHelpers.h"
#include "framework/ui/GdiTools.h"
#include "framework/ui/PixelImage.h"
#include "views/panes/PaneSupport.h"
#include "views/panes/SidePaneSupport.h"
#include "views/spectrum/SpektrumAnsicht.h"

#include <fmt/printf.h>

#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>

#include <cmath>

namespace {

double klavStdPitchOf(const CSpektrumAnsicht* view) {
  const CSpektrumDok* doc = view ? view->GetDocument() : nullptr;
  return doc ? doc->m_dStdPitch : 440.0;
}

// The sample the side panes show: the play cursor's while playing, else the
// marking line's.
int klavCurrentSample(const CSpectrumViewModel& m) { return m.m_playMode != 0 ? m.m_playCursor : m.m_markLine; }

}  // namespace

// Pitches 21 to 108 are 88 keys, which at ten columns a key gives the 880 of kColumns. The columns
// are filled with cleared structures here, so a hover before the first paint indexes valid
// entries.
CSpektrumKlav::CSpektrumKlav(QWidget* parent) : CSpektrumPane(GetDefaultHeight(), false, 0x2006D, parent) {
  m_clav.setPitches(21, 108);
  m_clav.setLabelColor(RGB(0, 0, 255));
  COTStructure empty;
  empty.clear();
  m_otColumns.assign(kColumns, empty);
  m_scroll = new QScrollBar(Qt::Horizontal, this);
  m_scroll->setFocusPolicy(Qt::NoFocus);
  m_scroll->setObjectName(QStringLiteral("klavScroll"));
  connect(m_scroll, &QScrollBar::valueChanged, this, [this] { update(); });
}

CSpektrumKlav::~CSpektrumKlav() { m_clav.stopSoundMode(false); }

void CSpektrumKlav::showEvent(QShowEvent* e) {
  CSpektrumPane::showEvent(e);
  m_keyboardSound.start(this);
}

// An octave is 120 columns, so n = 2 gives 120, n = 3 gives 190 (190.2 rounded) and n = 16 gives
// 480. n must be at least 1 for the logarithm.
int CSpektrumKlav::overtoneOffset(int n) { return roundToInt(120.0 * std::log2(static_cast<double>(n))); }

// The bar's own state, so that a hidden pane keeps its position.
int CSpektrumKlav::scrollX() const { return hasHorzScrollBar() ? m_scroll->value() : 0; }

bool CSpektrumKlav::hasHorzScrollBar() const { return !m_scroll->isHidden(); }

void CSpektrumKlav::scrollToX(int x) { m_scroll->setValue(x); }

int CSpektrumKlav::clientHeight() const {
  return std::max(0, height() - (m_scroll->isVisible() ? m_scroll->height() : 0));
}

void CSpektrumKlav::resizeEvent(QResizeEvent* e) {
  CSpektrumPane::resizeEvent(e);
  layoutPane();
}

// The bar is shown or hidden first because clientHeight() depends on its visibility. With H = 120
// a row is 96 / 16 = 6 pixels; sixteen rows and the strip take 17 * 6 = 102, leaving 18 for the
// keys.
void CSpektrumKlav::layoutPane() {
  const int barHeight = m_scroll->sizeHint().height();
  const bool needed = width() < kColumns;
  m_scroll->setVisible(needed);
  if (needed) {
    m_scroll->setGeometry(0, height() - barHeight, width(), barHeight);
    // At the maximum the last column sits at the right edge: a width of 500 gives the range 0 to
    // 380.
    m_scroll->setRange(0, kColumns - width());
    m_scroll->setPageStep(width());
    m_scroll->setSingleStep(10);
  }
  const int H = clientHeight();
  m_nRowHeight = std::max(1, roundToInt(0.8 * H) / 16);
  m_nKeyLength = std::max(0, H - 17 * m_nRowHeight);
}

void CSpektrumKlav::stopAllSound() {
  m_clav.playPitches({}, false);
  update();
}

void CSpektrumKlav::paintEvent(QPaintEvent*) {
  QPainter p(this);
  // No surface to be had (memory short): nothing is drawn.
  if (!p.isActive()) return;
  const QSize size(std::max(1, width()), std::max(1, clientHeight()));
  if (m_buffer.size() != size) m_buffer = newPaintImage(size, QImage::Format_RGB32);
  // Out of memory Qt makes a null image: nothing is drawn this time.
  if (m_buffer.isNull()) return;
  m_buffer.fill(Qt::white);
  {
    // The inner scope ends the painting on m_buffer before the buffer is drawn to the widget.
    CDC dc(&m_buffer);
    OnDrawBuffer(&dc);
  }
  p.drawImage(0, 0, m_buffer);
}

void CSpektrumKlav::OnDrawBuffer(CDC* dc) {
  CSpektrumAnsicht* view = getSpektrumAnsicht(this);
  const int k = m_nRowHeight, sx = scrollX(), H = clientHeight();
  const int lastCol = std::min(kColumns - 1 - sx, width() - 1);
  // White is the default, so without a view the strip and the keys are drawn white.
  std::vector<COLORREF> colColours(kColumns, 0xFFFFFF), keyColours(88, 0xFFFFFF);
  double f = 1.0;
  if (view) {
    CSpectrumViewModel& m = view->model();
    view->model().getCurrentOTProfile(klavCurrentSample(m), m.getBottomPaneMode(), m_otColumns, f, colColours,
                                      keyColours);
  }
  dc->setPen(Qt::black);
  drawLine(dc, kColumns - sx, 0, kColumns - sx, H);
  for (int r = 0; r < 16; ++r) {
    dc->setPen(r == 0 ? toQColor(paletteColors[12]) : QColor(200, 200, 255));
    drawLine(dc, 0, (16 - r) * k - 1, lastCol + 1, (16 - r) * k - 1);
  }
  // The painter is closed while scanLine() writes into the image and opened again for the rest.
  // Pens and other painter state have to be set anew after begin().
  dc->end();
  // The bars straight into the pixels.
  for (int n = 1; n <= 16; ++n) {
    const int top = (16 - n) * k;
    for (int x = 0; x <= lastCol; ++x) {
      const size_t c = static_cast<size_t>(x + sx);
      if (c >= m_otColumns.size()) break;
      // The factor f scales the amplitude: a product of 0.5 gives 127, and 1.0 or more is capped
      // at 255.
      const int i = std::min(255, static_cast<int>(m_otColumns[c][n - 1] * f * 255.5));
      if (i <= 0) continue;
      // The bar stops one pixel short of the row height, which keeps the separator line at the
      // row's bottom.
      for (int y = top; y < top + k - 1 && y < m_buffer.height(); ++y)
        reinterpret_cast<uint32_t*>(m_buffer.scanLine(y))[x] = paneGrey(i);
    }
  }
  dc->begin(&m_buffer);
  if (m_nMarkCol >= 0) {
    for (int n = 1; n <= 16; ++n) {
      // For each overtone n this finds the fundamental whose nth overtone falls on the marked
      // pitch. With the mark at 600, row 2 is traced at 480 and row 16 at 120. The mark itself may
      // lie beyond 880, hence the range check on c.
      const int top = (16 - n) * k, centre = m_nMarkCol - overtoneOffset(n);
      for (int c = centre - 1; c <= centre + 1; ++c) {
        if (c < 0 || c >= kColumns) continue;
        const int i = std::clamp(static_cast<int>(m_otColumns[static_cast<size_t>(c)][n - 1] * f * 255.5), 0, 255);
        // Weak amplitudes come out bright red and strong ones nearly black, so the trace shows on
        // white as well as on dark bars.
        dc->setPen(QColor(255 - i, 0, 0));
        drawLine(dc, c - sx, top, c - sx, top + std::max(1, k - 1));
      }
    }
  }
  dc->setPen(toQColor(paletteColors[12]));
  drawLine(dc, 0, 17 * k - 1, lastCol + 1, 17 * k - 1);
  for (int x = 0; x <= lastCol; ++x) {
    dc->setPen(toQColor(colColours[static_cast<size_t>(x + sx)]));
    drawLine(dc, x, 16 * k, x, 17 * k - 1);
  }
  m_clav.setSizes(10, m_nKeyLength);
  m_clav.setOrigin(-sx, 17 * k);
  m_clav.resetKeyColors();
  m_clav.setLabelColor(RGB(0, 0, 255));
  for (int p = 21; p <= 108; ++p) m_clav.setKeyColor(p, keyColours[static_cast<size_t>(p - 21)]);
  if (m_nKeyLength > 0) m_clav.draw(dc);
  drawPaneStripFrame(*dc, *this, view);
  if (m_nHoverCol >= 0) {
    dc->save();
    dc->setCompositionMode(R2_NOTXORPEN);
    dc->setPen(toQColor(paletteColors[9]));
    drawLine(dc, m_nHoverCol - sx, 0, m_nHoverCol - sx, 17 * k);
    dc->restore();
  }
}

// Shows the values under p and passes the fundamental and overtone number to the view's model. A
// frequency of -1 means no hover; n is 0 over the strip and the keys.
void CSpektrumKlav::hoverAt(QPoint p) {
  CSpektrumAnsicht* view = getSpektrumAnsicht(this);
  const int k = m_nRowHeight;
  const int col = p.x() + scrollX(), y = p.y();
  QString text;
  int n = 0;
  double fr = -1.0;
  if (col >= 0 && col < kColumns && y >= 0 && y < clientHeight()) {
    // Column 480 gives pitch 69.0. The text names the column's own pitch, while its frequency in
    // the overtone rows is n times the fundamental.
    const double pitch = 21 + col / 10.0;
    fr = pitchToFrq(klavStdPitchOf(view), pitch);
    const std::string name = formatPitchCents(pitch);
    const COTStructure& s = m_otColumns[static_cast<size_t>(col)];
    if (y < 16 * k) {
      n = 16 - y / k;
      text = QString::fromStdString(
          n == 1 ? fmt::sprintf("Ton = %.2f = %s, f = %.1f Hz, 1. Oberton (Grundton):   Ampl = %.4f", pitch, name, fr,
                                s[0])
                 : fmt::sprintf("Ton = %.2f = %s, f = %.1f Hz, %d. Oberton:   Ampl = %.4f", pitch, name, n * fr, n,
                                s[n - 1]));
    } else {
      text = QString::fromStdString(
          fmt::sprintf("Ton = %.2f = %s, f = %.1f Hz:   Ampl = %.4f", pitch, name, fr, s.getNorm()));
    }
  }
  if (text.isEmpty()) fr = -1.0;
  setPaneStatusText(text);
  m_nCursor = text.isEmpty() ? 0 : 1;
  setCursor(m_nCursor ? Qt::CrossCursor : Qt::ArrowCursor);
  const int hover = text.isEmpty() ? -1 : col;
  if (hover != m_nHoverCol) {
    m_nHoverCol = hover;
    update();
  }
  if (view) {
    CSpectrumViewModel& m = view->model();
    // The view is repainted just when the value differs, which spares it a redraw for mouse moves
    // within one cell.
    if (m.m_overtoneFund != fr || (fr >= 0.0 && m.m_overtoneSel != n)) {
      m.m_overtoneFund = fr;
      m.m_overtoneSel = n;
      view->invalidateView();
    }
  }
}

void CSpektrumKlav::mouseMoveEvent(QMouseEvent* e) {
  m_clav.OnMouseMove(e->modifiers(), e->position().toPoint());
  hoverAt(e->position().toPoint());
  CSpektrumPane::mouseMoveEvent(e);
}

void CSpektrumKlav::leaveEvent(QEvent* e) {
  // The negative y is what puts this point outside; with the pane scrolled, x = -1 could still map
  // to a valid column.
  hoverAt(QPoint(-1, -1));
  CSpektrumPane::leaveEvent(e);
}

void CSpektrumKlav::mousePressEvent(QMouseEvent* e) {
  const QPoint p = e->position().toPoint();
  const int k = m_nRowHeight, col = p.x() + scrollX();
  if (e->button() == Qt::LeftButton) {
    m_clav.OnLButtonDown(e->modifiers(), p);
    if (col >= 0 && col < kColumns && p.y() >= 0 && p.y() < 16 * k) {
      // The mark is the sounding pitch of the clicked overtone: column 300 in row 2 marks 300 +
      // 120 = 420. It stays until the left button is released.
      m_nMarkCol = col + overtoneOffset(16 - p.y() / k);
      update();
    }
    return;
  }
  if (e->button() != Qt::RightButton) return;
  m_clav.OnRButtonDown(e->modifiers(), p);
  if (col < 0 || col >= kColumns || p.y() < 0 || p.y() >= 17 * k) return;
  const double fr = pitchToFrq(klavStdPitchOf(getSpektrumAnsicht(this)), 21 + col / 10.0);
  // The strip below the rows is accepted too and passes n = 0; the keys are excluded by the test
  // above.
  const int n = p.y() < 16 * k ? 16 - p.y() / k : 0;
  const auto pool = makeColumnTone(m_otColumns[static_cast<size_t>(col)], n, fr, paneToneLevel());
  playPaneTone(this, *pool);
}

void CSpektrumKlav::mouseReleaseEvent(QMouseEvent* e) {
  if (e->button() != Qt::LeftButton) return;
  m_clav.OnLButtonUp(e->modifiers(), e->position().toPoint());
  if (m_nMarkCol >= 0) {
    m_nMarkCol = -1;
    update();
  }
}
