// Milliseconds per full repaint of a 1920 x 1080 spectrum view, beside a
// plain table lookup per pixel of the same size (what the pixels alone must
// cost). A repaint should stay within 16 ms on one core.
#include "RatioReporter.h"

#include "audio/WaveSpectrum.h"
#include "documents/SpektrumDok.h"
#include "recognition/ToneCarpet.h"
#include "recognition/ToneTable.h"
#include "views/spectrum/draw/SpectrumBuffer.h"
#include "views/spectrum/model/SpectrumViewModel.h"

#include <QGuiApplication>
#include <QImage>

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <cstdlib>
#include <memory>
#include <random>

namespace {

constexpr int kWidth = 1920, kHeight = 1080;
// Four view widths, 7680 samples. The plain lookup starts at sample 100 and reads one per column,
// so it ends at 2019, well inside the data.
constexpr int kSamples = 4 * kWidth;

class Host : public CSpectrumViewHost {
 public:
  int clientWidth() const override { return kWidth; }
  int clientHeight() const override { return kHeight; }
};

// Random level codes (fixed seed) in every point of both channels.
struct Project {
  CSpektrumDok doc;
  Host host;
  CSpectrumViewModel model;
  QImage image{kWidth, kHeight, QImage::Format_RGB32};

  Project() {
    std::mt19937 random(7);
    for (auto& spec : doc.m_pSpectrum) {
      // A real transform of n points has n / 2 + 1 bins: 2158 gives 1080, the point count passed
      // to init, so there is one point per pixel row.
      spec->setFFTFrqs(22050, 2 * kHeight - 2);
      spec->init(kSamples, kHeight);
      spec->setSampleRate(100.0);
      for (int s = 0; s < kSamples; ++s) {
        CSpecSample& sample = spec->getSample(s);
        // The modulus keeps the codes within 0 to 254. One generator runs on through the channels,
        // so they get different data, the same on each start.
        for (int f = 0; f < kHeight; ++f) sample[f].amplCode = static_cast<uint8_t>(random() % 255);
      }
    }
    doc.toneTable()->setNumSamples(kSamples);
    doc.m_pToneCarpet->setNumChan(2);
    doc.m_pToneCarpet->setNumSamples(kSamples);
    doc.m_voices.assign(14, {});
    model.setDocument(&doc);
    model.setHost(&host);
    model.resetState();
    model.m_timeGrid = {true, true, false, false};
  }
};

// Every profile there, alternating passes, handed over a column at a time
// as the view's cache does.
class ReadyCache : public CStereoProfileSource {
 public:
  // Three points give the codes 0, 254, 0. Code 254 stands where getProfileValue returns 1.0 and 0
  // where it returns 0.0, so the two must be changed together.
  explicit ReadyCache(int points) {
    for (int i = 0; i < points; ++i) m_codes.push_back(i & 1 ? 254 : 0);
  }
  bool hasProfile(int) override { return true; }
  void doCalc(int, int, int) override {}
  void abortCalc() override {}
  double getProfileValue(int, int point) override { return point & 1 ? 1.0 : 0.0; }
  const std::vector<uint8_t>* getProfileCodes(int) override { return &m_codes; }

 private:
  std::vector<uint8_t> m_codes;
};

// Built on the first call, ahead of that benchmark's timed loop, and then shared. Settings made by
// one run stay for the next, so each run must set what it depends on.
Project& project() {
  static Project p;
  return p;
}

// Arg: 0 mono, 1 stereo (both channels), 2 stereo filter.
void BM_FrequencyView(benchmark::State& state) {
  Project& p = project();
  const int mode = static_cast<int>(state.range(0));
  p.doc.m_nNumChan = mode == 0 ? 1 : 2;
  // Modes 0, 1 and 2 give channel count and display 1/0, 2/0 and 2/4.
  p.model.m_channelDisplay = mode == 2 ? 4 : 0;
  ReadyCache cache(p.doc.m_pSpectrum[0]->getFrqCount());
  for (auto _ : state) {
    p.image.fill(Qt::white);
    CDC dc(&p.image);
    CSpectrumDrawContext c(dc, p.image, p.model, p.doc);
    setDrawGeometry(c, 100, 0, kWidth, kHeight);
    c.stereoCache = &cache;
    drawSpectrumBuffer(c);
    benchmark::DoNotOptimize(p.image.bits());
  }
}

// The floor: one lookup per pixel into the same image.
void BM_PlainLookup(benchmark::State& state) {
  Project& p = project();
  const auto& ramp = p.model.m_ampRamps[0];
  const CWaveSpectrum& spec = *p.doc.m_pSpectrum[0];
  for (auto _ : state) {
    // Row 0 takes point 1079 and row 1079 point 0, so the lowest point is at the bottom. Each
    // pixel is overwritten, so no fill is needed first.
    for (int x = 0; x < kWidth; ++x) {
      const CSpecSample& s = spec.getSample(x + 100);
      for (int y = 0; y < kHeight; ++y)
        reinterpret_cast<uint32_t*>(p.image.scanLine(y))[x] = ramp[s[kHeight - 1 - y].amplCode];
    }
    benchmark::DoNotOptimize(p.image.bits());
  }
}

}  // namespace

int main(int argc, char** argv) {
  // Qt picks its platform plugin when the application object is built, so this must come first.
  // Offscreen needs no display, and a value already set in the environment is kept.
  if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QGuiApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  // Indexed by mode, so the order must match the argument of BM_FrequencyView.
  const char* names[] = {"mono", "stereo", "stereo filter"};
  for (int mode = 0; mode < 3; ++mode)
    benchmark::RegisterBenchmark("BM_FrequencyView", BM_FrequencyView)->Arg(mode)->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("BM_PlainLookup", BM_PlainLookup)->Unit(benchmark::kMillisecond);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  fmt::print("\nFull repaint of a {} x {} frequency view (target: at most 16 ms)\n", kWidth, kHeight);
  for (int mode = 0; mode < 3; ++mode) {
    const std::string name = fmt::format("BM_FrequencyView/{}", mode);
    fmt::print("  {}: {:.1f} ms, {:.2f} x a plain lookup per pixel\n", names[mode], reporter.time(name),
               reporter.ratio(name, "BM_PlainLookup"));
  }
  benchmark::Shutdown();
  return 0;
}
