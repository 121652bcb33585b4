// Milliseconds per full repaint of a 1920 x 1080 tone view over the keyboard
// and over the staves, each without overlay, with the tone carpet and with a
// profile; and a repaint after a scroll of a tenth of the width, which the
// carpet image cache serves in part (at most a third of a full repaint).
#include "RatioReporter.h"

#include "audio/WaveSpectrum.h"
#include "documents/SpektrumDok.h"
#include "framework/FastMath.h"
#include "recognition/ToneCarpet.h"
#include "recognition/ToneTable.h"
#include "views/spectrum/draw/ToneView.h"
#include "views/spectrum/model/SpectrumViewModel.h"

#include <QGuiApplication>
#include <QImage>

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <random>

namespace {

constexpr int kWidth = 1920, kHeight = 1080;
constexpr int kSamples = 4 * kWidth;

class Host : public CSpectrumViewHost {
 public:
  int clientWidth() const override { return kWidth; }
  int clientHeight() const override { return kHeight; }
};

// A carpet of 40 cells per sample (fixed seed) over a stereo spectrum.
struct Project {
  CSpektrumDok doc;
  Host host;
  CSpectrumViewModel model;
  QImage image{kWidth, kHeight, QImage::Format_RGB32};

  Project() {
    for (auto& spec : doc.m_pSpectrum) {
      spec->setFFTFrqs(22050, 1024);
      spec->init(kSamples, 513);
      spec->setSampleRate(100.0);
    }
    doc.toneTable()->setNumSamples(kSamples);
    doc.toneTable()->setNumChan(2);
    doc.m_pToneCarpet->setNumChan(2);
    doc.m_pToneCarpet->setNumSamples(kSamples);
    std::mt19937 random(11);
    for (int s = 0; s < kSamples; ++s) {
      auto& cells = doc.m_pToneCarpet->getSample(s).getCells();
      int step = static_cast<int>(random() % 20);
      for (int i = 0; i < 40 && step < 880; ++i, step += 1 + static_cast<int>(random() % 40)) {
        CToneCarpetCell cell;
        cell.pitchIndex = static_cast<int16_t>(step);
        cell.level[0] = cell.level[1] = static_cast<uint8_t>(128 + random() % 120);
        cells.push_back(cell);
      }
    }
    doc.m_voices.assign(14, {});
    model.setDocument(&doc);
    model.setHost(&host);
    model.resetState();
    model.m_viewMode = 1;
    model.m_toneViewBg[1] = 0;
    model.buildVoiceColorRamps();
    model.initToneRecog();
  }
};

Project& project() {
  static Project p;
  return p;
}

// Every profile there.
class ReadyProfiles : public CToneProfileSource {
 public:
  std::vector<uint8_t> profile = [] {
    std::vector<uint8_t> v(880);
    for (size_t i = 0; i < v.size(); ++i) v[i] = static_cast<uint8_t>(127 + (i * 37) % 128);
    return v;
  }();
  bool hasProfile(int) override { return true; }
  void doCalc(int, int, int) override {}
  void abortCalc() override {}
  const std::vector<uint8_t>* getProfilePtr(int) override { return &profile; }
};

void repaint(Project& p, int sx, int sy, CToneProfileSource* profiles, std::array<CToneImageCache, 2>* caches) {
  // The view fills its buffer first only where the tone view leaves pixels.
  if (!p.model.keyboardCoversClient(sx, sy, kWidth, kHeight)) p.image.fill(Qt::white);
  CDC dc(&p.image);
  CSpectrumDrawContext c(dc, p.image, p.model, p.doc);
  setDrawGeometry(c, sx, sy, kWidth, kHeight);
  c.toneCache = profiles;
  c.toneImageCaches = caches;
  drawToneView(c);
  benchmark::DoNotOptimize(p.image.bits());
}

// Arg 0: background (0 keyboard, 1 staves); arg 1: overlay (0 none, 1
// carpet, 2 profile).
void BM_ToneView(benchmark::State& state) {
  Project& p = project();
  p.model.m_toneBackground = static_cast<int>(state.range(0));
  p.model.m_toneViewBg[0] = static_cast<int>(state.range(1));
  p.model.m_keyHeightKeyboard = 14;
  p.model.m_keyHeightStaff = 14;
  p.model.calcStaffLayout();
  ReadyProfiles profiles;
  const int sy = std::max(0, 88 * p.model.getToneKeyHeight() - kHeight) / 2;
  for (auto _ : state) repaint(p, 100, sy, &profiles, nullptr);
}

// The carpet over the keyboard, scrolled by a tenth of the width at a time
// from sample 100 on.
struct ScrollRun {
  static constexpr int kStep = kWidth / 10;
  Project& p = project();
  std::array<CToneImageCache, 2> caches;
  int sx = 100;
  int sy = 0;

  ScrollRun() {
    p.model.m_toneBackground = 0;
    p.model.m_toneViewBg[0] = 1;
    p.model.m_keyHeightKeyboard = 14;
    sy = std::max(0, 88 * p.model.getToneKeyHeight() - kHeight) / 2;
  }
  // Back to the start before the data ends; that jump is no 10 % scroll.
  void restartAtEnd() {
    if (sx + kStep > kSamples - kWidth) sx = 100;
  }
  void full() { repaint(p, sx, sy, nullptr, nullptr); }
  // Draws the view where it stands, filling the cache.
  void prime() { repaint(p, sx, sy, nullptr, &caches); }
  // The repaint after the next scroll, the rest from the cache.
  void scroll() {
    sx += kStep;
    repaint(p, sx, sy, nullptr, &caches);
  }
};

void BM_ToneViewScrolled(benchmark::State& state) {
  ScrollRun run;
  for (auto _ : state) {
    state.PauseTiming();
    run.restartAtEnd();
    run.prime();
    state.ResumeTiming();
    run.scroll();
  }
}

// The same scroll against a full repaint, taken in turns so that both see
// the same machine: on a shared machine the two separate benchmarks above
// can run minutes apart under different loads. Reports the ratio.
void BM_ToneViewScrollRatio(benchmark::State& state) {
  ScrollRun run;
  double full = 0.0, scrolled = 0.0;
  using Clock = std::chrono::steady_clock;
  for (auto _ : state) {
    run.restartAtEnd();
    const auto t0 = Clock::now();
    run.full();
    const auto t1 = Clock::now();
    run.prime();
    const auto t2 = Clock::now();
    run.scroll();
    const auto t3 = Clock::now();
    full += std::chrono::duration<double>(t1 - t0).count();
    scrolled += std::chrono::duration<double>(t3 - t2).count();
  }
  state.counters["ratio"] = full > 0.0 ? scrolled / full : -1.0;
}

}  // namespace

int main(int argc, char** argv) {
  if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QGuiApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  for (int bg = 0; bg < 2; ++bg)
    for (int overlay = 0; overlay < 3; ++overlay) {
      if (bg == 1 && overlay == 2) continue;  // the staves show no profile
      benchmark::RegisterBenchmark("BM_ToneView", BM_ToneView)->Args({bg, overlay})->Unit(benchmark::kMillisecond);
    }
  benchmark::RegisterBenchmark("BM_ToneViewScrolled", BM_ToneViewScrolled)->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("BM_ToneViewScrollRatio", BM_ToneViewScrollRatio)->Unit(benchmark::kMillisecond);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  fmt::print("\nFull repaint of a {} x {} tone view (target: at most 16 ms)\n", kWidth, kHeight);
  const char* backgrounds[] = {"keyboard", "staves"};
  const char* overlays[] = {"no overlay", "carpet", "profile"};
  for (int bg = 0; bg < 2; ++bg)
    for (int overlay = 0; overlay < 3; ++overlay) {
      if (bg == 1 && overlay == 2) continue;
      const std::string name = fmt::format("BM_ToneView/{}/{}", bg, overlay);
      fmt::print("  {}, {}: {:.1f} ms\n", backgrounds[bg], overlays[overlay], reporter.time(name));
    }
  fmt::print("  keyboard, carpet, after a 10 % scroll: {:.2f} ms, {:.2f} x the full repaint (target: at most 0.33)\n",
             reporter.time("BM_ToneViewScrolled"), reporter.counter("BM_ToneViewScrollRatio", "ratio"));
  benchmark::Shutdown();
  return 0;
}
