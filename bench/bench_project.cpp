// The documents' steps of a new project on 60 s of rendered piano with the
// recognition preset: the spectrum on one worker and on all cores, the
// real frequencies of the spectrum, and saving the project with and without
// flushing it to the disk.
#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <filesystem>
#include <memory>
#include <string>
#include <system_error>

#include "bench/BenchCommon.h"
#include "documents/ContentCache.h"
#include "documents/DocServices.h"
#include "documents/ProjectRoad.h"
#include "documents/SpektrumDok.h"
#include "framework/FileHelpers.h"
#include "platform/SafeSave.h"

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

int noDiskSync(int) { return 0; }

// The project saved over its previous file in the temporary folder, as the
// user's save does; range(0) 1: flushed to the disk, 0: left to the system.
void BM_ProjectSave(benchmark::State& state) {
  std::string error;
  ProjectRoad* p = road(error);
  if (!p) return state.SkipWithError(error.c_str());
  const std::filesystem::path dir = std::filesystem::temp_directory_path() / "qs_bench_save";
  std::filesystem::create_directories(dir);
  const std::string path = (dir / "project.fspec").string();
  const bool flushed = state.range(0) != 0;
  const DiskSyncCall before = flushed ? nullptr : replaceDiskSync(noDiskSync);
  for (auto _ : state)
    if (!p->doc->OnSaveDocument(path)) {
      state.SkipWithError("the project was not saved");
      break;
    }
  if (!flushed) replaceDiskSync(before);
  std::error_code ec;
  state.counters["flushed"] = flushed ? 1.0 : 0.0;
  state.counters["MB"] = static_cast<double>(std::filesystem::file_size(path, ec)) / 1e6;
  std::filesystem::remove_all(dir, ec);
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
  benchmark::RegisterBenchmark("BM_ProjectSave", BM_ProjectSave)
      ->Arg(0)
      ->Arg(1)
      ->Unit(benchmark::kMillisecond)
      ->UseRealTime();
  RunRecorder reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  const RunRecorder::Record* one = reporter.find("BM_ProjectSpectrum", "threads", 1);
  const RunRecorder::Record* all = reporter.find("BM_ProjectSpectrum", "threads", getProcessorCount());
  if (one && all && all->realTime > 0.0)
    fmt::print("\nproject spectrum, 1 worker / {} workers: {:.2f}\n", getProcessorCount(), one->realTime / all->realTime);
  const RunRecorder::Record* plain = reporter.find("BM_ProjectSave", "flushed", 0.0);
  const RunRecorder::Record* flushed = reporter.find("BM_ProjectSave", "flushed", 1.0);
  if (plain && flushed && plain->realTime > 0.0)
    fmt::print("project save of {:.0f} MB, flushed / not flushed: {:.2f}\n", flushed->counters.at("MB"),
               flushed->realTime / plain->realTime);
  benchmark::Shutdown();
  return 0;
}
