/*
 * Turns mouse, key and wheel input into model changes and small results that the caller acts on. A
 * drag begins in waveLeftDown, which stores the anchor and m_keepOneSample; waveDragTo relies on
 * both to set the range, so it must come after it.
 */
#include "views/wave/input/WaveInput.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {
int roundToInt(double v) { return static_cast<int>(std::floor(v + 0.5)); }
}  // namespace

CWaveClick waveLeftDown(CWaveViewModel& m, long sample, int n, bool shift, bool alt, bool playing) {
  if (n <= 0) return CWaveClick::none;
  if (sample >= n) return CWaveClick::beep;
  const int s = static_cast<int>(std::max(0L, sample));
  if (alt) {
    if (playing) return CWaveClick::playFrom;
    m.m_playCursor = s;
    return CWaveClick::moveCursor;
  }
  if (shift) {
    if (!m.m_selActive) return CWaveClick::none;
    // The end farther from the click stays fixed. For a range 100..200 and a click at 180 the
    // anchor is 100, so the drag moves the end; at equal distance the end is the anchor.
    m.m_dragAnchor = std::abs(s - m.m_selStart) > std::abs(s - m.m_selEnd) ? m.m_selStart : m.m_selEnd;
    m.m_keepOneSample = 1;
  } else {
    m.m_keepOneSample = 1;
    m.m_dragAnchor = s;
    // A press inside the marked range lets waveDragTo drop the mark if the drag ends on the
    // anchor; elsewhere a single sample stays marked.
    if (m.m_selActive && s >= m.m_selStart && s <= m.m_selEnd) m.m_keepOneSample = 0;
  }
  m.m_dragging = 1;
  return CWaveClick::dragStarted;
}

void waveDragTo(CWaveViewModel& m, long sample, int n) {
  if (n <= 0) return;
  const int s = static_cast<int>(std::clamp<long>(sample, 0, n - 1));
  m.m_selActive = 1;
  m.m_selStart = std::min(m.m_dragAnchor, s);
  m.m_selEnd = std::max(m.m_dragAnchor, s);
  if (!m.m_keepOneSample && m.m_selStart == m.m_selEnd) m.m_selActive = 0;
}

CWaveKeyAction waveKeyAction(const CWaveViewModel& m, CWaveKey key, bool shift, bool ctrl, bool alt, int width,
                             int n) {
  using K = CWaveKeyAction;
  const int small = roundToInt(0.1 * width), big = roundToInt(0.9 * width);
  switch (key) {
    case CWaveKey::home:
      if (!shift && !alt) return {K::scrollTo, 0};
      break;
    case CWaveKey::end:
      if (!shift && !alt) return {K::scrollTo, n};
      break;
    case CWaveKey::left:
    case CWaveKey::right:
      if (!shift && !alt) {
        const int step = ctrl ? big : small;
        return {K::scrollBy, key == CWaveKey::left ? -step : step};
      }
      break;
    case CWaveKey::pageUp:
    case CWaveKey::pageDown:
      if (!shift && !alt) return {K::scrollBy, key == CWaveKey::pageUp ? -big : big};
      return {};
    default: break;
  }
  if (shift && !ctrl && !alt) {
    if (key == CWaveKey::left || key == CWaveKey::up) return {K::zoom, m.m_samplesPerPixel + 1};
    if (key == CWaveKey::right || key == CWaveKey::down) return {K::zoom, m.m_samplesPerPixel - 1};
  }
  return {};
}

int waveWheelSteps(CWaveViewModel& m, int delta) {
  m.m_wheelRest += delta;
  // Division truncates towards zero and the remainder keeps its sign, so small deltas add up: 7
  // gives one step and leaves 2, and a further 3 gives the next.
  const int steps = m.m_wheelRest / 5;
  m.m_wheelRest -= 5 * steps;
  return steps;
}

int waveEdgeScroll(int mouseX, int width) {
  if (mouseX < 0) return mouseX;
  if (mouseX > width) return mouseX - width;
  return 0;
}
