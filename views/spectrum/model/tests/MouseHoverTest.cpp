#include "audio/PitchMath.h"
#include "audio/WaveSpectrum.h"
#include "documents/SpecBox.h"
#include "documents/SpektrumDok.h"
#include "framework/FastMath.h"
#include "recognition/ToneCarpet.h"
#include "recognition/ToneTable.h"
#include "views/spectrum/model/MouseHover.h"
#include "views/spectrum/model/SpectrumViewModel.h"

#include <fmt/printf.h>
#include <gtest/gtest.h>

namespace {

struct Host : CSpectrumViewHost {
  int clientWidth() const override { return 400; }
  int clientHeight() const override { return 300; }
};

// A stereo project of 500 samples at 100 a second with 200 FFT rows, and
// voices 0..2 shown as notes and wave lines.
struct Hover {
  CSpektrumDok doc;
  CSpectrumViewModel model;
  Host host;

  Hover() {
    for (auto& spec : doc.m_pSpectrum) {
      spec->setFFTFrqs(8000, 398);
      spec->init(500, 200);
      spec->setSampleRate(100.0);
    }
    doc.m_nNumChan = 2;
    doc.toneTable()->setNumSamples(500);
    doc.m_voices.assign(3, {});
    for (int v = 0; v < 3; ++v) {
      doc.m_voices[size_t(v)].name = "Stimme " + std::to_string(v);
      doc.m_voices[size_t(v)].displayMode = 2;
    }
    doc.m_profileNames = {"[Ist-Zustand]", "Soll 1", "Soll 2", "Soll 3", "Soll 4", "Soll 5"};
    model.setDocument(&doc);
    model.resetState();
    model.setHost(&host);
    model.m_samplesPerPixel = 1;
    model.m_rangeMarkOn = false;
  }
  CSpecBoxHandle& box(int family, int kind, int first, int end, int low, int high) {
    auto& list = (family ? doc.m_toneBoxes : doc.m_freqBoxes)[size_t(model.m_editProfile)][size_t(kind)];
    CSpecBoxHandle h;
    h.first = first;
    h.end = end;
    h.low = low;
    h.high = high;
    h.box = family ? std::unique_ptr<CSpecBox>(createToneViewBox(kind))
                   : std::unique_ptr<CSpecBox>(createFreqViewBox(kind));
    list.push_back(std::move(h));
    return list.back();
  }
  // A note active over s0 .. s0 + length - 1; with wavePitch > 0 a wave line
  // of the edit profile over the same samples.
  int tone(int s0, int length, int pitch, bool mark = false, double wavePitch = 0.0) {
    CToneNote* note = doc.toneTable()->addNote();
    note->midiPitch = static_cast<uint8_t>(pitch);
    std::vector<CTableTone> cells(static_cast<size_t>(length));
    const int k = model.m_editProfile;
    for (CTableTone& c : cells) {
      c.note = note;
      if (wavePitch > 0.0) {
        note->hasWave[k] = 1;
        c.levelCodes[k][0] = c.levelCodes[k][1] = encodeLevel(0.5);
        c.pitchCodes[k] = encodeRange16(3, wavePitch);
      }
    }
    int c0 = -1;
    doc.toneTable()->insertTone(cells, s0, &c0);
    if (mark) model.setToneMarked(s0, c0, true);
    return c0;
  }
  // The client row at the middle of a MIDI pitch's key (tone view, no scroll).
  int rowOfPitch(int pitch) const {
    const int k = model.getToneKeyHeight();
    return model.contentHeight() - ((pitch - 21) * k + k / 2) - 1;
  }
  CToneHit toneAt(int x, int y) const { return hitTestTones(model, model.mousePosAt(x, y, 0, 0, false, false, false), 0); }
};

TEST(MouseHover, BoxBordersCornersAndTheSmallestBoxInside) {
  Hover h;
  // Client rectangles (frequency view, 200 rows): A (10, 3)-(50, 31) of kind
  // 0, B (20, 13)-(30, 23) inside it, C a kind-1 box sharing A's left edge.
  h.box(0, 0, 10, 50, 169, 197);
  h.box(0, 0, 20, 30, 177, 187);
  h.box(0, 1, 10, 15, 100, 110);
  struct Case {
    int x, y, code, kind, index;
  };
  for (const Case c : {Case{25, 18, 1, 0, 1},   // inside both: the smaller
                       Case{15, 20, 1, 0, 0},   // inside A only
                       Case{10, 3, 20, 0, 0},   // top-left corner
                       Case{49, 30, 40, 0, 0},  // bottom-right corner
                       Case{51, 20, 8, 0, 0},   // right border within 2 px
                       Case{11, 95, 4, 1, 0},   // C's left border (kind 1 first)
                       Case{30, 3, 16, 0, 0},   // top border
                       Case{80, 20, 0, 0, -1}})
  {
    const CBoxHit hit = hitTestBoxes(h.model, c.x, c.y, 0, 0);
    EXPECT_EQ(hit.code, c.code) << c.x << "," << c.y;
    if (c.code) {
      EXPECT_EQ(std::make_pair(hit.kind, hit.index), std::make_pair(c.kind, c.index)) << c.x << "," << c.y;
    }
  }
  EXPECT_EQ(CSpectrumViewModel::getBorderCursorId(20), CSpectrumViewModel::cursorSizeNWSE);

  // Overlapping borders: the kind visited first wins, kind 1 before kind 0.
  h.box(0, 1, 10, 50, 169, 197);
  EXPECT_EQ(hitTestBoxes(h.model, 10, 20, 0, 0).kind, 1);
}

TEST(MouseHover, ATranspositionHandleLiesOverItsBox) {
  Hover h;
  h.model.m_viewMode = 1;
  CSpecBoxHandle& b = h.box(1, 2, 100, 200, 300, 500);
  static_cast<CToneTransposeBox*>(b.box.get())->semitones[0] = 3.0;
  std::vector<int> xs, ys, ys2;
  h.model.getTransBoxHandles(0, 0, CRect(100, 880 - 500, 200, 880 - 300), {3.0}, xs, ys, ys2);
  const CBoxHit hit = hitTestBoxes(h.model, xs[0] + 3, ys2[0] - 2, 0, 0);
  EXPECT_EQ(hit.code, 2);
  EXPECT_EQ(hit.handle, 0);
  // Without the box labels the handle is no target: inside the box.
  h.model.m_showBoxProps = false;
  EXPECT_EQ(hitTestBoxes(h.model, xs[0] + 3, ys2[0] - 2, 0, 0).code, 1);
}

TEST(MouseHover, ToneHitsPreferMarkedStartsShortBodiesAndHandles) {
  Hover h;
  h.model.m_viewMode = 1;
  // Two notes starting together on pitch 60: the marked one is chosen.
  h.tone(50, 30, 60);
  const int marked = h.tone(50, 30, 60, true);
  CToneHit hit = h.toneAt(50, h.rowOfPitch(60));
  EXPECT_EQ(hit.code, 2);
  EXPECT_EQ(hit.tone, (std::array<int, 2>{50, marked}));
  EXPECT_EQ(h.toneAt(79, h.rowOfPitch(60)).code, 3);
  EXPECT_EQ(h.toneAt(50, h.rowOfPitch(61)).code, 0);

  // A short note on a long one of the same pitch: the short body wins.
  h.tone(100, 100, 64);
  const int shortTone = h.tone(140, 10, 64);
  hit = h.toneAt(144, h.rowOfPitch(64));
  EXPECT_EQ(hit.code, 1);
  EXPECT_EQ(hit.tone, (std::array<int, 2>{140, shortTone}));
  EXPECT_EQ(h.toneAt(170, h.rowOfPitch(64)).tone[0], 100);

  // A wave line: the move handle two key heights above its first point, the
  // point itself its start.
  h.tone(300, 20, 70, false, 72.0);
  const int k = h.model.getToneKeyHeight();
  const int waveY = h.model.contentHeight() - 1 - h.model.getPitchPixelY(72.0, false);
  EXPECT_EQ(h.toneAt(300, waveY - 2 * k).code, 4);
  EXPECT_EQ(h.toneAt(300, waveY).code, 5);
  EXPECT_EQ(h.toneAt(319, waveY + k).code, 6);
  // A hidden voice's tones are no targets.
  h.model.m_voiceViewFlags[0].shown = 0;
  EXPECT_EQ(h.toneAt(300, waveY).code, 0);
}

TEST(MouseHover, TheLaterOfTwoBarLinesAndBeatLinesOnlyInTheirStrips) {
  Hover h;
  h.doc.m_fixedBarLines = {{100, 0, 0}, {101, 0, 0}, {300, 2, 0}};
  // Frequency view: 200 rows in a client 300 high, bottom limit 199.
  EXPECT_EQ(hitTestBarLine(h.model, 100, 120, 0, 0, 399, 199), 1);
  EXPECT_EQ(hitTestBarLine(h.model, 98, 120, 0, 0, 399, 199), 0);
  EXPECT_EQ(hitTestBarLine(h.model, 300, 120, 0, 0, 399, 199), -1);
  EXPECT_EQ(hitTestBarLine(h.model, 301, 10, 0, 0, 399, 199), 2);
  EXPECT_EQ(hitTestBarLine(h.model, 299, 190, 0, 0, 399, 199), 2);
  EXPECT_EQ(hitTestBarLine(h.model, 100, 200, 0, 0, 399, 199), -1);
  // Scrolled by 50 pixels the line at 300 sits at x 250.
  EXPECT_EQ(hitTestBarLine(h.model, 250, 10, 50, 0, 399, 199), 2);
  h.model.m_barLineView[0] = 0;
  EXPECT_EQ(hitTestBarLine(h.model, 100, 120, 0, 0, 399, 199), -1);
}

TEST(MouseHover, AutomaticBarLinesGetTooltipRectanglesFixedOnesDoNot) {
  Hover h;
  std::vector<CRect> rects;
  getBarLineHitRects(h.model, 0, 0, 399, 199, rects);
  EXPECT_TRUE(rects.empty());
  // Bar lines at 100 (automatic) and 200 (fixed), a beat at 150.
  h.doc.m_beatList.beats = {{100, 0, 0, 0}, {150, 1, 0, 0}, {200, 0, 1, 1}, {250, 1, 0, 1}};
  getBarLineHitRects(h.model, 0, 0, 399, 199, rects);
  ASSERT_EQ(rects.size(), 1u);
  // No lower strip in the frequency view: one rectangle over the upper one.
  EXPECT_EQ(rects[0], CRect(95, 0, 106, 21));
  getBarLineHitRects(h.model, 50, 0, 399, 199, rects);
  ASSERT_EQ(rects.size(), 1u);
  EXPECT_EQ(rects[0].left, 45);
  h.model.m_barLineView[0] = 0;
  getBarLineHitRects(h.model, 0, 0, 399, 199, rects);
  EXPECT_TRUE(rects.empty());
}

TEST(MouseHover, StatusTextsOfTheFrequencyAndToneView) {
  Hover h;
  h.doc.m_pSpectrum[0]->getSample(50)[0].amplCode = 200;
  // The DC row of a stereo spectrum.
  std::string text = hoverStatusText(h.model, h.model.mousePosAt(50, 199, 0, 0, false, false, false));
  EXPECT_EQ(text, fmt::sprintf("t = 0.500 s, DC-Anteil:   Wert = (%.4f/%.4f)", decodeLevel(200), decodeLevel(127)));
  text = hoverStatusText(h.model, h.model.mousePosAt(50, 190, 0, 0, false, false, false));
  EXPECT_EQ(text.rfind("t = 0.500 s, f = ", 0), 0u) << text;
  EXPECT_NE(text.find("Ampl = ("), std::string::npos) << text;
  // Outside the data: nothing; a marked range follows the text.
  EXPECT_EQ(hoverStatusText(h.model, h.model.mousePosAt(600, 20, 0, 0, false, false, false)), "");
  h.model.m_rangeMarkOn = true;
  h.model.m_rangeStart = 10;
  h.model.m_rangeEnd = 19;
  text = hoverStatusText(h.model, h.model.mousePosAt(50, 199, 0, 0, false, false, false));
  EXPECT_NE(text.find(".     Bereich: 0.100 s - 0.190 s (Länge = 0.100 s)"), std::string::npos) << text;
  h.doc.m_fixedBarLines = {{50, 1, 0}};
  h.model.m_barLineHit = 0;
  EXPECT_EQ(hoverStatusText(h.model, h.model.mousePosAt(50, 20, 0, 0, false, false, false)),
            "Fester Taktstrich (Taktschlag 2): t = 0.500 s.   Bearbeiten durch Rechtsklick.");

  h.model.m_barLineHit = -1;
  h.model.m_rangeMarkOn = false;
  h.model.m_viewMode = 1;
  const int c = h.tone(40, 10, 64);
  h.model.m_toneHit = 1;
  h.model.m_hoverTone = {40, c};
  EXPECT_EQ(hoverStatusText(h.model, h.model.mousePosAt(45, h.rowOfPitch(64), 0, 0, false, false, false)),
            "Stimme = Stimme 0;  Midi-Note: Ton = 64 (" + getNoteName(64) +
                "), Lautstärke = 80/80, t0 = 0.400 s, Dauer = 0.100 s");
  h.model.m_toneHit = 0;
  text = hoverStatusText(h.model, h.model.mousePosAt(45, h.rowOfPitch(69), 0, 0, false, false, false));
  EXPECT_EQ(text.rfind("t = 0.450 s, Ton = 69.", 0), 0u) << text;
  EXPECT_NE(text.find("f = 440.0 Hz"), std::string::npos) << text;
}

TEST(MouseHover, EdgeScrollingAndWheelSteps) {
  struct Case {
    CAutoScrollState s;
    int x, y, w;
    std::array<int, 2> d;
  };
  const CAutoScrollState dragH{true, true, false, false, 0}, dragHV{true, true, true, true, 0};
  const CAutoScrollState play{false, false, false, true, 1};
  for (const Case& c : {Case{dragH, -15, -4, 300, {-15, 0}}, Case{dragH, 307, 50, 300, {7, 0}},
                        Case{dragHV, 100, 260, 300, {0, 60}}, Case{dragH, 150, 50, 300, {0, 0}},
                        // The playback mouse mode: 10 px from the right edge scrolls 20.
                        Case{play, 290, 50, 300, {20, 0}}, Case{play, 10, 50, 300, {-20, 0}},
                        Case{play, 150, 50, 300, {0, 0}}, Case{play, 80, 50, 90, {0, 0}},
                        Case{{false, false, false, false, 1}, 290, 50, 300, {0, 0}},
                        Case{{false, false, false, true, 2}, 290, 50, 300, {0, 0}}})
    EXPECT_EQ(autoScrollDelta(c.s, c.x, c.y, c.w, 200), c.d) << c.x << " in " << c.w;

  int rest = 0;
  EXPECT_EQ(takeWheelSteps(rest, 60), 0);
  EXPECT_EQ(takeWheelSteps(rest, 60), 1);
  EXPECT_EQ(rest, 0);
  EXPECT_EQ(takeWheelSteps(rest, -130), -1);
  EXPECT_EQ(rest, -10);
}

}  // namespace
