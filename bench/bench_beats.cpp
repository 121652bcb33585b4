// Bar-line tracking over 30 000 spectrum samples (five minutes at 100 a
// second) with bars of 80 samples, as the automatic bar lines run it; beside
// it the same music with bars of 240 samples, which the tracker coarsens to
// bars of 80.
#include "analysis/BeatList.h"
#include "analysis/BeatRecog.h"
#include "analysis/model/TimeSignature.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

namespace {

constexpr int kSamples = 30000;

// Bar lines drifting slowly around `bar`, beats between, some noise.
std::vector<double> onsets(int bar) {
  std::vector<double> o(kSamples);
  for (int i = 0; i < kSamples; ++i) o[i] = 0.05 * ((i * 7919) % 101) / 100.0;
  double s = 0;
  while (s < kSamples) {
    const double len = bar * (1 + 0.04 * std::sin(s / 3000.0));
    for (int k = 0; k < 4; ++k) {
      const int x = static_cast<int>(s + k * len / 4);
      if (x < kSamples) o[x] += k == 0 ? 1.0 : 0.6;
    }
    s += len;
  }
  return o;
}

void BM_TrackBarLines(benchmark::State& state) {
  const int bar = static_cast<int>(state.range(0));
  const std::vector<double> o = onsets(bar);
  CBeatTrackParam p;
  CBeatRecog recog;
  std::vector<int> lines;
  for (auto _ : state) {
    CBeatList::calcBeatTrack(recog, 0, bar, kSamples - 1, p, o, 80, lines);
    benchmark::DoNotOptimize(lines.data());
  }
  state.counters["barLines"] = static_cast<double>(lines.size());
  state.SetItemsProcessed(state.iterations() * kSamples);
}
BENCHMARK(BM_TrackBarLines)->Arg(80)->Arg(240)->Unit(benchmark::kMillisecond);

// The whole beat list: three fixed bar lines, tracking between and around.
void BM_CalcBeats(benchmark::State& state) {
  const std::vector<double> o = onsets(80);
  const CTimeSignature ts{4, 4};
  const std::vector<CFixedBarLine> lines{{0, 0, 0}, {80, 0, 0}, {15000, 0, 0}};
  CBeatList list;
  for (auto _ : state) {
    list.calcBeats(kSamples, ts, lines, o, 1.1, &CBeatRecog::distFunc1, 1.1, 1.5, 80);
    benchmark::DoNotOptimize(list.beats.data());
  }
  state.counters["beats"] = list.getNumBeats();
}
BENCHMARK(BM_CalcBeats)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
