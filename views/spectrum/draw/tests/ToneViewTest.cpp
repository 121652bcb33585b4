// The tone view's content probed pixel by pixel.
#include "views/spectrum/draw/tests/ToneDrawFixture.h"

#include <gtest/gtest.h>

#include <map>

namespace {

constexpr QRgb kWhite = 0xFFFFFFFF;
constexpr QRgb kBlack = 0xFF000000;
constexpr QRgb kBlue = 0xFF0000FF;

// Profiles behind the keyboard: computing until a test says they are done.
class FakeProfiles : public CToneProfileSource {
 public:
  bool done = false;
  bool running = true;  // false: the request failed before and does not run
  std::vector<uint8_t> profile = std::vector<uint8_t>(880, 127);
  std::vector<std::array<int, 3>> calcs;
  int aborts = 0;

  bool hasProfile(int) override { return done; }
  void doCalc(int first, int last, int step) override { calcs.push_back({first, last, step}); }
  void abortCalc() override { ++aborts; }
  bool isCalculating() override { return running; }
  const std::vector<uint8_t>* getProfilePtr(int) override { return done ? &profile : nullptr; }
};

// Rows 40..49 of the view at scroll 440 are middle C's (key height 10).
TEST(ToneView, KeyboardKindsWithoutOverlayArePureBackground) {
  ToneProject p;
  struct Case {
    bool octaveLines;
    int y;
    QRgb expected;
  };
  const Case cases[] = {
      {true, 45, qRgb(255, 255, 200)},  // middle C
      {true, 35, qRgb(230, 230, 230)},  // C sharp
      {true, 55, kWhite},               // B
      {true, 50, qRgb(128, 128, 255)},  // the B-C separator: an octave line
      {false, 50, qRgb(230, 230, 230)},
      {true, 0, qRgb(230, 230, 230)},   // E's top row: the E-F separator
      {true, 1, kWhite},
  };
  for (const Case& k : cases) {
    p.model.m_showOctaveLines = k.octaveLines;
    const QImage& im = p.draw(0, 440);
    EXPECT_EQ(rgbAt(im, 3, k.y), k.expected) << "row " << k.y << " octave lines " << k.octaveLines;
  }
}

TEST(ToneView, CarpetBlendsOverPureBackground) {
  ToneProject p;
  p.model.m_toneViewBg[0] = 1;  // "Tonteppich"
  p.addCarpetCell(2, 391, 0.5);
  const int y = p.rowOfStep(391) - 440;
  const QImage& im = p.draw(0, 440);
  EXPECT_EQ(rgbAt(im, 2, y), kBlack) << "full intensity in display mode 0 (grey levels)";
  EXPECT_EQ(rgbAt(im, 1, y), qRgb(255, 255, 200)) << "the background beside it stays pure";

  // A tenth of the visibility gives a grey, never a colour below white.
  p.model.m_visibility[0] = 0.05;
  const int alpha = carpetIntensityTable(100, 0.05)[encodeLevel(0.5)];
  ASSERT_GT(alpha, 0);
  ASSERT_LT(alpha, 255);
  const QImage& dim = p.draw(0, 440);
  const QRgb px = rgbAt(dim, 2, y);
  EXPECT_EQ(qRed(px), (255 * (255 - alpha)) / 255);
}

TEST(ToneView, IntensityTableNeverGoesBelowZero) {
  const std::array<int, 256> t = carpetIntensityTable(100, 100);
  EXPECT_EQ(t[0], 0) << "negative levels draw nothing";
  EXPECT_EQ(t[127], 0);
  EXPECT_EQ(t[254], 255);
}

// Rows from the bottom of steps 396 and 397 are 475 and 477 at key height
// 12: the row between them belongs to neither.
TEST(ToneView, TallKeysFillBetweenNeighbouringCarpetCells) {
  for (int key : {10, 12}) {
    ToneProject p;
    p.model.m_toneViewBg[0] = 1;
    p.model.m_keyHeightKeyboard = key;
    p.addCarpetCell(5, 396, 0.5);
    p.addCarpetCell(5, 397, 0.5);
    const int sy = key == 12 ? 500 : 400;
    p.host.y = sy;
    const int lower = p.rowOfStep(396), upper = p.rowOfStep(397);
    const QImage& im = p.draw(0, sy);
    EXPECT_EQ(rgbAt(im, 5, lower), kBlack);
    EXPECT_EQ(rgbAt(im, 5, upper), kBlack);
    int coloured = 0;
    for (int y = upper - 3; y <= lower + 3; ++y) coloured += rgbAt(im, 5, y) == kBlack;
    if (key == 12) {
      ASSERT_EQ(lower - upper, 2);
      EXPECT_EQ(rgbAt(im, 5, lower - 1), kBlack) << "the gap row is filled";
      EXPECT_EQ(coloured, 3);
    } else {
      ASSERT_EQ(lower - upper, 1);
      EXPECT_EQ(coloured, 2) << "no row beyond the cells' own";
    }
  }
}

// A voice's note at MIDI 60 with its wave line at MIDI 64: mode 0 shows only
// the wave line, mode 1 only the bar and its edges, mode 2 both.
TEST(ToneView, DisplayModeOfVoiceChoosesBarsOrWaveLines) {
  for (int mode : {0, 1, 2}) {
    ToneProject p;
    p.doc.m_voices[1].displayMode = mode;
    p.model.m_visibility[2] = 100.0;  // opaque bars
    p.addTone(10, 20, 60, 1, 64.0);
    const QImage& im = p.draw(0, 440);
    const int barRow = p.keyTop(60) + 5;
    const int waveRow = p.totalHeight() - p.model.getPitchPixelY(64.0, false) - 1 - 440;
    const bool bar = rgbAt(im, 15, barRow) == kBlue;
    const bool edge = rgbAt(im, 10, barRow) == kBlue;
    const bool wave = rgbAt(im, 15, waveRow) == kBlue;
    EXPECT_EQ(bar, mode >= 1) << "mode " << mode;
    EXPECT_EQ(edge, mode >= 1) << "mode " << mode;
    EXPECT_EQ(wave, mode != 1) << "mode " << mode;
  }
}

TEST(ToneView, NoToneWhileTheDocumentEntersTones) {
  ToneProject p;
  p.model.m_visibility[2] = 100.0;
  p.addTone(10, 20, 60, 1, 64.0);
  CSpektrumDok::CEnteringTones entering(p.doc);
  const QImage& im = p.draw(0, 440);
  EXPECT_EQ(rgbAt(im, 15, p.keyTop(60) + 5), qRgb(255, 255, 200));
}

TEST(ToneView, WaitsForProfilesAndShowsTheStripMeanwhile) {
  ToneProject p;
  p.model.m_toneViewBg[0] = 2;
  p.model.m_samplesPerPixel = 2;
  FakeProfiles profiles;
  profiles.profile[391] = encodeLevel(0.5);
  const int y = p.rowOfStep(391) - 440;
  const QImage& im = p.draw(3, 440, &profiles, true);
  EXPECT_TRUE(p.waiting);
  ASSERT_EQ(profiles.calcs.size(), 1u);
  EXPECT_EQ(profiles.calcs[0], (std::array<int, 3>{6, 124, 2}));
  EXPECT_EQ(rgbAt(im, 20, 99), qRgb(255, 128, 128)) << "the waiting strip covers the lowest rows";
  EXPECT_EQ(rgbAt(im, 20, y), qRgb(255, 255, 200)) << "no profile while waiting";

  profiles.done = true;
  const QImage& ready = p.draw(3, 440, &profiles, true);
  EXPECT_FALSE(p.waiting);
  EXPECT_EQ(profiles.aborts, 1);
  EXPECT_EQ(rgbAt(ready, 20, y), kBlack) << "the profile darkens middle C's row";
  EXPECT_EQ(rgbAt(ready, 20, 99), kWhite) << "the strip is gone";
}

// A request that failed (no thread, no memory) runs no more until another
// comes: the keyboard without profiles and no strip that would promise them,
// and the picture is not kept, so that the profiles show once they come.
TEST(ToneView, AFailedRequestShowsNoStripAndKeepsNoPicture) {
  ToneProject p;
  p.model.m_toneViewBg[0] = 2;
  p.model.m_samplesPerPixel = 2;
  const QImage without = p.draw(3, 440, nullptr, true).copy();
  FakeProfiles profiles;
  profiles.running = false;
  const QImage& im = p.draw(3, 440, &profiles, true, true);
  EXPECT_FALSE(p.waiting);
  EXPECT_EQ(profiles.calcs.size(), 1u);
  EXPECT_EQ(im, without);
  EXPECT_FALSE(p.caches[0].valid);
}

// The cache keeps its pixels where they were drawn, wrapping around its
// edges: any run of scrolls, back and forth and past its width, gives the
// picture drawn from scratch.
TEST(ToneView, CarpetImageCacheFollowsARunOfScrolls) {
  ToneProject p(400);
  p.model.m_toneViewBg[0] = 1;
  for (int s = 0; s < 400; ++s) p.addCarpetCell(s, 360 + s % 40, 0.1 + 0.002 * s);
  const QPoint path[] = {{0, 440}, {5, 440}, {13, 441}, {31, 437}, {29, 430}, {2, 436},
                         {90, 440}, {97, 450}, {150, 452}, {149, 452}, {0, 440}};
  for (const QPoint& at : path) {
    const QImage cached = p.draw(at.x(), at.y(), nullptr, false, true).copy();
    const QImage fresh = p.draw(at.x(), at.y()).copy();
    EXPECT_EQ(cached, fresh) << at.x() << "," << at.y();
  }
}

TEST(ToneView, CarpetImageCacheServesScrollsAndIsSkippedWhileWaiting) {
  ToneProject p;
  p.model.m_toneViewBg[0] = 1;
  for (int s = 0; s < 120; ++s) p.addCarpetCell(s, 380 + s % 20, 0.1 + 0.004 * s);
  p.draw(0, 440, nullptr, false, true);
  ASSERT_TRUE(p.caches[0].valid);
  // After a scroll the cache supplies the overlap: the picture is the same
  // as one drawn from scratch.
  const QImage cached = p.draw(7, 443, nullptr, false, true).copy();
  const QImage fresh = p.draw(7, 443).copy();
  EXPECT_EQ(cached, fresh);
  EXPECT_EQ(p.caches[0].scroll, QPoint(7, 443));

  // A waiting repaint neither uses nor stores the cache.
  p.model.m_toneViewBg[0] = 2;
  FakeProfiles profiles;
  p.draw(9, 443, &profiles, false, true);
  EXPECT_TRUE(p.waiting);
  EXPECT_EQ(p.caches[0].scroll, QPoint(7, 443));
}

TEST(ToneView, StavesShowTheirLinesAndNotes) {
  ToneProject p;
  p.model.m_toneBackground = 1;
  p.model.m_keyHeightStaff = 6;
  p.model.m_visibility[2] = 100.0;
  p.addTone(10, 20, 67, 1);
  p.model.calcStaffLayout();
  const CStaffLayout& L = p.model.m_staffLayout;
  ASSERT_FALSE(L.m_staffRefY.empty());
  const int sy = static_cast<int>(L.getStaffRowY(0, 0)) - 50;
  const QImage& im = p.draw(0, sy);
  const int middleLine = static_cast<int>(std::lround(L.getStaffRowY(0, 0))) - sy;
  int dark = 0;
  for (int y = middleLine - 1; y <= middleLine + 1; ++y) dark += qRed(rgbAt(im, 40, y)) < 200;
  EXPECT_GT(dark, 0) << "the middle staff line";
  const CRect note = p.model.getNoteRect(0, sy, 10, 29, 67, 0);
  EXPECT_EQ(rgbAt(im, 15, (note.top + note.bottom) / 2), kBlue);
}

}  // namespace

namespace {

// Energy on C sharp (an accidental in C major) shows an arrow up at every
// 15th column; energy on C shows none.
TEST(ToneView, AccidentalArrowsPointTheWayOfTheNeededAccidental) {
  for (int pitch : {61, 60}) {
    ToneProject p;
    p.model.m_toneBackground = 1;
    p.model.m_keyHeightStaff = 6;
    p.model.m_toneViewBg[0] = 1;
    p.doc.m_staffViewConf.showLedgerLines = 0;
    for (int s = 0; s < 60; ++s) p.addCarpetCell(s, (pitch - 21) * 10, 0.5);
    p.model.calcStaffLayout();
    const CStaffLayout& L = p.model.m_staffLayout;
    ASSERT_GE(L.m_minBandHeight, 4);
    const size_t key = static_cast<size_t>(pitch - 21);
    const int staff = L.m_keyStaff[1][key];
    ASSERT_GE(staff, 0);
    EXPECT_EQ(L.m_keyAccidental[1][key], pitch == 61 ? 1 : 0);
    const size_t pos = static_cast<size_t>(L.m_keyStaffPos[1][key] - L.m_staffPosMin[static_cast<size_t>(staff)]);
    const int sy = L.m_staffBandTop[static_cast<size_t>(staff)][pos] - 40;
    const int T = L.m_staffBandTop[static_cast<size_t>(staff)][pos] - sy;
    const int B = L.m_staffBandBottom[static_cast<size_t>(staff)][pos] - sy;
    const QImage& im = p.draw(0, sy);
    const QRgb arrow = qRgb(0, 0, 255);  // the default arrow colour
    for (int x : {15, 30})
      EXPECT_EQ(rgbAt(im, x, (T + B) / 2) == arrow, pitch == 61) << "column " << x << " pitch " << pitch;
    if (pitch == 61) {
      EXPECT_EQ(rgbAt(im, 14, T + 1), arrow) << "the head of an arrow up";
      EXPECT_NE(rgbAt(im, 20, (T + B) / 2), arrow) << "between the columns of arrows";
    }
  }
}

}  // namespace

namespace {

// With bars, a note on the staves shows its quantised value: a quarter has a
// stem above its head, a whole note none.
TEST(ToneView, NoteGlyphsOnTheStavesShowTheQuantisedValue) {
  std::map<int, int> stemPixels;
  for (int length : {20, 95}) {
    ToneProject p;
    p.model.m_toneBackground = 1;
    p.model.m_keyHeightStaff = 6;
    p.model.m_visibility[2] = 100.0;
    p.doc.m_staffViewConf.showLedgerLines = 0;
    for (int i = 0; i < 12; ++i) p.doc.m_beatList.beats.push_back({i * 25, i % 4, 0, i / 4});
    p.addTone(5, length, 72, 1);
    p.model.calcStaffLayout();
    const CStaffLayout& L = p.model.m_staffLayout;
    const int sy = static_cast<int>(L.getStaffPitchY(0, 72)) - 60;
    const QImage& im = p.draw(0, sy);
    const CRect head = p.model.getNoteRect(0, sy, 5, 5 + length - 1, 72, 0);
    int n = 0;
    for (int y = head.top - 25; y < head.top - 4; ++y)
      for (int x = head.left - 2; x < head.left + 40; ++x) {
        // The voice's blue over white, however antialiased.
        const QRgb px = rgbAt(im, x, y);
        n += qBlue(px) >= 230 && qRed(px) == qGreen(px) && qRed(px) < 200;
      }
    stemPixels[length] = n;
  }
  EXPECT_GT(stemPixels[20], 3) << "the quarter's stem";
  EXPECT_EQ(stemPixels[95], 0) << "a whole note has no stem";
}

}  // namespace

// The view leaves out its background fill where the keyboard covers the
// client: every pixel must then be written by the drawing itself.
TEST(ToneView, CoveringKeyboardWritesEveryPixelOfTheBuffer) {
  ToneProject p(400);
  p.model.m_toneViewBg[0] = 1;
  p.model.m_timeGrid = {true, true, true, true};
  for (int s = 0; s < 400; ++s) p.addCarpetCell(s, 360 + s % 40, 0.1 + 0.002 * s);
  const QRgb poison = qRgb(255, 0, 255);
  const int bottom = p.totalHeight() - p.host.ch;
  for (const QPoint& at : {QPoint(0, 0), QPoint(7, 440), QPoint(400 - p.host.cw, bottom)}) {
    ASSERT_TRUE(p.model.keyboardCoversClient(at.x(), at.y(), p.host.cw, p.host.ch));
    const QImage& image = p.draw(at.x(), at.y(), nullptr, true, true, QColor(poison));
    for (int y = 0; y < image.height(); ++y)
      for (int x = 0; x < image.width(); ++x)
        ASSERT_NE(image.pixel(x, y), poison) << at.x() << "," << at.y() << " at " << x << "," << y;
  }
  // Past the last sample or with the staves, the fill stays the view's.
  EXPECT_FALSE(p.model.keyboardCoversClient(400 - p.host.cw + 1, 0, p.host.cw, p.host.ch));
  EXPECT_FALSE(p.model.keyboardCoversClient(0, bottom + 1, p.host.cw, p.host.ch));
  p.model.m_toneBackground = 1;
  EXPECT_FALSE(p.model.keyboardCoversClient(0, 0, p.host.cw, p.host.ch));
}
