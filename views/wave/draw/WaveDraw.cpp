#include "views/wave/draw/WaveDraw.h"

#include "app/ButtonGlyph.h"
#include "framework/ui/GdiTools.h"

#include <fmt/printf.h>

#include <algorithm>
#include <cmath>
#include <vector>

const unsigned waveGridColors[4] = {0xC8C8C8, 0x96FF96, 0x9696FF, 0x00C8C8};
const unsigned waveChannelColors[2] = {0x808000, 0x0080FF};

namespace {

QPen penOf(unsigned colorref) { return QPen(toQColor(colorref), 1); }

// The value of curve i at sample j (j already inside the pool).
double valueAt(const CWaveViewModel& m, const CWaveDrawData& d, int first, int i, int j) {
  if (m.m_channelMode == 2 && d.numChannels == 2 && d.channel[1])
    return (static_cast<double>(d.channel[0][j]) + d.channel[1][j]) * 0.5;
  const int ch = std::min(first + i, d.numChannels - 1);
  const float* p = d.channel[ch] ? d.channel[ch] : d.channel[0];
  return p[j];
}

void line(CDC& dc, int x1, int y1, int x2, int y2) { dc.drawLine(x1, y1, x2, y2); }

void drawGrid(CDC& dc, const CWaveViewModel& m, const CWaveDrawData& d, const CWaveViewport& vp,
              const CWaveLayout& layout, int cols, int last) {
  if (!m.m_grid10s && !m.m_grid1s && !m.m_grid01s && !m.m_grid001s) return;
  const int spp = m.m_samplesPerPixel;
  const int xo = vp.scrollX;
  const int h = vp.height;
  const double p = d.secondsPerSample;
  const int start = -std::min(xo, 100);
  const int end = std::min(cols - xo - 1, last + 100);
  const double t0 = ((static_cast<double>(start) + xo) * spp - 0.5) * p;
  double a = std::max(1.0, std::ceil(100 * t0)) * 0.01;
  double b = std::max(1.0, std::ceil(10 * t0)) * 0.1;
  double c = std::max(1.0, std::ceil(t0));
  double e = std::max(1.0, std::ceil(0.1 * t0)) * 10;
  const bool g001 = m.m_grid001s, g01 = g001 || m.m_grid01s, g1 = g01 || m.m_grid1s, g10 = true;
  for (int x = start; x <= end; ++x) {
    const double t = ((static_cast<double>(x) + xo) * spp + 0.5) * p;
    int level = -1;
    std::string text;
    if (g001 && t >= a) {
      text = fmt::sprintf("%.2f s", a);
      a += 0.01;
      level = 0;
    }
    if (g01 && t >= b) {
      text = fmt::sprintf("%.1f s", b);
      b += 0.1;
      level = 1;
    }
    if (g1 && t >= c) {
      text = fmt::sprintf("%.0f s", c);
      c += 1;
      level = 2;
    }
    if (g10 && t >= e) {
      text = fmt::sprintf("%.0f s", e);
      e += 10;
      level = 3;
    }
    if (level < 0) continue;
    const QColor colour = toQColor(waveGridColors[level]);
    dc.setPen(QPen(colour, 1));
    line(dc, x, 0, x, h);
    dc.setTextColor(colour);
    const QString label = QString::fromStdString(text);
    const QSize ext = dc.getTextExtent(label);
    const int bw = ext.width() + 6, bh = ext.height() + 2;
    int top = 5, bottom = ext.height() + 7;
    if (layout.kind == 2) {
      top = layout.mid - bh / 2;
      bottom = layout.mid + bh / 2;
    }
    const QRect box(QPoint(x - bw / 2, top), QPoint(x + bw / 2 - 1, bottom - 1));
    dc.setBrush(Qt::white);
    dc.drawRect(box);
    dc.save();
    dc.setClipRect(box);
    dc.drawTextColored(box, Qt::AlignCenter, label);
    dc.restore();
  }
}

}  // namespace

void drawWaveView(CDC& dc, const CWaveViewModel& m, const CWaveDrawData& d, const CWaveViewport& vp) {
  CWaveLayout layout;
  if (!m.calcLayout(vp.height, d.numChannels, layout)) return;
  if (d.empty()) return;
  const int h = vp.height;
  const int spp = m.m_samplesPerPixel;
  const int xo = vp.scrollX;
  const int n = d.n;
  const int cols = m.getColumnCount(n);
  const int last = std::min(cols - xo - 1, vp.width - 1);
  dc.setRenderHint(QPainter::Antialiasing, false);

  // Background over the pool's columns.
  dc.setPen(QPen(Qt::black, 1));
  dc.setBrush(Qt::white);
  dc.drawRect(QRect(QPoint(-1, -1), QPoint(last + 1, h)));

  int s = -1, e = -1;
  if (m.m_selActive) {
    s = std::max(m.m_selStart / spp - xo, -1);
    e = std::min(m.m_selEnd / spp - xo, last + 1);
    if (e >= 0 && s <= last) dc.fillRect(QRect(QPoint(s, -1), QPoint(e, h)), toQColor(waveRangeColor));
  }
  if (layout.kind == 2) {
    dc.setPen(QPen(Qt::black, 1));
    for (int y = layout.mid - 1; y <= layout.mid + 1; ++y) line(dc, 0, y, last + 1, y);
  }

  int first = 0, lastCh = 0;
  m.getChannelRange(d.numChannels, first, lastCh);
  for (int i = 0; i < layout.curves; ++i) {
    const CWaveCurve& cv = layout.curve[i];
    if (d.numChannels == 2 && m.m_channelMode != 2)
      dc.setPen(penOf(waveChannelColors[std::min(first + i, 1)]));
    else
      dc.setPen(palettePen(12));
    int prevY = 0;
    for (int x = -1; x <= last + 1; ++x) {
      if (x + xo >= cols) break;
      if (x + xo < 0) continue;
      double lo = 0, hi = 0, firstV = 0;
      const long base = static_cast<long>(x + xo) * spp;
      for (int k = 0; k < spp; ++k) {
        const int j = static_cast<int>(std::clamp<long>(base + k, 0, n - 1));
        const double v = valueAt(m, d, first, i, j);
        if (k == 0) {
          lo = hi = firstV = v;
        } else {
          lo = std::min(lo, v);
          hi = std::max(hi, v);
        }
      }
      const int yFirst = cv.yOf(firstV);
      if (lo != hi) line(dc, x, cv.yOf(hi), x, cv.yOf(lo) + 1);
      if (x != -1) line(dc, x - 1, prevY, x, yFirst);
      prevY = yFirst;
    }
    dc.setPen(palettePen(9));
    line(dc, 0, cv.centre, last + 1, cv.centre);
  }

  if (m.m_selActive) {
    dc.setPen(palettePen(12));
    if (s >= 0 && s <= last) line(dc, s, 0, s, h);
    if (e >= 0 && e <= last) line(dc, e, 0, e, h);
  }

  drawGrid(dc, m, d, vp, layout, cols, last);

  const int visibleLast = std::min(vp.width - 1, cols - xo - 1);
  if (m.m_hoverSample >= 0) {
    const int x = m.m_hoverSample / spp - xo;
    if (x >= 0 && x <= visibleLast) drawButtonGlyph(&dc, x, 0, h - 1, false, false, false);
  }
  const int px = m.m_playCursor / spp - xo;
  if (px >= -20 && px <= visibleLast + 20) {
    std::vector<int> marks;
    for (int i = 0; i < layout.curves; ++i) marks.push_back(layout.curve[i].centre);
    drawButtonGlyph(&dc, px, 0, h - 1, true, false, m.m_playingMarks != 0, &marks);
  }
}
