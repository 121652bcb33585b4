// A start of the players that fails, at any of its allocations or for want
// of a thread, leaves the player as before: idle, its sound buffer given
// back, stoppable, destructible, and ready for the next start.
#include "audio/DurSoundSynth.h"
#include "audio/FluidSynthOut.h"
#include "audio/SpecCoding.h"
#include "audio/WavePool.h"
#include "audio/WavePoolPlayer.h"
#include "audio/WaveSpectrum.h"
#include "testsupport/AllocFailure.h"
#include "testsupport/HangGuard.h"
#include "testsupport/ThreadFailure.h"

#include <gtest/gtest.h>

#include <functional>
#include <new>
#include <string>

namespace {

constexpr const char* kPlayNotStarted =
    "Fehler: Die Wiedergabe konnte nicht beginnen. Das System hat gerade keine Mittel dafür frei.";

// What a start of one player is, for the sweep below.
struct PlayerStart {
  std::function<int()> play;
  std::function<int()> playing;
  std::function<void()> stop;
  std::function<std::string()> error;
};

class PlayerStartsTest : public ::testing::Test {
 protected:
  PlayerStartsTest() : backend(std::make_shared<CCaptureSoundBackend>()), device(backend) {
    EXPECT_EQ(device.open(), 1);
  }

  bool everyBufferClosed() const {
    for (const auto& capture : backend->captures())
      if (!capture->isClosed()) return false;
    return true;
  }

  // Each allocation of the start failing in turn, then no thread to be had,
  // then a start with both.
  void startFailingEachWay(const PlayerStart& p, CHangGuard& hang) {
    long failed = 0;
    for (long i = 0;; ++i) {
      hang.at("allocation " + std::to_string(i) + " failed");
      int started = 0;
      allocfail::failAt(i);
      try {
        started = p.play();
      } catch (const std::bad_alloc&) {
      }
      const bool hit = allocfail::fired();
      allocfail::disarm();
      if (!started) {
        EXPECT_EQ(p.playing(), 0) << "allocation " << i;
        EXPECT_TRUE(everyBufferClosed()) << "allocation " << i;
      }
      p.stop();
      EXPECT_EQ(p.playing(), 0) << "allocation " << i;
      if (!hit) {
        EXPECT_EQ(started, 1) << p.error();
        break;
      }
      ++failed;
    }
    EXPECT_GT(failed, 0);

    hang.at("no thread to be had");
    {
      threadfail::NoThreads none;
      EXPECT_EQ(p.play(), 0);
      EXPECT_TRUE(threadfail::fired());
    }
    EXPECT_EQ(p.error(), kPlayNotStarted);
    EXPECT_EQ(p.playing(), 0);
    EXPECT_TRUE(everyBufferClosed());
    p.stop();

    hang.at("the start after them");
    EXPECT_EQ(p.play(), 1) << p.error();
    EXPECT_EQ(p.playing(), 1);
    p.stop();
    EXPECT_EQ(p.playing(), 0);
    EXPECT_TRUE(everyBufferClosed());
  }

  std::shared_ptr<CCaptureSoundBackend> backend;
  CDirectSoundDevice device;
  CQueueNotifyTarget window;
};

TEST_F(PlayerStartsTest, TheWavePoolPlayer) {
  CHangGuard hang("the wave pool player's start");
  CWavePool pool;
  pool.setSampleRate(8000);
  pool.setSize(80000);
  CWavePoolPlayer player;
  startFailingEachWay({[&] { return player.play(&device, 0, &pool, nullptr, 0, 79999, 0, &window); },
                       [&] { return player.isPlaying(); }, [&] { player.stop(); },
                       [&] { return player.getError(); }},
                      hang);
}

TEST_F(PlayerStartsTest, TheSynthesiser) {
  CHangGuard hang("the synthesiser's start");
  CWaveSpectrum spectrum;
  spectrum.init(4, 2);
  spectrum.setFrequencies({0.0, 440.0});
  spectrum.setWaveSampleRate(8000);
  spectrum.setSampleRate(100.0);
  CSpecSample sample;
  sample.setSize(2);
  sample.resetPoints(1, 1, 1);
  sample[1].amplCode = encodeLevel(0.5);
  const std::vector<COTStructure> none;
  CDurSoundSynth synth;
  startFailingEachWay(
      {[&] { return synth.play(&device, 0, &spectrum, 0.1, 100.0, 0, 0, &sample, none, nullptr, 0); },
       [&] { return synth.isPlaying(); }, [&] { synth.stop(); }, [&] { return synth.getError(); }},
      hang);
}

// The software synthesiser's port, which the MIDI device opens and reports
// as its own failure.
TEST_F(PlayerStartsTest, WithoutAThreadTheSoftwareSynthesiserStaysClosed) {
  CHangGuard hang("the software synthesiser's port");
  CFluidSynthBackend soft(&device);
  std::string reason;
  {
    threadfail::NoThreads none;
    EXPECT_FALSE(soft.openPort(0, reason));
  }
  EXPECT_EQ(reason,
            "Das Programm konnte einen Arbeitsschritt nicht beginnen. Das System hat gerade keine Mittel dafür frei.");
  EXPECT_FALSE(soft.isOpen());
  EXPECT_TRUE(everyBufferClosed());
  const uint8_t note[3] = {0x90, 60, 100};
  EXPECT_FALSE(soft.send(note, 3));
  soft.closePort();
  ASSERT_TRUE(soft.openPort(0, reason)) << reason;
  EXPECT_TRUE(soft.send(note, 3));
}

}  // namespace
