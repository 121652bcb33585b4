/*
 * Paints the edit boxes of the current profile as translucent fills, as red labels, or as both. A
 * call goes from drawBoxes through drawBox, which looks the box up by kind and index, turns it
 * into pixels with boxPixelRect and hands it to the fill or label helper. View mode 0 selects the
 * frequency boxes, other modes the tone boxes, and the same kind number means a different box
 * class in each family. Boxes and view are read, not changed.
 */
#include "views/spectrum/draw/BoxDrawing.h"

#include "documents/SpecBox.h"
#include "documents/SpektrumDok.h"
#include "views/spectrum/model/SpectrumViewModel.h"

#include <fmt/printf.h>

#include <QPainterPath>

#include <cmath>

// The numbers are list kinds. A later kind is painted over an earlier one, so in the frequency
// view kinds 0 and 1 lie on top of 2 and 3.
const std::array<int, 4> kFreqBoxDrawOrder{2, 3, 0, 1};
const std::array<int, 4> kToneBoxDrawOrder{0, 1, 2, 3};

namespace {

constexpr uint32_t kLabelColour = 0xC8FF0000;  // alpha 200, red

// fromRgba keeps the alpha byte; QColor's constructor from a QRgb would drop it and make the fills
// opaque.
QColor argb(uint32_t c) { return QColor::fromRgba(c); }

// Null when the profile has no entry. A negative profile turns into a huge size_t and fails the
// same test.
const CSpektrumDok::BoxLists* currentLists(const CSpectrumDrawContext& c) {
  const auto& family = c.view.m_viewMode == 0 ? c.doc.m_freqBoxes : c.doc.m_toneBoxes;
  const size_t profile = static_cast<size_t>(c.view.m_editProfile);
  return profile < family.size() ? &family[profile] : nullptr;
}

// A label vertically centred on (x, y), horizontally centred unless leftAligned.
void drawLabel(CSpectrumDrawContext& c, double x, double y, const std::string& text, bool leftAligned = false) {
  // The margin lets a label whose anchor is just outside the window still show the part of its
  // text that reaches in.
  if (x < -100 || x > c.w + 100 || y < -30 || y > c.h + 30) return;
  CDC& dc = c.dc;
  const QString s = QString::fromStdString(text);
  const QFontMetricsF m(dc.font());
  const double width = m.horizontalAdvance(s);
  const double left = leftAligned ? x : x - width / 2;
  dc.setPen(argb(kLabelColour));
  // drawText wants the baseline, not the centre. With ascent 11 and descent 3 the height is 14, so
  // the baseline lies at y - 7 + 11, four pixels below the centre.
  dc.drawText(QPointF(left, y - m.height() / 2 + m.ascent()), s);
}

void drawArrowLine(CDC& dc, QPointF from, QPointF to, bool arrow) {
  if (!arrow) {
    dc.setPen(QPen(argb(kLabelColour), 1.0));
    dc.drawLine(from, to);
    return;
  }
  dc.setPen(QPen(argb(kLabelColour), 3.0, Qt::SolidLine, Qt::FlatCap));
  // Screen y grows downwards, so dir is 1 for an arrow pointing down. From y 100 to y 60 it is -1:
  // the shaft ends at 66 and the head fills 66 to 60.
  const double dir = to.y() > from.y() ? 1.0 : -1.0;
  // The head's base, so that the shaft does not poke through its tip.
  const QPointF base(to.x(), to.y() - dir * 6.0);
  dc.drawLine(from, base);
  QPainterPath head;
  head.moveTo(to);
  head.lineTo(to.x() - 4.5, base.y());
  head.lineTo(to.x() + 4.5, base.y());
  head.closeSubpath();
  dc.fillPath(head, argb(kLabelColour));
}

void drawFill(CSpectrumDrawContext& c, const CRect& r, int kind) {
  if (!(r.left <= c.w && r.right > 0 && r.top <= c.h && r.bottom > 0)) return;
  const CSpectrumViewModel& v = c.view;
  const int family = v.m_viewMode == 0 ? 0 : 1;
  uint32_t colour = boxFillColor(family, kind);
  const bool played = family == 0 ? v.m_playFreqBoxes : v.m_playToneBoxes;
  // A family that is not played keeps its colour at a third of the alpha: 0x37 (55) becomes 18,
  // while red, green and blue stay as they are.
  if (!played) colour = (((colour >> 24) / 3) << 24) | (colour & 0xFFFFFF);
  CDC& dc = c.dc;
  dc.fillRect(QRect(r.left, r.top, r.right - r.left, r.bottom - r.top), argb(colour));
  // Tone kind 3 is told apart by its outline: solid sides, dotted top and bottom. Right and bottom
  // are exclusive, hence the - 1. The save and restore keep the dotted pen away from later
  // drawing.
  if (family == 1 && kind == 3) {
    drawLine(&dc, r.left, r.top, r.left, r.bottom);
    drawLine(&dc, r.right - 1, r.top, r.right - 1, r.bottom);
    dc.save();
    dc.setPen(QPen(Qt::black, 1, Qt::DotLine));
    dc.setBackgroundMode(Qt::TransparentMode);
    drawLine(&dc, r.left, r.top, r.right, r.top);
    drawLine(&dc, r.left, r.bottom - 1, r.right, r.bottom - 1);
    dc.restore();
  } else {
    // Without the null brush the outline would be filled and cover the translucent colour beneath.
    CBrushSel brush(&dc, &nullBrush());
    drawRectOrPixel(&dc, r);
    brush.restore();
  }
}

// The casts rely on each list kind holding just the box class named in its case, so a new kind
// needs its own case here and in the colour tables.
void drawLabels(CSpectrumDrawContext& c, const CSpecBoxHandle& handle, const CRect& r, int kind) {
  const CSpectrumViewModel& v = c.view;
  CDC& dc = c.dc;
  const double cx = (r.left + r.right) / 2.0, cy = (r.top + r.bottom) / 2.0;
  const CSpecBox* box = handle.box.get();
  if (!box) return;
  if (v.m_viewMode == 0) {
    switch (kind) {
      case 0: {
        const auto* b = static_cast<const CFreqIsolBox*>(box);
        // A non-zero n means that the second array entry counts too; the label then shows both
        // values.
        drawLabel(c, cx, cy, factorLabel(b->factor, b->n != 0));
        break;
      }
      case 1: {
        const auto* b = static_cast<const CFreqVolumeBox*>(box);
        drawLabel(c, cx, cy, factorLabel(b->factor, b->n != 0));
        break;
      }
      case 2: {
        // The bent line needs more than ten pixels each way to be readable.
        if (r.right - r.left <= 10 || r.bottom - r.top <= 10) break;
        const auto* b = static_cast<const CFreqBridgeBox*>(box);
        int p1 = 0, p2 = 0;
        calcPercentRange(handle, b->from, b->to, p1, p2);
        const int spp = v.m_samplesPerPixel;
        // The percentages come back as samples. The line runs along the bottom to xA, climbs to
        // the top at xB and goes on along the top to the right edge.
        const double xA = p1 / spp - c.sx, xB = p2 / spp - c.sx;
        dc.setPen(QPen(argb(kLabelColour), 1.0));
        const QPointF pts[4] = {{r.left + 1.0, r.bottom - 2.0}, {xA, r.bottom - 2.0}, {xB, r.top + 1.0},
                                {r.right - 2.0, r.top + 1.0}};
        dc.drawPolyline(pts, 4);
        break;
      }
      case 3: {
        const auto* b = static_cast<const CFreqTransposeBox*>(box);
        drawLabel(c, cx, cy, shiftLabel(b->semitones, b->n != 0));
        break;
      }
    }
    return;
  }
  switch (kind) {
    case 0: {
      const auto* b = static_cast<const CToneIsolBox*>(box);
      drawLabel(c, cx, cy, factorLabel(b->factor, b->n != 0));
      break;
    }
    case 1: {
      const auto* b = static_cast<const CToneVolumeBox*>(box);
      drawLabel(c, cx, cy, factorLabel(b->factor, b->n != 0));
      break;
    }
    case 2: {
      const auto* b = static_cast<const CToneTransposeBox*>(box);
      std::vector<double> shifts{b->semitones[0]};
      if (b->n) shifts.push_back(b->semitones[1]);
      std::vector<int> xs, ys, ys2;
      // Tone rows count from the top while the box counts from the lowest tone, so high gives the
      // upper edge and low the lower one.
      const CRect rows(handle.first, CSpecBoxHandle::kToneRows - handle.high, handle.end,
                       CSpecBoxHandle::kToneRows - handle.low);
      // The handles come back as parallel lists, one entry per shift: column, start row and end
      // row. The return value is half the width of the end ticks.
      const int half = v.getTransBoxHandles(c.sx, c.sy, rows, shifts, xs, ys, ys2);
      for (size_t i = 0; i < xs.size(); ++i) {
        const int x = xs[i], y0 = ys[i], y1 = ys2[i];
        if (x <= -30 || x > c.w + 30) continue;
        if (std::max(y0, y1) < 0 || std::min(y0, y1) > c.h) continue;
        // The head takes six pixels, so a distance under eight gets a plain line instead.
        drawArrowLine(dc, QPointF(x, y0), QPointF(x, y1), std::abs(y1 - y0) >= 8);
        dc.setPen(QPen(argb(kLabelColour), 1.0));
        dc.drawLine(QPointF(x - half, y0), QPointF(x + half, y0));
        dc.drawLine(QPointF(x - half, y1), QPointF(x + half, y1));
        drawLabel(c, x + 4, (y0 + y1) / 2.0, shiftLabel(shifts[i]), true);
      }
      break;
    }
    case 3: {
      const int n = static_cast<const CToneViewBox*>(box)->countNonZeroValues();
      drawLabel(c, cx, cy, n == 1 ? std::string("1 Ton") : fmt::sprintf("%.0f Töne", static_cast<double>(n)));
      break;
    }
  }
}

}  // namespace

uint32_t boxFillColor(int family, int kind) {
  static constexpr uint32_t freq[4] = {0x3700FF00, 0x37FF0000, 0x23FF00FF, 0x7DFFCC00};
  static constexpr uint32_t tone[4] = {0x3700FF00, 0x37FF0000, 0x7DFFCC00, 0x3700FFFF};
  // Zero has alpha 0, so an unknown kind paints nothing.
  if (kind < 0 || kind > 3) return 0;
  return family == 0 ? freq[kind] : tone[kind];
}

// Boxes count rows upwards and pixels run downwards, so the rows are flipped first. With 1000
// rows, a box from low 200 to high 300 covers rows 700 to 800.
CRect boxPixelRect(const CSpectrumDrawContext& c, const CSpecBoxHandle& h) {
  if (c.view.m_viewMode == 0) {
    const int rows = c.view.getFrqCount();
    return c.view.sampleRectToPixels(c.sx, c.sy, CRect(h.first, rows - h.high, h.end, rows - h.low));
  }
  const int rows = CSpecBoxHandle::kToneRows;
  return c.view.toneRectToPixels(c.sx, c.sy, CRect(h.first, rows - h.high, h.end, rows - h.low));
}

void drawBox(CSpectrumDrawContext& c, int kind, int index, bool fill, bool labels) {
  if (!fill && !labels) return;
  const CSpektrumDok::BoxLists* lists = currentLists(c);
  if (!lists || kind < 0 || static_cast<size_t>(kind) >= lists->size()) return;
  const auto& list = (*lists)[static_cast<size_t>(kind)];
  // An index that no longer fits its list draws nothing.
  if (index < 0 || static_cast<size_t>(index) >= list.size()) return;
  const CSpecBoxHandle& handle = list[static_cast<size_t>(index)];
  const CRect r = boxPixelRect(c, handle);
  if (fill) drawFill(c, r, kind);
  if (labels) {
    CDC& dc = c.dc;
    dc.save();
    dc.setRenderHint(QPainter::Antialiasing);
    dc.setRenderHint(QPainter::TextAntialiasing);
    CFont font;
    createFont(&font, "Arial", 12, FW_BOLD, false, false, 0);
    dc.setFont(font.font());
    // Lines through pixel centres, as crisp as the fills' edges.
    dc.translate(0.5, 0.5);
    drawLabels(c, handle, r, kind);
    dc.restore();
  }
}

// Running the fills and the labels as two calls keeps a label from being covered by the fill of a
// box drawn later.
void drawBoxes(CSpectrumDrawContext& c, bool fill, bool labels) {
  const CSpektrumDok::BoxLists* lists = currentLists(c);
  if (!lists) return;
  const auto& order = c.view.m_viewMode == 0 ? kFreqBoxDrawOrder : kToneBoxDrawOrder;
  for (int kind : order) {
    if (static_cast<size_t>(kind) >= lists->size()) continue;
    const int n = static_cast<int>((*lists)[static_cast<size_t>(kind)].size());
    for (int i = 0; i < n; ++i) drawBox(c, kind, i, fill, labels);
  }
}

std::string factorLabel(const double factors[2], bool two) {
  // Brackets keep a minus sign apart from the star: -1.5 gives "* (-1.5)", and the pair 0.5 and 2
  // gives "* 0.5 / * 2.0".
  auto one = [](double f) { return f < 0 ? fmt::sprintf("* (%.1f)", f) : fmt::sprintf("* %.1f", f); };
  return two ? one(factors[0]) + " / " + one(factors[1]) : one(factors[0]);
}

std::string shiftLabel(double semitones) {
  // The sign is written by hand to get the space after it: -2 gives "- 2.0" and zero gives "+
  // 0.0".
  return semitones >= 0 ? fmt::sprintf("+ %.1f", semitones) : fmt::sprintf("- %.1f", -semitones);
}

std::string shiftLabel(const double semitones[2], bool two) {
  return two ? shiftLabel(semitones[0]) + " / " + shiftLabel(semitones[1]) : shiftLabel(semitones[0]);
}
