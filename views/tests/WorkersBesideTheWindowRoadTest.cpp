// Workers beside the window thread, as the program's progress dialog runs
// them: each test holds a worker at its first progress report while the
// window repaints, so that the two sides' accesses overlap. Under
// ThreadSanitizer (scripts/tsan) an access of the worker and one of the
// repaint that nothing orders is reported; without it the tests check what
// the work leaves behind.
#include "views/tests/SpectrumRoadFixture.h"

#include "dialogs/recognition/ToneCognDlg.h"
#include "dialogs/recognition/ToneCognPages.h"
#include "documents/SpektrumDok.h"
#include "framework/BackgrWork.h"
#include "framework/BackgrWorkProt.h"
#include "framework/FastMath.h"
#include "framework/UndoCache.h"
#include "recognition/ToneCarpet.h"
#include "recognition/ToneTable.h"
#include "views/panes/SpektrumAmplDiagr.h"
#include "views/panes/SpektrumNoten.h"
#include "views/panes/TonInfoWaveGroup.h"
#include "views/panes/TonInfoWnd.h"
#include "views/spectrum/SpektrumAnsicht.h"
#include "views/spectrum/model/ToneCarpetDriver.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QTest>

#include <atomic>
#include <chrono>
#include <functional>
#include <latch>
#include <thread>

namespace {

// Runs each worker on a thread of its own, as the progress dialog does. The
// run whose description is `held` stops at its first progress report until
// `repaint` has run on this thread. This thread learns of the stop through
// a relaxed flag, which orders nothing: what the worker did before the
// report is not ordered before the repaint's reads, as in the program,
// where the window paints whenever its events come. Only the repaint's end
// is ordered before what the worker does after the report.
//
// A worker that reports nothing on its way is held as it starts instead,
// again through a relaxed flag only: the repaint comes before its work, but
// nothing orders the two, as when the window paints while it works.
class HeldWorkService : public IBackgrWorkService {
 public:
  std::string held;
  // Which run of that description is held: 0 the first.
  int heldRun = 0;
  bool holdAtStart = false;
  std::function<void()> repaint;
  // Runs held and repainted; repaints that have ended (workers may wait
  // for it, which orders the repaint before them).
  int holds = 0;
  std::atomic<int> repainted{0};

  bool run(const BackgrWorkRequest& r) override {
    const bool hold = r.description == held && runsOfHeld++ == heldRun;
    std::atomic<bool> atReport{false}, ended{false}, released{false};
    std::latch painted(1);
    CBackgrWorkProt prot(r.minIntervalMs);
    bool first = !holdAtStart;
    prot.setClock([&]() -> uint64_t {
      if (hold && first) {
        first = false;
        atReport.store(true, std::memory_order_relaxed);
        painted.wait();
      }
      using namespace std::chrono;
      return static_cast<uint64_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
    });
    int result = 0;
    std::thread worker([&] {
      if (hold && holdAtStart) {
        atReport.store(true, std::memory_order_relaxed);
        while (!released.load(std::memory_order_relaxed)) std::this_thread::yield();
      }
      result = r.worker(r.arg, &prot);
      ended.store(true, std::memory_order_relaxed);
    });
    // The window keeps handling events: the worker may send to it first.
    (void)QTest::qWaitFor(
        [&] { return atReport.load(std::memory_order_relaxed) || ended.load(std::memory_order_relaxed); },
        5 * 60 * 1000);
    if (atReport.load(std::memory_order_relaxed)) {
      if (repaint) repaint();
      ++holds;
      repainted.fetch_add(1, std::memory_order_release);
    }
    released.store(true, std::memory_order_relaxed);
    painted.count_down();
    worker.join();
    return result != 0;
  }

 private:
  int runsOfHeld = 0;
};

struct ScopedWorkService {
  explicit ScopedWorkService(IBackgrWorkService& s) { setBackgrWorkService(&s); }
  ~ScopedWorkService() { setBackgrWorkService(nullptr); }
};

// What the window does while the worker is held.
enum class Beside { paint, resizeTonePanel, resizeStaffPane };

class WorkersBesideTheWindow : public SpectrumRoad {
 protected:
  void TearDown() override {
    setBackgrWorkService(nullptr);
    recognitionHooks() = {};
    SpectrumRoad::TearDown();
  }
  // Held at step 3's first report, the staff pane repaints first, then the
  // whole window with its other panes.
  static void holdTheEntering(HeldWorkService& service, CSpektrumRahmen* window) {
    service.held = "Trage erkannte Töne in Dokument ein...";
    service.repaint = [window] {
      window->getNoten()->viewport()->repaint();
      window->getAnsicht()->invalidateView(true);
      window->repaint();
    };
  }
  // Bar lines at the first tone of a sequence (writeToneSequence) and two
  // seconds later, so that the staff pane shows its notes; the marked tones
  // stay marked (hint 4).
  static void barLinesOverTheTones(CSpektrumDok& doc) {
    const double period = doc.m_pSpectrum[0]->getSamplePeriod();
    const int bar = static_cast<int>(std::lround(2.0 / period));
    const int first = static_cast<int>(std::lround(0.25 / period));
    doc.m_barLineAutoConf.adaptToSound = 0;
    doc.m_fixedBarLines = {{first, 0, 0}, {first + bar, 0, 0}};
    doc.calcBeatList();
    doc.calcChordList();
    doc.UpdateAllViews(nullptr, 4, nullptr);
    QApplication::processEvents();
  }
  // Runs the tone-by-tone recognition over the marked range; both questions
  // of a run over tones already there are answered yes.
  void runToneByTone() {
    messages.clear();
    messages.answer(IDOK);
    messages.answer(IDOK);
    onModal<CToeneExtraktDlg>([](CToeneExtraktDlg* d) { click(d, IDOK); });
    triggerCommand(40060);
  }
  // Runs the holistic recognition; a second run asks whether to replace its
  // voices' tones: yes.
  void runHolistic(bool again) {
    messages.clear();
    messages.answer(IDOK);
    onModal<CToneCognDlg>([again](CToneCognDlg* d) {
      if (again) onModal<CToneCognApplyDlg>([](CToneCognApplyDlg* a) { click(a, IDOK); });
      click(d, IDOK);
    });
    triggerCommand(40062);
  }
  // A new project of a scale with its carpet and bar lines, recognised once
  // by the holistic recognition; null, with the failure reported, when the
  // road failed.
  CSpektrumRahmen* startHolisticallyRecognised() {
    answerRoad(true, 0);
    startProgram({writeToneSequence(root, "scale.wav", {60, 62, 64, 65, 67})});
    CSpektrumRahmen* window = onlyWindow();
    if (!window) {
      ADD_FAILURE() << "no window";
      return nullptr;
    }
    CSpektrumDok* doc = window->getAnsicht()->GetDocument();
    if (!computeCarpet(*doc)) return nullptr;
    barLinesOverTheTones(*doc);
    recognitionHooks() = {};
    runHolistic(false);
    return window;
  }
  // The right pane shows the tone panel with only `tone` marked, given a
  // wave line in the edit profile when it has none, so that the panel's
  // diagrams draw its cells.
  void panelShowsWaveTone(CSpektrumRahmen* window, const CToneRange& tone) {
    frame->showMaximized();
    if (!window->isPaneShown(2)) triggerCommand(40022);
    CSpektrumAnsicht* view = window->getAnsicht();
    CSpektrumDok* doc = view->GetDocument();
    view->setRightPaneMode(4);
    giveWaveLine(*doc->toneTable(), tone, view->model().m_editProfile);
    view->model().clearMarkedTones();
    view->model().setToneMarked(tone[0], tone[1], true);
    view->invalidateView();
    QApplication::processEvents();
    CTonInfoWnd* panel = window->getAmplDiagr()->tonInfo();
    ASSERT_TRUE(panel->isUsable());
    ASSERT_TRUE(panel->singleWave());
    ASSERT_TRUE(panel->waveGroup().diagramShown(0));
  }
  // Repaints or lays out a part of the window while the worker is held.
  static std::function<void()> besideTheWorker(Beside beside, CSpektrumRahmen* window) {
    switch (beside) {
      case Beside::paint:
        return [window] {
          window->getAmplDiagr()->tonInfo()->repaint();
          window->getNoten()->viewport()->repaint();
          window->getAnsicht()->invalidateView(true);
          window->repaint();
        };
      case Beside::resizeTonePanel:
        return [window] {
          CSpektrumAmplDiagr* pane = window->getAmplDiagr();
          pane->resize(pane->width() - 1, pane->height());
        };
      case Beside::resizeStaffPane:
        return [window] {
          CSpektrumNoten* pane = window->getNoten();
          pane->resize(pane->width(), pane->height() - 1);
        };
    }
    return {};
  }
};

// One thing the window does while a recognition's worker enters its tones.
struct EnteringCase {
  const char* name;
  Beside beside;
  // Tone by tone: with wave lines, whose entering reports as "Hole
  // Wave-Verläufe...".
  bool waveLines = false;
  // By its name: gtest would print the bytes, padding among them.
  friend void PrintTo(const EnteringCase& c, std::ostream* os) { *os << c.name; }
};

std::string caseName(const testing::TestParamInfo<EnteringCase>& info) { return info.param.name; }

class ToneByToneEntering : public WorkersBesideTheWindow, public testing::WithParamInterface<EnteringCase> {};
class HolisticEntering : public WorkersBesideTheWindow, public testing::WithParamInterface<EnteringCase> {};

// The carpet workers set a column's flags while the tone view paints the
// carpet and asks of each column whether it is computed.
TEST_F(WorkersBesideTheWindow, TheToneViewPaintsWhileTheCarpetWorkersSetTheirFlags) {
  answerRoad(true, 0);
  startProgram({writeToneSequence(root, "carpet.wav", {60, 64})});
  CSpektrumRahmen* window = onlyWindow();
  ASSERT_NE(window, nullptr);
  CSpektrumAnsicht* view = window->getAnsicht();
  CSpektrumDok* doc = view->GetDocument();
  ASSERT_TRUE(doc->m_bContentOutside);
  // The tone view over the keyboard, with the carpet.
  view->setViewMode(true, 0);
  view->model().m_toneViewBg[0] = 1;
  QApplication::processEvents();

  HeldWorkService service;
  service.repaint = [&] {
    view->invalidateView(true);
    window->repaint();
  };
  ScopedWorkService scoped(service);
  const int n = doc->getNumSamples();
  ASSERT_GT(n, 2);
  CCarpetRunOptions options;
  options.threads = 1;
  // Column 0 is done before the report; column 1 waits for the repaint.
  options.computeColumn = [&service](int index, const std::atomic<bool>&) {
    if (index == 1)
      while (service.repainted.load(std::memory_order_acquire) == 0) std::this_thread::yield();
  };
  EXPECT_TRUE(calcToneCarpet(view->model(), 1, 0, n - 1, options));
  EXPECT_EQ(service.holds, 1);
  for (int i = 0; i < n; ++i) EXPECT_TRUE(doc->isCarpetComputed(i)) << i;
}

// The tone cache's worker ends its run while the window goes on without
// handling its events (so the worker's ready message waits), and a document
// update sets the view's profile caches up anew: their window and selection,
// which the worker reads as its run ends.
TEST_F(WorkersBesideTheWindow, TheViewSetsItsProfileCachesUpAgainAsTheirWorkerEnds) {
  answerRoad(true, 0);
  startProgram({writeToneSequence(root, "cache.wav", {60, 64})});
  CSpektrumRahmen* window = onlyWindow();
  ASSERT_NE(window, nullptr);
  CSpektrumAnsicht* view = window->getAnsicht();
  CSpektrumDok* doc = view->GetDocument();
  // The tone view over the spectrum on the tone scale, which the tone
  // cache computes.
  view->setViewMode(true, 0);
  view->model().m_toneViewBg[0] = 2;
  CToneCache& cache = view->toneCache();
  doc->UpdateAllViews(nullptr, 0, nullptr);
  ASSERT_EQ(cache.core().countProfiles(), 0);
  view->viewport()->repaint();
  while (cache.isCalculating()) std::this_thread::yield();
  ASSERT_GT(cache.core().countProfiles(), 0);
  doc->UpdateAllViews(nullptr, 0, nullptr);
  EXPECT_EQ(cache.core().countProfiles(), 0);
  view->viewport()->repaint();
  while (cache.isCalculating()) std::this_thread::yield();
  EXPECT_GT(cache.core().countProfiles(), 0);
  QApplication::processEvents();
}

// Step 3 of the tone-by-tone recognition inserts its tones into the table
// (a sample's cells move) while the staff pane repaints; the tones of the
// first recognition are still marked.
TEST_F(WorkersBesideTheWindow, TheStaffPaneLooksUpNoMarkedToneWhileTonesAreEntered) {
  CSpektrumAnsicht* view = startRecognised("scale.wav", {60, 62, 64, 65, 67});
  ASSERT_NE(view, nullptr);
  CSpektrumRahmen* window = onlyWindow();
  CSpektrumDok* doc = view->GetDocument();
  CSpektrumNoten* noten = window->getNoten();
  ASSERT_NE(noten, nullptr);
  const int tones = doc->toneTable()->getNumNotes();
  ASSERT_GT(tones, 3);
  ASSERT_FALSE(view->model().m_markedTones.empty());
  barLinesOverTheTones(*doc);
  noten->viewport()->repaint();
  ASSERT_GE(noten->headPoints().size(), 5u);
  ASSERT_FALSE(view->model().m_markedTones.empty());

  HeldWorkService service;
  holdTheEntering(service, window);
  ScopedWorkService scoped(service);
  // The range already holds the standard voice's notes: entered again.
  runToneByTone();
  EXPECT_EQ(service.holds, 1);
  EXPECT_FALSE(doc->isEnteringTones());
  EXPECT_GT(doc->toneTable()->getNumNotes(), tones);
  noten->viewport()->repaint();
  EXPECT_GE(noten->headPoints().size(), 5u);
}

// The holistic recognition's step 3 takes its voices' tones of an earlier
// run out of the table and enters the new ones, under the same flag; all
// tones are marked.
TEST_F(WorkersBesideTheWindow, TheStaffPaneLooksUpNoMarkedToneWhileTheHolisticRecognitionEntersTones) {
  CSpektrumRahmen* window = startHolisticallyRecognised();
  ASSERT_NE(window, nullptr);
  CSpektrumAnsicht* view = window->getAnsicht();
  CSpektrumDok* doc = view->GetDocument();
  CSpektrumNoten* noten = window->getNoten();
  ASSERT_NE(noten, nullptr);
  const int tones = doc->toneTable()->getNumNotes();
  ASSERT_GT(tones, 3);
  view->model().markTonesInRange(0, doc->getNumSamples() - 1, 0, 127, nullptr);
  ASSERT_FALSE(view->model().m_markedTones.empty());
  noten->viewport()->repaint();
  ASSERT_GE(noten->headPoints().size(), 5u);

  HeldWorkService service;
  holdTheEntering(service, window);
  ScopedWorkService scoped(service);
  runHolistic(true);
  EXPECT_EQ(service.holds, 1);
  EXPECT_FALSE(doc->isEnteringTones());
  EXPECT_GT(doc->toneTable()->getNumNotes(), 3);
}

// The chord bar sets the accompaniment of a chord: its step 3 enters all
// the chord's tones, and reports nothing on its way, so the worker is
// held as it starts, while the window repaints or lays out the staff pane.
// The window finds no tone table meanwhile.
class ChordBarEntering : public WorkersBesideTheWindow, public testing::WithParamInterface<EnteringCase> {};

TEST_P(ChordBarEntering, TheWindowReadsNoCellWhileTheAccompanimentIsEntered) {
  const EnteringCase& c = GetParam();
  CSpektrumAnsicht* view = startRecognised("scale.wav", {60, 62, 64, 65, 67});
  ASSERT_NE(view, nullptr);
  CSpektrumRahmen* window = onlyWindow();
  CSpektrumDok* doc = view->GetDocument();
  CSpektrumNoten* noten = window->getNoten();
  ASSERT_NE(noten, nullptr);
  barLinesOverTheTones(*doc);
  // C major over the first bar, hovered in the chord bar.
  const int bar = doc->m_fixedBarLines[0].sample;
  doc->m_chordSymbols = {{bar, CChordSymbol(2, 0, 0)}};
  doc->calcChordList();
  doc->UpdateAllViews(nullptr, 4, nullptr);
  QApplication::processEvents();
  noten->viewport()->repaint();
  const QPoint inBar(noten->sampleToX(bar + 5) + 2, 10);
  QTest::mouseMove(noten->viewport(), QPoint(inBar.x(), 60));
  QTest::mouseMove(noten->viewport(), inBar);
  ASSERT_EQ(noten->chordSel().hoveredChord, 0);
  // The recognition's accompaniment goes to voice 5, which is shown.
  ASSERT_GT(doc->m_voices.size(), 5u);
  if (doc->m_voices[5].name.empty()) doc->m_voices[5].name = "Begleitung";
  doc->m_voices[5].displayMode = 2;
  view->model().m_voiceViewFlags[5].shown = 1;
  ASSERT_EQ(doc->m_toneCognParam.vnScoreVoice.at(3), 5);
  const int tones = doc->toneTable()->getNumNotes();

  HeldWorkService service;
  service.held = "";
  service.heldRun = 1;  // after step 1's
  service.holdAtStart = true;
  bool tableSeen = false;
  service.repaint = [&, paint = besideTheWorker(c.beside, window)] {
    tableSeen = doc->toneTable() != nullptr;
    paint();
  };
  ScopedWorkService scoped(service);
  messages.clear();
  noten->OnContextMenu(noten->viewport()->mapToGlobal(inBar));
  ASSERT_NE(noten->chordPopup(), nullptr);
  // All chord tones, whatever the carpet holds; with the range marked over
  // the chord the popup offers the range's entry.
  QAction* accompany = noten->chordPopup()->findChild<QAction*>("cmd40188");
  if (!accompany) accompany = noten->chordPopup()->findChild<QAction*>("cmd40189");
  ASSERT_NE(accompany, nullptr);
  accompany->trigger();
  EXPECT_EQ(service.holds, 1);
  EXPECT_FALSE(tableSeen);
  EXPECT_FALSE(doc->isEnteringTones());
  EXPECT_EQ(docUndoCache().getUndoText(doc), "Begleitung(en) aussetzen (alle Akkordtöne)");
  EXPECT_GT(doc->toneTable()->getNumNotes(), tones);
  noten->viewport()->repaint();
  EXPECT_GE(noten->headPoints().size(), 5u);
  EXPECT_TRUE(messages.shown().empty()) << messages.shown()[0].text;
}

INSTANTIATE_TEST_SUITE_P(WorkersBesideTheWindow, ChordBarEntering,
                         testing::Values(EnteringCase{"WindowPaints", Beside::paint},
                                         EnteringCase{"StaffPaneLaidOut", Beside::resizeStaffPane}),
                         caseName);

// The tone panel shows a recognised tone's wave line while the
// recognition runs again over the range: step 3 inserts tones into the
// table (a sample's cells move) while the window paints or lays out the
// panel. Afterwards the panel follows the new marks.
TEST_P(ToneByToneEntering, TheTonePanelReadsNoCellWhileTonesAreEntered) {
  const EnteringCase& c = GetParam();
  CSpektrumAnsicht* view = startRecognised("scale.wav", {60, 62, 64, 65, 67});
  ASSERT_NE(view, nullptr);
  CSpektrumRahmen* window = onlyWindow();
  CSpektrumDok* doc = view->GetDocument();
  const int tones = doc->toneTable()->getNumNotes();
  ASSERT_GT(tones, 3);
  barLinesOverTheTones(*doc);
  const CToneRange tone = view->model().m_markedTones.at(1);
  panelShowsWaveTone(window, tone);
  if (HasFatalFailure()) return;
  doc->m_toneExtractParam.recogWaveLines = c.waveLines ? 1 : 0;

  HeldWorkService service;
  service.held = c.waveLines ? "Hole Wave-Verläufe..." : "Trage erkannte Töne in Dokument ein...";
  service.repaint = besideTheWorker(c.beside, window);
  ScopedWorkService scoped(service);
  runToneByTone();
  EXPECT_EQ(service.holds, 1);
  EXPECT_FALSE(doc->isEnteringTones());
  EXPECT_GT(doc->toneTable()->getNumNotes(), tones);
  CTonInfoWnd* panel = window->getAmplDiagr()->tonInfo();
  EXPECT_FALSE(view->model().m_markedTones.empty());
  EXPECT_EQ(panel->markedTones().size(), view->model().m_markedTones.size());
  panel->repaint();
}

INSTANTIATE_TEST_SUITE_P(WorkersBesideTheWindow, ToneByToneEntering,
                         testing::Values(EnteringCase{"PanelPaints", Beside::paint},
                                         EnteringCase{"PanelPaintsWhileWaveLinesAreFetched", Beside::paint, true},
                                         EnteringCase{"PanelLaidOut", Beside::resizeTonePanel}),
                         caseName);

// The holistic recognition runs again: its step 3 takes its voices' tones
// of the first run out of the table (their cells go) and enters new ones,
// while the tone panel shows a tone of one of those voices and the staff
// pane shows the standard voice beside the others. Indices the panel kept
// from before name cells that are gone; it must not touch them, then or
// afterwards.
TEST_P(HolisticEntering, TheWindowReadsNoCellWhileTonesAreEntered) {
  const EnteringCase& c = GetParam();
  CSpektrumRahmen* window = startHolisticallyRecognised();
  ASSERT_NE(window, nullptr);
  CSpektrumAnsicht* view = window->getAnsicht();
  CSpektrumDok* doc = view->GetDocument();
  // The longest tone of a voice of the run.
  const CToneTable& table = *doc->toneTable();
  CToneRange tone{-1, -1, -1, -1};
  for (int s = 0; s < table.getNumSamples(); ++s)
    for (int k = 0; k < table.getSample(s).getNumTones(); ++k) {
      const CTableTone& cell = table.getCell(s, k);
      if (!cell.note || cell.note->voice == 0 || !table.isToneStart(s, k)) continue;
      CToneRange r{s, k, s, k};
      table.findToneEnd(s, k, &r[2], &r[3]);
      if (r[2] - r[0] > tone[2] - tone[0]) tone = r;
    }
  ASSERT_GE(tone[0], 0);
  panelShowsWaveTone(window, tone);
  if (HasFatalFailure()) return;
  doc->m_notationConfig.showStandardVoice = 1;
  doc->UpdateAllViews(nullptr, 4, nullptr);
  QApplication::processEvents();
  const CStaffPaneLayout& staves = window->getNoten()->layout();
  ASSERT_GE(staves.voices.size(), 2u);
  ASSERT_EQ(staves.voices[0], 0);

  HeldWorkService service;
  holdTheEntering(service, window);
  service.repaint = besideTheWorker(c.beside, window);
  ScopedWorkService scoped(service);
  runHolistic(true);
  EXPECT_EQ(service.holds, 1);
  EXPECT_FALSE(doc->isEnteringTones());
  EXPECT_GT(doc->toneTable()->getNumNotes(), 3);
  EXPECT_TRUE(window->getNoten()->layout().standardClip);
  CTonInfoWnd* panel = window->getAmplDiagr()->tonInfo();
  EXPECT_EQ(panel->markedTones().size(), view->model().m_markedTones.size());
  panel->repaint();
}

INSTANTIATE_TEST_SUITE_P(WorkersBesideTheWindow, HolisticEntering,
                         testing::Values(EnteringCase{"PanelPaints", Beside::paint},
                                         EnteringCase{"StaffPaneLaidOut", Beside::resizeStaffPane}),
                         caseName);

}  // namespace
