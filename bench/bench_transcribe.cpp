// The program's main road on 60 s of rendered piano, stage by stage: import,
// spectrum, tone carpet, tone-by-tone recognition, and the whole road; each
// reported as seconds of computing per second of audio.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include "bench/BenchCommon.h"
#include "bench/TranscribeRoad.h"

namespace {

enum Stage { kImport, kSpectrum, kCarpet, kRecognition };

// One stage on a road that has done the ones before it, on all cores.
bool runStage(TranscribeRoad& road, const std::string& file, Stage stage, std::string& error) {
  switch (stage) {
    case kImport:
      return road.importSound(file, error);
    case kSpectrum:
      return road.createSpectrum(0, error);
    case kCarpet:
      return road.computeCarpet(0, error);
    case kRecognition:
      road.recognise();
      return true;
  }
  return false;
}

// A road advanced up to (not including) the given stage, made once.
TranscribeRoad* roadBefore(Stage stage, std::string& error) {
  static std::unique_ptr<TranscribeRoad> road;
  static int reached = kImport;  // the first stage not done yet
  const std::string& file = renderedPianoPiece(error);
  if (file.empty()) return nullptr;
  if (!road) road = std::make_unique<TranscribeRoad>();
  for (; reached < stage; ++reached)
    if (!runStage(*road, file, static_cast<Stage>(reached), error)) return nullptr;
  return road.get();
}

void report(benchmark::State& state, double audioSeconds) {
  state.counters["audio_s"] = audioSeconds;
  state.counters["s_per_audio_s"] = benchmark::Counter(
      audioSeconds, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// Repeats one stage on a road that has done the ones before it.
void BM_Stage(benchmark::State& state, Stage stage) {
  std::string error;
  TranscribeRoad* road = roadBefore(stage, error);
  if (!road) return state.SkipWithError(error.c_str());
  const std::string& file = renderedPianoPiece(error);
  for (auto _ : state)
    if (!runStage(*road, file, stage, error)) return state.SkipWithError(error.c_str());
  if (stage == kRecognition) state.counters["notes"] = static_cast<double>(road->notes.size());
  report(state, road->audioSeconds());
}

// A new road each run, through the stages up to the last one given.
void BM_NewRoad(benchmark::State& state, Stage last) {
  std::string error;
  const std::string& file = renderedPianoPiece(error);
  if (file.empty()) return state.SkipWithError(error.c_str());
  double audio = 0.0;
  for (auto _ : state) {
    TranscribeRoad road;
    for (int s = kImport; s <= last; ++s)
      if (!runStage(road, file, static_cast<Stage>(s), error))
        return state.SkipWithError(error.c_str());
    audio = road.audioSeconds();
  }
  report(state, audio);
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  using Fn = std::function<void(benchmark::State&)>;
  const auto stage = [](Stage s) -> Fn { return [s](benchmark::State& st) { BM_Stage(st, s); }; };
  const auto newRoad = [](Stage s) -> Fn {
    return [s](benchmark::State& st) { BM_NewRoad(st, s); };
  };
  const std::pair<const char*, Fn> benchmarks[] = {{"BM_Import", newRoad(kImport)},
                                                   {"BM_Spectrum", stage(kSpectrum)},
                                                   {"BM_Carpet", stage(kCarpet)},
                                                   {"BM_Recognition", stage(kRecognition)},
                                                   {"BM_WholeRoad", newRoad(kRecognition)}};
  for (const auto& [name, fn] : benchmarks)
    benchmark::RegisterBenchmark(name, fn)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
  RunRecorder reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);

  // Milliseconds of a run over its seconds of audio.
  const auto perAudioSecond = [&](const char* name) {
    const RunRecorder::Record* r = reporter.find(name);
    if (!r) return -1.0;
    auto audio = r->counters.find("audio_s");
    return audio != r->counters.end() && audio->second > 0.0 ? r->realTime * 1e-3 / audio->second
                                                             : -1.0;
  };
  fmt::print("\nseconds of computing per second of audio (real time, all cores):\n");
  double stages = 0.0;
  for (const char* name : {"BM_Import", "BM_Spectrum", "BM_Carpet", "BM_Recognition"}) {
    const double t = perAudioSecond(name);
    if (t < 0.0) continue;
    stages += t;
    fmt::print("  {:<16}{:.4f}\n", name + 3, t);
  }
  if (const double whole = perAudioSecond("BM_WholeRoad"); whole >= 0.0)
    fmt::print("  {:<16}{:.4f} (stages summed: {:.4f})\n", "WholeRoad", whole, stages);

  std::string error;
  if (TranscribeRoad* road = roadBefore(kRecognition, error)) {
    road->recognise();
    const NoteScore s = scoreNotes(pianoPiece(), road->notes);
    fmt::print("notes of the piece: {} played, {} found, {} matched: P {:.3f} R {:.3f} F {:.3f}\n",
               s.reference, s.found, s.matched, s.precision(), s.recall(), s.fMeasure());
  }
  benchmark::Shutdown();
  return 0;
}
