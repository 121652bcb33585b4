// The staff-notation pane's layout, notes and chord bar without widgets.
#include "analysis/TextMeasurer.h"
#include "audio/WaveSpectrum.h"
#include "documents/DocServices.h"
#include "documents/SpektrumDok.h"
#include "documents/tests/ScopedUndoSettings.h"
#include "platform/MessageService.h"
#include "recognition/ToneCarpet.h"
#include "recognition/ToneTable.h"
#include "views/spectrum/model/ChordBar.h"
#include "views/spectrum/model/SpectrumViewModel.h"
#include "views/spectrum/model/StaffNotes.h"
#include "views/spectrum/model/StaffPaneLayout.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

// 1000 samples at 100 per second; voices 0 .. 3 named; bar lines every
// 200 samples in 4/4 (a beat every 50).
struct Doc {
  CSpektrumDok doc;
  CSpectrumViewModel view;
  // Fourteen entries to match the fourteen voices assigned below. A flag left at its default
  // counts as shown, so a test that skips showOnly sees each named voice the notation allows.
  std::vector<CVoiceViewFlags> flags = std::vector<CVoiceViewFlags>(14);

  Doc(int samples = 1000) {
    for (auto& spec : doc.m_pSpectrum) {
      // An FFT of 8 points has 8 / 2 + 1 = 5 frequencies, the count passed to init.
      spec->setFFTFrqs(8000, 8);
      spec->init(samples, 5);
      spec->setSampleRate(100.0);
    }
    // The tone table and the carpet get the same length as the spectra, so one sample index is
    // valid in all of them.
    doc.toneTable()->setNumSamples(samples);
    doc.m_pToneCarpet->setNumSamples(samples);
    // Only voices 0 to 3 get a name. The other ten stay unnamed, which makes them unused slots
    // that the layout leaves out even when their flag says shown.
    doc.m_voices.assign(14, {});
    for (int v = 0; v < 4; ++v) doc.m_voices[static_cast<size_t>(v)].name = "V" + std::to_string(v);
    view.setDocument(&doc);
    view.resetState();
  }
  // For 1000 samples the lines stand at 0, 200, 400, 600 and 800, with none at the end itself. The
  // beats depend on these lines and on the time signature, so a test that wants another signature
  // sets it before calling this.
  void barLines(int step = 200) {
    doc.m_fixedBarLines.clear();
    for (int s = 0; s < doc.getNumSamples(); s += step) doc.m_fixedBarLines.push_back({s, 0, 0});
    doc.calcBeatList();
    doc.calcChordList();
  }
  // Calculates a fresh layout from the present state of the document and flags, so a change shows
  // only in the next call. The fixed-width measurer keeps the text widths independent of installed
  // fonts.
  CStaffPaneLayout layout(int viewOffset = 0) {
    CStaffPaneLayout l;
    calcStaffPaneLayout(l, doc, flags, viewOffset, CFixedWidthMeasurer());
    return l;
  }
  // Sets each flag, so voices absent from the list are hidden; an empty list hides all of them.
  void showOnly(std::vector<int> voices) {
    for (size_t v = 0; v < flags.size(); ++v)
      flags[v].shown = std::find(voices.begin(), voices.end(), static_cast<int>(v)) != voices.end();
  }
};

TEST(StaffPaneLayout, StavesNeedTheirHeightsAndStandOnTheirLines) {
  for (int n : {1, 2, 3}) {
    Doc d;
    std::vector<int> shown;
    for (int v = 1; v <= n; ++v) shown.push_back(v);
    d.showOnly(shown);
    const CStaffPaneLayout l = d.layout();
    ASSERT_EQ(l.count(), n);
    // One staff needs 95 pixels, two 143 and three 191: each further staff adds the 48 by which
    // the staves are spaced, while the first stays at 58.
    EXPECT_EQ(l.neededHeight(), 48 * n + 47) << n;
    EXPECT_EQ(l.staffY[0], 58);
    if (n > 1) {
      EXPECT_EQ(l.staffY[1] - l.staffY[0], 48);
    }
  }
  Doc none;
  none.showOnly({});
  // With no staff the height is a fixed 22, not the 47 that the formula above would give for n =
  // 0.
  EXPECT_EQ(none.layout().neededHeight(), 22);
}

TEST(StaffPaneLayout, StandardVoiceOnlyWhenTheNotationSaysSoAndUnusedSlotsNever) {
  Doc d;
  d.doc.m_notationConfig.showStandardVoice = 0;
  // Voice 0 is the standard voice: it is named and its flag is set, yet the notation setting alone
  // keeps it out here.
  EXPECT_EQ(d.layout().voices, (std::vector<int>{1, 2, 3}));
  d.doc.m_notationConfig.showStandardVoice = 1;
  // Two different reasons to drop out: voice 2 loses its name and becomes an unused slot, voice 3
  // keeps its name but is hidden.
  d.doc.m_voices[2].name.clear();
  d.flags[3].shown = 0;
  EXPECT_EQ(d.layout().voices, (std::vector<int>{0, 1}));
}

TEST(StaffPaneLayout, TranspositionChangesLabelAndKeyButNotTheClef) {
  Doc d;
  d.showOnly({1});
  // Two semitones up turn C major into D major, hence two sharps in the key and two accidental
  // positions in the header. The label gets the signed number of semitones.
  d.doc.m_voices[1].notation.transposition = 2;
  const CStaffPaneLayout l = d.layout();
  EXPECT_EQ(l.labels[0], "V1 (+2 Halbt.)");
  EXPECT_EQ(staffVoiceKey(d.doc, 1).fifths, 2);
  const CStaffHeaderPlace h = placeStaffHeader(d.doc, 1, l.headerX, 6);
  EXPECT_EQ(h.accidental, 'S');
  ASSERT_EQ(h.accidentalX.size(), 2u);
  EXPECT_EQ(h.clefX, l.headerX + 12);
  // The time signature follows the last accidental, so a longer key pushes it to the right, while
  // the clef keeps its distance from headerX.
  EXPECT_EQ(h.timeX, h.accidentalX.back() + 12);
  EXPECT_EQ(d.doc.m_voices[1].notation.clef.type, CMusicClef::treble);
}

TEST(StaffPaneLayout, SpareRoomMovesTheHeadersUpToTwelvePixelsBeforeTheView) {
  Doc d;
  d.showOnly({1});
  const CStaffPaneLayout tight = d.layout(0);
  // The offset is made of the header's own width, the gap of 12 that stays free before the view,
  // and 40 spare pixels. Exactly those 40 must turn up as the shift of headers and name fields.
  const CStaffPaneLayout wide = d.layout(tight.headerWidth + 12 + 40);
  EXPECT_EQ(wide.headerX, tight.headerX + 40);
  EXPECT_EQ(wide.nameRects[0].left, tight.nameRects[0].left + 40);
  // The spare room moves the header without widening it; otherwise the offset computed from the
  // tight layout would no longer fit.
  EXPECT_EQ(wide.headerWidth, tight.headerWidth);
}

TEST(StaffPaneLayout, TheStandardVoiceIsClippedOnlyWhenAnotherShownVoiceHasTones) {
  Doc d;
  d.showOnly({0, 1});
  EXPECT_FALSE(d.layout().standardClip);
  CToneNote* note = d.doc.toneTable()->addNote();
  note->voice = 2;
  CTableTone cell;
  // The cell points to the note, so the later change of note->voice reaches the layout without
  // touching the cell again.
  cell.note = note;
  d.doc.toneTable()->getSample(5).cells.push_back(cell);
  EXPECT_FALSE(d.layout().standardClip);  // voice 2 is not shown
  note->voice = 1;
  EXPECT_TRUE(d.layout().standardClip);
}

TEST(StaffPaneLayout, BarLinesRunThroughOnlyAlongUsedVoicesThatAllAskForIt) {
  // Staff 0 is voice 1 and staff 1 is voice 3. The index given to isStaffConnected is that of the
  // upper staff of a pair.
  Doc d;
  d.showOnly({1, 3});
  d.doc.m_voices[1].notation.barLinesThrough = 1;
  // One layout serves all the checks, because the changes below touch only the document, which
  // isStaffConnected reads anew, and not which voices are shown.
  CStaffPaneLayout l = d.layout();
  // Voice 2 lies between, hidden but used, without the flag.
  EXPECT_FALSE(isStaffConnected(l, d.doc, 0));
  d.doc.m_voices[2].notation.barLinesThrough = 1;
  // Voice 3 does not have the flag yet: the upper voice and the used ones in between decide, not
  // the lower staff's own voice.
  EXPECT_TRUE(isStaffConnected(l, d.doc, 0));
  d.doc.m_voices[2].notation.barLinesThrough = 0;
  // Without a name voice 2 is an unused slot and is passed over, so its cleared flag no longer
  // breaks the line.
  d.doc.m_voices[2].name.clear();
  EXPECT_TRUE(isStaffConnected(l, d.doc, 0));
  d.doc.m_voices[3].notation.barLinesThrough = 1;
  EXPECT_FALSE(isStaffConnected(l, d.doc, 1));  // the last staff
}

TEST(StaffPaneLayout, ButtonsGoWhenLessThanAHundredPixelsAreLeft) {
  CRect a, b;
  // Two pixels of the offset do not count: 101 leaves 99, one too few, and 102 leaves exactly 100.
  // On failure both rectangles come back empty.
  EXPECT_FALSE(staffPaneButtonRects(101, a, b));
  EXPECT_TRUE(a.isEmpty());
  ASSERT_TRUE(staffPaneButtonRects(102, a, b));
  EXPECT_EQ(a, CRect(18, 1, 49, 20));
  EXPECT_EQ(b, CRect(68, 1, 99, 20));
}

// Halves too narrow for a text: each button as wide as its text, one after
// the other; what has no room goes, the second first.
TEST(StaffPaneLayout, AButtonIsWideEnoughForItsTextOrHidden) {
  // At 252 there are 250 pixels, so each half has 125 and holds a button of 106, enough for 60 and
  // 100. At 202 a half leaves only 81, too little for 100, so the second button starts 18 pixels
  // after the first one's end at 78 and takes its 100. At 195 that would end at 196, beyond the
  // room.
  const struct {
    int offset, voicesNeed, noteNeed;
    CRect voices, note;
  } cases[] = {
      {252, 60, 100, CRect(18, 1, 124, 20), CRect(143, 1, 249, 20)},  // the halves hold both
      {202, 60, 100, CRect(18, 1, 78, 20), CRect(96, 1, 196, 20)},    // 200 px: side by side
      {195, 60, 100, CRect(18, 1, 78, 20), CRect()},                  // no room for the second
      {127, 40, 60, CRect(18, 1, 58, 20), CRect()},                   // beside the holistic dialog
      {120, 120, 60, CRect(), CRect()},                               // not even for the first
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.offset);
    CRect a, b;
    // The result speaks for the first button only: at 195 it is true although the second rectangle
    // is empty.
    EXPECT_EQ(staffPaneButtonRects(c.offset, a, b, c.voicesNeed, c.noteNeed), !c.voices.isEmpty());
    EXPECT_EQ(a, c.voices);
    EXPECT_EQ(b, c.note);
    // A hidden button compares its need with itself and passes, so only a visible one is tested
    // for its width.
    EXPECT_GE(a.isEmpty() ? c.voicesNeed : a.width(), c.voicesNeed);
    EXPECT_GE(b.isEmpty() ? c.noteNeed : b.width(), c.noteNeed);
  }
}

TEST(StaffPaneLayout, CarpetRowsFollowTheSpellingAndTheFinePitch) {
  Doc d;
  d.showOnly({1});
  d.doc.m_voices[1].notation.showCarpet = 1;
  const CStaffPaneLayout l = d.layout();
  ASSERT_TRUE(l.anyCarpet);
  // MIDI 73 (key 52): C#5 (position 1) raised, Db5 (position 2) lowered.
  EXPECT_EQ(l.keyPos[0][0][52], 2);
  // The second index picks the spelling: 0 lowered, 1 the default, 2 raised. Positions count from
  // the middle line, so one key lands on C or on D depending on the spelling.
  EXPECT_EQ(l.keyPos[0][2][52], 1);
  EXPECT_EQ(l.keyPos[0][1][52], 1);  // the default set spells C#
  // B4 (MIDI 71, key 50) on the middle line: fine step 505 is 0.05 above
  // it; 0.25 above lies about a quarter of a line distance higher.
  const int y = l.staffY[0];
  EXPECT_EQ(l.rowEnd[0][1][505], y);
  EXPECT_EQ(l.rowEnd[0][1][507], y - 2);  // round(6 * 0.25)
  // Pixel rows grow downwards, so the top of a row is the smaller number.
  EXPECT_LE(l.rowTop[0][1][505], l.rowEnd[0][1][505]);
  // Keys beyond the staff and half the gaps get no row.
  EXPECT_EQ(l.keyPos[0][1][0], CStaffPaneLayout::kNone);
  EXPECT_EQ(l.rowTop[0][1][5], CStaffPaneLayout::kNone);
  d.doc.m_voices[1].notation.showCarpet = 0;
  EXPECT_FALSE(d.layout().anyCarpet);
}

// ---- Notes ----

struct Call {
  enum Kind { glyph, line, bezier } kind;
  // A glyph uses only x1 and y1 and leaves the second point at 0; lines and curves use both points
  // and leave c at 0.
  int x1, y1, x2, y2;
  unsigned char c;
  COLORREF colour;
  bool centred;
};

// Keeps the calls in drawing order instead of painting. Tests that index into the result of
// glyphs() rely on that order, for instance to tell the lower head of a chord from the upper one.
class RecordingCanvas : public CStaffCanvas {
 public:
  std::vector<Call> calls;
  void glyph(int x, int y, unsigned char c, COLORREF colour, bool centred) override {
    calls.push_back({Call::glyph, x, y, 0, 0, c, colour, centred});
  }
  void line(int x1, int y1, int x2, int y2, COLORREF colour) override {
    calls.push_back({Call::line, x1, y1, x2, y2, 0, colour, false});
  }
  void bezier(const std::array<CStaffPoint, 4>& p, COLORREF colour) override {
    // Only the two end points are kept; the control points p[1] and p[2] are dropped.
    calls.push_back({Call::bezier, p[0].x, p[0].y, p[3].x, p[3].y, 0, colour, false});
  }
  std::vector<Call> glyphs(unsigned char c) const {
    std::vector<Call> out;
    for (const Call& k : calls)
      if (k.kind == Call::glyph && k.c == c) out.push_back(k);
    return out;
  }
};

// The base is the note value's denominator: 2 a half, 4 a quarter, 8 an eighth. Without heads the
// chord is a rest. The heads carry no tone until a test sets one.
CMusicChord chordOf(int base, std::vector<std::pair<int, int>> heads, int flags = 0) {
  CMusicChord c;
  c.base = base;
  c.flags = flags;
  for (auto [step, alter] : heads) c.heads.emplace_back(step, alter);
  return c;
}

// Steps: C4 = 60, so C5 = 67, D5 = 68, E5 = 69, F4 = 63, G5 = 71.
constexpr int C5 = 67, D5 = 68, E5 = 69, F4 = 63, G5 = 71, B4 = 66;

// The canvas receives the drawing calls; the two lists come from drawStaffNotes and run in
// parallel, one entry for each head.
struct Drawn {
  RecordingCanvas canvas;
  std::vector<CStaffPoint> heads;
  std::vector<const CToneNote*> tones;
};

void draw(Drawn& d, const std::vector<CMusicChord>& chords, std::vector<int> bars = {},
          std::function<bool(const CToneNote*)> marked = {}) {
  CStaffChordPlaces places;
  for (size_t i = 0; i < chords.size(); ++i) {
    // Chords stand 40 pixels apart from x = 100, so a test can tell from a call's x which chord it
    // belongs to: 100 is the first, 140 the second.
    places.x.push_back(100 + 40 * static_cast<int>(i));
    // Chords without a given bar all fall into bar 0, where accidentals carry over from one to the
    // next; -1 below means no triplet.
    places.bar.push_back(i < bars.size() ? bars[i] : 0);
    places.triplet.push_back(-1);
  }
  CStaffNoteStyle st;
  // The middle line, B4, lies at y = 100, and a position is half a line distance, 3 pixels. G5 is
  // five positions up, at 100 - 15 = 85.
  st.y0 = 100;
  st.lineDist = 6;
  drawStaffNotes(d.canvas, st, chords, places, marked, d.heads, d.tones);
}

TEST(StaffNotes, TheFarthestHeadDecidesTheStemAndItsLength) {
  Drawn d;
  draw(d, {chordOf(4, {{C5, 0}, {E5, 0}, {G5, 0}})});
  // Positions 1, 3, 5: stem down at x from 5 to -6.
  std::vector<Call> lines;
  for (const Call& c : d.canvas.calls)
    if (c.kind == Call::line) lines.push_back(c);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].x1, 100);
  EXPECT_EQ(lines[0].y1, 100 - 3 * 5);
  // G5 is farthest from the middle line and lies above it, so the stem goes down. It ends an
  // octave, seven positions, below the lowest head C5: 1 - 7 = -6, or 18 pixels below the middle
  // line, plus one.
  EXPECT_EQ(lines[0].y2, 100 + 3 * 6 + 1);
  EXPECT_EQ(d.canvas.glyphs(0xE5).size(), 3u);
}

TEST(StaffNotes, ASecondPutsTheLowerHeadLeftOfADownwardStem) {
  Drawn d;
  draw(d, {chordOf(4, {{D5, 0}, {E5, 0}})});
  const auto heads = d.canvas.glyphs(0xE5);
  ASSERT_EQ(heads.size(), 2u);
  EXPECT_EQ(heads[0].x1, 100 - 7);  // D5 in column 0: x - round(1.1 L)
  EXPECT_EQ(heads[1].x1, 100);      // E5 beside the stem
  // Upward stem (below the middle line): the upper head moves right.
  Drawn u;
  draw(u, {chordOf(4, {{F4, 0}, {F4 + 1, 0}})});
  const auto up = u.canvas.glyphs(0xE5);
  EXPECT_EQ(up[0].x1, 100);
  EXPECT_EQ(up[1].x1, 107);
}

TEST(StaffNotes, AccidentalsHoldForTheBarAndTheirOwnLine) {
  Drawn d;
  // Bar 0: F#4, F#4, F4, F#5; bar 1: F#4.
  draw(d,
       {chordOf(4, {{F4, 1}}), chordOf(4, {{F4, 1}}), chordOf(4, {{F4, 0}}), chordOf(4, {{F4 + 7, 1}}),
        chordOf(4, {{F4, 1}})},
       {0, 0, 0, 0, 1});
  std::vector<std::pair<unsigned char, int>> accidentals;
  // An accidental stands left of its head, so 20 is added before dividing: x from 160 to 199 gives
  // chord 2, whose head is at 180. 'S' is the sharp, 'R' the natural.
  for (const Call& c : d.canvas.calls)
    if (c.kind == Call::glyph && c.c >= 'P' && c.c <= 'T') accidentals.emplace_back(c.c, (c.x1 - 100 + 20) / 40);
  const std::vector<std::pair<unsigned char, int>> expected{{'S', 0}, {'R', 2}, {'S', 3}, {'S', 4}};
  EXPECT_EQ(accidentals, expected);
}

TEST(StaffNotes, DotsOnALineMoveUpAndRestsGetNoStem) {
  Drawn d;
  draw(d, {chordOf(2, {{B4, 0}}, CMusicChord::dotted), chordOf(4, {})});
  const auto dots = d.canvas.glyphs('.');
  ASSERT_EQ(dots.size(), 1u);
  // B4 lies on the middle line, where the dot would be hidden, so it moves up half a line distance
  // into the space.
  EXPECT_EQ(dots[0].y1, 100 - 3);
  EXPECT_EQ(d.canvas.glyphs('K').size(), 1u);  // the quarter rest
  int lines = 0;
  // The rest is the second chord, at x = 140; the limit leaves out the stem of the half note at
  // 100.
  for (const Call& c : d.canvas.calls) lines += c.kind == Call::line && c.x1 >= 140;
  EXPECT_EQ(lines, 0);
}

TEST(StaffNotes, ThreeTripletEighthsGetOneBracket) {
  Doc doc;
  doc.barLines();
  std::vector<CMusicChord> chords;
  for (int i = 0; i < 3; ++i) chords.push_back(chordOf(8, {{C5, 0}}, CMusicChord::triplet));
  chords.push_back(chordOf(4, {{C5, 0}}));
  CStaffChordPlaces places;
  // The mapping from samples to pixels is the identity, so the bar's 200 samples are 200 pixels.
  // Three triplet eighths share one beat of 40, a step of 13.3: 20, 33, 47, and the quarter
  // follows at 60.
  placeStaffChords(chords, doc.doc.m_beatList, 0, doc.doc.m_notationConfig.timeSignature, 10,
                   [](int s) { return s; }, places);
  EXPECT_EQ(places.triplet, (std::vector<int>{0, 1, 2, -1}));
  // The bar from 0 to 200 with 20 pixels of room each side: a beat 40.
  EXPECT_EQ(places.x, (std::vector<int>{20, 33, 47, 60}));
  RecordingCanvas canvas;
  std::vector<CStaffPoint> heads;
  std::vector<const CToneNote*> tones;
  CStaffNoteStyle st;
  drawStaffNotes(canvas, st, chords, places, {}, heads, tones);
  const auto marks = canvas.glyphs(0xF9);
  ASSERT_EQ(marks.size(), 1u);
  EXPECT_TRUE(marks[0].centred);
  // The mark is centred between the first head's left edge at 20 and the last head's right edge at
  // 47 + 7, which gives 37.
  EXPECT_EQ(marks[0].x1, (20 + 47 + 7) / 2);
}

TEST(StaffNotes, AMarkedTonesNoteStemAndFlagAreOrange) {
  // Tones are compared by address, so two empty notes are enough to tell marked from unmarked.
  CToneNote marked(nullptr), other(nullptr);
  CMusicChord single = chordOf(8, {{C5, 0}});
  single.heads[0].note = &marked;
  CMusicChord pair = chordOf(8, {{C5, 0}, {E5, 0}});
  pair.heads[0].note = &marked;
  pair.heads[1].note = &other;
  Drawn d;
  draw(d, {single, pair}, {}, [&](const CToneNote* n) { return n == &marked; });
  const COLORREF orange = RGB(255, 180, 0);
  std::vector<COLORREF> first, second;
  // The first chord stands at 100 and the second at 140, so 130 separates their calls.
  for (const Call& c : d.canvas.calls) (c.x1 < 130 ? first : second).push_back(c.colour);
  EXPECT_TRUE(std::all_of(first.begin(), first.end(), [&](COLORREF c) { return c == orange; }));
  // Two heads: only the marked head.
  EXPECT_EQ(std::count(second.begin(), second.end(), orange), 1);
  EXPECT_EQ(d.heads.size(), 3u);
  EXPECT_EQ(d.tones[0], &marked);
}

// ---- Chord bar ----

TEST(ChordBar, TheInsertPositionSnapsToHalfBeats) {
  struct Case {
    int numerator, denominator, sample, snapped;
  };
  // Bars of 200 samples: 4/4 has eighths of 25 samples, 6/8 sixteenths of
  // 200 / 12.
  for (const Case& c : {Case{4, 4, 112, 100}, Case{4, 4, 113, 125}, Case{6, 8, 20, 17}, Case{6, 8, 30, 33}}) {
    Doc d;
    d.doc.m_notationConfig.timeSignature = {c.numerator, c.denominator};
    d.barLines();
    // In 4/4, 112 / 25 = 4.48 rounds to 4 and gives 100, while 113 / 25 = 4.52 rounds to 5 and
    // gives 125. In 6/8, 20 is nearest to 16.7 and 30 to 33.3, each then rounded to a whole
    // sample.
    EXPECT_EQ(chordBarSelAt(d.doc, c.sample).insertPos, c.snapped) << c.numerator << "/" << c.denominator;
  }
}

// Adds what the chord commands need: bar lines, a clipboard and a place in the undo cache. The
// cache is shared by all tests, so the destructor takes the document out before the base class
// destroys it.
struct ChordDoc : Doc {
  std::vector<CChordClip> clipboard;
  ChordDoc() {
    barLines();
    docUndoCache().configure(100000, -1, "");
    docUndoCache().registerDoc(&doc, false);
  }
  ~ChordDoc() { docUndoCache().unregisterDoc(&doc); }
  // Writes straight into the document, so no undo step arises. Sorting by position matters because
  // hoveredChord is an index into this list.
  void addChord(int sample, int root) {
    doc.m_chordSymbols.push_back({sample, CChordSymbol(2, root, root)});
    std::sort(doc.m_chordSymbols.begin(), doc.m_chordSymbols.end(),
              [](const auto& a, const auto& b) { return a.position < b.position; });
    doc.calcChordList();
  }
  std::vector<int> positions() const {
    std::vector<int> p;
    for (const auto& e : doc.m_chordSymbols) p.push_back(e.position);
    return p;
  }
  bool run(int id, CChordBarSel sel) { return runChordCommand(id, doc, view, clipboard, sel); }
};

TEST(ChordBar, PointingAtAChordsStartShowsNoInsertMarkerALaterHalfBeatDoes) {
  ChordDoc d;
  d.addChord(100, 0);
  const CChordBarSel atStart = chordBarSelAt(d.doc, 101);
  EXPECT_EQ(atStart.hoveredChord, 0);
  // Sample 101 snaps to 100, where the chord itself starts, so there is no place to insert and the
  // position is -1. Sample 126 snaps to 125, which is free although the same chord is still under
  // the pointer.
  EXPECT_EQ(atStart.insertPos, -1);
  const CChordBarSel later = chordBarSelAt(d.doc, 126);
  EXPECT_EQ(later.hoveredChord, 0);
  EXPECT_EQ(later.insertPos, 125);
}

TEST(ChordBar, CopyAndPasteKeepBeatOffsetsAndDropWhatLiesBeyondTheEnd) {
  ChordDoc d;
  d.addChord(200, 0);
  d.addChord(300, 7);  // two beats later
  d.view.m_rangeStart = 200;
  d.view.m_rangeEnd = 399;
  d.view.m_rangeMarkOn = true;
  ASSERT_TRUE(d.view.hasMarkedRange());
  const CChordBarSel hover = chordBarSelAt(d.doc, 210);
  ASSERT_EQ(chordSelectionKind(d.doc, d.view, hover), 1);
  ASSERT_TRUE(d.run(40194, hover));
  ASSERT_EQ(d.clipboard.size(), 2u);
  // The clipboard stores beats, not samples: 300 - 200 = 100 samples are two beats of 50.
  EXPECT_DOUBLE_EQ(d.clipboard[1].offset, 2.0);
  // The mark is taken away so that the paste follows the pointed position and not the range.
  d.view.m_rangeMarkOn = false;
  // A free position: the first at the snapped sample, the second two beats on.
  ASSERT_TRUE(d.run(40196, chordBarSelAt(d.doc, 612)));
  EXPECT_EQ(d.positions(), (std::vector<int>{200, 300, 600, 700}));
  // Near the end only the first fits.
  ASSERT_TRUE(d.run(40196, chordBarSelAt(d.doc, 925)));
  EXPECT_EQ(d.positions(), (std::vector<int>{200, 300, 600, 700, 925}));
  // Inside a chord less than two beats after its start: from its start.
  d.clipboard.resize(1);
  d.clipboard[0].chord = CChordSymbol(2, 5, 5);
  const CChordBarSel inside = chordBarSelAt(d.doc, 652);
  ASSERT_EQ(inside.hoveredChord, 2);
  ASSERT_TRUE(d.run(40196, inside));
  // Sample 652 is about one beat into the chord at 600, so the paste replaces that chord: the
  // positions stay, only its symbol changes.
  EXPECT_EQ(d.positions(), (std::vector<int>{200, 300, 600, 700, 925}));
  EXPECT_EQ(d.doc.m_chordSymbols[2].symbol.root, 5);
}

TEST(ChordBar, APasteWhollyBeyondTheEndChangesNothing) {
  ChordDoc d;
  d.clipboard.push_back({0.0, CChordSymbol()});
  d.clipboard.push_back({4.0, CChordSymbol()});
  const int steps = docUndoCache().getStepCount(&d.doc);
  // Step count and modified flag are set to a known state first, so that a refused paste can be
  // shown to touch neither.
  d.doc.SetModifiedFlag(false);
  CChordBarSel sel;
  sel.insertPos = 999;
  // The entry left over has an offset of four beats: 999 + 200 = 1199, beyond the last sample 999.
  d.clipboard.erase(d.clipboard.begin());  // the one entry lands after the end
  EXPECT_FALSE(d.run(40196, sel));
  EXPECT_TRUE(d.doc.m_chordSymbols.empty());
  EXPECT_EQ(docUndoCache().getStepCount(&d.doc), steps);
  EXPECT_FALSE(d.doc.IsModified());
}

TEST(ChordBar, CutAndDeleteAreUndoSteps) {
  ChordDoc d;
  d.addChord(200, 0);
  d.addChord(400, 2);
  ASSERT_TRUE(d.run(40192, chordBarSelAt(d.doc, 210)));
  EXPECT_EQ(d.positions(), (std::vector<int>{400}));
  EXPECT_EQ(d.clipboard.size(), 1u);
  EXPECT_EQ(docUndoCache().getUndoText(&d.doc), "Akkord(e) ausschneiden");
  ASSERT_TRUE(d.run(40197, chordBarSelAt(d.doc, 410)));
  EXPECT_TRUE(d.positions().empty());
  // One undo takes back only the deletion; the chord cut before it, at 200, stays away.
  ASSERT_TRUE(docUndoCache().undo(&d.doc));
  EXPECT_EQ(d.positions(), (std::vector<int>{400}));
  // Without a hovered chord neither does anything.
  EXPECT_FALSE(d.run(40197, chordBarSelAt(d.doc, 610)));
}

TEST(ChordBar, AStepThatCannotBeStoredIsToldOnceAndTheChangeStillHappens) {
  ChordDoc d;
  d.addChord(200, 0);
  d.addChord(400, 2);
  ASSERT_TRUE(d.run(40197, chordBarSelAt(d.doc, 210)));
  ASSERT_EQ(docUndoCache().getStepCount(&d.doc), 1);
  // The document leaves the cache while the settings change and is then registered again, which
  // also drops the step counted above.
  docUndoCache().unregisterDoc(&d.doc);
  ScopedUndoSettings undoOff(-1, -1, "");
  docUndoCache().registerDoc(&d.doc, false);
  ScriptedMessageService messages;
  ScopedMessageService scope(messages);
  ASSERT_TRUE(d.run(40197, chordBarSelAt(d.doc, 410)));
  // A third chord gives the second failing deletion something to remove, so that the single
  // message below stands for two lost steps.
  d.addChord(600, 4);
  ASSERT_TRUE(d.run(40197, chordBarSelAt(d.doc, 610)));
  EXPECT_TRUE(d.positions().empty());
  EXPECT_EQ(docUndoCache().getStepCount(&d.doc), 0);
  ASSERT_EQ(messages.shown().size(), 1u);
  EXPECT_NE(messages.shown()[0].text.find("konnte nicht gespeichert werden"), std::string::npos);
}

TEST(ChordBar, ANewChordOnAnOccupiedStartIsRefused) {
  ChordDoc d;
  d.addChord(200, 0);
  int asked = 0;
  chordBarHooks().editChord = [&](CChordSymbol& s, const std::string& title, int help) {
    ++asked;
    EXPECT_EQ(title, "Neuer Akkord");
    EXPECT_EQ(help, 661);
    s = CChordSymbol(3, 9, 9);
    return true;
  };
  CChordBarSel sel;
  sel.insertPos = 200;
  ScriptedMessageService messages;
  ScopedMessageService scope(messages);
  EXPECT_FALSE(d.run(40199, sel));
  ASSERT_EQ(messages.shown().size(), 1u);
  EXPECT_EQ(messages.shown()[0].text, kChordOccupiedError);
  // The occupied start is found before the dialog hook is called, so the user is not asked for a
  // chord that would be refused.
  EXPECT_EQ(asked, 0);
  sel.insertPos = 250;
  EXPECT_TRUE(d.run(40199, sel));
  EXPECT_EQ(d.positions(), (std::vector<int>{200, 250}));
  EXPECT_EQ(d.doc.m_chordSymbols[1].symbol, CChordSymbol(3, 9, 9));
  // The hook outlives this test but refers to its local variable, so it must be emptied here.
  chordBarHooks().editChord = {};
}

TEST(ChordBar, ThePopupOffersRangeItemsOnlyInsideTheRange) {
  auto has = [](const std::vector<int>& ids, int id) { return std::find(ids.begin(), ids.end(), id) != ids.end(); };
  const auto single = chordPopupCommands(0, false, true, true);
  EXPECT_TRUE(has(single, 40184));
  EXPECT_TRUE(has(single, 40190));
  EXPECT_FALSE(has(single, 40187) || has(single, 40191) || has(single, 40198));
  const auto range = chordPopupCommands(1, false, false, false);
  EXPECT_TRUE(has(range, 40187) && has(range, 40191) && has(range, 40198));
  EXPECT_FALSE(has(range, 40186) || has(range, 40190) || has(range, 40196) || has(range, 40199));
  // Kind -1 means neither a chord nor the range is under the pointer. The second argument alone
  // then decides whether 40191 is offered, as the next check shows.
  const auto free = chordPopupCommands(-1, true, false, true);
  EXPECT_EQ(free, (std::vector<int>{40191, 40199}));
  EXPECT_EQ(chordPopupCommands(-1, false, false, true), (std::vector<int>{40199}));
  // The range's own delete item 40198 runs the same command as the single one, 40197; 40184 passes
  // through unchanged.
  EXPECT_EQ(chordCommandOf(40198), 40197);
  EXPECT_EQ(chordCommandOf(40184), 40184);
}

TEST(ChordBar, PlayingGoesToTheHookWithTheHoveredSymbol) {
  ChordDoc d;
  d.addChord(200, 4);
  std::vector<CChordSymbol> played;
  chordBarHooks().playChord = [&](const CChordSymbol& s) { played.push_back(s); };
  // Sample 5 lies before the chord, so the command returns false and the hook is not called; only
  // the second run adds to the list.
  EXPECT_FALSE(d.run(40185, chordBarSelAt(d.doc, 5)));
  EXPECT_TRUE(d.run(40185, chordBarSelAt(d.doc, 260)));
  // Emptied before the ASSERT, which leaves the test at once on failure and would otherwise keep a
  // hook that refers to a dead local list.
  chordBarHooks().playChord = {};
  ASSERT_EQ(played.size(), 1u);
  EXPECT_EQ(played[0].root, 4);
}

}  // namespace
