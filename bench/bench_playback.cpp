// One play tick of the spectrum view with 0, 10 and 50 volume boxes and 10
// and 50 sounding tones in each sound mode (MIDI also quantised), against
// the 10 ms timer period: the tick must stay below a quarter of it on one
// core. And the wave pool from a spectrum, in output samples per second.
#include <algorithm>
#include <random>

#include <benchmark/benchmark.h>

#include "audio/MidiOutDevice.h"
#include "documents/SpecBox.h"
#include "framework/FastMath.h"
#include "documents/SpektrumDok.h"
#include "recognition/ToneCarpet.h"
#include "recognition/ToneTable.h"
#include "views/spectrum/model/Playback.h"
#include "views/spectrum/model/PoolFromSpectrum.h"
#include "views/spectrum/model/SpectrumViewModel.h"

namespace {

// Measures a play tick and the making of a wave pool on a synthetic document. Project fills the
// spectra with random codes and adds beats, chains of notes and volume boxes; BenchIo stands in
// for clock, synthesiser, timer and window. No timer fires here: the loop moves BenchIo's clock on
// and calls the tick itself, so time and play cursor advance in step with the iterations. The pool
// benchmark uses the same Project without notes.
constexpr int kFft = 4096;
constexpr int kFrqs = kFft / 2 + 1;
constexpr int kSamples = 3000;  // 30 s at 100 samples a second

// Sound and MIDI stand still: what is measured is the tick's own work.
class BenchIo : public CPlaybackIo {
 public:
  // The clock is the plain field t, which the benchmark loop advances by hand, so the ticks don't
  // depend on real time.
  double now() const override { return t; }
  const CPlaybackOptions& options() const override { return opts; }
  bool startSynth(const CSynthStartParam&, std::string&) override { return playing = true; }
  bool synthPlaying() const override { return playing; }
  // Marks the sample pointer as used, so that the compiler keeps the work that led to it.
  void changeSamples(const CSpecSample* s0, const CSpecSample*) override { benchmark::DoNotOptimize(s0); }
  void stopSynth() override { playing = false; }
  void playClick(int, double) override {}
  CMidiChannelState* midi() override { return &channels; }
  bool startTimer(int, int) override { return true; }
  void stopTimer() override {}
  bool keyDown(int) const override { return false; }
  bool hasFocus() const override { return true; }
  void showMessage(const std::string&, unsigned) override {}

  double t = 1.0;
  bool playing = false;
  CPlaybackOptions opts;
  CMidiChannelState channels{nullptr};
};

struct Project {
  CSpektrumDok doc;
  CSpectrumViewModel model;
  Project(int boxes, int tones) {
    // One generator with a fixed seed feeds amplitudes, phases and pitches in turn. Another draw
    // put in between would shift the values after it and make timings harder to compare.
    std::mt19937 rng(11);
    std::uniform_int_distribution<int> ampl(120, 230), phase(0, 254), pitch(40, 90);
    for (auto& spec : doc.m_pSpectrum) {
      spec->init(kSamples, kFrqs);
      spec->setFFTFrqs(44100, kFft);
      spec->setWaveSampleRate(44100);
      spec->setSampleRate(100.0);
      spec->setFFT(1);
      spec->setWindow(1, 2.0);
      // Half the window's duration, read back from the spectrum; the FFT grid, sample rates and
      // window are therefore set first.
      spec->setPhaseTimeOffset(spec->getWindowDuration() / 2.0);
      for (int s = 0; s < kSamples; ++s)
        for (int k = 0; k < kFrqs; ++k) {
          spec->getSample(s)[k].amplCode = static_cast<uint8_t>(ampl(rng));
          spec->getSample(s)[k].phaseCode = static_cast<uint8_t>(phase(rng));
        }
    }
    doc.m_nNumChan = 1;
    doc.toneTable()->setNumSamples(kSamples);
    doc.m_pToneCarpet->setNumChan(1);
    doc.m_pToneCarpet->setNumSamples(kSamples);
    doc.m_voices.assign(14, {});
    for (int v = 0; v < 3; ++v) {
      doc.m_voices[static_cast<size_t>(v)].name = "Stimme";
      doc.m_voices[static_cast<size_t>(v)].midiChannel = v;
    }
    // A beat at every 50th sample, half a second apart: 60 beats in bars of four. Beat 5 becomes
    // {250, 1, 0, 1}.
    for (int b = 0; b * 50 < kSamples; ++b) doc.m_beatList.beats.push_back({b * 50, b % 4, 0, b / 4});
    // Each of the sounding lines is a chain of one-second notes, so that
    // `tones` notes sound at every index.
    for (int i = 0; i < tones; ++i)
      for (int start = -(i * 7 % 100); start < kSamples; start += 100) {
        CToneNote* note = doc.toneTable()->addNote();
        note->midiPitch = static_cast<uint8_t>(pitch(rng));
        note->voice = static_cast<uint8_t>(i % 3);
        for (int k = 0; k < CToneNote::numProfiles; ++k) note->hasWave[k] = 1;
        // The clipped range holds at least one cell: start is -99 at the lowest and below kSamples
        // at the highest.
        const int first = std::max(0, start), end = std::min(kSamples, start + 100);
        std::vector<CTableTone> cells(static_cast<size_t>(end - first));
        for (CTableTone& c : cells) {
          c.note = note;
          for (int k = 0; k < CToneNote::numProfiles; ++k) {
            c.levelCodes[k][0] = c.levelCodes[k][1] = 200;
            c.pitchCodes[k] = encodeRange16(3, note->midiPitch);
          }
        }
        int firstCell = -1;
        doc.toneTable()->insertTone(cells, first, &firstCell);
      }
    for (int i = 0; i < boxes; ++i) {
      auto box = createFreqViewBox(1);
      // The cast is not checked at run time, so the kind passed to createFreqViewBox must be the
      // one that yields a CFreqVolumeBox.
      static_cast<CFreqVolumeBox&>(*box).factor[0] = 0.5;
      CSpecBoxHandle h;
      // The box spans the whole time, so it is in force at every play position. Neighbours
      // overlap: box 0 covers points from 0 to 100, box 1 from 37 to 137. The modulo keeps high
      // below kFrqs.
      h.first = 0;
      h.end = kSamples;
      h.low = (i * 37) % (kFrqs - 100);
      h.high = h.low + 100;
      h.box = std::move(box);
      doc.m_freqBoxes[1][1].push_back(std::move(h));
    }
    model.setDocument(&doc);
    model.resetState();
    model.m_rangeMarkOn = false;
  }
};

// Arguments: boxes, tones, sound mode, quantised MIDI.
void BM_PlayTick(benchmark::State& state) {
  Project p(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
  p.model.m_soundMode = static_cast<int>(state.range(2));
  p.model.m_playQuantized = state.range(3) != 0;
  p.model.m_editProfile = 1;
  BenchIo io;
  CPlayback play(p.model, io);
  play.setPlayMode(2, 1);
  // The first tick after the start is run outside the timed loop, and likewise after each restart
  // below.
  play.onPlayTick();  // anchors
  for (auto _ : state) {
    io.t += 0.01;  // one sample a tick: every tick sounds a new position
    play.onPlayTick();
    // Near the end, playing is stopped, rewound and started again with the timer paused, so that
    // neither the restart nor its first tick counts. The cursor is moved while playing is off.
    if (p.model.m_playCursor >= kSamples - 2) {
      state.PauseTiming();
      play.setPlayMode(0, 0);
      p.model.m_playCursor = 0;
      play.setPlayMode(2, 1);
      play.onPlayTick();
      state.ResumeTiming();
    }
  }
  // A constant shown beside the measured time for comparison: a quarter of the 10 ms period.
  state.counters["quarterPeriodMs"] = 2.5;
}
BENCHMARK(BM_PlayTick)
    ->ArgNames({"boxes", "tones", "mode", "quantised"})
    ->ArgsProduct({{0, 10, 50}, {10, 50}, {0, 1, 2, 3, 4}, {0}})
    ->Args({50, 50, 2, 1})
    ->Args({50, 50, 4, 1})
    ->Unit(benchmark::kMillisecond);

void BM_PoolFromSpectrum(benchmark::State& state) {
  Project p(static_cast<int>(state.range(0)), 0);
  int64_t samples = 0;
  for (auto _ : state) {
    // A new parameter object for each pass, so no pass finds the pools or the error text of the
    // one before.
    CPoolWorkParam param;
    param.doc = &p.doc;
    param.view = &p.model;
    param.first = 0;
    param.last = 999;
    param.channels = 1;
    param.options.profile = 1;
    // With no boxes the option itself is off, so the run with 0 boxes is the baseline without box
    // handling.
    param.options.freqBoxes = state.range(0) > 0;
    if (createPoolSpec_backgr(&param, nullptr) != 1) return state.SkipWithError(param.error.c_str());
    samples += param.pools[0]->getSize();
  }
  state.SetItemsProcessed(samples);
}
BENCHMARK(BM_PoolFromSpectrum)->ArgName("boxes")->Arg(0)->Arg(10)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
