// Our complex FFT against FFTW on the same data, sizes 1024 to 16384, and
// against its own plain pass order.
#include "RatioReporter.h"
#include "audio/FFT.h"

#include <fftw3.h>

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace {

// A repeatable signal with both parts between -1 and 1: at i = 1 the remainders 112 and 55 give
// about 0.067 and -0.444. The int product with 104729 holds up to i = 20505, enough for 16384
// points but not for 32768.
CComplexVector testSignal(int n) {
  CComplexVector x(n);
  for (int i = 0; i < n; ++i) x[i] = CComplex((i * 7919) % 211 / 105.0 - 1.0, (i * 104729) % 199 / 99.0 - 1.0);
  return x;
}

// Times the transform with chosen code paths. The switches are static and so apply to the whole
// process, not just to this object.
void runCFFT(benchmark::State& state, bool wide, bool blocked = true, bool widest = true) {
  const int n = static_cast<int>(state.range(0));
  CFFT::allowWideVectors(wide);
  CFFT::allowCacheBlocking(blocked);
  CFFT::allow512BitVectors(widest);
  // Constructed after the switches are set, so that the constructor and the transforms run under
  // the same settings.
  CFFT fft(n);
  const CComplexVector input = testSignal(n);
  CComplexVector x = input;
  for (auto _ : state) {
    fft.fft(x);
    benchmark::DoNotOptimize(x.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * n);
  // Back to the defaults, because runPlaced sets no switches and would otherwise inherit those of
  // the benchmark before it.
  CFFT::allowWideVectors(true);
  CFFT::allowCacheBlocking(true);
  CFFT::allow512BitVectors(true);
}

void BM_CFFT(benchmark::State& state) { runCFFT(state, true); }

// The data placed on a cache line, or off it by a given number of bytes:
// a std::vector lands wherever the heap puts it.
void runPlaced(benchmark::State& state, size_t offsetBytes) {
  const int n = static_cast<int>(state.range(0));
  CFFT fft(n);
  const CComplexVector input = testSignal(n);
  // The spare 264 elements leave room for up to 63 bytes of alignment and the largest offset used,
  // 3952 bytes.
  CComplexVector buffer(n + 8 + 256);
  char* base = reinterpret_cast<char*>(buffer.data());
  // Rounds up to the next 64-byte boundary, then adds the offset: an address 16 past a boundary
  // moves on by 48. The outer remainder turns a step of 64 into 0 for an address already on a
  // boundary.
  base += (64 - reinterpret_cast<uintptr_t>(base) % 64) % 64 + offsetBytes;
  CComplex* x = reinterpret_cast<CComplex*>(base);
  std::copy(input.begin(), input.end(), x);
  for (auto _ : state) {
    fft.fft(x, n);
    benchmark::DoNotOptimize(x);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * n);
}
void BM_CFFT_aligned(benchmark::State& state) { runPlaced(state, 0); }
// One complex value off the line: the data keeps its 16-byte alignment, but wider vector accesses
// can straddle two cache lines.
void BM_CFFT_off16(benchmark::State& state) { runPlaced(state, 16); }
// The 128-bit path, which processors without AVX2 take.
void BM_CFFT_128bit(benchmark::State& state) { runCFFT(state, false); }
// The plain pass order, to show what the cache-friendly one gains.
void BM_CFFT_plain(benchmark::State& state) { runCFFT(state, true, false); }
// 256-bit vectors only, which processors without 512-bit ones take.
void BM_CFFT_256bit(benchmark::State& state) { runCFFT(state, true, true, false); }

void BM_FFTW(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  fftw_complex* data = fftw_alloc_complex(n);
  // Planning with FFTW_MEASURE overwrites the array, so the signal is copied in only afterwards.
  // Input and output are the same array, as in our transform.
  fftw_plan plan = fftw_plan_dft_1d(n, data, data, FFTW_FORWARD, FFTW_MEASURE);
  const CComplexVector input = testSignal(n);
  // A plain byte copy works because a complex value is a pair of doubles, real part first, on both
  // sides.
  std::memcpy(data, input.data(), sizeof(fftw_complex) * n);
  for (auto _ : state) {
    fftw_execute(plan);
    benchmark::DoNotOptimize(data);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * n);
  fftw_destroy_plan(plan);
  fftw_free(data);
}

// Ours and FFTW side by side at each size, so that a change of the
// machine's load falls on both.
void BM_Off(benchmark::State& state) { runPlaced(state, state.range(1)); }
void registerAll() {
  // With QS_OFF set to a transform size, only this sweep is registered. Its offsets run from 0 to
  // 3952 in steps of 208 bytes; as 208 is 3 * 64 + 16, successive steps shift the place within a
  // cache line by 16.
  if (getenv("QS_OFF")) { for (int o = 0; o < 4096; o += 16 * 13) benchmark::RegisterBenchmark("BM_Off", BM_Off)->Args({atoi(getenv("QS_OFF")), o}); return; }
  for (int n = 1024; n <= 16384; n *= 2) {
    benchmark::RegisterBenchmark("BM_CFFT", BM_CFFT)->Arg(n);
    benchmark::RegisterBenchmark("BM_FFTW", BM_FFTW)->Arg(n);
    // The sizes must agree with the loop in main that prints the placed ratios.
    if (n == 4096 || n == 8192) {
      benchmark::RegisterBenchmark("BM_CFFT_aligned", BM_CFFT_aligned)->Arg(n);
      benchmark::RegisterBenchmark("BM_CFFT_off16", BM_CFFT_off16)->Arg(n);
    }
  }
  benchmark::RegisterBenchmark("BM_CFFT_128bit", BM_CFFT_128bit)->Arg(4096);
  benchmark::RegisterBenchmark("BM_CFFT_256bit", BM_CFFT_256bit)->Arg(4096);
  for (int n = 4096; n <= 16384; n *= 2) benchmark::RegisterBenchmark("BM_CFFT_plain", BM_CFFT_plain)->Arg(n);
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  registerAll();
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  // The vector width is asked for after the runs, when runCFFT has put the switches back, so it
  // describes the default path.
  fmt::print("\nCFFT::fft / FFTW, CPU time ({} vectors; medians with --benchmark_repetitions):\n",
             CFFT::uses512BitVectors() ? "512-bit" : CFFT::usesWideVectors() ? "256-bit" : "128-bit");
  // The reporter looks results up by name and argument, such as "BM_CFFT/1024", so these names
  // must follow those given in registerAll.
  for (int n = 1024; n <= 16384; n *= 2)
    printGoal(fmt::format("FFT of {} points / FFTW", n),
              reporter.cpuRatio(fmt::format("BM_CFFT/{}", n), fmt::format("BM_FFTW/{}", n)), "<=",
              1.0);
  for (int n = 4096; n <= 8192; n *= 2) {
    printGoal(fmt::format("FFT of {} points / FFTW, data on a cache line", n),
              reporter.cpuRatio(fmt::format("BM_CFFT_aligned/{}", n), fmt::format("BM_FFTW/{}", n)), "<=",
              1.0);
    printGoal(fmt::format("FFT of {} points / FFTW, data 16 bytes off a line", n),
              reporter.cpuRatio(fmt::format("BM_CFFT_off16/{}", n), fmt::format("BM_FFTW/{}", n)), "<=",
              1.0);
  }
  for (int n = 4096; n <= 16384; n *= 2) {
    // Below 1 the cache-friendly order is faster: 0.80 means it needs a fifth less time.
    const double gain = reporter.cpuRatio(fmt::format("BM_CFFT/{}", n), fmt::format("BM_CFFT_plain/{}", n));
    if (gain > 0) fmt::print("  {} points, cache-friendly / plain pass order: {:.2f}\n", n, gain);
  }
  const double narrow = reporter.cpuRatio("BM_CFFT_128bit/4096", "BM_FFTW/4096");
  if (narrow > 0) fmt::print("  128-bit path at 4096: {:.2f}\n", narrow);
  const double medium = reporter.cpuRatio("BM_CFFT_256bit/4096", "BM_FFTW/4096");
  // Printed only where 512-bit vectors are in use; elsewhere the default runs already take no
  // wider path than this one.
  if (medium > 0 && CFFT::uses512BitVectors()) fmt::print("  256-bit path at 4096: {:.2f}\n", medium);
  printLoad();
  benchmark::Shutdown();
  return 0;
}
