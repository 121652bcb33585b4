// Hit tests and texts of the pointer over the spectrum view.
#include "views/spectrum/model/MouseHover.h"

#include "audio/PitchMath.h"
#include "audio/WaveSpectrum.h"
#include "documents/SpecBox.h"
#include "documents/SpektrumDok.h"
#include "framework/FastMath.h"
#include "framework/NumericHelpers.h"
#include "recognition/ToneTable.h"
#include "views/spectrum/model/SpectrumViewModel.h"

#include <fmt/printf.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <numbers>

namespace {

// Null without a document or when the profile has no lists. A negative profile turns into a huge
// size_t and fails the same comparison. The pointer refers into the document and must not outlive
// a change of its lists.
const CSpektrumDok::BoxLists* boxLists(const CSpectrumViewModel& v) {
  const CSpektrumDok* doc = v.document();
  if (!doc) return nullptr;
  const auto& family = v.m_viewMode ? doc->m_toneBoxes : doc->m_freqBoxes;
  const size_t profile = static_cast<size_t>(v.m_editProfile);
  return profile < family.size() ? &family[profile] : nullptr;
}

// Box limits count upwards from the lowest row while client rows count downwards, so low and high
// swap places: with 100 rows, low 10 and high 20 give top 80 and bottom 90.
CRect handleClientRect(const CSpectrumViewModel& v, const CSpecBoxHandle& h, int sx, int sy) {
  if (v.m_viewMode == 0) {
    const int rows = v.getFrqCount();
    return v.sampleRectToPixels(sx, sy, CRect(h.first, rows - h.high, h.end, rows - h.low));
  }
  const int rows = CSpecBoxHandle::kToneRows;
  return v.toneRectToPixels(sx, sy, CRect(h.first, rows - h.high, h.end, rows - h.low));
}

// Gives a bit per edge within 2 pixels: 4 left, 8 right, 16 top, 32 bottom, and 0 for none.
// Corners combine two bits, so top left is 20. With left 10 and right 50, x from 8 to 12 is the
// left edge and 47 to 51 the right one, because right itself is exclusive.
int borderCode(const CRect& r, int x, int y) {
  int code = 0;
  // The span along the edge is widened by the same 2 pixels, so a corner can also be caught from
  // just outside.
  if (r.top - 2 <= y && y < r.bottom + 2) {
    // In a box so narrow that both edges are in reach, the left one wins; the top wins likewise
    // below.
    if (std::abs(x - r.left) <= 2) code |= 4;
    else if (std::abs(x - (r.right - 1)) <= 2) code |= 8;
  }
  if (r.left - 2 <= x && x < r.right + 2) {
    if (std::abs(y - r.top) <= 2) code |= 16;
    else if (std::abs(y - (r.bottom - 1)) <= 2) code |= 32;
  }
  return code;
}

double wavePitch(const CTableTone& cell, int k) { return decodeRange16(3, cell.pitchCodes[k]); }

// The tone hit test's view of the table and the window's settings.
struct ToneProbe {
  // These are references, so a probe must not outlive the call to hitTestTones that builds it.
  const CSpectrumViewModel& v;
  const CSpektrumDok& doc;
  const CToneTable& table;
  const CMousePos& p;
  int sy;
  int k;           // edit profile
  int keyHeight;
  int height;      // H

  // The tests for the note and for its wave line use separate voice settings. The searches on the
  // wave line demand both, those on the note only this one.
  bool midiVisible(const CToneNote& n) const {
    return isVoiceMidiVisible(doc.m_voices, v.m_voiceViewFlags, n.voice);
  }
  bool toneVisible(const CToneNote& n) const {
    return isVoiceToneVisible(doc.m_voices, v.m_voiceViewFlags, n.voice);
  }
  // The bounds test comes first because the edit profile may lie outside the hasWave array.
  bool hasWave(const CToneNote& n) const { return k >= 0 && k < CToneNote::numProfiles && n.hasWave[k]; }
  bool marked(int s, int c) const {
    // Without marks the walk to the tone's start is saved.
    if (v.m_markedTones.empty()) return false;
    int s0 = s, c0 = c;
    // Marks are keyed by a tone's start, so a cell from its middle has to be traced back before
    // the lookup.
    table.findToneStart(s, c, &s0, &c0);
    return v.findMarkedTone(s0, c0) >= 0;
  }
  // The pointer on the note's pitch: its key, or its head's rows on the staves.
  bool pitchMatch(const CToneNote& n) const {
    if (!v.m_toneBackground) return n.midiPitch == p.pitch;
    const int key = n.midiPitch - 21;
    // The head tables hold one entry per key from pitch 21 on; a note outside them has no head to
    // hit.
    if (key < 0 || key >= CStaffLayout::kKeys) return false;
    // Spellings run from -1 to 1 and become the table index 0 to 2; the clamp in staffSpelling
    // keeps this in range.
    const size_t sp = static_cast<size_t>(v.staffSpelling(n) + 1);
    const auto& L = v.m_staffLayout;
    return L.m_keyHeadTop[sp][static_cast<size_t>(key)] <= p.absRow &&
           p.absRow <= L.m_keyHeadBottom[sp][static_cast<size_t>(key)];
  }
  // Client row of a wave line's point.
  int waveY(const CTableTone& cell) const { return height - sy - 1 - v.getPitchPixelY(wavePitch(cell, k), false); }
};

}  // namespace

// Starts from the note's own preference. Once the document has beats, an entry in m_staffSpellings
// for this very note object replaces it. The lookup is by address, so the map must be renewed when
// notes are recreated.
int CSpectrumViewModel::staffSpelling(const CToneNote& note) const {
  int spelling = note.preferredNotation;
  const CSpektrumDok* doc = document();
  if (doc && doc->m_beatList.getNumBeats() > 0)
    if (const auto it = m_staffSpellings.find(&note); it != m_staffSpellings.end()) spelling = it->second;
  return std::clamp(spelling, -1, 1);
}

// Gives a default rectangle for a kind or index that does not exist, so a hit remembered from
// before an edit can be passed in.
CRect boxClientRect(const CSpectrumViewModel& v, int kind, int index, int sx, int sy) {
  const CSpektrumDok::BoxLists* lists = boxLists(v);
  if (!lists || kind < 0 || static_cast<size_t>(kind) >= lists->size()) return CRect();
  const auto& list = (*lists)[static_cast<size_t>(kind)];
  if (index < 0 || static_cast<size_t>(index) >= list.size()) return CRect();
  return handleClientRect(v, list[static_cast<size_t>(index)], sx, sy);
}

// Tests in order of priority: shift handles give code 2, then the borders of all boxes give their
// edge bits, then the interiors give code 1. Borders come before interiors so that the edge of a
// box inside a larger one can still be grabbed.
CBoxHit hitTestBoxes(const CSpectrumViewModel& v, int x, int y, int sx, int sy) {
  CBoxHit hit;
  const CSpektrumDok::BoxLists* lists = boxLists(v);
  if (!lists) return hit;
  const auto listOf = [&](int kind) -> const std::vector<CSpecBoxHandle>* {
    // A profile may hold fewer lists than there are kinds; the missing ones are skipped.
    return static_cast<size_t>(kind) < lists->size() ? &(*lists)[static_cast<size_t>(kind)] : nullptr;
  };
  // The shift handles of the transposition boxes lie over everything else.
  if (v.m_viewMode && v.m_showBoxProps)
    if (const auto* list = listOf(2))
      for (size_t i = 0; i < list->size(); ++i) {
        const CSpecBoxHandle& h = (*list)[i];
        const auto* box = dynamic_cast<const CToneTransposeBox*>(h.box.get());
        if (!box) continue;
        std::vector<double> shifts{box->semitones[0]};
        if (box->n) shifts.push_back(box->semitones[1]);
        std::vector<int> xs, ys, ys2;
        const int rows = CSpecBoxHandle::kToneRows;
        // The position lists are read in parallel, one entry per handle, and w is the reach to
        // either side of a handle. The handle's index goes into the last field of the hit, to tell
        // the first shift from the second.
        const int w = v.getTransBoxHandles(sx, sy, CRect(h.first, rows - h.high, h.end, rows - h.low), shifts, xs,
                                           ys, ys2);
        for (size_t j = 0; j < xs.size(); ++j)
          if (std::abs(x - xs[j]) <= w && std::abs(y - ys2[j]) <= 2)
            return {2, 2, static_cast<int>(i), static_cast<int>(j)};
      }
  // The first border found wins, so these orders decide between overlapping boxes of different
  // kinds: in the frequency view kind 1 goes before kind 0. Within a kind the lower index wins.
  static constexpr int freqOrder[4] = {1, 0, 3, 2};
  static constexpr int toneOrder[4] = {3, 2, 1, 0};
  for (const int kind : v.m_viewMode ? toneOrder : freqOrder)
    if (const auto* list = listOf(kind))
      for (size_t i = 0; i < list->size(); ++i)
        if (const int code = borderCode(handleClientRect(v, (*list)[i], sx, sy), x, y))
          return {code, kind, static_cast<int>(i), -1};
  // Of all boxes under the pointer the smallest wins, so a box of 20 by 30 pixels stays reachable
  // inside one of 100 by 100. On equal areas the one found first stays.
  long long best = -1;
  for (int kind = 0; kind < 4; ++kind)
    if (const auto* list = listOf(kind))
      for (size_t i = 0; i < list->size(); ++i) {
        const CRect r = handleClientRect(v, (*list)[i], sx, sy);
        if (!(r.left <= x && x < r.right && r.top <= y && y < r.bottom)) continue;
        // Widened before multiplying, since at high zoom the product of the sides can exceed an
        // int.
        const long long area = static_cast<long long>(r.width()) * r.height();
        if (best < 0 || area < best) {
          best = area;
          hit = {1, kind, static_cast<int>(i), -1};
        }
      }
  return hit;
}

// Tries targets from the most specific to the least: code 4 for the handle above a wave start, 2
// and 3 for a tone's start and end, 5 and 6 for a wave's start and end, then 1 for the body. Each
// step prefers marked tones. Whatever was hit, hit.tone names the start of the tone, the form in
// which marks are kept.
CToneHit hitTestTones(const CSpectrumViewModel& v, const CMousePos& p, int sy) {
  CToneHit hit;
  const CSpektrumDok* doc = v.document();
  if (!v.m_viewMode || !doc || !doc->toneTable()) return hit;
  const CToneTable& table = *doc->toneTable();
  // Table and spectrum can differ in length, so only samples present in both are searched.
  const int n = std::min(table.getNumSamples(), v.getNumSamples());
  const ToneProbe probe{v, *doc, table, p, sy, v.m_editProfile, v.getToneKeyHeight(), v.contentHeight()};
  const int spp = v.m_samplesPerPixel;
  // The window reaches 2 pixels to either side, converted to samples: at 4 samples per pixel and
  // sample 100 it spans 92 to 108.
  const int first = std::max(p.sample - 2 * spp, 0), last = std::min(p.sample + 2 * spp, n - 1);

  // Visits the qualifying cells of the window, marked ones in the first pass;
  // test answers a code, 0 for none.
  const auto search = [&](auto test) -> bool {
    // Two full passes, so a marked tone anywhere in the window beats an unmarked one that comes
    // earlier.
    for (const bool wantMarked : {true, false})
      for (int s = first; s <= last; ++s) {
        const CToneTableSample& sample = table.getSample(s);
        for (int c = 0; c < sample.getNumTones(); ++c) {
          const CTableTone& cell = sample.cells[static_cast<size_t>(c)];
          if (!cell.note || !probe.midiVisible(*cell.note)) continue;
          // The mark costs a walk to the tone's start: asked only of a hit.
          if (const int code = test(s, c, cell, *cell.note); code && probe.marked(s, c) == wantMarked) {
            hit.code = code;
            // The cell hit may be the tone's end or lie inside it, so it is traced back to the
            // start.
            table.findToneStart(s, c, &hit.tone[0], &hit.tone[1]);
            return true;
          }
        }
      }
    return false;
  };
  const int d = probe.keyHeight;
  // The handle sits two key heights above the wave line's first point and can be hit within 2
  // pixels vertically.
  if (search([&](int s, int c, const CTableTone& cell, const CToneNote& note) {
        if (!probe.hasWave(note) || !probe.toneVisible(note) || !table.isWaveStart(s, c, probe.k)) return 0;
        return std::abs(p.y - (probe.waveY(cell) - 2 * d)) <= 2 ? 4 : 0;
      }))
    return hit;
  if (search([&](int s, int c, const CTableTone&, const CToneNote& note) {
        if (!probe.pitchMatch(note)) return 0;
        // Start is asked before end, so a tone of a single sample is reported by its start.
        if (table.isToneStart(s, c)) return 2;
        return table.isToneEnd(s, c) ? 3 : 0;
      }))
    return hit;
  if (search([&](int s, int c, const CTableTone& cell, const CToneNote& note) {
        if (!probe.hasWave(note) || !probe.toneVisible(note)) return 0;
        // Ends of the wave line have a wider vertical reach than the handle: two key heights up or
        // down, growing with the zoom.
        if (std::abs(p.y - probe.waveY(cell)) > 2 * d) return 0;
        if (table.isWaveStart(s, c, probe.k)) return 5;
        return table.isWaveEnd(s, c, probe.k) ? 6 : 0;
      }))
    return hit;
  // The body at the pointer's sample: the shortest active segment wins.
  if (p.sample < 0 || p.sample >= n) return hit;
  const CToneTableSample& sample = table.getSample(p.sample);
  // The unmarked pass runs only if no marked body lies under the pointer.
  for (const bool wantMarked : {true, false}) {
    int bestLength = -1;
    for (int c = 0; c < sample.getNumTones(); ++c) {
      const CTableTone& cell = sample.cells[static_cast<size_t>(c)];
      // Only active cells count as body, so a pause within a tone lets other tones through.
      if (!cell.active || !cell.note || !probe.midiVisible(*cell.note) || !probe.pitchMatch(*cell.note)) continue;
      if (probe.marked(p.sample, c) != wantMarked) continue;
      CToneRange start{p.sample, c, p.sample, c};
      table.findToneStart(p.sample, c, &start[0], &start[1]);
      CToneRange seg = start;
      // The length compared is that of the active segment found from the tone's start. A segment
      // from 10 to 19 with length 10 beats one from 0 to 99 with length 100; equal lengths keep
      // the lower cell.
      table.findActiveSegment(start[0], start[1], seg);
      const int length = seg[2] - seg[0] + 1;
      if (bestLength < 0 || length < bestLength) {
        bestLength = length;
        hit = {1, {start[0], start[1]}};
      }
    }
    if (bestLength >= 0) return hit;
  }
  return hit;
}

// Gives the index into m_fixedBarLines or -1. The binary searches need that list sorted by sample.
int hitTestBarLine(const CSpectrumViewModel& v, int x, int y, int sx, int sy, int right, int bottom) {
  const CSpektrumDok* doc = v.document();
  if (!doc || !v.m_barLineView[0] || y < 0 || y > bottom) return -1;
  const auto& lines = doc->m_fixedBarLines;
  const int spp = v.m_samplesPerPixel;
  const auto byStart = [](const CFixedBarLine& l, long long s) { return l.sample < s; };
  // Narrows the list to the lines within the client width. With sx 10, right 99 and 4 samples per
  // pixel these are samples 40 up to, but not including, 440. The products are formed in long long
  // because long spectra at coarse zoom could overflow an int.
  const auto from = std::lower_bound(lines.begin(), lines.end(), static_cast<long long>(sx) * spp, byStart);
  const auto to = std::lower_bound(from, lines.end(), static_cast<long long>(sx + right + 1) * spp, byStart);
  const bool staves = v.m_viewMode && (v.m_toneBackground || v.m_showStaffLines);
  const CStaffViewConf& conf = doc->m_staffViewConf;
  const int staffCount = std::min(std::max(conf.rowCount, 1), static_cast<int>(conf.rows.size()));
  int hit = -1;
  for (auto it = from; it != to; ++it) {
    const int lx = it->sample / spp - sx;
    if (lx < 0 || lx > right || std::abs(x - lx) > 2) continue;
    const int h = v.getBarLineStripHeight(it->beat == 0);
    // A negative height means the line spans the whole view. Otherwise it can be hit only in the
    // strips at the top and bottom edge.
    bool on = h < 0 || y < h || y > bottom - h;
    // Only the first beat of a bar is drawn through the staves; other beats end at the strips.
    if (!on && it->beat == 0 && staves)
      for (int i = 0; i < staffCount && !on; ++i) {
        const bool joined = conf.rows[static_cast<size_t>(i)].barLinesThrough && i + 1 < staffCount;
        // With joined bar lines the gap down to the next staff belongs to the line as well. The
        // last staff has no neighbour to join.
        const int j = joined ? i + 1 : i;
        const int top = roundToInt(v.getStaffRowY(i, 4.0)) - sy;
        const int low = static_cast<int>(v.getStaffRowY(j, -4.0) - sy);
        on = top <= y && y <= low;
      }
    // The loop goes on after a hit, so of several lines within reach the last one wins.
    if (on) hit = static_cast<int>(it - lines.begin());
  }
  return hit;
}

// Collects the rectangles for computed first beats, each 11 pixels wide: a line at x = 50 covers
// 45 to 55, as the right side 56 is exclusive. One line can yield several rectangles, so their
// index is not a line number.
void getBarLineHitRects(const CSpectrumViewModel& v, int sx, int sy, int right, int bottom, std::vector<CRect>& rects) {
  rects.clear();
  const CSpektrumDok* doc = v.document();
  if (!doc || !v.m_barLineView[0] || doc->m_beatList.getNumBeats() == 0) return;
  const int spp = v.m_samplesPerPixel;
  const int upper = v.getBarLineStripHeight(false), lower = v.getBarLineStripHeight(true);
  const bool staves = v.m_viewMode && (v.m_toneBackground || v.m_showStaffLines);
  const CStaffViewConf& conf = doc->m_staffViewConf;
  const int staffCount = std::min(std::max(conf.rowCount, 1), static_cast<int>(conf.rows.size()));
  for (const CBeatEntry& line : doc->m_beatList.beats) {
    // The fixed lines have their own hit test and popup.
    if (line.beat != 0 || line.fixed || line.sample < 0) continue;
    const int x = line.sample / spp - sx;
    if (x < 0 || x > right) continue;
    if (lower < 0) {
      rects.emplace_back(x - 5, 0, x + 6, upper + 1);
      continue;
    }
    rects.emplace_back(x - 5, 0, x + 6, upper);
    rects.emplace_back(x - 5, bottom + 1 - lower + 1, x + 6, bottom);
    if (staves)
      for (int i = 0; i < staffCount; ++i) {
        // As in hitTestBarLine, a joined staff reaches to the bottom of the next one. The
        // rectangles then overlap, which does no harm to a hit test.
        const bool joined = conf.rows[static_cast<size_t>(i)].barLinesThrough && i + 1 < staffCount;
        const int j = joined ? i + 1 : i;
        rects.emplace_back(x - 5, roundToInt(v.getStaffRowY(i, 4.0)) - sy, x + 6,
                           static_cast<int>(v.getStaffRowY(j, -4.0)) + 1 - sy);
      }
  }
}

// Both ends belong to the range, hence the added 1: samples 100 to 199 at 0.01 s show 1.000 s to
// 1.990 s with a length of 1.000 s. Without a spectrum the period is 0 and all values show as
// zero.
std::string rangeStatusText(const CSpectrumViewModel& v) {
  const CSpektrumDok* doc = v.document();
  const double period = doc && doc->m_pSpectrum[0] ? doc->m_pSpectrum[0]->getSamplePeriod() : 0.0;
  return fmt::sprintf("Bereich: %.3f s - %.3f s (Länge = %.3f s)", v.m_rangeStart * period, v.m_rangeEnd * period,
                      (v.m_rangeEnd - v.m_rangeStart + 1) * period);
}

// The frequency view prefers a bar line over the point under the pointer. The tone view prefers a
// hit tone, then a bar line, then the pointer's position. Without a first spectrum the text is
// empty.
std::string hoverStatusText(const CSpectrumViewModel& v, const CMousePos& p) {
  const CSpektrumDok* doc = v.document();
  if (!doc || !doc->m_pSpectrum[0]) return {};
  const CWaveSpectrum& spec = *doc->m_pSpectrum[0];
  const double period = spec.getSamplePeriod();
  const auto barLineText = [&]() -> std::string {
    // The hit index is remembered from an earlier pointer move, so it is checked against the
    // current list before use.
    if (v.m_barLineHit < 0 || v.m_barLineHit >= static_cast<int>(doc->m_fixedBarLines.size())) return {};
    const CFixedBarLine& l = doc->m_fixedBarLines[static_cast<size_t>(v.m_barLineHit)];
    const double t = l.sample * period;
    // Beats count from 0 internally and from 1 in the text, so beat 2 reads as Taktschlag 3.
    const std::string head = l.beat == 0 ? fmt::sprintf("Fester Taktstrich: t = %.3f s", t)
                                         : fmt::sprintf("Fester Taktstrich (Taktschlag %d): t = %.3f s", l.beat + 1, t);
    return head + ".   Bearbeiten durch Rechtsklick.";
  };
  const auto withRange = [&](std::string text) {
    if (v.m_rangeMarkOn) text += ".     " + rangeStatusText(v);
    return text;
  };
  std::string text;
  if (v.m_viewMode == 0) {
    text = barLineText();
    if (text.empty() && p.inside && p.row < spec.getFrqCount()) {
      const double t = p.sample * period, f = spec.getFrq(p.row);
      // The second channel is read only if the view shows two and its spectrum exists; otherwise
      // the mono text is used.
      const int channels = v.getNumChannels() == 2 && doc->m_pSpectrum[1] ? 2 : 1;
      double ampl[2] = {}, phase[2] = {}, real[2] = {};
      for (int ch = 0; ch < channels; ++ch) {
        // Only the row has been compared with the spectrum; p.sample relies on inside being set
        // for positions within it.
        const CSpecPoint& pt = doc->m_pSpectrum[ch]->getSample(p.sample)[p.row];
        ampl[ch] = decodeLevel(pt.amplCode);
        phase[ch] = decodeRange8(1, pt.phaseCode) * 180.0 / std::numbers::pi;
        // The stored code is an offset from the row's nominal frequency, so the two are added.
        real[ch] = f + decodeRange16(1, pt.frqOffsetCode);
      }
      // The row at 0 Hz has neither a phase nor a shifted frequency to show and gets the short
      // text.
      if (f > 0.0)
        text = channels == 1
                   ? fmt::sprintf("t = %.3f s, f = %.1f Hz:   Ampl = %.4f, Phase = %.1f°, R-Frq = %.1f Hz", t, f,
                                  ampl[0], phase[0], real[0])
                   : fmt::sprintf("t = %.3f s, f = %.1f Hz:   Ampl = (%.4f/%.4f), Phase = (%.1f/%.1f)°, "
                                  "R-Frq = (%.1f/%.1f) Hz",
                                  t, f, ampl[0], ampl[1], phase[0], phase[1], real[0], real[1]);
      else
        text = channels == 1 ? fmt::sprintf("t = %.3f s, DC-Anteil:   Wert = %.4f", t, ampl[0])
                             : fmt::sprintf("t = %.3f s, DC-Anteil:   Wert = (%.4f/%.4f)", t, ampl[0], ampl[1]);
      text = withRange(text);
    }
  } else if (v.m_toneHit != 0 && doc->toneTable()) {
    const CToneTable& table = *doc->toneTable();
    const int s = v.m_hoverTone[0], c = v.m_hoverTone[1];
    // The hovered tone is remembered too, and the table may have changed since. If the cell no
    // longer holds a note, the text stays empty.
    if (s >= 0 && s < table.getNumSamples() && c >= 0 && c < table.getSample(s).getNumTones() &&
        table.getCell(s, c).note) {
      const CToneNote& note = *table.getCell(s, c).note;
      CToneRange seg{s, c, s, c};
      table.findActiveSegment(s, c, seg);
      const std::string voice =
          note.voice < doc->m_voices.size() ? doc->m_voices[note.voice].name : std::string();
      // A voice number without an entry in the list shows an empty name and volume 0 instead of
      // reading past its end.
      const int volume = note.voice < doc->m_voices.size() ? doc->m_voices[note.voice].midiVolume : 0;
      text = fmt::sprintf(
          "Stimme = %s;  Midi-Note: Ton = %d (%s), Lautstärke = %d/%d, t0 = %.3f s, Dauer = %.3f s", voice,
          static_cast<int>(note.midiPitch), getNoteName(note.midiPitch), volume, static_cast<int>(note.velocity),
          seg[0] * period, (seg[2] - seg[0] + 1) * period);
      const int k = v.m_editProfile;
      if (k >= 0 && k < CToneNote::numProfiles && note.hasWave[k]) {
        CToneRange area{s, c, s, c};
        // Start and duration of the wave come from the area of the current edit profile and can
        // differ from the note's times shown before.
        table.getNoteProfileArea(s, c, k, area);
        text += ";  " + fmt::sprintf("Wave-Verlauf: t0 = %.3f s, Dauer = %.3f s", area[0] * period,
                                     (area[2] - area[0] + 1) * period);
      }
    }
  } else {
    text = barLineText();
    if (text.empty() && p.inside) {
      // The fractional pitch follows the pointer's row, while note name and frequency belong to
      // the whole key p.pitch.
      const double pitch = v.pixelToPitch(p.row);
      text = withRange(fmt::sprintf("t = %.3f s, Ton = %.2f = %s (%s), f = %.1f Hz", p.sample * period, pitch,
                                    formatPitchCents(pitch), getNoteName(p.pitch),
                                    pitchToFrq(doc->m_dStdPitch, p.pitch)));
    }
  }
  // The prompt goes in front of whatever was found, so it also appears when the pointer is over
  // nothing.
  if (v.isNewTonePending())
    text = "Zusätzlich die X- oder V-Taste drücken, um den fertigen Ton einzufügen. Grenzen vorher mit Maustaste "
           "verschiebbar.     " +
           text;
  return text;
}

// While dragging, the view scrolls by as far as the pointer is outside: with width 800, x = -15
// gives -15 and x = 810 gives 10. Otherwise, in play mode 1 with tracking, a margin of 30 pixels
// at either side scrolls horizontally: x = 10 gives -20 and x = 790 gives 20.
std::array<int, 2> autoScrollDelta(const CAutoScrollState& s, int x, int y, int w, int h) {
  std::array<int, 2> d{0, 0};
  if (s.autoScroll) {
    if (s.horizontal) d[0] = x < 0 ? x : x > w ? x - w : 0;
    if (s.vertical) d[1] = y < 0 ? y : y > h ? y - h : 0;
  } else if (s.tracked && s.playMode == 1 && w > 90) {
    if (x >= 0 && x < 30) d[0] = x - 30;
    else if (x > w - 30) d[0] = x - w + 30;
  }
  return d;
}

// A full wheel notch is 120 on Windows, and finer wheels send less. rest belongs to the caller and
// carries the remainder: three turns of 50 give 0, 0 and 1 step and leave 30. Division truncates
// towards zero, so -150 gives -1 and leaves -30.
int takeWheelSteps(int& rest, int delta) {
  rest += delta;
  const int steps = rest / 120;
  rest -= steps * 120;
  return steps;
}
