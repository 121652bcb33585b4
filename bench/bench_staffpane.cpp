// Milliseconds per repaint of the staff-notation pane under a full-HD
// spectrum window over a five-minute project: two staves of notes, chord
// symbols in every bar, at one and at ten samples per pixel, without and
// with the tone carpet coloured into the staves (its cache dropped before
// every repaint, so each is a full one).
#include "RatioReporter.h"

#include "analysis/ui/MusicFont.h"
#include "audio/WaveSpectrum.h"
#include "documents/SpektrumDok.h"
#include "recognition/ToneCarpet.h"
#include "recognition/ToneTable.h"
#include "views/panes/SpektrumNoten.h"
#include "views/panes/SpektrumRahmen.h"
#include "views/spectrum/SpektrumAnsicht.h"

#include <QApplication>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <memory>
#include <random>

namespace {

constexpr double kRate = 100.0;               // spectrum samples per second
constexpr int kSamples = 5 * 60 * 100;        // five minutes
// At 120 beats a minute a beat lasts half a second, or 50 samples, and a bar has four. The 30000
// samples make 150 bars.
constexpr int kBar = 200;                     // 4/4 at 120 beats a minute

struct Window {
  std::unique_ptr<CSpektrumDok> doc = std::make_unique<CSpektrumDok>();
  QMainWindow main;
  QMdiArea* area = new QMdiArea(&main);
  CSpektrumRahmen* frame = nullptr;
  CSpektrumNoten* noten = nullptr;

  Window() {
    registerMusicFont();
    CSpektrumDok& d = *doc;
    d.m_bAutoDelete = false;
    for (auto& spec : d.m_pSpectrum) {
      spec->setFFTFrqs(22050, 1024);
      spec->init(kSamples, 5);
      spec->setSampleRate(kRate);
    }
    d.toneTable()->setNumSamples(kSamples);
    d.toneTable()->setNumChan(2);
    d.m_pToneCarpet->setNumChan(2);
    d.m_pToneCarpet->setNumSamples(kSamples);
    d.m_voices.assign(14, {});
    d.m_voices[1].name = "Melodie";
    d.m_voices[2].name = "Bass";
    d.m_voices[2].notation.clef = CMusicClef(CMusicClef::bass, 0);
    d.m_notationConfig.showStandardVoice = 0;
    std::mt19937 random(5);
    // Eighths in the melody, quarters in the bass.
    for (int s = 0; s + 25 <= kSamples; s += 25) addTone(s, 25, 67 + static_cast<int>(random() % 12), 1);
    // The bound keeps each note whole inside the table: 30000 / 50 = 600 bass notes at pitches 43
    // to 54, beside 1200 melody notes at 67 to 78.
    for (int s = 0; s + 50 <= kSamples; s += 50) addTone(s, 50, 43 + static_cast<int>(random() % 12), 2);
    for (int s = 0; s < kSamples; ++s) {
      auto& cells = d.m_pToneCarpet->getSample(s).getCells();
      int step = static_cast<int>(random() % 20);
      // The step grows by 1 to 40 each time, so the pitch indices within a sample rise strictly
      // and never repeat. The row ends at 40 cells or before index 880, whichever comes first, so
      // a sample may get fewer than 40.
      for (int i = 0; i < 40 && step < 880; ++i, step += 1 + static_cast<int>(random() % 40)) {
        CToneCarpetCell cell;
        cell.pitchIndex = static_cast<int16_t>(step);
        cell.level[0] = cell.level[1] = static_cast<uint8_t>(128 + random() % 120);
        cells.push_back(cell);
      }
    }
    for (int s = 0; s < kSamples; s += kBar) {
      d.m_fixedBarLines.push_back({s, 0, 0});
      d.m_chordSymbols.push_back({s, CChordSymbol(2, static_cast<int>(random() % 12), 0)});
    }
    for (auto& e : d.m_chordSymbols) e.symbol.bass = e.symbol.root;
    d.calcBeatList();
    d.calcChordList();
    main.resize(1920, 1080);
    main.setCentralWidget(area);
    main.show();
    frame = static_cast<CSpektrumRahmen*>(createSpektrumFrame(doc.get(), area));
    frame->initialUpdate(doc.get(), true);
    static_cast<QMdiSubWindow*>(frame->keyWindow())->showMaximized();
    // Delivers the queued show and resize events before the height of the pane is set.
    QApplication::processEvents();
    frame->getAnsicht()->model().m_toneViewBg[1] = 0;
    noten = frame->getNoten();
    frame->setBottomRowHeights(CSpektrumNoten::getHeightForStaves(2), 0);
    QApplication::processEvents();
  }
  // The destructor body runs before the members go, so the frame's window is deleted while doc is
  // still alive; main and its area follow, then doc.
  ~Window() { delete frame->keyWindow(); }

  void addTone(int s0, int length, int pitch, int voice) {
    CToneNote* note = doc->toneTable()->addNote();
    note->midiPitch = static_cast<uint8_t>(pitch);
    note->voice = static_cast<uint8_t>(voice);
    note->velocity = 90;
    std::vector<CTableTone> cells(static_cast<size_t>(length));
    // The cells all point to one note, so addTone(0, 25, 67, 1) covers samples 0 to 24 with a
    // single tone, not 25 separate ones.
    for (CTableTone& c : cells) c.note = note;
    int first = -1;
    doc->toneTable()->insertTone(cells, s0, &first);
  }
};

// The first call comes from inside a benchmark, after main has made the QApplication that widgets
// need. The runs share this window, so each sets its own scale and carpet switch.
Window& window() {
  static Window w;
  return w;
}

// Arg 0: samples per pixel; arg 1: carpet colours off or on.
void BM_StaffPane(benchmark::State& state) {
  Window& w = window();
  CSpektrumAnsicht* view = w.frame->getAnsicht();
  view->setSamplesPerPixel(static_cast<int>(state.range(0)));
  for (int v : {1, 2}) w.doc->m_voices[static_cast<size_t>(v)].notation.showCarpet = static_cast<int>(state.range(1));
  // The scale is set before the scroll limit is read, since the width depends on it: five minutes
  // take 30000 pixels at one sample per pixel and 3000 at ten. Half the limit shows the middle of
  // the piece.
  view->scrollToPosition(QPoint(view->getHorzScrollLimit() / 2, 0));
  w.noten->OnUpdate();
  QApplication::processEvents();
  for (auto _ : state) {
    // The cache is dropped off the clock, so only the repaint that has to rebuild it is counted.
    state.PauseTiming();
    w.noten->OnUpdate();
    state.ResumeTiming();
    // repaint() paints before it returns; update() would only queue the event, and the painting
    // would fall outside the timed loop.
    w.noten->viewport()->repaint();
  }
  state.counters["notes"] = static_cast<double>(w.noten->headPoints().size());
}

}  // namespace

int main(int argc, char** argv) {
  if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  for (int spp : {1, 10})
    for (int carpet : {0, 1})
      benchmark::RegisterBenchmark("BM_StaffPane", BM_StaffPane)->Args({spp, carpet})->Unit(benchmark::kMillisecond);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  fmt::print("\nRepaint of the staff pane of a full-HD window, five-minute project\n");
  // The library appends the arguments to the name in order, as in BM_StaffPane/10/1, so the lookup
  // must build the name the same way.
  for (int spp : {1, 10})
    for (int carpet : {0, 1})
      fmt::print("  {:2d} samples per pixel, {}: {:.1f} ms\n", spp, carpet ? "with carpet colours" : "notes only",
                 reporter.time(fmt::format("BM_StaffPane/{}/{}", spp, carpet)));
  benchmark::Shutdown();
  return 0;
}
