/*
 * Edits a curve of weights over a piano keyboard, on a logarithmic scale. The nodes live in two
 * parallel vectors owned by the caller, one of pitches in ascending order without duplicates, one
 * of weights. Moving the mouse picks the node under the pointer, which a left press then drags and
 * a right press deletes; a right press elsewhere in the curve area inserts one. Edits go through
 * changed, which redraws and then notifies, and render paints keyboard, grid and curve into one
 * image.
 */
#include "dialogs/recognition/PitchEqEditor.h"

#include "framework/ui/GdiTools.h"
#include "framework/ui/PixelImage.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace {
constexpr int lowPitch = 21;
constexpr int highPitch = 108;
// Both ends count: 108 - 21 + 1 = 88 keys.
constexpr int keyCount = highPitch - lowPitch + 1;
}  // namespace

CPitchEqEditor::CPitchEqEditor(QWidget* parent) : QWidget(parent) {
  // Without tracking, move events come only while a button is held, and no node would become hot
  // by hovering.
  setMouseTracking(true);
  beep = [] { QApplication::beep(); };
  m_claviature.setPitches(lowPitch, highPitch);
  m_claviature.setOctaveLineColor(RGB(0, 0, 255));
  m_claviature.setKeyColor(60, RGB(255, 255, 100));
  layoutKeys();
}

CPitchEqEditor::~CPitchEqEditor() = default;

// Keeps the pointers, so both vectors must outlive their use here and match in length. The
// searches rely on ascending pitches. reset follows because a hot index or a drag belongs to the
// old nodes.
void CPitchEqEditor::setNodes(std::vector<int32_t>* pitches, std::vector<float>* weights) {
  m_pitches = pitches;
  m_weights = weights;
  reset();
}

void CPitchEqEditor::reset() {
  if (m_bDragging) releaseMouse();
  m_nHotNode = -1;
  m_bDragging = false;
  m_nCursor = cursorDefault;
  applyCursor();
  showLabel(-1.0);
  update();
}

void CPitchEqEditor::layoutKeys() {
  const int w = width(), h = height();
  // For a height of 400 the keys start at 280 and the curve ends at 273, which leaves 113 for the
  // keys.
  m_nKeysY = static_cast<int>(std::lround(0.7 * h));
  // Whole pixels per key, and at least 2, so that pitchAt cannot divide by zero.
  m_nKeyWidth = std::max(2, (w - m_nKeysX - 7) / keyCount);
  m_nCurveBase = m_nKeysY - 7;
  m_claviature.setOrigin(m_nKeysX, m_nKeysY);
  m_claviature.setSizes(m_nKeyWidth, std::max(0, h - m_nKeysY - 7));
}

void CPitchEqEditor::resizeEvent(QResizeEvent* e) {
  QWidget::resizeEvent(e);
  layoutKeys();
}

int CPitchEqEditor::xOfPitch(int p) const {
  return m_nKeysX + (p - lowPitch) * m_nKeyWidth + (m_nKeyWidth - 1) / 2;
}

// Inverse of xOfPitch for any pixel of a key: with keys 8 wide, offsets 16 to 23 give pitch 23.
// Beside the keyboard the result can be out of range, so callers clamp it or test the area first.
int CPitchEqEditor::pitchAt(int x) const { return (x - m_nKeysX) / m_nKeyWidth + lowPitch; }

int CPitchEqEditor::yOfValue(double v) const {
  // The logarithm of 0 is infinite, so 0 gets the bottom line, which it shares with the smallest
  // power of ten shown.
  if (v == 0) return m_nCurveBase;
  return m_nCurveTop +
         static_cast<int>(std::lround((m_nCurveBase - m_nCurveTop) * -std::log10(v) / m_nDecades));
}

double CPitchEqEditor::valueAt(int y) const {
  if (y <= m_nCurveTop) return 1.0;
  if (y >= m_nCurveBase) return 0.0;
  return std::pow(10.0, -static_cast<double>(y - m_nCurveTop) / (m_nCurveBase - m_nCurveTop) *
                            m_nDecades);
}

bool CPitchEqEditor::inCurveArea(QPoint p) const {
  return p.x() >= m_nKeysX && p.x() < m_nKeysX + keyCount * m_nKeyWidth && p.y() >= m_nCurveTop &&
         p.y() <= m_nCurveBase;
}

// A hit is at most 4 pixels off in both directions; where nodes overlap, the lowest index wins.
void CPitchEqEditor::findHotNode(QPoint p) {
  m_nHotNode = -1;
  if (m_pitches)
    for (size_t i = 0; i < m_pitches->size(); ++i)
      if (std::abs(xOfPitch((*m_pitches)[i]) - p.x()) < 5 &&
          std::abs(yOfValue((*m_weights)[i]) - p.y()) < 5) {
        m_nHotNode = static_cast<int>(i);
        break;
      }
  m_nCursor = m_nHotNode >= 0 ? cursorHand : inCurveArea(p) ? cursorCross : cursorDefault;
  showLabel(m_nHotNode >= 0 ? (*m_weights)[static_cast<size_t>(m_nHotNode)] : -1.0);
}

void CPitchEqEditor::mouseMoveEvent(QMouseEvent* e) {
  const QPoint p = e->position().toPoint();
  if (m_bDragging)
    dragTo(p);
  else
    findHotNode(p);
  applyCursor();
}

// Rebuilds the caller's vectors from the copies taken at the press, so the dragged node can jump
// past others while the order stays ascending. With others 21, 60, 108 and a new pitch 72, the
// search gives position 2, the result is 21, 60, 72, 108, and the hot index becomes 2.
void CPitchEqEditor::dragTo(QPoint p) {
  const auto hot = static_cast<size_t>(m_nHotNode);
  const auto value = static_cast<float>(valueAt(p.y() + m_nDragDY));
  const bool endNode = hot == 0 || hot + 1 == m_pitches->size();
  // End nodes change only their weight here, never their pitch.
  if (endNode) {
    (*m_weights)[hot] = value;
  } else {
    const int pitch = std::clamp(pitchAt(p.x() + m_nDragDX), lowPitch, highPitch);
    // An occupied pitch is skipped: the node waits where it is.
    const auto at = std::lower_bound(m_vOtherPitches.begin(), m_vOtherPitches.end(), pitch);
    if (at != m_vOtherPitches.end() && *at == pitch) return;
    const auto pos = at - m_vOtherPitches.begin();
    *m_pitches = m_vOtherPitches;
    *m_weights = m_vOtherWeights;
    m_pitches->insert(m_pitches->begin() + pos, pitch);
    m_weights->insert(m_weights->begin() + pos, value);
    m_nHotNode = static_cast<int>(pos);
  }
  showLabel(value);
  changed();
}

void CPitchEqEditor::mousePressEvent(QMouseEvent* e) {
  const QPoint p = e->position().toPoint();
  if (!m_pitches) return;
  if (e->button() == Qt::LeftButton) {
    if (m_nHotNode < 0 || m_bDragging) return;
    const auto hot = static_cast<size_t>(m_nHotNode);
    m_bDragging = true;
    // Remembers how far the pointer is from the node, so that the node does not jump to it on the
    // first move.
    m_nDragDX = xOfPitch((*m_pitches)[hot]) - p.x();
    m_nDragDY = yOfValue((*m_weights)[hot]) - p.y();
    m_vOtherPitches = *m_pitches;
    m_vOtherWeights = *m_weights;
    m_vOtherPitches.erase(m_vOtherPitches.begin() + m_nHotNode);
    m_vOtherWeights.erase(m_vOtherWeights.begin() + m_nHotNode);
    grabMouse();
  } else if (e->button() == Qt::RightButton && !m_bDragging) {
    rightClick(p);
  }
}

void CPitchEqEditor::rightClick(QPoint p) {
  if (m_nHotNode < 0) {
    if (!inCurveArea(p)) return;
    const int pitch = pitchAt(p.x());
    const auto at = std::lower_bound(m_pitches->begin(), m_pitches->end(), pitch);
    if (at != m_pitches->end() && *at == pitch) {
      beep();
      return;
    }
    // Taken before the insertion, which invalidates the iterator.
    const auto pos = at - m_pitches->begin();
    const auto value = static_cast<float>(valueAt(p.y()));
    m_pitches->insert(at, pitch);
    m_weights->insert(m_weights->begin() + pos, value);
    m_nHotNode = static_cast<int>(pos);
    m_nCursor = cursorHand;
    applyCursor();
    showLabel(value);
    changed();
    return;
  }
  const auto hot = static_cast<size_t>(m_nHotNode);
  if (hot == 0 || hot + 1 == m_pitches->size()) {
    beep();
    return;
  }
  m_pitches->erase(m_pitches->begin() + m_nHotNode);
  m_weights->erase(m_weights->begin() + m_nHotNode);
  m_nHotNode = -1;
  m_nCursor = cursorDefault;
  applyCursor();
  showLabel(-1.0);
  changed();
}

void CPitchEqEditor::mouseReleaseEvent(QMouseEvent* e) {
  if (e->button() == Qt::LeftButton && m_bDragging) {
    m_bDragging = false;
    releaseMouse();
  }
}

void CPitchEqEditor::changed() {
  // Paints immediately, so the curve is current before the callback runs.
  repaint();
  if (onChanged) onChanged();
}

void CPitchEqEditor::showLabel(double v) {
  // Mouse moves often repeat a value; only a different one is reported. -1 stands for no node.
  if (v == m_dShownValue) return;
  m_dShownValue = v;
  if (onLabel) onLabel(v);
}

void CPitchEqEditor::applyCursor() {
  switch (m_nCursor) {
    case cursorHand: setCursor(Qt::PointingHandCursor); break;
    case cursorCross: setCursor(Qt::CrossCursor); break;
    default: unsetCursor(); break;
  }
}

QImage CPitchEqEditor::render() const {
  QImage img = newPaintImage(size(), QImage::Format_RGB32);
  // Out of memory Qt makes a null image: nothing is drawn this time.
  if (img.isNull()) return img;
  img.fill(toQColor(RGB(234, 242, 251)));
  CDC dc(&img);
  m_claviature.draw(&dc);
  const QColor grey = toQColor(RGB(220, 220, 220));
  for (int i = 0; i < keyCount; ++i) {
    const int pitch = lowPitch + i;
    const int x = m_nKeysX + i * m_nKeyWidth;
    const bool black = CClaviature::isBlackKey(pitch);
    dc.fillRect(QRect(QPoint(x, m_nCurveTop), QPoint(x + m_nKeyWidth - 1, m_nCurveBase)),
                black ? grey : QColor(Qt::white));
    // Two white neighbours such as E and F have no black key between them, so a line separates
    // them.
    if (!black && (i == 0 || !CClaviature::isBlackKey(pitch - 1))) {
      dc.setPen(grey);
      dc.drawLine(x, m_nCurveTop, x, m_nCurveBase);
    }
    if (i == keyCount - 1) {
      dc.setPen(grey);
      dc.drawLine(x + m_nKeyWidth - 1, m_nCurveTop, x + m_nKeyWidth - 1, m_nCurveBase);
    }
    // Marks each C, after the grey lines because it covers one of them.
    if (pitch % 12 == 0) {
      dc.setPen(toQColor(RGB(128, 128, 255)));
      dc.drawLine(x, m_nCurveTop, x, m_nCurveBase);
    }
  }
  QFont font("Arial");
  font.setPixelSize(static_cast<int>(std::lround(m_nKeysX * 0.22)));
  font.setWeight(QFont::Normal);
  dc.setFont(font);
  const int end = m_nKeysX + keyCount * m_nKeyWidth;
  for (int j = 0; j <= m_nDecades; ++j) {
    const int y = m_nCurveTop +
                  static_cast<int>(std::lround((m_nCurveBase - m_nCurveTop) * j / double(m_nDecades)));
    dc.setPen(grey);
    dc.drawLine(m_nKeysX, y, end - 1, y);
    QString label = QString::number(std::pow(10.0, -j), 'f', j);
    if (j == m_nDecades) label += " = 0";
    dc.setPen(toQColor(RGB(64, 64, 64)));
    dc.drawText(QRect(0, y - 20, m_nKeysX - 5, 40), Qt::AlignRight | Qt::AlignVCenter | Qt::TextSingleLine | Qt::TextDontClip, label);
  }
  if (m_pitches && !m_pitches->empty()) {
    dc.setPen(palettePen(6));
    for (size_t i = 1; i < m_pitches->size(); ++i)
      dc.drawLine(xOfPitch((*m_pitches)[i - 1]), yOfValue((*m_weights)[i - 1]),
                  xOfPitch((*m_pitches)[i]), yOfValue((*m_weights)[i]));
    dc.setPen(palettePen(9));
    dc.setBrush(paletteBrush(9));
    for (size_t i = 0; i < m_pitches->size(); ++i) {
      const int x = xOfPitch((*m_pitches)[i]), y = yOfValue((*m_weights)[i]);
      dc.drawRect(x - 2, y - 2, 4, 4);
    }
  }
  dc.end();
  return img;
}

void CPitchEqEditor::paintEvent(QPaintEvent*) {
  QPainter p(this);
  // No surface to be had (memory short): nothing is drawn.
  if (!p.isActive()) return;
  p.drawImage(0, 0, render());
}
