// The spectrum view's carpet driver beside the core's carpet workers on the
// same minute of piano: carpet samples per second on 1, 2 and all threads,
// and how long a 10-column range takes (it must not wait out a polling
// period).
#include <algorithm>
#include <memory>
#include <set>
#include <string>
#include <thread>

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include "audio/WavePool.h"
#include "bench/BenchCommon.h"
#include "documents/ProjectRoad.h"
#include "documents/SpektrumDok.h"
#include "recognition/ToneRecog.h"
#include "views/spectrum/model/SpectrumViewModel.h"
#include "views/spectrum/model/ToneCarpetDriver.h"

namespace {

// The road owns the document and the view is attached to the same one, so both benchmarks work on
// the same minute of piano. Members are destroyed in reverse order, so the view goes before the
// road it was bound to.
struct Project {
  ProjectRoad road;
  CSpectrumViewModel view;
  std::string error;
  bool ready = false;
};

// Built by the first caller and kept for the whole process. A failure is kept too: ready stays
// false, error holds the text, and no later call tries again.
Project* project() {
  static std::unique_ptr<Project> p = [] {
    auto out = std::make_unique<Project>();
    ProjectRoad& road = out->road;
    const std::string& wav = renderedPianoPiece(out->error);
    if (wav.empty() || !road.importSound(wav, out->error)) return out;
    // A recording shorter than kPieceSeconds keeps its own length.
    road.pool().setSize(std::min(road.pool().getSize(),
                                static_cast<int>(kPieceSeconds * road.pool().getSampleRate())));
    out->ready = road.createSpectrum(0, out->error) && road.bindRecogniser(out->error);
    // The content stays in the project: every index is computed.
    road.doc->m_bContentOutside = 0;
    out->view.setDocument(road.doc);
    return out;
  }();
  return p.get();
}

// hardware_concurrency() may return 0 when the count is unknown; a thread count of at least 1 is
// registered even then.
int coreCount() { return static_cast<int>(std::max(1u, std::thread::hardware_concurrency())); }

void BM_CoreCarpet(benchmark::State& state) {
  Project* p = project();
  if (!p->ready) return state.SkipWithError(p->error.c_str());
  const int threads = static_cast<int>(state.range(0));
  const int n = p->road.recog->getNumSamples();
  for (auto _ : state) {
    // Without this, later runs would find the tone profiles of the run before. It stands inside
    // the timed loop, so its cost counts, as it does in the driver's benchmark.
    p->road.recog->clearToneProfileCache();
    p->road.calcCarpet(threads);
  }
  state.SetItemsProcessed(state.iterations() * n);
  state.counters["threads"] = threads;
}

void BM_DriverCarpet(benchmark::State& state) {
  Project* p = project();
  if (!p->ready) return state.SkipWithError(p->error.c_str());
  const int threads = static_cast<int>(state.range(0));
  const int n = p->road.recog->getNumSamples();
  CCarpetRunOptions options;
  options.threads = threads;
  for (auto _ : state) {
    // The driver is handed the view, so the cache emptied here is that of the view's recogniser.
    p->view.m_toneRecog.clearToneProfileCache();
    if (!calcToneCarpet(p->view, 1, 0, n - 1, options)) state.SkipWithError("carpet not computed");
  }
  state.SetItemsProcessed(state.iterations() * n);
  state.counters["threads"] = threads;
}

// Ten columns in the middle, all threads.
void BM_DriverShortRange(benchmark::State& state) {
  Project* p = project();
  if (!p->ready) return state.SkipWithError(p->error.c_str());
  // Both ends of the range count: with 6000 samples it is 3000 to 3009. From 19 samples up the
  // range stays inside the spectrum.
  const int n = p->road.recog->getNumSamples();
  CCarpetRunOptions options;
  for (auto _ : state)
    if (!calcToneCarpet(p->view, 1, n / 2, n / 2 + 9, options)) state.SkipWithError("carpet not computed");
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  // The set drops duplicates: on two cores {1, 2, 2} becomes {1, 2}, and no benchmark is
  // registered twice.
  const std::set<int> counts = {1, 2, coreCount()};
  for (int t : counts) {
    // Wall time is measured, because the default CPU time of the main thread would miss the work
    // of other threads.
    benchmark::RegisterBenchmark("BM_CoreCarpet", BM_CoreCarpet)->Arg(t)->Unit(benchmark::kMillisecond)
        ->UseRealTime()->MinTime(2.0);
    benchmark::RegisterBenchmark("BM_DriverCarpet", BM_DriverCarpet)->Arg(t)->Unit(benchmark::kMillisecond)
        ->UseRealTime()->MinTime(2.0);
  }
  benchmark::RegisterBenchmark("BM_DriverShortRange", BM_DriverShortRange)->Unit(benchmark::kMillisecond)
      ->UseRealTime()->MinTime(1.0);
  RunRecorder reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  Project* p = project();
  if (!p->ready) {
    fmt::print("\nno carpet computed: {}\n", p->error);
    benchmark::Shutdown();
    return 0;
  }
  const int n = p->road.recog->getNumSamples();
  fmt::print("\nCarpet driver beside the core's workers ({} samples)\n", n);
  for (int t : counts) {
    // The "threads" counter set by each benchmark is the key here. A count without both records,
    // as after a name filter, gets no line.
    const RunRecorder::Record* core = reporter.find("BM_CoreCarpet", "threads", t);
    const RunRecorder::Record* driver = reporter.find("BM_DriverCarpet", "threads", t);
    if (!core || !driver) continue;
    // Both handle the same n samples, so the inverse ratio of times is the ratio of speeds: 900 ms
    // for the core and 1000 ms for the driver give 0.90.
    const double ratio = core->realTime / driver->realTime;
    fmt::print("  {} threads: core {:.0f} samples/s, driver {:.0f} samples/s, driver/core {:.2f} (target >= 0.90)\n",
               t, n / (core->realTime / 1000.0), n / (driver->realTime / 1000.0), ratio);
  }
  if (const RunRecorder::Record* r = reporter.find("BM_DriverShortRange"))
    fmt::print("  10 columns on all threads: {:.1f} ms (no 100 ms polling wait)\n", r->realTime);
  benchmark::Shutdown();
  return 0;
}
