// The coding of one frame's bins into spectral points (amplitude and phase
// codes), on bins like those of a 4096-point frame of music: magnitudes
// spread over many decades, any angle. Per bin, wide and narrow paths.
#include "audio/FFT.h"
#include "audio/SpecCoding.h"
#include "framework/NumericHelpers.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <complex>
#include <numbers>
#include <vector>

namespace {

constexpr int binCount = 2047;

struct Frame {
  std::vector<std::complex<double>> bins;
  std::vector<uint8_t> steps;
  Frame() {
    seedRandom(5);
    for (int k = 0; k < binCount; ++k) {
      const double r = std::pow(10.0, -6.0 + 8.0 * random01());
      const double a = (2.0 * random01() - 1.0) * std::numbers::pi;
      bins.emplace_back(r * std::cos(a), r * std::sin(a));
      steps.push_back(static_cast<uint8_t>(random01() * 255));
    }
  }
};

void BM_EncodeFrameBins(benchmark::State& state) {
  static const Frame frame;
  CFFT::allowWideVectors(state.range(0) != 0);
  std::vector<CSpecPoint> points(binCount);
  for (auto _ : state) {
    encodeFrameBins(frame.bins.data(), binCount, points.data(), frame.steps.data());
    benchmark::DoNotOptimize(points.data());
    benchmark::ClobberMemory();
  }
  CFFT::allowWideVectors(true);
  state.SetItemsProcessed(state.iterations() * binCount);
  state.counters["ns/bin"] = benchmark::Counter(
      static_cast<double>(state.iterations()) * binCount,
      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

}  // namespace

BENCHMARK(BM_EncodeFrameBins)->Arg(1)->Arg(0)->ArgName("wide");

BENCHMARK_MAIN();
