#include "views/spectrum/draw/ToneViewPreview.h"

#include "ToneDrawFixture.h"

#include <gtest/gtest.h>

#include <map>

namespace {

constexpr QRgb kBlue = 0xFF0000FF;
constexpr QRgb kGreen = 0xFF00FF00;

int green(QRgb c) { return qGreen(c) - (qRed(c) + qBlue(c)) / 2; }

// Voice 1 (blue) has a tone at MIDI 60, voice 2 (green) one at MIDI 64; the
// preview gives voice 2 a note at MIDI 72.
struct PreviewProject : ToneProject {
  PreviewProject() {
    host.ch = 300;  // MIDI 88 down to 58 at scroll 200
    model.m_visibility[2] = 100.0;  // opaque bars
    addTone(10, 20, 60, 1);
    addTone(10, 20, 64, 2);
  }
  void preview(int playOthers, int item = 1) {
    CCognPreview& p = model.m_cognPreview;
    p.clear();
    p.voices = {2};
    p.playOthers = playOthers;
    p.currentVoice = 0;
    p.value1 = -1;
    p.ranges = {{60, 62, 70, 74, 60, 74, 0, 0}};
    CRecogNote n;
    n.start = 10;
    n.end = 29;
    n.pitch = 72;
    n.velocity = 127;
    n.hasWaveData = 1;
    n.waveStart = 10;
    n.waveEnd = 29;
    n.wave.assign(20, static_cast<uint16_t>((76 - 21) * 10));
    p.notes = {{n}};
    model.m_cognPreviewItem = item;
  }
  QRgb at(int pitch, int x = 15) { return rgbAt(image, x, keyTop(pitch) + keyHeight() / 2); }
};

TEST(ToneViewPreview, PreviewVoicesHideTheirTonesAndTheOthersOnlyWhenSilent) {
  struct Case {
    int playOthers;
    bool voice1Shown;
  } cases[] = {{0, false}, {1, true}};
  for (const Case& c : cases) {
    PreviewProject p;
    p.preview(c.playOthers);
    p.draw(0, 200);
    EXPECT_EQ(p.at(60) == kBlue, c.voice1Shown) << c.playOthers;
    EXPECT_NE(p.at(64), kGreen) << "the document's own tone of a preview voice stays hidden";
    EXPECT_EQ(p.at(72), kGreen) << "the preview note";
    EXPECT_EQ(p.at(72, 10), kGreen) << "its left edge";
  }
  PreviewProject none;
  none.draw(0, 200);
  EXPECT_EQ(none.at(60), kBlue);
  EXPECT_EQ(none.at(64), kGreen);
  EXPECT_NE(none.at(72), kGreen);
}

TEST(ToneViewPreview, WaveLinesAndRangeMarkers) {
  PreviewProject p;
  p.host.cw = 120;
  p.preview(0);
  p.draw(0, 200);
  const QImage withRanges = p.image;
  withRanges.save(QString(QS_TEST_OUT_DIR) + "/tone-preview.png");
  // The wave line at MIDI 76 is tinted orange, not covered.
  const int waveRow = p.rowOfStep((76 - 21) * 10);
  const QRgb w = rgbAt(withRanges, 20, waveRow);
  EXPECT_GT(qRed(w), qBlue(w));
  EXPECT_NE(w, 0xFFFF8000u);
  // The range of the current voice at both edges: its rectangle between
  // MIDI 60 and 74 is shaded green, above it nothing.
  for (int x : {6, p.host.cw - 6}) {
    EXPECT_GT(green(rgbAt(withRanges, x, p.keyTop(66))), 10) << x;
    EXPECT_LE(green(rgbAt(withRanges, x, p.keyTop(80))), 0) << x;
  }
  // A client wider than the piece: the right markers sit at the piece's
  // last column, not at the client's edge.
  p.host.cw = 300;
  p.draw(0, 200);
  const int lastColumn = p.model.samplesToPixels(200) - 1;
  ASSERT_LT(lastColumn + 20, p.host.cw);
  EXPECT_GT(green(rgbAt(p.image, lastColumn - 6, p.keyTop(66))), 10);
  EXPECT_LE(green(rgbAt(p.image, p.host.cw - 6, p.keyTop(66))), 0);
  p.host.cw = 120;
  // The tone-by-tone preview (item 0) has no range markers.
  p.preview(0, 0);
  p.draw(0, 200);
  EXPECT_LE(green(rgbAt(p.image, 6, p.keyTop(66))), 0);
  EXPECT_EQ(p.at(72), kGreen);
}

TEST(ToneViewPreview, HiddenVoicesFollowThePreview) {
  PreviewProject p;
  EXPECT_TRUE(previewHiddenVoices(p.model, 14).empty());
  p.preview(1);
  std::vector<bool> expected(14, false);
  expected[2] = true;
  EXPECT_EQ(previewHiddenVoices(p.model, 14), expected);
  p.preview(0);
  EXPECT_EQ(previewHiddenVoices(p.model, 14), std::vector<bool>(14, true));
}

// On the staves a preview note also gets its head glyph, which reaches
// beyond the note's bar; the keyboard background has none.
TEST(ToneViewPreview, PreviewNotesShowTheirHeadsOnTheStaves) {
  std::map<int, int> glyphPixels;
  for (int background : {0, 1}) {
    PreviewProject p;
    p.model.m_toneBackground = background;
    p.model.m_keyHeightStaff = 6;
    p.doc.m_staffViewConf.showLedgerLines = 0;
    p.model.calcStaffLayout();
    p.preview(1);
    p.model.m_cognPreview.ranges = {{21, 21, 21, 21, 21, 21, 0, 0}};  // range markers out of the way
    const int sy = background ? static_cast<int>(p.model.m_staffLayout.getStaffPitchY(0, 72)) - 60 : 200;
    const QImage& im = p.draw(0, sy);
    const CRect r = p.model.getNoteRect(0, sy, 10, 29, 72, 0);
    int n = 0;
    for (int x = 0; x < im.width(); ++x)
      for (int y = 0; y < im.height(); ++y)
        if (!r.contains(x, y)) n += green(rgbAt(im, x, y)) > 60;
    glyphPixels[background] = n;
    if (background) im.save(QString(QS_TEST_OUT_DIR) + "/tone-preview-staff.png");
  }
  EXPECT_GT(glyphPixels[1], 2);
  EXPECT_EQ(glyphPixels[0], 0);
}

}  // namespace
