// A repaint of the wave view over a 10-minute stereo pool at 44.1 kHz, at 1
// and at 1000 samples per column, beside a plain min/max scan of the same
// samples (the least any drawing of those columns has to read).
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include <QGuiApplication>
#include <QImage>

#include <benchmark/benchmark.h>

#include "framework/ui/GdiTools.h"
#include "views/wave/draw/WaveDraw.h"

namespace {

constexpr int kRate = 44100;
constexpr int kSamples = kRate * 600;
constexpr int kWidth = 1600, kHeight = 400;

// Both channels are built together on the first call and kept until exit, 26,460,000 floats each,
// so later calls only return a reference.
const std::vector<float>& channel(int c) {
  static const std::vector<float> data[2] = {[] {
                                               std::vector<float> v(kSamples);
                                               // 0.0627 radians a sample is about 440 Hz at 44.1
                                               // kHz, a period of some 100 samples: a column of
                                               // 1000 samples holds about ten periods.
                                               for (int i = 0; i < kSamples; ++i)
                                                 v[i] = 0.5f * static_cast<float>(std::sin(i * 0.0627));
                                               return v;
                                             }(),
                                             [] {
                                               std::vector<float> v(kSamples);
                                               for (int i = 0; i < kSamples; ++i)
                                                 v[i] = 0.3f * static_cast<float>(std::sin(i * 0.0411));
                                               return v;
                                             }()};
  return data[c];
}

// The middle of the pool, as a user scrolled there.
void repaint(benchmark::State& state) {
  const int spp = static_cast<int>(state.range(0));
  CWaveViewModel m;
  m.m_samplesPerPixel = spp;
  m.m_grid1s = 1;
  CWaveDrawData d;
  // Fetched before the timed loop, so building the pool is not counted here.
  d.channel[0] = channel(0).data();
  d.channel[1] = channel(1).data();
  d.numChannels = 2;
  d.n = kSamples;
  d.secondsPerSample = 1.0 / kRate;
  const CWaveViewport vp{m.getColumnCount(kSamples) / 2, kWidth, kHeight};
  QImage image(kWidth, kHeight, QImage::Format_RGB32);
  for (auto _ : state) {
    // The image is reused, so each pass clears the previous picture; the fill is part of the
    // measured time.
    image.fill(Qt::white);
    CDC dc(&image);
    drawWaveView(dc, m, d, vp);
  }
}

void scan(benchmark::State& state) {
  const int spp = static_cast<int>(state.range(0));
  // Dividing first puts the start on a column boundary: at 1000 samples per column, 26460 / 2 *
  // 1000 = 13,230,000.
  const long first = static_cast<long>((kSamples / spp) / 2) * spp;
  for (auto _ : state) {
    float lo = 0, hi = 0;
    for (int c = 0; c < 2; ++c) {
      const float* p = channel(c).data();
      const long last = std::min<long>(kSamples, first + static_cast<long>(kWidth) * spp);
      for (long i = first; i < last; ++i) {
        lo = std::min(lo, p[i]);
        hi = std::max(hi, p[i]);
      }
    }
    // Without a use of the results the compiler could drop the whole scan.
    benchmark::DoNotOptimize(lo);
    benchmark::DoNotOptimize(hi);
  }
}

// Each Arg reaches the function as state.range(0), the samples per column.
BENCHMARK(repaint)->Arg(1)->Arg(1000)->Unit(benchmark::kMillisecond);
BENCHMARK(scan)->Arg(1)->Arg(1000)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  // Must come before QGuiApplication, which picks its platform plugin on construction; a value
  // already set by the caller wins.
  if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QGuiApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
