#include "audio/DirectSoundDevice.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <numeric>
#include <thread>

using namespace std::chrono_literals;

namespace {

// ---- The real output: PortAudio on ALSA's null device (see SoundTestHome) ----

bool waitFor(const std::function<bool()>& condition, std::chrono::milliseconds timeout = 3s) {
  const auto until = std::chrono::steady_clock::now() + timeout;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(1ms);
  }
  return true;
}

TEST(PortAudioOutput, ListsTheDefaultEntryFirstAndOpensIt) {
  CDirectSoundDevice device;
  std::vector<std::string> names;
  device.getDeviceNames(names);
  ASSERT_FALSE(names.empty());
  EXPECT_EQ(names[0], "[Standardgerät]");
  EXPECT_EQ(device.getDeviceName(), "[Standardgerät]");
  ASSERT_EQ(device.open(), 1) << device.getError();
  EXPECT_EQ(device.isOpen(), 1);

  device.setDeviceName("Kein solches Gerät");
  EXPECT_EQ(device.open(), 0);
  EXPECT_EQ(device.getError(), "DirectSound-Gerät 'Kein solches Gerät' ist nicht vorhanden.");
  EXPECT_EQ(device.isOpen(), 0);

  if (names.size() > 1) {  // a device by its name
    device.setDeviceName(names[1]);
    EXPECT_EQ(device.open(), 1) << device.getError();
  }
}

// A render that began before the stop ends before stop returns, whatever
// the device's thread is doing at that moment.
TEST(SoundRing, AStoppedRingsCursorStandsStillWhileTheDeviceGoesOnCalling) {
  CSoundRing ring(64, 2, false);
  std::atomic<bool> done{false};
  std::thread device([&] {
    uint8_t out[2 * 16];
    while (!done.load()) ring.render(out, 16);
  });
  for (int round = 0; round < 50; ++round) {
    const int64_t taken = ring.getFramesTaken();
    ring.setPlaying(true);
    ASSERT_TRUE(waitFor([&] { return ring.getFramesTaken() > taken; }));
    ring.stopAndSettle();
    const int stopped = ring.getCursor();
    const int64_t renders = ring.getRenders();
    ASSERT_TRUE(waitFor([&] { return ring.getRenders() >= renders + 2; }));
    ASSERT_EQ(ring.getCursor(), stopped) << "round " << round;
  }
  done = true;
  device.join();
}

// PortAudio's output, remembering the ring of the last stream it opened.
class RingWatchingBackend : public CSoundOutputBackend {
 public:
  std::vector<std::pair<std::string, int>> listDevices() override { return m_real->listDevices(); }
  bool openDevice(int id) override { return m_real->openDevice(id); }
  std::unique_ptr<CSoundStream> openStream(int id, int channels, int bits, int rate, CSoundRing& r) override {
    ring = &r;
    return m_real->openStream(id, channels, bits, rate, r);
  }
  CSoundRing* ring = nullptr;

 private:
  std::shared_ptr<CSoundOutputBackend> m_real = portAudioBackend();
};

TEST(PortAudioOutput, PlaysStopsRestartsAndWraps) {
  auto backend = std::make_shared<RingWatchingBackend>();
  CDirectSoundDevice device(backend);
  ASSERT_EQ(device.open(), 1) << device.getError();
  CSoundBuffer buffer;
  ASSERT_EQ(buffer.create(&device, 1, 1, 4410, 44100, 0.0), 1) << buffer.getError();
  std::vector<int16_t> frames(2 * 4410, 1000);
  ASSERT_EQ(buffer.write(4000, 4410, frames.data()), 1);  // wraps

  int pos = -1;
  ASSERT_EQ(buffer.getPlayPosition(pos), 1);
  EXPECT_EQ(pos, 0);
  ASSERT_EQ(buffer.play(), 1);
  // The null device takes frames as fast as it is fed: no timing asserted.
  EXPECT_TRUE(waitFor([&] { return buffer.getPlayPosition(pos) && pos != 0; }));
  ASSERT_EQ(buffer.stop(), 1);
  // Stopped, the cursor stands still from the moment stop returns, through
  // the device's next callbacks.
  ASSERT_NE(backend->ring, nullptr);
  int stopped = -1, later = -1;
  buffer.getPlayPosition(stopped);
  const int64_t renders = backend->ring->getRenders();
  EXPECT_TRUE(waitFor([&] { return backend->ring->getRenders() >= renders + 3; }));
  buffer.getPlayPosition(later);
  EXPECT_EQ(stopped, later);

  ASSERT_EQ(buffer.setPlayPosition(7), 1);
  buffer.getPlayPosition(pos);
  EXPECT_EQ(pos, 7);
  ASSERT_EQ(buffer.play(), 1);
  EXPECT_TRUE(waitFor([&] { return buffer.getPlayPosition(pos) && pos != 7; }));
  EXPECT_EQ(buffer.write(100, 4410, frames.data()), 1);  // writing while it plays
  buffer.release();
  EXPECT_EQ(buffer.isValid(), 0);
}

// The null device takes frames as fast as they come; the cursor still keeps
// a sound card's time, so that a player reading it plays in real time and
// never loses a wrap of the ring.
TEST(PortAudioOutput, TheCursorKeepsTheTimeOfTheSampleRate) {
  CDirectSoundDevice device;
  ASSERT_EQ(device.open(), 1) << device.getError();
  constexpr int rate = 8000;
  CSoundBuffer buffer;
  ASSERT_EQ(buffer.create(&device, 0, 1, 4 * rate, rate, 0.0), 1) << buffer.getError();
  const auto start = std::chrono::steady_clock::now();
  ASSERT_EQ(buffer.play(), 1);
  int pos = 0;
  ASSERT_TRUE(waitFor([&] { return buffer.getPlayPosition(pos) && pos >= rate / 2; }, 10s));
  const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  // Half a second of frames; a tenth may go out at once and a card's clock
  // may run a little fast.
  EXPECT_GT(elapsed, 0.3);
  EXPECT_LT(pos, 3 * rate);  // not a cursor that wrapped
}

// A machine without sound: whatever the system's own ALSA configuration has,
// opening either works or fails with the German text; nothing hangs, and
// nothing of ALSA or JACK reaches stderr.
TEST(PortAudioOutputDeathTest, WithoutTheNullDeviceOpeningFailsOrWorksQuietly) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  setenv("QS_TEST_NO_SOUND", "1", 1);
  EXPECT_EXIT(
      {
        CDirectSoundDevice device;
        const int ok = device.open();
        if (!ok && device.getError() != "Fehler beim Öffnen von DirectSound.") std::exit(2);
        CSoundBuffer buffer;
        if (ok && !buffer.create(&device, 1, 1, 1000, 44100, 0.0)) std::exit(3);
        std::exit(0);
      },
      ::testing::ExitedWithCode(0), "^$");
  unsetenv("QS_TEST_NO_SOUND");
}

// ---- The buffer's rules, on the capture device ------------------------------

struct CaptureFixture : ::testing::Test {
  CaptureFixture() : backend(std::make_shared<CCaptureSoundBackend>()), device(backend) {
    EXPECT_EQ(device.open(), 1);
  }
  std::shared_ptr<CCaptureSoundBackend> backend;
  CDirectSoundDevice device;
};

TEST_F(CaptureFixture, WriteWrapsAndIsCutToTheBuffer) {
  CSoundBuffer buffer;
  ASSERT_EQ(buffer.create(&device, 0, 1, 100, 8000, 0.0), 1);
  auto capture = backend->captures().back();
  std::vector<int16_t> ramp(150);
  std::iota(ramp.begin(), ramp.end(), int16_t(1));
  ASSERT_EQ(buffer.write(95, 10, ramp.data()), 1);
  ASSERT_EQ(buffer.play(), 1);
  capture->consume(100);
  std::vector<int16_t> expected(100, 0);
  for (int i = 0; i < 5; ++i) expected[95 + i] = int16_t(1 + i);
  for (int i = 0; i < 5; ++i) expected[i] = int16_t(6 + i);
  EXPECT_EQ(capture->samples16(), expected);
  int pos = -1;
  buffer.getPlayPosition(pos);
  EXPECT_EQ(pos, 0);  // a full turn

  ASSERT_EQ(buffer.write(50, 150, ramp.data()), 1);  // 150 is cut to 100
  EXPECT_EQ(capture->framesWritten(), 110);
  capture->consume(100);
  const auto all = capture->samples16();
  EXPECT_EQ(all[150], 1);    // frame 50 got the first value
  EXPECT_EQ(all[100], 51);   // frame 0 the 51st, after the wrap
  EXPECT_EQ(all[149], 100);  // frame 49 the last
  EXPECT_EQ(buffer.write(0, 0, ramp.data()), 1);
}

TEST_F(CaptureFixture, RefusalsAndTheirTexts) {
  CSoundBuffer never;
  EXPECT_EQ(never.stop(), 0);
  EXPECT_EQ(never.getError(), "Fehler: SoundBuffer wurde nicht erfolgreich initialisiert.");
  int pos;
  EXPECT_EQ(never.getPlayPosition(pos), 0);

  struct Case {
    CDirectSoundDevice* device;
    int frames, rate;
    const char* error;
  };
  CDirectSoundDevice closed(backend);
  const Case cases[] = {
      {nullptr, 100, 8000,
       "Fehler beim Anlegen von SoundBuffer: Kein DirectSound-Gerät angegeben."},
      {&closed, 100, 8000,
       "Fehler beim Anlegen von SoundBuffer: DirectSound-Gerät ist nicht geöffnet."},
      {&device, 0, 8000, "Fehler beim Anlegen von SoundBuffer: Ungültige Puffergröße."},
      {&device, 100, 0, "Fehler beim Anlegen von SoundBuffer: Ungültige Sample-Rate."},
  };
  for (const Case& c : cases) {
    CSoundBuffer b;
    EXPECT_EQ(b.create(c.device, 0, 1, c.frames, c.rate, 0.0), 0);
    EXPECT_EQ(b.getError(), c.error);
    EXPECT_EQ(b.isValid(), 0);
  }

  CSoundBuffer buffer;
  ASSERT_EQ(buffer.create(&device, 1, 1, 100, 8000, 0.0), 1);
  EXPECT_EQ(buffer.setPlayPosition(100), 0);
  EXPECT_EQ(buffer.getError(), "Fehler: Ungültige Pufferposition.");
  EXPECT_EQ(buffer.setPlayPosition(-1), 0);
  const int16_t data[4] = {};
  EXPECT_EQ(buffer.write(100, 1, data), 0);
  EXPECT_EQ(buffer.getError(), "Fehler beim Schreiben von Sound-Daten: Ungültige Startposition.");
  EXPECT_EQ(buffer.write(0, -1, data), 0);
  EXPECT_EQ(buffer.getError(), "Fehler beim Schreiben von Sound-Daten: Ungültige Sample-Anzahl.");

  // A device that cannot be opened (no sound on this machine).
  backend->setDefaultAvailable(false);
  EXPECT_EQ(device.open(), 0);
  EXPECT_EQ(device.getError(), "Fehler beim Öffnen von DirectSound.");
  EXPECT_EQ(device.isOpen(), 0);
}

TEST_F(CaptureFixture, AttenuationBecomesTheBufferVolume) {
  device.setAttenuation(3.0);
  EXPECT_EQ(device.getAttenuation(), 0.0);

  struct Case {
    double attenuation;
    int volume;
  };
  device.setAttenuation(-12.0);
  const Case cases[] = {
      {-6.0, -600}, {-150.0, -10000}, {2.0, 0}, {CSoundBuffer::deviceAttenuation, -1200}};
  for (const Case& c : cases) {
    CSoundBuffer b;
    ASSERT_EQ(b.create(&device, 0, 1, 10, 8000, c.attenuation), 1);
    EXPECT_EQ(b.getVolume(), c.volume) << c.attenuation;
  }

  // -6 dB halves (about) what is heard; 8-bit samples keep their midpoint.
  CSoundBuffer b16, b8;
  ASSERT_EQ(b16.create(&device, 0, 1, 4, 8000, -6.0), 1);
  ASSERT_EQ(b8.create(&device, 0, 0, 4, 8000, -6.0), 1);
  const auto captures = backend->captures();
  const int16_t s16[4] = {20000, -20000, 32767, 0};
  const uint8_t s8[4] = {228, 28, 128, 255};
  b16.write(0, 4, s16);
  b8.write(0, 4, s8);
  b16.play();
  b8.play();
  captures[captures.size() - 2]->consume(4);
  captures.back()->consume(4);
  const double g = std::pow(10.0, -0.3);
  EXPECT_EQ(captures[captures.size() - 2]->samples16(),
            (std::vector<int16_t>{int16_t(std::lround(20000 * g)), int16_t(std::lround(-20000 * g)),
                                  int16_t(std::lround(32767 * g)), 0}));
  EXPECT_EQ(captures.back()->recordedBytes(),
            (std::vector<uint8_t>{uint8_t(128 + std::lround(100 * g)),
                                  uint8_t(128 - std::lround(100 * g)), 128,
                                  uint8_t(128 + std::lround(127 * g))}));
}

TEST_F(CaptureFixture, StoppedBufferIsSilentAndKeepsItsCursor) {
  CSoundBuffer buffer;
  ASSERT_EQ(buffer.create(&device, 1, 1, 8, 8000, 0.0), 1);
  auto capture = backend->captures().back();
  const int16_t frames[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
  buffer.write(0, 8, frames);
  capture->consume(2);  // not playing yet
  buffer.play();
  capture->consume(3);
  buffer.stop();
  capture->consume(2);
  int pos = -1;
  buffer.getPlayPosition(pos);
  EXPECT_EQ(pos, 3);
  buffer.play();
  capture->consume(1);
  EXPECT_EQ(capture->samples16(),
            (std::vector<int16_t>{0, 0, 0, 0, 1, 2, 3, 4, 5, 6, 0, 0, 0, 0, 7, 8}));
  buffer.release();
  EXPECT_TRUE(capture->isClosed());
  EXPECT_FALSE(capture->consume(1));
}

}  // namespace
