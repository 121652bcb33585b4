#include "views/spectrum/draw/ToneView.h"

#include "analysis/model/MusicChord.h"
#include "analysis/ui/MusicFont.h"
#include "documents/SpektrumDok.h"
#include "framework/FastMath.h"
#include "framework/NumericHelpers.h"
#include "framework/ui/PixelImage.h"
#include "recognition/ToneCarpet.h"
#include "recognition/ToneRecog.h"
#include "recognition/ToneTable.h"
#include "views/spectrum/draw/BoxDrawing.h"
#include "views/spectrum/draw/ToneViewGeometry.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <climits>
#include <cmath>
#include <mutex>

namespace {

using Ramp = std::array<uint32_t, 256>;

bool isBlackKey(int pitch) {
  const int c = ((pitch % 12) + 12) % 12;
  return c == 1 || c == 3 || c == 6 || c == 8 || c == 10;
}

// The ramps of voice slot 14 (black over the five background kinds) when
// the view has not built its ramps.
const std::vector<Ramp>& fallbackBackgroundRamps() {
  static const std::vector<Ramp> ramps = [] {
    static constexpr uint32_t bgs[5] = {0xFFFFFF, 0xE6E6E6, 0xFFFFC8, 0xFFFFFF, 0x8080FF};
    std::vector<Ramp> r(5);
    for (size_t k = 0; k < 5; ++k)
      for (int i = 0; i < 256; ++i) {
        const double t = 1.0 - i / 255.0;
        const uint32_t bg = bgs[k];
        const uint32_t cr = static_cast<uint32_t>(roundToInt(((bg >> 16) & 0xFF) * t));
        const uint32_t cg = static_cast<uint32_t>(roundToInt(((bg >> 8) & 0xFF) * t));
        const uint32_t cb = static_cast<uint32_t>(roundToInt((bg & 0xFF) * t));
        r[k][static_cast<size_t>(i)] = cr << 16 | cg << 8 | cb;
      }
    return r;
  }();
  return ramps;
}

const std::vector<Ramp>& backgroundRamps(const CSpectrumViewModel& v) {
  if (v.m_voicePixelRamps.size() >= 15 && v.m_voicePixelRamps[14].size() >= 5) return v.m_voicePixelRamps[14];
  return fallbackBackgroundRamps();
}

int clampAlpha(double a) { return std::clamp(static_cast<int>(a), 0, 255); }

// Everything one repaint of the tone view derives once.
struct ToneDraw {
  CSpectrumDrawContext& c;
  const CSpectrumViewModel& v;
  CSpektrumDok& doc;
  CPixelImage img;
  int spp, key, H, N;
  std::array<int, 256> carpet{};
  double otAlphaScale = 0.0, noteAlphaScale = 0.0;
  int channel = 0;
  bool recog = false;
  // The part of the visible area taken from the carpet image cache.
  QRect cached;

  explicit ToneDraw(CSpectrumDrawContext& ctx)
      : c(ctx), v(ctx.view), doc(ctx.doc),
        img(ctx.image.width(), ctx.image.height(), 1, reinterpret_cast<uint32_t*>(ctx.image.bits())),
        spp(std::max(1, ctx.view.m_samplesPerPixel)), key(ctx.view.getToneKeyHeight()), H(ctx.totalHeight),
        N(ctx.numSamples) {}

  bool inCache(int x, int y) const { return cached.contains(x, y); }
  int rowOfStep(int step) const { return H - v.pitch10ToPixels(step) - 1 - c.sy; }
  int rowOfPitch(double pitch) const { return toneRowOfPitch(v, H, c.sy, pitch); }
  int sampleOf(int x) const { return (c.sx + x) * spp; }
  int columnOf(int s) const { return s / spp - c.sx; }
};

// ---- Background and carpet --------------------------------------------

void drawKeyboard(ToneDraw& d, const std::vector<const std::vector<uint8_t>*>& profiles) {
  const std::vector<Ramp>& ramps = backgroundRamps(d.v);
  const int w = d.c.w, h = d.c.h;
  // Per row: its key kind and the tone-scale steps it covers.
  for (int y = 0; y <= h; ++y) {
    const int fromBottom = d.H - d.c.sy - 1 - y;
    if (fromBottom < 0) continue;
    const int pitch = fromBottom / d.key + 21;
    int kind = 0;
    if (pitch == 60) {
      kind = 2;
    } else if (isBlackKey(pitch)) {
      kind = 1;
    } else if (fromBottom % d.key == d.key - 1 && !isBlackKey(pitch + 1) && pitch < 108) {
      kind = d.v.m_showOctaveLines && pitch % 12 == 11 ? 4 : 1;
    }
    const Ramp& ramp = ramps[static_cast<size_t>(kind)];
    const int r0 = d.v.pixelsToPitch10(fromBottom);
    const int r1 = std::max(r0 + 1, d.v.pixelsToPitch10(fromBottom + 1));
    uint32_t* row = d.img.getPixels() + static_cast<size_t>(y) * d.img.getWidth();
    for (int x = 0; x <= w && x < d.img.getWidth(); ++x) {
      if (d.inCache(x, y)) continue;
      int e = 0;
      if (const std::vector<uint8_t>* p = profiles.empty() ? nullptr : profiles[static_cast<size_t>(x)]) {
        // The step with the largest level among those the row covers.
        int best = -1;
        for (int r = r0; r < r1 && r < static_cast<int>(p->size()); ++r)
          if (best < 0 || decodeLevel((*p)[static_cast<size_t>(r)]) > decodeLevel((*p)[static_cast<size_t>(best)]))
            best = r;
        if (best >= 0) e = d.carpet[(*p)[static_cast<size_t>(best)]];
      }
      row[x] = ramp[static_cast<size_t>(e)];
    }
  }
}

void drawLedgerLines(ToneDraw& d) {
  const CStaffViewConf& conf = d.doc.m_staffViewConf;
  if (!conf.showLedgerLines) return;
  const int g = 255 - roundToInt(conf.ledgerIntensity * 0.01 * 255);
  const uint32_t pen = static_cast<uint32_t>(std::clamp(g, 0, 255)) * 0x010101u;
  const CStaffLayout& L = d.v.m_staffLayout;
  for (size_t s = 0; s < L.m_staffRefY.size() && s < L.m_staffPosMin.size(); ++s)
    for (int r = L.m_staffPosMin[s]; r <= L.m_staffPosMax[s]; ++r) {
      if (std::abs(r) <= 4 || r % 2 != 0) continue;
      const int y = roundToInt(L.getStaffRowY(static_cast<int>(s), r)) - d.c.sy;
      if (y >= 0 && y <= d.c.h) d.img.drawHLine(0, d.c.w, y, pen);
    }
}

void drawStaffLines(ToneDraw& d) {
  const CStaffLayout& L = d.v.m_staffLayout;
  const double width = d.v.m_toneBackground ? L.m_lineWidthStaff : L.m_lineWidthKeyboard;
  CDC& dc = d.c.dc;
  dc.save();
  dc.setRenderHint(QPainter::Antialiasing, true);
  dc.setBrush(Qt::NoBrush);
  const auto& rows = d.doc.m_staffViewConf.rows;
  for (size_t s = 0; s < L.m_staffRefY.size(); ++s) {
    const COLORREF colour = s < rows.size() ? static_cast<COLORREF>(rows[s].colour) : 0;
    QPen pen(toQColor(colour));
    pen.setWidthF(std::max(width, 0.1));
    dc.setPen(pen);
    for (int r = -4; r <= 4; r += 2) {
      const double y = L.getStaffRowY(static_cast<int>(s), r) - d.c.sy;
      if (y >= 0 && y <= d.c.h) dc.drawLine(QPointF(0, y), QPointF(d.c.w, y));
    }
  }
  dc.restore();
}

// The level code of a carpet cell as the display mode shows it.
uint8_t cellCode(const ToneDraw& d, const CToneCarpetSample& sample, int j) {
  return d.v.m_toneViewBg[1] == 3 ? sample.getCellCodesR(d.channel, j) : sample.getCellCodes(d.channel, j);
}

void drawCarpetKeyboard(ToneDraw& d) {
  const CToneCarpet* carpet = d.doc.m_pToneCarpet.get();
  if (!carpet || !d.recog) return;
  const CToneRecog& recog = d.v.m_toneRecog;
  const int mode = d.v.m_toneViewBg[1];
  for (int x = 0; x <= d.c.w; ++x) {
    const int s = d.sampleOf(x);
    if (s >= d.N) break;
    if (!d.doc.isCarpetComputed(s)) continue;
    // The carpet workers write other columns meanwhile.
    std::lock_guard<std::recursive_mutex> lock(d.doc.m_lock);
    if (s >= carpet->getNumSamples()) break;
    const CToneCarpetSample& sample = carpet->getSample(s);
    const int cells = sample.getNumPitches();
    for (int j = 0; j < cells; ++j) {
      const int i = recog.getCarpetShPitchInd(s, j, true);
      if (i < 0) continue;
      const int y = d.rowOfStep(i);
      if (y < 0 || y > d.c.h || d.inCache(x, y)) continue;
      const uint8_t code = cellCode(d, sample, j);
      int r = 0, g = 0, b = 0;
      recog.getToneCarpetColor(d.channel, s, j, mode, &r, &g, &b);
      d.img.setAlpha(d.carpet[code]);
      d.img.setPixel(x, y, r, g, b);
      // Taller keys leave rows between neighbouring steps: they take the
      // lower cell's colour.
      if (d.key > 10 && j + 1 < cells && recog.getCarpetShPitchInd(s, j + 1, true) == i + 1) {
        const int next = d.rowOfStep(i + 1);
        for (int yy = next + 1; yy < y; ++yy)
          if (yy >= 0 && yy <= d.c.h && !d.inCache(x, yy)) d.img.setPixel(x, yy, r, g, b);
      }
    }
  }
  d.img.setAlpha(255);
}

void drawCarpetStaff(ToneDraw& d) {
  const CToneCarpet* carpet = d.doc.m_pToneCarpet.get();
  if (!carpet || !d.recog) return;
  const CToneRecog& recog = d.v.m_toneRecog;
  const CStaffLayout& L = d.v.m_staffLayout;
  const int mode = d.v.m_toneViewBg[1];
  const int rows = d.c.h + 1;
  std::vector<int> alpha(static_cast<size_t>(rows));
  std::vector<uint32_t> colour(static_cast<size_t>(rows));
  // The project's own spelling of the black keys.
  const size_t spelling = 1;
  for (int x = 0; x <= d.c.w; ++x) {
    const int s = d.sampleOf(x);
    if (s >= d.N) break;
    if (!d.doc.isCarpetComputed(s)) continue;
    std::fill(alpha.begin(), alpha.end(), 0);
    {
      std::lock_guard<std::recursive_mutex> lock(d.doc.m_lock);
      if (s >= carpet->getNumSamples()) break;
      const CToneCarpetSample& sample = carpet->getSample(s);
      for (int j = 0; j < sample.getNumPitches(); ++j) {
        const int i = recog.getCarpetShPitchInd(s, j, true);
        if (i < 0) continue;
        const int yb = L.m_rowBottomY[spelling][static_cast<size_t>(i)];
        const int yt = L.m_rowTopY[spelling][static_cast<size_t>(i)];
        if (yb == CStaffLayout::kNoRow || yt == CStaffLayout::kNoRow) continue;
        const int lo = std::min(yb, yt) - d.c.sy, hi = std::max(yb, yt) - d.c.sy;
        if (d.inCache(x, lo) && d.inCache(x, hi)) continue;
        const int a = d.carpet[cellCode(d, sample, j)];
        if (a <= 0) continue;
        int r = 0, g = 0, b = 0;
        recog.getToneCarpetColor(d.channel, s, j, mode, &r, &g, &b);
        for (int y = std::max(lo, 0); y <= std::min(hi, d.c.h); ++y)
          if (a > alpha[static_cast<size_t>(y)]) {
            alpha[static_cast<size_t>(y)] = a;
            colour[static_cast<size_t>(y)] = static_cast<uint32_t>(r << 16 | g << 8 | b);
          }
      }
    }
    for (int y = 0; y < rows; ++y) {
      if (alpha[static_cast<size_t>(y)] <= 0 || d.inCache(x, y)) continue;
      d.img.setAlpha(alpha[static_cast<size_t>(y)]);
      d.img.setPixel(x, y, colour[static_cast<size_t>(y)]);
    }
  }
  d.img.setAlpha(255);
}

// What the cached pixels depend on besides the scroll position.
std::vector<double> cacheKey(const ToneDraw& d) {
  const CSpectrumViewModel& v = d.v;
  return {double(v.m_toneBackground), double(d.spp), double(d.key), double(d.N), double(v.m_toneViewBg[0]),
          double(v.m_toneViewBg[1]), double(v.m_toneViewBg[2]), double(v.m_toneViewBg[3]), v.m_visibility[0],
          double(v.m_showOctaveLines), double(v.m_showStaffLines), double(d.channel),
          double(d.doc.m_notationConfig.colourIntensity), double(d.doc.m_staffViewConf.showLedgerLines),
          double(d.doc.m_staffViewConf.ledgerIntensity), double(d.c.image.width()), double(d.c.image.height())};
}

// ---- Layers over the carpet ---------------------------------------------

void drawMarkedRange(ToneDraw& d) {
  const CSpectrumViewModel& v = d.v;
  if (!v.m_rangeMarkOn) return;
  const int x0 = v.m_rangeStart / d.spp - d.c.sx, x1 = v.m_rangeEnd / d.spp - d.c.sx;
  if (x0 > d.c.w || x1 < 0) return;
  CDC& dc = d.c.dc;
  dc.fillRect(QRect(x0, 0, x1 - x0, d.c.h + 1), QColor(0, 0, 255, 55));
  if (x0 >= 0) dc.drawLine(x0, 0, x0, d.c.h);
  if (x1 <= d.c.w) dc.drawLine(x1, 0, x1, d.c.h);
}

// The rows of a note bar at sample s: the note's rows, one less at each end
// when it is more than 4 rows high.
void noteRows(const ToneDraw& d, int s, const CToneNote& note, int& top, int& bottom) {
  const CRect r = d.v.getNoteRect(d.c.sx, d.c.sy, s, s, note.midiPitch, std::clamp<int>(note.preferredNotation, -1, 1));
  top = r.top;
  bottom = r.bottom - 1;
  if (bottom - top + 1 > 4) {
    ++top;
    --bottom;
  }
}

struct NoteStyle {
  uint32_t colour;
  int alpha;
};

NoteStyle noteStyle(const ToneDraw& d, const CToneNote& note) {
  if (d.v.m_colorMidiVolume) {
    int value = 0;
    COLORREF colour = 0;
    CSpectrumViewModel::getVelocityStyle(note.velocity, value, colour);
    return {static_cast<uint32_t>(colour), value};
  }
  const double volume = note.voice < d.doc.m_voices.size() ? d.doc.m_voices[note.voice].getVolumeFactor() : 1.0;
  return {voicePixel(d.v, d.doc, note.voice), clampAlpha(std::min(255.0, volume * note.velocity * d.noteAlphaScale))};
}

bool midiVisible(const ToneDraw& d, int voice) {
  return isVoiceMidiVisible(d.doc.m_voices, d.v.m_voiceViewFlags, voice);
}
bool toneVisible(const ToneDraw& d, int voice) {
  return isVoiceToneVisible(d.doc.m_voices, d.v.m_voiceViewFlags, voice);
}

void drawNoteBars(ToneDraw& d, const CToneTable& table) {
  for (int x = 0; x <= d.c.w; ++x) {
    const int s = d.sampleOf(x);
    if (s >= d.N || s >= table.getNumSamples()) break;
    for (const CTableTone& cell : table.getSample(s).cells) {
      if (!cell.active || !cell.note || !midiVisible(d, cell.note->voice)) continue;
      int top = 0, bottom = 0;
      noteRows(d, s, *cell.note, top, bottom);
      const NoteStyle st = noteStyle(d, *cell.note);
      d.img.setAlpha(st.alpha);
      d.img.drawVLine(x, std::max(top, 0), std::min(bottom, d.c.h), st.colour);
    }
  }
  d.img.setAlpha(255);
}

void drawWaveLines(ToneDraw& d, const CToneTable& table) {
  const int k = d.v.m_editProfile;
  if (k < 0 || k >= CToneNote::numProfiles) return;
  const int firstSample = std::max(0, d.sampleOf(-1));
  const int endSample = std::min({d.N, table.getNumSamples(), d.sampleOf(d.c.w + 2)});
  for (int s = firstSample; s < endSample; ++s) {
    const CToneTableSample& sample = table.getSample(s);
    for (int ci = 0; ci < sample.getNumTones(); ++ci) {
      const CTableTone& cell = sample.cells[static_cast<size_t>(ci)];
      if (!cell.note || !cell.note->hasWave[k] || !cell.isPresent(k) || cell.next < 0 || s + 1 >= table.getNumSamples())
        continue;
      if (table.isWaveEnd(s, ci, k) || !toneVisible(d, cell.note->voice)) continue;
      const CTableTone& next = table.getCell(s + 1, cell.next);
      const uint8_t voice = cell.note->voice;
      const double factor = voice < d.doc.m_voices.size() ? d.doc.m_voices[voice].waveVolume : 1.0;
      d.img.setAlpha(clampAlpha(std::min(255.0, cell.getWaveAmpl(k, -1) * factor * d.otAlphaScale)));
      d.img.drawThickStep(d.columnOf(s), d.rowOfPitch(wavePitchOf(cell, k)), d.columnOf(s + 1),
                          d.rowOfPitch(wavePitchOf(next, k)), 1, voicePixel(d.v, d.doc, voice));
    }
  }
  d.img.setAlpha(255);
}

void drawEdgesAndEnds(ToneDraw& d, const CToneTable& table) {
  const int k = d.v.m_editProfile;
  const int firstSample = std::max(0, d.sampleOf(0));
  const int endSample = std::min({d.N, table.getNumSamples(), d.sampleOf(d.c.w + 1)});
  const int dd = 2 * d.key;
  static const std::vector<int> pattern{1, 1, 0, 1};
  for (int s = firstSample; s < endSample; ++s) {
    const CToneTableSample& sample = table.getSample(s);
    const int x = d.columnOf(s);
    for (int ci = 0; ci < sample.getNumTones(); ++ci) {
      const CTableTone& cell = sample.cells[static_cast<size_t>(ci)];
      if (!cell.note) continue;
      const uint32_t colour = voicePixel(d.v, d.doc, cell.note->voice);
      if (midiVisible(d, cell.note->voice) && (table.isToneStart(s, ci) || table.isToneEnd(s, ci))) {
        int top = 0, bottom = 0;
        noteRows(d, s, *cell.note, top, bottom);
        d.img.drawVLine(x, std::max(top, 0), std::min(bottom, d.c.h), colour);
      }
      if (k < 0 || k >= CToneNote::numProfiles || !cell.note->hasWave[k] || !toneVisible(d, cell.note->voice))
        continue;
      const bool start = table.isWaveStart(s, ci, k), end = table.isWaveEnd(s, ci, k);
      if (!start && !end) continue;
      const int y = d.rowOfPitch(wavePitchOf(cell, k));
      d.img.drawDashedVLine(x - 2, y - dd, y + dd, y, pattern, colour);
      if (start) d.img.fillRect(x - 4, y - dd - 2, x, y - dd + 2, colour);
    }
  }
}

bool isMarkedAndMoved(const ToneDraw& d, int s, int c) {
  if (!d.v.m_toneDragging || d.v.m_toneHit != 1) return false;
  for (const CToneRange& r : d.v.m_markedTones)
    if (r[0] == s && r[1] == c) return true;
  return false;
}

void drawNoteGlyphs(ToneDraw& d, const CToneTable& table) {
  const CStaffLayout& L = d.v.m_staffLayout;
  CFont font;
  // The program's own face; registering it again costs nothing.
  registerMusicFont();
  createMusicFont(&font, L.m_staffLineDist);
  CDC& dc = d.c.dc;
  dc.save();
  dc.setRenderHint(QPainter::Antialiasing, true);
  dc.setPen(Qt::NoPen);
  // A glyph reaches a few columns left of its note.
  const int firstSample = std::max(0, d.sampleOf(-10));
  const int endSample = std::min({d.N, table.getNumSamples(), d.sampleOf(d.c.w + 1)});
  // Without the rhythm of the bars a note shows as a bare quarter head.
  const QString glyph(QChar(static_cast<ushort>(getNoteHeadChar(4, 0))));
  for (int s = firstSample; s < endSample; ++s) {
    const CToneTableSample& sample = table.getSample(s);
    for (int ci = 0; ci < sample.getNumTones(); ++ci) {
      const CTableTone& cell = sample.cells[static_cast<size_t>(ci)];
      if (!cell.note || !midiVisible(d, cell.note->voice) || !table.isToneStart(s, ci)) continue;
      if (isMarkedAndMoved(d, s, ci)) continue;
      const CToneNote& note = *cell.note;
      const int p = std::clamp<int>(note.preferredNotation, -1, 1);
      const size_t sp = static_cast<size_t>(p + 1), keyIndex = static_cast<size_t>(std::clamp(note.midiPitch - 21, 0, 87));
      if (L.m_keyStaff[sp][keyIndex] < 0 || L.m_staffRefY.empty()) continue;
      const NoteStyle st = noteStyle(d, note);
      QColor colour(static_cast<int>((st.colour >> 16) & 0xFF), static_cast<int>((st.colour >> 8) & 0xFF),
                    static_cast<int>(st.colour & 0xFF), d.v.m_colorMidiVolume ? 255 : st.alpha);
      const double y = L.getStaffPitchY(p, note.midiPitch) - d.c.sy;
      QPainterPath path;
      path.addText(QPointF(d.columnOf(s), y), font.font(), glyph);
      dc.fillPath(path, colour);
    }
  }
  dc.restore();
}

void drawMarkedWaveLines(ToneDraw& d, const CToneTable& table) {
  const int k = d.v.m_editProfile;
  if (k < 0 || k >= CToneNote::numProfiles) return;
  d.img.setAlpha(128);
  const size_t n = std::min(d.v.m_markedTones.size(), d.v.m_markedToneSegs.size());
  for (size_t i = 0; i < n; ++i) {
    const CToneRange& seg = d.v.m_markedToneSegs[i];
    int s = seg[0], ci = seg[1];
    if (s < 0 || s >= table.getNumSamples() || ci < 0 || ci >= table.getSample(s).getNumTones()) continue;
    const CToneNote* note = table.getCell(s, ci).note;
    if (!note || !note->hasWave[k] || !toneVisible(d, note->voice)) continue;
    for (; s <= seg[2] && ci >= 0 && s < table.getNumSamples(); ++s) {
      const CTableTone& cell = table.getCell(s, ci);
      if (cell.isPresent(k)) {
        const int y = d.rowOfPitch(wavePitchOf(cell, k));
        d.img.drawVLine(d.columnOf(s), y - 2, y + 2, 0xFF8000);
      }
      ci = cell.next;
    }
  }
  d.img.setAlpha(255);
}

// A dotted frame (3 pixels of dots, 3 of gap) whose gaps are filled.
void dottedFrame(CPixelImage& img, int l, int t, int r, int b, uint32_t dots, uint32_t gaps) {
  if (r - l < 2 || b - t < 2) return;
  int n = 0;
  auto put = [&](int x, int y) { img.setPixel(x, y, (n++ / 3) % 2 == 0 ? dots : gaps); };
  for (int x = l; x < r - 1; ++x) put(x, t);
  for (int y = t; y < b - 1; ++y) put(r - 1, y);
  for (int x = r - 1; x > l; --x) put(x, b - 1);
  for (int y = b - 1; y > t; --y) put(l, y);
}

void drawMarkedNotes(ToneDraw& d, const CToneTable& table) {
  const size_t n = std::min(d.v.m_markedTones.size(), d.v.m_markedToneSegs.size());
  for (size_t i = 0; i < n; ++i) {
    const CToneRange& t = d.v.m_markedTones[i];
    if (t[0] < 0 || t[0] >= table.getNumSamples() || t[1] < 0 || t[1] >= table.getSample(t[0]).getNumTones()) continue;
    const CToneNote* note = table.getCell(t[0], t[1]).note;
    if (!note) continue;
    const CToneRange& seg = d.v.m_markedToneSegs[i];
    const CRect r = d.v.getNoteRect(d.c.sx, d.c.sy, seg[0], seg[2], note->midiPitch,
                                    std::clamp<int>(note->preferredNotation, -1, 1));
    if (r.left >= d.c.w + 10 || r.right <= -10) continue;
    dottedFrame(d.img, r.left - 2, r.top - 2, r.right + 2, r.bottom + 2, 0x008000, 0xFF8000);
    dottedFrame(d.img, r.left - 3, r.top - 3, r.right + 3, r.bottom + 3, 0xFF8000, 0x008000);
  }
}

void drawCarpetStrips(ToneDraw& d) {
  std::vector<CRect> rects;
  std::vector<int> states, indices;
  d.v.getChangedCarpetRects(rects, states, indices);
  d.img.setAlpha(128);
  for (size_t i = 0; i < rects.size() && i < states.size(); ++i) {
    const CRect& r = rects[i];
    d.img.fillRect(r.left, r.top, r.right - 1, r.bottom - 1, states[i] == 0 ? 0x8080FF : 0xFF6400);
    d.img.drawVLine(r.left, r.top, r.bottom - 1, 0);
    d.img.drawVLine(r.right - 1, r.top, r.bottom - 1, 0);
    d.img.drawHLine(r.left, r.right - 1, r.top, 0);
  }
  d.img.setAlpha(255);
}

}  // namespace

std::array<int, 256> carpetIntensityTable(double intensityPercent, double visibility) {
  std::array<int, 256> t{};
  for (int code = 0; code < 256; ++code)
    t[static_cast<size_t>(code)] =
        clampAlpha(std::min(255.0, decodeLevel(static_cast<uint8_t>(code)) * intensityPercent * 0.01 * visibility * 255.5));
  return t;
}

void drawToneView(CSpectrumDrawContext& c) {
  if (c.w < 0 || c.h < 0 || c.image.isNull()) return;
  ToneDraw d(c);
  const CSpectrumViewModel& v = d.v;
  d.carpet = carpetIntensityTable(c.doc.m_notationConfig.colourIntensity, v.m_visibility[0]);
  d.otAlphaScale = v.m_visibility[1] * 255.5 / 3 / d.spp;
  d.noteAlphaScale = 2 * v.m_visibility[2];
  d.channel = v.getSingleChannel();
  d.recog = v.m_toneRecog.isInit() && v.m_toneRecog.getNumSamples() == d.N && d.N > 0;
  const int overlay = v.m_toneViewBg[0];
  const bool keyboard = v.m_toneBackground == 0;

  // The profiles behind the keyboard; while some are computed, none.
  std::vector<const std::vector<uint8_t>*> profiles;
  if (keyboard && overlay >= 2 && c.toneCache && d.N > 0) {
    bool missing = false;
    for (int x = 0; x <= c.w && !missing; ++x) {
      const int s = d.sampleOf(x);
      if (s < d.N && !c.toneCache->hasProfile(s)) missing = true;
    }
    if (missing) {
      c.waiting = true;
      const int first = std::min(d.sampleOf(0), d.N - 1);
      c.toneCache->doCalc(first, std::clamp(d.sampleOf(c.w), first, d.N - 1), d.spp);
    } else {
      c.toneCache->abortCalc();
      profiles.assign(static_cast<size_t>(c.w + 1), nullptr);
      for (int x = 0; x <= c.w; ++x) {
        const int s = d.sampleOf(x);
        if (s < d.N) profiles[static_cast<size_t>(x)] = c.toneCache->getProfilePtr(s);
      }
    }
  }

  // What the last repaint of this background left in its cache.
  CToneImageCache* cache =
      c.toneImageCaches && !c.waiting ? &(*c.toneImageCaches)[keyboard ? 0 : 1] : nullptr;
  const QRect visible(0, 0, c.w + 1, c.h + 1);
  const std::vector<double> key = cacheKey(d);
  if (cache && cache->valid && cache->key == key) {
    const QPoint shift = cache->scroll - QPoint(c.sx, c.sy);
    d.cached = cache->rect.translated(shift) & visible;
  }

  if (keyboard) drawKeyboard(d, profiles);
  if (!keyboard) drawLedgerLines(d);
  if (!keyboard || v.m_showStaffLines) drawStaffLines(d);
  if (overlay == 1) {
    if (keyboard) drawCarpetKeyboard(d);
    else drawCarpetStaff(d);
  }
  if (cache) {
    if (!d.cached.isEmpty()) {
      const QPoint shift = cache->scroll - QPoint(c.sx, c.sy);
      const QRect source = d.cached.translated(-shift);
      c.dc.save();
      c.dc.setCompositionMode(QPainter::CompositionMode_Source);
      c.dc.drawImage(d.cached.topLeft(), cache->image, source);
      c.dc.restore();
    }
    if (!(cache->valid && cache->key == key && cache->rect == visible && cache->scroll == QPoint(c.sx, c.sy))) {
      cache->valid = false;
      if (cache->image.width() < c.image.width() || cache->image.height() < c.image.height())
        cache->image = QImage(c.image.size(), QImage::Format_RGB32);
      // The raster painter on the buffer has written its pixels already.
      QPainter copy(&cache->image);
      copy.setCompositionMode(QPainter::CompositionMode_Source);
      copy.drawImage(QPoint(0, 0), c.image, visible);
      copy.end();
      cache->rect = visible;
      cache->scroll = QPoint(c.sx, c.sy);
      cache->key = key;
      cache->valid = true;
    }
  }

  drawMarkedRange(d);
  drawBoxes(c, true, false);

  const CToneTable* table = c.doc.m_pToneTable.get();
  if (table && !c.doc.m_bEnteringTones) {
    drawNoteBars(d, *table);
    drawWaveLines(d, *table);
    drawEdgesAndEnds(d, *table);
    if (!keyboard) drawNoteGlyphs(d, *table);
    drawMarkedWaveLines(d, *table);
    drawMarkedNotes(d, *table);
  }
  if (v.m_showBoxProps) drawBoxes(c, false, true);
  drawCarpetStrips(d);
}
