#include "analysis/ChordSymbol.h"

#include "audio/MidiOutDevice.h"
#include "platform/MessageService.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

using Messages = std::vector<std::vector<uint8_t>>;

class ChordSymbolPlayTest : public testing::Test {
 protected:
  ChordSymbolPlayTest() {
    auto backend = std::make_unique<CMidiRecordingBackend>();
    rec = backend.get();
    device = std::make_unique<CMidiOutDevice>(std::move(backend));
    device->setDeviceName("Aufnahme");
  }

  // Plays and returns the messages after opening; each pause is noted with
  // the number of notes sent before it.
  Messages play(const CChordSymbol& chord) {
    chord.play(device.get(), 3, 19, 90, [&](int ms) {
      int notes = 0;
      for (const auto& m : rec->messages()) notes += (m[0] & 0xF0) == 0x90;
      pauses.emplace_back(ms, notes);
    });
    Messages all = rec->take(), played;
    for (const auto& m : all)
      if ((m[0] & 0xF0) != 0xB0) played.push_back(m);  // volume and expression on opening
    return played;
  }

  CMidiRecordingBackend* rec;
  std::unique_ptr<CMidiOutDevice> device;
  std::vector<std::pair<int, int>> pauses;
};

TEST_F(ChordSymbolPlayTest, BassThenTonesUpwardsThenRelease) {
  // A minor seventh over G: bass 36 + 7, tones A C E G laid out from 60.
  const Messages got = play({9, 9, 7});
  const Messages want{{0xC3, 19},       {0x93, 43, 90}, {0x93, 69, 90}, {0x93, 72, 90},
                      {0x93, 76, 90},   {0x93, 79, 90}, {0x83, 43, 0},  {0x83, 69, 0},
                      {0x83, 72, 0},    {0x83, 76, 0},  {0x83, 79, 0}};
  EXPECT_EQ(got, want);
  EXPECT_EQ(pauses, (std::vector<std::pair<int, int>>{
                        {500, 1}, {100, 2}, {100, 3}, {100, 4}, {100, 5}, {500, 5}}));
  EXPECT_FALSE(device->isOpen());  // opened for the call only
}

TEST_F(ChordSymbolPlayTest, LayoutOfOtherChords) {
  struct Case {
    CChordSymbol chord;
    std::vector<int> pitches;
  };
  const Case cases[] = {
      {{2, 0, 0}, {36, 60, 64, 67}},
      {{8, 7, 7}, {43, 67, 71, 74, 77}},  // G7: B above G, D and F an octave up
      {{0, 11, 11}, {47, 71}},
      {{11, 8, 4}, {40, 68, 72, 76}},
      {{2, 0, 11}, {47, 60, 64, 67}},
  };
  ASSERT_TRUE(device->open());
  for (const Case& c : cases) {
    std::vector<int> on;
    for (const auto& m : play(c.chord))
      if ((m[0] & 0xF0) == 0x90) on.push_back(m[1]);
    EXPECT_EQ(on, c.pitches);
  }
  EXPECT_TRUE(device->isOpen());  // a device open before stays open
}

TEST_F(ChordSymbolPlayTest, DeviceThatCannotOpen) {
  ScriptedMessageService boxes;
  ScopedMessageService scope(boxes);
  device->setDeviceName("Fehlt");
  EXPECT_TRUE(play({2, 0, 0}).empty());
  EXPECT_TRUE(pauses.empty());
  ASSERT_EQ(boxes.shown().size(), 1u);
  EXPECT_EQ(boxes.shown()[0].text, "Midi-Ausgabegerät 'Fehlt' ist nicht vorhanden.");
  EXPECT_EQ(boxes.shown()[0].style & MB_ICONMASK, MB_ICONERROR);
}

}  // namespace
