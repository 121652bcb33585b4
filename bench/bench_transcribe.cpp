// The program's main road on 60 s of rendered piano, stage by stage: import,
// spectrum, tone carpet, tone-by-tone recognition, and the whole road; each
// reported as seconds of computing per second of audio.
#include <sys/resource.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include "bench/BenchCommon.h"
#include "bench/RatioReporter.h"
#include "documents/ProjectRoad.h"
#include "framework/FileHelpers.h"

namespace {

enum Stage { kImport, kSpectrum, kCarpet, kRecognition };

// The notes of the whole road by thread count, to check they agree.
std::map<int, std::vector<TranscribedNote>>& wholeRoadNotes() {
  static std::map<int, std::vector<TranscribedNote>> notes;
  return notes;
}

// One stage on a road that has done the ones before it, on that many
// threads (0: all cores).
bool runStage(ProjectRoad& road, const std::string& file, Stage stage, std::string& error,
              int threads = 0) {
  switch (stage) {
    case kImport:
      return road.importSound(file, error);
    case kSpectrum:
      return road.createSpectrum(threads, error);
    case kCarpet:
      return road.computeCarpet(threads, error);
    case kRecognition:
      road.recognise();
      return true;
  }
  return false;
}

// A road advanced up to (not including) the given stage, made once.
ProjectRoad* roadBefore(Stage stage, std::string& error) {
  static std::unique_ptr<ProjectRoad> road;
  static int reached = kImport;  // the first stage not done yet
  const std::string& file = renderedPianoPiece(error);
  if (file.empty()) return nullptr;
  if (!road) road = std::make_unique<ProjectRoad>();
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
  ProjectRoad* road = roadBefore(stage, error);
  if (!road) return state.SkipWithError(error.c_str());
  const std::string& file = renderedPianoPiece(error);
  for (auto _ : state)
    if (!runStage(*road, file, stage, error)) return state.SkipWithError(error.c_str());
  if (stage == kRecognition) state.counters["notes"] = static_cast<double>(road->notes.size());
  report(state, road->audioSeconds());
}

// User and system CPU seconds of the whole process so far.
std::pair<double, double> processCpuSeconds() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  const auto seconds = [](const timeval& t) { return t.tv_sec + t.tv_usec * 1e-6; };
  return {seconds(u.ru_utime), seconds(u.ru_stime)};
}

// A new road each run, through the stages up to the last one given; also
// the system's share of the CPU time the runs took.
void BM_NewRoad(benchmark::State& state, Stage last, int threads) {
  std::string error;
  const std::string& file = renderedPianoPiece(error);
  if (file.empty()) return state.SkipWithError(error.c_str());
  double audio = 0.0;
  std::vector<TranscribedNote> notes;
  const auto [user0, system0] = processCpuSeconds();
  for (auto _ : state) {
    ProjectRoad road;
    for (int s = kImport; s <= last; ++s)
      if (!runStage(road, file, static_cast<Stage>(s), error, threads))
        return state.SkipWithError(error.c_str());
    audio = road.audioSeconds();
    notes = std::move(road.notes);
  }
  const auto [user1, system1] = processCpuSeconds();
  const double cpu = (user1 - user0) + (system1 - system0);
  if (cpu > 0.0) state.counters["sys_share"] = (system1 - system0) / cpu;
  if (state.iterations() > 0) state.counters["cpu_s"] = cpu / static_cast<double>(state.iterations());
  if (last == kRecognition) {
    state.counters["notes"] = static_cast<double>(notes.size());
    wholeRoadNotes()[threads] = notes;
  }
  report(state, audio);
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  using Fn = std::function<void(benchmark::State&)>;
  const auto stage = [](Stage s) -> Fn { return [s](benchmark::State& st) { BM_Stage(st, s); }; };
  const auto newRoad = [](Stage s, int threads = 0) -> Fn {
    return [s, threads](benchmark::State& st) { BM_NewRoad(st, s, threads); };
  };
  const std::pair<const char*, Fn> benchmarks[] = {{"BM_Import", newRoad(kImport)},
                                                   {"BM_Spectrum", stage(kSpectrum)},
                                                   {"BM_Carpet", stage(kCarpet)},
                                                   {"BM_Recognition", stage(kRecognition)},
                                                   {"BM_WholeRoad", newRoad(kRecognition)},
                                                   {"BM_WholeRoad1", newRoad(kRecognition, 1)}};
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

  fmt::print("\nGoals (medians with --benchmark_repetitions; wall clock, so a loaded machine\n"
             "shows in the speed-up):\n");
  const RunRecorder::Record* all = reporter.find("BM_WholeRoad");
  const RunRecorder::Record* one = reporter.find("BM_WholeRoad1");
  printGoal(fmt::format("whole road, 1 thread / {} threads", getProcessorCount()),
            all && one && all->realTime > 0.0 ? one->realTime / all->realTime : -1.0, ">=", 5.0);
  for (const RunRecorder::Record* r : {all, one}) {
    auto share = r ? r->counters.find("sys_share") : std::map<std::string, double>::const_iterator();
    printGoal(fmt::format("system share of the CPU time, whole road, {}",
                          r == all ? "all cores" : "1 thread"),
              r && share != r->counters.end() ? share->second : -1.0, "<=", 0.05);
  }
  // The threads' own cost: near 1 when they add no work, so that what the
  // speed-up misses is the share of the processors the machine left free.
  if (all && one && all->counters.count("cpu_s") && one->counters.count("cpu_s") &&
      one->counters.at("cpu_s") > 0.0)
    fmt::print("  CPU time of the whole road, all cores / 1 thread: {:.2f}\n",
               all->counters.at("cpu_s") / one->counters.at("cpu_s"));
  printLoad();
  const auto& byThreads = wholeRoadNotes();
  if (byThreads.size() == 2)
    fmt::print("  notes on 1 thread and on all cores: {}\n",
               byThreads.begin()->second == byThreads.rbegin()->second ? "the same" : "DIFFERENT");

  std::string error;
  if (ProjectRoad* road = roadBefore(kRecognition, error)) {
    road->recognise();
    const NoteScore s = scoreNotes(pianoPiece(), road->notes);
    fmt::print("notes of the piece: {} played, {} found, {} matched: P {:.3f} R {:.3f} F {:.3f}\n",
               s.reference, s.found, s.matched, s.precision(), s.recall(), s.fMeasure());
  }
  benchmark::Shutdown();
  return 0;
}
