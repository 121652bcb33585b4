// A project goes while a worker that reads it is held inside its work:
// every such worker must have stopped before the project is deleted,
// whichever part of the window Qt destroys first and whether the window or
// the project closes first. (Qt destroys the right-hand pane with the tone
// panel before the rows with the view, whose end deletes the project; a
// raised pane goes after them.) The held worker is let go once the project
// is gone, or sooner when it is told to stop, through a relaxed flag that
// orders nothing: under ThreadSanitizer (scripts/tsan) its read of the
// freed project is reported, and any run sees whether it was still held
// when the project went; a user would meet a crash on closing.
#include "views/tests/SpectrumRoadFixture.h"

#include "documents/SpektrumDok.h"
#include "framework/ui/BackgrWorkDlg.h"
#include "framework/FastMath.h"
#include "recognition/ToneTable.h"
#include "views/panes/SpektrumAmplDiagr.h"
#include "views/panes/TonInfoWaveGroup.h"
#include "views/panes/TonInfoWnd.h"
#include "views/spectrum/SpektrumAnsicht.h"
#include "views/spectrum/model/ProfileCache.h"

#include <QApplication>
#include <QPointer>
#include <QTest>

#include <atomic>
#include <memory>
#include <thread>

namespace {

// Holds a profile cache's worker before every computation until it is let
// go; told to stop, it computes the one sample and its run ends.
class HeldCompute {
 public:
  explicit HeldCompute(CProfileCacheCore& core) : m_state(std::make_shared<State>()) {
    core.setComputeHook([state = m_state, &core](int) {
      if (state->letGo.load(std::memory_order_relaxed)) return;
      state->holds.fetch_add(1);
      state->inHold.store(true);
      while (!state->letGo.load(std::memory_order_relaxed) && !core.abortRequested()) std::this_thread::yield();
      state->inHold.store(false);
    });
  }
  ~HeldCompute() { m_state->letGo.store(true, std::memory_order_relaxed); }

  bool held() const { return m_state->inHold.load(); }
  int holds() const { return m_state->holds.load(); }
  // On the window thread once the project is deleted: notes whether the
  // worker still waited to go on reading it, and lets it go.
  void projectGone() {
    m_state->heldWhenGone = m_state->inHold.load();
    m_state->letGo.store(true, std::memory_order_relaxed);
  }
  bool heldWhenTheProjectWent() const { return m_state->heldWhenGone; }

 private:
  struct State {
    std::atomic<bool> letGo{false}, inHold{false};
    std::atomic<int> holds{0};
    bool heldWhenGone = false;
  };
  std::shared_ptr<State> m_state;
};

enum class Worker { tonePanel, toneView };
enum class Closing { window, project, windowInsideAnotherProjectsProgress };

struct Case {
  const char* name;
  Worker worker;
  Closing closing;
  // The right-hand pane, with the tone panel, goes after the view.
  bool viewFirst = false;
};

class StopsEveryWorker : public SpectrumRoad, public ::testing::WithParamInterface<Case> {
 protected:
  // A recognised project with its right pane in mode 4, whose panel draws
  // the overtone sums behind the pitch of one marked tone with a wave line.
  CProfileCacheCore* tonePanelProject(CSpektrumRahmen*& window) {
    CSpektrumAnsicht* view = startRecognised("tones.wav", {60, 64, 67});
    if (!view) return nullptr;
    window = onlyWindow();
    CSpektrumDok* doc = view->GetDocument();
    if (!window->isPaneShown(CSpektrumRahmen::paneAmplDiagr)) triggerCommand(40022);
    view->setRightPaneMode(4);
    QApplication::processEvents();
    CTonInfoWnd* panel = window->getAmplDiagr()->tonInfo();
    const int k = view->model().m_editProfile;
    if (view->model().m_markedTones.empty()) {
      ADD_FAILURE() << "no tones recognised";
      return nullptr;
    }
    // The longest tone, given a wave line when the recognition left it
    // without one.
    CToneRange tone{};
    int longest = -1;
    for (const CToneRange& t : view->model().m_markedTones)
      if (t[2] - t[0] > longest) longest = t[2] - t[0], tone = t;
    giveWaveLine(*doc->toneTable(), tone, k);
    m_held = std::make_unique<HeldCompute>(panel->waveGroup().eigCache().core());
    panel->m_config.m_nBackground = 1;
    view->model().clearMarkedTones();
    view->model().setToneMarked(tone[0], tone[1], true);
    view->invalidateView();
    QApplication::processEvents();
    EXPECT_TRUE(panel->singleWave());
    return &panel->waveGroup().eigCache().core();
  }
  // A new project whose tone view draws its spectrum on the tone scale
  // behind the keyboard.
  CProfileCacheCore* toneViewProject(CSpektrumRahmen*& window) {
    answerRoad(true, 0);
    startProgram({writeToneSequence(root, "tones.wav", {60, 64, 67})});
    window = onlyWindow();
    if (!window) {
      ADD_FAILURE() << "no spectrum window";
      return nullptr;
    }
    CSpektrumAnsicht* view = window->getAnsicht();
    m_held = std::make_unique<HeldCompute>(view->toneCache().core());
    view->setViewMode(true, 0);
    view->model().m_toneViewBg[0] = 2;
    view->invalidateView(true);
    return &view->toneCache().core();
  }
  // A second project, from the menu; the first window stays the active one.
  CSpektrumAnsicht* anotherProject(QMdiSubWindow* active) {
    dialogs.answer(writeToneSequence(root, "other.wav", {62, 65}));
    answerRoad(false, 0);
    frame->commandAction(40001)->trigger();
    QApplication::processEvents();
    for (QMdiSubWindow* s : spectrumWindows())
      if (s != active) {
        frame->mdiArea()->setActiveSubWindow(active);
        QApplication::processEvents();
        return qobject_cast<CSpektrumRahmen*>(s->widget())->getAnsicht();
      }
    ADD_FAILURE() << "no second window";
    return nullptr;
  }

  std::unique_ptr<HeldCompute> m_held;
};

TEST_P(StopsEveryWorker, BeforeItsProjectGoes) {
  const Case c = GetParam();
  CSpektrumRahmen* window = nullptr;
  CProfileCacheCore* core = c.worker == Worker::tonePanel ? tonePanelProject(window) : toneViewProject(window);
  ASSERT_TRUE(core && window && m_held);
  QPointer<QMdiSubWindow> sub = spectrumWindows().front();
  CSpektrumAnsicht* other = c.closing == Closing::windowInsideAnotherProjectsProgress ? anotherProject(sub) : nullptr;
  ASSERT_TRUE(c.closing != Closing::windowInsideAnotherProjectsProgress || other);
  CSpektrumAnsicht* view = window->getAnsicht();
  CSpektrumDok* doc = view->GetDocument();
  doc->SetModifiedFlag(false);
  if (c.viewFirst) window->getAmplDiagr()->raise();

  window->repaint();
  ASSERT_TRUE(QTest::qWaitFor([&] { return m_held->held(); }, 5 * 60 * 1000));
  ASSERT_TRUE(core->isCalculating());
  // The view's end deletes the project when the window goes.
  if (c.closing != Closing::project) QObject::connect(view, &QObject::destroyed, [this] { m_held->projectGone(); });
  const auto closeAndWait = [&] {
    sub->close();
    return QTest::qWaitFor([&] { return sub.isNull(); }, 60000);
  };
  switch (c.closing) {
    case Closing::window: ASSERT_TRUE(closeAndWait()); break;
    case Closing::project:
      doc->OnCloseDocument();
      m_held->projectGone();
      ASSERT_TRUE(QTest::qWaitFor([&] { return sub.isNull(); }, 60000));
      break;
    case Closing::windowInsideAnotherProjectsProgress: {
      // The other project's carpet workers wait in its progress dialog
      // until the window is gone.
      std::atomic<bool> gone{false};
      int closeAfterComputing = 1;
      other->carpetRunOptions().closeFlag = &closeAfterComputing;
      other->carpetRunOptions().threads = 1;
      other->carpetRunOptions().computeColumn = [&gone](int, const std::atomic<bool>& abort) {
        while (!gone.load() && !abort.load()) std::this_thread::yield();
      };
      bool closedInside = false;
      onModal<CBackgrWorkDlg>([&](CBackgrWorkDlg*) {
        closedInside = closeAndWait();
        gone.store(true);
      });
      QtBackgrWorkService progressDialog;
      setBackgrWorkService(&progressDialog);
      const int n = other->GetDocument()->getNumSamples();
      const bool computed = other->calcToneCarpet(1, 0, n - 1);
      setBackgrWorkService(nullptr);
      EXPECT_TRUE(computed);
      ASSERT_TRUE(closedInside);
      break;
    }
  }
  EXPECT_GE(m_held->holds(), 1);
  EXPECT_FALSE(m_held->heldWhenTheProjectWent()) << "the worker outlived its project";
  for (CDocTemplate* t : app->getDocTemplates())
    for (CDocument* d : t->getDocuments()) EXPECT_NE(d, static_cast<CDocument*>(doc));
}

const Case kCases[] = {
    {"TonePanelWindowCloses", Worker::tonePanel, Closing::window},
    {"TonePanelWindowClosesTheViewFirst", Worker::tonePanel, Closing::window, true},
    {"TonePanelProjectCloses", Worker::tonePanel, Closing::project},
    {"TonePanelWindowClosesInsideAnotherProjectsProgress", Worker::tonePanel,
     Closing::windowInsideAnotherProjectsProgress, true},
    {"ToneViewWindowCloses", Worker::toneView, Closing::window},
    {"ToneViewProjectCloses", Worker::toneView, Closing::project},
};

INSTANTIATE_TEST_SUITE_P(ClosingWindow, StopsEveryWorker, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

}  // namespace
