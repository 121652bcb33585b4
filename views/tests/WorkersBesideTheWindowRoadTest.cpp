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
#include "recognition/ToneCarpet.h"
#include "recognition/ToneTable.h"
#include "views/panes/SpektrumNoten.h"
#include "views/spectrum/SpektrumAnsicht.h"
#include "views/spectrum/model/ToneCarpetDriver.h"

#include <QApplication>
#include <QTest>

#include <atomic>
#include <chrono>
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
class HeldWorkService : public IBackgrWorkService {
 public:
  std::string held;
  std::function<void()> repaint;
  // Runs held and repainted; repaints that have ended (workers may wait
  // for it, which orders the repaint before them).
  int holds = 0;
  std::atomic<int> repainted{0};

  bool run(const BackgrWorkRequest& r) override {
    const bool hold = r.description == held;
    std::atomic<bool> atReport{false}, ended{false};
    std::latch painted(1);
    CBackgrWorkProt prot(r.minIntervalMs);
    bool first = true;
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
      result = r.worker(r.arg, &prot);
      ended.store(true, std::memory_order_relaxed);
    });
    // The window keeps handling events: the worker may send to it first.
    QTest::qWaitFor([&] { return atReport.load(std::memory_order_relaxed) || ended.load(std::memory_order_relaxed); },
                    5 * 60 * 1000);
    if (atReport.load(std::memory_order_relaxed)) {
      if (repaint) repaint();
      ++holds;
      repainted.fetch_add(1, std::memory_order_release);
    }
    painted.count_down();
    worker.join();
    return result != 0;
  }
};

struct ScopedWorkService {
  explicit ScopedWorkService(IBackgrWorkService& s) { setBackgrWorkService(&s); }
  ~ScopedWorkService() { setBackgrWorkService(nullptr); }
};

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
};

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
  const int tones = doc->m_pToneTable->getNumNotes();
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
  messages.clear();
  messages.answer(IDOK);
  messages.answer(IDOK);
  onModal<CToeneExtraktDlg>([](CToeneExtraktDlg* d) { click(d, IDOK); });
  triggerCommand(40060);
  EXPECT_EQ(service.holds, 1);
  EXPECT_EQ(doc->m_bEnteringTones, 0);
  EXPECT_GT(doc->m_pToneTable->getNumNotes(), tones);
  noten->viewport()->repaint();
  EXPECT_GE(noten->headPoints().size(), 5u);
}

// The holistic recognition's step 3 takes its voices' tones of an earlier
// run out of the table and enters the new ones, under the same flag; all
// tones are marked.
TEST_F(WorkersBesideTheWindow, TheStaffPaneLooksUpNoMarkedToneWhileTheHolisticRecognitionEntersTones) {
  answerRoad(true, 0);
  startProgram({writeToneSequence(root, "scale.wav", {60, 62, 64, 65, 67})});
  CSpektrumRahmen* window = onlyWindow();
  ASSERT_NE(window, nullptr);
  CSpektrumAnsicht* view = window->getAnsicht();
  CSpektrumDok* doc = view->GetDocument();
  CSpektrumNoten* noten = window->getNoten();
  ASSERT_NE(noten, nullptr);
  ASSERT_TRUE(computeCarpet(*doc));
  barLinesOverTheTones(*doc);
  recognitionHooks() = {};
  // A second run asks whether to replace its voices' tones: yes.
  const auto holistic = [&](bool again) {
    messages.clear();
    messages.answer(IDOK);
    onModal<CToneCognDlg>([again](CToneCognDlg* d) {
      if (again) onModal<CToneCognApplyDlg>([](CToneCognApplyDlg* a) { click(a, IDOK); });
      click(d, IDOK);
    });
    triggerCommand(40062);
  };
  holistic(false);
  const int tones = doc->m_pToneTable->getNumNotes();
  ASSERT_GT(tones, 3);
  view->model().markTonesInRange(0, doc->getNumSamples() - 1, 0, 127, nullptr);
  ASSERT_FALSE(view->model().m_markedTones.empty());
  noten->viewport()->repaint();
  ASSERT_GE(noten->headPoints().size(), 5u);

  HeldWorkService service;
  holdTheEntering(service, window);
  ScopedWorkService scoped(service);
  holistic(true);
  EXPECT_EQ(service.holds, 1);
  EXPECT_EQ(doc->m_bEnteringTones, 0);
  EXPECT_GT(doc->m_pToneTable->getNumNotes(), 3);
}

}  // namespace
