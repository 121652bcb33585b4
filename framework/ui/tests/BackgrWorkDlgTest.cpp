/*
 * Runs workers through doBackgrWork and checks its result, the boxes shown and the state of the
 * progress dialog. A test first hands whenModal the actions for the open dialog and then calls
 * run, which blocks until the work has ended, so those actions happen inside run. The worker
 * reports from its own thread while the actions run on the user-interface thread, so what both
 * sides touch is atomic. Setting m_release lets a reporting worker succeed, and a setProgress that
 * returns false tells it to give up. Tests that expect boxes put a scripted message service in
 * place before the run.
 */
#include "framework/ui/BackgrWorkDlg.h"

#include "framework/BackgrWorkProt.h"
#include "framework/OutOfMemory.h"
#include "testsupport/AllocFailure.h"
#include "testsupport/HangGuard.h"
#include "testsupport/ThreadFailure.h"
#include "TestDriver.h"
#include "TestImages.h"

#include <QCheckBox>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <atomic>
#include <new>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;

// Installs the dialog service around each test. GoogleTest builds a new fixture object per test,
// so m_release starts out false every time.
class BackgrWorkDlgTest : public ::testing::Test {
 protected:
  void SetUp() override { setBackgrWorkService(&m_service); }
  // The installed pointer refers to a member of this fixture, so it has to be withdrawn before the
  // fixture is destroyed.
  void TearDown() override { setBackgrWorkService(nullptr); }

  // Blocks until the work has ended and gives true when it succeeded. The defaults mean no cancel
  // question, no close flag, the built-in layout and no event callback.
  bool run(BackgrWorker worker, const std::string& question = "", int* closeFlag = nullptr,
           BackgrWorkTemplate custom = {}, BackgrWorkCallback callback = {}) {
    return doBackgrWork(std::move(worker), nullptr, question, "Spektrum wird erzeugt...", std::move(custom),
                        std::move(callback), nullptr, closeFlag, 0);
  }

  QtBackgrWorkService m_service;
  std::atomic<bool> m_release{false};
};

// Searches the children at any depth by object name and type. The result is null when the name or
// the type does not match, and the tests use it unchecked, so a renamed control crashes the test.
template <typename T>
T* ctl(QWidget* w, int id) {
  return w->findChild<T*>(ctlName(id));
}

// Reports until released or stopped; returns 1 when released.
int reportUntilReleased(std::atomic<bool>& release, CBackgrWorkProt* prot, double fraction,
                        std::atomic<bool>* sawStop = nullptr) {
  // The release is looked at before the next report, so a worker released before its first pass
  // returns 1 without reporting anything.
  while (!release.load()) {
    // A false result is how a cancel reaches the worker. It returns 0 here, which makes the whole
    // run fail.
    if (!prot->setProgress(fraction)) {
      if (sawStop) *sawStop = true;
      return 0;
    }
    std::this_thread::sleep_for(2ms);
  }
  return 1;
}

TEST_F(BackgrWorkDlgTest, ShowsProgressAndSucceeds) {
  QString title, description, percentText;
  int barValue = -1;
  whenModal([&](QWidget* dlg) {
    // The report comes from another thread, so the bar may still show its starting value when the
    // dialog opens.
    pumpUntil([&] { return ctl<QProgressBar>(dlg, 1001)->value() == 40; });
    title = dlg->windowTitle();
    description = ctl<QLabel>(dlg, 1000)->text();
    barValue = ctl<QProgressBar>(dlg, 1001)->value();
    percentText = ctl<QLabel>(dlg, 1002)->text();
    EXPECT_FALSE(ctl<QPushButton>(dlg, IDCANCEL)->isDefault());
    saveTestImage(dlg->grab().toImage(), "BackgrWorkProgress");
    // The release comes last: once the worker returns, the dialog may close, and its controls
    // could no longer be read.
    m_release = true;
  });
  // The fraction 0.4 becomes 40 on the bar and "40 %" in the label.
  EXPECT_TRUE(run([&](void*, CBackgrWorkProt* p) { return reportUntilReleased(m_release, p, 0.4); }));
  EXPECT_EQ(title, QStringLiteral("Bitte warten"));
  EXPECT_EQ(description, QStringLiteral("Spektrum wird erzeugt..."));
  EXPECT_EQ(barValue, 40);
  EXPECT_EQ(percentText, QStringLiteral("40 %"));
}

TEST_F(BackgrWorkDlgTest, AWorkerReturningZeroFails) {
  EXPECT_FALSE(run([](void*, CBackgrWorkProt*) { return 0; }));
}

// m_release stays false here, so the worker can end only through a refused report.
TEST_F(BackgrWorkDlgTest, CancelStopsAtTheNextReportAndWaitsForTheWorker) {
  std::atomic<bool> sawStop{false};
  bool openAfterClick = false;
  whenModal([&](QWidget* dlg) {
    ctl<QPushButton>(dlg, IDCANCEL)->click();
    // Read straight after the click: cancelling merely asks for a stop, and the dialog has to stay
    // until the worker has returned.
    openAfterClick = dlg->isVisible();
  });
  EXPECT_FALSE(run([&](void*, CBackgrWorkProt* p) { return reportUntilReleased(m_release, p, 0.1, &sawStop); }));
  EXPECT_TRUE(openAfterClick);
  EXPECT_TRUE(sawStop.load());
}

TEST_F(BackgrWorkDlgTest, TheCancelQuestionDecides) {
  ScriptedMessageService boxes;
  ScopedMessageService scope(boxes);
  // The answers are used up in this order, the first by the button and the second by Escape, which
  // shows that both ways ask the same question.
  boxes.answer(IDNO);
  boxes.answer(IDYES);
  std::atomic<bool> sawStop{false};
  whenModal([&](QWidget* dlg) {
    auto* d = static_cast<CBackgrWorkDlg*>(dlg);
    ctl<QPushButton>(dlg, IDCANCEL)->click();  // No: goes on
    EXPECT_FALSE(d->isCancelRequested());
    QTest::keyClick(dlg, Qt::Key_Escape);  // Yes: stops
    EXPECT_TRUE(d->isCancelRequested());
  });
  EXPECT_FALSE(run([&](void*, CBackgrWorkProt* p) { return reportUntilReleased(m_release, p, 0.1, &sawStop); },
                   "Die Erkennung ist noch nicht fertig."));
  ASSERT_EQ(boxes.shown().size(), 2u);
  // The caller's question comes first, then an empty line and the fixed sentence.
  EXPECT_EQ(boxes.shown()[0].text,
            "Die Erkennung ist noch nicht fertig.\n\nMöchten Sie wirklich abbrechen?");
  // The second button, No, is the default, so a hasty Enter does not throw the work away.
  EXPECT_EQ(boxes.shown()[0].style, unsigned(MB_YESNO | MB_ICONWARNING | MB_DEFBUTTON2));
  EXPECT_TRUE(sawStop.load());
}

// While the question is open the worker's result is held back.
TEST_F(BackgrWorkDlgTest, AResultWaitsForTheOpenQuestion) {
  struct SlowAnswer : IMessageService {
    std::atomic<bool>* release;
    std::atomic<bool> returned{false};
    bool openMeanwhile = false;
    int messageBox(const std::string&, unsigned, unsigned) override {
      *release = true;
      // This runs inside the click on the user-interface thread. Pumping is needed because the
      // worker's reports are handled on this thread, and without it the worker might never get to
      // its return.
      pumpUntil([&] { return returned.load(); });
      QTest::qWait(250);  // more than the worker's polling step
      // The flag "returned" is set just before the worker's function ends, so the wait above gives
      // the result time to arrive. A dialog that is still modal now has held it back.
      openMeanwhile = QApplication::activeModalWidget() != nullptr;
      return IDNO;
    }
  } slow;
  // Must be set before the click, because messageBox writes through this pointer.
  slow.release = &m_release;
  ScopedMessageService scope(slow);
  whenModal([&](QWidget* dlg) { ctl<QPushButton>(dlg, IDCANCEL)->click(); });
  EXPECT_TRUE(run(
      [&](void*, CBackgrWorkProt* p) {
        const int r = reportUntilReleased(m_release, p, 0.2);
        slow.returned = true;
        return r;
      },
      "Wirklich?"));
  EXPECT_TRUE(slow.openMeanwhile);
}

TEST_F(BackgrWorkDlgTest, EnterOkAndCloseDoNotEndTheDialogWhileTheWorkerRuns) {
  // The starting values are the opposite of what is expected, so the test also fails if the
  // actions never run.
  bool stillOpen = false, cancelAfterClose = false, cancelBeforeClose = true;
  whenModal([&](QWidget* w) {
    auto* dlg = static_cast<CBackgrWorkDlg*>(w);
    QTest::keyClick(dlg, Qt::Key_Return);
    QTest::keyClick(dlg, Qt::Key_Enter);
    // Direct calls go past the key handling, so the dialog itself has to refuse to end here.
    dlg->accept();
    dlg->done(IDOK);
    QApplication::processEvents();
    stillOpen = dlg->isVisible();
    // Taken before close(), to show that the keys, accept and done did not ask for a stop either.
    cancelBeforeClose = dlg->isCancelRequested();
    dlg->close();  // the close box asks for a stop, the dialog stays
    cancelAfterClose = dlg->isCancelRequested() && dlg->isVisible();
  });
  EXPECT_FALSE(run([&](void*, CBackgrWorkProt* p) { return reportUntilReleased(m_release, p, 0.3); }));
  EXPECT_TRUE(stillOpen);
  EXPECT_FALSE(cancelBeforeClose);
  EXPECT_TRUE(cancelAfterClose);
}

TEST_F(BackgrWorkDlgTest, WithCloseFlagZeroTheDialogWaitsForSchliessen) {
  int closeFlag = 0;
  QString button, percent;
  whenModal([&](QWidget* w) {
    auto* dlg = static_cast<CBackgrWorkDlg*>(w);
    // The worker ends by itself after one report, and with the flag at 0 the dialog then stays
    // open in its finished state.
    pumpUntil([&] { return dlg->isFinishedWaiting(); });
    QApplication::processEvents();
    button = ctl<QPushButton>(dlg, IDCANCEL)->text();
    percent = ctl<QLabel>(dlg, 1002)->text();
    saveTestImage(dlg->grab().toImage(), "BackgrWorkFinished");
    QTest::keyClick(dlg, Qt::Key_Return);  // no default button: nothing
    EXPECT_TRUE(dlg->isVisible());
    // The same control that cancels during the work now closes the dialog, and the run still
    // counts as a success.
    ctl<QPushButton>(dlg, IDCANCEL)->click();
  });
  EXPECT_TRUE(run([](void*, CBackgrWorkProt* p) {
    p->setProgress(0.5);
    return 1;
  }, "", &closeFlag));
  EXPECT_EQ(button, QStringLiteral("Schließen"));
  // The last report was 0.5, so the 100 % comes from finishing and not from the worker.
  EXPECT_EQ(percent, QStringLiteral("100 %"));
}

TEST_F(BackgrWorkDlgTest, CustomTemplateWithCloseBoxLinkAndCallbackEvents) {
  // Builds the controls under the names by which the dialog finds them. The description label 1000
  // is left out, so the dialog has to cope without it.
  auto custom = [](CBackgrWorkDlg* dlg) {
    auto* layout = new QVBoxLayout(dlg);
    auto* link = new QLabel(QStringLiteral("Hilfe zum Vorgang"), dlg);
    link->setObjectName(ctlName(1010));
    layout->addWidget(link);
    auto* bar = new QProgressBar(dlg);
    bar->setObjectName(ctlName(1001));
    layout->addWidget(bar);
    auto* percent = new QLabel(dlg);
    percent->setObjectName(ctlName(1002));
    layout->addWidget(percent);
    auto* box = new QCheckBox(QStringLiteral("Nach Abschluss schließen"), dlg);
    box->setObjectName(ctlName(1003));
    layout->addWidget(box);
    auto* cancel = new QPushButton(QStringLiteral("Abbrechen"), dlg);
    cancel->setObjectName(ctlName(IDCANCEL));
    layout->addWidget(cancel);
    // The link refers to the label by its id, so it is set once the label exists.
    dlg->setLinkCtrl(1010, nullptr);
  };
  std::vector<std::pair<int, intptr_t>> events;
  auto callback = [&](CBackgrWorkDlg*, int event, intptr_t param, void*) {
    // Paint events are dropped because their number depends on the window system, which would make
    // the list below unpredictable.
    if (event != BW_EVENT_PAINT) events.emplace_back(event, param);
  };
  int closeFlag = 0;
  bool boxWasOff = false;
  whenModal([&](QWidget* w) {
    auto* box = ctl<QCheckBox>(w, 1003);
    // The box starts out showing the caller's flag, which is 0.
    boxWasOff = !box->isChecked();
    box->click();  // the flag follows the box: close at once
    const QPoint c = ctl<QLabel>(w, 1010)->geometry().center();
    QMouseEvent move(QEvent::MouseMove, QPointF(c), w->mapToGlobal(QPointF(c)), Qt::NoButton, Qt::NoButton,
                     Qt::NoModifier);
    // The move goes first so that the link is already hovered when the press arrives.
    QApplication::sendEvent(w, &move);
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(c), w->mapToGlobal(QPointF(c)), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(w, &press);
    m_release = true;
  });
  EXPECT_TRUE(run([&](void*, CBackgrWorkProt* p) { return reportUntilReleased(m_release, p, 0.7); }, "",
                  &closeFlag, custom, callback));
  EXPECT_TRUE(boxWasOff);
  EXPECT_EQ(closeFlag, 1);
  // The order counts as well as the content. The click on the link carries the control's id, 1010.
  EXPECT_EQ(events, (std::vector<std::pair<int, intptr_t>>{{0, 0}, {2, 1010}, {3, 1}}));
}

TEST_F(BackgrWorkDlgTest, AnExceptionOfTheWorkerIsAFailureAndIsReported) {
  ScriptedMessageService boxes;
  ScopedMessageService scope(boxes);
  EXPECT_FALSE(run([](void*, CBackgrWorkProt*) -> int { throw std::runtime_error("Speicher voll"); }));
  ASSERT_EQ(boxes.shown().size(), 1u);
  EXPECT_EQ(boxes.shown()[0].text, "Fehler: Speicher voll");
  // Memory or a thread running out on the worker's thread, or a size no
  // container holds: the German box, on either service, and the program
  // goes on.
  struct Case {
    const char* name;
    BackgrWorker worker;
    FailureCause cause;
  };
  // The last case asks for the largest size_t as the element count. That is above max_size, so the
  // vector throws length_error before it allocates anything.
  const Case cases[] = {
      {"bad_alloc", [](void*, CBackgrWorkProt*) -> int { throw std::bad_alloc(); }, FailureCause::memory},
      {"kein Thread",
       [](void*, CBackgrWorkProt*) -> int {
         throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
       },
       FailureCause::thread},
      {"length_error",
       [](void*, CBackgrWorkProt*) { return static_cast<int>(std::vector<int>(~size_t{0}).size()); },
       FailureCause::size},
  };
  for (const bool dialog : {true, false}) {
    // Without a service the work runs with no dialog, and the same box is expected on that path.
    setBackgrWorkService(dialog ? &m_service : nullptr);
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (dialog ? " im Dialog" : " ohne Fenster"));
      // Drops the boxes of the previous case, so that the count of one holds for this case alone.
      boxes.clear();
      EXPECT_FALSE(run(c.worker));
      ASSERT_EQ(boxes.shown().size(), 1u);
      EXPECT_EQ(boxes.shown()[0].text, failureBoxText(c.cause, CommandOutcome::unchanged));
      EXPECT_EQ(boxes.shown()[0].style, unsigned(MB_OK | MB_ICONERROR));
    }
  }
}

// No thread for the worker: the work fails as a worker that threw the same
// does, with one box, and the dialog ends through its loop.
TEST_F(BackgrWorkDlgTest, WithoutAThreadTheWorkFailsAndTheDialogEnds) {
  CHangGuard hang("a progress dialog whose worker could not start");
  ScriptedMessageService boxes;
  ScopedMessageService scope(boxes);
  std::atomic<bool> ran{false};
  {
    // The inner scope ends before the last run of this test, which needs a thread again.
    threadfail::NoThreads none;
    EXPECT_FALSE(run([&](void*, CBackgrWorkProt*) {
      ran = true;
      return 1;
    }));
  }
  // The worker must not be run on the calling thread as a substitute.
  EXPECT_FALSE(ran.load());
  ASSERT_EQ(boxes.shown().size(), 1u);
  EXPECT_EQ(boxes.shown()[0].text, failureBoxText(FailureCause::thread, CommandOutcome::unchanged));
  EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
  EXPECT_TRUE(run([](void*, CBackgrWorkProt*) { return 1; }));
}

// Each allocation of the user-interface thread failing in turn while the
// dialog starts its worker and takes its reports (each through a blocking
// call): the dialog ends every time, and the next one works.
TEST_F(BackgrWorkDlgTest, EachAllocationOfTheDialogsThreadFailingInTurnEndsIt) {
  CHangGuard hang("a progress dialog with an allocation failing");
  ScriptedMessageService boxes;
  ScopedMessageService scope(boxes);
  // Five reports, 0, 0.25, 0.5, 0.75 and 1, give the dialog's thread several chances to meet the
  // failing allocation.
  const BackgrWorker reporting = [](void*, CBackgrWorkProt* p) {
    for (int k = 0; k <= 4; ++k)
      if (!p->setProgress(k / 4.0)) return 0;
    return 1;
  };
  long failed = 0;
  // Qt's own allocations are left out: Qt is not exception-safe.
  allocfail::outsideQtOnly(true);
  // Moves the failure one allocation further per pass and stops at the first pass it does not hit.
  // If passes 0 to 11 are hit and 12 is not, the loop ends with failed at 12.
  for (long i = 0;; ++i) {
    // Builds its string before the failure is armed, so that this allocation is neither counted
    // nor hit.
    hang.at("allocation " + std::to_string(i) + " failed");
    allocfail::failAt(i);
    try {
      // The result is ignored, because it depends on where the failure strikes. What matters is
      // that run comes back, normally or with bad_alloc.
      run(reporting);
    } catch (const std::bad_alloc&) {
    }
    // Read before disarming, and disarmed before the checks, so that an allocation made by the
    // checks cannot fail.
    const bool hit = allocfail::fired();
    allocfail::disarm();
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr) << "allocation " << i;
    if (!hit) break;
    ++failed;
  }
  allocfail::outsideQtOnly(false);
  // Without this the test would pass even if no failure had ever been injected.
  EXPECT_GT(failed, 0);
  boxes.clear();
  EXPECT_TRUE(run(reporting));
  EXPECT_TRUE(boxes.shown().empty());
}

// The worker's "done" lost on its way (Qt found no memory to queue it):
// "Abbrechen" ends the dialog with the worker's result.
TEST_F(BackgrWorkDlgTest, ADoneThatNeverArrivesIsTakenAtCancel) {
  CHangGuard hang("a progress dialog whose done was lost");
  // An application-wide filter that swallows the custom events sent to the notify target.
  // Returning true ends an event's delivery.
  class DropDone : public QObject {
   public:
    std::atomic<bool> dropped{false};
    bool eventFilter(QObject* watched, QEvent* e) override {
      if (!qobject_cast<QtNotifyTarget*>(watched) || e->type() < QEvent::User) return false;
      dropped = true;
      return true;
    }
  } drop;
  qApp->installEventFilter(&drop);
  whenModal([&](QWidget* dlg) {
    // The worker makes no reports, so the swallowed event is its "done". Clicking earlier would be
    // an ordinary cancel.
    pumpUntil([&] { return drop.dropped.load(); }, 600000);
    ctl<QPushButton>(dlg, IDCANCEL)->click();
  });
  // True although the dialog ended through its cancel button, because the worker had already
  // returned 1.
  EXPECT_TRUE(run([](void*, CBackgrWorkProt*) { return 1; }));
  qApp->removeEventFilter(&drop);
  EXPECT_TRUE(drop.dropped.load());
}

}  // namespace
