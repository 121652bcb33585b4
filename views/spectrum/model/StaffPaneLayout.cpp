/*
 * Computes the geometry of a stack of staves from the document's voices, without drawing anything.
 * The layout is built in stages that depend on each other: the shown voices first, then line
 * distances and staff heights, then label and header widths, and last the carpet's pitch tables,
 * which read all but the widths. The remaining functions answer single questions from the document
 * or a finished layout: key, header positions, colour, bar-line connection and button rectangles.
 * Voice numbers index the document's voices, while staff numbers index the layout's list of shown
 * ones.
 */
#include "views/spectrum/model/StaffPaneLayout.h"

#include "analysis/TextMeasurer.h"
#include "analysis/model/AlterationSet.h"
#include "analysis/model/MusicPitch.h"
#include "documents/SpektrumDok.h"
#include "framework/NumericHelpers.h"
#include "recognition/ToneTable.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr COLORREF kBlack = 0x000000;
constexpr COLORREF kSilver = 0xC0C0C0;

// An empty name marks an unused slot, and a voice without an entry in the flags counts as hidden.
// Voice 0 needs the project's own switch as well as its view flag.
bool isShown(const CSpektrumDok& doc, const std::vector<CVoiceViewFlags>& flags, int v) {
  const size_t i = static_cast<size_t>(v);
  if (i >= doc.m_voices.size() || doc.m_voices[i].name.empty()) return false;
  if (i >= flags.size() || !flags[i].shown) return false;
  return v != 0 || doc.m_notationConfig.showStandardVoice;
}

// A tone of the table belongs to a shown voice other than the standard one.
bool tableHasOtherShownVoice(const CSpektrumDok& doc, const std::vector<int>& voices) {
  const CToneTable* table = doc.toneTable();
  // The search below starts at the second entry, so the list must not be empty; with a single
  // staff there is no other voice to find.
  if (!table || voices.size() < 2) return false;
  for (int s = 0; s < table->getNumSamples(); ++s)
    for (const CTableTone& cell : table->getSample(s).cells)
      if (cell.note && cell.note->voice != 0 &&
          std::find(voices.begin() + 1, voices.end(), cell.note->voice) != voices.end())
        return true;
  return false;
}

// Works in two passes per spelling, because the upper end of a step's run needs the lower end of
// the step after it. The tables are emptied before the early return, so a voice that has stopped
// showing its carpet keeps no rows from an earlier layout.
void buildPitchTables(CStaffPaneLayout& out, const CSpektrumDok& doc, size_t staff) {
  auto& keyPos = out.keyPos[staff];
  auto& rowEnd = out.rowEnd[staff];
  auto& rowTop = out.rowTop[staff];
  for (auto& t : keyPos) t.fill(CStaffPaneLayout::kNone);
  for (auto& t : rowEnd) t.fill(CStaffPaneLayout::kNone);
  for (auto& t : rowTop) t.fill(CStaffPaneLayout::kNone);
  const int voice = out.voices[staff];
  const CVoiceNotation& vn = doc.m_voices[static_cast<size_t>(voice)].notation;
  if (!vn.showCarpet) return;
  out.anyCarpet = true;
  const int t = vn.transposition;
  const CMusicKey key = staffVoiceKey(doc, voice);
  std::vector<int> keyAlters;
  key.getStepAlterations(keyAlters);
  CAlterationSet sets[3];
  sets[0].setAllLowered();
  sets[1] = doc.m_notationConfig.alterations;
  sets[2].setAllRaised();
  const int L = out.lineDist, h = out.halfLineDist, D = out.staffDist;
  const int y = out.staffY[staff];
  for (size_t s = 0; s < 3; ++s) {
    std::vector<int> steps, alters;
    sets[s].getStepAlterTables(steps, alters);
    for (int k = 0; k < CStaffPaneLayout::kKeys; ++k) {
      CMusicPitch pitch;
      int step = 0;
      // Key and tone number are both moved by the transposition: with t = 2, MIDI key 60 (k = 39)
      // is spelt as 62 in a key that is also 2 higher.
      pitch.setFromMidi(key, keyAlters, steps, alters, k + 21 + t, &step);
      const int p = vn.clef.getStaffPos(step);
      // Positions count half line distances from the middle line, so D = 4 keeps -8 to 8. A key
      // beyond that stays kNone, and its ten steps get no rows.
      if (p >= -4 - D && p <= 4 + D) keyPos[s][static_cast<size_t>(k)] = p;
    }
    for (int i = 0; i < CStaffPaneLayout::kRows; ++i) {
      const int k = i / 10;
      const int p = keyPos[s][static_cast<size_t>(k)];
      if (p == CStaffPaneLayout::kNone) continue;
      // The fine scale's pitch of step i: 20.5 + (i + 0.5) / 10.
      const double pitch = 20.5 + (i + 0.5) * 0.1;
      // A key's ten steps spread over about one line distance around its staff position: the
      // offsets run from -0.45 to 0.45 semitones, which for L = 20 is 9 pixels below to 9 above.
      const int e = y - h * p - roundToInt(L * (pitch - (k + 21)));
      if (e >= 0 && e < out.layoutHeight) rowEnd[s][static_cast<size_t>(i)] = e;
    }
    for (int i = 0; i < CStaffPaneLayout::kRows; ++i) {
      const int e = rowEnd[s][static_cast<size_t>(i)];
      if (e == CStaffPaneLayout::kNone) continue;
      int top = e;
      if (i < CStaffPaneLayout::kRows - 1) {
        const int next = rowEnd[s][static_cast<size_t>(i + 1)];
        // With L = 20 the first two steps of a key end 9 and 7 pixels below its position, so the
        // first run covers 9 and 8. Where the next step is missing or not higher, as when the next
        // key shares the staff position, the run stays one pixel.
        if (next != CStaffPaneLayout::kNone && next < e) top = std::max(0, next + 1);
      }
      rowTop[s][static_cast<size_t>(i)] = top;
    }
  }
}

}  // namespace

int CStaffPaneLayout::staffOfVoice(int voice) const {
  const auto it = std::find(voices.begin(), voices.end(), voice);
  return it == voices.end() ? -1 : static_cast<int>(it - voices.begin());
}

CMusicKey staffVoiceKey(const CSpektrumDok& doc, int voice) {
  CMusicKey key = doc.m_notationConfig.key;
  if (voice >= 0 && static_cast<size_t>(voice) < doc.m_voices.size())
    key.transpose(doc.m_voices[static_cast<size_t>(voice)].notation.transposition);
  return key;
}

// The voice must exist in the document: the key lookup tolerates a bad number, but the clef is
// read without a check.
CStaffHeaderPlace placeStaffHeader(const CSpektrumDok& doc, int voice, int headerX, int L) {
  CStaffHeaderPlace h;
  h.clefX = headerX + 2 * L;
  const CMusicKey key = staffVoiceKey(doc, voice);
  key.getDrawInfo(doc.m_voices[static_cast<size_t>(voice)].notation.clef, h.accidental, h.accidentalPos);
  for (size_t j = 0; j < h.accidentalPos.size(); ++j)
    h.accidentalX.push_back(h.clefX + L / 2 + 2 * L + static_cast<int>(j) * L);
  // For L = 6 and headerX = 50 the clef is at 62; two accidentals stand at 77 and 83 and put the
  // time signature at 95, none puts it at 80.
  h.timeX = (h.accidentalX.empty() ? h.clefX + L : h.accidentalX.back()) + 2 * L;
  return h;
}

void calcStaffPaneLayout(CStaffPaneLayout& out, const CSpektrumDok& doc,
                         const std::vector<CVoiceViewFlags>& viewFlags, int viewOffset,
                         const CTextMeasurer& measurer) {
  const CNotationConfig& nc = doc.m_notationConfig;
  out.voices.clear();
  const int slots = std::min(static_cast<int>(doc.m_voices.size()), CSpektrumDok::kVoices);
  for (int v = 0; v < slots; ++v)
    if (isShown(doc, viewFlags, v)) out.voices.push_back(v);
  const size_t n = out.voices.size();
  // Voices are collected in ascending order, so a shown standard voice can only be the first
  // entry.
  out.standardClip = n > 0 && out.voices[0] == 0 && tableHasOtherShownVoice(doc, out.voices);
  out.labels.clear();
  for (int v : out.voices) out.labels.push_back(doc.m_voices[static_cast<size_t>(v)].getNameWithTransposition());
  // Damaged values never reach a division or a zero-height font.
  const int L = std::max(2, static_cast<int>(nc.lineDistance));
  const int D = std::max(1, static_cast<int>(nc.staffDistance));
  out.lineDist = L;
  out.halfLineDist = L / 2;
  out.staffDist = D;
  out.staffY.resize(n);
  // Neighbouring middle lines are D + 4 line distances apart: L = 6 and D = 4 give 58, 106, 154.
  for (size_t i = 0; i < n; ++i) out.staffY[i] = ((D + 4) * static_cast<int>(i) + D + 2) * L + 22;
  out.layoutHeight = n ? out.staffY.back() + (D + 2) * L - 21 : 0;
  int W = 0;
  for (const std::string& label : out.labels) W = std::max(W, measurer.textWidth("Arial", 2 * L, 700, label));
  out.nameRects.resize(n);
  for (size_t i = 0; i < n; ++i) out.nameRects[i] = CRect(10, out.staffY[i] - 2 * L, W + 10, out.staffY[i] + 2 * L);
  out.headerX = W + 20;
  out.headerWidth = 0;
  for (int v : out.voices) {
    const CStaffHeaderPlace h = placeStaffHeader(doc, v, out.headerX, L);
    const int last = h.accidentalX.empty() ? h.clefX + L : h.accidentalX.back();
    // Leaves two line distances after the time signature's x, which itself lies two beyond the
    // last accidental.
    out.headerWidth = std::max(out.headerWidth, last + 4 * L);
  }
  // Labels and headers move right together until the widest header ends 12 pixels before the
  // spectrum view. Without spare room they stay at the left.
  const int spare = viewOffset - out.headerWidth - 12;
  if (spare > 0) {
    out.headerX += spare;
    for (CRect& r : out.nameRects) {
      r.left += spare;
      r.right += spare;
    }
  }
  // Must be cleared before the tables are built, since building them only ever sets it.
  out.anyCarpet = false;
  out.keyPos.resize(n);
  out.rowEnd.resize(n);
  out.rowTop.resize(n);
  for (size_t i = 0; i < n; ++i) buildPitchTables(out, doc, i);
}

COLORREF staffColourOf(const CSpektrumDok& doc, int voice) {
  const double f = doc.m_notationConfig.colourIntensity / 100.0;
  const COLORREF c = voice >= 0 && static_cast<size_t>(voice) < doc.m_voices.size()
                         ? static_cast<COLORREF>(doc.m_voices[static_cast<size_t>(voice)].colour)
                         : kBlack;
  return blendColors(f, c, voice == 0 ? kSilver : kBlack);
}

bool isStaffConnected(const CStaffPaneLayout& layout, const CSpektrumDok& doc, int staff) {
  if (staff < 0 || staff + 1 >= layout.count()) return false;
  const int v = layout.voices[static_cast<size_t>(staff)];
  const int next = layout.voices[static_cast<size_t>(staff + 1)];
  auto through = [&](int i) { return doc.m_voices[static_cast<size_t>(i)].notation.barLinesThrough != 0; };
  if (!through(v)) return false;
  // With staves for voices 1 and 4, a hidden but named voice 3 without the flag breaks the
  // connection, while an unnamed voice 2 is ignored. The lower staff's own flag does not matter.
  for (int i = v + 1; i < next; ++i)
    if (!doc.m_voices[static_cast<size_t>(i)].name.empty() && !through(i)) return false;
  return true;
}

bool staffPaneButtonRects(int viewOffset, CRect& voices, CRect& noteDisplay, int voicesNeed, int noteNeed) {
  const int w = viewOffset - 2;
  if (w < 100) {
    voices = noteDisplay = CRect();
    return false;
  }
  voices = CRect(18, 1, w / 2 - 1, 20);
  noteDisplay = CRect(w / 2 + 18, 1, w - 1, 20);
  // For viewOffset = 202 each half is 81 pixels wide. Needs of 100 and 50 fail here, then fit one
  // after the other as 18 to 118 and 136 to 186.
  if (voices.width() >= voicesNeed && noteDisplay.width() >= noteNeed) return true;
  // A cut text reads as another word: each button as wide as its text, one
  // after the other, and what finds no room goes.
  voices = CRect(18, 1, 18 + voicesNeed, 20);
  noteDisplay = CRect(voices.right + 18, 1, voices.right + 18 + noteNeed, 20);
  if (noteDisplay.right > w - 1) noteDisplay = CRect();
  // The second button starts after the first, so when the first has no room both go. Losing only
  // the second still returns true.
  if (voices.right > w - 1) voices = noteDisplay = CRect();
  return !voices.isEmpty();
}
