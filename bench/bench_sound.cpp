// The synthesiser's cost per block as a fraction of the block's duration on
// one core (it must stay well below 1 so that playback never starves), and
// the wave-pool player's mixing throughput.
#include "RatioReporter.h"
#include "audio/DurSoundSynth.h"
#include "audio/SpecCoding.h"
#include "audio/WavePoolPlayer.h"

#include <cmath>

namespace {

constexpr int kRate = 44100;
constexpr double kSynthRate = 100.0;  // blocks of 441 samples, 10 ms

// A spectrum on the grid of a 4096-point FFT (2049 points) and one sample in
// which every point sounds.
struct FullSample {
  explicit FullSample(int windowType) {
    spectrum.init(2, 2049);
    spectrum.setFFTFrqs(kRate, 4096);
    spectrum.setWaveSampleRate(kRate);
    spectrum.setFFT(1);
    spectrum.setWindow(windowType, 1.0);
    sample.setSize(2049);
    for (int f = 0; f < 2049; ++f) {
      sample[f].amplCode = encodeLevel(0.001 + 0.0004 * ((f * 37) % 11));
      sample[f].phaseCode = encodePhase(f * 0.7);
    }
  }
  CWaveSpectrum spectrum;
  CSpecSample sample;
};

// Phase correction as the callers use it: the keyboard's FFT mode with peak
// groups (mode 2, half-width 1), each bin alone otherwise (mode 1).
void runSynth(benchmark::State& state, bool fft, bool overtones, int windowType) {
  const FullSample full(windowType);
  std::vector<COTStructure> ot;
  if (overtones) {
    ot.resize(2049);  // copies of one structure: no default construction needed here
    for (COTStructure& s : ot)
      for (int k = 0; k < COTStructure::count; ++k) s[k] = 1.0 / (k + 1);
  }
  CDurSoundSynth synth;
  if (!synth.prepareForMeasure(&full.spectrum, kSynthRate, fft ? 2 : 1, fft ? 1 : 0, &full.sample,
                               ot, fft ? 1 : 0)) {
    state.SkipWithError(synth.getError().c_str());
    return;
  }
  for (auto _ : state) synth.makeBlockForMeasure();
  state.SetItemsProcessed(state.iterations() * synth.getBlockSize());
}

void BM_SynthAdditive(benchmark::State& s) { runSynth(s, false, false, WINDOW_GAUSS); }
void BM_SynthAdditiveOvertones(benchmark::State& s) { runSynth(s, false, true, WINDOW_GAUSS); }
void BM_SynthFFT(benchmark::State& s) { runSynth(s, true, false, WINDOW_GAUSS); }
void BM_SynthFFTRectangle(benchmark::State& s) { runSynth(s, true, false, WINDOW_RECTANGLE); }

// One block of a tenth of a second mixed from two pools and written into the
// ring, as the playing thread does it.
void runPlayer(benchmark::State& state, int stereo) {
  auto backend = std::make_shared<CCaptureSoundBackend>();
  CDirectSoundDevice device(backend);
  device.open();
  CWavePool left, right;
  for (CWavePool* p : {&left, &right}) {
    p->setSampleRate(kRate);
    p->setSize(10 * kRate);
  }
  for (int i = 0; i < 10 * kRate; ++i) {
    left[i] = static_cast<float>(std::sin(i * 0.01));
    right[i] = static_cast<float>(std::cos(i * 0.013));
  }
  CWavePoolPlayer player;
  if (!player.prepareForMeasure(&device, stereo, &left, &right)) {
    state.SkipWithError(player.getError().c_str());
    return;
  }
  for (auto _ : state) player.writeBlockForMeasure();
  state.SetItemsProcessed(state.iterations() * player.getBlockSize());
}

void BM_PlayerMixMono(benchmark::State& s) { runPlayer(s, 0); }
void BM_PlayerMixStereo(benchmark::State& s) { runPlayer(s, 1); }

}  // namespace

BENCHMARK(BM_SynthAdditive)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SynthAdditiveOvertones)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SynthFFT)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SynthFFTRectangle)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PlayerMixMono)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PlayerMixStereo)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  const double blockMicroseconds = 1e6 / kSynthRate;
  fmt::print(
      "\nSynthesiser: time of one block / its duration ({:.0f} us), one core; must stay "
      "well below 1\n",
      blockMicroseconds);
  for (const char* name :
       {"BM_SynthAdditive", "BM_SynthAdditiveOvertones", "BM_SynthFFT", "BM_SynthFFTRectangle"}) {
    const double t = reporter.time(name);
    if (t > 0) fmt::print("  {:28s} {:.4f}\n", name, t / blockMicroseconds);
  }
  fmt::print("Player: seconds of sound mixed per second\n");
  for (const char* name : {"BM_PlayerMixMono", "BM_PlayerMixStereo"}) {
    const double t = reporter.time(name);
    if (t > 0) fmt::print("  {:28s} {:.0f}\n", name, 0.1e6 / t);
  }
  benchmark::Shutdown();
  return 0;
}
