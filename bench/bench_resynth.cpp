// Resynthesis of 60 s of stereo piano (rendered by fluidsynth, 44.1 kHz) by
// inverse FFT against creating its spectra, both on all cores; the additive
// resynthesis against the plain sum of sines, in output samples per second;
// and the round-trip quality (wave, spectrum, phase correction, wave) of
// the three test signals in each correction mode.
#include <cmath>
#include <filesystem>
#include <memory>

#include "BenchCommon.h"
#include "RatioReporter.h"
#include "audio/CreatePoolFromSamples_iFFT.h"
#include "audio/SpectrumCreation.h"
#include "audio/WavePool.h"
#include "audio/WaveSpectrum.h"
#include "audio/tests/ResynthesisSignals.h"
#include "framework/FastMath.h"
#include "framework/FileHelpers.h"

namespace {

// Compares ways back from a spectrum to a wave. Piece loads the rendered piano and keeps one
// spectrum per channel with its real frequencies; piece() builds it once, and the benchmarks share
// it. The inverse FFT is set against spectrum creation, the fast additive method against a plain
// sum of sines. After the runs main() looks up the times by benchmark name, prints ratios and
// rates, and then has the round-trip quality worked out, which is not timed.
const int allCores = std::max(1, getProcessorCount());

struct Piece {
  std::unique_ptr<CWavePool> left, right;
  std::unique_ptr<CWaveSpectrum> spectra[2];
  std::string error;
  // Stops at the first failure and leaves the remaining spectra null. ok() tells the benchmarks
  // so, and they skip with the text in error.
  Piece() {
    const std::string& wav = renderedPianoPiece(error);
    if (wav.empty() || !loadSoundFile(wav, left, right, error)) return;
    if (!right) {
      error = "the piece is not stereo";
      return;
    }
    for (int c = 0; c < 2; ++c) {
      spectra[c] = create(c + 1, 0);
      if (!spectra[c]) return;
      // Fills in the frequency offsets of the points; BM_AdditivePlain adds them to the grid
      // frequencies.
      spectra[c]->calcAllFrqOffsets();
    }
  }
  // Needs both pools loaded, as it reads the left one's size and rate. At 44.1 kHz a tenth of a
  // second is 4410 samples, for which the nearest FFT size is 4096, giving 4096 / 2 + 1 = 2049
  // points. The caller owns the result, which is null on failure.
  std::unique_ptr<CWaveSpectrum> create(int mode, int threads) {
    return std::unique_ptr<CWaveSpectrum>(createSpectrumFromPools(
        left.get(), right.get(), mode, 0, left->getSize() - 1,
        getNearestFFTSize(0.1, left->getSampleRate()), 100.0, WINDOW_GAUSS, 2.0, 0, 1, 0.0,
        &error, nullptr, threads));
  }
  bool ok() const { return spectra[0] && spectra[1]; }
};

Piece& piece() {
  static Piece p;
  return p;
}

void BM_Spectrum(benchmark::State& state) {
  Piece& p = piece();
  if (!p.ok()) return state.SkipWithError(p.error.c_str());
  // One iteration makes the spectra of both channels, just as one iteration of BM_ResynthIFFT
  // turns both back, so the two times can be divided directly.
  for (auto _ : state)
    for (int mode : {1, 2}) benchmark::DoNotOptimize(p.create(mode, static_cast<int>(state.range(0))));
}

void BM_ResynthIFFT(benchmark::State& state) {
  Piece& p = piece();
  if (!p.ok()) return state.SkipWithError(p.error.c_str());
  for (auto _ : state) {
    for (auto& spec : p.spectra) {
      std::string error;
      auto pool = createPoolFromSpectrumIFFT(spec.get(), 0, spec->getSampleCount() - 1, error,
                                             nullptr, static_cast<int>(state.range(0)));
      benchmark::DoNotOptimize(pool.get());
    }
  }
}

// One second (100 spectrum samples of 2049 points) of the left channel.
constexpr int additiveSamples = 100;

void BM_AdditiveFast(benchmark::State& state) {
  Piece& p = piece();
  if (!p.ok()) return state.SkipWithError(p.error.c_str());
  const CWaveSpectrum& spec = *p.spectra[0];
  long long produced = 0;
  for (auto _ : state) {
    std::string error;
    // Starts at spectrum sample 1000, ten seconds into the piece, where the plain version starts
    // too. The last index is inclusive: 1000 to 1099 are 100 samples.
    auto pool = createPoolFromSpectrum(&spec, 1000, 1000 + additiveSamples - 1, error, nullptr,
                                       static_cast<int>(state.range(0)));
    produced += pool->getSize();
  }
  state.counters["samples_per_s"] = benchmark::Counter(static_cast<double>(produced),
                                                       benchmark::Counter::kIsRate);
}

// The plain formula: every point's sine added sample by sample.
void BM_AdditivePlain(benchmark::State& state) {
  Piece& p = piece();
  if (!p.ok()) return state.SkipWithError(p.error.c_str());
  const CWaveSpectrum& spec = *p.spectra[0];
  // 441 is 44100 / 100, the output samples for one spectrum sample. Two segments are enough here,
  // as they already take 2 * 441 * 2049, about 1.8 million sine values a pass. main() repeats both
  // numbers in its rate, so change them together.
  const int segment = 441, samples = 2;
  CWavePool pool;
  pool.setSampleRate(spec.getWaveSampleRate());
  long long produced = 0;
  for (auto _ : state) {
    pool.setSize(0);
    pool.setSize(segment * samples);
    for (int k = 0; k < samples; ++k) {
      // Segment k covers the output samples from k * 441 to k * 441 + 440, both included. The
      // stored codes serve as indexes into the decoding tables: the offset is added to the point's
      // grid frequency, and level and phase are looked up likewise.
      const CSpecSample& s = spec.getSample(1000 + k);
      for (int f = 0; f < spec.getFrqCount(); ++f)
        pool.addSignalInRange(k * segment, (k + 1) * segment - 1, waveSine,
                              spec.getFrq(f) + rangeValues16[1][s[f].frqOffsetCode],
                              levelValues[s[f].amplCode], rangeValues8[1][s[f].phaseCode], 0, 1.0,
                              0, 0, 1.0, 0);
    }
    produced += pool.getSize();
    benchmark::DoNotOptimize(pool.getData());
  }
  state.counters["samples_per_s"] = benchmark::Counter(static_cast<double>(produced),
                                                       benchmark::Counter::kIsRate);
}

void printQuality() {
  using namespace resynth_signals;
  const std::string folder = (std::filesystem::temp_directory_path() / "qs_bench_piano").string();
  struct Signal {
    const char* name;
    std::unique_ptr<CWavePool> pool;
  };
  Signal signals[] = {{"steady tone", steadyTone()}, {"chord", chord()},
                      {"piano passage", pianoPassage(folder)}};
  fmt::print("\nRound trip wave -> spectrum -> phase correction -> inverse FFT, SNR in dB:\n");
  fmt::print("  {:14} {:>8} {:>8} {:>8}\n", "signal", "mode 0", "mode 1", "mode 2");
  for (const Signal& s : signals) {
    // The piano passage can be absent, when its renderer or sound font is not installed; the other
    // signals are still reported.
    if (!s.pool) {
      fmt::print("  {:14} (fluidsynth or its sound font missing)\n", s.name);
      continue;
    }
    fmt::print("  {:14}", s.name);
    for (int mode : {0, 1, 2}) fmt::print(" {:8.2f}", roundTripSnr(*s.pool, mode));
    fmt::print("\n");
  }
}

}  // namespace

// The argument and UseRealTime() become part of the name, as in BM_Spectrum/8/real_time. main()
// looks the times up by these names, so a change here must be made there as well.
BENCHMARK(BM_Spectrum)->Arg(allCores)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ResynthIFFT)->Arg(1)->Arg(allCores)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_AdditiveFast)->Arg(1)->Arg(allCores)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_AdditivePlain)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  piece();  // rendered and analysed before the clock runs
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  const std::string all = std::to_string(allCores);
  const double spectrum = reporter.time("BM_Spectrum/" + all + "/real_time");
  const double resynth = reporter.time("BM_ResynthIFFT/" + all + "/real_time");
  // A run that was filtered out has no time to divide by, so a line is printed just when both its
  // times are positive.
  if (spectrum > 0 && resynth > 0)
    fmt::print("\n60 s stereo on {} cores: spectra {:.1f} ms, inverse-FFT resynthesis {:.1f} ms, "
               "ratio {:.2f} (target at most 2)\n",
               allCores, spectrum, resynth, resynth / spectrum);
  const double fast = reporter.time("BM_AdditiveFast/1/real_time");
  const double fastAll = reporter.time("BM_AdditiveFast/" + all + "/real_time");
  const double plain = reporter.time("BM_AdditivePlain/real_time");
  if (fast > 0 && plain > 0) {
    // Per output sample: the fast run makes 100 segments, the plain one 2.
    const double fastRate = additiveSamples * 441 / (fast * 1e-3);
    const double plainRate = 2 * 441 / (plain * 1e-3);
    fmt::print("Additive resynthesis (2049 sines a sample): {:.0f} samples/s on one core, "
               "{:.0f} on {}, plain formula {:.0f} samples/s; speed-up on one core {:.0f}x\n",
               fastRate, fastAll > 0 ? additiveSamples * 441 / (fastAll * 1e-3) : 0.0, allCores,
               plainRate, fastRate / plainRate);
  }
  printQuality();
  benchmark::Shutdown();
  return 0;
}
