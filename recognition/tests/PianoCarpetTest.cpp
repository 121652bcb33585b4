// The tone carpet of a real instrument: a piano scale rendered by fluidsynth.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "audio/MidiFile.h"
#include "audio/SpectrumCreation.h"
#include "audio/WavFile.h"
#include "audio/WavePool.h"
#include "audio/tests/ExternalTool.h"
#include "framework/FastMath.h"
#include "recognition/CarpetWorkers.h"
#include "recognition/tests/CarpetTestUtil.h"

namespace {

constexpr int kTicksPerQuarter = 96;
// Half a second a note at 120 beats per minute, with a short gap.
constexpr int kNoteTicks = 96;
constexpr int kGapTicks = 8;

const std::vector<int>& scale() {
  static const std::vector<int> keys = {48, 50, 52, 53, 55, 57, 59, 60, 62, 64,
                                        65, 67, 69, 71, 72, 74, 76, 77, 79, 81, 83, 84};
  return keys;
}

// Renders the scale once per test run; empty when fluidsynth or the sound
// font is missing.
std::string renderScale() {
  if (!canRenderMidi()) return {};
  // Each test process renders it: the MIDI file under a name of its own.
  const std::string mid = testOutPath("piano_scale-" + std::to_string(getpid()) + ".mid");
  const std::string wav = testOutPath("piano_scale.wav");
  CMidiFileTrack conductor, piano;
  conductor.addTempo(0, 500000);
  piano.addProgramChange(0, 0, 0);
  for (size_t i = 0; i < scale().size(); ++i) {
    const int start = static_cast<int>(i) * kNoteTicks;
    piano.addNote(start, 0, scale()[i], 90);
    piano.addNote(start + kNoteTicks - kGapTicks, 0, scale()[i], 0);
  }
  CMidiFile file;
  file.setDivision(kTicksPerQuarter);
  file.addTrack(&conductor);
  file.addTrack(&piano);
  const bool rendered = file.write(mid) == 1 && renderMidi(mid, wav);
  std::remove(mid.c_str());
  return rendered ? wav : std::string();
}

class PianoCarpet : public testing::TestWithParam<int> {};

TEST_P(PianoCarpet, StrongestCellInEachNoteIsItsPitch) {
  static const std::string wav = renderScale();
  if (wav.empty()) GTEST_SKIP() << "fluidsynth or " << kSoundFont << " missing";
  CWavePool* left = nullptr;
  CWavePool* right = nullptr;
  std::string error;
  ASSERT_EQ(loadWaveFile(wav, 0, &left, &right, error, nullptr), 1) << error;
  std::unique_ptr<CWavePool> pool(left);
  delete right;

  CarpetProject p;
  const int realFrq = GetParam();
  p.left.reset(createSpectrumFromPools(pool.get(), nullptr, 1, 0, pool->getSize() - 1, 4096, 100.0,
                                       1, 2.0, realFrq, 0, 0.0, &error, nullptr));
  ASSERT_TRUE(p.left) << error;
  p.bind();
  CCarpetWorkers::calcRange(&p.recog, 0, p.recog.getNumSamples() - 1, 0, nullptr);

  // A note of half a second is 50 samples; the window of 4096 wave samples
  // starts at the sample's time, so its middle lies 0.05 s later.
  for (size_t i = 0; i < scale().size(); ++i) {
    const int middle = static_cast<int>(i) * 50 + 25 - 5;
    const CToneCarpetSample& s = p.carpet.getSample(middle);
    const int j = strongestCell(s);
    ASSERT_GE(j, 0) << "note " << scale()[i];
    const int cell = s.getCellPitch(j, 0);
    EXPECT_EQ(21 + cell / 10, scale()[i]) << "strongest cell " << cell << " at sample " << middle;
  }
}

// Without and with the real frequencies of the points.
INSTANTIATE_TEST_SUITE_P(RealFrequencies, PianoCarpet, testing::Values(0, 1));

}  // namespace
