/*
 * Draws the passing marks, such as hover frames, drag previews and the rubber band, over the
 * finished picture. drawOverlays calls each part in turn; a part reads the view's state, returns
 * if its mark is off and keeps nothing for the next paint. All of them write through NotXorPixels,
 * which inverts pixels against a pen colour, so a pixel touched twice within one paint gets its
 * old colour back. That is why the shapes here are cut so that their parts do not share pixels.
 */
#include "views/spectrum/draw/Overlays.h"

#include "analysis/model/MusicChord.h"
#include "analysis/ui/MusicFont.h"
#include "audio/WaveSpectrum.h"
#include "framework/ui/PixelImage.h"
#include "views/spectrum/draw/BoxDrawing.h"
#include "views/spectrum/draw/ToneViewGeometry.h"

#include <QPainter>

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {

// Pens of the overlays as buffer pixels.
constexpr uint32_t kBlack = 0x000000;
constexpr uint32_t kRed = 0xFF0000;    // palette colour 6
constexpr uint32_t kBlue = 0x0000FF;   // palette colour 9
constexpr uint32_t kFrameGrey = 0xA0A0A0;
constexpr uint32_t kHarmonic = 0x96FF96;
constexpr uint32_t kSelectedHarmonic = 0xFF9696;
constexpr uint32_t kHatch = 0x8080FF;

// The dashes of a dashed pen of width 1: 18 pixels drawn, 6 left out.
constexpr int kDashOn = 18, kDashPeriod = 24;

// NOT-XOR drawing on the buffer's pixels: each pixel becomes the inverse of
// pen XOR pixel. Lines leave out their last point and frames write each
// pixel once, so one call inverts every pixel it touches exactly once.
class NotXorPixels {
 public:
  // Pixels are read as 32-bit words and the stride is kept in pixels, so the image must have a
  // 32-bit format and outlive this object.
  explicit NotXorPixels(QImage& image)
      : m_width(image.width()), m_height(image.height()),
        m_bits(reinterpret_cast<uint32_t*>(image.bits())), m_stride(image.bytesPerLine() / 4) {}

  void pixel(int x, int y, uint32_t pen) {
    // All writes are clipped here, so callers may pass coordinates outside the image.
    if (x < 0 || y < 0 || x >= m_width || y >= m_height) return;
    uint32_t& p = m_bits[static_cast<size_t>(y) * m_stride + x];
    // On white the pen shows in its own colour: red FF0000 XOR FFFFFF is 00FFFF, whose inverse is
    // FF0000. Black on black turns white. The alpha byte is kept.
    p = (p & 0xFF000000u) | (~(pen ^ p) & 0x00FFFFFFu);
  }
  // Inclusive ranges.
  void hline(int x1, int x2, int y, uint32_t pen) {
    if (y < 0 || y >= m_height) return;
    if (x2 < x1) std::swap(x1, x2);
    // The range is cut before the loop, so ends far outside the window cost no steps.
    for (int x = std::max(x1, 0); x <= std::min(x2, m_width - 1); ++x) pixel(x, y, pen);
  }
  void vline(int x, int y1, int y2, uint32_t pen) {
    if (x < 0 || x >= m_width) return;
    if (y2 < y1) std::swap(y1, y2);
    for (int y = std::max(y1, 0); y <= std::min(y2, m_height - 1); ++y) pixel(x, y, pen);
  }
  // Every pixel from (x1, y1) towards (x2, y2), the last one left out.
  void line(int x1, int y1, int x2, int y2, uint32_t pen) {
    // Bresenham's integer line. From (0,0) to (3,1) it sets (0,0), (1,0) and (2,1) and stops at
    // (3,1). Lines joined end to end thus invert each joint once.
    const int dx = std::abs(x2 - x1), dy = -std::abs(y2 - y1);
    const int stepX = x1 < x2 ? 1 : -1, stepY = y1 < y2 ? 1 : -1;
    int err = dx + dy;
    while (x1 != x2 || y1 != y2) {
      pixel(x1, y1, pen);
      const int e2 = 2 * err;
      if (e2 >= dy) {
        err += dy;
        x1 += stepX;
      }
      if (e2 <= dx) {
        err += dx;
        y1 += stepY;
      }
    }
  }
  // The outline of the rectangle from (l, t) to (r, b), right and bottom
  // left out; with dashes the pattern runs once around it.
  void frame(int l, int t, int r, int b, uint32_t pen, bool dashed = false) {
    if (r - l < 1 || b - t < 1) return;
    int n = 0;
    auto put = [&](int x, int y) {
      // Skipped pixels are counted as well, so the dashes carry on round the corners.
      if (!dashed || n % kDashPeriod < kDashOn) pixel(x, y, pen);
      ++n;
    };
    // A frame one pixel wide or high needs its own walk: the four sides would cover the same
    // pixels there and back and erase them.
    if (r - l == 1) {
      for (int y = t; y < b; ++y) put(l, y);
      return;
    }
    if (b - t == 1) {
      for (int x = l; x < r; ++x) put(x, t);
      return;
    }
    // Each side stops short of its last corner, where the next one starts. A 4 by 3 frame takes 3
    // + 2 + 3 + 2 = 10 pixels, each once.
    for (int x = l; x < r - 1; ++x) put(x, t);
    for (int y = t; y < b - 1; ++y) put(r - 1, y);
    for (int x = r - 1; x > l; --x) put(x, b - 1);
    for (int y = b - 1; y > t; --y) put(l, y);
  }

 private:
  int m_width, m_height;
  uint32_t* m_bits;
  int m_stride;
};

int keyHeight(const CSpectrumDrawContext& c) { return c.view.getToneKeyHeight(); }

// The note's spelling as the staves show it.
int spellingOf(const CSpectrumDrawContext& c, const CToneNote& note) { return c.view.staffSpelling(note); }

// Null when the table is missing or the indices do not fit it, so marks that no longer match the
// table are skipped by the callers.
const CTableTone* cellAt(const CSpectrumDrawContext& c, int s, int cell) {
  const CToneTable* t = c.doc.toneTable();
  if (!t || s < 0 || s >= t->getNumSamples() || cell < 0 || cell >= t->getSample(s).getNumTones()) return nullptr;
  return &t->getCell(s, cell);
}

// The accidental of a moved note on the staves, inverted against the
// buffer left of the note; drawing it twice restores the buffer.
void xorAccidental(CSpectrumDrawContext& c, const CRect& note, int accidental) {
  const int noteHeight = std::max(1, note.height());
  // The bitmap scales with the note: a height of 8 gives 24 by 40 pixels.
  const int bw = 3 * noteHeight, bh = 5 * noteHeight;
  QImage glyph = newPaintImage(bw, bh, QImage::Format_Grayscale8);
  // Out of memory Qt makes a null image, whose rows are no memory: the
  // accidental is left out this time.
  if (glyph.isNull()) return;
  glyph.fill(0);
  {
    QPainter p(&glyph);
    CFont font;
    // The program's own face; registering it again costs nothing.
    registerMusicFont();
    createMusicFont(&font, c.view.m_staffLayout.m_staffLineDist);
    p.setFont(font.font());
    p.setPen(Qt::white);
    unsigned char character = 0;
    int offset = 0;
    getAccidentalChar(accidental, character, offset);
    const QChar ch(static_cast<ushort>(character));
    // The glyph's baseline is the middle of the bitmap.
    p.drawText(QPointF(noteHeight * 0.5, bh / 2.0 + noteHeight * 0.5), QString(ch));
  }
  NotXorPixels px(c.image);
  // The bitmap's right edge touches the note and its middle is level with the note's.
  const int left = note.left - bw, top = (note.top + note.bottom) / 2 - bh / 2;
  // Inverting is all or nothing, so the glyph's smoothed edge is cut at half brightness.
  for (int y = 0; y < bh; ++y) {
    const uchar* row = glyph.constScanLine(y);
    // Source XOR screen with a white source is NOT-XOR with a black pen.
    for (int x = 0; x < bw; ++x)
      if (row[x] >= 128) px.pixel(left + x, top + y, kBlack);
  }
}

}  // namespace

void drawOvertoneLines(CSpectrumDrawContext& c) {
  const CSpectrumViewModel& v = c.view;
  // A negative fundamental means that no overtone lines are shown.
  if (v.m_overtoneFund < 0.0 || c.w < 0) return;
  const CWaveSpectrum* spec = c.doc.m_pSpectrum[0].get();
  NotXorPixels px(c.image);
  for (int k = 0; k < 16; ++k) {
    const double f = (k + 1) * v.m_overtoneFund;
    int y = -1;
    if (v.m_viewMode == 0) {
      // Above the spectrum's top there is no row, so the overtone is skipped.
      if (!spec || spec->getFrqCount() == 0 || f > spec->getMaxFrq()) continue;
      y = c.totalHeight - c.sy - spec->getFrqIndex(f) - 1;
    } else {
      // The logarithm below needs two positive frequencies.
      if (f <= 0.0 || c.doc.m_dStdPitch <= 0.0) continue;
      // MIDI pitch, 69 being the standard pitch and an octave 12 steps: with 440 as standard, 880
      // gives 81.
      const double pitch = 69.0 + 12.0 * std::log2(f / c.doc.m_dStdPitch);
      const int py = v.getPitchPixelY(pitch, true);
      if (py < 0) continue;
      // The pitch row counts from the bottom of the whole picture. With a height of 600, row 100
      // and scroll offset 50 it lands on y 449.
      y = c.totalHeight - py - 1 - c.sy;
    }
    if (y >= 0) px.hline(0, c.w, y, k == v.m_overtoneSel ? kSelectedHarmonic : kHarmonic);
  }
}

void drawBoxFrame(CSpectrumDrawContext& c) {
  const CSpectrumViewModel& v = c.view;
  if (v.m_boxHit == 0) return;
  const auto& families = v.m_viewMode ? c.doc.m_toneBoxes : c.doc.m_freqBoxes;
  const size_t profile = static_cast<size_t>(v.m_editProfile);
  if (profile >= families.size() || v.m_boxKind < 0 ||
      static_cast<size_t>(v.m_boxKind) >= families[profile].size())
    return;
  const auto& list = families[profile][static_cast<size_t>(v.m_boxKind)];
  // The hit is kept as kind and index, so it is checked against the lists as they are now.
  if (v.m_boxIndex < 0 || static_cast<size_t>(v.m_boxIndex) >= list.size()) return;
  const CRect r = boxPixelRect(c, list[static_cast<size_t>(v.m_boxIndex)]);
  // The frame runs one pixel outside the box, leaving the box's own outline readable.
  NotXorPixels(c.image).frame(r.left - 1, r.top - 1, r.right + 1, r.bottom + 1, kFrameGrey);
}

void drawToneHoverFrame(CSpectrumDrawContext& c) {
  const CSpectrumViewModel& v = c.view;
  if (v.m_viewMode != 1 || v.m_toneHit == 0) return;
  const int s = v.m_hoverTone[0], cell = v.m_hoverTone[1];
  const CTableTone* t = cellAt(c, s, cell);
  if (!t || !t->note) return;
  const CToneTable& table = *c.doc.toneTable();
  // The hovered cell may lie anywhere in the tone; the table widens it to the tone's first and
  // last sample for the frame.
  CToneRange range{s, cell, s, cell};
  table.getToneRange(s, cell, range);
  const CToneNote& note = *t->note;
  NotXorPixels px(c.image);
  const CRect r = v.getNoteRect(c.sx, c.sy, range[0], range[2], note.midiPitch, spellingOf(c, note));
  px.frame(r.left - 1, r.top, r.right + 1, r.bottom, kFrameGrey);

  const int k = v.m_editProfile;
  // The second outline, round the wave line, needs a wave in the current profile and a voice that
  // is shown.
  if (k < 0 || k >= CToneNote::numProfiles || !note.hasWave[k] ||
      !isVoiceToneVisible(c.doc.m_voices, v.m_voiceViewFlags, note.voice))
    return;
  CToneRange area{-1, -1, -1, -1};
  table.getNoteProfileArea(range[0], range[1], k, area);
  if (area[0] < 0 || area[2] < 0) return;
  const int spp = v.m_samplesPerPixel;
  const int x0 = area[0] / spp - c.sx - 1, x1 = area[2] / spp - c.sx + 1;
  // The two ends take their own pitch, so the outline slants along with the line from its first to
  // its last sample.
  const int y0 = toneRowOfPitch(v, c.totalHeight, c.sy, wavePitchOf(table.getCell(area[0], area[1]), k));
  const int y1 = toneRowOfPitch(v, c.totalHeight, c.sy, wavePitchOf(table.getCell(area[2], area[3]), k));
  const int d = 2 * keyHeight(c) + 1;
  // The four lines form a closed loop; since each leaves out its last point, every corner is
  // inverted once.
  px.line(x0, y0 - d, x1, y1 - d, kFrameGrey);
  px.line(x1, y1 - d, x1, y1 + d, kFrameGrey);
  px.line(x1, y1 + d, x0, y0 + d, kFrameGrey);
  px.line(x0, y0 + d, x0, y0 - d, kFrameGrey);
}

void drawNoteDragFeedback(CSpectrumDrawContext& c) {
  const CSpectrumViewModel& v = c.view;
  if (v.m_viewMode != 1 || !v.m_toneDragging) return;
  const CToneTable* table = c.doc.toneTable();
  if (!table) return;
  const int spp = v.m_samplesPerPixel;
  const int d = 2 * keyHeight(c);
  NotXorPixels px(c.image);

  // Hits 4 to 6 drag wave lines, shown as a vertical mark at each end; hits 1 to 3 drag notes,
  // shown as frames.
  if (v.m_toneHit >= 4 && v.m_toneHit <= 6) {
    const int k = v.m_editProfile;
    if (k < 0 || k >= CToneNote::numProfiles) return;
    // Marks and areas are parallel lists, so the loop stops at the shorter one.
    const size_t n = std::min(v.m_markedTones.size(), v.m_dragWaveAreas.size());
    for (size_t i = 0; i < n; ++i) {
      const CToneRange& a = v.m_dragWaveAreas[i];
      const CTableTone* first = cellAt(c, a[0], a[1]);
      const CTableTone* last = cellAt(c, a[2], a[3]);
      if (a[0] < 0 || !first || !last || !first->note) continue;
      const uint32_t pen = voicePixel(v, c.doc, first->note->voice);
      // The shift is added in samples before dividing, so small moves add up correctly: sample 100
      // moved by 6 at 4 samples per pixel falls in column 26.
      const int xs[2] = {(a[0] + v.m_dragWaveStartShift) / spp - c.sx, (a[2] + v.m_dragWaveEndShift) / spp - c.sx};
      const double pitches[2] = {wavePitchOf(*first, k), wavePitchOf(*last, k)};
      for (int e = 0; e < 2; ++e) {
        // A line of one sample has both ends in one column: drawing it twice
        // would erase it.
        if (e == 1 && xs[1] == xs[0]) break;
        const int y = toneRowOfPitch(v, c.totalHeight, c.sy, pitches[e] + v.m_dragWavePitch);
        px.vline(xs[e], y - d, y + d, pen);
      }
    }
    return;
  }
  if (v.m_toneHit < 1 || v.m_toneHit > 3) return;
  const bool staff = v.m_toneBackground != 0;
  const bool moved = v.m_dragPitch != 0 || v.m_dragStartShift != 0 || v.m_dragEndShift != 0;
  const size_t n = std::min(v.m_markedTones.size(), v.m_markedToneSegs.size());
  for (size_t i = 0; i < n; ++i) {
    const CTableTone* t = cellAt(c, v.m_markedTones[i][0], v.m_markedTones[i][1]);
    if (!t || !t->note) continue;
    const CToneNote& note = *t->note;
    const CToneRange& seg = v.m_markedToneSegs[i];
    // Kept to the 88 piano keys, MIDI 21 to 108: a note at 105 dragged up by 5 stops at 108. The
    // table lookup by pitch - 21 further down relies on this.
    const int pitch = std::clamp(note.midiPitch + v.m_dragPitch, 21, 108);
    const int spelling = spellingOf(c, note);
    // Start and end have separate shifts, so the same code previews a move and a change of length.
    const CRect r = v.getNoteRect(c.sx, c.sy, seg[0] + v.m_dragStartShift, seg[2] + v.m_dragEndShift, pitch, spelling);
    const uint32_t pen = voicePixel(v, c.doc, note.voice);
    px.frame(r.left, r.top, r.right, r.bottom, pen);
    if (staff && v.m_toneHit == 1) {
      // The spelling starts at -1, so one is added to make it an index.
      const size_t sp = static_cast<size_t>(spelling + 1), key = static_cast<size_t>(pitch - 21);
      const int accidental = v.m_staffLayout.m_keyAccidental[sp][key];
      if (accidental != 0) xorAccidental(c, r, accidental);
    }
    // A plus marks a copy, and it appears once the drag has led away from the original place.
    if (v.m_dragCopy && moved) {
      const int cx = (r.left + r.right) / 2, cy = (r.top + r.bottom) / 2;
      // The plus stays inside the frame: a note of 30 by 10 pixels gives min(12, 3) = 3. Tiny
      // notes still get arms of one pixel.
      const int half = std::max(1, std::min(r.width() / 2 - 3, r.height() / 2 - 2));
      px.hline(cx - half, cx + half, cy, pen);
      // The crossing pixel once, so that the plus stays whole.
      px.vline(cx, cy - half, cy - 1, pen);
      px.vline(cx, cy + 1, cy + half, pen);
    }
  }
}

void drawBarLineDrag(CSpectrumDrawContext& c) {
  const CSpectrumViewModel& v = c.view;
  if (!v.m_barLineDragging) return;
  const int x = v.m_barLineDragSample / v.m_samplesPerPixel - c.sx;
  if (x <= -100 || x >= c.w + 100) return;
  NotXorPixels px(c.image);
  // The dashes count from the top of the window: 18 rows drawn, 6 left out.
  for (int y = 0; y <= c.h; ++y)
    if (y % kDashPeriod < kDashOn) px.pixel(x, y, kRed);
}

void drawRubberBand(CSpectrumDrawContext& c) {
  const CSpectrumViewModel& v = c.view;
  if (v.m_viewMode != 1 || !v.m_rubberBand) return;
  const int spp = v.m_samplesPerPixel;
  // The rectangle holds samples across but pixel rows down, so just the horizontal edges are
  // divided.
  int l = v.m_rubberRect.left / spp - c.sx, r = v.m_rubberRect.right / spp - c.sx;
  int t = v.m_rubberRect.top - c.sy, b = v.m_rubberRect.bottom - c.sy;
  // The band may be pulled to the left or upwards, which leaves its edges in reverse order.
  if (r < l) std::swap(l, r);
  if (b < t) std::swap(t, b);
  NotXorPixels px(c.image);
  // The frame leaves out right and bottom, so one is added to reach the corner itself.
  px.frame(l, t, r + 1, b + 1, kBlue, true);
  // The hatch of back-diagonal lines inside the frame, over a transparent
  // background.
  const int x0 = std::max(l + 1, 0), x1 = std::min(r - 1, c.image.width() - 1);
  // The hatch starts one pixel inside the frame, so that it does not invert the frame's pixels
  // back, and is cut to the image to spare needless steps.
  const int y0 = std::max(t + 1, 0), y1 = std::min(b - 1, c.image.height() - 1);
  for (int y = y0; y <= y1; ++y)
    for (int x = x0; x <= x1; ++x)
      if ((x + y) % 8 == 7) px.pixel(x, y, kHatch);
}

void drawNewTone(CSpectrumDrawContext& c) {
  const CSpectrumViewModel& v = c.view;
  if (v.m_viewMode != 1 || v.m_newToneState < 0 || v.m_newToneLines.empty() || v.m_newToneLines[0].empty()) return;
  const COTLine& line = v.m_newToneLines[0][0];
  const int anchor = v.m_newToneAnchor;
  // A start or end that is set wins; otherwise the line's own length decides. With the anchor at
  // 100 and 20 points on the left the tone starts at 80.
  const int first = v.m_newToneStart >= 0 ? v.m_newToneStart : anchor - static_cast<int>(line.left.size());
  const int last = v.m_newToneEnd >= 0 ? v.m_newToneEnd : anchor + static_cast<int>(line.right.size());
  if (anchor < 0 || last < first) return;
  // Both sides are stored outwards from the anchor: for anchor 100, sample 97 reads left[2].
  // Beyond the stored points the outermost value is held, and the offsets are relative to the
  // line's reference pitch.
  auto pitchAt = [&](int s) {
    double offset = line.centre.pitch;
    if (s < anchor && !line.left.empty())
      offset = line.left[static_cast<size_t>(std::min<int>(anchor - s, static_cast<int>(line.left.size())) - 1)].pitch;
    else if (s > anchor && !line.right.empty())
      offset = line.right[static_cast<size_t>(std::min<int>(s - anchor, static_cast<int>(line.right.size())) - 1)].pitch;
    return line.refPitch + offset;
  };
  const int spp = v.m_samplesPerPixel;
  NotXorPixels px(c.image);
  bool started = false;
  int px0 = 0, py0 = 0;
  for (int s = first; s <= last; ++s) {
    const int x = s / spp - c.sx;
    // One point per column, taken from the first sample that falls in it.
    if (x < 0 || x > c.w || (started && x == px0)) continue;
    const int y = toneRowOfPitch(v, c.totalHeight, c.sy, pitchAt(s));
    if (started) px.line(px0, py0, x, y, kRed);
    started = true;
    px0 = x;
    py0 = y;
  }
  // The joined lines leave out their end point, so the last pixel is added here.
  if (started) px.pixel(px0, py0, kRed);
  const int d = 2 * keyHeight(c);
  const int xFirst = first / spp - c.sx, xLast = last / spp - c.sx;
  for (int e = 0; e < 2; ++e) {
    const int x = e ? xLast : xFirst;
    // A tone within one column gets one end mark; a second would erase the first.
    if (x < 0 || x > c.w || (e == 1 && xLast == xFirst)) continue;
    const int y = toneRowOfPitch(v, c.totalHeight, c.sy, pitchAt(e ? last : first));
    px.vline(x, y - d, y + d - 1, kRed);
  }
}

// The order of the calls does not affect the picture: inverting against several pens gives the
// same result in any order.
void drawOverlays(CSpectrumDrawContext& c) {
  drawOvertoneLines(c);
  drawBoxFrame(c);
  drawToneHoverFrame(c);
  drawNoteDragFeedback(c);
  drawBarLineDrag(c);
  drawRubberBand(c);
  drawNewTone(c);
}
