/*
 * Tests the MIDI output device and the channel state that filters what is sent through it. Most
 * tests use a recording backend: a call on the device turns into short messages, which rec->take()
 * hands over and clears, so each check sees just the messages since the last take. The device must
 * be open, or allowed to open itself, before a send succeeds, and opening sends volume and
 * expression first. The tests at the end use the system's ALSA sequencer and skip when the machine
 * does not suit them.
 */
#include "audio/MidiOutDevice.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <functional>

namespace {

using Bytes = std::vector<uint8_t>;
using Messages = std::vector<Bytes>;

struct MidiFixture : ::testing::Test {
  MidiFixture() {
    auto backend =
        std::make_unique<CMidiRecordingBackend>(std::vector<std::string>{"Synth A", "Synth B"});
    // The pointer is fetched before the backend moves into the device, which owns it from then on;
    // rec is valid only as long as device lives.
    rec = backend.get();
    device = std::make_unique<CMidiOutDevice>(std::move(backend));
  }
  // Opens the default port and forgets the opening's volume and expression.
  void openQuietly() {
    // A failed ASSERT leaves only this helper, not the calling test, which would go on with a
    // closed device.
    ASSERT_EQ(device->open(), 1) << device->getError();
    rec->take();
  }
  CMidiRecordingBackend* rec;
  std::unique_ptr<CMidiOutDevice> device;
};

TEST_F(MidiFixture, ShortMessagesAreClampedIntoTheirRanges) {
  openQuietly();
  struct Case {
    const char* what;
    std::function<int(CMidiOutDevice&)> send;
    Bytes expected;
  };
  // Channels are limited to 0 to 15, data bytes to 0 to 127 and pitch bend to 0 to 16383. A bend
  // is sent as its low seven bits, then its high seven: 8192 = 64 * 128 gives 0 and 64.
  const Case cases[] = {
      {"note on, channel and key clamped",
       [](auto& d) { return d.sendNote(17, 200, 90); },
       {0x9F, 127, 90}},
      {"velocity 0 is a note off", [](auto& d) { return d.sendNote(3, 60, 0); }, {0x83, 60, 0}},
      {"negative velocity is a note off",
       [](auto& d) { return d.sendNote(-4, -1, -5); },
       {0x80, 0, 0}},
      {"pitch bend middle", [](auto& d) { return d.sendPitchBend(0, 8192); }, {0xE0, 0, 64}},
      {"pitch bend above range",
       [](auto& d) { return d.sendPitchBend(0, 20000); },
       {0xE0, 127, 127}},
      {"pitch bend below range", [](auto& d) { return d.sendPitchBend(5, -3); }, {0xE5, 0, 0}},
      {"program change has two bytes",
       [](auto& d) { return d.sendProgramChange(2, 130); },
       {0xC2, 127}},
      {"channel volume", [](auto& d) { return d.sendChannelVolume(1, 300); }, {0xB1, 7, 127}},
      {"pan", [](auto& d) { return d.sendPan(15, 64); }, {0xBF, 10, 64}},
      {"expression", [](auto& d) { return d.sendExpression(0, -7); }, {0xB0, 11, 0}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.send(*device), 1) << c.what;
    // Comparing with a list of one message also shows that nothing extra was sent.
    EXPECT_EQ(rec->take(), Messages{c.expected}) << c.what;
  }
}

TEST_F(MidiFixture, RegisteredParametersAndFineTuning) {
  openQuietly();
  device->sendPitchBendRange(1, 2);
  EXPECT_EQ(rec->take(), (Messages{{0xB1, 101, 0}, {0xB1, 100, 0}, {0xB1, 6, 2}}));

  struct Case {
    double semitones;
    int fineData, coarseData;
  };
  // The split works in 1/64 semitones: -1.5 is -96, which rounds away from zero to coarse -2 and
  // leaves fine 32. With 64 standing for zero these become 62 and 96.
  const Case cases[] = {
      {0.25, 80, 64}, {-1.5, 96, 62}, {0.0, 64, 64},    {0.5, 32, 65},
      {-0.5, 96, 63}, {2.0, 64, 66},  {200.0, 64, 127},  // coarse saturates
  };
  for (const Case& c : cases) {
    device->sendFineTuning(4, c.semitones);
    const Messages expected{{0xB4, 101, 0}, {0xB4, 100, 1}, {0xB4, 6, uint8_t(c.fineData)},
                            {0xB4, 101, 0}, {0xB4, 100, 2}, {0xB4, 6, uint8_t(c.coarseData)}};
    EXPECT_EQ(rec->take(), expected) << c.semitones;
  }
}

TEST_F(MidiFixture, OpeningSendsVolumeThenExpressionOnAllChannels) {
  device->setVolume(200);  // clamped, not sent while closed
  EXPECT_TRUE(rec->messages().empty());
  ASSERT_EQ(device->open(), 1);
  EXPECT_EQ(rec->openedPort(), -1);  // the mapper opens the default port
  const Messages sent = rec->take();
  // Sixteen volume messages come first, then sixteen for expression, one per channel in rising
  // order. The volume set while closed is kept and arrives here as 127.
  ASSERT_EQ(sent.size(), 32u);
  for (int c = 0; c < 16; ++c) {
    EXPECT_EQ(sent[c], (Bytes{uint8_t(0xB0 + c), 7, 127}));
    EXPECT_EQ(sent[16 + c], (Bytes{uint8_t(0xB0 + c), 11, 127}));
  }
  device->setVolume(50);
  EXPECT_EQ(rec->take().size(), 16u);
}

TEST_F(MidiFixture, DeviceNamesAndOpeningByName) {
  std::vector<std::string> names;
  device->getDeviceNames(names);
  EXPECT_EQ(names, (std::vector<std::string>{"[Midi-Mapper]", "Synth A", "Synth B"}));

  // The mapper entry comes first in the name list but is no port of the backend, so "Synth B" is
  // name 2 and port 1.
  device->setDeviceName("Synth B");
  ASSERT_EQ(device->open(), 1);
  EXPECT_EQ(rec->openedPort(), 1);

  device->setDeviceName("synth b");  // names match case-sensitively
  // The device is still open on the other port here. The failed open does not fall back to it but
  // leaves the device closed.
  EXPECT_EQ(device->open(), 0);
  EXPECT_EQ(device->getError(), "Midi-Ausgabegerät 'synth b' ist nicht vorhanden.");
  EXPECT_EQ(device->isOpen(), 0);
}

TEST_F(MidiFixture, ClosedDeviceRefusesOrOpensOnDemand) {
  EXPECT_EQ(device->sendNote(0, 60, 100), 0);
  EXPECT_EQ(device->getError(), "Fehler: Midi-Ausgabegerät wurde nicht erfolgreich geöffnet.");
  EXPECT_TRUE(rec->messages().empty());

  device->setAutoOpen(1);
  EXPECT_EQ(device->sendNote(0, 60, 100), 1);
  EXPECT_EQ(device->isOpen(), 1);
  const Messages sent = rec->take();
  // Opening on demand sends its 32 volume and expression messages before the note that caused it.
  ASSERT_EQ(sent.size(), 33u);
  EXPECT_EQ(sent.back(), (Bytes{0x90, 60, 100}));

  // The system's ports went away: the send fails with the opening's error.
  device->close();
  // Auto open is still on, so the next send tries to open again and finds no port.
  rec->setPorts({});
  EXPECT_EQ(device->sendNote(0, 60, 100), 0);
  EXPECT_EQ(device->getError(), "Fehler beim Öffnen von Midi-Ausgabegerät.");
}

TEST_F(MidiFixture, ChannelStateSendsOnlyChanges) {
  openQuietly();
  CMidiChannelState state(device.get());
  // Values are clamped before they are compared with the last ones sent, so 200 and then 127 count
  // as the same volume. Seven calls therefore lead to four messages.
  state.setVolume(0, 200);
  state.setVolume(0, 127);  // the same once clamped
  state.setVolume(16, 5);   // channel 15
  state.setProgram(2, 10);
  state.setProgram(2, 10);
  state.setPitchBend(1, 20000);
  state.setPitchBend(1, 16383);
  EXPECT_EQ(rec->take(), (Messages{{0xB0, 7, 127}, {0xBF, 7, 5}, {0xC2, 10}, {0xE1, 127, 127}}));

  // After invalidate the device's values count as unknown, so a volume equal to the last one goes
  // out again. The call itself sends nothing.
  state.invalidate();
  state.setVolume(0, 127);
  EXPECT_EQ(rec->take(), (Messages{{0xB0, 7, 127}}));
}

TEST_F(MidiFixture, ChannelStateTuning) {
  openQuietly();
  CMidiChannelState state(device.get());
  // The tuning is the pitch of A in Hz, and 440 means no shift, so both data values are 64. The
  // first call sends even this neutral value, because nothing is assumed about the device
  // beforehand.
  state.setTuning(3, 440.0);
  EXPECT_EQ(rec->take(), (Messages{{0xB3, 101, 0},
                                   {0xB3, 100, 1},
                                   {0xB3, 6, 64},
                                   {0xB3, 101, 0},
                                   {0xB3, 100, 2},
                                   {0xB3, 6, 64}}));
  state.setTuning(3, 440.0);
  EXPECT_TRUE(rec->take().empty());
  state.setTuning(3, 0.5);  // taken as 1.0 Hz
  EXPECT_EQ(state.getTuning(3), 1.0);
  EXPECT_EQ(rec->take().size(), 6u);
  // 0.9 is also raised to 1.0, the value already held, so no message follows.
  state.setTuning(3, 0.9);
  EXPECT_TRUE(rec->take().empty());
}

TEST_F(MidiFixture, ChannelStateNotesAndOwners) {
  openQuietly();
  CMidiChannelState state(device.get());
  state.setNote(0, 60, 100, 7);
  state.setNote(0, 60, 100, 7);
  EXPECT_EQ(rec->take(), (Messages{{0x90, 60, 100}}));

  // The same key and velocity from a new owner is a new note, so the old one is ended first to
  // make the key sound afresh.
  state.setNote(0, 60, 100, 8);  // another owner: off, then on again
  EXPECT_EQ(rec->take(), (Messages{{0x80, 60, 0}, {0x90, 60, 100}}));

  // Owner 99 does not hold the key, yet its off still silences it. The recorded owner stays 8.
  state.setNote(0, 60, 0, 99);  // an off keeps the key's owner
  EXPECT_EQ(state.getNoteOwner(0, 60), 8);
  EXPECT_EQ(rec->take(), (Messages{{0x80, 60, 0}}));

  state.allNotesOff(1);  // nothing sounds there
  EXPECT_TRUE(rec->take().empty());
  state.setNote(1, 64, 90, 1);
  state.setNote(1, 67, 90, 1);
  rec->take();
  // Only the keys that sound get a note off, in rising order, instead of 128 messages for the
  // channel.
  state.allNotesOff(1);
  EXPECT_EQ(rec->take(), (Messages{{0x81, 64, 0}, {0x81, 67, 0}}));

  // invalidate forgets velocities, not owners: the next note on goes out alone.
  state.setNote(2, 50, 80, 3);
  state.invalidate();
  rec->take();
  EXPECT_EQ(state.getNoteOwner(2, 50), 3);
  // With its velocity forgotten the key no longer counts as sounding, so the same call is not
  // dropped as a repeat and no note off precedes it.
  state.setNote(2, 50, 80, 3);
  EXPECT_EQ(rec->take(), (Messages{{0x92, 50, 80}}));
}

TEST(MidiNames, GeneralMidiProgramsAndFamilies) {
  EXPECT_EQ(getMidiInstrName(0), "Konzertflügel");
  EXPECT_EQ(getMidiInstrName(40), "Geige");
  EXPECT_EQ(getMidiInstrName(127), "Gewehrschuss");
  EXPECT_EQ(getMidiInstrName(128), "");
  EXPECT_EQ(getMidiInstrName(-1), "");
  // The argument is a family number from 0 to 15, not a program number; outside that range the
  // name is empty.
  EXPECT_EQ(getMidiInstrGroupName(0), "Klaviere");
  EXPECT_EQ(getMidiInstrGroupName(2), "Orgeln u. ä.");
  EXPECT_EQ(getMidiInstrGroupName(15), "Geräusche");
  EXPECT_EQ(getMidiInstrGroupName(16), "");
  for (int p = 0; p < 128; ++p) EXPECT_FALSE(getMidiInstrName(p).empty()) << p;
}

// Both read and write access are needed, so a device node the user may not open counts as no
// sequencer.
bool haveSequencer() { return access("/dev/snd/seq", R_OK | W_OK) == 0; }

TEST(RtMidiDevice, WithoutSequencerOpeningFailsWithTheGermanError) {
  if (haveSequencer()) GTEST_SKIP() << "this machine has an ALSA sequencer";
  CMidiOutDevice device;
  std::vector<std::string> names;
  device.getDeviceNames(names);
  EXPECT_EQ(names, std::vector<std::string>{"[Midi-Mapper]"});
  EXPECT_EQ(device.open(), 0);
  EXPECT_EQ(device.getError(), "Fehler beim Öffnen von Midi-Ausgabegerät.");
  // Opening on demand meets the same failure, so the send reports 0 as well.
  device.setAutoOpen(1);
  EXPECT_EQ(device.sendNote(0, 60, 100), 0);
}

TEST(RtMidiDevice, OpensTheFirstPortAndSends) {
  if (!haveSequencer()) GTEST_SKIP() << "no ALSA sequencer (/dev/snd/seq) on this machine";
  CMidiOutDevice device;
  std::vector<std::string> names;
  device.getDeviceNames(names);
  // The first name is the mapper entry, which is listed even without ports, so a real port needs
  // at least two names.
  if (names.size() < 2) GTEST_SKIP() << "the ALSA sequencer lists no output port";
  ASSERT_EQ(device.open(), 1) << device.getError();
  // The note is played at velocity 1, nearly silent on a connected synthesizer, and ended at once.
  EXPECT_EQ(device.sendNote(0, 60, 1), 1);
  EXPECT_EQ(device.sendNote(0, 60, 0), 1);
  // names[1] is the first real port; open is called again without a close, so it has to replace
  // the current connection.
  device.setDeviceName(names[1]);
  EXPECT_EQ(device.open(), 1) << device.getError();
}

}  // namespace
