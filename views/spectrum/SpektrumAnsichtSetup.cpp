// The spectrum view's tone carpet commands and the set-up of a new window.
#include "analysis/model/MusicKey.h"
#include "app/Rahmen.h"
#include "documents/ChannelSeparation.h"
#include "documents/DocServices.h"
#include "documents/SpektrumDok.h"
#include "documents/WaveDok.h"
#include "framework/UndoCache.h"
#include "platform/MessageService.h"
#include "views/panes/SpektrumPane.h"
#include "views/panes/SpektrumRahmen.h"
#include "views/spectrum/CarpetProgressDlg.h"
#include "views/spectrum/DeferredSetup.h"
#include "views/spectrum/SpektrumAnsicht.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QPointer>
#include <QScreen>
#include <QTimer>
#include <QWindow>

namespace {

constexpr int kHintSettings = 15;

// The flags the main frame keeps, or the program's own without one.
int* hintOffFlag() {
  static int own = 0;
  if (deferredSetupHooks().hintOff) return deferredSetupHooks().hintOff;
  if (CRahmen* main = mainFrame()) return &main->config().misc.m_bHintOff[CMiscOptions::hintCarpet];
  return &own;
}

}  // namespace

CDeferredSetupHooks& deferredSetupHooks() {
  // Created on the first call and shared by all views, so a hook set once applies to each window's
  // set-up.
  static CDeferredSetupHooks hooks;
  return hooks;
}

// Returns the client rectangle for the main window left of the assistant, or a null one if it does
// not fit. With a work area of 1920 x 1040 at 0,0 and the assistant at 1500, the outer width is
// 1500 - 5 = 1495. Margins of 8 at the sides and bottom and 31 on top leave 1479 x 1001 at 8,31.
// An assistant less than 100 pixels from the left edge leaves no room.
QRect mainWindowBesideAssistant(const QRect& work, const QRect& assist, int menusWidth, const QMargins& frame) {
  if (work.isNull() || assist.isNull() || assist.left() < work.left() + 100) return {};
  const QRect outer(work.left(), work.top(), assist.left() - 5 - work.left(), work.height());
  const QRect client = outer.marginsRemoved(frame);
  // Narrower than its menu bar, the window would hide menus behind the
  // bar's extension button: it stays maximised under the assistant.
  if (client.width() < menusWidth || client.height() <= 0) return {};
  return client;
}

QRect CBesideAssistantPlacement::place(const QMargins& frame) {
  // Remembered so that reported() can tell whether the frame has changed since.
  m_used = frame;
  return mainWindowBesideAssistant(m_work, m_assist, m_menus, frame);
}

// Called repeatedly, this gives a new rectangle at most once. A maximised, full-screen or
// minimised window ends the matter without one. Unchanged margins also give none but leave it
// open, so the caller goes on looking. If place() used margins of 0 and the window now reports 31
// on top, the rectangle is worked out again and the matter is done.
QRect CBesideAssistantPlacement::reported(Qt::WindowStates state, const QMargins& frame) {
  if (m_done) return {};
  if (state & (Qt::WindowMaximized | Qt::WindowFullScreen | Qt::WindowMinimized)) {
    m_done = true;
    return {};
  }
  if (frame == m_used) return {};
  m_done = true;
  m_used = frame;
  // The window is restored already: with its menus cut, it still goes
  // beside the assistant rather than flip back.
  return mainWindowBesideAssistant(m_work, m_assist, 0, frame);
}

namespace {

// As the window system reports them now; QWidget's own copy follows only
// moves and resizes.
QMargins frameMarginsOf(const QWidget& w) { return w.windowHandle() ? w.windowHandle()->frameMargins() : QMargins(); }

// Places the restored main window again once it has its own frame. No
// event tells when a window manager changes a frame (the window keeps its
// place and size): its margins are looked at for a while.
class BesideAssistantWatch : public QObject {
 public:
  BesideAssistantWatch(QWidget* main, const CBesideAssistantPlacement& placement)
      : QObject(main), m_main(main), m_placement(placement) {
    // At most one watch runs at a time, so two placements cannot pull at the same window. The
    // QPointer is null once a watch has deleted itself, and deleting null does nothing. As a child
    // of the main window, the watch cannot outlive m_main.
    static QPointer<BesideAssistantWatch> last;
    delete last;
    last = this;
    connect(&m_timer, &QTimer::timeout, this, [this] { look(); });
    m_timer.start(50);
    m_age.start();
  }

 private:
  void look() {
    const QRect again = m_placement.reported(m_main->windowState(), frameMarginsOf(*m_main));
    if (!again.isNull()) m_main->setGeometry(again);
    // Looks every 50 ms for at most 10 seconds, about 200 times.
    if (m_placement.done() || m_age.hasExpired(10000)) {
      // deleteLater takes effect back in the event loop, so the timer is stopped first to prevent
      // another look until then.
      m_timer.stop();
      deleteLater();
    }
  }

  QWidget* m_main;
  CBesideAssistantPlacement m_placement;
  QTimer m_timer;
  QElapsedTimer m_age;
};

}  // namespace

// ---- Tone carpet ----

bool CSpektrumAnsicht::calcToneCarpet(int mode, int first, int last) {
  CCarpetRunOptions options = m_carpetRunOptions;
  CCarpetDlgState state;
  int ownClose = 0;
  CRahmen* main = mainFrame();
  state.remembered = main ? &main->config().carpetDlgCollapsed : nullptr;
  // A flag set in the run options wins, then the configuration's, then a local one. That local and
  // state live on this stack frame, so the pointers in options are good for this call alone, which
  // is why they go into a copy of m_carpetRunOptions.
  if (!options.closeFlag) options.closeFlag = main ? &main->config().misc.m_bCloseCarpetDlg : &ownClose;
  options.dialogTemplate = buildCarpetProgressDlg;
  options.dialogHook = carpetProgressDlgHook;
  options.hookData = &state;
  return ::calcToneCarpet(m_model, mode, first, last, options);
}

void CSpektrumAnsicht::acceptCarpetSegment(int first, int last) { ::acceptCarpetSegment(m_model, first, last); }

int CSpektrumAnsicht::deleteCarpetRange(int first, int last) { return ::deleteCarpetRange(m_model, first, last); }

// ---- After the initial update ----

void CSpektrumAnsicht::startFollowUp() {
  CSpektrumDok* doc = GetDocument();
  if (!doc) return;
  if (carpetNeedsRestore(*doc)) calcToneCarpet(0, -1, -1);
  const int kind = doc->m_nSetupMode;
  if (kind != 0) {
    // Once per new window: reopening or activating it never repeats it.
    doc->m_nSetupMode = 0;
    // Queued, so that the set-up runs once the window shows.
    m_notify.postMessage(WM_DEFERRED_SETUP, static_cast<WPARAM>(kind), 0);
  } else {
    // With a set-up pending, onDeferredSetup posts the hint at its end instead, so the hint is
    // posted once on either path.
    postNewWindowHint();
  }
}

void CSpektrumAnsicht::postNewWindowHint() {
  CSpektrumRahmen* frame = getRahmen();
  if (!frame || (!mainFrame() && !deferredSetupHooks().newWindowHint)) return;
  // The window may be closed before the queued call runs; the pointer is then null and the hint is
  // dropped. With this view as the context object, Qt also drops the call if the view is
  // destroyed.
  QPointer<QWidget> window = frame->keyWindow();
  QMetaObject::invokeMethod(
      this,
      [window] {
        if (!window) return;
        if (deferredSetupHooks().newWindowHint) deferredSetupHooks().newWindowHint(window);
        else if (CRahmen* main = mainFrame()) main->onNewWindowDlg(window);
      },
      Qt::QueuedConnection);
}

void CSpektrumAnsicht::scrollToLowest() {
  scrollToPosition(QPoint(0, hasVertScrollBar() ? getVertScrollLimit() : 0));
}

// Takes the ends as they are, last included, without sorting or clipping. The set-up passes 0, 0
// to shrink the mark again when a step is finished.
void CSpektrumAnsicht::markSampleRange(int first, int last) {
  m_model.m_rangeMarkOn = true;
  m_model.m_rangeStart = first;
  m_model.m_rangeEnd = last;
  invalidateView();
  refreshAmplPane();
}

// ---- The set-up (WM_APP+13) ----

LRESULT CSpektrumAnsicht::onDeferredSetup(int kind) {
  CSpektrumDok* doc = GetDocument();
  if (!doc) return 0;
  // Posted at the end: the set-up's dialogs run event loops that would
  // show the hint under them.
  struct HintAtEnd {
    CSpektrumAnsicht* view;
    // Runs on each return below this point, the early one for a plain window included.
    ~HintAtEnd() { view->postNewWindowHint(); }
  } hintAtEnd{this};
  CRahmen* main = mainFrame();
  CSpektrumRahmen* frame = getRahmen();
  CDeferredSetupHooks& hooks = deferredSetupHooks();
  const int script = doc->m_nAssistScript;
  const bool express = doc->m_bAssistExpress != 0;

  if (kind != setupNone && main && main->config().misc.m_bSpecWindowsMaximized && frame)
    if (auto* sub = qobject_cast<QMdiSubWindow*>(frame->keyWindow())) sub->showMaximized();

  bool hidAmplPane = false;
  if (kind == setupAssistant && frame) {
    if (script == 1 || script == 2) {
      frame->showPane(CSpektrumRahmen::paneNoten, false);
    } else {
      // The keyboard height is read before the pane is hidden and passed back unchanged, since the
      // frame sets both rows together. Script 0 gets room for four staves, other scripts that come
      // here for three.
      const int klav = frame->paneSize(CSpektrumRahmen::paneKlav);
      frame->setBottomRowHeights(CSpektrumNoten::getHeightForStaves(script == 0 ? 4 : 3), klav);
      frame->showPane(CSpektrumRahmen::paneKlav, false);
    }
    if (script == 0 || express) {
      frame->showPane(CSpektrumRahmen::paneAmplDiagr, false);
      hidAmplPane = true;
    }
  }
  // The comparison relies on setupPlain and setupAssistant enclosing the kinds that scroll; a new
  // kind must be placed in the enumeration with that in mind.
  if (kind >= setupPlain && kind <= setupAssistant) scrollToLowest();
  if (kind == setupPlain || kind == setupNone) return 0;

  const int n = doc->getNumSamples();
  if (doc->m_nSeparationPending && n > 0 && doc->m_nNumChan == 2) {
    if (kind == setupAssistant && main) main->assistCtrl().closeWnd();
    // Indexed by pane number, so the pane constants must stay consecutive and below 5. Visibility
    // is noted before hiding, and afterwards just the panes that were shown come back.
    std::array<bool, 5> shown{};
    for (int pane = CSpektrumRahmen::paneAmplDiagr; pane <= CSpektrumRahmen::paneKlav; ++pane)
      if (frame) {
        shown[static_cast<size_t>(pane)] = frame->isPaneShown(pane);
        frame->showPane(pane, false);
      }
    markSampleRange(0, n - 1);
    const int profile = m_model.m_editProfile;
    setChannelDisplayMode(1);
    setEditProfile(0);
    CChannelSepFinalDlgConf ownConf;
    // stored refers to the configuration, or to the local without a main frame. The dialog edits a
    // copy, which is then written back; without a hook the stored values are applied as they are.
    CChannelSepFinalDlgConf& stored = main ? main->config().spectrumSettings.m_channelSepFinal : ownConf;
    CChannelSepFinalDlgConf conf = stored;
    if (hooks.channelSepFinal) hooks.channelSepFinal(*this, conf);
    stored = conf;
    setChannelDisplayMode(0);
    setEditProfile(profile);
    // The recovery description names the separation, so that the content
    // cache's carpet of these values is found again.
    if (doc->m_bContentOutside) {
      doc->m_recoveryFormat.m_bChannelSep = 1;
      doc->m_recoveryFormat.m_sepRange = conf.m_range;
    }
    {
      CWaitCursor wait;
      notifyDocViews(doc);
      // Announced before the two spectra are changed in place, while the document still has its
      // old content.
      docUndoCache().announceChange(doc);
      applyChannelSeparation(*doc->m_pSpectrum[0], *doc->m_pSpectrum[1], conf.m_range);
      doc->m_nSeparationPending = 0;
      // This has to follow the recovery format set above, which identifies the cached carpet. A
      // carpet that has been changed is not replaced.
      if (doc->m_bContentOutside && !doc->m_bCarpetChanged) doc->loadCarpetFromCache();
      doc->setModified();
      doc->UpdateAllViews(nullptr, 0);
      markSampleRange(0, 0);
      for (int pane = CSpektrumRahmen::paneAmplDiagr; pane <= CSpektrumRahmen::paneKlav; ++pane)
        if (frame && shown[static_cast<size_t>(pane)]) frame->showPane(pane, true);
      scrollToLowest();
      if (hooks.channelSepHint) hooks.channelSepHint(*this);
    }
  }

  if (kind == setupAssistant && main) {
    CAssistCtrl& assist = main->assistCtrl();
    // Shown this early because its rectangle is needed to place the main window. The step meant
    // for the user to start with follows at the end of the set-up.
    assist.showStep(script, express ? 1 : 0, 2, this);
    const QRect assistRect = assist.shownRect();
    if (main->config().misc.m_bArrangeBesideAssistant && main->isMaximized() && hidAmplPane &&
        !assistRect.isNull()) {
      QScreen* screen = main->screen() ? main->screen() : QGuiApplication::primaryScreen();
      const QRect work = screen ? screen->availableGeometry() : QRect();
      // The menu bar as this window shows it: its menus, not the last one's.
      main->refreshCommandUi();
      const int menus = main->menuBar() ? main->menuBar()->sizeHint().width() : 0;
      CBesideAssistantPlacement placement(work, assistRect, menus);
      const QRect beside = placement.place(frameMarginsOf(*main));
      if (!beside.isNull()) {
        // The window leaves the maximised state first, as the rectangle is meant for a restored
        // window. The watch copies the placement after place() has noted its margins, and it
        // deletes itself.
        main->showNormal();
        main->setGeometry(beside);
        new BesideAssistantWatch(main, placement);
      }
    }
  }

  bool compute = false;
  const bool expressManner = kind == setupAssistant && express;
  if (expressManner) {
    compute = true;
  } else {
    // Alternates between offer and hint until one settles it. An accepted offer computes. A
    // declined one ends at once if the hint is switched off; otherwise the hint is shown, where OK
    // ends without computing and any other answer returns to the offer. Without hooks the offer
    // counts as declined and the hint as confirmed, so one pass ends it.
    for (;;) {
      const int offer = hooks.carpetOffer ? hooks.carpetOffer(*this) : IDCANCEL;
      if (offer == IDOK) {
        compute = true;
        break;
      }
      int* hintOff = hintOffFlag();
      if (*hintOff) break;
      bool dontShow = false;
      if ((hooks.carpetHint ? hooks.carpetHint(*this, dontShow) : IDOK) == IDOK) {
        *hintOff = dontShow ? 1 : 0;
        break;
      }
    }
  }
  if (compute) computeCarpetAndCo(expressManner);

  // The set-up cannot be undone.
  docUndoCache().clearDoc(doc);

  if (kind == setupAssistant && main) {
    CAssistCtrl& assist = main->assistCtrl();
    assist.setCloseOnActivate(1);
    // The step is stored in the document and then shown from there, so both agree.
    doc->m_nAssistStep = assist.defaultStep(script);
    doc->m_bAssistStepWnd = 1;
    doc->setModified();
    assist.showStep(script, express ? 1 : 0, doc->m_nAssistStep, this);
  }
  return 0;
}

void CSpektrumAnsicht::computeCarpetAndCo(bool express) {
  CSpektrumDok* doc = GetDocument();
  CDeferredSetupHooks& hooks = deferredSetupHooks();
  const int n = doc->getNumSamples();
  setViewMode(true, -1);
  markSampleRange(0, n - 1);
  // Painted at once, not queued, so that the mark is visible before the long calculation starts.
  viewport()->repaint();
  const bool carpet = calcToneCarpet(1, 0, n - 1);
  // Tuning and key are tried even if the carpet failed. A missing hook counts as not detected,
  // which also rules out the success message below.
  const bool tuning = hooks.detectTuning && hooks.detectTuning(*this, !express);
  const bool key = hooks.detectKey && hooks.detectKey(*this, !express);
  bool rhythm = false;
  std::string error;
  if (m_model.initToneRecog(&error)) {
    // A copy, so adapting to the sound applies to this analysis and the document's own setting is
    // not changed here.
    CBarLineAutoConf conf = doc->m_barLineAutoConf;
    conf.adaptToSound = 1;
    rhythm = doc->analyzeRhythm(&m_model.m_toneRecog, true, conf);
  } else {
    AfxMessageBox(error, MB_ICONERROR);
  }
  doc->UpdateAllViews(nullptr, kHintSettings);
  // Reported in the express manner alone, and only if all four parts succeeded: with carpet,
  // tuning and key found but no rhythm, there is no message.
  if (express && carpet && tuning && key && rhythm && hooks.carpetSuccess)
    hooks.carpetSuccess(*this, doc->m_dStdPitch, doc->m_notationConfig.key);
  markSampleRange(0, 0);
}
