// The feedback of the mouse editing modes: drawn twice, gone again.
#include "views/spectrum/draw/Overlays.h"
#include "views/spectrum/draw/tests/ToneDrawFixture.h"

#include "documents/SpecBox.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

// A picture with some of everything under the overlays, and a context to
// draw the overlays on it.
struct OverlayScene {
  ToneProject p;
  // Empty until background() has run, so that call has to come before overlay() and
  // changedPixels().
  QImage image;

  OverlayScene() {
    p.model.m_toneViewBg[0] = 1;
    p.model.m_visibility[2] = 100.0;
    // The steps run through 380..394 and start again, which gives the overlays an uneven picture
    // to restore instead of one flat colour.
    for (int s = 0; s < 60; ++s) p.addCarpetCell(s, 380 + s % 15, 0.3);
    // The cases below mark or hover this tone as {5, 0}.
    p.addTone(5, 30, 60, 1, 61.0);
    p.addTone(20, 25, 62, 2, 63.0);
  }
  const QImage& background() {
    // The deep copy keeps the overlays out of the picture the project itself holds.
    image = p.draw(0, 440).copy();
    return image;
  }
  void overlay(const std::function<void(CSpectrumDrawContext&)>& f) {
    // Painter and context are new for each call, so a second drawing can rely on nothing but the
    // model and the pixels to undo the first.
    CDC dc(&image);
    CSpectrumDrawContext c(dc, image, p.model, p.doc);
    setDrawGeometry(c, p.host.x, p.host.y, p.host.cw, p.host.ch);
    f(c);
  }
  int changedPixels(const QImage& before) const {
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
      for (int x = 0; x < image.width(); ++x) n += before.pixel(x, y) != image.pixel(x, y);
    return n;
  }
};

TEST(Overlays, EachDrawnTwiceLeavesTheImageAsItWas) {
  struct Case {
    const char* name;
    std::function<void(CSpectrumViewModel&, CSpektrumDok&)> arm;
    std::function<void(CSpectrumDrawContext&)> draw;
  };
  const Case cases[] = {
      {"overtone lines", [](CSpectrumViewModel& m, CSpektrumDok&) { m.m_overtoneFund = 261.6; m.m_overtoneSel = 1; },
       drawOvertoneLines},
      {"box frame",
       [](CSpectrumViewModel& m, CSpektrumDok& d) {
         CSpecBoxHandle h;
         h.first = 10;
         h.end = 30;
         h.low = 380;
         h.high = 400;
         h.box = createToneViewBox(0);
         // The lists are indexed by profile, then by box kind, so both levels need their size
         // before the push_back.
         d.m_toneBoxes.resize(CSpektrumDok::kProfiles);
         for (auto& lists : d.m_toneBoxes) lists.resize(CSpektrumDok::kBoxLists);
         d.m_toneBoxes[static_cast<size_t>(m.m_editProfile)][0].push_back(h);
         m.m_boxHit = 1;
         m.m_boxKind = 0;
         m.m_boxIndex = 0;
       },
       drawBoxFrame},
      {"tone hover frame",
       [](CSpectrumViewModel& m, CSpektrumDok&) {
         m.m_toneHit = 1;
         m.m_hoverTone = {5, 0};
       },
       drawToneHoverFrame},
      {"note drag",
       [](CSpectrumViewModel& m, CSpektrumDok&) {
         m.setToneMarked(5, 0, true);
         m.m_toneDragging = true;
         m.m_toneHit = 1;
         // Pitch and start are both shifted, so the dragged outline does not coincide with the
         // tone.
         m.m_dragPitch = 2;
         m.m_dragStartShift = 3;
         m.m_dragCopy = true;
       },
       drawNoteDragFeedback},
      {"wave-line drag",
       [](CSpectrumViewModel& m, CSpektrumDok&) {
         m.setToneMarked(5, 0, true);
         m.m_toneDragging = true;
         // The same draw function as in the case before; the hit value 4 instead of 1 and the wave
         // areas make it a wave-line drag.
         m.m_toneHit = 4;
         m.m_dragWaveAreas = {{5, 0, 34, 0}};
         m.m_dragWavePitch = 1.0;
         m.m_dragWaveEndShift = -4;
       },
       drawNoteDragFeedback},
      {"bar-line drag", [](CSpectrumViewModel& m, CSpektrumDok&) { m.m_barLineDragging = true; m.m_barLineDragSample = 17; },
       drawBarLineDrag},
      {"rubber band",
       [](CSpectrumViewModel& m, CSpektrumDok&) {
         m.m_rubberBand = true;
         m.m_rubberRect = CRect(8, 450, 40, 500);
       },
       drawRubberBand},
      {"new tone",
       [](CSpectrumViewModel& m, CSpektrumDok&) {
         m.m_newToneState = 0;
         m.m_newToneAnchor = 20;
         m.m_newToneStart = 12;
         m.m_newToneEnd = 30;
         COTLine line;
         line.refPitch = 60.3;
         line.setLRSize(8, 10);
         // Rises by 0.1 per entry, from 0.0 at index 0 to 0.5 at index 5, so the line slopes and
         // is not a plain horizontal.
         for (size_t i = 0; i < line.right.size(); ++i) line.right[i].pitch = 0.1 * static_cast<double>(i);
         m.m_newToneLines = {{line}};
       },
       drawNewTone},
  };
  for (const Case& k : cases) {
    // A fresh scene for each case, so that no state armed earlier shows up in a later one.
    OverlayScene scene;
    // Arming comes before the background is drawn: whatever the state changes in the plain picture
    // is then in before too, and the difference comes from the overlay alone.
    k.arm(scene.p.model, scene.p.doc);
    const QImage before = scene.background().copy();
    scene.overlay(k.draw);
    // Without this check an overlay that draws nothing would pass the restore check below.
    EXPECT_GT(scene.changedPixels(before), 10) << k.name << " shows";
    scene.overlay(k.draw);
    EXPECT_EQ(scene.changedPixels(before), 0) << k.name << " drawn twice";
  }

  // All of them at once, as the buffer draws them last.
  OverlayScene all;
  for (const Case& k : cases) k.arm(all.p.model, all.p.doc);
  // The cases share one model here and the wave-line case left the value 4, so this goes back to
  // the hit on the tone itself.
  all.p.model.m_toneHit = 1;
  const QImage before = all.background().copy();
  all.overlay(drawOverlays);
  all.overlay(drawOverlays);
  EXPECT_EQ(all.changedPixels(before), 0);
}

// The harmonics above the spectrum's highest frequency draw nothing; the
// selected one is light red, the others light green.
TEST(Overlays, OvertoneLinesStopAtTheSpectrumsTop) {
  ToneProject p;
  p.model.m_viewMode = 0;
  const CWaveSpectrum& spec = *p.doc.m_pSpectrum[0];
  const int rows = spec.getFrqCount();
  // Puts the harmonics at 0.4, 0.8 and 1.2 of the highest frequency, so two fit and the third
  // falls outside.
  const double fund = spec.getMaxFrq() / 2.5;
  p.model.m_overtoneFund = fund;
  // Counted from 0: the selected line is the one at twice the fundamental.
  p.model.m_overtoneSel = 1;
  QImage image(60, rows, QImage::Format_RGB32);
  image.fill(Qt::white);
  const QImage before = image.copy();
  CDC dc(&image);
  CSpectrumDrawContext c(dc, image, p.model, p.doc);
  setDrawGeometry(c, 0, 0, 60, rows);
  drawOvertoneLines(c);
  // One image row per frequency point with the lowest at the bottom, hence the flip.
  const int y1 = rows - 1 - spec.getFrqIndex(fund), y2 = rows - 1 - spec.getFrqIndex(2 * fund);
  // On a shared row the first branch below would win and the selected line's colour would go
  // untested.
  ASSERT_NE(y1, y2);
  for (int y = 0; y < rows; ++y) {
    // Sets the alpha byte so the value compares with qRgb, which is always opaque.
    const QRgb px = image.pixel(30, y) | 0xFF000000u;
    if (y == y1) EXPECT_EQ(px, qRgb(150, 255, 150));
    else if (y == y2) EXPECT_EQ(px, qRgb(255, 150, 150));
    else EXPECT_EQ(px, before.pixel(30, y) | 0xFF000000u) << "row " << y << ": the third harmonic is above the top";
  }
}

TEST(Overlays, CopyDragShowsPlusOnlyOnceMoved) {
  for (bool moved : {false, true}) {
    OverlayScene scene;
    CSpectrumViewModel& m = scene.p.model;
    m.setToneMarked(5, 0, true);
    m.m_toneDragging = true;
    m.m_toneHit = 1;
    m.m_dragCopy = true;
    // A shift of one sample is enough to count as moved; the unmoved round differs in nothing
    // else.
    m.m_dragStartShift = moved ? 1 : 0;
    const QImage before = scene.background().copy();
    scene.overlay(drawNoteDragFeedback);
    const CRect r = m.getNoteRect(0, 440, m.m_markedToneSegs[0][0] + m.m_dragStartShift,
                                  m.m_markedToneSegs[0][2], 60, 0);
    // The middle of the tone's rectangle at its dragged position, where the plus is expected.
    const int cx = (r.left + r.right) / 2, cy = (r.top + r.bottom) / 2;
    EXPECT_EQ(scene.image.pixel(cx, cy) != before.pixel(cx, cy), moved);
    // A second probe two pixels to the left shows that the mark has some width and is not a single
    // dot.
    EXPECT_EQ(scene.image.pixel(cx - 2, cy) != before.pixel(cx - 2, cy), moved);
  }
}

}  // namespace
