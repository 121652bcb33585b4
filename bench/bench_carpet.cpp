// Tone carpet of 60 s of a piano piece (rendered with fluidsynth) on one
// thread and on all cores: carpet samples per second, the scaling from 1 to N
// threads and the recogniser's memory.
#include <algorithm>
#include <cstdio>
#include <memory>
#include <set>
#include <string>
#include <thread>

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include "audio/SpecSample.h"
#include "audio/WavePool.h"
#include "audio/WaveSpectrum.h"
#include "bench/BenchCommon.h"
#include "documents/ProjectRoad.h"
#include "documents/SpektrumDok.h"
#include "recognition/ToneCarpet.h"
#include "recognition/ToneRecog.h"

namespace {

// The first minute of the rendered piece with a new project's recognition
// settings, the recogniser bound to an empty carpet.
struct Project {
  ProjectRoad road;
  std::string error;
  bool ready = false;
};

Project* project() {
  static std::unique_ptr<Project> p = [] {
    auto out = std::make_unique<Project>();
    ProjectRoad& road = out->road;
    const std::string& wav = renderedPianoPiece(out->error);
    if (wav.empty() || !road.importSound(wav, out->error)) return out;
    // The rendering ends with the last notes' release.
    road.pool().setSize(std::min(road.pool().getSize(),
                                static_cast<int>(kPieceSeconds * road.pool().getSampleRate())));
    out->ready = road.createSpectrum(0, out->error) && road.bindRecogniser(out->error);
    return out;
  }();
  return p.get();
}

void BM_Carpet(benchmark::State& state) {
  Project* p = project();
  if (!p->ready) {
    state.SkipWithError(p->error.c_str());
    return;
  }
  const int threads = static_cast<int>(state.range(0));
  const int n = p->road.recog->getNumSamples();
  for (auto _ : state) {
    // Every run computes the tone profiles anew, as after a new spectrum.
    p->road.recog->clearToneProfileCache();
    p->road.calcCarpet(threads);
  }
  state.SetItemsProcessed(state.iterations() * n);
  state.counters["threads"] = threads;
}

// The system's one-minute load average: other work on the machine lowers
// the scaling.
std::string loadAverage() {
  std::string text;
  if (FILE* f = std::fopen("/proc/loadavg", "r")) {
    char buf[64] = {};
    if (std::fgets(buf, sizeof buf, f)) text = buf;
    std::fclose(f);
  }
  const size_t space = text.find(' ');
  return space == std::string::npos ? "unknown" : text.substr(0, space);
}

int coreCount() { return static_cast<int>(std::max(1u, std::thread::hardware_concurrency())); }

std::string mib(size_t bytes) { return fmt::format("{:.2f} MiB", bytes / 1048576.0); }

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  std::set<int> counts = {1, 2, 4, coreCount()};
  for (int t : counts) {
    benchmark::RegisterBenchmark("BM_Carpet", BM_Carpet)
        ->Arg(t)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime()
        ->MinTime(3.0);
  }
  RunRecorder reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  // Milliseconds a run took on that many threads; negative when not run.
  const auto time = [&](int threads) {
    const RunRecorder::Record* r = reporter.find("BM_Carpet", "threads", threads);
    return r ? r->realTime : -1.0;
  };

  Project* p = project();
  if (!p->ready) {
    fmt::print("\nno carpet computed: {}\n", p->error);
    benchmark::Shutdown();
    return 0;
  }
  CToneRecog& recog = *p->road.recog;
  const int n = recog.getNumSamples();
  const double t1 = time(1);
  fmt::print("\nTone carpet of {:.0f} s of piano ({} samples, {} bins; load average {})\n",
             kPieceSeconds, n, recog.getNumFrqs(), loadAverage());
  if (t1 > 0) fmt::print("  1 thread: {:.0f} samples/s\n", n / (t1 / 1000.0));
  for (int t : counts) {
    if (t == 1) continue;
    const double tn = time(t);
    if (t1 > 0 && tn > 0)
      fmt::print("  {} threads: {:.0f} samples/s, scaling {:.2f} = {:.2f} x N (target 0.8 x N)\n",
                 t, n / (tn / 1000.0), t1 / tn, t1 / tn / t);
  }

  // Memory of the recogniser once everything it builds exists.
  CSpecSample sample = p->road.spectrum().getSample(n / 2);
  recog.getRealSample(0, sample);
  fmt::print("\nRecogniser memory\n");
  fmt::print("  tables (level ratios, pitch and bin tables, overtone maps): {}\n",
             mib(recog.getTableMemSize()));
  fmt::print("  real-value tables (built on first use): {}\n",
             mib(recog.getRealValuesMemSize()));
  fmt::print("  tone-profile caches with their onset maxima ({} profiles held): {}\n",
             recog.getProfileCacheCount(),
             mib(recog.getProfileCacheMemSize()));
  for (int i = 0; i < n; ++i) recog.unlockCarpetCacheSample(recog.getCarpetCacheSample(i));
  fmt::print("  carpet-sample cache ({} samples held): {}\n", recog.getCarpetCacheCount(),
             mib(recog.getCarpetCacheMemSize()));
  fmt::print("  per-thread scratch of the carpet calculation: {} each\n",
             mib(recog.getScratchMemSize()));
  size_t cells = 0;
  for (int i = 0; i < n; ++i) cells += p->road.doc->m_pToneCarpet->getSample(i).getNumPitches();
  fmt::print("  (the carpet itself: {} cells, {})\n", cells, mib(cells * sizeof(CToneCarpetCell)));
  benchmark::Shutdown();
  return 0;
}
