/*
 * Draws the notes of a recognition preview over the tone view and works out which document voices
 * give way to them. Bars and wave lines are written straight into the pixels of c.image, while
 * note heads and pitch ranges go through the painter c.dc on the same image. The layers follow
 * each other as bars, heads, wave lines and ranges, so a later one covers an earlier one. All of
 * them walk the preview voices in one shared order, which keeps the current voice on top within
 * its layer. The index from that order is used for p.voices, p.notes and p.ranges alike.
 */
#include "views/spectrum/draw/ToneViewPreview.h"

#include "analysis/model/MusicChord.h"
#include "analysis/ui/MusicFont.h"
#include "framework/ui/PixelImage.h"
#include "views/spectrum/draw/ToneViewGeometry.h"
#include "views/spectrum/model/CognPreview.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace {

// The reverse of pixelOf, plus an alpha: 0xFF8000 becomes red 255, green 128, blue 0. QColor
// accepts 0..255 only, so callers clamp a computed alpha first.
QColor colourOf(uint32_t pixel, int alpha) {
  return QColor(static_cast<int>((pixel >> 16) & 0xFF), static_cast<int>((pixel >> 8) & 0xFF),
                static_cast<int>(pixel & 0xFF), alpha);
}

// The preview voices in drawing order: the current page's voice last.
std::vector<size_t> drawingOrder(const CCognPreview& p) {
  // The result holds positions in p.voices, not document voice numbers. Three voices with
  // currentVoice 1 give 0, 2, 1; a currentVoice out of range leaves the plain order with no voice
  // dropped.
  std::vector<size_t> order;
  for (size_t i = 0; i < p.voices.size(); ++i)
    if (static_cast<int>(i) != p.currentVoice) order.push_back(i);
  if (p.currentVoice >= 0 && static_cast<size_t>(p.currentVoice) < p.voices.size())
    order.push_back(static_cast<size_t>(p.currentVoice));
  return order;
}

// On the staves each preview note also shows its head in the music font.
// The preview has no reading of the bars, so every note is a quarter head.
void drawPreviewGlyphs(CSpectrumDrawContext& c, const std::vector<size_t>& order, double noteAlphaScale) {
  const CSpectrumViewModel& v = c.view;
  const CStaffLayout& L = v.m_staffLayout;
  const CCognPreview& p = v.m_cognPreview;
  if (L.m_staffRefY.empty()) return;
  CFont font;
  registerMusicFont();
  createMusicFont(&font, L.m_staffLineDist);
  const QString head(QChar(static_cast<ushort>(getNoteHeadChar(4, 0))));
  const int spp = std::max(1, v.m_samplesPerPixel);
  QPainter& g = c.dc;
  g.save();
  g.setRenderHint(QPainter::Antialiasing, true);
  g.setPen(Qt::NoPen);
  for (size_t i : order) {
    if (i >= p.notes.size()) continue;
    const int voice = p.voices[i];
    const uint32_t colour = voicePixel(v, c.doc, voice);
    const double volume = voice >= 0 && static_cast<size_t>(voice) < c.doc.m_voices.size()
                              ? c.doc.m_voices[static_cast<size_t>(voice)].getVolumeFactor()
                              : 1.0;
    for (const CRecogNote& n : p.notes[i]) {
      const int x = n.start / spp - c.sx;
      // x is where the head begins, so one that starts up to 10 pixels left of the view may still
      // reach into it.
      if (x < -10 || x > c.w) continue;
      // The 88 keys are MIDI 21..108. The clamp protects the table lookup only; the head's height
      // below still uses the unclamped pitch.
      const size_t key = static_cast<size_t>(std::clamp(n.pitch - 21, 0, 87));
      if (L.m_keyStaff[1][key] < 0) continue;
      // Limiting to 255 before the cast keeps a large product inside the int range. With velocity
      // colouring on, the heads are opaque and keep the voice's colour.
      const int alpha = v.m_colorMidiVolume ? 255 : static_cast<int>(std::min(255.0, volume * n.velocity * noteAlphaScale));
      QPainterPath path;
      path.addText(QPointF(x, L.getStaffPitchY(0, n.pitch) - c.sy), font.font(), head);
      g.fillPath(path, colourOf(colour, std::clamp(alpha, 0, 255)));
    }
  }
  g.restore();
}

}  // namespace

std::vector<bool> previewHiddenVoices(const CSpectrumViewModel& v, int voiceCount) {
  if (v.m_cognPreviewItem < 0 || voiceCount <= 0) return {};
  const CCognPreview& p = v.m_cognPreview;
  // With playOthers 0 all voices start hidden, otherwise the loop hides the preview's own. Four
  // voices, a preview of {1, 3} and playOthers 1 give false, true, false, true.
  std::vector<bool> hidden(static_cast<size_t>(voiceCount), p.playOthers == 0);
  for (int voice : p.voices)
    if (voice >= 0 && voice < voiceCount) hidden[static_cast<size_t>(voice)] = true;
  return hidden;
}

void drawToneViewPreview(CSpectrumDrawContext& c) {
  const CSpectrumViewModel& v = c.view;
  if (v.m_cognPreviewItem < 0 || c.w < 0 || c.h < 0 || c.image.isNull()) return;
  const CCognPreview& p = v.m_cognPreview;
  // Works on the memory of c.image itself, so the image must have 32-bit pixels; their rows carry
  // no padding, which lets width and height alone describe the layout.
  CPixelImage img(c.image.width(), c.image.height(), 1, reinterpret_cast<uint32_t*>(c.image.bits()));
  const int spp = std::max(1, v.m_samplesPerPixel);
  const int H = c.totalHeight;
  // At a visibility of 0.5 the scale is 1, so a note at volume factor 1.0 gets its velocity as
  // alpha.
  const double noteAlphaScale = 2 * v.m_visibility[2];
  const std::vector<size_t> order = drawingOrder(p);
  const int lastX = std::min(c.w, img.getWidth() - 1), lastY = std::min(c.h, img.getHeight() - 1);

  // Notes: translucent bars, opaque ends.
  for (size_t i : order) {
    if (i >= p.notes.size()) continue;
    const int voice = p.voices[i];
    const uint32_t colour = voicePixel(v, c.doc, voice);
    const double volume = voice >= 0 && static_cast<size_t>(voice) < c.doc.m_voices.size()
                              ? c.doc.m_voices[static_cast<size_t>(voice)].getVolumeFactor()
                              : 1.0;
    for (const CRecogNote& n : p.notes[i]) {
      const CRect r = v.getNoteRect(c.sx, c.sy, n.start, n.end, n.pitch, 0);
      if (r.right < 0 || r.left > lastX || r.bottom < 0 || r.top > lastY) continue;
      int top = r.top, bottom = r.bottom - 1;
      // Bars of more than 4 rows lose one row above and below, so the end lines stand out. A
      // rectangle from 10 to 16 covers rows 10..15: the fill takes 11..14, the ends all six.
      if (bottom - top + 1 > 4) {
        ++top;
        --bottom;
      }
      uint32_t fill = colour;
      int alpha = std::clamp(static_cast<int>(std::min(255.0, volume * n.velocity * noteAlphaScale)), 0, 255);
      // Velocity colouring changes the fill alone; the end lines keep the voice's colour, so the
      // voice can still be told.
      if (v.m_colorMidiVolume) {
        COLORREF vc = 0;
        CSpectrumViewModel::getVelocityStyle(n.velocity, alpha, vc);
        fill = pixelOf(vc);
      }
      img.setAlpha(alpha);
      img.fillRect(std::max(r.left, 0), std::max(top, 0), std::min(r.right - 1, lastX), std::min(bottom, lastY), fill);
      // The alpha stays set in img until changed, so it goes back to 255 for the opaque ends.
      img.setAlpha(255);
      // An end line appears only where the note's real end is in view. A note cut by the edge gets
      // no line there that would look like its start or end.
      if (r.left >= 0 && r.left <= lastX) img.drawVLine(r.left, std::max(r.top, 0), std::min(r.bottom - 1, lastY), colour);
      if (r.right - 1 >= 0 && r.right - 1 <= lastX)
        img.drawVLine(r.right - 1, std::max(r.top, 0), std::min(r.bottom - 1, lastY), colour);
    }
  }

  if (v.m_toneBackground != 0) drawPreviewGlyphs(c, order, noteAlphaScale);

  // Wave lines in orange.
  img.setAlpha(64);
  for (size_t i : order) {
    if (i >= p.notes.size()) continue;
    for (const CRecogNote& n : p.notes[i]) {
      if (!n.hasWaveData || n.wave.empty()) continue;
      if (n.waveEnd / spp - c.sx < 0 || n.waveStart / spp - c.sx > c.w) continue;
      int px = 0, py = 0;
      bool have = false;
      // waveEnd is included, but the loop stops early when fewer values are stored: waveStart 100,
      // waveEnd 109 and five values draw samples 100..104.
      for (int s = n.waveStart; s <= n.waveEnd; ++s) {
        const size_t k = static_cast<size_t>(s - n.waveStart);
        if (k >= n.wave.size()) break;
        const int x = s / spp - c.sx;
        // Turns a height counted from the bottom into a buffer row: H 900, height 200 and scroll
        // 440 give row 259.
        const int y = H - v.pitch10ToPixels(n.wave[k]) - c.sy - 1;
        // The first sample only sets the starting point. With several samples per pixel x repeats
        // and the step runs vertically.
        if (have) img.drawThickStep(px, py, x, y, 1, 0xFF8000);
        px = x;
        py = y;
        have = true;
      }
    }
  }
  img.setAlpha(255);

  // The pitch ranges at both edges, only for the holistic recognition.
  if (v.m_cognPreviewItem != 1) return;
  const int key = v.getToneKeyHeight();
  const int w = c.w;
  // The middle of a key's row, with MIDI 108 as the top row. Key height 10, scroll 440 and pitch
  // 60 give 480 - 440 + 5 = 45.
  auto y = [&](int pitch) { return (108 - pitch) * key - c.sy + key / 2; };
  // The buffer's painter, which the repaint keeps open on the image.
  QPainter& g = c.dc;
  g.save();
  g.setRenderHint(QPainter::Antialiasing);
  for (size_t i : order) {
    if (i >= p.ranges.size()) continue;
    const auto& r = p.ranges[i];
    const bool current = static_cast<int>(i) == p.currentVoice;
    const uint32_t colour = voicePixel(v, c.doc, p.voices[i]);
    g.setBrush(colourOf(colour, current ? 128 : 30));
    g.setPen(QPen(QColor(0, 0, 0, 60), 1.0));
    for (int side = 0; side < 2; ++side) {
      // Mirrors the shape for the right edge: in a width of 400, 14 becomes 386.
      auto X = [&](int x) { return side == 0 ? x : w - x; };
      QPainterPath poly;
      poly.moveTo(X(14), y(r[0]));
      poly.lineTo(X(25), y(r[1]));
      poly.lineTo(X(25), y(r[2]));
      poly.lineTo(X(14), y(r[3]));
      poly.closeSubpath();
      g.drawPath(poly);
      const int x1 = side == 0 ? 1 : w - 12, x2 = side == 0 ? 12 : w - 1;
      g.drawRect(QRectF(QPointF(x1, y(r[5])), QPointF(x2, y(r[4]))));
    }
    // Guide lines across the view belong to the current voice alone. value1 0 picks the limits
    // r[0] to r[3] of the slanted shape, a larger one r[4] and r[5] of the box, and a negative one
    // draws none.
    if (!current || p.value1 < 0) continue;
    QPen solid(colourOf(colour, 255), 2.0);
    QPen dashed = solid;
    dashed.setStyle(Qt::DashLine);
    if (p.value1 == 0) {
      g.setPen(solid);
      // The lines begin and end at the x positions of the shapes' corners (14 and 25, or 12 for
      // the box), so they join the two edges.
      g.drawLine(QPointF(14, y(r[0])), QPointF(w - 14, y(r[0])));
      g.drawLine(QPointF(14, y(r[3])), QPointF(w - 14, y(r[3])));
      g.setPen(dashed);
      g.drawLine(QPointF(25, y(r[1])), QPointF(w - 25, y(r[1])));
      g.drawLine(QPointF(25, y(r[2])), QPointF(w - 25, y(r[2])));
    } else {
      g.setPen(solid);
      g.drawLine(QPointF(12, y(r[5])), QPointF(w - 12, y(r[5])));
      g.drawLine(QPointF(12, y(r[4])), QPointF(w - 12, y(r[4])));
    }
  }
  g.restore();
}
