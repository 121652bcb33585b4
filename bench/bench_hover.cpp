// Microseconds per hover pass of the spectrum view's tone view (boxes, tones,
// bar lines and the status text) over 50 boxes and 24 tones sounding at every
// sample; a pass runs at every mouse move, so it must stay far below a
// millisecond.
#include "audio/WaveSpectrum.h"
#include "documents/SpecBox.h"
#include "documents/SpektrumDok.h"
#include "recognition/ToneTable.h"
#include "views/spectrum/model/MouseHover.h"
#include "views/spectrum/model/SpectrumViewModel.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <random>

namespace {

// Times the work of one mouse move in the tone view. Project fills a document with boxes,
// staggered notes and bar lines and hangs a view model on it; BM_HoverPass then moves a pointer
// over that model and runs the hit tests one after the other. The tone and bar line found are
// stored in the model before the status text is made from that same model.
constexpr int kSamples = 6000;

struct Host : CSpectrumViewHost {
  int clientWidth() const override { return 1900; }
  int clientHeight() const override { return 1000; }
};

struct Project {
  CSpektrumDok doc;
  CSpectrumViewModel model;
  Host host;

  Project() {
    for (auto& spec : doc.m_pSpectrum) {
      spec->setFFTFrqs(22050, 1024);
      spec->init(kSamples, 513);
      spec->setSampleRate(100.0);
    }
    doc.m_nNumChan = 2;
    doc.toneTable()->setNumSamples(kSamples);
    doc.m_voices.assign(3, {});
    for (auto& v : doc.m_voices) {
      v.name = "Stimme";
      v.displayMode = 2;
    }
    model.setDocument(&doc);
    model.resetState();
    model.setHost(&host);
    model.m_viewMode = 1;
    model.m_samplesPerPixel = 2;
    std::mt19937 random(7);
    // The list is picked by m_editProfile, so it is filled after resetState(). A box begins at
    // 5599 at the latest and ends at 5599 + 50 + 299 = 5948 at most, which keeps it inside the
    // 6000 samples.
    auto& boxes = doc.m_toneBoxes[size_t(model.m_editProfile)];
    for (int i = 0; i < 50; ++i) {
      CSpecBoxHandle h;
      h.first = static_cast<int>(random() % (kSamples - 400));
      h.end = h.first + 50 + static_cast<int>(random() % 300);
      h.low = static_cast<int>(random() % 700);
      h.high = h.low + 20 + static_cast<int>(random() % 150);
      const int kind = i % 4;
      h.box = std::unique_ptr<CSpecBox>(createToneViewBox(kind));
      boxes[size_t(kind)].push_back(std::move(h));
    }
    // 24 voices of notes 40 samples long, staggered, with wave lines.
    const int k = model.m_editProfile;
    // Lane 5 has notes at 5, 45, 85 and so on, so the lanes change notes at different samples. A
    // note that would pass the last sample is left out.
    for (int lane = 0; lane < 24; ++lane)
      for (int s0 = lane % 40; s0 + 40 <= kSamples; s0 += 40) {
        CToneNote* note = doc.toneTable()->addNote();
        note->midiPitch = static_cast<uint8_t>(40 + lane * 2);
        note->voice = static_cast<uint8_t>(lane % 3);
        note->hasWave[k] = 1;
        std::vector<CTableTone> cells(40);
        for (CTableTone& c : cells) {
          c.note = note;
          c.levelCodes[k][0] = c.levelCodes[k][1] = 200;
        }
        int c0 = -1;
        doc.toneTable()->insertTone(cells, s0, &c0);
      }
    doc.m_fixedBarLines.push_back({0, 0, 0});
    for (int s = 200; s < kSamples; s += 200) doc.m_fixedBarLines.push_back({s, 0, 0});
  }
};

void BM_HoverPass(benchmark::State& state) {
  // Static, because the library may call the function several times while it looks for an
  // iteration count; the project is built once.
  static Project p;
  int x = 0;
  for (auto _ : state) {
    // 37 and 1900 share no factor, so x meets all 1900 columns before it repeats; y follows it
    // between 100 and 799.
    x = (x + 37) % 1900;
    const int y = 100 + x % 700;
    const CMousePos pos = p.model.mousePosAt(x, y, 200, 0, false, false, false);
    const CBoxHit box = hitTestBoxes(p.model, x, y, 200, 0);
    const CToneHit tone = hitTestTones(p.model, pos, 0);
    p.model.m_toneHit = tone.code;
    if (tone.code) p.model.m_hoverTone = tone.tone;
    p.model.m_barLineHit = hitTestBarLine(p.model, x, y, 200, 0, 1899, 879);
    benchmark::DoNotOptimize(box);
    benchmark::DoNotOptimize(hoverStatusText(p.model, pos));
  }
}
BENCHMARK(BM_HoverPass)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
