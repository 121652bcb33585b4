/*
 * Checks the object that owns the sound device, the MIDI device and the channel state that sends
 * through it. Recording and capturing backends stand in for the hardware, so the tests can read
 * the messages sent, the volume set and the error texts. The last test covers the single
 * application-wide instance: how it is replaced, handed over and made again on demand.
 */
#include "audio/SoundServices.h"

#include <gtest/gtest.h>

namespace {

TEST(SoundServices, ChannelStateSendsThroughTheHeldMidiDevice) {
  auto midi = std::make_unique<CMidiRecordingBackend>(std::vector<std::string>{"Synth"});
  // The backend is moved into services on the next line; this plain pointer stays valid only as
  // long as services lives.
  CMidiRecordingBackend* rec = midi.get();
  CSoundServices services(std::make_shared<CCaptureSoundBackend>(), std::move(midi));
  EXPECT_EQ(services.getMidiChannelState().getDevice(), &services.getMidiDevice());

  std::string message;
  ASSERT_TRUE(services.openMidiDevice("Synth", 100, message)) << message;
  // Two messages on each of 16 channels make 32. take also empties the record, so the next check
  // sees only what follows.
  EXPECT_EQ(rec->take().size(), 32u);  // volume 100 and expression on 16 channels
  services.getMidiChannelState().setProgram(0, 5);
  services.getMidiChannelState().setProgram(0, 5);
  // 0xC0 is a program change on channel 0. The second, identical call sends nothing, because the
  // channel state remembers the program.
  EXPECT_EQ(rec->take(), (std::vector<std::vector<uint8_t>>{{0xC0, 5}}));

  // Reopening forgets what was sent, so the next program goes out again.
  ASSERT_TRUE(services.openMidiDevice("Synth", 100, message));
  rec->take();
  services.getMidiChannelState().setProgram(0, 5);
  EXPECT_EQ(rec->take().size(), 1u);

  // A device that is gone: the German message, and sends still try to open.
  EXPECT_FALSE(services.openMidiDevice("Weg", 100, message));
  EXPECT_EQ(message,
            "Fehler beim Öffnen von Midi-Gerät aufgetreten. Midi-Ausgabegerät 'Weg' ist nicht "
            "vorhanden.");
  // The port appears only after the failed opening. The next send opens it without a new
  // openMidiDevice call, so the name asked for must have been kept.
  rec->setPorts({"Weg"});
  services.getMidiChannelState().setProgram(1, 7);
  EXPECT_EQ(services.getMidiDevice().isOpen(), 1);
}

TEST(SoundServices, SoundDeviceOpensByNameWithItsAttenuation) {
  auto sound = std::make_shared<CCaptureSoundBackend>();
  CSoundServices services(sound, std::make_unique<CMidiRecordingBackend>());
  std::string message;
  ASSERT_TRUE(services.openSoundDevice("Aufnahme", 4.0, message)) << message;
  // A positive value would amplify, so 4.0 is taken as 0.0.
  EXPECT_EQ(services.getSoundDevice().getAttenuation(), 0.0);
  ASSERT_TRUE(services.openSoundDevice("[Standardgerät]", -6.0, message));
  CSoundBuffer buffer;
  ASSERT_EQ(
      buffer.create(&services.getSoundDevice(), 0, 1, 10, 8000, CSoundBuffer::deviceAttenuation),
      1);
  // The buffer volume counts hundredths of a decibel: -6.0 dB becomes -600.
  EXPECT_EQ(buffer.getVolume(), -600);

  sound->setDefaultAvailable(false);
  EXPECT_FALSE(services.openSoundDevice("[Standardgerät]", 0.0, message));
  EXPECT_EQ(message,
            "Fehler beim Öffnen von Wave-Gerät (DirectSound) aufgetreten. Fehler beim Öffnen von "
            "DirectSound.");
  // The device was open before this attempt; a failed opening leaves it closed and does not fall
  // back to the earlier state.
  EXPECT_EQ(services.getSoundDevice().isOpen(), 0);
}

TEST(SoundServices, OneApplicationWideOwnerThatCanBeHandedOver) {
  auto replacement = std::make_unique<CSoundServices>(std::make_shared<CCaptureSoundBackend>(),
                                                      std::make_unique<CMidiRecordingBackend>());
  CSoundServices* expected = replacement.get();
  replaceSoundServices(std::move(replacement));
  EXPECT_EQ(&theSoundServices(), expected);
  EXPECT_EQ(&theSoundServices(), expected);
  // Ownership passes to the caller, so the next theSoundServices call has to create a new
  // instance.
  std::unique_ptr<CSoundServices> taken = releaseSoundServices();
  EXPECT_EQ(taken.get(), expected);

  // Made afresh on the real devices when asked again; with no sound here the
  // program goes on.
  CSoundServices& real = theSoundServices();
  std::string message;
  real.openMidiDevice("[Midi-Mapper]", 80, message);
  real.openSoundDevice("[Standardgerät]", 0.0, message);
  // The returned owner is dropped at once, which destroys the services; the reference real must
  // not be used after this.
  releaseSoundServices();
}

}  // namespace
