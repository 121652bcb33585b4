// The wave window playing on a real output device: PortAudio on ALSA's null
// plug-in, which takes frames as fast as they come instead of at the rate a
// sound card sounds them.
#include "views/wave/tests/WaveRoadFixture.h"

#include "audio/SoundServices.h"

#include <QTest>

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <optional>

namespace {

// PortAudio's output, telling how many frames the ring of each stream
// handed to the device while it played.
class CountingBackend : public CSoundOutputBackend {
 public:
  std::vector<std::pair<std::string, int>> listDevices() override { return m_real->listDevices(); }
  bool openDevice(int id) override { return m_real->openDevice(id); }
  std::unique_ptr<CSoundStream> openStream(int id, int channels, int bitsPerSample, int sampleRate,
                                           CSoundRing& ring) override {
    auto inner = m_real->openStream(id, channels, bitsPerSample, sampleRate, ring);
    if (!inner) return nullptr;
    return std::make_unique<Counted>(std::move(inner), ring, *this);
  }

  // The frames of the last stream that closed; -1 before the first.
  std::atomic<int64_t> lastTaken{-1};

 private:
  struct Counted : CSoundStream {
    Counted(std::unique_ptr<CSoundStream> inner, CSoundRing& ring, CountingBackend& owner)
        : inner(std::move(inner)), ring(ring), owner(owner) {}
    ~Counted() override {
      inner.reset();  // the device takes nothing more
      owner.lastTaken = ring.getFramesTaken();
    }
    std::unique_ptr<CSoundStream> inner;
    CSoundRing& ring;
    CountingBackend& owner;
  };
  std::shared_ptr<CSoundOutputBackend> m_real = portAudioBackend();
};

class WaveOnNullDevice : public WaveRoad {
 protected:
  WaveOnNullDevice() : WaveRoad("waveNullDevice") {}
  void SetUp() override {
    WaveRoad::SetUp();
    // ALSA reads the user's configuration: its default device becomes the
    // null plug-in.
    const fs::path home = root / "home";
    for (const fs::path& file : {home / ".asoundrc", home / ".config/alsa/asoundrc"}) {
      fs::create_directories(file.parent_path());
      std::ofstream(file) << "pcm.!default { type null }\n";
    }
    if (const char* h = std::getenv("HOME")) oldHome = h;
    setenv("HOME", home.c_str(), 1);
    setenv("JACK_NO_START_SERVER", "1", 1);
  }
  void TearDown() override {
    WaveRoad::TearDown();
    if (oldHome) setenv("HOME", oldHome->c_str(), 1);
  }
  // As main() does, with the system's sound output.
  void startOn(std::shared_ptr<CSoundOutputBackend> sound) {
    replaceSoundServices(std::make_unique<CSoundServices>(std::move(sound), std::make_unique<CMidiRecordingBackend>()));
    launch();
  }

  std::optional<std::string> oldHome;
};

TEST_F(WaveOnNullDevice, APoolPlaysItsFramesOnceAndStops) {
  auto backend = std::make_shared<CountingBackend>();
  startOn(backend);
  ASSERT_FALSE(HasFatalFailure());
  ASSERT_TRUE(messages.shown().empty()) << messages.shown()[0].text;
  constexpr int rate = 8000;
  onModal<COpenWaveDlg>([](COpenWaveDlg* d) { click(d, 1021); });
  ASSERT_NE(app->openDocumentFile(writeWav("null.wav", false, rate, 1.0)), nullptr);
  QApplication::processEvents();
  ASSERT_EQ(waveWindows().size(), 1u);
  CWaveAnsicht* view = waveWindows()[0]->getAnsicht();

  view->onCommand(40072);  // from the start
  ASSERT_TRUE(view->isPlaying()) << (messages.shown().empty() ? "" : messages.shown().back().text);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !view->isPlaying(); }, 30000));
  // The device took the pool and the 0.2 s after it, and no more than the
  // player's thread lets pass before it looks again.
  const int64_t end = rate + rate / 5;
  EXPECT_GE(backend->lastTaken.load(), end);
  EXPECT_LE(backend->lastTaken.load(), end + rate);
}

}  // namespace
