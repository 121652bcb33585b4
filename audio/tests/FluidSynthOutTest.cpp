/*
 * Checks which MIDI output gets opened: a real port, the default port or the software synthesiser
 * on the sound device. A recording backend stands for the system's ports and a capturing one for
 * the sound card, so neither hardware nor a listener is needed.
 */
#include "audio/FluidSynthOut.h"
#include "audio/MidiOutDevice.h"
#include "audio/tests/CaptureDrain.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

using namespace std::chrono_literals;

struct SoftFixture : ::testing::Test {
  SoftFixture() : sound(std::make_shared<CCaptureSoundBackend>()), device(sound) {
    auto r = std::make_unique<CMidiRecordingBackend>(std::vector<std::string>{"Midi Through Port-0"});
    // A plain pointer into the backend that midi owns from the next line on; it is good only while
    // midi lives.
    rec = r.get();
    midi = std::make_unique<CMidiOutDevice>(std::move(r));
    midi->setSoftSynth(std::make_unique<CFluidSynthBackend>(&device));
  }
  std::shared_ptr<CCaptureSoundBackend> sound;
  CDirectSoundDevice device;
  CMidiRecordingBackend* rec;
  // Declared last and so destroyed first, because the synthesiser in it points to the device
  // above.
  std::unique_ptr<CMidiOutDevice> midi;
};

TEST_F(SoftFixture, TheMapperSkipsThroughPorts) {
  rec->setPorts({"Midi Through Port-0", "Synth"});
  ASSERT_EQ(midi->open(), 1);
  EXPECT_EQ(rec->openedPort(), 1);
  rec->setPorts({"Synth", "Midi Through Port-0"});
  ASSERT_EQ(midi->open(), 1);
  EXPECT_EQ(rec->openedPort(), -1);  // the default port sounds
}

TEST_F(SoftFixture, WithOnlyAThroughPortTheSoftwareSynthesiserSoundsOnTheDevice) {
  std::vector<std::string> names;
  midi->getDeviceNames(names);
  EXPECT_EQ(names.back(), CFluidSynthBackend::portName);
  // Neither a sounding port nor a sound device: the opening fails.
  EXPECT_EQ(midi->open(), 0);
  EXPECT_EQ(midi->getError(), "Fehler beim Öffnen von Midi-Ausgabegerät.");

  // With the sound device open, the same call that failed above falls back to the synthesiser.
  ASSERT_EQ(device.open(), 1);
  ASSERT_EQ(midi->open(), 1);
  EXPECT_EQ(rec->openedPort(), -2);  // the through port stays closed
  EXPECT_EQ(midi->sendProgramChange(0, 0), 1);
  EXPECT_EQ(midi->sendNote(0, 69, 110), 1);
  auto capture = sound->waitForCapture(1, 10s);
  ASSERT_TRUE(capture);
  drainCapture(*capture, 1024, 44100 / 2);
  midi->close();
  const auto samples = capture->samples16();
  int peak = 0;
  for (int16_t s : samples) peak = std::max(peak, std::abs(static_cast<int>(s)));
  // Only shows that the note sounded; the exact samples depend on the synthesiser and its sound
  // font.
  EXPECT_GT(peak, 300);
}

TEST(FluidSynthOutTest, AMissingSoundFontIsRefused) {
  auto sound = std::make_shared<CCaptureSoundBackend>();
  CDirectSoundDevice device(sound);
  ASSERT_EQ(device.open(), 1);
  CFluidSynthBackend soft(&device, "/nonexistent/none.sf2");
  std::string reason;
  EXPECT_FALSE(soft.openPort(0, reason));
  // The reason must name the file, so that a user can see which one is missing.
  EXPECT_NE(reason.find("none.sf2"), std::string::npos);
  const uint8_t note[3] = {0x90, 60, 100};
  EXPECT_FALSE(soft.send(note, 3));
}

}  // namespace
