// Spectrum creation of 60 s of stereo sound at 44.1 kHz with the project's
// settings (Gauss window 2.0, 100 spectrum samples per second, the FFT size
// of 0.1 s: 4096), one spectrum per channel, against a plain FFTW short-time
// transform (window, real FFT) of the same frames, on one thread and on all.
#include "RatioReporter.h"
#include "audio/FFT.h"
#include "audio/SpectrumCreation.h"
#include "audio/WavePool.h"
#include "audio/WaveSpectrum.h"
#include "framework/FileHelpers.h"
#include "framework/NumericHelpers.h"

#include <fftw3.h>

#include <algorithm>
#include <cstring>
#include <utility>
#include <memory>
#include <thread>

namespace {

// Sets the program's spectrum creation against a bare FFTW transform of the same sound. sound()
// supplies a minute of stereo tones with noise, longSound() repeats it to five minutes; both are
// built once on first use and then just read. The benchmarks vary worker count, the improved flag
// and the length, and one times the real frequencies alone. main() finds the results by benchmark
// name and prints the ratios, then checks them against goals.
constexpr int rate = 44100;
constexpr double seconds = 60.0;
constexpr double spectrumRate = 100.0;

struct Sound {
  CWavePool left, right;
  int fftSize;
  Sound() {
    // Seeded before the noise is made, so that repeated runs measure the same samples.
    seedRandom(1);
    for (CWavePool* p : {&left, &right}) {
      p->setSampleRate(rate);
      p->setSize(static_cast<int>(seconds * rate));
      // The tones and the noise are added to what the pool holds, so it has to start from silence.
      p->zeroAll();
    }
    for (double f : {110.0, 220.0, 277.2, 329.6, 440.0, 1318.5, 2637.0})
      left.addSignal(waveSine, f, 0.1, 0.0, 0.03, 1.5, 0, 0, 0, 0);
    for (double f : {98.0, 196.0, 246.9, 293.7, 587.3, 1174.7, 3520.0})
      right.addSignal(waveSine, f, 0.1, 0.5, 0, 0, 0, 2.0, 4.0, 0);
    left.addNoise(0, left.getSize() - 1, 0.01);
    right.addNoise(0, right.getSize() - 1, 0.01);
    // A tenth of a second is 4410 samples, for which the nearest FFT size is 4096.
    fftSize = getNearestFFTSize(0.1, rate);
  }
};

const Sound& sound() {
  static const Sound s;
  return s;
}

// The 60 s sound five times over: 300 s, for the growth of the time with
// the length.
struct LongSound {
  CWavePool left, right;
  LongSound() {
    const Sound& s = sound();
    const int n = s.left.getSize();
    for (auto [dst, src] : {std::pair{&left, &s.left}, std::pair{&right, &s.right}}) {
      dst->setSampleRate(rate);
      // Five copies of 2,646,000 samples, laid end to end: 13,230,000 in each channel.
      dst->setSize(5 * n);
      for (int k = 0; k < 5; ++k)
        std::copy(src->getData(), src->getData() + n, dst->getData() + static_cast<size_t>(k) * n);
    }
  }
};

const LongSound& longSound() {
  // Built at the first call. BM_SpectrumLength makes that call ahead of its timed loop, so the
  // copying is not measured.
  static const LongSound s;
  return s;
}

// Both channels as the project makes them: stereo modes 1 and 2.
void BM_Spectrum(benchmark::State& state, int improved) {
  const Sound& s = sound();
  const int workers = static_cast<int>(state.range(0));
  for (auto _ : state) {
    for (int mode : {1, 2}) {
      // The spectrum is owned inside the loop, so a pass includes freeing it as well as making it.
      std::string error;
      std::unique_ptr<CWaveSpectrum> spectrum(createSpectrumFromPools(
          &s.left, &s.right, mode, 0, s.left.getSize() - 1, s.fftSize, spectrumRate, WINDOW_GAUSS,
          2.0, 0, improved, 0.0, &error, nullptr, workers));
      if (!spectrum) state.SkipWithError(error.c_str());
      benchmark::DoNotOptimize(spectrum.get());
    }
  }
}

// Both channels of the first range(0) seconds, improved mode, one thread.
void BM_SpectrumLength(benchmark::State& state) {
  const LongSound& s = longSound();
  // The index of the last sample, inclusive. 300 seconds give 13,229,999, the very end of the long
  // sound, so a larger argument would reach past it.
  const int last = static_cast<int>(state.range(0)) * rate - 1;
  for (auto _ : state) {
    for (int mode : {1, 2}) {
      std::string error;
      std::unique_ptr<CWaveSpectrum> spectrum(createSpectrumFromPools(
          &s.left, &s.right, mode, 0, last, sound().fftSize, spectrumRate, WINDOW_GAUSS, 2.0, 0,
          1, 0.0, &error, nullptr, 1));
      if (!spectrum) state.SkipWithError(error.c_str());
      benchmark::DoNotOptimize(spectrum.get());
    }
  }
}

// The same frames through FFTW: window, real-to-complex FFT, bins kept.
void BM_FFTW_STFT(benchmark::State& state) {
  const Sound& s = sound();
  const int threads = static_cast<int>(state.range(0));
  const int n = s.fftSize;
  const int bins = n / 2 + 1;
  // Counts the frames that fit completely. Frame k starts at sample k * 441 and needs 4096
  // samples; k = 5990 ends at 2,645,685 and still fits, while 5991 would end at 2,646,126, past
  // the last sample. That makes 5991 frames.
  int frames = 0;
  while (roundToInt(frames * (1.0 / spectrumRate) * rate) + n - 1 < s.left.getSize()) ++frames;
  CDoubleVector window;
  window.resize(n, WINDOW_GAUSS, 2.0);

  // FFTW_MEASURE overwrites the arrays it plans with, so these two serve the planning alone. The
  // plan is made once, outside the timed loop and before any thread starts, since FFTW's planner
  // must not be run from several threads at once.
  double* planIn = fftw_alloc_real(n);
  fftw_complex* planOut = fftw_alloc_complex(bins);
  const fftw_plan plan = fftw_plan_dft_r2c_1d(n, planIn, planOut, FFTW_MEASURE);
  // One row of bins per frame, allocated ahead of the timing. The threads write to different rows
  // and so need no lock; the second channel overwrites the first.
  std::vector<CComplexVector> result(frames, CComplexVector(bins));

  auto work = [&](const CWavePool& pool, int first, int last) {
    // Buffers of the thread's own: one plan may be executed by several threads at once as long as
    // their arrays differ. fftw_alloc_* also gives them the alignment the plan was made for.
    double* in = fftw_alloc_real(n);
    fftw_complex* out = fftw_alloc_complex(bins);
    const float* x = pool.getData();
    for (int k = first; k <= last; ++k) {
      // The same rounding as in the frame count above, which is what keeps b + j inside the pool.
      const int b = roundToInt(k * (1.0 / spectrumRate) * rate);
      for (int j = 0; j < n; ++j) in[j] = x[b + j] * window.get(j);
      fftw_execute_dft_r2c(plan, in, out);
      // An fftw_complex is two doubles, so 2049 bins are copied as 32,784 plain bytes; the row's
      // elements must have that same layout.
      std::memcpy(static_cast<void*>(result[k].data()), out, sizeof(fftw_complex) * bins);
    }
    fftw_free(in);
    fftw_free(out);
  };
  for (auto _ : state) {
    for (const CWavePool* pool : {&s.left, &s.right}) {
      std::vector<int> starts, ends;
      // Splits the frames into areas whose ends are inclusive, as the loop in work expects.
      partitionAreas(0, frames - 1, threads, starts, ends);
      // Threads are started and joined anew for each channel, within the measured time and also
      // when one is asked for. The pool goes in by std::cref, because std::thread would otherwise
      // copy it. The join has to come before the next channel, which writes to the same rows.
      std::vector<std::thread> pool_;
      for (size_t i = 0; i < starts.size(); ++i)
        pool_.emplace_back(work, std::cref(*pool), starts[i], ends[i]);
      for (auto& t : pool_) t.join();
    }
    benchmark::DoNotOptimize(result.data());
  }
  fftw_destroy_plan(plan);
  fftw_free(planIn);
  fftw_free(planOut);
}

void BM_RealFrequencies(benchmark::State& state) {
  const Sound& s = sound();
  std::string error;
  // Made once outside the loop with the improved flag off; the loop then works out the offsets of
  // this one channel again and again.
  std::unique_ptr<CWaveSpectrum> spectrum(createSpectrumFromPools(
      &s.left, &s.right, 1, 0, s.left.getSize() - 1, s.fftSize, spectrumRate, WINDOW_GAUSS, 2.0, 0,
      0, 0.0, &error, nullptr, 0));
  for (auto _ : state) spectrum->calcAllFrqOffsets();
}

// Defined above the registrations because they read it during static initialisation, which runs
// from top to bottom within a source file.
const int allCores = std::max(1, getProcessorCount());

}  // namespace

// The second macro argument goes into the name, giving BM_Spectrum/improved/1/real_time; main()
// builds the same strings to find the times.
BENCHMARK_CAPTURE(BM_Spectrum, improved, 1)->Arg(1)->Arg(allCores)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_Spectrum, plain, 0)->Arg(1)->Arg(allCores)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FFTW_STFT)->Arg(1)->Arg(allCores)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SpectrumLength)->Arg(60)->Arg(300)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RealFrequencies)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  sound();  // made before the clock runs
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  const std::string all = std::to_string(allCores);
  fmt::print("\nSpectrum of 60 s stereo 44.1 kHz, both channels (FFT size {}):\n", sound().fftSize);
  // On a machine with one core both entries are "1", and the lines appear twice.
  for (const std::string& threads : {std::string("1"), all}) {
    const std::string suffix = "/" + threads + "/real_time";
    const double fftw = reporter.time("BM_FFTW_STFT" + suffix);
    for (const char* kind : {"improved", "plain"}) {
      const std::string name = std::string("BM_Spectrum/") + kind + suffix;
      const double ours = reporter.time(name);
      if (ours > 0 && fftw > 0)
        fmt::print("  {:>2} thread(s), {:8}: {:8.1f} ms, FFTW STFT {:7.1f} ms, ratio {:.2f}\n", threads,
                   kind, ours, fftw, ours / fftw);
    }
  }
  const double one = reporter.time("BM_Spectrum/improved/1/real_time");
  const double many = reporter.time("BM_Spectrum/improved/" + all + "/real_time");
  // With 200 ms on one worker and 50 ms on all cores this prints 4.00.
  if (one > 0 && many > 0)
    fmt::print("  speed-up on {} cores: {:.2f}\n", allCores, one / many);
  const double frq = reporter.time("BM_RealFrequencies/real_time");
  if (frq > 0) fmt::print("  real frequencies of one channel: {:.1f} ms\n", frq);

  fmt::print("\nGoals (medians with --benchmark_repetitions; wall clock, so a loaded machine\n"
             "shows in the all-core figures):\n");
  for (const std::string& threads : {std::string("1"), all}) {
    const std::string suffix = "/" + threads + "/real_time";
    for (const char* kind : {"improved", "plain"})
      printGoal(fmt::format("spectrum / FFTW STFT, {}, {} thread(s)", kind, threads),
                reporter.ratio(std::string("BM_Spectrum/") + kind + suffix, "BM_FFTW_STFT" + suffix),
                "<=", 3.0);
  }
  // Five times the sound should take about five times as long; the limit of 5.5 leaves a tenth for
  // growth beyond that.
  printGoal("spectrum of 300 s / 60 s, 1 thread", 
            reporter.ratio("BM_SpectrumLength/300/real_time", "BM_SpectrumLength/60/real_time"),
            "<=", 5.5);
  printLoad();
  benchmark::Shutdown();
  return 0;
}
