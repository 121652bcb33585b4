// Quality of the tuning and key estimates, the pitch curve and the tone
// tracking on sound made here: fluidsynth renderings with the General MIDI
// sound font, a sox glide and a synthesised vibrato tone.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "analysis/model/KeyRecog.h"
#include "audio/MidiFile.h"
#include "audio/PitchMath.h"
#include "audio/tests/ExternalTool.h"
#include "bench/TranscribeRoad.h"
#include "recognition/OTLine.h"

namespace {

// Small fixtures: the recognition reaches 5 kHz at this rate.
constexpr int kRate = 16000;

struct Note {
  double onset, offset;
  int pitch;
};

// A one-track MIDI file: the program on channel 0, tuned by `semitones`
// through the channel's tuning parameters.
bool writeMidi(const std::string& path, int program, double semitones,
               const std::vector<Note>& notes) {
  struct Event {
    int tick, key, velocity;
  };
  std::vector<Event> events;
  for (const Note& n : notes) {
    events.push_back({static_cast<int>(std::lround(n.onset * 960)), n.pitch, 90});
    events.push_back({static_cast<int>(std::lround(n.offset * 960)), n.pitch, 0});
  }
  std::stable_sort(events.begin(), events.end(), [](const Event& a, const Event& b) {
    return a.tick < b.tick || (a.tick == b.tick && a.velocity < b.velocity);
  });
  CMidiFileTrack conductor, part;
  conductor.addTempo(0, 500000);
  part.addProgramChange(0, 0, program);
  if (semitones != 0.0) part.addTuning(0, 0, semitones);
  for (const Event& e : events) part.addNote(e.tick + 48, 0, e.key, e.velocity);
  CMidiFile file;
  file.setDivision(480);
  file.addTrack(&conductor);
  file.addTrack(&part);
  return file.write(path) == 1;
}

bool render(const std::string& mid, const std::string& wav) {
  return runProcess({"fluidsynth", "-ni", "-q", "-g", "1.0", "-F", wav, "-r",
                     std::to_string(kRate), "-O", "s16", "-T", "wav", kSoundFont, mid})
      .succeeded();
}

// Spectrum and carpet of a sound file, as a new project makes them.
bool analyse(const std::string& wav, TranscribeRoad& road) {
  std::string error;
  const bool ok = road.importSound(wav, error) && road.createSpectrum(0, error) &&
                  road.computeCarpet(0, error);
  EXPECT_TRUE(ok) << error;
  return ok;
}

// Spectrum sample whose window is centred at t seconds.
int sampleAt(const TranscribeRoad& road, double t) {
  const CWaveSpectrum& s = *road.spectrum;
  return std::clamp(static_cast<int>(std::lround((t - s.getPhaseTimeOffset()) / s.getSamplePeriod())),
                    0, s.getSampleCount() - 1);
}

double sampleTime(const TranscribeRoad& road, int i) {
  return i * road.spectrum->getSamplePeriod() + road.spectrum->getPhaseTimeOffset();
}

std::vector<Note> chordsOf(const std::vector<std::vector<int>>& chords, double start,
                           double step) {
  std::vector<Note> out;
  for (size_t i = 0; i < chords.size(); ++i)
    for (int p : chords[i]) out.push_back({start + i * step, start + (i + 1) * step - 0.02, p});
  return out;
}

// ---- Standard pitch ------------------------------------------------------------

TEST(PitchQuality, StandardPitchOfRenderedPassages) {
  if (!canRenderMidi()) GTEST_SKIP() << "fluidsynth or the sound font is missing";
  struct Passage {
    const char* name;
    int program;
    std::vector<Note> notes;
  };
  std::vector<Note> piano = chordsOf({{60}, {64}, {67}, {72}, {71}, {67}, {65}, {62}}, 0.1, 0.25);
  for (const Note& n : chordsOf({{48, 55, 64}, {53, 57, 65}, {55, 59, 62}, {48, 52, 60}}, 2.2, 0.5))
    piano.push_back(n);
  const Passage passages[] = {
      {"piano", 0, piano},
      {"strings", 48, chordsOf({{57, 64, 69}, {62, 65, 69}, {52, 64, 68}, {57, 64, 69}}, 0.1, 0.8)},
  };
  double worst = 0.0;
  for (const Passage& passage : passages) {
    for (double a4 : {415.3, 432.0, 440.0, 442.0, 446.0}) {
      const std::string base = testOutPath(fmt::format("stdpitch-{}-{:.1f}", passage.name, a4));
      const double semitones = frqFactorToSemitones(a4 / 440.0);
      ASSERT_TRUE(writeMidi(base + ".mid", passage.program, semitones, passage.notes));
      ASSERT_TRUE(render(base + ".mid", base + ".wav"));
      TranscribeRoad road;
      if (!analyse(base + ".wav", road)) return;
      double frq = 0.0, spread = 0.0;
      ASSERT_EQ(road.recog->calcStdPitchFrq(-1, 0, road.spectrum->getSampleCount() - 1, &frq,
                                            &spread, nullptr),
                0);
      // Sound alone fixes the tuning only modulo a semitone (415.3 Hz is
      // 440 Hz a semitone lower): the error is taken to the nearest semitone.
      const double cents = 1200.0 * std::log2(frq / a4);
      const double error = cents - 100.0 * std::round(cents / 100.0);
      std::printf("%-8s A4 %6.1f Hz: estimate %7.2f Hz, error %+5.1f cents, spread %.3f\n",
                  passage.name, a4, frq, error, spread);
      worst = std::max(worst, std::abs(error));
    }
  }
  std::printf("standard pitch: worst error %.1f cents\n", worst);
  // First reached: 3.4 cents (strings at 442 Hz).
  EXPECT_LE(worst, 5.0);
}

}  // namespace
