/*
 * Checks the set-up that runs after a project window opens, the progress dialog shown while the
 * tone carpet is computed, and the geometry that puts the main window beside the assistant. The
 * window tests share a fixture that fills a small document, refreshes the view and then replaces
 * dialogs, detections and column computation by hooks that count calls and hand out scripted
 * answers. A test loads the answers, calls the view and compares the counters with the view's
 * state, pumping events where work is queued. The hooks and services are global, so the fixtures'
 * destructors take them out again. The placement tests need no window and compare plain
 * rectangles.
 */
#include "audio/WaveSpectrum.h"
#include "documents/DocServices.h"
#include "framework/UndoCache.h"
#include "framework/ui/BackgrWorkDlg.h"
#include "framework/ui/tests/TestDriver.h"
#include "platform/MessageService.h"
#include "recognition/ToneCarpet.h"
#include "recognition/ToneTable.h"
#include "views/panes/tests/SpektrumWindowFixture.h"
#include "views/spectrum/CarpetProgressDlg.h"
#include "views/spectrum/DeferredSetup.h"

#include <QCheckBox>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr int kSamples = 40;
constexpr int kRows = 1500;

// An undo step that stores and changes nothing. It exists to be counted, so a test can tell
// whether the document's steps have been dropped.
class MarkerStep : public CUndoStep {
 public:
  explicit MarkerStep(const void* doc) : CUndoStep(doc, "Test") {}
  void store(CArchive&) override {}
  int getSizeKB() override { return 0; }

 private:
  void read(CArchive&) override {}
  void apply() override {}
};

// A stereo window of 40 samples and 1500 frequency rows (taller than the
// view), with scripted set-up dialogs and detections and a counted carpet.
class DeferredSetup : public SpektrumWindow {
 protected:
  // The order matters: the spectrum, tone table and carpet get their sizes first, then OnUpdate
  // lets the view take them in, and the hooks come last, so they see calls from the test body and
  // not from this preparation.
  DeferredSetup() {
    for (auto& spec : doc->m_pSpectrum) {
      spec->setFFTFrqs(8000, 4096);
      spec->init(kSamples, kRows);
      spec->setSampleRate(100.0);
      // Every 37th row from row 1 gets an amplitude, that is rows 1, 38, 75 and so on. The channel
      // separation test reads row 38 and relies on it not being empty.
      for (int s = 0; s < kSamples; ++s)
        for (int f = 1; f < kRows; f += 37) spec->getSample(s)[f].amplCode = 250;
    }
    doc->toneTable()->setNumSamples(kSamples);
    doc->m_pToneCarpet->setNumChan(2);
    doc->m_pToneCarpet->setNumSamples(kSamples);
    view->OnUpdate(nullptr, 0, nullptr);
    QApplication::processEvents();
    view->carpetRunOptions().threads = 2;
    // Stands in for the real column computation and runs on the worker threads, two of them here,
    // which is why the counter is atomic. A complete run over the window adds kSamples.
    view->carpetRunOptions().computeColumn = [this](int, const std::atomic<bool>&) { ++columns; };
    setMessageService(&messages);
    CDeferredSetupHooks& h = deferredSetupHooks();
    h.newWindowHint = [this](QWidget* w) {
      ++hints;
      EXPECT_EQ(w, frame->keyWindow());
    };
    h.carpetOffer = [this](CSpektrumAnsicht& v) {
      EXPECT_EQ(&v, view);
      return next(offerAnswers, offers);
    };
    h.carpetHint = [this](CSpektrumAnsicht&, bool& dontShow) {
      dontShow = hintDontShow;
      return next(hintAnswers, hintDialogs);
    };
    h.detectTuning = [this](CSpektrumAnsicht&, bool withDialog) {
      tuningDialog = withDialog;
      return true;
    };
    h.detectKey = [](CSpektrumAnsicht&, bool) { return true; };
    // The set-up reads and writes its "don't show again" state through this pointer, so the tests
    // can preset it and look at it afterwards.
    h.hintOff = &hintOff;
    docUndoCache().registerDoc(doc.get(), false);
  }
  // The hooks capture this fixture and the message service is one of its members, while the places
  // that refer to them outlive it. Both must be reset before the members go, or a later call would
  // reach a destroyed object.
  ~DeferredSetup() override {
    docUndoCache().unregisterDoc(doc.get());
    deferredSetupHooks() = {};
    setMessageService(nullptr);
  }

  // Takes the next scripted answer and counts the call, even when no answer is left. An exhausted
  // list means IDOK: with {IDCANCEL} the first dialog is cancelled and each later one confirmed.
  static int next(std::vector<int>& answers, int& count) {
    ++count;
    if (answers.empty()) return IDOK;
    const int a = answers.front();
    answers.erase(answers.begin());
    return a;
  }

  ScriptedMessageService messages;
  std::atomic<int> columns{0};
  int hints = 0, offers = 0, hintDialogs = 0;
  std::vector<int> offerAnswers, hintAnswers;
  bool hintDontShow = false;
  int hintOff = 0;
  bool tuningDialog = false;
};

TEST_F(DeferredSetup, TheInitialUpdatePostsTheSetupOnceAndItRunsQueued) {
  doc->m_nSetupMode = setupNewProject;
  // No answer is scripted for the hint that follows, so it is confirmed with IDOK and the offer
  // does not come back. That is why one offer is expected below.
  offerAnswers = {IDCANCEL};
  view->OnInitialUpdate();
  // The kind is taken out of the document when the set-up is posted, not when it runs, so a second
  // window's update finds 0 and cannot repeat it.
  EXPECT_EQ(doc->m_nSetupMode, 0);
  EXPECT_EQ(offers, 0) << "the set-up waits for the event loop";
  QApplication::processEvents();
  EXPECT_EQ(offers, 1);
  EXPECT_TRUE(pumpUntil([&] { return hints == 1; }));
  // Another window of the project gets the new-window hint only.
  view->OnInitialUpdate();
  EXPECT_TRUE(pumpUntil([&] { return hints == 2; }));
  EXPECT_EQ(offers, 1);
}

// The set-up's dialogs run event loops; the new-window hint does not come
// under them but once, after the last of them.
TEST_F(DeferredSetup, TheHintComesOnceAfterTheSetupsDialogs) {
  std::vector<std::string> seen;
  auto dialog = [&](const char* name) {
    // Without this a hint queued too early would stay unnoticed, because nothing else would
    // deliver it while a dialog is open.
    QApplication::processEvents();  // as a modal dialog's loop does
    // A hint that came too soon shows up in the entry itself, for example as "tuning after the
    // hint", and the comparison of the whole list fails.
    seen.push_back(name + std::string(hints ? " after the hint" : ""));
  };
  CDeferredSetupHooks& h = deferredSetupHooks();
  h.carpetOffer = [&](CSpektrumAnsicht&) {
    dialog("offer");
    return next(offerAnswers, offers);
  };
  h.carpetHint = [&](CSpektrumAnsicht&, bool&) {
    dialog("hint");
    return next(hintAnswers, hintDialogs);
  };
  h.detectTuning = [&](CSpektrumAnsicht&, bool) {
    dialog("tuning");
    return true;
  };
  // Offer cancelled, hint cancelled, offer shown again and accepted, then the tuning detection.
  // The key detection keeps the fixture's hook and so leaves no entry in the list.
  offerAnswers = {IDCANCEL, IDOK};
  hintAnswers = {IDCANCEL};
  view->onDeferredSetup(setupNewProject);
  EXPECT_EQ(seen, (std::vector<std::string>{"offer", "hint", "offer", "tuning"}));
  EXPECT_TRUE(pumpUntil([&] { return hints == 1; }));
  // pumpUntil stops at the first hint; one more round of events would bring out a second one.
  QApplication::processEvents();
  EXPECT_EQ(hints, 1);
}

// A new project's window is updated hidden when it is made, with a new
// document's kind, and again when it is shown with the project's kind.
// Between the two the events run (another project's carpet is stored under
// a progress dialog): one set-up, the project's, and one hint after it.
TEST_F(DeferredSetup, OnlyTheUpdateThatShowsANewWindowSetsItUp) {
  doc->m_nSetupMode = setupPlain;
  frame->initialUpdate(doc.get(), false);
  // Two rounds, so that something posted by the hidden update, and something queued from there in
  // turn, would have had its chance to run before the hints are counted.
  QApplication::processEvents();
  QApplication::processEvents();
  EXPECT_EQ(hints, 0);
  EXPECT_EQ(doc->m_nSetupMode, setupPlain) << "taken by the hidden window";
  doc->m_nSetupMode = setupNewProject;
  offerAnswers = {IDCANCEL};
  frame->initialUpdate(doc.get(), true);
  EXPECT_EQ(doc->m_nSetupMode, 0);
  EXPECT_TRUE(pumpUntil([&] { return offers == 1 && hints == 1; }));
  QApplication::processEvents();
  EXPECT_EQ(hints, 1);
  EXPECT_EQ(offers, 1);
}

TEST_F(DeferredSetup, KindFourNeitherScrollsNorOffersButStillHints) {
  // If the view could not scroll, the limit would be 0 and both cases below would pass without
  // showing a difference.
  ASSERT_GT(view->getVertScrollLimit(), 0);
  struct Case {
    int kind;
    bool scrolled;
  };
  for (const Case c : {Case{setupNone, false}, Case{setupPlain, true}}) {
    SCOPED_TRACE(c.kind);
    // Starting at the top makes the two kinds distinguishable: setupPlain must move the view to
    // the lower limit, setupNone must leave it at 0.
    view->scrollToPosition(QPoint(0, 0));
    hints = 0;
    view->onDeferredSetup(c.kind);
    EXPECT_TRUE(pumpUntil([&] { return hints == 1; }));
    EXPECT_EQ(view->getScrollPosition().y(), c.scrolled ? view->getVertScrollLimit() : 0);
    EXPECT_EQ(offers, 0);
    EXPECT_FALSE(sub()->isMaximized());
  }
}

TEST_F(DeferredSetup, TheOfferAndItsHint) {
  struct Case {
    const char* name;
    int hintOffBefore;
    std::vector<int> offer, hint;
    bool dontShow;
    int offers, hintDialogs;
    bool computed;
  };
  // Each row gives the starting flag, the scripted answers and the expected counts. In the third,
  // the first offer is cancelled and so is its hint, which leads to a second offer that is
  // accepted: two offers, one hint dialog, carpet computed.
  const Case cases[] = {
      {"later, hint confirmed with its box", 0, {IDCANCEL}, {IDOK}, true, 1, 1, false},
      {"later with the hint switched off", 1, {IDCANCEL}, {}, false, 1, 0, false},
      {"hint cancelled brings the offer back", 0, {IDCANCEL, IDOK}, {IDCANCEL}, false, 2, 1, true},
      {"computed at once", 0, {IDOK}, {}, false, 1, 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The cases share one fixture, so counters and answers are set afresh. Assigning to the atomic
    // yields a plain int, which lets it stand in the chain.
    offers = hintDialogs = columns = 0;
    offerAnswers = c.offer;
    hintAnswers = c.hint;
    hintDontShow = c.dontShow;
    hintOff = c.hintOffBefore;
    // Back to mode 0, so that mode 1 after the set-up can be put down to this case's computation
    // and not to an earlier one.
    view->model().setViewMode(0, -1);
    view->onDeferredSetup(setupNewProject);
    EXPECT_EQ(offers, c.offers);
    EXPECT_EQ(hintDialogs, c.hintDialogs);
    EXPECT_EQ(columns.load(), c.computed ? kSamples : 0);
    EXPECT_EQ(view->model().m_viewMode, c.computed ? 1 : 0);
    if (c.computed) {
      EXPECT_TRUE(tuningDialog);
    }
    // The set-up leaves the range at the first sample.
    if (c.computed) {
      EXPECT_EQ(view->model().m_rangeEnd, 0);
    }
    // The condition covers the whole "or" expression. The flag ends at 1 if it was 1 before, or if
    // a hint was shown and confirmed with its box ticked; the first case goes from 0 to 1 that
    // way, the third stays at 0.
    EXPECT_EQ(hintOff, c.hintOffBefore || (c.hintDialogs && c.dontShow && !c.computed) ? 1 : 0);
  }
}

TEST_F(DeferredSetup, NoUndoStepsAfterTheSetup) {
  // The marker gives the history something to lose. The count of 0 at the end then shows that
  // earlier steps are dropped as well as those the set-up might have added.
  docUndoCache().pushStep(new MarkerStep(doc.get()));
  ASSERT_EQ(docUndoCache().getStepCount(doc.get()), 1);
  offerAnswers = {IDOK};
  view->onDeferredSetup(setupNewProject);
  EXPECT_EQ(docUndoCache().getStepCount(doc.get()), 0);
}

TEST_F(DeferredSetup, ChannelSeparationTakesTheDialogsValues) {
  doc->m_nSeparationPending = 1;
  view->setEditProfile(3);
  // Neither value can be -1 in a correct run, so the checks fail if the dialog hook is not called
  // at all.
  int displayInDialog = -1, profileInDialog = -1, sepHints = 0;
  // The hook stands where the dialog would be and sees the view as prepared for it: channel
  // display 1, edit profile 0 and the whole time range marked. After the set-up the display is 0,
  // the profile is back at 3 and the range ends at the first sample.
  deferredSetupHooks().channelSepFinal = [&](CSpektrumAnsicht& v, CChannelSepFinalDlgConf& conf) {
    displayInDialog = v.model().m_channelDisplay;
    profileInDialog = v.model().m_editProfile;
    EXPECT_EQ(v.model().m_rangeEnd, kSamples - 1);
    conf.m_range.m_dSuppressDb = -30.0;
  };
  deferredSetupHooks().channelSepHint = [&](CSpektrumAnsicht&) { ++sepHints; };
  offerAnswers = {IDCANCEL};
  // Channel 1, sample 3, row 38 holds one of the amplitudes the fixture filled in. The changed
  // value afterwards shows that the separation was applied to the data.
  const int before = doc->m_pSpectrum[1]->getSample(3)[38].amplCode;
  view->onDeferredSetup(setupNewProject);
  EXPECT_EQ(displayInDialog, 1);
  EXPECT_EQ(profileInDialog, 0);
  EXPECT_EQ(view->model().m_channelDisplay, 0);
  EXPECT_EQ(view->model().m_editProfile, 3);
  EXPECT_EQ(sepHints, 1);
  EXPECT_EQ(doc->m_nSeparationPending, 0);
  EXPECT_NE(doc->m_pSpectrum[1]->getSample(3)[38].amplCode, before);
  EXPECT_EQ(view->model().m_rangeEnd, 0);
}

TEST_F(DeferredSetup, ExpressMannerComputesWithoutAskingOrDetectionDialogs) {
  doc->m_bAssistExpress = 1;
  // Set to true beforehand, so that false at the end proves the detection hook was called, and
  // called without its dialog.
  tuningDialog = true;
  view->onDeferredSetup(setupAssistant);
  EXPECT_EQ(offers, 0);
  EXPECT_EQ(columns.load(), kSamples);
  EXPECT_FALSE(tuningDialog);
}

// ---- The carpet's progress dialog ----

class CarpetProgress : public DeferredSetup {
 protected:
  CarpetProgress() { setBackgrWorkService(&service); }
  // Detaches the service while the member still exists; members are destroyed after this body has
  // run.
  ~CarpetProgress() override { setBackgrWorkService(nullptr); }
  QtBackgrWorkService service;
};

// Looks a control up by the object name made from its number. The result is null if there is no
// such child or it has another type, and the callers use it without a check.
template <typename T>
T* ctl(QWidget* w, int id) {
  return w->findChild<T*>(ctlName(id));
}

// The mouse moves onto the control and presses there.
void clickLink(QWidget* dlg, int id) {
  // The events go to the dialog and not to the label, so the point is given in the dialog's
  // coordinates, in which the geometry of its direct children is expressed.
  const QPointF c(ctl<QWidget>(dlg, id)->geometry().center());
  QMouseEvent move(QEvent::MouseMove, c, dlg->mapToGlobal(c), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
  QApplication::sendEvent(dlg, &move);
  QMouseEvent press(QEvent::MouseButtonPress, c, dlg->mapToGlobal(c), Qt::LeftButton, Qt::LeftButton,
                    Qt::NoModifier);
  QApplication::sendEvent(dlg, &press);
}

TEST_F(CarpetProgress, StaysAtFullUntilClosedAndFoldsOutByItsLink) {
  int closeFlag = 0;
  view->carpetRunOptions().closeFlag = &closeFlag;
  bool checked = false;
  // The handler must be set up before calcToneCarpet, because that call does not return until the
  // modal dialog has closed.
  whenModal([&](QWidget* dlg) {
    // The cancel button's text changes once the computation is done, which marks the moment to
    // look at the final state. A failed ASSERT leaves just this lambda, so the flag "checked"
    // tells the test whether the rest was reached.
    ASSERT_TRUE(pumpUntil([&] { return ctl<QPushButton>(dlg, IDCANCEL)->text() == "Schließen"; }));
    checked = true;
    EXPECT_EQ(dlg->windowTitle(), QStringLiteral("Tonteppich erkennen"));
    EXPECT_EQ(ctl<QProgressBar>(dlg, 1001)->value(), 100);
    EXPECT_EQ(ctl<QLabel>(dlg, 1002)->text(), QStringLiteral("100 %"));
    EXPECT_FALSE(ctl<QCheckBox>(dlg, 1003)->isChecked());
    // Collapsed at first: no explanations.
    auto* link = ctl<QLabel>(dlg, 1101);
    EXPECT_EQ(link->text(), QStringLiteral("Mehr erfahren..."));
    EXPECT_FALSE(ctl<QLabel>(dlg, 10004)->isVisible());
    const QSize collapsed = dlg->size();
    const int barWidth = ctl<QProgressBar>(dlg, 1001)->width();
    saveTestImage(dlg->grab().toImage(), "CarpetProgressCollapsed");
    EXPECT_EQ(link->cursor().shape(), Qt::ArrowCursor);
    clickLink(dlg, 1101);
    EXPECT_EQ(dlg->cursor().shape(), Qt::PointingHandCursor);
    EXPECT_EQ(link->text(), QStringLiteral("Weniger..."));
    EXPECT_TRUE(ctl<QLabel>(dlg, 10004)->isVisible());
    // The dialog may grow wider, but the bar must take up exactly the added width, so that its
    // margins stay as they were.
    EXPECT_EQ(dlg->width() - collapsed.width(), ctl<QProgressBar>(dlg, 1001)->width() - barWidth);
    EXPECT_GT(dlg->height(), collapsed.height());
    const QImage expanded = dlg->grab().toImage();
    saveTestImage(expanded, "CarpetProgressExpanded");
    // The picture is drawn into its area.
    const QRect area = dlg->findChild<QWidget*>(ctlName(1000))->geometry();
    // Compares the middle of the picture's area with a point 5 pixels outside its upper left
    // corner, which shows the dialog's background.
    EXPECT_NE(expanded.pixelColor(area.center()), expanded.pixelColor(area.topLeft() - QPoint(5, 5)));
    clickLink(dlg, 1101);
    EXPECT_EQ(dlg->size(), collapsed);
    // The computation is finished by now, so this press closes the dialog without cancelling: the
    // call returns true and no message is shown.
    ctl<QPushButton>(dlg, IDCANCEL)->click();
  });
  EXPECT_TRUE(view->calcToneCarpet(1, 0, kSamples - 1));
  EXPECT_TRUE(checked);
  EXPECT_EQ(columns.load(), kSamples);
  EXPECT_TRUE(messages.shown().empty());
}

TEST_F(CarpetProgress, ClosesByItselfWhenItsBoxIsTicked) {
  int closeFlag = 1;
  view->carpetRunOptions().closeFlag = &closeFlag;
  // No handler presses a button here; a dialog that stayed open would keep this call from
  // returning.
  EXPECT_TRUE(view->calcToneCarpet(1, 0, kSamples - 1));
  EXPECT_EQ(columns.load(), kSamples);
  EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

TEST_F(CarpetProgress, CancelSaysSoOnceAndKeepsTheColumns) {
  int closeFlag = 1;
  view->carpetRunOptions().closeFlag = &closeFlag;
  // With a single worker no other column can be under way while column 5 waits, which makes the
  // upper bound below exact.
  view->carpetRunOptions().threads = 1;
  whenModal([&](QWidget* dlg) { ctl<QPushButton>(dlg, IDCANCEL)->click(); });
  // Column 5 waits for the cancel to reach the workers, so it comes in the
  // middle; the column under way is finished.
  view->carpetRunOptions().computeColumn = [&](int i, const std::atomic<bool>& abort) {
    // Spins until the abort flag is set, so the run cannot finish before the cancel arrives.
    if (i == 5)
      while (!abort) std::this_thread::yield();
    ++columns;
  };
  EXPECT_FALSE(view->calcToneCarpet(1, 0, kSamples - 1));
  // Columns 0 to 5 at most, thus 6. There may be fewer, since the cancel can also take effect
  // before column 5 is reached.
  EXPECT_LE(columns.load(), 6);
  ASSERT_EQ(messages.shown().size(), 1u);
  // rfind with start position 0 can match at the very beginning and nowhere else, so this tests
  // how the text starts and leaves the rest open.
  EXPECT_EQ(messages.shown()[0].text.rfind("Die Berechnung des Tonteppichs wurde abgebrochen", 0), 0u);
  EXPECT_EQ(messages.shown()[0].style, unsigned(MB_ICONINFORMATION));
}

// The maximised main window goes beside the assistant, its frame 5 pixels
// left of it and its title bar on the screen, where the work area leaves
// room for it and its whole menu bar. The result is the client rectangle.
TEST(BesideTheAssistant, WhereTheWindowGoes) {
  struct Case {
    const char* name;
    QRect work, assist;
    int menus;
    QMargins frame;
    // An empty rectangle means that the window is not placed beside the assistant.
    QRect expected;
  } cases[] = {
      {"wide screen", {0, 0, 1920, 1040}, {1650, 5, 265, 500}, 700, {}, {0, 0, 1645, 1040}},
      {"second screen", {1920, 30, 1280, 990}, {2930, 35, 265, 500}, 700, {}, {1920, 30, 1005, 990}},
      {"room for the menus just", {0, 0, 1024, 740}, {710, 5, 265, 500}, 705, {}, {0, 0, 705, 740}},
      {"menus behind the extension", {0, 0, 1024, 740}, {710, 5, 265, 500}, 706, {}, {}},
      {"assistant at the left edge", {0, 0, 1920, 1040}, {99, 5, 265, 500}, 0, {}, {}},
      {"title bar and borders", {0, 0, 1600, 1000}, {1302, 5, 270, 442}, 700, {4, 20, 4, 4}, {4, 20, 1289, 976}},
      {"frame on a second screen", {1920, 30, 1280, 990}, {2930, 35, 265, 500}, 700, {2, 24, 2, 2},
       {1922, 54, 1001, 964}},
      {"the borders leave no room for the menus", {0, 0, 1024, 740}, {710, 5, 265, 500}, 705, {4, 20, 4, 4}, {}},
  };
  // With borders, 1302 - 5 leaves 1297 pixels for the frame; less 4 on each side the client width
  // is 1289, and the height is 1000 - 20 - 4 = 976. In the menu cases 710 - 5 = 705 is enough for
  // menus of 705 but not for 706, and borders of 4 bring it down to 697, too little for 705.
  for (const Case& c : cases)
    EXPECT_EQ(mainWindowBesideAssistant(c.work, c.assist, c.menus, c.frame), c.expected) << c.name;
}

// A window manager may frame a maximised window without borders: the main
// window is placed by the margins it has, then once more by those its
// restored frame reports, so that the whole frame lies in the work area.
TEST(BesideTheAssistant, PlacedAgainByTheRestoredFramesMargins) {
  const Qt::WindowStates normal = Qt::WindowNoState, maximised = Qt::WindowMaximized;
  struct Report {
    Qt::WindowStates state;
    QMargins frame;
    // Empty when the report calls for no further move.
    QRect again;
  };
  struct Case {
    const char* name;
    QRect work, assist;
    int menus;
    QMargins maximised;
    QRect first;
    std::vector<Report> reports;
  };
  // In the first case the unchanged margins cause nothing, the first different ones shrink the
  // client area to 1297 - 2 = 1295 by 1000 - 25 = 975, and the third report is ignored because the
  // correction is made once. A maximised report ends the waiting, so later margins have no effect.
  // The last case is moved to a width of 701 although the menus need 703: their room is tested at
  // the first placement and not again.
  const Case cases[] = {
      {"borders only when restored", {0, 0, 1600, 1000}, {1302, 5, 270, 442}, 700, {0, 20, 0, 0},
       {0, 20, 1297, 980},
       {{normal, {0, 20, 0, 0}, {}}, {normal, {1, 20, 1, 5}, {1, 20, 1295, 975}}, {normal, {2, 22, 2, 6}, {}}}},
      {"the same frame restored", {0, 0, 1600, 1000}, {1302, 5, 270, 442}, 700, {4, 20, 4, 4},
       {4, 20, 1289, 976},
       {{normal, {4, 20, 4, 4}, {}}, {maximised, {0, 20, 0, 0}, {}}, {normal, {1, 20, 1, 5}, {}}}},
      {"maximised again before its frame came", {0, 0, 1600, 1000}, {1302, 5, 270, 442}, 700, {0, 20, 0, 0},
       {0, 20, 1297, 980}, {{maximised, {0, 20, 0, 0}, {}}, {normal, {1, 20, 1, 5}, {}}}},
      {"a second screen", {1920, 30, 1280, 990}, {2930, 35, 265, 500}, 700, {0, 24, 0, 0},
       {1920, 54, 1005, 966}, {{normal, {2, 24, 2, 2}, {1922, 54, 1001, 964}}}},
      {"the restored borders leave the menus less room", {0, 0, 1024, 740}, {710, 5, 265, 500}, 703, {},
       {0, 0, 705, 740}, {{normal, {2, 20, 2, 2}, {2, 20, 701, 718}}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The object remembers the margins used and whether a correction is still due, so each case
    // needs its own, with place called first and the reports given in order.
    CBesideAssistantPlacement placement(c.work, c.assist, c.menus);
    EXPECT_EQ(placement.place(c.maximised), c.first);
    for (size_t i = 0; i < c.reports.size(); ++i)
      EXPECT_EQ(placement.reported(c.reports[i].state, c.reports[i].frame), c.reports[i].again) << i;
  }
}

}  // namespace
