/*
 * Lays out a run of semitones as a horizontal keyboard, paints it and maps points back to pitches.
 * Setters that change the range or the sizes rerun layout(), which fills the first and last pixel
 * of each key; draw() and hitTest() only read them, so both use the same edges. Colours are
 * indexed by pitch minus the lowest pitch, and setPitches clears them, so it has to come before
 * setKeyColor.
 */
#include "analysis/ui/ClavDrawing.h"

#include <QPainter>

#include "audio/PitchMath.h"
#include "framework/Error.h"
#include "framework/NumericHelpers.h"
#include "framework/ui/GdiTools.h"

namespace {
constexpr COLORREF white = RGB(255, 255, 255);
constexpr COLORREF black = RGB(0, 0, 0);

void setPixel(QPainter* dc, int x, int y, COLORREF c) { dc->fillRect(x, y, 1, 1, toQColor(c)); }
}  // namespace

CClavDrawing::CClavDrawing() {
  m_keyColors.assign(getKeyCount(), CLR_NONE);
  layout();
}

void CClavDrawing::setPitches(int low, int high) {
  // White end keys keep the index i - 2 in layout() from going below 0 and give every black key a
  // neighbour on both sides.
  if (low > high || isBlackKey(low) || isBlackKey(high))
    fatalError("CClaviature::setPitches - Invalid pitch values");
  m_low = low;
  m_high = high;
  m_keyColors.assign(getKeyCount(), CLR_NONE);
  layout();
}

void CClavDrawing::setOrigin(int x, int y) {
  m_x = x;
  m_y = y;
}

void CClavDrawing::setSizes(int keyWidth, int keyLength) {
  if (keyWidth < 2 || keyLength < 0) fatalError("CClaviature::setSizes - Invalid size values");
  m_w = keyWidth;
  m_keyLength = keyLength;
  layout();
}

void CClavDrawing::resetKeyColors() { m_keyColors.assign(getKeyCount(), CLR_NONE); }

void CClavDrawing::setKeyColor(int pitch, COLORREF c) {
  if (pitch < m_low || pitch > m_high) fatalError("CClaviature::setKeyColor - Invalid pitch value");
  m_keyColors[pitch - m_low] = c;
}

void CClavDrawing::layout() {
  const int n = getKeyCount();
  m_length = n * m_w;
  m_blackLength = roundToInt(0.66 * m_keyLength);
  int o[12];
  for (int c = 0; c < 12; ++c) o[c] = c * m_w;
  // These white keys start left of their semitone slot, over part of the black key below them; C
  // and F follow a white key and stay. With width 10, D starts at 17, E at 33, G at 67, A at 85
  // and B at 103.
  o[2] -= roundToInt(0.33 * m_w);
  o[7] -= roundToInt(0.33 * m_w);
  o[4] -= roundToInt(0.66 * m_w);
  o[11] -= roundToInt(0.66 * m_w);
  o[9] -= roundToInt(0.5 * m_w);
  m_starts.assign(n, 0);
  m_ends.assign(n, 0);
  for (int i = 1; i < n; ++i) {
    const int p = m_low + i;
    if (isBlackKey(p)) {
      m_starts[i] = i * m_w;
      m_ends[i] = i * m_w + m_w - 1;
    } else {
      // The C at or below p may lie under m_low, which makes the second term negative. With low
      // pitch 21 and width 10, pitch 23 starts at 103 + (12 - 21) * 10 = 13, so key 0 ends at 12.
      const int c = p - pitchClass(p);
      m_starts[i] = o[pitchClass(p)] + (c - m_low) * m_w;
      const int below = isBlackKey(p - 1) ? i - 2 : i - 1;
      m_ends[below] = m_starts[i] - 1;
    }
  }
  m_ends[n - 1] = m_length - 2;
}

void CClavDrawing::draw(QPainter* dc) const {
  dc->save();
  dc->translate(m_x, m_y);
  const int n = getKeyCount(), L = m_keyLength, B = m_blackLength;
  const bool detail = L >= 10 && m_w >= 5;
  CPenSel pen(dc, m_outline, 1);
  CBrushSel brush(dc, white);
  drawRectangle(dc, CRect(0, 0, m_length, L));
  for (int i = 0; i < n; ++i) {
    if (isBlackKey(m_low + i) || m_keyColors[i] == CLR_NONE) continue;
    brush.setColor(m_keyColors[i]);
    drawRectangle(dc, CRect(m_starts[i], 0, m_ends[i] + 2, L));
  }
  for (int i = 0; i < n; ++i) {
    const int p = m_low + i;
    if (isBlackKey(p)) continue;
    const int s = m_starts[i];
    const bool octave = m_octaveLine != CLR_NONE && pitchClass(p) == 0 && i > 0;
    pen.setColor(octave ? m_octaveLine : m_outline, 1);
    drawLine(dc, s, 0, s, L);
    if (!detail) continue;
    setPixel(dc, s, L - 1, white);
    setPixel(dc, s, L - 2, white);
    if (s > 0) {
      setPixel(dc, s - 1, L - 1, white);
      setPixel(dc, s - 1, L - 2, m_outline);
    }
    if (s < m_length - 1) {
      setPixel(dc, s + 1, L - 1, white);
      setPixel(dc, s + 1, L - 2, m_outline);
    }
  }
  pen.setColor(black, 1);
  auto colourOf = [&](int i) {
    if (i < 0 || i >= n) return white;
    if (m_keyColors[i] != CLR_NONE) return m_keyColors[i];
    return isBlackKey(m_low + i) ? black : white;
  };
  for (int i = 0; i < n; ++i) {
    if (!isBlackKey(m_low + i)) continue;
    brush.setColor(colourOf(i));
    drawRectangle(dc, CRect(m_starts[i], 1, m_ends[i] + 1, B));
    if (detail) {
      // The two front corner pixels take the neighbours' colours, which makes the black key look
      // rounded.
      setPixel(dc, m_starts[i], B - 1, colourOf(i - 1));
      setPixel(dc, m_ends[i], B - 1, colourOf(i + 1));
    }
  }
  brush.restore();
  pen.restore();
  dc->restore();
}

bool CClavDrawing::hitTest(int x, int y, int* pitch) const {
  const int dx = x - m_x, dy = y - m_y;
  if (dx < 0 || dx >= m_length || dy < 0 || dy >= m_keyLength) return false;
  // With low pitch 21, width 10 and length 50, the point (15, 40) is pitch 23, but (15, 5) is slot
  // 15 / 10 = 1, pitch 22.
  if (dy >= m_blackLength) {
    for (int i = 0; i < getKeyCount(); ++i)
      if (!isBlackKey(m_low + i) && m_starts[i] <= dx && dx <= m_ends[i]) {
        *pitch = m_low + i;
        return true;
      }
    return false;
  }
  *pitch = m_low + dx / m_w;
  return true;
}
