/*
 * Holds the arithmetic behind the wave view: band layout, conversion between values and rows,
 * stored state, grid commands, status texts, time grid lines and the scroll position while
 * following playback. Layout and column count depend on the channel mode and on m_samplesPerPixel,
 * which must not be 0 because it is a divisor; takeState ensures that for stored values. What
 * takeState accepts is bounded below only, so clampToPool has to follow once the pool's length is
 * known.
 */
#include "views/wave/model/WaveViewModel.h"

#include <fmt/printf.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {
int roundToInt(double v) { return static_cast<int>(std::floor(v + 0.5)); }
}  // namespace

int CWaveCurve::yOf(double v) const {
  // Rows grow downwards. With centre 49 and scales 49 and 50, 1.0 falls on row 0 and -1.0 on row
  // 99; larger values land outside the band.
  return roundToInt(centre - v * (v >= 0.0 ? posScale : negScale));
}

double CWaveCurve::valueAt(int y) const {
  const int scale = y < centre ? posScale : negScale;
  // Guards the division for a curve without height; 2.0 lies outside the range -1..1.
  if (scale == 0) return y == centre ? 0.0 : 2.0;
  return static_cast<double>(centre - y) / scale;
}

int CWaveViewModel::getColumnCount(int samples) const {
  if (samples <= 0) return 0;
  return (samples + m_samplesPerPixel - 1) / m_samplesPerPixel;
}

void CWaveViewModel::getChannelRange(int numChannels, int& first, int& last) const {
  if (numChannels < 2) {
    first = last = 0;
    return;
  }
  switch (m_channelMode) {
    case 3: first = last = 0; break;
    case 4: first = last = 1; break;
    default: first = 0; last = 1; break;
  }
}

bool CWaveViewModel::calcLayout(int h, int numChannels, CWaveLayout& l) const {
  if (h < 10) return false;
  int first = 0, last = 0;
  getChannelRange(numChannels, first, last);
  // Only mode 0 splits a stereo pool into two bands; mode 1 lays both curves over each other in
  // one.
  l.kind = numChannels == 2 && m_channelMode == 0 ? 2 : 1;
  l.curves = last > first && m_channelMode != 2 ? 2 : 1;
  const int mid = (h - 1) / 2;
  const int gap = 1;
  l.mid = mid;
  if (l.kind == 1) {
    for (CWaveCurve& c : l.curve) {
      c.centre = mid;
      c.posScale = mid;
      // An even height has one more row below the centre: for h 100, 49 rows above row 49 and 50
      // below.
      c.negScale = h % 2 ? mid : mid + 1;
    }
  } else {
    // The bands leave rows mid - 1 to mid + 1 free for the separator. For h 100, mid is 49, the
    // upper band ends on row 47 and the lower one begins on 51.
    const int c0 = (mid - 2) / 2;
    l.curve[0] = {c0, c0, mid - gap - c0 - 1};
    const int d = (h - mid - gap - 2) / 2;
    const int c1 = d + mid + gap + 1;
    l.curve[1] = {c1, d, h - c1 - 1};
  }
  return true;
}

void CWaveViewModel::clampToPool(int n) {
  const int top = std::max(0, n - 1);
  m_selStart = std::min(m_selStart, top);
  m_selEnd = std::min(m_selEnd, top);
  // Only the upper side is limited, so a hover of -1 stays -1.
  m_hoverSample = std::min(m_hoverSample, top);
  m_playCursor = std::min(m_playCursor, top);
}

void CWaveViewModel::fillState(CWaveViewState& s) const {
  s.m_bRangeMarked = m_selActive;
  s.m_nRangeStart = m_selStart;
  s.m_nRangeEnd = m_selEnd;
  s.m_nCurPos = m_playCursor;
  s.m_bGrid10s = m_grid10s;
  s.m_bGrid1s = m_grid1s;
  s.m_bGrid100ms = m_grid01s;
  s.m_bGrid10ms = m_grid001s;
  s.m_nZoom = m_samplesPerPixel;
  s.m_nChannelSel = m_channelMode;
  s.m_bFollowPlay = m_followPlayback;
}

void CWaveViewModel::takeState(const CWaveViewState& s) {
  // Values from a file: kept inside what the view can show.
  m_selActive = s.m_bRangeMarked ? 1 : 0;
  m_selStart = std::max(0, s.m_nRangeStart);
  // Uses the start already corrected above, so the end can never precede it.
  m_selEnd = std::max(m_selStart, s.m_nRangeEnd);
  m_playCursor = std::max(0, s.m_nCurPos);
  m_grid10s = s.m_bGrid10s ? 1 : 0;
  m_grid1s = s.m_bGrid1s ? 1 : 0;
  m_grid01s = s.m_bGrid100ms ? 1 : 0;
  m_grid001s = s.m_bGrid10ms ? 1 : 0;
  m_samplesPerPixel = clampSamplesPerPixel(s.m_nZoom);
  m_channelMode = std::clamp<int>(s.m_nChannelSel, 0, 4);
  m_followPlayback = s.m_bFollowPlay ? 1 : 0;
}

bool CWaveViewModel::gridCommand(int id) {
  // The order must match the ids 40042 to 40045, which index this array.
  int* flags[4] = {&m_grid10s, &m_grid1s, &m_grid01s, &m_grid001s};
  if (id == 40041) {
    for (int* f : flags) *f = 0;
    return true;
  }
  if (id < 40042 || id > 40045) return false;
  int* chosen = flags[id - 40042];
  // Read before the loop clears all flags, the chosen one among them; otherwise a second command
  // could not switch the grid off.
  const int now = *chosen ? 0 : 1;
  for (int* f : flags) *f = 0;
  *chosen = now;
  return true;
}

bool CWaveViewModel::gridChecked(int id) const {
  switch (id) {
    case 40041: return !m_grid10s && !m_grid1s && !m_grid01s && !m_grid001s;
    case 40042: return m_grid10s != 0;
    case 40043: return m_grid1s != 0;
    case 40044: return m_grid01s != 0;
    case 40045: return m_grid001s != 0;
    default: return false;
  }
}

// The slider limits are negative, so negating them swaps their roles: the result lies in 1..1001.
int CWaveViewModel::clampSamplesPerPixel(int spp) { return std::clamp(spp, -sliderMax, -sliderMin); }

std::string waveZoomText(int spp) { return fmt::sprintf("Anzahl Samples pro Pixel: %d", spp); }

std::string waveValueText(double seconds, double value) {
  return fmt::sprintf("t = %.6f s, Wert = %.3f", seconds, value);
}

std::string waveRangeText(int first, int last, double p) {
  return fmt::sprintf("Bereich: %.6f s - %.6f s (Länge = %.6f s)", first * p, last * p,
                      (last - first + 1) * p);
}

int followScrollX(const CFollowInput& in) {
  const int c = in.pos / std::max(1, in.spp) - in.scrollX;
  int d = 0;
  if (in.followMode == 1) {
    // Mode 1 aims to keep the cursor at a quarter of the width. Distances below 2000 pixels are
    // covered in steps, 250 for an interval of 50 ms; larger ones are jumped at once.
    d = c - roundToInt(0.25 * in.width);
    if (std::abs(d) < 2000) {
      const int step = roundToInt(in.intervalMs * 0.001 * 5000);
      d = std::clamp(d, -step, step);
    }
  } else {
    const int m = roundToInt(0.1 * in.width);
    // Outside the 10 % margins the page turns so that the cursor lands on the left margin: with
    // width 1000, column 900 gives d = 800.
    if (c < m || c > in.width - m - 1) d = c - m;
  }
  return std::clamp(in.scrollX + d, 0, std::max(0, in.scrollLimit));
}

std::vector<CWaveGridLine> waveGridLines(const CWaveViewModel& m, int xo, int start, int end, double p) {
  std::vector<CWaveGridLine> out;
  // A finer grid includes the coarser ones.
  const bool g001 = m.m_grid001s, g01 = g001 || m.m_grid01s, g1 = g01 || m.m_grid1s;
  if (!g1 && !m.m_grid10s) return out;
  const int spp = m.m_samplesPerPixel;
  const double t0 = ((static_cast<double>(start) + xo) * spp - 0.5) * p;
  // Each counter starts at the first multiple not before t0, and at 1 at the least, which keeps a
  // line from appearing at 0 s.
  double a = std::max(1.0, std::ceil(100 * t0)) * 0.01;
  double b = std::max(1.0, std::ceil(10 * t0)) * 0.1;
  double c = std::max(1.0, std::ceil(t0));
  double d = std::max(1.0, std::ceil(0.1 * t0)) * 10;
  for (int x = start; x <= end; ++x) {
    // The half sample lets a grid time that falls exactly on a sample be reached despite rounding
    // in the summed counters.
    const double t = ((static_cast<double>(x) + xo) * spp + 0.5) * p;
    CWaveGridLine line{x, -1, {}};
    // Coarser levels overwrite finer ones in the same column, yet each counter that was reached
    // still moves on.
    if (g001 && t >= a) {
      line = {x, 0, fmt::sprintf("%.2f s", a)};
      a += 0.01;
    }
    if (g01 && t >= b) {
      line = {x, 1, fmt::sprintf("%.1f s", b)};
      b += 0.1;
    }
    if (g1 && t >= c) {
      line = {x, 2, fmt::sprintf("%.0f s", c)};
      c += 1;
    }
    if (t >= d) {
      line = {x, 3, fmt::sprintf("%.0f s", d)};
      d += 10;
    }
    if (line.level >= 0) out.push_back(std::move(line));
  }
  return out;
}
