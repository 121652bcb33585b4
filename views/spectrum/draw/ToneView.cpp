/*
 * Paints the tone view: a keyboard or staff background with the carpet of tone levels, and over it
 * notes, wave lines, marks and previews. drawToneView is the entry; it collects in a ToneDraw what
 * the steps share and runs them back to front. Background and carpet are kept in a ring-shaped
 * image, so that a scroll draws just the part that came into view, while the layers above are
 * painted anew. Direct pixel writes and painter calls go into the same buffer, so call order
 * decides what covers what. Helpers that change the image's alpha put it back to 255.
 */
#include "views/spectrum/draw/ToneView.h"

#include "analysis/RhythmQuantization.h"
#include "analysis/ScoreContent.h"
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
#include "views/spectrum/draw/ToneViewPreview.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <climits>
#include <cstring>
#include <cmath>
#include <mutex>
#include <unordered_map>

namespace {

using Ramp = std::array<uint32_t, 256>;

bool toneIsBlackKey(int pitch) {
  // The second modulo keeps c in 0..11 for negative pitches too. Pitch 61 gives 1, a black key.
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
        // Entry 0 is the plain background and entry 255 black: for a channel of 230, entry 51
        // gives t = 0.8 and so 184.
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
  // Both sizes are checked because drawKeyboard indexes the result with key kinds 0 to 4.
  if (v.m_voicePixelRamps.size() >= 15 && v.m_voicePixelRamps[14].size() >= 5) return v.m_voicePixelRamps[14];
  return fallbackBackgroundRamps();
}

// Truncates rather than rounds; scales of 255.5 make up for it, so that a full level reaches 255.
// Callers cap the value at 255.0 first, since converting a double too large for int is undefined.
int clampAlpha(double a) { return std::clamp(static_cast<int>(a), 0, 255); }

// Everything one repaint of the tone view derives once.
struct ToneDraw {
  CSpectrumDrawContext& c;
  const CSpectrumViewModel& v;
  CSpektrumDok& doc;
  // Lies on the bits of the buffer that c.dc paints on, so both ways of drawing mix in the order
  // of the calls.
  CPixelImage img;
  // Samples per column (at least 1, as it is a divisor), rows per key, height of the content and
  // number of samples.
  int spp, key, H, N;
  // The alpha for each level code, from carpetIntensityTable.
  std::array<int, 256> carpet{};
  double otAlphaScale = 0.0, noteAlphaScale = 0.0;
  int channel = 0;
  // Set when the recognition is initialised for exactly this number of samples; the carpet layers
  // index it by sample and stay away otherwise.
  bool recog = false;
  // The part of the visible area taken from the carpet image cache.
  QRect cached;
  // The staves' reading of the visible bars: per note its spelling
  // preference and note value (1 whole .. 32), while the bars allow one.
  struct StaffNote {
    int spelling = 0;
    int base = 4;
  };
  // Keyed by note address, and filled by layoutStaffNotes for this repaint alone. A note without
  // an entry is drawn with its own preference.
  std::unordered_map<const CToneNote*, StaffNote> staffNotes;
  // The voices a recognition preview takes the place of.
  std::vector<bool> hidden;
  bool isHidden(int voice) const { return voice >= 0 && static_cast<size_t>(voice) < hidden.size() && hidden[static_cast<size_t>(voice)]; }

  explicit ToneDraw(CSpectrumDrawContext& ctx)
      : c(ctx), v(ctx.view), doc(ctx.doc),
        img(ctx.image.width(), ctx.image.height(), 1, reinterpret_cast<uint32_t*>(ctx.image.bits())),
        spp(std::max(1, ctx.view.m_samplesPerPixel)), key(ctx.view.getToneKeyHeight()), H(ctx.totalHeight),
        N(ctx.numSamples) {}

  bool inCache(int x, int y) const { return cached.contains(x, y); }
  // The whole visible height of column x comes from the cache.
  bool columnCached(int x) const { return cached.contains(x, 0) && cached.contains(x, c.h); }
  // Steps count upwards from the bottom of the content, rows downwards from the top of the view.
  // With H = 880, sy = 200 and a step 100 pixels up, the row is 880 - 100 - 1 - 200 = 579.
  int rowOfStep(int step) const { return H - v.pitch10ToPixels(step) - 1 - c.sy; }
  int rowOfPitch(double pitch) const { return toneRowOfPitch(v, H, c.sy, pitch); }
  // The first sample of a column; columnOf goes the other way. With spp = 4 and sx = 10, column 5
  // starts at sample 60, and samples 60 to 63 lead back to column 5.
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
    // The lowest key is pitch 21: with 10 rows per key, rows 390 to 399 from the bottom belong to
    // 39 + 21 = 60, which has a background kind of its own.
    const int pitch = fromBottom / d.key + 21;
    int kind = 0;
    if (pitch == 60) {
      kind = 2;
    } else if (toneIsBlackKey(pitch)) {
      // The topmost row of a white key serves as a separating line where the next key is white
      // too, since no black key divides them. That is so above pitch classes 4 and 11; the latter
      // is the octave boundary and can get its own colour.
      kind = 1;
    } else if (fromBottom % d.key == d.key - 1 && !toneIsBlackKey(pitch + 1) && pitch < 108) {
      kind = d.v.m_showOctaveLines && pitch % 12 == 11 ? 4 : 1;
    }
    const Ramp& ramp = ramps[static_cast<size_t>(kind)];
    const int r0 = d.v.pixelsToPitch10(fromBottom);
    // With low keys one row covers several steps, with tall keys several rows share one; at least
    // one step is read in either case.
    const int r1 = std::max(r0 + 1, d.v.pixelsToPitch10(fromBottom + 1));
    uint32_t* row = d.img.getPixels() + static_cast<size_t>(y) * d.img.getWidth();
    // The columns to draw: all, or those left and right of the cached part.
    const int last = std::min(w, d.img.getWidth() - 1);
    // The second span starts out empty (1 to 0). Where the row crosses the cached part the two
    // enclose it: columns 100 to 499 cached out of 0 to 599 leave 0 to 99 and 500 to 599.
    int spans[2][2] = {{0, last}, {1, 0}};
    if (!d.cached.isEmpty() && y >= d.cached.top() && y <= d.cached.bottom()) {
      spans[0][1] = std::min(last, d.cached.left() - 1);
      spans[1][0] = std::max(0, d.cached.right() + 1);
      spans[1][1] = last;
    }
    for (const auto& span : spans) {
      if (profiles.empty()) {
        if (span[0] <= span[1]) std::fill(row + span[0], row + span[1] + 1, ramp[0]);
        continue;
      }
      for (int x = span[0]; x <= span[1]; ++x) {
        int e = 0;
        // A null entry stands for a column past the last sample, which keeps the plain background.
        if (const std::vector<uint8_t>* p = profiles[static_cast<size_t>(x)]) {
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
}

void drawLedgerLines(ToneDraw& d) {
  const CStaffViewConf& conf = d.doc.m_staffViewConf;
  if (!conf.showLedgerLines) return;
  // The intensity is a percentage of black: 40 gives a grey of 255 - 102 = 153.
  const int g = 255 - roundToInt(conf.ledgerIntensity * 0.01 * 255);
  const uint32_t pen = static_cast<uint32_t>(std::clamp(g, 0, 255)) * 0x010101u;
  const CStaffLayout& L = d.v.m_staffLayout;
  // These lines run across cached columns as well; exchangeWithRing later replaces the pixels
  // there with the stored ones.
  for (size_t s = 0; s < L.m_staffRefY.size() && s < L.m_staffPosMin.size(); ++s)
    for (int r = L.m_staffPosMin[s]; r <= L.m_staffPosMax[s]; ++r) {
      // Lines fall on even positions, and those from -4 to 4 belong to the staff itself, so ledger
      // lines start at 6 and -6.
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
    // Qt draws a pen of width 0 one pixel wide whatever the scale, so a very thin line is kept
    // just above 0.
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
  // Without a carpet or a matching recognition the keyboard stays as it is.
  if (!carpet || !d.recog) return;
  const CToneRecog& recog = d.v.m_toneRecog;
  const int mode = d.v.m_toneViewBg[1];
  for (int x = 0; x <= d.c.w; ++x) {
    const int s = d.sampleOf(x);
    if (s >= d.N) break;
    // Columns the workers have not finished are passed over and keep the bare background.
    if (d.columnCached(x) || !d.doc.isCarpetComputed(s)) continue;
    // The carpet workers write other columns meanwhile.
    std::lock_guard<std::recursive_mutex> lock(d.doc.m_lock);
    // Looked at again under the lock, because the carpet's own count bounds the access, not d.N.
    if (s >= carpet->getNumSamples()) break;
    const CToneCarpetSample& sample = carpet->getSample(s);
    const int cells = sample.getNumPitches();
    for (int j = 0; j < cells; ++j) {
      const int i = recog.getCarpetShPitchInd(s, j, true);
      // A negative index means the cell has no place on the pitch scale.
      if (i < 0) continue;
      const int y = d.rowOfStep(i);
      if (y < 0 || y > d.c.h || d.inCache(x, y)) continue;
      const uint8_t code = cellCode(d, sample, j);
      int r = 0, g = 0, b = 0;
      recog.getToneCarpetColor(d.channel, s, j, mode, &r, &g, &b);
      // The level goes into the alpha and the display mode into the colour, so weak cells let the
      // keyboard show through.
      d.img.setAlpha(d.carpet[code]);
      d.img.setPixel(x, y, r, g, b);
      // Taller keys leave rows between neighbouring steps: they take the
      // lower cell's colour.
      if (d.key > 10 && j + 1 < cells && recog.getCarpetShPitchInd(s, j + 1, true) == i + 1) {
        // With keys of 20 rows and ten steps per key, steps lie two rows apart, and the one row
        // between them is filled here. This happens only if the next cell sits exactly one step
        // higher; a real gap in the scale stays open.
        const int next = d.rowOfStep(i + 1);
        for (int yy = next + 1; yy < y; ++yy)
          if (yy >= 0 && yy <= d.c.h && !d.inCache(x, yy)) d.img.setPixel(x, yy, r, g, b);
      }
    }
  }
  d.img.setAlpha(255);
}

// The spelling of every key (0 lowered, 1 the project's set, 2 raised) from
// the chord at sample s; entry remembers the chord the spellings are for.
void keySpellings(const ToneDraw& d, int s, std::array<int, CStaffLayout::kKeys>& spelling, int& entry) {
  const CChordList& chords = d.doc.m_chordList;
  // A sample outside the list, or an entry that does not exist, counts as no chord.
  const int e = s >= 0 && static_cast<size_t>(s) < chords.sampleEntry.size() ? chords.sampleEntry[static_cast<size_t>(s)] : -1;
  const bool valid = e >= 0 && e < chords.getNumEntries();
  const int chord = valid ? e : -1;
  // Neighbouring columns mostly share a chord, so the keys are worked out again just when it
  // changes. Callers start with INT_MIN, which equals neither a chord nor -1 and so forces the
  // first pass.
  if (chord == entry) return;
  entry = chord;
  const int fifths = d.doc.m_notationConfig.key.fifths;
  // getToneRole is shifted by one to make an index: -1 becomes 0, 0 becomes 1, and larger values
  // are clamped to 2. Without a chord, or with a key beyond six accidentals, all keys take 1.
  for (int k = 0; k < CStaffLayout::kKeys; ++k)
    spelling[static_cast<size_t>(k)] =
        chord >= 0 && fifths >= -6 && fifths <= 6
            ? std::clamp(1 + chords.entries[static_cast<size_t>(chord)].symbol.getToneRole(fifths, k + 21), 0, 2)
            : 1;
}

void drawCarpetStaff(ToneDraw& d) {
  const CToneCarpet* carpet = d.doc.m_pToneCarpet.get();
  if (!carpet || !d.recog) return;
  const CToneRecog& recog = d.v.m_toneRecog;
  const CStaffLayout& L = d.v.m_staffLayout;
  const int mode = d.v.m_toneViewBg[1];
  const int rows = d.c.h + 1;
  // Several cells of a column can fall on the same rows of a staff. The strongest alpha and its
  // colour are collected per row first and blended once, since blending cell after cell would
  // darken the overlap.
  std::vector<int> alpha(static_cast<size_t>(rows));
  std::vector<uint32_t> colour(static_cast<size_t>(rows));
  std::array<int, CStaffLayout::kKeys> spellings{};
  int chord = INT_MIN;
  for (int x = 0; x <= d.c.w; ++x) {
    const int s = d.sampleOf(x);
    if (s >= d.N) break;
    if (d.columnCached(x) || !d.doc.isCarpetComputed(s)) continue;
    keySpellings(d, s, spellings, chord);
    std::fill(alpha.begin(), alpha.end(), 0);
    {
      // The lock covers the reading of the carpet; the pixels are written after it is released,
      // from the collected rows.
      std::lock_guard<std::recursive_mutex> lock(d.doc.m_lock);
      if (s >= carpet->getNumSamples()) break;
      const CToneCarpetSample& sample = carpet->getSample(s);
      for (int j = 0; j < sample.getNumPitches(); ++j) {
        const int i = recog.getCarpetShPitchInd(s, j, true);
        if (i < 0) continue;
        // Ten steps make one key; the cap keeps the index within the 88 keys.
        const size_t spelling = static_cast<size_t>(spellings[static_cast<size_t>(std::min(i / 10, 87))]);
        const int yb = L.m_rowBottomY[spelling][static_cast<size_t>(i)];
        const int yt = L.m_rowTopY[spelling][static_cast<size_t>(i)];
        // This step has no place on the staves under the current spelling.
        if (yb == CStaffLayout::kNoRow || yt == CStaffLayout::kNoRow) continue;
        const int lo = std::min(yb, yt) - d.c.sy, hi = std::max(yb, yt) - d.c.sy;
        // The cached part is a rectangle, so with both ends of the cell in it the rows between are
        // in it too.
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

// Arrows where the carpet's energy at a staff position lies mostly on
// notes that need a lowering (down) or raising (up) accidental.
void drawAccidentalArrows(ToneDraw& d) {
  const CStaffViewConf& conf = d.doc.m_staffViewConf;
  const CStaffLayout& L = d.v.m_staffLayout;
  const CToneCarpet* carpet = d.doc.m_pToneCarpet.get();
  if (!conf.showAlterationArrows || L.m_minBandHeight < 4 || !carpet || !d.recog) return;
  // The arrowhead reaches n - 1 columns to each side: a band of 10 rows gives n = 4, and the
  // limits are 1 and 5.
  const int n = std::clamp(roundToInt(L.m_minBandHeight * 0.4), 1, 5);
  const int spacing = std::max(1, conf.arrowSpacing);
  const size_t staves = std::min({L.m_staffPosMin.size(), L.m_staffPosMax.size(), L.m_staffBandTop.size(),
                                  L.m_staffBandBottom.size()});
  const uint32_t arrow = pixelOf(static_cast<COLORREF>(conf.arrowColour));
  const uint32_t shadow = pixelOf(static_cast<COLORREF>(conf.arrowShadowColour));
  // At full intensity and visibility an energy sum of 1 gives an opaque arrow.
  const double scale = d.doc.m_notationConfig.colourIntensity * 0.01 * d.v.m_visibility[0] * 255.5;
  // Per staff, per position from its lowest, per accidental -1, 0, +1.
  std::vector<std::vector<std::array<double, 3>>> sums(staves);
  std::array<int, CStaffLayout::kKeys> spellings{};
  int chord = INT_MIN;
  // Runs n columns past both edges, so that an arrow whose shaft lies outside still shows part of
  // its head.
  for (int x = -n; x <= d.c.w + n; ++x) {
    // The grid is tied to the content, not to the window, so freshly drawn arrows line up with
    // cached ones after a scroll. With a spacing of 40 and sx = 30 they stand at columns 10, 50,
    // 90.
    if (((x + d.c.sx) % spacing + spacing) % spacing != 0) continue;
    const int s = d.sampleOf(x);
    if (s < 0 || s >= d.N || !d.doc.isCarpetComputed(s)) continue;
    // Skipped when the whole width of the arrow is already in the cached part.
    if (d.inCache(x - n, 0) && d.inCache(x + n, d.c.h)) continue;
    keySpellings(d, s, spellings, chord);
    for (size_t r = 0; r < staves; ++r)
      sums[r].assign(static_cast<size_t>(std::max(0, L.m_staffPosMax[r] - L.m_staffPosMin[r] + 1)), {0.0, 0.0, 0.0});
    {
      std::lock_guard<std::recursive_mutex> lock(d.doc.m_lock);
      if (s >= carpet->getNumSamples()) break;
      const CToneCarpetSample& sample = carpet->getSample(s);
      for (int j = 0; j < sample.getNumPitches(); ++j) {
        const int i = d.v.m_toneRecog.getCarpetShPitchInd(s, j, true);
        if (i < 0) continue;
        const size_t k = static_cast<size_t>(std::min(i / 10, 87));
        const size_t p = static_cast<size_t>(spellings[k]);
        const int top = L.m_keyHeadTop[p][k] - 1 - d.c.sy, bottom = L.m_keyHeadBottom[p][k] + 1 - d.c.sy;
        if (d.inCache(x, top) && d.inCache(x, bottom)) continue;
        const int staff = L.m_keyStaff[p][k];
        if (staff < 0 || static_cast<size_t>(staff) >= staves) continue;
        // Positions may be negative, so they are counted from the staff's lowest: position -8 on a
        // staff that starts at -10 gives index 2.
        const int pos = L.m_keyStaffPos[p][k] - L.m_staffPosMin[static_cast<size_t>(staff)];
        auto& row = sums[static_cast<size_t>(staff)];
        if (pos < 0 || static_cast<size_t>(pos) >= row.size()) continue;
        // Double accidentals count with the single ones of the same direction.
        const int acc = std::clamp(L.m_keyAccidental[p][k], -1, 1);
        row[static_cast<size_t>(pos)][static_cast<size_t>(acc + 1)] += decodeLevel(cellCode(d, sample, j));
      }
    }
    for (size_t r = 0; r < staves; ++r)
      for (size_t pos = 0; pos < sums[r].size(); ++pos) {
        if (pos >= L.m_staffBandTop[r].size() || pos >= L.m_staffBandBottom[r].size()) break;
        const int T = L.m_staffBandTop[r][pos] - d.c.sy, B = L.m_staffBandBottom[r][pos] - d.c.sy;
        if (B < 0 || T > d.c.h) continue;
        // A strictly larger sum is needed to take over, so of equal sums the lower accidental
        // stays. If the notes without accidental hold the most energy, the winner is 0 and no
        // arrow appears.
        int winner = 0;
        double best = 0.0;
        for (int acc = -1; acc <= 1; ++acc)
          if (sums[r][pos][static_cast<size_t>(acc + 1)] > best) {
            best = sums[r][pos][static_cast<size_t>(acc + 1)];
            winner = acc;
          }
        const int alpha = clampAlpha(std::min(255.0, best * scale));
        if (winner == 0 || alpha <= 0) continue;
        d.img.setAlpha(alpha);
        // The shadow goes first, beside the shaft and along the head, so that the arrow's own
        // pixels end up on top.
        d.img.drawVLine(x - 1, T, B, shadow);
        d.img.drawVLine(x + 1, T, B, shadow);
        for (int i = 0; i <= n - 2; ++i) {
          const int y0 = winner < 0 ? B - i : T + i, y1 = winner < 0 ? B - 2 - i : T + 2 + i;
          d.img.setPixel(x - 1 - i, y0, shadow);
          d.img.setPixel(x + 1 + i, y0, shadow);
          d.img.setPixel(x - 1 - i, y1, shadow);
          d.img.setPixel(x + 1 + i, y1, shadow);
        }
        d.img.drawVLine(x, T, B, arrow);
        for (int j = 1; j <= n - 1; ++j) {
          // A lowering has its tip at the bottom of the band, a raising at the top. With n = 4 and
          // a lowering, the head has pixels 1 to 3 columns aside, each a row further above the
          // tip.
          const int y = winner < 0 ? B - j : T + j;
          d.img.setPixel(x - j, y, arrow);
          d.img.setPixel(x + j, y, arrow);
        }
      }
  }
  d.img.setAlpha(255);
}

// The cache image is a ring in both axes: content pixel (x, y), counted from
// the content's origin, lives at (x mod width, y mod height). A scroll then
// stores only what came into view, and nothing moves.
int ringIndex(int v, int size) { return ((v % size) + size) % size; }

// One pass over the visible rows: the cached part of each row comes from the
// ring, what was drawn afresh goes into it. Row by row, so that both images
// are walked in memory order.
void exchangeWithRing(QImage& buffer, const QRect& visible, const QRect& cached, QImage& ring, QPoint scroll) {
  const int W = ring.width(), Hh = ring.height();
  // Rows two ahead are asked for early: the row starts lie pages apart,
  // where the processor's own prefetching stops.
  auto prefetchRow = [&](int y) {
    // Called two rows ahead, so the last calls would run past the visible area.
    if (y > visible.bottom()) return;
    // constScanLine, because scanLine would first make a copy of the pixels if the image were
    // shared.
    const auto* from = reinterpret_cast<const char*>(ring.constScanLine(ringIndex(y + scroll.y(), Hh)));
    const auto* to = reinterpret_cast<const char*>(buffer.constScanLine(y));
    // One request per 64 bytes, a common cache line size. The ring's line length is used for both
    // images, which relies on their having the same size.
    for (qsizetype k = 0; k < ring.bytesPerLine(); k += 64) {
      __builtin_prefetch(from + k, 0);
      __builtin_prefetch(to + k, 1);
    }
  };
  for (int y = visible.top(); y <= visible.bottom(); ++y) {
    prefetchRow(y + 2);
    auto* row = reinterpret_cast<uint32_t*>(buffer.scanLine(y));
    auto* ringRow = reinterpret_cast<uint32_t*>(ring.scanLine(ringIndex(y + scroll.y(), Hh)));
    // Columns x0..x1 of the row, in ring pieces.
    auto span = [&](int x0, int x1, bool fromRing) {
      for (int x = x0; x <= x1;) {
        const int rx = ringIndex(x + scroll.x(), W);
        // A run stops at the ring's right edge and goes on at 0. With a ring 800 wide and a scroll
        // of 1000, column 0 lies at 200, so 800 columns are copied as 600 and then 200.
        const int n = std::min(x1 - x + 1, W - rx);
        if (fromRing) std::memcpy(row + x, ringRow + rx, static_cast<size_t>(n) * 4);
        else std::memcpy(ringRow + rx, row + x, static_cast<size_t>(n) * 4);
        x += n;
      }
    };
    if (!cached.isEmpty() && y >= cached.top() && y <= cached.bottom()) {
      // Storing fresh columns cannot hit cached ones that are still to be read: the ring is as
      // wide as the buffer, so the visible columns of a row have different places in it.
      span(visible.left(), cached.left() - 1, false);
      span(cached.left(), cached.right(), true);
      span(cached.right() + 1, visible.right(), false);
    } else {
      span(visible.left(), visible.right(), false);
    }
  }
}

// What the cached pixels depend on besides the scroll position.
std::vector<double> cacheKey(const ToneDraw& d) {
  // The cached pixels are reused while this list compares equal, so a new setting that changes
  // background or carpet belongs in it. All values are turned into double to make one comparable
  // vector.
  const CSpectrumViewModel& v = d.v;
  return {double(v.m_toneBackground), double(d.spp), double(d.key), double(d.N), double(v.m_toneViewBg[0]),
          double(v.m_toneViewBg[1]), double(v.m_toneViewBg[2]), double(v.m_toneViewBg[3]), v.m_visibility[0],
          double(v.m_showOctaveLines), double(v.m_showStaffLines), double(d.channel),
          double(d.doc.m_notationConfig.colourIntensity), double(d.doc.m_staffViewConf.showLedgerLines),
          double(d.doc.m_staffViewConf.ledgerIntensity), double(d.doc.m_staffViewConf.showAlterationArrows),
          double(d.doc.m_staffViewConf.arrowSpacing), double(d.doc.m_staffViewConf.arrowColour),
          double(d.doc.m_staffViewConf.arrowShadowColour), double(d.c.image.width()), double(d.c.image.height())};
}

// ---- Layers over the carpet ---------------------------------------------

void drawToneMarkedRange(ToneDraw& d) {
  const CSpectrumViewModel& v = d.v;
  if (!v.m_rangeMarkOn) return;
  const int x0 = v.m_rangeStart / d.spp - d.c.sx, x1 = v.m_rangeEnd / d.spp - d.c.sx;
  // A range entirely outside the view is dropped; otherwise the border lines are drawn only where
  // they are visible.
  if (x0 > d.c.w || x1 < 0) return;
  CDC& dc = d.c.dc;
  dc.fillRect(QRect(x0, 0, x1 - x0, d.c.h + 1), QColor(0, 0, 255, 55));
  if (x0 >= 0) dc.drawLine(x0, 0, x0, d.c.h);
  if (x1 <= d.c.w) dc.drawLine(x1, 0, x1, d.c.h);
}

// The spelling preference the staves use for a note: the one of the bars'
// reading while there is one, else the note's own.
int toneSpellingOf(const ToneDraw& d, const CToneNote& note) {
  const auto it = d.staffNotes.find(&note);
  // Callers use the result plus one as a table index, so it has to stay within -1 to 1.
  return std::clamp<int>(it != d.staffNotes.end() ? it->second.spelling : note.preferredNotation, -1, 1);
}

// The note value of a duration in whole notes: the longest power of two
// that fits, from a whole to a thirty-second.
int noteBase(double wholes) {
  // A dotted quarter, 0.375, is shorter than 1/1 and 1/2 but not than 1/4, and gives 4. The 1e-9
  // lets a value that is exactly a power of two keep it despite rounding, and anything under a
  // thirty-second gives 32.
  int base = 1;
  while (base < 32 && wholes < 1.0 / base - 1e-9) base *= 2;
  return base;
}

// Reads the visible bars of every voice whose notes show as the score does:
// rhythm quantised against the beats, spelled along the chords.
void layoutStaffNotes(ToneDraw& d, const CToneTable& table) {
  // Leaving early is harmless for the callers: staffNotes stays empty, and the notes appear with
  // their own spelling and a plain head.
  const CBeatList& beats = d.doc.m_beatList;
  if (beats.getNumBeats() == 0 || d.N == 0) return;
  int firstBeat = 0, lastBeat = -1;
  d.v.getBeatRangeAround(std::max(0, d.sampleOf(0)), std::min(d.N - 1, d.sampleOf(d.c.w + 1)), firstBeat, lastBeat);
  // The reading needs two bar lines around the bars.
  while (firstBeat > 0 && beats.beats[static_cast<size_t>(firstBeat)].beat != 0) --firstBeat;
  while (lastBeat > firstBeat && beats.beats[static_cast<size_t>(lastBeat)].beat != 0) --lastBeat;
  // Reached without a bar line at the start, or with no complete bar left between the two ends.
  if (firstBeat < 0 || lastBeat <= firstBeat || beats.beats[static_cast<size_t>(firstBeat)].beat != 0) return;
  const CNotationConfig& config = d.doc.m_notationConfig;
  if (!CBeatList::isUsableTimeSignature(config.timeSignature)) return;
  const double sampleDuration = d.doc.m_pSpectrum[0] ? d.doc.m_pSpectrum[0]->getSamplePeriod() : 0.0;
  std::vector<double> sampleTimes;
  beats.getSubdivisionSamples(firstBeat, lastBeat, config.timeSignature, sampleTimes);
  for (size_t voice = 0; voice < d.doc.m_voices.size(); ++voice) {
    if (!isVoiceMidiVisible(d.doc.m_voices, d.v.m_voiceViewFlags, static_cast<int>(voice)) ||
        d.isHidden(static_cast<int>(voice)))
      continue;
    // The vectors run in parallel, one index per note. Start and end samples become times within
    // the beats, these are quantised to the fractions Q and E, and the chords then settle the
    // alterations in place.
    std::vector<int32_t> starts, ends, pitches, alterations;
    std::vector<CToneNote*> notes;
    extractTableTones(beats, firstBeat, lastBeat, &table, static_cast<int>(voice), starts, ends, pitches, alterations,
                      notes);
    if (starts.empty()) continue;
    std::vector<double> startTimes, endTimes;
    getToneRhythmTimes(starts, ends, beats.beats[static_cast<size_t>(firstBeat)].sample, sampleTimes, startTimes,
                       endTimes);
    std::vector<CFraction> Q, E;
    quantizeToneRhythmTimes(beats, firstBeat, lastBeat, starts, ends, startTimes, endTimes, notes,
                            config.timeSignature, d.doc.m_voices[voice].notation.display, sampleDuration, Q, E);
    addToneChordAlteration(d.doc.m_chordList, firstBeat, Q, pitches, config.timeSignature, config, alterations);
    // The lengths are checked against each other because Q and E come out of the quantisation.
    for (size_t i = 0; i < notes.size() && i < Q.size() && i < E.size(); ++i)
      if (notes[i]) {
        const int spelling = std::clamp<int>(alterations[i], -1, 1);
        // The difference of the quantised times is the written length: from 1/4 to 1/2 is a
        // quarter, base 4.
        d.staffNotes[notes[i]] = {spelling, noteBase((E[i] - Q[i]).toDouble())};
        // The same spelling goes to the caller, if it asked for it.
        if (d.c.staffSpellings) (*d.c.staffSpellings)[notes[i]] = spelling;
      }
  }
}

// The rows of a note bar at sample s: the note's rows, one less at each end
// when it is more than 4 rows high.
void noteRows(const ToneDraw& d, int s, const CToneNote& note, int& top, int& bottom) {
  const CRect r = d.v.getNoteRect(d.c.sx, d.c.sy, s, s, note.midiPitch, toneSpellingOf(d, note));
  top = r.top;
  // The rectangle's bottom is exclusive. Rows 10 to 19 of a ten-row note shrink to 11 to 18, which
  // leaves a gap to the neighbouring keys; notes of up to 4 rows keep their full height.
  bottom = r.bottom - 1;
  if (bottom - top + 1 > 4) {
    ++top;
    --bottom;
  }
}

// A pixel value 0x00RRGGBB and its opacity from 0 to 255.
struct NoteStyle {
  uint32_t colour;
  int alpha;
};

NoteStyle noteStyle(const ToneDraw& d, const CToneNote& note) {
  // When colours show the velocity, the style replaces both the voice's colour and its volume.
  if (d.v.m_colorMidiVolume) {
    int value = 0;
    COLORREF colour = 0;
    CSpectrumViewModel::getVelocityStyle(note.velocity, value, colour);
    return {static_cast<uint32_t>(colour), value};
  }
  // A voice number beyond the list counts with factor 1. With noteAlphaScale 1, velocity 100 then
  // gives an alpha of 100.
  const double volume = note.voice < d.doc.m_voices.size() ? d.doc.m_voices[note.voice].getVolumeFactor() : 1.0;
  return {voicePixel(d.v, d.doc, note.voice), clampAlpha(std::min(255.0, volume * note.velocity * d.noteAlphaScale))};
}

bool midiVisible(const ToneDraw& d, int voice) {
  return !d.isHidden(voice) && isVoiceMidiVisible(d.doc.m_voices, d.v.m_voiceViewFlags, voice);
}
bool toneVisible(const ToneDraw& d, int voice) {
  return !d.isHidden(voice) && isVoiceToneVisible(d.doc.m_voices, d.v.m_voiceViewFlags, voice);
}

void drawNoteBars(ToneDraw& d, const CToneTable& table) {
  // A bar is built up column by column from the one sample at which each column starts, so a note
  // lying between two such samples shows no bar when zoomed out.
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
  // One column more on either side, so that lines crossing the edge of the view are not cut short.
  const int firstSample = std::max(0, d.sampleOf(-1));
  const int endSample = std::min({d.N, table.getNumSamples(), d.sampleOf(d.c.w + 2)});
  // Goes through every sample, not every column: up to spp steps overlap in one column, which
  // otAlphaScale makes up for by dividing by spp.
  for (int s = firstSample; s < endSample; ++s) {
    const CToneTableSample& sample = table.getSample(s);
    for (int ci = 0; ci < sample.getNumTones(); ++ci) {
      // A tone is a chain of cells: next is the index of its continuation in the following sample,
      // and a negative value ends it.
      const CTableTone& cell = sample.cells[static_cast<size_t>(ci)];
      if (!cell.note || !cell.note->hasWave[k] || !cell.isPresent(k) || cell.next < 0 || s + 1 >= table.getNumSamples())
        continue;
      if (table.isWaveEnd(s, ci, k) || !toneVisible(d, cell.note->voice)) continue;
      // Both ends are needed for a step, hence the earlier checks that the next sample and the
      // next cell exist.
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
  // The dashed line reaches two keys above and below the wave.
  const int dd = 2 * d.key;
  static const std::vector<int> pattern{1, 1, 0, 1};
  for (int s = firstSample; s < endSample; ++s) {
    const CToneTableSample& sample = table.getSample(s);
    const int x = d.columnOf(s);
    for (int ci = 0; ci < sample.getNumTones(); ++ci) {
      const CTableTone& cell = sample.cells[static_cast<size_t>(ci)];
      if (!cell.note) continue;
      const uint32_t colour = voicePixel(d.v, d.doc, cell.note->voice);
      // Closes the translucent bar with a solid column at each end; alpha is 255 here because the
      // steps before have reset it.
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
      // Drawn two columns left of the sample. A start also gets a small block of 5 by 5 pixels
      // around the upper end of the line, which tells it from an end.
      d.img.drawDashedVLine(x - 2, y - dd, y + dd, y, pattern, colour);
      if (start) d.img.fillRect(x - 4, y - dd - 2, x, y - dd + 2, colour);
    }
  }
}

bool isMarkedAndMoved(const ToneDraw& d, int s, int c) {
  // r[0] is the sample and r[1] the cell index of a marked tone. drawNoteGlyphs leaves out the
  // heads of these tones at their old place while the drag runs.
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
  for (int s = firstSample; s < endSample; ++s) {
    const CToneTableSample& sample = table.getSample(s);
    for (int ci = 0; ci < sample.getNumTones(); ++ci) {
      const CTableTone& cell = sample.cells[static_cast<size_t>(ci)];
      // One head per tone, at its first cell; the length is shown by the bar from drawNoteBars.
      if (!cell.note || !midiVisible(d, cell.note->voice) || !table.isToneStart(s, ci)) continue;
      if (isMarkedAndMoved(d, s, ci)) continue;
      const CToneNote& note = *cell.note;
      const int p = toneSpellingOf(d, note);
      // The spelling -1 to 1 becomes the table's first index 0 to 2, and pitches 21 to 108 become
      // keys 0 to 87, with the clamp holding others at the ends.
      const size_t sp = static_cast<size_t>(p + 1), keyIndex = static_cast<size_t>(std::clamp(note.midiPitch - 21, 0, 87));
      if (L.m_keyStaff[sp][keyIndex] < 0 || L.m_staffRefY.empty()) continue;
      const NoteStyle st = noteStyle(d, note);
      // With velocity colours the head is opaque, as the colour alone carries the value; otherwise
      // it fades with the volume like the bar.
      QColor colour(static_cast<int>((st.colour >> 16) & 0xFF), static_cast<int>((st.colour >> 8) & 0xFF),
                    static_cast<int>(st.colour & 0xFF), d.v.m_colorMidiVolume ? 255 : st.alpha);
      const double y = L.getStaffPitchY(p, note.midiPitch) - d.c.sy;
      // Without a reading of the bars a note shows as a bare quarter head.
      const auto it = d.staffNotes.find(&note);
      const unsigned char ch = it != d.staffNotes.end() ? getNoteHeadChar(it->second.base, 1) : getNoteHeadChar(4, 0);
      QPainterPath path;
      // The glyph is taken as an outline and filled, with the baseline of the text at the note's
      // row.
      path.addText(QPointF(d.columnOf(s), y), font.font(), QString(QChar(static_cast<ushort>(ch))));
      dc.fillPath(path, colour);
    }
  }
  dc.restore();
}

void drawMarkedWaveLines(ToneDraw& d, const CToneTable& table) {
  const int k = d.v.m_editProfile;
  if (k < 0 || k >= CToneNote::numProfiles) return;
  d.img.setAlpha(128);
  // A mark and its segment share an index, so the shorter list sets the limit.
  const size_t n = std::min(d.v.m_markedTones.size(), d.v.m_markedToneSegs.size());
  for (size_t i = 0; i < n; ++i) {
    const CToneRange& seg = d.v.m_markedToneSegs[i];
    int s = seg[0], ci = seg[1];
    // The marks hold plain indices, so they are compared with the table before a cell is read.
    if (s < 0 || s >= table.getNumSamples() || ci < 0 || ci >= table.getSample(s).getNumTones()) continue;
    const CToneNote* note = table.getCell(s, ci).note;
    if (!note || !note->hasWave[k] || !toneVisible(d, note->voice)) continue;
    // seg[2] is the last sample, included. The walk follows the chain through next and ends
    // earlier if the tone does; cells without this wave are passed over without ending it.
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
  // The counter runs on around all four sides, so the pattern does not start again at the corners:
  // pixels 0 to 2 are dots, 3 to 5 gap, 6 to 8 dots.
  int n = 0;
  auto put = [&](int x, int y) { img.setPixel(x, y, (n++ / 3) % 2 == 0 ? dots : gaps); };
  // r and b are exclusive. Each side leaves out its final pixel, with which the next side begins,
  // so a corner is drawn and counted once.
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
    const CRect r = d.v.getNoteRect(d.c.sx, d.c.sy, seg[0], seg[2], note->midiPitch, toneSpellingOf(d, *note));
    if (r.left >= d.c.w + 10 || r.right <= -10) continue;
    // Two frames, 2 and 3 pixels outside the note, with their colours exchanged.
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
    // fillRect and the line calls include their end pixels, while the rectangles do not, hence the
    // - 1. State 0 has one colour and the other states share the second; the lower edge gets no
    // line.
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
  // A decoded level of 0.5 at 100 percent and full visibility gives 127.75, cut to 127. Levels
  // below 0 end at 0, fully transparent.
  for (int code = 0; code < 256; ++code)
    t[static_cast<size_t>(code)] =
        clampAlpha(std::min(255.0, decodeLevel(static_cast<uint8_t>(code)) * intensityPercent * 0.01 * visibility * 255.5));
  return t;
}

void drawToneView(CSpectrumDrawContext& c) {
  // ToneDraw takes the image's bits, so an empty image or an empty visible area is turned away
  // first.
  if (c.w < 0 || c.h < 0 || c.image.isNull()) return;
  ToneDraw d(c);
  const CSpectrumViewModel& v = d.v;
  d.carpet = carpetIntensityTable(c.doc.m_notationConfig.colourIntensity, v.m_visibility[0]);
  // Spread over the spp samples that share a column; see drawWaveLines.
  d.otAlphaScale = v.m_visibility[1] * 255.5 / 3 / d.spp;
  d.noteAlphaScale = 2 * v.m_visibility[2];
  d.channel = v.getSingleChannel();
  d.recog = v.m_toneRecog.isInit() && v.m_toneRecog.getNumSamples() == d.N && d.N > 0;
  // Value 1 draws the carpet, on keyboard or staves; 2 and above put the profiles behind the
  // keyboard.
  const int overlay = v.m_toneViewBg[0];
  const bool keyboard = v.m_toneBackground == 0;
  d.hidden = previewHiddenVoices(v, static_cast<int>(c.doc.m_voices.size()));

  // The profiles behind the keyboard; while some are computed, none.
  std::vector<const std::vector<uint8_t>*> profiles;
  bool incomplete = false;
  if (keyboard && overlay >= 2 && c.toneCache && d.N > 0) {
    bool missing = false;
    // One missing column is enough to do without profiles in this repaint.
    for (int x = 0; x <= c.w && !missing; ++x) {
      const int s = d.sampleOf(x);
      if (s < d.N && !c.toneCache->hasProfile(s)) missing = true;
    }
    if (missing) {
      // Also keeps the image cache out of this repaint: the bare keyboard would be stored under
      // the same key and later be taken for the finished picture.
      incomplete = true;
      const int first = std::min(d.sampleOf(0), d.N - 1);
      // Asks for exactly the samples at which the columns start, with both ends held inside the
      // spectrum.
      c.toneCache->doCalc(first, std::clamp(d.sampleOf(c.w), first, d.N - 1), d.spp);
      // No strip for a request that failed and is not run again.
      c.waiting = c.toneCache->isCalculating();
    } else {
      // All the visible profiles are there, so a calculation still under way is stopped before the
      // pointers are taken.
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
      c.toneImageCaches && !incomplete ? &(*c.toneImageCaches)[keyboard ? 0 : 1] : nullptr;
  const QRect visible = QRect(0, 0, c.w + 1, c.h + 1) & c.image.rect();
  const QPoint scroll(c.sx, c.sy);
  const std::vector<double> key = cacheKey(d);
  if (cache && cache->valid && cache->key == key && cache->image.size() == c.image.size()) {
    // After a scroll from 1000 to 1040 the shift is -40: the stored columns 0 to 799 now stand at
    // -40 to 759, so 0 to 759 can be reused and 760 to 799 are drawn.
    const QPoint shift = cache->scroll - scroll;
    d.cached = cache->rect.translated(shift) & visible;
  }

  if (keyboard) drawKeyboard(d, profiles);
  if (!keyboard) drawLedgerLines(d);
  if (!keyboard || v.m_showStaffLines) drawStaffLines(d);
  if (overlay == 1) {
    if (keyboard) drawCarpetKeyboard(d);
    else drawCarpetStaff(d);
  }
  if (!keyboard && overlay == 1) drawAccidentalArrows(d);
  // A changed window size calls for a new ring. Nothing was taken from the old one in that case,
  // as the test above compares the sizes too.
  if (cache && cache->image.size() != c.image.size()) cache->image = newPaintImage(c.image.size(), QImage::Format_RGB32);
  if (cache && (cache->image.isNull() || cache->image.size() != c.image.size())) {
    // Out of memory Qt makes a null image rather than throwing: the picture
    // is drawn without its cache, and the next paint tries again.
    cache->image = QImage();
    cache->valid = false;
  } else if (cache) {
    // The raster painter on the buffer has written its pixels already.
    exchangeWithRing(c.image, visible, d.cached, cache->image, scroll);
    // Just the area now visible counts as stored, even if the ring still holds older pixels beyond
    // it.
    cache->rect = visible;
    cache->scroll = scroll;
    cache->key = key;
    cache->valid = true;
  }

  // From here on nothing enters the cache, so marks, notes and previews can change without making
  // it invalid.
  drawToneMarkedRange(d);
  // This pass lies under the notes; the second one near the end, when switched on, lies over them.
  drawBoxes(c, true, false);

  const CToneTable* table = c.doc.toneTable();
  // Cleared even without a tone table, so that no note addresses from an earlier repaint remain.
  if (c.staffSpellings) c.staffSpellings->clear();
  if (table) {
    // Has to come before the bars, since noteRows places each note by the spelling found here.
    if (!keyboard) layoutStaffNotes(d, *table);
    drawNoteBars(d, *table);
    drawWaveLines(d, *table);
    drawEdgesAndEnds(d, *table);
    if (!keyboard) drawNoteGlyphs(d, *table);
    drawMarkedWaveLines(d, *table);
    drawMarkedNotes(d, *table);
  }
  // Comes after the notes, so that the preview lies over them.
  drawToneViewPreview(c);
  if (v.m_showBoxProps) drawBoxes(c, false, true);
  drawCarpetStrips(d);
}
