// The spectrum view's buffer drawn from a small synthetic project and probed
// pixel by pixel.
#include "audio/WaveSpectrum.h"
#include "documents/SpektrumDok.h"
#include "framework/FastMath.h"
#include "recognition/ToneCarpet.h"
#include "recognition/ToneTable.h"
#include "views/spectrum/draw/BoxDrawing.h"
#include "views/spectrum/draw/FrequencyView.h"
#include "views/spectrum/draw/SpectrumBuffer.h"
#include "views/spectrum/model/SpectrumViewModel.h"

#include <gtest/gtest.h>

#include <QImage>

#include <cmath>
#include <memory>

namespace {

class Host : public CSpectrumViewHost {
 public:
  int cw = 40, ch = 20;
  int x = 0, y = 0;
  int clientWidth() const override { return cw; }
  int clientHeight() const override { return ch; }
  int scrollX() const override { return x; }
  int scrollY() const override { return y; }
};

// A stereo project of 2000 samples at 100 samples per second (a column is
// 0.01 s at 1 sample per pixel) with silent frequency rows (20 by default).
struct Project {
  CSpektrumDok doc;
  Host host;
  CSpectrumViewModel model;
  QImage image;

  explicit Project(int samples = 2000, int channels = 2, int rows = 20) {
    for (auto& spec : doc.m_pSpectrum) {
      spec->setFFTFrqs(8000, 2 * rows - 2);
      spec->init(samples, rows);
      spec->setSampleRate(100.0);
    }
    doc.m_nNumChan = channels;
    doc.toneTable()->setNumSamples(samples);
    doc.m_pToneCarpet->setNumChan(channels);
    doc.m_pToneCarpet->setNumSamples(samples);
    doc.m_voices.assign(14, {});
    model.setDocument(&doc);
    model.setHost(&host);
    model.resetState();
    // Only what a test switches on.
    model.m_timeGrid = {false, false, false, false};
    model.m_barLineView = {0, 0, 0, 20};
    model.m_rangeMarkOn = false;
    model.m_playCursor = -1000;
  }

  // One repaint at scroll position (sx, sy); the play cursor stays out of
  // sight unless a test moves it.
  // margin: the painter's layers land margin pixels further right in a
  // wider image, to see what they draw left of the view.
  QImage& draw(int sx = 0, int sy = 0, CStereoProfileSource* cache = nullptr, bool* waiting = nullptr,
               int margin = 0) {
    host.x = sx;
    host.y = sy;
    image = QImage(host.cw + 2 * margin, host.ch, QImage::Format_RGB32);
    image.fill(Qt::white);
    CDC dc(&image);
    dc.translate(margin, 0);
    CSpectrumDrawContext c(dc, image, model, doc);
    setDrawGeometry(c, sx, sy, host.cw, host.ch);
    c.stereoCache = cache;
    drawSpectrumBuffer(c);
    if (waiting) *waiting = c.waiting;
    return image;
  }
  void setAmpl(int channel, int sample, int point, double amplitude) {
    doc.m_pSpectrum[channel]->getSample(sample)[point].amplCode = encodeLevel(amplitude);
  }
};

QRgb rgb(int r, int g, int b) { return qRgb(r, g, b); }
QRgb at(const QImage& im, int x, int y) { return im.pixel(x, y) | 0xFF000000u; }

// Row y of the picture shows frequency point F - 1 - y.
TEST(FrequencyView, ChannelDisplayPicksRampAndCode) {
  struct Case {
    int mode;
    double left, right;
    QRgb expected;
  };
  // Full intensity (255) of the ramps: teal left, orange right, black mix.
  const Case cases[] = {
      {0, 0.5, 0.5, rgb(255, 128, 0)},  // equal counts as right
      {0, 0.5, 0.1, rgb(0, 128, 128)},
      {0, 0.1, 0.5, rgb(255, 128, 0)},
      {1, 0.5, 0.5, rgb(0, 0, 0)},
      {2, 0.5, 0.0, rgb(0, 128, 128)},
      {3, 0.0, 0.5, rgb(255, 128, 0)},
  };
  for (const Case& k : cases) {
    Project p;
    p.model.m_channelDisplay = k.mode;
    p.setAmpl(0, 3, 19, k.left);
    p.setAmpl(1, 3, 19, k.right);
    const QImage& im = p.draw();
    EXPECT_EQ(at(im, 3, 0), k.expected) << "mode " << k.mode;
    EXPECT_EQ(at(im, 2, 0), rgb(255, 255, 255)) << "a silent point is white";
  }
}

TEST(FrequencyView, MonoProjectUsesBlackRampWithBrightness) {
  Project p(2000, 1);
  p.setAmpl(0, 0, 18, 0.2);
  p.model.m_visibility[0] = 1.0;  // 0.2 * 255.5 -> 51
  const QImage& im = p.draw();
  const int i = static_cast<int>(std::trunc(std::fabs(decodeLevel(encodeLevel(0.2))) * 255.5));
  const int grey = static_cast<int>(std::lround(255 - i));
  EXPECT_EQ(at(im, 0, 1), rgb(grey, grey, grey));
}

TEST(FrequencyView, ColumnShowsItsFirstSampleButShadesAnyChangedOne) {
  Project p;
  p.model.m_samplesPerPixel = 3;
  p.model.m_channelDisplay = 2;
  p.doc.m_bContentOutside = 1;
  p.doc.m_changedSamples[0].assign(2000, 0);
  p.doc.m_changedSamples[1].assign(2000, 0);
  p.setAmpl(0, 4, 19, 0.5);           // not the first of column 1: not shown
  p.doc.m_changedSamples[0][5] = 1;   // the last of column 1: shaded
  p.doc.m_changedSamples[1][9] = 1;   // right channel, not displayed in mode 2
  const QImage& im = p.draw();
  // Column 1 shows sample 3 (silent), shaded yellow at alpha 100 for sample 5.
  EXPECT_EQ(at(im, 1, 0), rgb(255, 255, 155));
  EXPECT_EQ(at(im, 0, 0), rgb(255, 255, 255));
  EXPECT_EQ(at(im, 3, 0), rgb(255, 255, 255)) << "the right channel is not shown";
  // Dark columns in the mono mix, which shows both channels.
  for (int s = 0; s < 30; ++s)
    for (int f = 0; f < 20; ++f) p.setAmpl(0, s, f, 0.8);
  p.model.m_channelDisplay = 1;
  const QImage& dark = p.draw();
  EXPECT_EQ(at(dark, 0, 5), rgb(0, 0, 0));
  EXPECT_EQ(at(dark, 1, 5), rgb(100, 100, 0)) << "yellow at alpha 100 over black";
  EXPECT_EQ(at(dark, 3, 5), rgb(100, 100, 0)) << "the right channel counts in the mix";
  p.doc.m_bContentOutside = 0;
  EXPECT_EQ(at(p.draw(), 1, 5), rgb(0, 0, 0)) << "nothing cached, nothing shaded";
}

TEST(FrequencyView, MarkedRangeAtTheEdges) {
  Project p;
  p.model.m_rangeMarkOn = true;
  struct Case {
    int start, end, sx;
    bool leftLine, rightLine, fill;
  };
  const Case cases[] = {
      {100, 150, 150, false, true, false},  // ends exactly at the left edge: its right line
      {100, 149, 150, false, false, false}, // completely left
      {200, 300, 150, false, false, false}, // completely right (client 40)
      {155, 160, 150, true, true, true},
  };
  for (const Case& k : cases) {
    p.model.m_rangeStart = k.start;
    p.model.m_rangeEnd = k.end;
    const QImage& im = p.draw(k.sx);
    const int x0 = k.start - k.sx, x1 = k.end - k.sx;
    if (k.leftLine) {
      EXPECT_EQ(at(im, x0, 10), rgb(0, 0, 0));
    }
    if (k.rightLine) {
      EXPECT_EQ(at(im, x1, 10), rgb(0, 0, 0)) << k.start << ".." << k.end;
    }
    if (k.fill) {
      EXPECT_EQ(at(im, x0 + 1, 10), qRgb(200, 200, 255)) << "blue at alpha 55 over white";
    }
    if (!k.leftLine && !k.rightLine) {
      for (int x = 0; x < 40; ++x) ASSERT_EQ(at(im, x, 10), rgb(255, 255, 255)) << k.start << " column " << x;
    }
  }
}

// A cache that knows profiles only once told.
class FakeStereoCache : public CStereoProfileSource {
 public:
  bool ready = false;
  bool running = true;  // false: the request failed before and does not run
  int calcs = 0, aborts = 0;
  int first = -1, last = -1, step = -1;
  bool hasProfile(int) override { return ready; }
  void doCalc(int f, int l, int s) override {
    ++calcs;
    first = f, last = l, step = s;
  }
  void abortCalc() override { ++aborts; }
  bool isCalculating() override { return running; }
  double getProfileValue(int, int point) override { return point == 19 ? 1.0 : 0.0; }
};

TEST(FrequencyView, StereoFilterWaitsForItsCacheThenHighlights) {
  Project p;
  p.model.m_channelDisplay = 4;
  p.model.m_samplesPerPixel = 2;
  for (int f : {19, 18}) {
    p.setAmpl(0, 20, f, 0.5);
    p.setAmpl(1, 20, f, 0.5);
  }
  FakeStereoCache cache;
  bool waiting = false;
  const QImage& im = p.draw(10, 0, &cache, &waiting);
  EXPECT_TRUE(waiting);
  EXPECT_EQ(cache.calcs, 1);
  EXPECT_EQ(cache.first, 20);
  EXPECT_EQ(cache.last, (10 + 39) * 2);
  EXPECT_EQ(cache.step, 2);
  // Dimmed (half intensity of the black ramp), and the waiting strip.
  const int dim = 255 - static_cast<int>(std::min(255.0, std::trunc(std::fabs(decodeLevel(encodeLevel(0.5))) * 100 * 255.5 * 0.5)));
  EXPECT_EQ(at(im, 0, 0), rgb(dim, dim, dim));
  EXPECT_EQ(at(im, 39, 19), rgb(255, 128, 128));
  EXPECT_EQ(at(im, 39, 0), rgb(255, 255, 255));

  // A request that failed (no thread, no memory) runs no more: the dimmed
  // picture without a strip that would promise it.
  cache.running = false;
  const QImage& failed = p.draw(10, 0, &cache, &waiting);
  EXPECT_FALSE(waiting);
  EXPECT_EQ(at(failed, 0, 0), rgb(dim, dim, dim));
  EXPECT_EQ(at(failed, 39, 19), rgb(255, 255, 255));
  cache.running = true;

  cache.ready = true;
  const QImage& done = p.draw(10, 0, &cache, &waiting);
  EXPECT_FALSE(waiting);
  EXPECT_EQ(cache.aborts, 1);
  EXPECT_EQ(at(done, 0, 0), rgb(255, 0, 0)) << "passing point red";
  EXPECT_EQ(at(done, 0, 1), rgb(dim, dim, dim)) << "the others dimmed";
  EXPECT_EQ(at(done, 39, 19), rgb(255, 255, 255)) << "no strip";
  p.model.m_channelDisplay = 5;
  const QImage& inverted = p.draw(10, 0, &cache, &waiting);
  EXPECT_EQ(at(inverted, 0, 0), rgb(dim, dim, dim));
  EXPECT_EQ(at(inverted, 0, 1), rgb(255, 0, 0));

  // A source that hands over a whole column's codes at once draws the same.
  struct ByColumn : FakeStereoCache {
    std::vector<uint8_t> codes;
    const std::vector<uint8_t>* getProfileCodes(int) override { return &codes; }
  } byColumn;
  byColumn.ready = true;
  byColumn.codes.assign(static_cast<size_t>(p.doc.m_pSpectrum[0]->getFrqCount()), 0);
  byColumn.codes[19] = 254;
  for (int mode : {4, 5}) {
    p.model.m_channelDisplay = mode;
    const QImage perPoint = p.draw(10, 0, &cache, &waiting).copy();
    EXPECT_EQ(p.draw(10, 0, &byColumn, &waiting), perPoint) << mode;
  }
}

// Columns of a 1 s, 0.1 s, 0.01 s grid: the line runs to the bottom row.
TEST(SpectrumBuffer, TimeGridLevelsStartAtTheirStepNeverAtZero) {
  Project p(2000, 2, 100);
  p.host.ch = 60;
  const QRgb grey = rgb(200, 200, 200), green = rgb(150, 255, 150), red = rgb(255, 150, 150),
             olive = rgb(200, 200, 0), white = rgb(255, 255, 255);
  struct Case {
    std::array<bool, 4> flags;  // 10 s, 1 s, 0.1 s, 0.01 s
    int sx, column;
    QRgb expected;
  };
  // Column x shows time (x + 0.5) * 0.01 s.
  const Case cases[] = {
      {{false, false, false, true}, 0, 0, white},  // 0 s: no label
      {{false, false, false, true}, 0, 1, grey},
      {{false, false, false, true}, 0, 2, grey},
      {{false, false, false, true}, 0, 10, green},
      {{false, false, true, false}, 0, 1, white},
      {{false, false, true, false}, 0, 10, green},
      {{false, false, true, false}, 90, 10, red},  // 1 s and 0.1 s fire: the coarser wins
      {{false, false, true, false}, 90, 9, white},
      {{false, true, false, false}, 80, 20, red},    // column 100: 1 s
      {{true, false, false, false}, 80, 20, white},  // 10 s only
      {{true, false, false, false}, 990, 10, olive}, // column 1000: 10 s
      {{false, false, false, false}, 990, 10, white},
      {{false, false, false, true}, 990, 10, olive}, // the coarsest level wins
      {{false, false, false, true}, 990, 11, grey},
  };
  for (const Case& k : cases) {
    p.model.m_timeGrid = k.flags;
    const QImage& im = p.draw(k.sx);
    EXPECT_EQ(at(im, k.column, 59), k.expected) << "sx " << k.sx << " column " << k.column;
  }
}

TEST(SpectrumBuffer, MarkersAndFixedBarLines) {
  Project p(2000, 2, 100);
  p.host.ch = 100;
  p.model.m_markerSamples[39] = 120;  // MIDI 60
  const QImage& im = p.draw(100);
  EXPECT_EQ(at(im, 20, 5), rgb(150, 150, 255));
  // 100 columns left of the view the marker's line is still drawn (its
  // label may reach in); 101 columns left it is not.
  p.model.m_markerSamples[39] = 100;
  p.model.m_markerSamples[40] = 99;
  const QImage& left = p.draw(200, 0, nullptr, nullptr, 150);
  EXPECT_EQ(at(left, 50, 5), rgb(150, 150, 255));
  EXPECT_EQ(at(left, 49, 5), rgb(255, 255, 255));

  // Without beats a fixed bar line inside a bar is two strips of 20 rows.
  p.model.m_barLineView = {1, 0, 0, 20};
  p.doc.m_fixedBarLines = {{110, 0, 0}, {115, 1, 0}};
  const QImage& bars = p.draw(100);
  EXPECT_EQ(at(bars, 10, 30), rgb(255, 128, 128));
  EXPECT_EQ(at(bars, 15, 10), rgb(255, 128, 128));
  EXPECT_EQ(at(bars, 15, 30), rgb(255, 255, 255));
  EXPECT_EQ(at(bars, 15, 90), rgb(255, 128, 128));
}

TEST(BoxDrawing, Labels) {
  struct Case {
    double a, b;
    bool two;
    const char* factors;
    const char* shifts;
  };
  const Case cases[] = {
      {1.0, -0.5, true, "* 1.0 / * (-0.5)", "+ 1.0 / - 0.5"},
      {2.25, 0.0, false, "* 2.2", "+ 2.2"},
      {-3.0, 0.0, false, "* (-3.0)", "- 3.0"},
      {0.0, 0.0, false, "* 0.0", "+ 0.0"},
  };
  for (const Case& k : cases) {
    const double v[2] = {k.a, k.b};
    EXPECT_EQ(factorLabel(v, k.two), k.factors);
    EXPECT_EQ(shiftLabel(v, k.two), k.shifts);
  }
}

TEST(BoxDrawing, FrequencyViewBoxesPaleWhenNotPlayed) {
  Project p;
  CSpecBoxHandle h;
  h.first = 5, h.end = 15, h.low = 5, h.high = 15;
  h.box = createFreqViewBox(0);
  p.doc.m_freqBoxes[static_cast<size_t>(p.model.m_editProfile)][0].push_back(h);
  p.model.m_showBoxProps = false;
  // Rows 5..14 of 20 (top = F - high), columns 5..14; the frame in black.
  const QImage& played = p.draw();
  EXPECT_EQ(at(played, 5, 5), rgb(0, 0, 0));
  EXPECT_EQ(at(played, 14, 14), rgb(0, 0, 0));
  EXPECT_EQ(at(played, 15, 15), rgb(255, 255, 255));
  const QRgb inside = at(played, 8, 8);
  EXPECT_EQ(qGreen(inside), 255);
  EXPECT_EQ(qRed(inside), 255 - 55);
  p.model.m_playFreqBoxes = false;
  EXPECT_EQ(qRed(at(p.draw(), 8, 8)), 255 - 18) << "a third of alpha 55";
}

// Pixels inside the box (frame left out) that are not its plain fill.
int marksInside(const QImage& im, const CRect& r) {
  const QRgb fill = at(im, r.left + 1, r.top + 1);
  int n = 0;
  for (int y = r.top + 1; y < r.bottom - 1; ++y)
    for (int x = r.left + 1; x < r.right - 1; ++x) n += at(im, x, y) != fill;
  return n;
}

TEST(BoxDrawing, BridgeBoxShowsItsTransitionOnlyWhenLargeEnough) {
  for (int width : {10, 11}) {
    Project p(2000, 2, 100);
    p.host.ch = 100;
    CSpecBoxHandle h;
    h.first = 0, h.end = width, h.low = 10, h.high = 60;
    auto box = createFreqViewBox(2);
    static_cast<CFreqBridgeBox*>(box.get())->from = 0;
    static_cast<CFreqBridgeBox*>(box.get())->to = 100;
    h.box = std::move(box);
    p.doc.m_freqBoxes[static_cast<size_t>(p.model.m_editProfile)][2].push_back(h);
    const QImage& im = p.draw();
    const CRect r(0, 40, width, 90);  // rows from the top: F - high .. F - low
    if (width == 10)
      EXPECT_EQ(marksInside(im, r), 0);
    else
      EXPECT_GT(marksInside(im, r), 10);
  }
}

TEST(BoxDrawing, ToneViewTransposeArrowOnlyFromEightPixels) {
  struct Case {
    double shift;
    bool arrow;
  };
  for (const Case& k : {Case{0.2, false}, Case{1.0, true}}) {
    Project p(2000, 2);
    p.host.cw = 60;
    p.host.ch = 900;
    p.model.m_viewMode = 1;
    p.model.m_toneBackground = 0;
    p.model.m_keyHeightKeyboard = 10;
    CSpecBoxHandle h;
    h.first = 10, h.end = 50, h.low = 400, h.high = 420;
    auto box = createToneViewBox(2);
    static_cast<CToneTransposeBox*>(box.get())->semitones[0] = k.shift;
    h.box = std::move(box);
    p.doc.m_toneBoxes[static_cast<size_t>(p.model.m_editProfile)][2].push_back(h);
    p.image = QImage(60, 900, QImage::Format_RGB32);
    p.image.fill(Qt::white);
    {
      CDC dc(&p.image);
      CSpectrumDrawContext c(dc, p.image, p.model, p.doc);
      setDrawGeometry(c, 0, 0, 60, 900);
      drawBoxes(c, true, true);
    }
    std::vector<int> xs, ys, ys2;
    const std::vector<double> shifts{k.shift};
    p.model.getTransBoxHandles(0, 0, CRect(10, 880 - 420, 50, 880 - 400), shifts, xs, ys, ys2);
    ASSERT_EQ(xs.size(), 1u);
    EXPECT_EQ(ys[0] - ys2[0], k.shift < 0.5 ? 2 : 10);
    // One pixel left of the shaft: reached by the thick arrow only.
    const QRgb beside = at(p.image, xs[0] - 1, ys[0] - 1);
    const QRgb fill = at(p.image, xs[0] - 6, ys[0] - 1);
    EXPECT_EQ(beside != fill, k.arrow) << k.shift;
  }
}

TEST(SpectrumBuffer, BeatsShadeTheirIntervalAndNumberTheirBars) {
  Project p(2000, 2, 100);
  p.host.cw = 80;
  p.host.ch = 100;
  p.model.m_barLineView = {1, 1, 1, 200};
  // Bars of two beats, 10 samples apart; the second bar line is fixed.
  for (int i = 0; i < 200; ++i) p.doc.m_beatList.beats.push_back({i * 10, i % 2, i == 2 ? 1 : 0, i / 2});
  const QImage& im = p.draw();
  EXPECT_EQ(at(im, 20, 60), rgb(255, 128, 128)) << "bar line on a fixed bar line";
  EXPECT_EQ(at(im, 40, 60), rgb(128, 128, 255)) << "bar line from the beats";
  const QRgb inside = at(im, 10, 60);
  EXPECT_TRUE(qRed(inside) == qBlue(inside) && qGreen(inside) == qBlue(inside)) << "a beat inside a bar: grey shading only";
  // Each interval starts dark and fades to the right.
  EXPECT_LT(qRed(at(im, 51, 60)), qRed(at(im, 58, 60)));
  EXPECT_LT(qRed(at(im, 58, 60)), 255);
  // The bar numbers' labels stand at the top right of their lines.
  p.model.m_barLineView = {0, 1, 0, 200};
  const QImage& labels = p.draw();
  EXPECT_EQ(at(labels, 40, 60), rgb(255, 255, 255));
  EXPECT_EQ(at(labels, 45, 10), rgb(128, 128, 255)) << "the label's frame";
}

}  // namespace
