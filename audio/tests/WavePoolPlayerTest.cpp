/*
 * Plays ranges of sample pools through a player that writes from its own thread, and checks what
 * the device received and what was reported to the window. In the fixture tests a capture backend
 * takes the card's place: play() starts the output, the test drains the capture at its own pace,
 * and the samples and posted messages are compared after the player has stopped. The last test
 * uses a default device instead and can check only the reports.
 */
#include "audio/WavePoolPlayer.h"

#include "CaptureDrain.h"

#include <gtest/gtest.h>

#include <cmath>
#include <thread>

using namespace std::chrono_literals;

namespace {

// A plain function pointer accepts only lambdas without captures. Values are narrowed to float
// here, so most comparisons read the pool rather than repeat the formula.
CWavePool makePool(int rate, int size, double (*value)(int)) {
  CWavePool pool;
  pool.setSampleRate(rate);
  pool.setSize(size);
  for (int i = 0; i < size; ++i) pool[i] = static_cast<float>(value(i));
  return pool;
}

// Clamps before scaling, so 1.5 becomes 32767 and -1.0 becomes -32767, never -32768.
int16_t expected(double v) {
  return static_cast<int16_t>(std::lround(std::clamp(v, -1.0, 1.0) * 32767.0));
}

// Members are built in this order and destroyed in reverse: the device needs the backend first,
// and the player goes before the window and device it was given. The constructor uses EXPECT
// because ASSERT returns from the function, which a constructor does not allow.
struct PlayerFixture : ::testing::Test {
  PlayerFixture() : backend(std::make_shared<CCaptureSoundBackend>()), device(backend) {
    EXPECT_EQ(device.open(), 1);
  }
  std::shared_ptr<CCaptureSoundBackend> backend;
  CDirectSoundDevice device;
  CQueueNotifyTarget window;
  CWavePoolPlayer player;
};

TEST_F(PlayerFixture, SizesFollowTheSampleRate) {
  const CWavePool pool = makePool(44100, 44100, [](int) { return 0.0; });
  ASSERT_EQ(player.play(&device, 0, &pool, nullptr, 0, 44099, 0, nullptr), 1);
  EXPECT_EQ(player.getBufferLength(), 176400);
  // At 44100 Hz the lead is half a second and a block a tenth. The end frame adds 0.2 s of
  // silence, 8820 frames, to the range.
  EXPECT_EQ(player.getLead(), 22050);
  EXPECT_EQ(player.getBlockSize(), 4410);
  EXPECT_EQ(player.getEndFrame(), 44100 + 8820);
  // Before the thread's first turn the lead and one block more are written.
  EXPECT_GE(backend->captures().back()->framesWritten(), 22050 + 4410);
  player.stop();
  EXPECT_EQ(player.isPlaying(), 0);
}

TEST_F(PlayerFixture, TwoPoolsMixToTheirMeanForExactlyOneSecond) {
  const int rate = 8000;
  const CWavePool a = makePool(rate, rate, [](int i) { return std::sin(i * 0.01); });
  // Values outside -1 to 1 show that clamping follows the mixing: with a at 0 and b at 1.5 the
  // mean is 0.75, whereas clamping b first would give 0.5.
  const CWavePool b = makePool(rate, rate, [](int i) { return i % 2 ? 1.5 : -0.25; });
  ASSERT_EQ(player.play(&device, 0, &a, &b, 0, rate - 1, 0, &window), 1);
  auto capture = backend->captures().back();
  // Drains on a second thread because waitUntilStopped() blocks this one, and the player needs its
  // frames consumed to reach the end. The local name hides the fixture's device from here on.
  std::thread device([&] { drainCapture(*capture, 400); });
  player.waitUntilStopped();
  device.join();
  EXPECT_EQ(player.isPlaying(), 0);

  const std::vector<int16_t> heard = capture->samples16();
  ASSERT_GE(heard.size(), size_t(rate + rate / 5));  // the range and 0.2 s more
  for (int i = 0; i < rate; ++i)
    ASSERT_EQ(heard[i], expected((double(a[i]) + double(b[i])) * 0.5)) << i;
  for (size_t i = rate; i < heard.size(); ++i) ASSERT_EQ(heard[i], 0) << i;
}

TEST_F(PlayerFixture, StereoKeepsEachPoolOnItsChannel) {
  const CWavePool a = makePool(8000, 1000, [](int i) { return i / 1000.0; });
  const CWavePool b = makePool(8000, 1000, [](int i) { return -i / 2000.0; });
  struct Case {
    const CWavePool *left, *right;
  };
  for (const Case c : {Case{&a, &b}, Case{&a, nullptr}, Case{nullptr, &b}}) {
    ASSERT_EQ(player.play(&device, 1, c.left, c.right, 100, 899, 0, nullptr), 1);
    // Fetched after each play(), since every pass of the loop has its own capture.
    auto capture = backend->captures().back();
    EXPECT_EQ(capture->channels, 2);
    drainCapture(*capture, 400);
    player.waitUntilStopped();
    const std::vector<int16_t> heard = capture->samples16();
    ASSERT_GE(heard.size(), 2u * 800);
    for (int i = 0; i < 800; ++i) {
      // Frames are interleaved, left sample first. The range 100 to 899 is inclusive and gives 800
      // frames; a missing pool leaves its channel at 0.
      ASSERT_EQ(heard[2 * i], c.left ? expected((*c.left)[100 + i]) : 0) << i;
      ASSERT_EQ(heard[2 * i + 1], c.right ? expected((*c.right)[100 + i]) : 0) << i;
    }
    EXPECT_EQ(heard[2 * 800], 0);
  }
}

TEST_F(PlayerFixture, ReportsPositionsAndOneFinalReport) {
  const CWavePool pool = makePool(8000, 8000, [](int) { return 0.1; });
  ASSERT_EQ(player.play(&device, 0, &pool, nullptr, 2000, 5999, 0, &window), 1);
  // The device takes its next frames only once the player has reported
  // where it stands, as a card playing at its own pace gives the thread
  // time to; unpaced, a busy machine lets it run past the range unseen.
  auto capture = backend->captures().back();
  std::vector<CQueueNotifyTarget::Message> reports;
  // Collects the new messages on each call, then tells whether the latest position has reached the
  // given one. The playing bit shares wParam with the position and must be masked off first. A
  // stopped player also counts, or the loop below could wait forever.
  const auto seen = [&](int64_t at) {
    for (const auto& m : window.takePosted()) reports.push_back(m);
    return !player.isPlaying() ||
           (!reports.empty() && int(reports.back().wParam & ~CWavePoolPlayer::playingBit) >= at);
  };
  // Each turn waits for the position matching the frames consumed so far: 2000, 2400, and so on.
  // After ten turns 2000 + 4000 = 6000 is capped at 5999, the last position reported; later turns
  // consume the closing silence.
  for (int64_t consumed = 0;; consumed += 400) {
    while (!seen(std::min<int64_t>(2000 + consumed, 5999))) std::this_thread::yield();
    if (!player.isPlaying()) break;
    if (!capture->waitPlaying(10s) || !capture->waitForWritten(consumed + 400, 10s) || !capture->consume(400)) {
      ASSERT_TRUE(capture->isClosed()) << "the writer fell behind";  // or the player ended meanwhile
      break;
    }
  }
  player.waitUntilStopped();
  // The final report may arrive after the last poll, so the queue is emptied once more when the
  // player has stopped.
  for (const auto& m : window.takePosted()) reports.push_back(m);
  ASSERT_GE(reports.size(), 3u);
  int previous = -1;
  for (size_t i = 0; i < reports.size(); ++i) {
    const auto& r = reports[i];
    EXPECT_EQ(r.msg, 0x800Au);
    EXPECT_EQ(r.lParam, reinterpret_cast<LPARAM>(&player));
    const bool last = i + 1 == reports.size();
    EXPECT_EQ((r.wParam & CWavePoolPlayer::playingBit) != 0, !last) << i;
    const int position = static_cast<int>(r.wParam & ~CWavePoolPlayer::playingBit);
    EXPECT_GE(position, 2000);
    EXPECT_LE(position, 5999);
    if (!last) {
      EXPECT_GT(position, previous) << "a report equal to the last one is not posted";
    }
    if (last) {
      EXPECT_EQ(position, previous) << "the final report repeats the last position";
    }
    previous = position;
  }
  EXPECT_EQ(previous, 5999);
}

TEST_F(PlayerFixture, RepeatStartsTheRangeAgain) {
  // A range longer than the lead: the device cannot run through a whole
  // pass between two turns of the thread.
  const CWavePool pool = makePool(8000, 8000, [](int i) { return (i + 1) / 10000.0; });
  ASSERT_EQ(player.play(&device, 0, &pool, nullptr, 0, 7999, 1, &window), 1);
  auto capture = backend->captures().back();
  // A repeating player does not end by itself, so the drain gets a limit: three passes of 8000
  // frames plus 1600 of silence, 28800 in all. stop() then ends playback.
  drainCapture(*capture, 200, 3 * (8000 + 1600), 5ms);
  player.stop();
  const std::vector<int16_t> heard = capture->samples16();
  // The range's first samples are heard again after the silence that ends it.
  int starts = 0;
  for (size_t i = 0; i + 2 < heard.size(); ++i)
    if (heard[i] == expected(pool[0]) && heard[i + 1] == expected(pool[1]) &&
        heard[i + 2] == expected(pool[2]))
      ++starts;
  EXPECT_GE(starts, 2);
  const auto reports = window.takePosted();
  // Within a pass the reported position only rises, so a fall between neighbouring reports means
  // that the range began again.
  bool wentBack = false;
  for (size_t i = 1; i < reports.size(); ++i)
    if ((reports[i].wParam & ~CWavePoolPlayer::playingBit) <
        (reports[i - 1].wParam & ~CWavePoolPlayer::playingBit))
      wentBack = true;
  EXPECT_TRUE(wentBack);
  EXPECT_EQ(reports.back().wParam & CWavePoolPlayer::playingBit, 0u);
}

// First and last are inclusive, so equal indexes still play one sample, here the pool's last,
// followed by silence.
TEST_F(PlayerFixture, OneSampleRangePlays) {
  const CWavePool pool = makePool(8000, 10, [](int i) { return i / 10.0; });
  ASSERT_EQ(player.play(&device, 0, &pool, nullptr, 9, 9, 0, nullptr), 1);
  auto capture = backend->captures().back();
  drainCapture(*capture, 400);
  player.waitUntilStopped();
  const auto heard = capture->samples16();
  ASSERT_GE(heard.size(), 2u);
  EXPECT_EQ(heard[0], expected(0.9));
  EXPECT_EQ(heard[1], 0);
}

TEST_F(PlayerFixture, Refusals) {
  const CWavePool p44 = makePool(44100, 100, [](int) { return 0.0; });
  const CWavePool p48 = makePool(48000, 100, [](int) { return 0.0; });
  // One sample shorter than p44, so index 99 exists in only one of the two pools. p48 has the same
  // size as p44 and differs only in its rate.
  const CWavePool shorter = makePool(44100, 99, [](int) { return 0.0; });
  struct Case {
    const CWavePool *a, *b;
    int first, last;
    const char* error;
  };
  const char* range = "Fehler: Ungültiger Bereich im Wave-Pool.";
  const Case cases[] = {
      {nullptr, nullptr, 0, 0, "Fehler: Kein Wave-Pool angegeben."},
      {&p44, nullptr, 0, 100, range},
      {&p44, nullptr, -1, 10, range},
      {&p44, nullptr, 10, 9, range},
      {&p44, &shorter, 0, 99, range},
      {&p44, &p48, 0, 10, "Fehler: Sample-Raten der beiden Stereo-Pools sind uneinheitlich."},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(player.play(&device, 0, c.a, c.b, c.first, c.last, 0, nullptr), 0);
    EXPECT_EQ(player.getError(), c.error);
  }
  // playStereo() takes no range, so pools of unequal length get their own message here instead of
  // the range error.
  EXPECT_EQ(player.playStereo(&device, 1, &p44, &shorter, 0, nullptr), 0);
  EXPECT_EQ(player.getError(), "Fehler: Größen der beiden Stereo-Pools sind uneinheitlich.");
  EXPECT_EQ(player.playStereo(&device, 1, nullptr, nullptr, 0, nullptr), 0);
  EXPECT_EQ(player.getError(), "Fehler: Kein Wave-Pool angegeben.");

  // Shares the working backend but is never opened, so the device's own message must come through
  // behind the player's prefix.
  CDirectSoundDevice closed(backend);
  EXPECT_EQ(player.play(&closed, 0, &p44, nullptr, 0, 10, 0, nullptr), 0);
  EXPECT_EQ(player.getError(),
            "Fehler beim Anlegen von SoundBuffer: DirectSound-Gerät ist nicht geöffnet.");
  EXPECT_EQ(player.isPlaying(), 0);
}

TEST_F(PlayerFixture, StopEndsPlaybackWithTheFinalReport) {
  // Ten seconds of sound, and no frames are drained, so playback can't reach its end before stop()
  // is called.
  const CWavePool pool = makePool(8000, 80000, [](int) { return 0.2; });
  ASSERT_EQ(player.playStereo(&device, 0, &pool, nullptr, 0, &window), 1);
  EXPECT_EQ(player.isPlaying(), 1);
  ASSERT_TRUE(backend->captures().back()->waitPlaying(10s));  // the thread has started the buffer
  player.stop();
  EXPECT_EQ(player.isPlaying(), 0);
  EXPECT_TRUE(backend->captures().back()->isClosed());
  const auto reports = window.takePosted();
  ASSERT_FALSE(reports.empty());
  EXPECT_EQ(reports.back().wParam, 0u);  // nothing heard yet: position 0, final
}

}  // namespace

namespace {
// Needs an output device that opens; otherwise the first assertion fails with the device's error.
// The device consumes frames by itself, so nothing is drained, and 2205 frames at 22050 Hz last a
// tenth of a second.
TEST(PlayerOnPortAudio, PlaysARangeToItsEnd) {
  CDirectSoundDevice device;
  ASSERT_EQ(device.open(), 1) << device.getError();
  const CWavePool pool = makePool(22050, 2205, [](int i) { return std::sin(i * 0.1) * 0.5; });
  CQueueNotifyTarget window;
  CWavePoolPlayer player;
  ASSERT_EQ(player.playStereo(&device, 1, &pool, &pool, 0, &window), 1) << player.getError();
  player.waitUntilStopped();
  const auto reports = window.takePosted();
  ASSERT_FALSE(reports.empty());
  EXPECT_EQ(reports.back().wParam & CWavePoolPlayer::playingBit, 0u);
}
}  // namespace
