// The documents' steps of a new project on 60 s of rendered piano with the
// recognition preset: the spectrum on one worker and on all cores, and the
// real frequencies of the spectrum.
#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <memory>
#include <string>

#include "bench/BenchCommon.h"
#include "documents/ContentCache.h"
#include "documents/DocServices.h"
#include "documents/ProjectRoad.h"
#include "framework/FileHelpers.h"

namespace {

// The piece imported once, its project made once.
ProjectRoad* road(std::string& error) {
  static std::unique_ptr<ProjectRoad> r;
  static std::string failure;
  if (!r && failure.empty()) {
    auto made = std::make_unique<ProjectRoad>();
    const std::string& wav = renderedPianoPiece(failure);
    if (!wav.empty() && made->createProject(wav, 0, failure)) r = std::move(made);
  }
  error = failure;
  return r.get();
}

void BM_ProjectSpectrum(benchmark::State& state) {
  std::string error;
  ProjectRoad* p = road(error);
  if (!p) return state.SkipWithError(error.c_str());
  for (auto _ : state)
    if (!p->createSpectrum(static_cast<int>(state.range(0)), error)) return state.SkipWithError(error.c_str());
  state.counters["threads"] = static_cast<double>(state.range(0));
}

void BM_ProjectRealFrequencies(benchmark::State& state) {
  std::string error;
  ProjectRoad* p = road(error);
  if (!p) return state.SkipWithError(error.c_str());
  CWaveSpectrum* spectra[1] = {&p->spectrum()};
  for (auto _ : state) docContentCache().calcRealFrqOffsets(1, spectra);
  state.counters["points"] = static_cast<double>(p->spectrum().getSampleCount()) * p->spectrum().getFrqCount();
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RegisterBenchmark("BM_ProjectSpectrum", BM_ProjectSpectrum)
      ->Arg(1)
      ->Arg(getProcessorCount())
      ->Unit(benchmark::kMillisecond)
      ->UseRealTime();
  benchmark::RegisterBenchmark("BM_ProjectRealFrequencies", BM_ProjectRealFrequencies)
      ->Unit(benchmark::kMillisecond)
      ->UseRealTime();
  RunRecorder reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  const RunRecorder::Record* one = reporter.find("BM_ProjectSpectrum", "threads", 1);
  const RunRecorder::Record* all = reporter.find("BM_ProjectSpectrum", "threads", getProcessorCount());
  if (one && all && all->realTime > 0.0)
    fmt::print("\nproject spectrum, 1 worker / {} workers: {:.2f}\n", getProcessorCount(), one->realTime / all->realTime);
  benchmark::Shutdown();
  return 0;
}
