// Playback from the wave window through the memory sound device, and the
// play cursor's reports.
#include "views/wave/tests/WaveWindowFixture.h"

#include "audio/SoundServices.h"
#include "audio/tests/CaptureDrain.h"

#include <thread>

namespace {

// Plays a wave window's pool into a capture backend and checks what reaches the device and the
// play cursor. Some tests start playback through commands, double clicks or drags and count or
// read the captured streams; others skip the player and post position reports themselves. Posted
// reports change the model only once the event loop runs, so each is followed by processEvents()
// before the check. SetUp() has to install the services and open the device before a test plays.
class WavePlayback : public WaveWindowTest {
 protected:
  void SetUp() override {
    backend = std::make_shared<CCaptureSoundBackend>();
    replaceSoundServices(std::make_unique<CSoundServices>(backend, std::make_unique<CMidiRecordingBackend>()));
    ASSERT_EQ(theSoundServices().getSoundDevice().open(), 1);
  }
  // The window goes before the sound services it plays through. This override doesn't call the
  // fixture's TearDown(), so it resets the frame itself.
  void TearDown() override {
    frame.reset();
    replaceSoundServices(nullptr);
  }
  // Packs a report the way the view takes it: position and playing bit share wParam, the
  // playback's generation is lParam.
  void report(int pos, bool playing, int generation) {
    const WPARAM w = static_cast<WPARAM>(pos) | (playing ? CWavePoolPlayer::playingBit : 0);
    view()->getNotifyTarget()->postMessage(CWaveAnsicht::WM_POSITION, w, generation);
  }
  void doubleClick(QPoint p) { mouse(QEvent::MouseButtonDblClick, p); }

  std::shared_ptr<CCaptureSoundBackend> backend;
};

TEST_F(WavePlayback, PlaysToTheEndAndTheLastReportLeavesTheCursorStanding) {
  open(2, 8000, 8000, sineOf);
  view()->onCommand(40072);
  ASSERT_TRUE(view()->isPlaying());
  auto capture = backend->captures().back();
  EXPECT_EQ(capture->channels, 2);
  // Drained on a second thread, because waitUntilStopped() blocks this one until the device has
  // taken the frames.
  std::thread device([&] { drainCapture(*capture, 400); });
  view()->player().waitUntilStopped();
  device.join();
  // The last report (bit 31 clear) takes the marks away; the cursor stays
  // where playback last was.
  ASSERT_TRUE(QTest::qWaitFor([&] {
    // qWaitFor() runs the event loop, which delivers the queued reports; an empty queue shows that
    // none is left to move the cursor.
    return view()->getNotifyTarget() && static_cast<QtNotifyTarget*>(view()->getNotifyTarget())->pendingCount() == 0 &&
           model().m_playCursor > 0 && !model().m_playingMarks;
  }));
  EXPECT_FALSE(view()->isPlaying());
  // What was heard is the pool from its start.
  const std::vector<int16_t> heard = capture->samples16();
  ASSERT_GE(heard.size(), 2u * 8000);
  // Samples are interleaved, so index 200 is frame 100 of the first channel: 0.5 * sin(5) * 32767
  // gives -15711.
  EXPECT_EQ(heard[2 * 100], static_cast<int16_t>(std::lround(sineOf(0, 100) * 32767)));
}

TEST_F(WavePlayback, DoubleClickPlaysFromTheSampleAndAgainStops) {
  open(1, 80000, 8000, sineOf);
  view()->setSamplesPerPixel(100, true);
  view()->scrollTo(0, 0);
  // At 100 samples per pixel, unscrolled, x = 50 is sample 5000.
  doubleClick(QPoint(50, 40));
  ASSERT_TRUE(view()->isPlaying());
  EXPECT_FALSE(model().m_rangePlaying);
  doubleClick(QPoint(50, 40));
  EXPECT_FALSE(view()->isPlaying());
}

TEST_F(WavePlayback, ARangeLoopRestartsAtTheChangedRange) {
  open(1, 80000, 8000, sineOf);
  view()->setSamplesPerPixel(100, true);
  view()->scrollTo(0, 0);
  CCmdUI ui;
  ASSERT_TRUE(view()->onUpdateCommand(40074, ui));
  EXPECT_FALSE(ui.enabled) << "no range yet";
  // Dragging from x = 10 to 40 selects roughly samples 1000 to 4000, which enables the range
  // command.
  press(QPoint(10, 40));
  moveTo(QPoint(40, 40), true);
  release(QPoint(40, 40));
  ASSERT_TRUE(view()->onUpdateCommand(40074, ui));
  EXPECT_TRUE(ui.enabled);
  view()->onCommand(40074);
  ASSERT_TRUE(view()->isPlaying());
  EXPECT_TRUE(model().m_rangePlaying);
  // Each start of playback opens a new stream, so the number of captures counts the restarts.
  const size_t streams = backend->captures().size();

  press(QPoint(100, 40));
  moveTo(QPoint(200, 40), true);
  EXPECT_EQ(backend->captures().size(), streams) << "not while dragging";
  release(QPoint(200, 40));
  EXPECT_EQ(backend->captures().size(), streams + 1) << "the loop starts again at the new range";
  EXPECT_TRUE(view()->isPlaying());
  EXPECT_TRUE(model().m_rangePlaying);

  view()->onCommand(57642);
  EXPECT_EQ(backend->captures().size(), streams + 2) << "select all restarts the loop too";
  view()->onCommand(40076);
  EXPECT_FALSE(view()->isPlaying());
}

TEST_F(WavePlayback, ReportsOfAStoppedPlaybackAreDroppedAndPositionsClamped) {
  open(1, 1000, 8000, sineOf);
  const int gen = view()->playGeneration();
  report(500, true, gen);
  QApplication::processEvents();
  EXPECT_EQ(model().m_playCursor, 500);
  EXPECT_TRUE(model().m_playingMarks);

  // A position beyond a pool that has become shorter stays on its last sample.
  report(5000, true, gen);
  QApplication::processEvents();
  EXPECT_EQ(model().m_playCursor, 999);

  // Still queued when the player stops, this report carries the generation from before the stop
  // and must not move the cursor.
  report(300, true, gen);
  view()->stopPlayer();
  QApplication::processEvents();
  EXPECT_EQ(model().m_playCursor, 999) << "queued before the stop";
  EXPECT_FALSE(model().m_playingMarks);
  // With the generation read afresh, a final report still places the cursor, though its playing
  // bit is clear.
  report(200, false, view()->playGeneration());
  QApplication::processEvents();
  EXPECT_EQ(model().m_playCursor, 200);
}

TEST_F(WavePlayback, FollowingPausesTwoSecondsAfterAUserScroll) {
  open(1, 1000000, 1000, sineOf);
  double now = 100.0;
  // The view reads the time from this variable, so the pause is tested without waiting.
  view()->setClock([&] { return now; });
  view()->setSamplesPerPixel(10, true);
  view()->scrollTo(0, 0);
  // A key press counts as the user's scroll, made at 100.0.
  QTest::keyClick(view(), Qt::Key_Right);
  const int w = viewWidth();
  const int x0 = scrollX();
  ASSERT_GT(x0, 0);

  // 500 pixels past the right edge at 10 samples per pixel, so following would have to scroll.
  const int pos = (x0 + w + 500) * 10;
  now = 101.0;
  report(pos, true, view()->playGeneration());
  QApplication::processEvents();
  EXPECT_EQ(scrollX(), x0) << "within 2 s of the user's scroll";
  EXPECT_EQ(model().m_playCursor, pos);

  now = 102.5;
  report(pos, true, view()->playGeneration());
  QApplication::processEvents();
  // The cursor lands a tenth of the width from the left: with w = 600 its pixel is x0 + 1100 and
  // the view scrolls to x0 + 1040.
  EXPECT_EQ(scrollX(), pos / 10 - static_cast<int>(std::lround(0.1 * w))) << "the page turns to the cursor";

  view()->onCommand(40090);
  const int x1 = scrollX();
  // Another 10000 pixels on, far outside the page, so an unchanged scroll position can only mean
  // that following is off.
  report(pos + 100000, true, view()->playGeneration());
  QApplication::processEvents();
  EXPECT_EQ(scrollX(), x1) << "following switched off";
}

}  // namespace
