// The dialogs and panes that play through the spectrum view's playback: the
// holistic recognition's sound preview, the bar-line tapping and the staff
// pane's mouse. The clock is the test's and the ticks are driven by hand.
#include "views/tests/SpectrumRoadFixture.h"

#include "dialogs/recognition/ToneCognDlg.h"
#include "dialogs/spectrum/BarLineDlgs.h"
#include "documents/ProjectRoad.h"
#include "documents/SpektrumDok.h"
#include "framework/ui/tests/DialogTestSupport.h"
#include "views/panes/SpektrumKlav.h"
#include "views/panes/SpektrumNoten.h"
#include "views/spectrum/SpectrumCommands.h"
#include "views/spectrum/SpektrumAnsicht.h"
#include "views/spectrum/model/StaffPaneLayout.h"

#include <QAction>
#include <QSlider>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>

namespace {

class PlaybackWiringRoad : public SpectrumRoad {
 protected:
  // The window of a fresh project from a 1 s sound; playback on the test's
  // clock.
  CSpektrumAnsicht* openProject(const char* name) {
    answerRoad(true, 0);
    startProgram({writeWav(name, false, 8000, 1.0)});
    CSpektrumRahmen* window = onlyWindow();
    if (!window) return nullptr;
    CSpektrumAnsicht* view = window->getAnsicht();
    view->playbackDevices().clock = [this] { return now; };
    return view;
  }
  // The program's timer stays out of the way: each tick is the test's.
  static void takeOverTicks(CSpektrumAnsicht& view) { view.playbackDevices().timer().stop(); }
  void trigger(int id) {
    spectrumCommandsOf(frame->mdiArea())->updateUi();
    QAction* a = frame->findChild<QAction*>(QStringLiteral("cmd%1").arg(id));
    ASSERT_NE(a, nullptr) << id;
    ASSERT_TRUE(a->isEnabled()) << id;
    a->trigger();
  }

  double now = 100.0;
};

TEST_F(PlaybackWiringRoad, TheHolisticPreviewLoopsTheRangeAndItsTickMovesTheSlider) {
  CSpektrumAnsicht* view = openProject("cogn.wav");
  ASSERT_NE(view, nullptr);
  CSpektrumDok* doc = view->GetDocument();
  CSpectrumViewModel& m = view->model();
  ASSERT_TRUE(computeCarpet(*doc));
  twoFixedBarLines(*doc);
  const int n = doc->getNumSamples();
  const double period = doc->m_pSpectrum[0]->getSamplePeriod();
  ASSERT_GT(n, 40);
  m.m_rangeMarkOn = true;
  m.m_rangeStart = 10;
  m.m_rangeEnd = n - 10;
  m.m_playCursor = 10;
  m.m_soundMode = 0;
  m.m_playUniformVolume = true;

  bool looping = false, midi = false, uniformOff = false, stopped = false;
  int sliderBefore = -1, sliderAfter = -1, cursor = -1;
  onModal<CToneCognDlg>([&](CToneCognDlg* d) {
    uniformOff = !m.m_playUniformVolume;
    auto* slider = qobject_cast<QSlider*>(dlgtest::ctl(d, 1120));
    ASSERT_NE(slider, nullptr);
    // The play button: optic and acoustic preview together.
    dlgtest::click(d, 1110);
    looping = m.m_playMode == 2 && m.m_playKind == 2;
    // The recognised tones as MIDI (with the wave when old sound is heard).
    midi = m.m_soundMode == 2 || m.m_soundMode == 3;
    takeOverTicks(*view);
    // The tick reaches the dialog only while its preview is shown.
    ASSERT_TRUE(QTest::qWaitFor([&] { return m.m_cognPreviewItem == 1; }, 60000));
    view->playback().setPlayCursor(10, true, false, false);
    view->playback().onPlayTick();  // anchors
    sliderBefore = slider->value();
    now += 20 * period;
    view->playback().onPlayTick();
    cursor = m.m_playCursor;
    sliderAfter = slider->value();
    dlgtest::click(d, 1110);
    stopped = m.m_playMode == 0;
    dlgtest::click(d, 1200);
  });
  trigger(40062);
  EXPECT_TRUE(uniformOff);
  EXPECT_TRUE(looping);
  EXPECT_TRUE(midi);
  EXPECT_EQ(cursor, 30);
  EXPECT_EQ(sliderBefore, 0);
  // Sample 30 of the range 10..n-10 on the slider's 0..10000.
  EXPECT_EQ(sliderAfter, static_cast<int>(std::lround(20.0 / (n - 20) * 10000)));
  EXPECT_TRUE(stopped);
  // Cancel gives back the sound mode, the cursor and uniform volume.
  EXPECT_EQ(m.m_playMode, 0);
  EXPECT_EQ(m.m_soundMode, 0);
  EXPECT_EQ(m.m_playCursor, 10);
  EXPECT_TRUE(m.m_playUniformVolume);
  EXPECT_FALSE(view->playbackDevices().onPreviewTick);
  messages.answer(IDNO);
}

TEST_F(PlaybackWiringRoad, CalibrationClicksToTheEndAndTappingLoopsUntilTheRangeWraps) {
  CSpektrumAnsicht* view = openProject("tap.wav");
  ASSERT_NE(view, nullptr);
  CSpektrumDok* doc = view->GetDocument();
  CSpectrumViewModel& m = view->model();
  CPlayback& play = view->playback();
  const int n = doc->getNumSamples();
  const double period = doc->m_pSpectrum[0]->getSamplePeriod();
  frame->config().sound.m_nWaveLatency = 0;
  m.m_barLineView[0] = 1;
  m.m_rangeMarkOn = true;
  m.m_rangeStart = 20;
  m.m_rangeEnd = n - 20;
  m.m_playCursor = 50;

  onModal<CBarLineTapDlg>([&](CBarLineTapDlg* d) {
    d->m_collapseDelay = 0;
    dlgtest::click(d, 1010);
    ASSERT_EQ(d->state(), CBarLineTapDlg::calibrating);
    // Silence with the clicks from sample 0, at normal speed.
    EXPECT_EQ(m.m_playMode, 2);
    EXPECT_EQ(m.m_playKind, 1);
    EXPECT_EQ(m.m_playCursor, 0);
    EXPECT_TRUE(play.m_notifyAtEnd);
    EXPECT_EQ(play.m_tapPeriod, static_cast<int>(std::lround(60.0 / d->m_conf.m_nClickTempo / period)));
    EXPECT_EQ(play.m_tapVolume, d->m_conf.m_nClickVolume);
    takeOverTicks(*view);
    play.onPlayTick();
    // A tap two samples after the second click.
    now += (play.m_tapPeriod + 2) * period;
    play.onPlayTick();
    ASSERT_EQ(m.m_playCursor, play.m_tapPeriod + 2);
    QTest::keyClick(d, Qt::Key_Space);
    // The end of the sound: the playback stops and the dialog hears of it.
    now += 1.0;
    play.onPlayTick();
    EXPECT_EQ(m.m_playMode, 0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return d->state() == CBarLineTapDlg::idle; }, 60000));
    EXPECT_TRUE(d->calibrationCollapsed());
    EXPECT_FALSE(play.m_notifyAtEnd);

    dlgtest::click(d, 1100);
    ASSERT_EQ(d->state(), CBarLineTapDlg::tapping);
    EXPECT_EQ(m.m_playMode, 2);
    EXPECT_EQ(m.m_playKind, 2);
    EXPECT_EQ(m.m_playCursor, 20);
    EXPECT_TRUE(play.m_notifyAtLoop);
    EXPECT_FALSE(play.m_notifyAtEnd);
    takeOverTicks(*view);
    play.onPlayTick();
    now += 20 * period * m.m_timeStretch;
    play.onPlayTick();
    EXPECT_EQ(m.m_playCursor, 40);
    QTest::keyClick(d, Qt::Key_Space);  // the first tap: a bar line
    EXPECT_EQ(d->m_newLines.size(), 1u);
    // Past the range's end the loop wraps, and the tapping ends with it.
    now += n * period * m.m_timeStretch;
    play.onPlayTick();
    ASSERT_TRUE(QTest::qWaitFor([&] { return d->state() == CBarLineTapDlg::idle; }, 60000));
    EXPECT_EQ(m.m_playMode, 0);
    EXPECT_FALSE(play.m_notifyAtLoop);
    dlgtest::click(d, IDOK);
  });
  trigger(40122);
  ASSERT_EQ(doc->m_fixedBarLines.size(), 1u);
  EXPECT_GE(doc->m_fixedBarLines[0].sample, 20);
  EXPECT_LE(doc->m_fixedBarLines[0].sample, 40);
  EXPECT_FALSE(view->playbackDevices().onNotify);
  messages.answer(IDNO);
}

TEST_F(PlaybackWiringRoad, TheStaffPanesMouseMovesTheMarkLineAndPlays) {
  CSpektrumAnsicht* view = openProject("staff.wav");
  ASSERT_NE(view, nullptr);
  CSpectrumViewModel& m = view->model();
  CSpektrumRahmen* window = onlyWindow();
  CSpektrumNoten* noten = window->getNoten();
  ASSERT_NE(noten, nullptr);
  if (noten->height() < 120 && window->getKlav()) window->setBottomRowHeights(200, window->getKlav()->height());
  QApplication::processEvents();
  const int y = CStaffPaneLayout::kBarHeight + 20;
  ASSERT_GT(noten->viewport()->height(), y);
  const double period = view->GetDocument()->m_pSpectrum[0]->getSamplePeriod();
  auto at = [&](int sample) { return QPoint(noten->sampleToX(sample), y); };

  // Moving over the staves moves the view's mark line; a middle click
  // plays the sound under it.
  dlgtest::moveInto(noten->viewport(), at(30));
  EXPECT_EQ(m.m_markLine, 30);
  QTest::mouseClick(noten->viewport(), Qt::MiddleButton, {}, at(30));
  EXPECT_EQ(m.m_playMode, 1);
  QTest::mouseClick(noten->viewport(), Qt::MiddleButton, {}, at(30));
  EXPECT_EQ(m.m_playMode, 0);

  // A double click plays from there; the cursor runs; another stops.
  QTest::mouseDClick(noten->viewport(), Qt::LeftButton, {}, at(20));
  ASSERT_EQ(m.m_playMode, 2);
  EXPECT_EQ(m.m_playKind, 1);
  EXPECT_EQ(m.m_playCursor, 20);
  takeOverTicks(*view);
  view->playback().onPlayTick();
  now += 10 * period;
  view->playback().onPlayTick();
  EXPECT_EQ(m.m_playCursor, 30);
  QTest::mouseDClick(noten->viewport(), Qt::LeftButton, {}, at(40));
  EXPECT_EQ(m.m_playMode, 0);

  // Alt and a click put the cursor there.
  view->keyState().setDown(0x12, true);
  QTest::mouseClick(noten->viewport(), Qt::LeftButton, {}, at(45));
  view->keyState().setDown(0x12, false);
  EXPECT_EQ(m.m_playCursor, 45);
  messages.answer(IDNO);
}

}  // namespace
