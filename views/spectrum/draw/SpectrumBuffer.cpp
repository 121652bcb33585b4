/*
 * Paints one frame of the spectrum view, back to front, into the buffer of the draw context.
 * setDrawGeometry has to run first: it derives the last visible column and row from scroll
 * position and client size, and the layers take their limits from there. drawSpectrumBuffer then
 * clears the area where needed, paints the content layer and lays lines, curves, strips and
 * cursors over it, ending with the inverting overlays. Sample s stands in column s /
 * samplesPerPixel - sx, and c.w and c.h are inclusive limits. The content layer reports missing
 * data through c.waiting, which switches on the waiting strip.
 */
#include "views/spectrum/draw/SpectrumBuffer.h"

#include "app/ButtonGlyph.h"
#include "audio/WaveSpectrum.h"
#include "documents/SpektrumDok.h"
#include "framework/NumericHelpers.h"
#include "framework/PixelScale.h"
#include "views/spectrum/draw/FrequencyView.h"
#include "views/spectrum/draw/Overlays.h"
#include "views/spectrum/draw/ToneView.h"
#include "views/spectrum/model/SpectrumViewModel.h"

#include <fmt/format.h>
#include <fmt/printf.h>

#include <QLinearGradient>

#include <algorithm>
#include <cmath>

namespace {

QString toQ(const std::string& s) { return QString::fromStdString(s); }

// A label in a box of (cx + 6) x (cy + 2) centred on (x, y), framed with the
// current pen and filled with the current brush; rounded with corners of 8.
void drawRoundLabel(CDC& dc, int left, int top, int right, int bottom, const QString& text) {
  // The half-pixel inset puts a one-pixel pen on pixel centres, so the frame covers columns left
  // to right - 1 and rows top to bottom - 1. Qt takes radii, so corners of 8 are passed as 4.
  dc.drawRoundedRect(QRectF(left + 0.5, top + 0.5, right - left - 1, bottom - top - 1), 4, 4);
  drawTextCentered(&dc, left, top, right, bottom, text);
}

CFont arialFont(int height, int weight, bool italic) {
  CFont f;
  createFont(&f, "Arial", height, weight, italic, false, 0);
  return f;
}

}  // namespace

void setDrawGeometry(CSpectrumDrawContext& c, int sx, int sy, int clientWidth, int clientHeight) {
  c.sx = sx;
  c.sy = sy;
  c.clientWidth = clientWidth;
  c.clientHeight = clientHeight;
  c.numSamples = c.view.getNumSamples();
  c.totalHeight = c.view.contentHeight();
  const int width = c.view.samplesToPixels(c.numSamples);
  // The content or the client area ends the drawing, whichever comes first: content 1000 pixels
  // wide, scrolled to 900 in a client of 400, gives w = min(99, 399) = 99. With no samples w
  // becomes negative, and loops from 0 to w do not run.
  c.w = std::min(width - sx - 1, clientWidth - 1);
  c.h = std::min(c.totalHeight - sy - 1, clientHeight - 1);
}

void drawSpectrumBuffer(CSpectrumDrawContext& c) {
  CDC& dc = c.dc;
  const CSpectrumViewModel& v = c.view;
  // The base class's pen (black) and background brush: the frame falls just
  // right of and below the content.
  // Where the keyboard covers the client, the frame lies outside it and the
  // fill would be painted over: a full pass over the buffer saved.
  if (!v.keyboardCoversClient(c.sx, c.sy, c.clientWidth, c.clientHeight)) {
    dc.setPen(palettePen(12));
    dc.setBrush(c.background);
    drawRectangle(&dc, CRect(-1, -1, c.w + 2, c.h + 2));
  }

  // Reset before the content layer, which may set it; the strip further down is decided from it
  // once the content is painted.
  c.waiting = false;
  if (v.m_viewMode == 0)
    drawFrequencyView(c);
  else
    drawToneView(c);

  drawBarLinesAndBeats(c);
  drawTimeGrid(c);
  drawInstrumentMarkers(c);
  if (v.m_showTempoCurve && c.doc.m_beatList.getNumBeats() > 0) drawTempoCurve(c);
  if (v.m_showTempoCurveAlt) drawSegmentWeights(c);
  if (c.waiting) drawWaitingStrip(c);
  drawVelocityLegend(c);
  if (v.m_showSwitchStrips && c.switchStripFrame) {
    const CRect r = c.switchStripFrame->first;
    CPenSel pen(&dc, c.switchStripFrame->second, 1);
    CBrushSel brush(&dc, &nullBrush());
    drawRectangle(&dc, CRect(r.left - 1, r.top - 1, r.right + 1, r.bottom + 1));
    // Undone in the reverse order of selection, brush before pen.
    brush.restore();
    pen.restore();
  }
  drawMarkLine(c);
  drawPlayCursor(c);
  // Has to stay last: the overlays invert the pixels they find, so a layer painted over them would
  // keep a second drawing from restoring the picture.
  drawOverlays(c);
}

// ---- Bar lines and beats ----

void drawBarLinesAndBeats(CSpectrumDrawContext& c) {
  const CSpectrumViewModel& v = c.view;
  // Slot 0 of m_barLineView switches the lines, slot 1 the bar numbers, slot 2 the shade after
  // each beat, and slot 3 holds the shade's alpha. With 0 and 1 both off, the shade is left out as
  // well.
  if (!v.m_barLineView[0] && !v.m_barLineView[1]) return;
  const CBeatList& list = c.doc.m_beatList;
  const int spp = v.m_samplesPerPixel;
  // Without beats there are no bar numbers to show, so the fixed bar lines get dots as their
  // label. The whole list is walked; drawBarLine drops those outside the view.
  if (list.getNumBeats() == 0) {
    for (const CFixedBarLine& b : c.doc.m_fixedBarLines)
      drawBarLine(c, b.sample, b.beat == 0 ? 0 : 2, QStringLiteral("..."));
    return;
  }
  const auto& beats = list.beats;
  int first = list.findBeat(spp * c.sx);
  if (first < 0) first = list.getNumBeats() - 1;
  // One beat further back, so that the shade of an interval beginning left of the view still
  // reaches into it.
  if (first > 0 && beats[static_cast<size_t>(first)].sample > 0) --first;
  int last = list.findBeat(std::min(c.numSamples, (c.w + c.sx + 1) * spp));
  // A negative result falls back to the last beat. The loops below stop before last, which keeps
  // beats[i + 1] inside the list.
  if (last < 0) last = list.getNumBeats() - 1;
  if (v.m_barLineView[2]) {
    const int alpha = std::clamp(v.m_barLineView[3], 0, 255);
    for (int i = first; i < last; ++i) {
      const int x0 = beats[static_cast<size_t>(i)].sample / spp - c.sx;
      const int x1 = beats[static_cast<size_t>(i + 1)].sample / spp - c.sx;
      // Beats that fall into the same column leave no width to shade.
      if (x0 == x1) continue;
      // The shade is darkest at the beat and fades to nothing at the next one.
      QLinearGradient g(x0 - 1, 0, x1 + 1, 0);
      g.setColorAt(0, QColor(0, 0, 0, alpha));
      g.setColorAt(1, QColor(0, 0, 0, 0));
      c.dc.fillRect(QRect(x0, 0, x1 - x0, c.h + 1), g);
    }
  }
  for (int i = first; i < last; ++i) {
    const CBeatEntry& b = beats[static_cast<size_t>(i)];
    if (b.sample < 0 || b.sample >= c.numSamples) continue;
    // Bars are counted from 0 in the list and from 1 on the screen. A fixed beat inside a bar
    // becomes kind 2, which has no label; other beats inside a bar get no line.
    if (b.beat == 0)
      drawBarLine(c, b.sample, b.fixed ? 0 : 1,
                  v.m_barLineView[1] ? QString::number(b.bar + 1) : QString());
    else if (b.fixed)
      drawBarLine(c, b.sample, 2, QString());
  }
}

void drawBarLine(CSpectrumDrawContext& c, int sample, int kind, const QString& label) {
  const CSpectrumViewModel& v = c.view;
  CDC& dc = c.dc;
  const int x = sample / v.m_samplesPerPixel - c.sx;
  // The margin of 100 columns keeps a line just left of the view in play, because its label stands
  // to the right of it and may still be visible.
  if (x < -100 || x >= c.w + 100) return;
  const int strip = v.getBarLineStripHeight(kind < 2);
  const COLORREF colour = kind == 1 ? RGB(128, 128, 255) : RGB(255, 128, 128);
  CPenSel pen(&dc, colour, 1);
  CTextColorSel text(&dc, colour);
  const bool lines = v.m_barLineView[0] != 0;
  if (lines) {
    // A negative strip height means a line over the full height; otherwise the line is reduced to
    // a mark of that height at the top and one at the bottom.
    if (strip < 0) {
      drawLine(&dc, x, 0, x, c.h + 1);
    } else {
      drawLine(&dc, x, 0, x, strip);
      drawLine(&dc, x, c.h - strip, x, c.h + 1);
    }
  }
  if (kind < 2) {
    // In the tone view the bar line is also drawn through the staves, unless it is of kind 2.
    if (v.m_viewMode == 1 && lines && (v.m_toneBackground || v.m_showStaffLines)) {
      const CStaffLayout& layout = v.m_staffLayout;
      const auto& rows = c.doc.m_staffViewConf.rows;
      const int staffs = std::min(static_cast<int>(layout.m_staffRefY.size()), static_cast<int>(rows.size()));
      const double width = v.m_toneBackground ? layout.m_lineWidthStaff : layout.m_lineWidthKeyboard;
      auto braced = [&](int s) { return rows[static_cast<size_t>(s)].barLinesThrough != 0; };
      dc.save();
      dc.setRenderHint(QPainter::Antialiasing);
      // Staves whose row asks for it are joined with the next one to a single line. With three
      // staves and the flag set on the first, s = 0 gives end = 1, so one line runs through staves
      // 0 and 1, and the loop goes on with staff 2 alone.
      for (int s = 0; s < staffs; ++s) {
        int end = s;
        while (end + 1 < staffs && braced(end)) ++end;
        // Positions 4 and -4 are the outer two of a staff's five lines, so the line runs from the
        // top line of the first staff to the bottom line of the last.
        const double y0 = v.getStaffRowY(s, 4.0) - c.sy;
        const double y1 = v.getStaffRowY(end, -4.0) - c.sy;
        // A joined group has no single staff colour and is drawn black; a lone staff keeps its
        // own. Both are half transparent.
        QColor col = end > s ? QColor(0, 0, 0) : toQColor(static_cast<COLORREF>(rows[static_cast<size_t>(s)].colour));
        col.setAlpha(0x80);
        dc.setPen(QPen(col, width));
        dc.drawLine(QPointF(x, y0), QPointF(x, y1));
        s = end;
      }
      dc.restore();
    }
    if (v.m_barLineView[1]) {
      const QSize size = dc.getTextExtent(label);
      drawRoundLabel(dc, x + 5, 5, x + 11 + size.width(), 7 + size.height(), label);
    }
  }
  text.restore();
  pen.restore();
}

// ---- Time grid ----

void drawTimeGrid(CSpectrumDrawContext& c) {
  const CSpectrumViewModel& v = c.view;
  // A finer grid brings the coarser ones with it: with just g[2] set, lines appear at 0.1, 1 and
  // 10 s. on[3] is therefore true as soon as one switch is.
  const auto& g = v.m_timeGrid;  // 10 s, 1 s, 0.1 s, 0.01 s
  // Levels fine to coarse: 0.01, 0.1, 1, 10 s.
  const bool on[4] = {g[3], g[3] || g[2], g[3] || g[2] || g[1], g[0] || g[1] || g[2] || g[3]};
  if (!on[3]) return;
  static constexpr double kStep[4] = {0.01, 0.1, 1.0, 10.0};
  static constexpr const char* kFormat[4] = {"%.2f s", "%.1f s", "%.0f s", "%.0f s"};
  static constexpr COLORREF kColour[4] = {RGB(200, 200, 200), RGB(150, 255, 150), RGB(255, 150, 150),
                                          RGB(200, 200, 0)};
  const int spp = v.m_samplesPerPixel;
  // Without a spectrum the period is 0, so each column's time is 0 and no line is reached.
  const double p = c.doc.m_pSpectrum[0] ? c.doc.m_pSpectrum[0]->getSamplePeriod() : 0.0;
  // Starts up to 100 columns outside the view, but not before sample 0, so that labels centred on
  // a line beyond the edge still show their visible half.
  const int x0 = std::max(-c.sx, -100);
  const int x1 = std::min(v.samplesToPixels(c.numSamples) - c.sx - 1, c.w + 100);
  const double t0 = ((x0 + c.sx) * spp - 0.5) * p;
  // Counted in whole steps, so that the labels do not drift.
  long long next[4];
  // The first multiple of each step not before t0: t0 = 12.345 s gives 1235, 124, 13 and 2. The
  // minimum of 1 leaves out a line at 0 s.
  for (int i = 0; i < 4; ++i) next[i] = std::max<long long>(static_cast<long long>(std::ceil(t0 / kStep[i])), 1);
  CDC& dc = c.dc;
  int labelTop = 5;
  // Moves the time labels below the boxes of the bar numbers, which end at text height + 7.
  if (c.doc.m_beatList.getNumBeats() > 0 && v.m_barLineView[1]) labelTop = dc.getTextExtent(QStringLiteral("100")).height() + 11;
  CPenSel pen(&dc, static_cast<short>(12));
  CTextColorSel text(&dc, static_cast<short>(12));
  for (int x = x0; x <= x1; ++x) {
    const double t = ((x + c.sx) * spp + 0.5) * p;
    int level = -1;
    std::string label;
    for (int i = 0; i < 4; ++i) {
      // Coarser levels come later and overwrite finer ones, so at 10 s, where all levels are due,
      // the line gets the colour and label of the 10 s grid. The 1e-9 absorbs rounding in the
      // product.
      if (!on[i] || next[i] * kStep[i] > t + 1e-9) continue;
      level = i;
      label = fmt::sprintf(kFormat[i], next[i] * kStep[i]);
      // Every time passed in this column is used up.
      while (next[i] * kStep[i] <= t + 1e-9) ++next[i];
    }
    if (level < 0) continue;
    pen.setColor(kColour[level], 1);
    text.setColor(kColour[level]);
    drawLine(&dc, x, 0, x, c.h + 1);
    const QString s = toQ(label);
    const QSize size = dc.getTextExtent(s);
    const int half = (size.width() + 6) / 2;
    drawRectangle(&dc, CRect(x - half, labelTop, x + half, labelTop + size.height() + 2));
    drawTextCentered(&dc, x - half, labelTop, x + half, labelTop + size.height() + 2, s);
  }
  text.restore();
  pen.restore();
}

// ---- Instrument markers ----

void drawInstrumentMarkers(CSpectrumDrawContext& c) {
  const CSpectrumViewModel& v = c.view;
  CDC& dc = c.dc;
  CPenSel pen(&dc, RGB(150, 150, 255), 1);
  CTextColorSel text(&dc, RGB(150, 150, 255));
  for (int k = 0; k < CSpektrumViewState::kMarkers; ++k) {
    const int sample = v.m_markerSamples[static_cast<size_t>(k)];
    // A negative sample marks a slot without a marker.
    if (sample < 0) continue;
    const int x = sample / v.m_samplesPerPixel - c.sx;
    if (x < -100 || x > c.w + 100) continue;
    drawLine(&dc, x, 0, x, c.h + 1);
    const QString label = QString::number(k + 21);
    const QSize size = dc.getTextExtent(label);
    const int left = x - (size.width() + 6) / 2, top = c.h / 2 - (size.height() + 2) / 2;
    drawRoundLabel(dc, left, top, left + size.width() + 6, top + size.height() + 2, label);
  }
  text.restore();
  pen.restore();
}

// ---- Tempo curve and segment weights ----

void drawTempoCurve(CSpectrumDrawContext& c) {
  const CSpectrumViewModel& v = c.view;
  std::vector<int> samples;
  std::vector<double> bpms;
  v.calcTempoCurve(samples, bpms);
  if (samples.empty()) return;
  int bottom = 0, top = 0;
  double lo = 0, hi = 0;
  v.getTempoCurveScale(bpms, bottom, top, lo, hi);
  // A constant tempo would give the scale an empty range; one unit is added to keep it usable.
  if (hi <= lo) hi = lo + 1.0;
  CPixelScale scale;
  scale.init(0, bottom - top, lo, hi);
  const int spp = v.m_samplesPerPixel;
  auto point = [&](size_t i) {
    // The scale counts pixels upwards from the lower edge, while rows grow downwards, hence the
    // subtraction.
    return QPointF(samples[i] / spp - c.sx, bottom - scale.valueToPixel(bpms[i]));
  };
  CDC& dc = c.dc;
  dc.save();
  dc.setRenderHint(QPainter::Antialiasing);
  dc.setPen(QPen(QColor(255, 0, 255, 200), 3.0));
  for (size_t i = 1; i < samples.size(); ++i) {
    const QPointF a = point(i - 1), b = point(i);
    // Dropped only when the segment lies wholly to one side, so that a long one with both ends
    // outside still crosses the view.
    if (b.x() >= -100 && a.x() <= c.w + 100) dc.drawLine(a, b);
  }
  dc.setPen(Qt::NoPen);
  dc.setBrush(QColor(0, 0, 255, 200));
  for (size_t i = 0; i < samples.size(); ++i) {
    const QPointF a = point(i);
    if (a.x() >= -100 && a.x() <= c.w + 100) dc.drawEllipse(a, 5.0, 5.0);
  }
  dc.restore();
}

void drawSegmentWeights(CSpectrumDrawContext& c) {
  std::vector<double> weights;
  c.doc.calcSegmentWeights(weights);
  if (weights.empty()) return;
  double mean = 0;
  for (double x : weights) mean += x;
  mean /= static_cast<double>(weights.size());
  // The mean is the divisor below, so weights that add up to nothing are not drawn.
  if (mean <= 0) return;
  const int spp = c.view.m_samplesPerPixel;
  CDC& dc = c.dc;
  dc.save();
  dc.setPen(QPen(QColor(255, 0, 255, 128), 1.0));
  for (int x = 0; x <= c.w; ++x) {
    const size_t s = static_cast<size_t>((x + c.sx) * spp);
    if (s >= weights.size()) break;
    // A weight equal to the mean takes a tenth of the height: with h = 400 that is 40 rows. From
    // ten times the mean on, the bar is cut off at the top. Each column shows the weight of its
    // first sample, not an average.
    const int y = std::max(0, c.h - roundToInt(weights[s] / mean * c.h * 0.1));
    dc.drawLine(QPointF(x + 0.5, c.h + 0.5), QPointF(x + 0.5, y + 0.5));
  }
  dc.restore();
}

// ---- Waiting strip, velocity legend ----

void drawWaitingStrip(CSpectrumDrawContext& c) {
  CDC& dc = c.dc;
  const CRect r(0, c.h - 18, c.w + 2, c.h + 2);
  dc.fillRect(toQRect(r), QColor(255, 128, 128));
  const CFont font = arialFont(14, FW_NORMAL, true);
  CFontSel sel(&dc, &font);
  CBkModeSel mode(&dc, TRANSPARENT);
  drawTextCentered(&dc, r, QStringLiteral("Anzeige in Arbeit..."));
  mode.restore();
  sel.restore();
}

void drawVelocityLegend(CSpectrumDrawContext& c) {
  const CSpectrumViewModel& v = c.view;
  if (v.m_viewMode != 1 || !(v.m_colorMidiVolume || c.previewNoteVolume)) return;
  CDC& dc = c.dc;
  const int cw = c.clientWidth;
  // The box grows by 35 rows to hold the three lines of text written from row 90 on.
  const int bottom = 87 + (v.m_playUniformVolume ? 35 : 0);
  {
    CPenSel pen(&dc, static_cast<short>(12));
    CBrushSel brush(&dc, static_cast<short>(15));
    drawRectangle(&dc, CRect(cw - 73, 10, cw - 10, bottom));
    brush.restore();
    pen.restore();
  }
  // The scale's lines go into the pixels; ticks and numbers with the painter.
  const int x0 = cw - 67, x1 = cw - 38;
  const int base = 80;  // row of velocity 0
  COLORREF lastColour = 0;
  const CFont font = arialFont(10, FW_NORMAL, false);
  CFontSel sel(&dc, &font);
  CBkModeSel mode(&dc, TRANSPARENT);
  for (int vel = 0; vel <= 127; ++vel) {
    int value = 0;
    COLORREF rgb = 0;
    CSpectrumViewModel::getVelocityStyle(vel, value, rgb);
    // Two velocities share a row and the later one stays: 126 and 127 both land on 80 - 63 = 17.
    const int y = base - vel / 2;
    // The style's colour is a pixel value (0x00RRGGBB), blended over white.
    const double a = value / 255.0;
    // Mixes one colour channel with white: value 51 gives a = 0.2, so a channel of 0 becomes 204.
    auto mix = [&](int shift) { return roundToInt(a * ((rgb >> shift) & 0xFF) + (1 - a) * 255); };
    const QColor colour(mix(16), mix(8), mix(0));
    dc.setPen(colour);
    dc.drawLine(x0, y, x1 - 1, y);
    // Numbers mark the velocities at which the style changes its colour, and the upper end of the
    // scale.
    if ((vel > 0 && rgb != lastColour) || vel == 127) {
      dc.setPen(palettePen(12));
      dc.drawLine(x1, y, x1 + 3, y);
      dc.setTextColor(Qt::black);
      dc.textOut(x1 + 5, y - 5, QString::number(vel));
    }
    lastColour = rgb;
  }
  if (v.m_playUniformVolume) {
    const CFont f12 = arialFont(12, FW_NORMAL, false);
    sel.setFont(&f12);
    CTextColorSel text(&dc, static_cast<short>(6));
    int y = 90;
    // The umlaut is written as its two UTF-8 bytes, which is why the text is read with fromUtf8.
    for (const char* line : {"Vorspiel in", "Einheits-", "lautst\xC3\xA4rke!"}) {
      dc.textOut(cw - 70, y, QString::fromUtf8(line));
      y += 10;
    }
    text.restore();
  }
  mode.restore();
  sel.restore();
}

// ---- Marking line and play cursor ----

void drawMarkLine(CSpectrumDrawContext& c) {
  const CSpectrumViewModel& v = c.view;
  // A negative sample means that no marking line is set.
  if (v.m_markLine < 0) return;
  // The last flag is set for this line in play mode 1 and for the play cursor in mode 2.
  drawButtonGlyph(&c.dc, v.m_markLine / v.m_samplesPerPixel - c.sx, 0, c.h, false, false, v.m_playMode == 1);
}

void drawPlayCursor(CSpectrumDrawContext& c) {
  const CSpectrumViewModel& v = c.view;
  drawButtonGlyph(&c.dc, v.m_playCursor / v.m_samplesPerPixel - c.sx, 0, c.h, true, false, v.m_playMode == 2);
}
