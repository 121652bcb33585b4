// The scale, keyboard and amplitude panes beside a spectrum made here: what
// they draw for the view's state and what the mouse does in them.
#include "SpektrumWindowFixture.h"

#include "app/Rahmen.h"
#include "audio/PitchMath.h"
#include "audio/SoundServices.h"
#include "audio/SpecCoding.h"
#include "audio/WaveSpectrum.h"
#include "audio/ui/Claviature.h"
#include "framework/FastMath.h"
#include "framework/ui/GdiTools.h"
#include "platform/MessageService.h"
#include "views/panes/SidePaneSupport.h"
#include "framework/ui/tests/WaitFor.h"

#include <QAbstractButton>
#include <QScrollBar>
#include <QSplitter>

#include <chrono>
#include <thread>

namespace {

using namespace std::chrono_literals;

constexpr int kRate = 8000, kFft = 1024, kFrqs = kFft / 2 + 1, kSamples = 200;

// A spectrum of 8000 Hz in 1024-point frames (7.8125 Hz per bin), silent
// except where a test puts amplitudes.
std::unique_ptr<CWaveSpectrum> makeSpectrum() {
  auto s = std::make_unique<CWaveSpectrum>();
  s->init(kSamples, kFrqs);
  s->setFFTFrqs(kRate, kFft);
  s->setWaveSampleRate(kRate);
  s->setSampleRate(100.0);
  s->setFFT(1);
  for (int i = 0; i < kSamples; ++i) {
    s->getSample(i).setSize(kFrqs);
    s->getSample(i).resetPoints(1, 1, 1);
  }
  return s;
}

template <int Channels>
class SidePanesT : public SpektrumWindow {
 protected:
  SidePanesT() : SpektrumWindow(Channels) {
    for (int c = 0; c < Channels; ++c) doc->m_pSpectrum[c] = makeSpectrum();
    view->OnInitialUpdate();
    skala = frame->getSkala();
    klav = frame->getKlav();
    ampl = frame->getAmplDiagr();
    QApplication::processEvents();
  }
  void setAmpl(int channel, int sample, int bin, double a) {
    doc->m_pSpectrum[channel]->getSample(sample)[bin].amplCode = encodeLevel(a);
  }
  // The pane's picture after a paint now.
  template <typename P>
  const QImage& painted(P* pane) {
    pane->repaint();
    return pane->buffer();
  }
  int viewScrollY() const { return view->getScrollPosition().y(); }
  int rowOfBin(int bin) const { return kFrqs - 1 - bin - viewScrollY(); }

  CSpektrumSkala* skala = nullptr;
  CSpektrumKlav* klav = nullptr;
  CSpektrumAmplDiagr* ampl = nullptr;
};
using SidePanes = SidePanesT<1>;
using StereoSidePanes = SidePanesT<2>;

// ---- Scale pane ----

TEST_F(SidePanes, FrequencyLabelsFollowTheGridAndScrollWithTheView) {
  CSpectrumViewModel& m = view->model();
  // 1000 Hz is bin 128 exactly, 100 Hz first reached at bin 13, 900 Hz at 116.
  const QColor red(255, 0, 0), grey(80, 80, 80);
  m.m_freqGrid = {true, false};
  QImage img = painted(skala);
  saveTestImage(img, "scale-1000hz");
  EXPECT_EQ(img.pixelColor(0, rowOfBin(128)), red);
  EXPECT_NE(img.pixelColor(0, rowOfBin(116)), grey);

  m.m_freqGrid = {false, true};
  img = painted(skala);
  saveTestImage(img, "scale-100hz");
  EXPECT_EQ(img.pixelColor(0, rowOfBin(128)), red) << "the tenth label is red";
  EXPECT_EQ(img.pixelColor(0, rowOfBin(116)), grey);
  EXPECT_EQ(img.pixelColor(0, rowOfBin(13)), grey);

  // The view scrolls: every label moves with it.
  ASSERT_GT(view->getVertScrollLimit(), 20);
  view->scrollToPosition(QPoint(0, viewScrollY() - 13));
  const int sy = viewScrollY();
  img = painted(skala);
  EXPECT_EQ(img.pixelColor(0, kFrqs - 1 - 128 - sy), red);
  EXPECT_EQ(img.pixelColor(0, kFrqs - 1 - 116 - sy), grey);
}

TEST_F(SidePanes, TheModeFollowsTheViewAndTheMouse) {
  CSpectrumViewModel& m = view->model();
  // The tempo curve without beats leaves the frequency scale.
  m.m_showTempoCurve = true;
  EXPECT_EQ(skala->GetScaleMode(), 0);
  m.m_showTempoCurve = false;

  // Staff background with "Vorzeichnung": headers and the hint until the
  // mouse comes in; then the keyboard, and the hint is gone for good.
  view->setViewMode(true, 1);
  m.m_showKeySignature = true;
  EXPECT_EQ(skala->GetScaleMode(), 2);
  EXPECT_TRUE(skala->m_bShowHint);
  saveTestImage(painted(skala), "scale-staff-headers");
  QTest::mouseMove(skala, QPoint(30, 40));
  QS_WAIT_EQ(skala->GetScaleMode(), 1);
  EXPECT_FALSE(skala->m_bShowHint);
  saveTestImage(painted(skala), "scale-keyboard");
  QEvent leave(QEvent::Leave);
  QApplication::sendEvent(skala, &leave);
  EXPECT_EQ(skala->GetScaleMode(), 2);
  EXPECT_FALSE(skala->m_bShowHint);

  // On the keyboard background the headers need the staff lines too.
  view->setViewMode(true, 0);
  m.m_showStaffLines = false;
  EXPECT_EQ(skala->GetScaleMode(), 1);
  m.m_showStaffLines = true;
  EXPECT_EQ(skala->GetScaleMode(), 2);
}

TEST_F(SidePanes, TheKeyboardScaleLinesUpWithTheToneRows) {
  view->setViewMode(true, 0);
  view->model().m_showKeySignature = false;
  ASSERT_EQ(skala->GetScaleMode(), 1);
  const int kh = view->model().getToneKeyHeight();
  const QImage before = painted(skala);
  ASSERT_GT(view->getVertScrollLimit(), 2 * kh);
  view->scrollToPosition(QPoint(0, viewScrollY() + kh));
  const QImage after = painted(skala);
  // One key height further down the content, the picture moved up by it.
  EXPECT_EQ(after.copy(0, 0, after.width(), after.height() - kh), before.copy(0, kh, before.width(), before.height() - kh));
}

// ---- Keyboard pane ----

TEST_F(SidePanes, ALowKeyboardPaneKeepsOneRowPerOvertoneAndNoKeys) {
  klav->resize(900, 10);
  EXPECT_EQ(klav->clientHeight(), 10);
  EXPECT_EQ(klav->m_nRowHeight, 1);
  EXPECT_EQ(klav->m_nKeyLength, 0);
  klav->resize(900, 120);
  EXPECT_EQ(klav->m_nRowHeight, 96 / 16);
  EXPECT_EQ(klav->m_nKeyLength, 120 - 17 * 6);
}

TEST_F(SidePanes, TheDataEndsAtTheEndLineAndLeavingItClearsTheReadOut) {
  setAmpl(0, 50, doc->m_pSpectrum[0]->getFrqIndex(440.0), 0.5);
  view->model().m_markLine = 50;
  klav->resize(500, 120);
  ASSERT_TRUE(klav->findChild<QScrollBar*>()->isVisible());
  klav->scrollToX(580);
  EXPECT_EQ(klav->scrollX(), 380) << "the scroll range ends at the last column";
  klav->scrollToX(380);
  const QImage img = painted(klav);
  saveTestImage(img, "keyboard-pane-end");
  EXPECT_EQ(img.pixelColor(500, 0).rgb(), QColor(Qt::black).rgb()) << "500 = 880 - 380";
  EXPECT_EQ(img.pixelColor(499, 5).rgb(), QColor(Qt::white).rgb());

  // Over the bars: the read-out, the cross, the hover line and the view's
  // overtone lines.
  const int k = klav->m_nRowHeight;
  QTest::mouseMove(klav, QPoint(100, 15 * k + 1));
  ASSERT_TRUE(QTest::qWaitFor([&] { return !status().isEmpty(); }));
  EXPECT_TRUE(status().startsWith("Ton = ")) << status().toStdString();
  EXPECT_TRUE(status().contains("1. Oberton (Grundton)")) << status().toStdString();
  EXPECT_EQ(klav->m_nHoverCol, 480);
  EXPECT_EQ(klav->cursor().shape(), Qt::CrossCursor);
  EXPECT_NEAR(view->model().m_overtoneFund, pitchToFrq(440.0, 21 + 48.0), 1e-9);
  EXPECT_EQ(view->model().m_overtoneSel, 1);
  // Past the end of the data: everything goes.
  QTest::mouseMove(klav, QPoint(600 - 380 + 300, 5));
  ASSERT_TRUE(QTest::qWaitFor([&] { return status().isEmpty(); }));
  EXPECT_EQ(klav->m_nHoverCol, -1);
  EXPECT_EQ(klav->cursor().shape(), Qt::ArrowCursor);
  EXPECT_EQ(view->model().m_overtoneFund, -1.0);
}

TEST_F(SidePanes, TracingAPitchShowsWhichFundamentalsFeedIt) {
  klav->resize(900, 120);
  const int k = klav->m_nRowHeight;
  // Left press in the row of overtone 2 at column 300: the traced pitch is
  // an octave above.
  QTest::mousePress(klav, Qt::LeftButton, {}, QPoint(300, 14 * k + 1));
  EXPECT_EQ(klav->m_nMarkCol, 300 + 120);
  const QImage img = painted(klav);
  // Overtone 2's band shows red at the fundamental, column 300.
  EXPECT_EQ(img.pixelColor(300, 14 * k).red(), 255);
  EXPECT_EQ(img.pixelColor(300, 14 * k).green(), 0);
  QTest::mouseRelease(klav, Qt::LeftButton, {}, QPoint(300, 14 * k + 1));
  EXPECT_EQ(klav->m_nMarkCol, -1);
}

// The right button plays 0.5 s of the column through the sound device; the
// capture device takes it as a sound card would.
TEST_F(SidePanes, ARightClickPlaysTheColumnOrShowsThePlayersError) {
  auto backend = std::make_shared<CCaptureSoundBackend>();
  replaceSoundServices(std::make_unique<CSoundServices>(backend, std::make_unique<CMidiRecordingBackend>()));
  std::string message;
  ASSERT_TRUE(theSoundServices().openSoundDevice("[Standardgerät]", 0.0, message)) << message;
  ScriptedMessageService messages;
  ScopedMessageService scoped(messages);
  klav->resize(900, 120);
  const int k = klav->m_nRowHeight;

  std::vector<int16_t> heard;
  std::thread card([&] {
    auto capture = backend->waitForCapture(1, 20s);
    if (!capture) return;
    while (capture->waitPlaying(10s) && capture->consume(441)) {
    }
    heard = capture->samples16();
  });
  // The colour strip of a column without data: all sixteen overtones at 0.
  QTest::mouseClick(klav, Qt::RightButton, {}, QPoint(300, 16 * k));
  card.join();
  EXPECT_TRUE(messages.shown().empty());
  ASSERT_GE(heard.size(), 22050u);
  EXPECT_TRUE(std::all_of(heard.begin(), heard.end(), [](int16_t v) { return v == 0; }));

  // A device that is gone: the player's German text, and the pane goes on.
  theSoundServices().closeDevices();
  QTest::mouseClick(klav, Qt::RightButton, {}, QPoint(300, 16 * k));
  ASSERT_EQ(messages.shown().size(), 1u);
  EXPECT_FALSE(messages.shown()[0].text.empty());
  EXPECT_EQ(messages.shown()[0].style & MB_ICONMASK, unsigned(MB_ICONERROR));
  QTest::mouseMove(klav, QPoint(301, 5));
  ASSERT_TRUE(QTest::qWaitFor([&] { return !status().isEmpty(); }));
  replaceSoundServices(nullptr);
}

// ---- Amplitude pane ----

TEST_F(SidePanes, BarsGrowWithTheVisibilityUpToTheEdge) {
  const int bin = 100;
  setAmpl(0, 50, bin, 0.01);
  view->model().m_markLine = 50;
  view->setRightPaneMode(0);
  auto barLength = [&] {
    const QImage& img = painted(ampl);
    const int y = rowOfBin(bin);
    int n = 0;
    while (n < img.width() && img.pixelColor(n, y) == QColor(0, 0, 255)) ++n;
    return n;
  };
  view->model().m_visibility[0] = 20.0;
  const int one = barLength();
  saveTestImage(ampl->buffer(), "amplitude-pane");
  ASSERT_GT(one, 10);
  view->model().m_visibility[0] = 40.0;
  EXPECT_NEAR(barLength(), 2 * one, 1);
  view->model().m_visibility[0] = 1e6;
  EXPECT_EQ(barLength(), ampl->clientWidth() - 1);
}

TEST_F(SidePanes, OwnScrollingOnlyInTheFrequencyViewWithOvertoneModes) {
  struct Case {
    bool toneView;
    int mode;
    bool own;
  };
  const Case cases[] = {{false, 0, false}, {false, 1, true}, {false, 3, true}, {true, 1, false}, {true, 0, false}};
  frame->resize(frame->width(), 500);
  for (const Case& c : cases) {
    view->setViewMode(c.toneView, -1);
    view->setRightPaneMode(c.mode);
    ampl->updateLayout();
    EXPECT_EQ(ampl->hasOwnScrolling(), c.own) << c.toneView << " " << c.mode;
    EXPECT_EQ(ampl->findChild<QScrollBar*>()->isVisible(), c.own && 880 > ampl->height());
  }
  // Mode 4 is the tone view's: the frequency view draws amplitudes.
  view->setViewMode(false, -1);
  view->model().m_rightPaneModeFreq = 4;
  EXPECT_EQ(ampl->mode(), 0);
  saveTestImage(painted(ampl), "amplitude-pane-overtones");
}

TEST_F(StereoSidePanes, TheLouderChannelShowsInOrangeOrTurquoiseUnderTheMean) {
  const int leftBin = 100, rightBin = 200;
  setAmpl(0, 50, leftBin, 0.02);
  setAmpl(1, 50, rightBin, 0.02);
  view->model().m_markLine = 50;
  view->model().m_visibility[0] = 20.0;
  view->setChannelDisplayMode(0);
  view->setRightPaneMode(0);
  const QImage img = painted(ampl);
  saveTestImage(img, "amplitude-pane-stereo");
  auto colourAt = [&](int bin, int x) { return img.pixelColor(x, rowOfBin(bin)); };
  const int full = static_cast<int>(decodeLevel(encodeLevel(0.02)) * 20.0 * (ampl->clientWidth() - 0.5));
  EXPECT_EQ(colourAt(leftBin, full - 1), QColor(0, 128, 128));
  EXPECT_EQ(colourAt(rightBin, full - 1), QColor(255, 128, 0));
  EXPECT_EQ(colourAt(leftBin, 0), QColor(0, 0, 255)) << "the mean's bar over it";
}

}  // namespace

namespace {

// Smoothing spreads a peak over its neighbours; the grouped mode colours
// neighbouring groups apart and marks each group's peak.
TEST_F(SidePanes, SmoothedAmplitudesSpreadAndFormGroups) {
  setAmpl(0, 50, 100, 0.02);
  setAmpl(0, 50, 106, 0.02);
  setAmpl(0, 50, 200, 0.02);
  view->model().m_markLine = 50;
  view->model().m_visibility[0] = 20.0;
  view->model().m_toneViewBg[2] = 2;
  view->setRightPaneMode(0);
  const QColor blue(0, 0, 255), light(160, 160, 255);
  auto barAt = [&](const QImage& img, int bin) {
    int n = 0;
    while (n < img.width() && (img.pixelColor(n, rowOfBin(bin)) == blue || img.pixelColor(n, rowOfBin(bin)) == light))
      ++n;
    return n;
  };
  const QImage raw = painted(ampl).copy();
  view->model().m_amplSmoothMode = 1;
  const QImage smooth = painted(ampl).copy();
  EXPECT_EQ(barAt(raw, 101), 0);
  EXPECT_GT(barAt(smooth, 101), 0) << "the peak spreads to its neighbour";
  EXPECT_LT(barAt(smooth, 200), barAt(raw, 200)) << "and loses height";

  view->model().m_amplSmoothMode = 2;
  const QImage grouped = painted(ampl).copy();
  saveTestImage(grouped, "amplitude-pane-groups");
  const QColor a = grouped.pixelColor(0, rowOfBin(100)), b = grouped.pixelColor(0, rowOfBin(106));
  EXPECT_TRUE((a == blue && b == light) || (a == light && b == blue)) << "neighbouring groups alternate";
  // The peak's circle sits at the end of its bar.
  const QColor circle = toQColor(paletteColors[6]);
  const int end = barAt(smooth, 200);
  bool found = false;
  for (int dx = -3; dx <= 3 && !found; ++dx)
    for (int dy = -3; dy <= 3 && !found; ++dy)
      if (grouped.rect().contains(end + dx, rowOfBin(200) + dy))
        found = grouped.pixelColor(end + dx, rowOfBin(200) + dy) == circle;
  EXPECT_TRUE(found);
}

}  // namespace

namespace {

// The staff pane's buttons stand under the view's left edge, which moves
// when the scale pane is made wider.
TEST_F(SidePanes, WideningTheScalePaneMovesTheStaffPanesButtons) {
  frame->resize(900, 600);
  view->setViewMode(true, 1);
  view->setBottomPaneMode(2);
  QApplication::processEvents();
  CSpektrumNoten* staff = view->getNoten();
  ASSERT_TRUE(staff);
  auto buttonsX = [&] {
    int x = -1;
    for (QAbstractButton* b : staff->findChildren<QAbstractButton*>())
      if (b->isVisible()) x = std::max(x, b->x());
    return x;
  };
  QSplitter* top = frame->topSplitter();
  QList<int> sizes = top->sizes();
  const int scaleIndex = top->indexOf(skala);
  ASSERT_GE(scaleIndex, 0);
  const int before = buttonsX();
  ASSERT_GE(before, 0) << "the staff pane shows its buttons";
  sizes[scaleIndex] += 40;
  sizes[scaleIndex + 1] -= 40;
  top->setSizes(sizes);
  QApplication::processEvents();
  EXPECT_EQ(buttonsX(), before + 20) << "the second button starts at half the width";
}

}  // namespace

namespace {

// The tone view's spectrum backgrounds show in the amplitude pane once the
// view's profile cache holds the sample, and nothing before.
TEST_F(SidePanes, ProfileBackgroundsShowOnceTheCacheHoldsTheSample) {
  const int bin = doc->m_pSpectrum[0]->getFrqIndex(440.0);
  for (int b = bin - 1; b <= bin + 1; ++b) setAmpl(0, 50, b, 0.5);
  view->setViewMode(true, 0);
  view->model().m_toneViewBg[0] = 2;
  view->model().m_markLine = 50;
  view->model().m_visibility[0] = 20.0;
  view->setRightPaneMode(0);
  auto inkRows = [&] {
    const QImage& img = painted(ampl);
    int rows = 0;
    for (int y = 0; y < img.height(); ++y) rows += img.pixelColor(1, y) == QColor(0, 0, 255);
    return rows;
  };
  CToneCache& cache = view->toneCache();
  view->invalidateView(true);
  QApplication::processEvents();
  // The view's repaint may have started the worker: stop it and empty the
  // cache, so that the profile is surely missing while the pane paints.
  cache.abortCalc();
  cache.clear();
  ASSERT_FALSE(cache.hasProfile(50));
  EXPECT_EQ(inkRows(), 0) << "no bars while the profile is missing";
  cache.doCalc(50, 50, 1);
  // The view's repaints may start the worker again for the samples in view;
  // the pane draws the profile whenever the cache is at rest and holds it.
  ASSERT_TRUE(QTest::qWaitFor([&] { return !cache.isCalculating() && cache.hasProfile(50) && inkRows() > 0; }, 20000));
  saveTestImage(ampl->buffer(), "amplitude-pane-profile");
}

// Without a sound device the keyboard never enters its sound mode: the
// settings it was given stay what the window record saves.
TEST(PaneKeyboardSound, SettingsStayWhenTheSoundCannotStart) {
  ASSERT_EQ(mainFrame(), nullptr);
  CClaviature clav;
  CPaneKeyboardSound sound(clav);
  CClavSoundSettings s;
  s.soundKind = 1;
  s.midiInstrument = 40;
  s.midiVolume = 60;
  sound.setSettings(s);
  sound.setStdPitch(443.0);
  sound.start(nullptr);
  ASSERT_TRUE(sound.started());
  ASSERT_FALSE(clav.isSoundMode());
  s.stdPitchFrq = 443.0;
  EXPECT_EQ(sound.settings(), s);
}

}  // namespace
