/*
 * Paints the waveform from a model, a set of sample pointers and a viewport, all of them read
 * only. It works back to front: white ground, marked range, band separator, curves with their zero
 * lines, range borders, time grid, then the hover and play cursors, so what comes later covers
 * what came before. A pool column stands for m_samplesPerPixel samples and becomes a client x by
 * subtracting scrollX.
 */
#include "views/wave/draw/WaveDraw.h"

#include "app/ButtonGlyph.h"
#include "framework/ui/GdiTools.h"


#include <algorithm>
#include <cmath>
#include <vector>

const unsigned waveGridColors[4] = {0xC8C8C8, 0x96FF96, 0x9696FF, 0x00C8C8};
const unsigned waveChannelColors[2] = {0x808000, 0x0080FF};

namespace {

QPen penOf(unsigned colorref) { return QPen(toQColor(colorref), 1); }

// The value of curve i at sample j (j already inside the pool).
double valueAt(const CWaveViewModel& m, const CWaveDrawData& d, int first, int i, int j) {
  // Channel mode 2 shows the mean of both stereo channels; without a second channel the code below
  // picks a single one.
  if (m.m_channelMode == 2 && d.numChannels == 2 && d.channel[1])
    return (static_cast<double>(d.channel[0][j]) + d.channel[1][j]) * 0.5;
  const int ch = std::min(first + i, d.numChannels - 1);
  const float* p = d.channel[ch] ? d.channel[ch] : d.channel[0];
  return p[j];
}

void line(CDC& dc, int x1, int y1, int x2, int y2) { dc.drawLine(x1, y1, x2, y2); }

void drawGrid(CDC& dc, const CWaveViewModel& m, const CWaveDrawData& d, const CWaveViewport& vp,
              const CWaveLayout& layout, int cols, int last) {
  const int xo = vp.scrollX;
  // Labels up to 100 columns outside still show their visible part.
  const int start = -std::min(xo, 100);
  // The grid stops at the pool's last column even where 100 more would fit: with 40 columns and xo
  // 0, end is 39.
  const int end = std::min(cols - xo - 1, last + 100);
  for (const CWaveGridLine& g : waveGridLines(m, xo, start, end, d.secondsPerSample)) {
    const QColor colour = toQColor(waveGridColors[g.level]);
    dc.setPen(QPen(colour, 1));
    line(dc, g.x, 0, g.x, vp.height);
    dc.setTextColor(colour);
    const QString label = QString::fromStdString(g.text);
    const QSize ext = dc.getTextExtent(label);
    const int bw = ext.width() + 6, bh = ext.height() + 2;
    int top = 5, bottom = ext.height() + 7;
    // With two bands the label sits on the separator between them instead of at the top.
    if (layout.kind == 2) {
      top = layout.mid - bh / 2;
      bottom = layout.mid + bh / 2;
    }
    // A QRect built from two points includes both, hence the - 1 on the right and the bottom.
    const QRect box(QPoint(g.x - bw / 2, top), QPoint(g.x + bw / 2 - 1, bottom - 1));
    dc.setBrush(Qt::white);
    dc.drawRect(box.adjusted(0, 0, -1, -1));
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
  // The last client column that lies both in the pool and in the view.
  const int last = std::min(cols - xo - 1, vp.width - 1);
  dc.setRenderHint(QPainter::Antialiasing, false);

  // Background over the pool's columns.
  dc.setPen(QPen(Qt::black, 1));
  dc.setBrush(Qt::white);
  // GDI's rectangle (-1, -1)..(last + 2, h + 1): its outline on -1 and last + 1.
  dc.drawRect(QRect(-1, -1, last + 2, h + 1));

  int s = -1, e = -1;
  if (m.m_selActive) {
    // A border outside the view is parked on -1 or last + 1, where the border drawing further down
    // skips it. With m_selStart 5000, spp 500 and xo 20 the column is -10, so s becomes -1.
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
    const bool mean = m.m_channelMode == 2 && d.numChannels == 2 && d.channel[1];
    const int ch = std::min(first + i, d.numChannels - 1);
    const float* samples = d.channel[ch] ? d.channel[ch] : d.channel[0];
    int prevY = 0;
    // Column -1 is worked out too, so that column 0 has a point to be joined to, and last + 1
    // leads the curve out over the right edge.
    for (int x = -1; x <= last + 1; ++x) {
      if (x + xo >= cols) break;
      const long base = static_cast<long>(x + xo) * spp;
      double lo = 0, hi = 0, firstV = 0;
      // The mean and columns reaching past either end of the pool go sample by sample with clamped
      // indexes. With n 1001 and spp 500, column 2 starts at 1000 and would read up to 1499.
      if (mean || base < 0 || base + spp > n) {
        for (int k = 0; k < spp; ++k) {
          // Indexes outside the pool repeat its first or last sample.
          const int j = static_cast<int>(std::clamp<long>(base + k, 0, n - 1));
          const double v = valueAt(m, d, first, i, j);
          if (k == 0) {
            lo = hi = firstV = v;
          } else {
            lo = std::min(lo, v);
            hi = std::max(hi, v);
          }
        }
      } else {
        // The column lies wholly inside the pool here, so its samples are read without clamping.
        const float* q = samples + base;
        float flo = q[0], fhi = q[0];
        for (int k = 1; k < spp; ++k) {
          flo = std::min(flo, q[k]);
          fhi = std::max(fhi, q[k]);
        }
        firstV = q[0];
        lo = flo;
        hi = fhi;
      }
      const int yFirst = cv.yOf(firstV);
      // The bar spans the column's extremes; the line after it joins the first samples of
      // neighbouring columns, which keeps the curve connected where a column is flat.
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
  // A negative m_hoverSample means no hover cursor.
  if (m.m_hoverSample >= 0) {
    const int x = m.m_hoverSample / spp - xo;
    if (x >= 0 && x <= visibleLast) drawButtonGlyph(&dc, x, 0, h - 1, false, false, false);
  }
  const int px = m.m_playCursor / spp - xo;
  // Unlike the hover cursor, the play cursor is still drawn up to 20 columns beyond either edge.
  if (px >= -20 && px <= visibleLast + 20) {
    std::vector<int> marks;
    for (int i = 0; i < layout.curves; ++i) marks.push_back(layout.curve[i].centre);
    drawButtonGlyph(&dc, px, 0, h - 1, true, false, m.m_playingMarks != 0, &marks);
  }
}
