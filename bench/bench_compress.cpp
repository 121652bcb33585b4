// The compressed spectrum form on the spectrum of 60 s of rendered piano:
// bytes per point against the plain 4, store and load throughput, the
// largest loss per point, and whether store -> load -> store repeats the
// bytes. The coding tables are built once per process: the first saver pays
// for them, every later one is free.
#include <chrono>
#include <cmath>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include "audio/WaveSpectrumSaver.h"
#include "bench/BenchCommon.h"
#include "documents/ProjectRoad.h"
#include "framework/FastMath.h"
#include "platform/Archive.h"

namespace {

// Time the first saver took to construct, in seconds. Main sets it before any benchmark runs and
// printLoss reports it; -1 means not measured yet.
double g_tableSeconds = -1.0;

// The spectrum belongs to the static road, so callers must not delete it. Null means failure, with
// the reason in error.
CWaveSpectrum* pieceSpectrum(std::string& error) {
  static std::unique_ptr<ProjectRoad> road;
  if (!road) {
    const std::string& file = renderedPianoPiece(error);
    if (file.empty()) return nullptr;
    // Only a road whose import and spectrum both succeeded moves into the static pointer. After a
    // failure that stays empty, and the next call starts again.
    auto r = std::make_unique<ProjectRoad>();
    if (!r->importSound(file, error) || !r->createSpectrum(0, error)) return nullptr;
    road = std::move(r);
  }
  return &road->spectrum();
}

std::vector<uint8_t> storeSpectrum(CWaveSpectrum* spectrum) {
  CMemFile file;
  CArchive ar(file, CArchive::store);
  // Only the first of the two slots is used, here and in loadSpectrum.
  CWaveSpectrum* spectra[2] = {spectrum, nullptr};
  CWaveSpectrumSaver().serializeSpectrum(ar, spectra, nullptr);
  return file.detach();
}

void loadSpectrum(const std::vector<uint8_t>& bytes, CWaveSpectrum& out) {
  CMemFile file(bytes);
  CArchive ar(file, CArchive::load);
  CWaveSpectrum* spectra[2] = {&out, nullptr};
  CWaveSpectrumSaver().serializeSpectrum(ar, spectra, nullptr);
}

// The product is formed in double, so a long spectrum cannot overflow an int and divisions by it
// keep their fraction.
double points(const CWaveSpectrum& s) {
  return static_cast<double>(s.getSampleCount()) * s.getFrqCount();
}

void BM_Store(benchmark::State& state) {
  std::string error;
  CWaveSpectrum* spectrum = pieceSpectrum(error);
  if (!spectrum) return state.SkipWithError(error.c_str());
  size_t bytes = 0;
  for (auto _ : state) bytes = storeSpectrum(spectrum).size();
  // The library multiplies this by the number of iterations and divides by the time: a million
  // points stored 10 times in 0.5 s give 20 million a second.
  state.counters["points_per_s"] =
      benchmark::Counter(points(*spectrum), benchmark::Counter::kIsIterationInvariantRate);
  state.counters["bytes_per_point"] = static_cast<double>(bytes) / points(*spectrum);
}

void BM_Load(benchmark::State& state) {
  std::string error;
  CWaveSpectrum* spectrum = pieceSpectrum(error);
  if (!spectrum) return state.SkipWithError(error.c_str());
  // Compressed once outside the loop, so that only loading is timed.
  const std::vector<uint8_t> bytes = storeSpectrum(spectrum);
  for (auto _ : state) {
    // A new spectrum each time, so its construction and destruction are part of the measured time.
    CWaveSpectrum loaded;
    loadSpectrum(bytes, loaded);
    benchmark::DoNotOptimize(loaded.getSample(0)[0].amplCode);
  }
  state.counters["points_per_s"] =
      benchmark::Counter(points(*spectrum), benchmark::Counter::kIsIterationInvariantRate);
}

// A saver after the first: no tables to build.
void BM_SaverAfterTheFirst(benchmark::State& state) {
  // Relies on main having constructed a saver before the benchmarks run; otherwise the first
  // iteration would include building the tables.
  for (auto _ : state) {
    CWaveSpectrumSaver saver;
    benchmark::DoNotOptimize(&saver.tables());
  }
}

// The largest difference of two phase codes, in radians.
double phaseError(uint8_t a, uint8_t b) {
  // Phases wrap around, so the difference is reduced to the range from -pi to pi first: 3.1 and
  // -3.1 lie 6.2 apart as numbers, but only about 0.083 as angles.
  return std::abs(std::remainder(rangeValues8[1][a] - rangeValues8[1][b], 2.0 * std::numbers::pi));
}

// Stores and loads the spectrum once, then compares original and copy point by point, keeping the
// largest errors.
void printLoss(CWaveSpectrum& original) {
  const std::vector<uint8_t> bytes = storeSpectrum(&original);
  CWaveSpectrum loaded;
  loadSpectrum(bytes, loaded);
  const bool same = storeSpectrum(&loaded) == bytes;
  // A bin at 0 Hz is left out of the error figures, though the point counts below include it.
  const int first = original.getFrq(0) == 0.0 ? 1 : 0;
  double amplMax = 0.0, amplRelLoud = 0.0;
  double phaseAll = 0.0, phaseAbove1 = 0.0, phaseAbove10 = 0.0;
  for (int s = 0; s < original.getSampleCount(); ++s)
    for (int f = first; f < original.getFrqCount(); ++f) {
      const CSpecPoint& p = original.getSample(s)[f];
      const CSpecPoint& q = loaded.getSample(s)[f];
      // A negative level of the original counts as 0.
      const double a = std::max(levelValues[p.amplCode], 0.0), b = levelValues[q.amplCode];
      amplMax = std::max(amplMax, std::abs(a - b));
      // Relative error is taken for louder points only, where the divisor is not tiny: 0.20 read
      // back as 0.19 is an error of 5 %.
      if (a >= 0.1) amplRelLoud = std::max(amplRelLoud, std::abs(a - b) / a);
      // A point of level 0 has no meaningful phase. The jump comes after the amplitude check, so a
      // silent point that comes back with a level still counts there.
      if (a <= 0.0) continue;
      const double e = phaseError(p.phaseCode, q.phaseCode);
      phaseAll = std::max(phaseAll, e);
      // The limits are nested, so the figure for level 0.1 never exceeds the one for 0.01, nor
      // that the one over all points.
      if (a >= 0.01) phaseAbove1 = std::max(phaseAbove1, e);
      if (a >= 0.1) phaseAbove10 = std::max(phaseAbove10, e);
    }
  fmt::print("\nspectrum: {} samples x {} frequencies = {:.0f} points\n", original.getSampleCount(),
             original.getFrqCount(), points(original));
  // For example, 1.2 bytes per point would print as 30.0 % of the plain 4.
  fmt::print("compressed: {} bytes, {:.3f} bytes per point ({:.1f} % of the plain 4)\n",
             bytes.size(), bytes.size() / points(original),
             100.0 * bytes.size() / (4.0 * points(original)));
  fmt::print("largest amplitude error per point: {:.5f} (level units; {:.2f} % of levels >= 0.1)\n",
             amplMax, 100.0 * amplRelLoud);
  fmt::print("largest phase error per point: {:.3f} rad over all points, {:.3f} rad at level >= 0.01, "
             "{:.3f} rad at level >= 0.1\n",
             phaseAll, phaseAbove1, phaseAbove10);
  fmt::print("store -> load -> store gives the same bytes: {}\n", same ? "yes" : "NO");
  fmt::print("coding tables built once per process in {:.1f} ms\n", g_tableSeconds * 1e3);
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  // This must stay ahead of every other saver in the process, since only the first one builds the
  // tables.
  const auto t0 = std::chrono::steady_clock::now();
  CWaveSpectrumSaver first;
  g_tableSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  benchmark::RegisterBenchmark("BM_Store", BM_Store)->Unit(benchmark::kMillisecond)->UseRealTime();
  benchmark::RegisterBenchmark("BM_Load", BM_Load)->Unit(benchmark::kMillisecond)->UseRealTime();
  benchmark::RegisterBenchmark("BM_SaverAfterTheFirst", BM_SaverAfterTheFirst);
  benchmark::RunSpecifiedBenchmarks();
  std::string error;
  // Reuses the benchmarks' spectrum, or prepares it now if a name filter left out those that need
  // it.
  if (CWaveSpectrum* spectrum = pieceSpectrum(error)) printLoss(*spectrum);
  else fmt::print("no rendered piece: {}\n", error);
  benchmark::Shutdown();
  return 0;
}
