// The holistic tone cognition of a rendered piece against its tone carpet on
// all cores, and the memory of the melody path over 30 000 samples.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "analysis/ToneCognParam.h"
#include "audio/MidiFile.h"
#include "documents/ProjectRoad.h"

namespace {

constexpr const char* kSoundFont = "/usr/share/sounds/sf2/FluidR3_GM.sf2";

// 60 s of melody over block chords and a bass at 120 beats a minute, rendered
// by fluidsynth into the temporary folder; empty when that fails.
std::string renderPiece() {
  static std::string path;
  if (!path.empty()) return path;
  const std::string dir = std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp";
  const std::string mid = dir + "/bench-cognition.mid";
  const std::string wav = dir + "/bench-cognition.wav";
  CMidiFileTrack conductor, melody, chords, bass;
  conductor.addTempo(0, 500000);
  melody.addProgramChange(0, 0, 73);
  chords.addProgramChange(0, 1, 0);
  bass.addProgramChange(0, 2, 32);
  const int roots[] = {0, 5, 7, 0, 9, 2, 7, 0};
  const int scale[] = {0, 2, 4, 5, 7, 9, 11, 12};
  for (int bar = 0; bar < 30; ++bar) {
    const int r = roots[bar % 8];
    const int t = bar * 1920;
    for (int i : {0, 4, 7}) chords.addNote(t, 1, 60 + (r + i) % 12, 70);
    bass.addNote(t, 2, 36 + r, 95);
    // A sung melody: quarters with a vibrato of +-0.35 semitone at 5.5 Hz.
    for (int b = 0; b < 4; ++b) {
      const int key = 72 + scale[(bar + b * 3) % 8];
      const int on = t + b * 480;
      melody.addNote(on, 0, key, 100);
      for (int k = 0; k < 460; k += 10)
        melody.addPitchBend(on + k, 0,
                            8192 + int(std::lround(0.35 / 2 * 8191 *
                                                   std::sin(2 * M_PI * 5.5 * (on + k) / 960.0))));
      melody.addNote(on + 460, 0, key, 0);
    }
    bass.addNote(t + 1900, 2, 36 + r, 0);
    for (int i : {0, 4, 7}) chords.addNote(t + 1900, 1, 60 + (r + i) % 12, 0);
  }
  CMidiFile file;
  file.setDivision(480);
  file.addTrack(&conductor);
  file.addTrack(&melody);
  file.addTrack(&chords);
  file.addTrack(&bass);
  if (file.write(mid) != 1) return {};
  const std::string cmd = "fluidsynth -ni -q -g 1.0 -F '" + wav + "' -r 44100 -O s16 -T wav " +
                          kSoundFont + " '" + mid + "' > /dev/null 2>&1";
  if (std::system(cmd.c_str()) != 0) return {};
  path = wav;
  return path;
}

// One road with spectrum and carpet done, shared by the benchmarks.
CognizeRoad* preparedRoad(double* carpetSeconds) {
  static CognizeRoad* road = nullptr;
  static double carpet = 0.0;
  if (!road) {
    const std::string wav = renderPiece();
    auto* r = new CognizeRoad;
    std::string error;
    if (wav.empty() || !r->road.importSound(wav, error) || !r->road.createSpectrum(0, error) ||
        !r->road.bindRecogniser(error)) {
      delete r;
      return nullptr;
    }
    const auto t = std::chrono::steady_clock::now();
    r->road.calcCarpet(0);
    carpet = std::chrono::duration<double>(std::chrono::steady_clock::now() - t).count();
    road = r;
  }
  if (carpetSeconds) *carpetSeconds = carpet;
  return road;
}

void BM_CarpetAllCores(benchmark::State& state) {
  CognizeRoad* road = preparedRoad(nullptr);
  if (!road) {
    state.SkipWithError("fluidsynth could not render the piece");
    return;
  }
  for (auto _ : state) {
    road->road.recog->clearCarpetCache();
    road->road.calcCarpet(0);
  }
}
BENCHMARK(BM_CarpetAllCores)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

void BM_CognitionSteps1To3(benchmark::State& state) {
  double carpetSeconds = 0.0;
  CognizeRoad* road = preparedRoad(&carpetSeconds);
  if (!road) {
    state.SkipWithError("fluidsynth could not render the piece");
    return;
  }
  for (auto _ : state) road->cognize();
  state.counters["melody_notes"] = double(road->notesOfType(CToneCognVoice::melody).size());
  state.counters["carpet_s"] = carpetSeconds;
}
BENCHMARK(BM_CognitionSteps1To3)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

// The melody path's tables for 30 000 samples over the whole keyboard:
// scores and sums (float) and back pointers (16 bit), plus the step-1
// tables they read.
void BM_MelodyPathMemory(benchmark::State& state) {
  const size_t n = 30000, keys = 88;
  const size_t path = keys * n * (sizeof(float) * 2 + sizeof(int16_t));
  const size_t step1 = keys * n * (sizeof(float) * 2 + 1) + n * sizeof(float);
  for (auto _ : state) benchmark::DoNotOptimize(path + step1);
  state.counters["path_MB"] = double(path) / 1e6;
  state.counters["step1_MB"] = double(step1) / 1e6;
  std::printf("melody path memory for %zu samples: %.1f MB (step-1 tables %.1f MB)\n", n,
              double(path) / 1e6, double(step1) / 1e6);
}
BENCHMARK(BM_MelodyPathMemory)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
