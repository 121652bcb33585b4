/*
 * Carries the scrolling view in the middle of a spectrum window. It passes commands, messages and
 * settings to a view model and turns the model's answers into repaints, while the model asks back
 * through the host functions for client size, scrolling and status text. The panes around it are
 * looked up through the enclosing frame at each use and may be absent, so their pointers are
 * tested first. Painting hands the model, the profile caches and the tone images to
 * drawSpectrumBuffer in one context. Cache workers read the document, so they are aborted before
 * an edit and on destruction. Key translation closes the file.
 */
#include "views/spectrum/SpektrumAnsicht.h"

#include "app/Rahmen.h"
#include "dialogs/spectrum/SettingsDlgs.h"
#include "documents/DocServices.h"
#include "documents/SpektrumUndo.h"
#include "documents/WaveDok.h"
#include "documents/SpektrumDok.h"
#include "framework/NumericHelpers.h"
#include "framework/ui/GdiTools.h"
#include "views/panes/ButtonPoolWnd.h"
#include "views/panes/PaneSupport.h"
#include "views/panes/SpektrumPane.h"
#include "views/panes/SpektrumAmplDiagr.h"
#include "views/panes/SpektrumKlav.h"
#include "views/panes/SpektrumNoten.h"
#include "views/panes/SpektrumSkala.h"
#include "views/panes/SpektrumRahmen.h"
#include "views/panes/SpektrumRegelung.h"
#include "views/spectrum/draw/SpectrumBuffer.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QSlider>
#include <QStatusBar>

#include <algorithm>

CSpektrumAnsicht::CSpektrumAnsicht(QWidget* parent) : CScrollBufferView(parent) {
  setFocusPolicy(Qt::StrongFocus);
  setMouseTracking(true);
  viewport()->setMouseTracking(true);
  // Own scrolling without notifying the parent, drawing from the scroll
  // position, into a pixel buffer.
  setViewportMode(false);
  setOwnScrolling(true, false);
  setDibBuffer(true);
  setBackColor(0xFFFFFF);
  // The model calls back into this view from here on; the destructor takes the pointer away again.
  m_model.setHost(this);
  m_stereoProfiles = &m_stereoCacheProfiles;
  m_notify.setHandler([this](unsigned msg, WPARAM w, LPARAM l) { return onMessage(msg, w, l); });

  m_switchStrip = new CButtonPoolWnd(viewport());
  m_switchStrip->Create(this, viewport(), 0);

  m_timeZoomSlider = new QSlider(Qt::Horizontal, viewport());
  m_timeZoomSlider->setObjectName(QStringLiteral("timeZoomSlider"));
  // The slider holds the negated samples per pixel, so moving it right stretches the time axis:
  // -20 stands for 20 samples per pixel, -1 for one. Setting the ranges moves the initial value 0
  // to the nearest limit and emits valueChanged, so the signals are connected only further down.
  m_timeZoomSlider->setRange(-20, -1);
  m_timeZoomSlider->setToolTip(QStringLiteral("Zoom Zeitachse.  Betätigung auch mit Umschalt + Mausrad!"));
  m_pitchZoomSlider = new QSlider(Qt::Vertical, viewport());
  m_pitchZoomSlider->setObjectName(QStringLiteral("pitchZoomSlider"));
  m_pitchZoomSlider->setRange(2, 20);
  m_pitchZoomSlider->setToolTip(
      QStringLiteral("Zoom Tonhöhenachse (Tonansicht; getrennt für Darstellung Klaviatur und Notensystem).  "
                     "Betätigung auch mit Strg + Mausrad!"));
  // Without focus of their own the sliders leave the keyboard with the view while they are
  // dragged.
  for (QSlider* s : {m_timeZoomSlider, m_pitchZoomSlider}) {
    s->setFocusPolicy(Qt::NoFocus);
    s->hide();
  }
  // Only moves by the user arrive here. The view's own setters block the signal, so a value coming
  // from the model does not return to it.
  connect(m_timeZoomSlider, &QSlider::valueChanged, this, [this](int v) { m_model.setSamplesPerPixel(-v, false); });
  connect(m_pitchZoomSlider, &QSlider::valueChanged, this, [this](int v) { m_model.setToneKeyHeight(v, false); });

  m_stopWatch.start();
  initPlayback();
  m_timer1.setInterval(100);
  connect(&m_timer1, &QTimer::timeout, this, &CSpektrumAnsicht::onTimer1);
  m_timer1.start();
  setupMouse();
}

// The timer and the view's work stop while all members still exist. Detaching the host comes last,
// so that the model, which outlives this body as a member, cannot call into a view that is being
// destroyed.
CSpektrumAnsicht::~CSpektrumAnsicht() {
  m_timer1.stop();
  stopViewWork();
  m_model.setHost(nullptr);
}

// Stops only what belongs to this view: the play timer, the synthesiser and both cache
// calculations. The cache contents are not cleared here.
void CSpektrumAnsicht::stopViewWork() {
  m_playIo.stopTimer();
  m_playIo.stopSynth();
  m_stereoCache.abortCalc();
  m_toneCache.abortCalc();
}

// Inside a frame the frame decides what has to stop, which may include the panes; a view without a
// frame falls back to its own work.
void CSpektrumAnsicht::stopBackgroundWork() {
  if (CSpektrumRahmen* frame = getRahmen()) frame->stopAllWork();
  else stopViewWork();
}

// Null when no document is attached or it is of another type; callers have to check.
CSpektrumDok* CSpektrumAnsicht::GetDocument() const {
  return dynamic_cast<CSpektrumDok*>(CView::GetDocument());
}

// Counts as mono while there is no document.
int CSpektrumAnsicht::numChannels() const {
  const CSpektrumDok* doc = GetDocument();
  return doc ? doc->m_nNumChan : 1;
}

// Walks up the chain of parent widgets to the first spectrum frame. The result is null for a view
// that sits in none, and the pane getters below pass that null on.
CSpektrumRahmen* CSpektrumAnsicht::getRahmen() const {
  for (QWidget* w = parentWidget(); w; w = w->parentWidget())
    if (auto* frame = qobject_cast<CSpektrumRahmen*>(w)) return frame;
  return nullptr;
}

CSpektrumRegelung* CSpektrumAnsicht::getRegelung() const {
  const CSpektrumRahmen* f = getRahmen();
  return f ? f->getRegelung() : nullptr;
}
CSpektrumSkala* CSpektrumAnsicht::getSkala() const {
  const CSpektrumRahmen* f = getRahmen();
  return f ? f->getSkala() : nullptr;
}
CSpektrumAmplDiagr* CSpektrumAnsicht::getAmplDiagr() const {
  const CSpektrumRahmen* f = getRahmen();
  return f ? f->getAmplDiagr() : nullptr;
}
CSpektrumNoten* CSpektrumAnsicht::getNoten() const {
  const CSpektrumRahmen* f = getRahmen();
  return f ? f->getNoten() : nullptr;
}
CSpektrumKlav* CSpektrumAnsicht::getKlav() const {
  const CSpektrumRahmen* f = getRahmen();
  return f ? f->getKlav() : nullptr;
}

// ---- Lifecycle ----

void CSpektrumAnsicht::OnInitialUpdate(bool shown) {
  CSpektrumDok* doc = GetDocument();
  m_model.setDocument(doc);
  m_model.resetState();
  m_sourceRecord.reset();
  m_applyingRecord = false;
  // A negative index means that the document names no stored window; an index past the end is
  // treated the same way, and the window opens with the state from resetState.
  if (doc && doc->m_nWindowRecord >= 0 && doc->m_nWindowRecord < static_cast<int>(doc->m_windowRecords.size())) {
    const CSpektrumViewConf& record = doc->m_windowRecords[static_cast<size_t>(doc->m_nWindowRecord)];
    // A copy, which saveWindowLayout later takes as its base, independent of changes to the
    // document's list.
    m_sourceRecord = record;
    // Stays set until OnUpdate below has run. Otherwise that update would replace the pitch of the
    // keyboards just loaded with the document's standard pitch and look for a tone under the
    // pointer.
    m_applyingRecord = true;
    if (CSpektrumRahmen* frame = getRahmen()) frame->setPaneRestoreSizes(record.m_paneSizes);
    m_model.applyRecord(record);
    std::array<CPaneKeyboardSound*, 3> keyboards = paneKeyboards();
    for (size_t i = 0; i < keyboards.size(); ++i)
      if (keyboards[i]) keyboards[i]->setSettings(record.m_clavSound[i]);
    if (CSpektrumAmplDiagr* p = getAmplDiagr()) p->loadTonInfoSettings(record);
  }
  // The strips come before the zoom sliders, since layoutZoomSliders places the sliders next to
  // the strip's rectangle.
  updateSwitchStrips();
  setTimeSliderPos(-m_model.m_samplesPerPixel);
  setPitchSliderPos(m_model.getToneKeyHeight());
  layoutZoomSliders();
  updateControlPane();
  // Has to be set before the update: OnUpdate refreshes the control pane and the amplitude pane
  // only for an initialised model.
  m_model.m_initialised = true;
  OnUpdate(nullptr, 0, nullptr);
  m_applyingRecord = false;
  if (shown) startFollowUp();
}

// Each hint bit excludes something from the update: 1 the stereo cache, 2 the tone cache, 8 the
// keyboards' pitch. Hint 0 therefore renews everything. The model gets the document first, because
// the caches are set up with both.
void CSpektrumAnsicht::OnUpdate(CView*, LPARAM hint, void*) {
  m_model.setDocument(GetDocument());
  m_model.onUpdate(static_cast<int>(hint), m_applyingRecord);
  initProfileCaches(static_cast<int>(hint));
  // A window record brings its keyboards' own pitch.
  if (!(hint & 8) && !m_applyingRecord && GetDocument())
    for (CPaneKeyboardSound* k : paneKeyboards())
      if (k) k->setStdPitch(GetDocument()->m_dStdPitch);
  // The carpet or the spectrum may have changed under the cached images.
  for (CToneImageCache& cache : m_toneImages) cache.valid = false;
  if (CSpektrumRegelung* r = getRegelung(); r && m_model.m_initialised) r->UpdateControls();
  if (CSpektrumNoten* score = getNoten()) score->OnUpdate();
  invalidateView();
  if (m_model.m_initialised) refreshAmplPane();
  // The update forgot the hovered tone, whose cell may have moved: a resting
  // pointer finds what now lies under it. A running drag keeps its own, and an
  // open popup keeps the tone it was opened on.
  if (m_model.m_initialised && !m_applyingRecord && !m_model.isMouseEditing() && !(m_popup && m_popup->isVisible()))
    mousePositionChanged();
}

// Besides the toolbar, the assistant follows the active window if it is set to close on
// activation: a document with an open step gets that step shown again, one without closes the
// assistant's window.
void CSpektrumAnsicht::OnActivateView() {
  CRahmen* frame = mainFrame();
  if (frame) frame->updateViewToolbarButtons(1);
  CSpektrumDok* doc = GetDocument();
  if (!frame || !doc || !m_model.m_initialised) return;
  CAssistCtrl& assist = frame->assistCtrl();
  if (!assist.getCloseOnActivate()) return;
  if (doc->m_bAssistStepWnd) assist.showStep(doc->m_nAssistScript, doc->m_bAssistExpress, doc->m_nAssistStep, this);
  else assist.closeWnd();
}

// A set bit keeps a cache as it is. With hint 1 only the tone cache is set up anew, with hint 3
// neither is.
void CSpektrumAnsicht::initProfileCaches(int hint) {
  CSpektrumDok* doc = GetDocument();
  if (!doc) return;
  if (!(hint & 1)) {
    // The stereo profiles need both channels' spectra. For mono, or while one spectrum is absent,
    // the cache is emptied so that no profiles of an earlier state remain.
    if (doc->m_nNumChan == 2 && doc->m_pSpectrum[0] && doc->m_pSpectrum[1])
      m_stereoCache.init(doc, &m_model, &m_notify, kProfileCacheSize);
    else
      m_stereoCache.clear();
  }
  if (!(hint & 2)) m_toneCache.init(doc, &m_model, &m_notify, kProfileCacheSize);
}

// Brings the control pane's sliders to the model's values, converted to positions by the pane's
// own functions. The direction is model to pane only.
void CSpektrumAnsicht::updateControlPane() {
  CSpektrumRegelung* r = getRegelung();
  if (!r) return;
  CSpektrumRegelung::setSliderPos(r->m_sliderSpectrum, CSpektrumRegelung::VisibilityToPos(m_model.m_visibility[0]));
  CSpektrumRegelung::setSliderPos(r->m_sliderWaveLines, CSpektrumRegelung::VisibilityToPos(m_model.m_visibility[1]));
  CSpektrumRegelung::setSliderPos(r->m_sliderMidiNotes, CSpektrumRegelung::VisibilityToPos(m_model.m_visibility[2]));
  CSpektrumRegelung::setSliderPos(r->m_sliderTempo, CSpektrumRegelung::TimeStretchToPos(m_model.m_timeStretch));
  r->SetStereoFilterRange(m_model.m_stereoFilterKind, m_model.m_stereoFilterLo, m_model.m_stereoFilterHi);
}

// Starts from the record the window was loaded from or last saved to, then lets the frame, the
// model and the panes write their parts over it. Values nobody writes, such as those of an absent
// pane, thus survive a save.
void CSpektrumAnsicht::saveWindowLayout(CSpektrumViewConf& record) {
  if (m_sourceRecord) record = *m_sourceRecord;
  if (const CSpektrumRahmen* frame = getRahmen()) frame->fillWindowRecord(record);
  m_model.fillRecord(record);
  // The diagram is stored with a vertical position only, the lower keyboard further down with a
  // horizontal one only; the other coordinate is 0.
  if (const CSpektrumAmplDiagr* p = getAmplDiagr()) record.m_scroll[1] = {0, p->amplScrollY()};
  if (const CSpektrumNoten* p = getNoten()) {
    const QPoint at = p->getScrollPosition();
    record.m_scroll[2] = {at.x(), at.y()};
  }
  if (const CSpektrumKlav* p = getKlav()) record.m_scroll[3] = {p->scrollX(), 0};
  std::array<CPaneKeyboardSound*, 3> keyboards = paneKeyboards();
  for (size_t i = 0; i < keyboards.size(); ++i)
    if (keyboards[i]) record.m_clavSound[i] = keyboards[i]->settings();
  if (const CSpektrumAmplDiagr* p = getAmplDiagr()) p->storeTonInfoSettings(record);
  // The next save starts from what this one wrote.
  m_sourceRecord = record;
}

void CSpektrumAnsicht::saveMarks(CSpektrumWindowMarks& marks) const { m_model.saveMarks(marks); }

// Other windows may show these marks too, so they are repainted along with this one.
void CSpektrumAnsicht::restoreMarks(const CSpektrumWindowMarks& marks, int editedLength) {
  m_model.restoreMarks(marks, editedLength);
  invalidateView();
  invalidateOtherViews();
}

void CSpektrumAnsicht::restoreWindowLayout(const CSpektrumViewConf& record) {
  int x = record.m_scroll[0].x;
  int y = record.m_scroll[0].y;
  // A negative stored height stands for the lower end of the scroll range. With a limit of 400, -1
  // becomes 400; without a vertical scroll bar the check below makes it 0.
  if (y < 0) y = getVertScrollLimit();
  if (!hasHorzScrollBar()) x = 0;
  if (!hasVertScrollBar()) y = 0;
  scrollToPosition(QPoint(x, y));
  // The panes: an axis without its scroll bar goes to 0.
  if (CSpektrumAmplDiagr* p = getAmplDiagr()) p->amplScrollToY(p->amplHasVertScrollBar() ? record.m_scroll[1].y : 0);
  if (CSpektrumNoten* p = getNoten()) {
    const CWinPoint at = record.m_scroll[2];
    // Both axes are judged separately, so a score that scrolls only sideways still gets its
    // horizontal position back.
    p->scrollToPosition(QPoint(p->getHorzScrollLimit() > 0 ? at.x : 0, p->getVertScrollLimit() > 0 ? at.y : 0));
  }
  if (CSpektrumKlav* p = getKlav()) p->scrollToX(p->hasHorzScrollBar() ? record.m_scroll[3].x : 0);
}

// The order scale, amplitude diagram, lower keyboard is also the index into a record's
// m_clavSound. Changing it would give stored sounds to the wrong keyboards. An absent pane leaves
// a null entry, which keeps the other indices in place.
std::array<CPaneKeyboardSound*, 3> CSpektrumAnsicht::paneKeyboards() const {
  CSpektrumSkala* skala = getSkala();
  CSpektrumAmplDiagr* ampl = getAmplDiagr();
  CSpektrumKlav* klav = getKlav();
  return {skala ? &skala->keyboardSound() : nullptr, ampl ? &ampl->keyboardSound() : nullptr,
          klav ? &klav->keyboardSound() : nullptr};
}

void CSpektrumAnsicht::titleChanged() {
  if (CSpektrumRahmen* frame = getRahmen()) frame->updateTitle();
}

void CSpektrumAnsicht::closeFrame() {
  CSpektrumRahmen* frame = getRahmen();
  if (!frame) return;
  // A window inside the MDI area has to be closed through its subwindow, which would otherwise
  // stay behind without its content; any other frame is closed directly.
  if (auto* sub = qobject_cast<QMdiSubWindow*>(frame->keyWindow())) sub->close();
  else frame->close();
}

// Receives what the caches, the playback and other parts send through m_notify. Messages it does
// not know are answered with 0.
LRESULT CSpektrumAnsicht::onMessage(unsigned msg, WPARAM w, LPARAM l) {
  switch (msg) {
    case WM_DOC_CHANGED:
    case WM_STOP_ALL_SOUND:
      // Both messages end this view's playback. Silencing the panes' keyboards belongs only to the
      // stop message, ending the background calculations only to the document change.
      if (msg == WM_STOP_ALL_SOUND) {
        if (CSpektrumSkala* p = getSkala()) p->stopAllSound();
        if (CSpektrumKlav* p = getKlav()) p->stopAllSound();
        if (CSpektrumAmplDiagr* p = getAmplDiagr()) p->stopAllSound();
      }
      m_playback.setPlayMode(0, 0);
      if (msg == WM_DOC_CHANGED) {
        if (CSpektrumAmplDiagr* p = getAmplDiagr()) p->stopTonInfoWork();
        // Their workers read the spectrum the edit is about to write.
        m_stereoCache.abortCalc();
        m_toneCache.abortCalc();
      }
      return 0;
    // A finished profile only needs a repaint; the cached tone images are kept.
    case WM_PROFILE_CACHE_READY: invalidateView(false, false); return 0;
    case WM_PLAY_TICK: return onPlayTick(w);
    case WM_VOICE_MENU_ITEM: return OnDrawVoiceMenuItem(w, l);
    case WM_DEFERRED_SETUP: return onDeferredSetup(static_cast<int>(w));
  }
  return 0;
}

// ---- Keys ----

void CSpektrumAnsicht::focusOutEvent(QFocusEvent* e) {
  // Keys released elsewhere never reach the window.
  if (!isAncestorOf(QApplication::focusWidget())) {
    m_keys.releaseAll();
    m_lastModifiers = {};
  }
  // Losing focus (a popup, another window) cancels a running mouse operation.
  if (m_model.isMouseEditing()) endMouseOperation(true);
  CScrollBufferView::focusOutEvent(e);
}

// ---- Modes and settings ----

void CSpektrumAnsicht::setViewMode(bool toneView, int background) {
  // The model reports whether anything changed. Only then are the cached tone images dropped and
  // the view repainted.
  if (m_model.setViewMode(toneView ? 1 : 0, background)) invalidateView(true);
}

void CSpektrumAnsicht::setRightPaneMode(int mode) {
  m_model.setRightPaneMode(mode);
  if (CSpektrumAmplDiagr* p = getAmplDiagr()) p->updateLayout();
}

void CSpektrumAnsicht::setBottomPaneMode(int mode) { m_model.setBottomPaneMode(mode); }

void CSpektrumAnsicht::showZoomSliders() { m_model.showZoomSliders(); }

// Sound, control pane and amplitude pane depend on the profile, so all of them follow, but only
// when the model accepts the change.
void CSpektrumAnsicht::setEditProfile(int profile) {
  if (!m_model.setEditProfile(profile)) return;
  updateSound();
  if (CSpektrumRegelung* r = getRegelung()) r->update();
  invalidateView();
  refreshAmplPane();
}

void CSpektrumAnsicht::editProfiles() {
  CSpektrumDok* doc = GetDocument();
  if (!doc) return;
  // Brings the list to its full length first, so that the copies below and the write-back find an
  // entry for each profile.
  doc->m_profileNames.resize(CSpektrumDok::kProfiles);
  CEditProfilesDlg d(this);
  std::copy(doc->m_profileNames.begin(), doc->m_profileNames.end(), d.m_strNames.begin());
  if (d.exec() != QDialog::Accepted) return;
  // The views are told before the names change, and the undo step is created while the document
  // still holds the old ones. Neither happens if the dialog is cancelled.
  notifyDocViews(doc);
  docUndoCache().pushStep(new CSpektrumUndoProfiles(doc, "Bearbeitungsprofile"));
  // Entry 0 is shown in the dialog but not written back; names are taken over from entry 1 on.
  std::copy(d.m_strNames.begin() + 1, d.m_strNames.end(), doc->m_profileNames.begin() + 1);
  doc->setModified();
  doc->UpdateAllViews(nullptr, CSpektrumUndoStep::kHintNotes, nullptr);
}

void CSpektrumAnsicht::editTempo() {
  CTempoDlg d(this);
  d.m_dStretch = round3(m_model.m_timeStretch);
  d.m_dCtrlStretch = m_model.m_timeStretchCtrl;
  d.m_dShiftStretch = m_model.m_timeStretchShift;
  if (d.exec() == QDialog::Accepted) applyTempo(d.m_dStretch, d.m_dCtrlStretch, d.m_dShiftStretch);
}

void CSpektrumAnsicht::editStereoFilter() {
  const int kind = m_model.m_stereoFilterKind;
  CStereoFilterDlg d(this);
  d.m_nKind = kind;
  d.m_dLeft = round3(stereoFilterToShown(kind, m_model.m_stereoFilterLo));
  d.m_dRight = round3(stereoFilterToShown(kind, m_model.m_stereoFilterHi));
  d.m_dIntensity = m_model.m_stereoInactiveIntensity;
  // Remembers the rounded limits exactly as the dialog receives them. A comparison with the
  // model's unrounded limits would see a change even when the user touched nothing.
  const double shownLo = d.m_dLeft, shownHi = d.m_dRight;
  if (d.exec() != QDialog::Accepted) return;
  // Unchanged limits keep the exact range the shown ones were rounded from.
  if (d.m_nKind == kind && d.m_dLeft == shownLo && d.m_dRight == shownHi) {
    m_model.m_stereoInactiveIntensity = d.m_dIntensity;
    invalidateView();
    return;
  }
  // Reached only when the kind or a limit differs. A change of the intensity alone has returned
  // above and leaves the profiles valid.
  ++m_model.m_profileCacheEpoch;
  m_model.m_bufferValid[0] = false;
  applyStereoFilter(d.m_nKind, stereoFilterFromShown(d.m_nKind, d.m_dLeft),
                    stereoFilterFromShown(d.m_nKind, d.m_dRight), d.m_dIntensity);
}

// The slider shows the plain stretch only; the factors for Ctrl and Shift have no slider to
// update.
void CSpektrumAnsicht::applyTempo(double stretch, double stretchCtrl, double stretchShift) {
  m_model.m_timeStretch = stretch;
  m_model.m_timeStretchCtrl = stretchCtrl;
  m_model.m_timeStretchShift = stretchShift;
  if (CSpektrumRegelung* r = getRegelung())
    CSpektrumRegelung::setSliderPos(r->m_sliderTempo, CSpektrumRegelung::TimeStretchToPos(stretch));
}

void CSpektrumAnsicht::applyStereoFilter(int kind, double lo, double hi, double inactiveIntensity) {
  // Has to be read before the next line overwrites the old kind.
  const bool kindChanged = kind != m_model.m_stereoFilterKind;
  m_model.m_stereoFilterKind = kind;
  // The setter stands left of the "or" so that it runs in every case. In the other order a changed
  // kind would skip it and leave the old limits in place.
  if (m_model.setStereoFilterRange(lo, hi) || kindChanged) {
    if (CSpektrumRegelung* r = getRegelung())
      r->SetStereoFilterRange(kind, m_model.m_stereoFilterLo, m_model.m_stereoFilterHi);
    updateSound();
  }
  m_model.m_stereoInactiveIntensity = inactiveIntensity;
  // Dropped even if only the intensity was passed anew, so the next paint works with fresh
  // profiles.
  m_stereoCache.clear();
  m_toneCache.clear();
  invalidateView();
}

void CSpektrumAnsicht::setChannelDisplayMode(int mode) {
  // Modes run from 0 to 5. Choosing the current one again returns here, which spares playback an
  // interruption.
  if (mode < 0 || mode > 5 || mode == m_model.m_channelDisplay) return;
  // Playback sounds the shown channels: it starts again with the new ones.
  const int playMode = m_model.m_playMode, playKind = m_model.m_playKind;
  // Stopping comes after the mode and kind were saved and before the model switches channels; the
  // restart at the end uses the saved pair and takes place only if something was playing.
  m_playback.setPlayMode(0, 0);
  m_toneCache.clear();
  m_model.setChannelDisplayMode(mode);
  if (CSpektrumRegelung* r = getRegelung()) r->UpdateControls();
  refreshAmplPane();
  invalidateView(true, true);
  if (playMode != 0) m_playback.setPlayMode(playMode, playKind);
}

void CSpektrumAnsicht::setStereoFilterRange(double lo, double hi) {
  if (!m_model.setStereoFilterRange(lo, hi)) return;
  m_stereoCache.clear();
  m_toneCache.clear();
  updateSound();
  // The cached tone images are renewed only for a tone-view background of 2 or higher; below that
  // a plain repaint is enough.
  invalidateView(m_model.m_toneViewBg[0] >= 2);
}

void CSpektrumAnsicht::setVisibility(int kind, double factor) {
  // Kind 0 is the spectrum, which is part of the cached images, so these are dropped. Wave lines
  // (1) and MIDI notes (2) only need a repaint.
  if (m_model.setVisibility(kind, factor)) invalidateView(kind == 0);
}

// Without resetCache the next paint may reuse the cached tone images, so a caller that changed
// their content has to pass true. The repaint itself is deferred: Qt joins several requests into
// one paint event.
void CSpektrumAnsicht::invalidateView(bool resetCache, bool) {
  if (resetCache)
    for (CToneImageCache& cache : m_toneImages) cache.valid = false;
  viewport()->update();
  // The tone properties panel follows the marks, range, zoom and cursors.
  if (CSpektrumAmplDiagr* p = getAmplDiagr()) p->followView();
}

void CSpektrumAnsicht::initPlaySpectrum(CWaveSpectrum* spec) {
  // The sample rate comes from the main frame's settings and has to be in the model before it
  // prepares the spectrum. Without a main frame the previous rate stays.
  if (CRahmen* frame = mainFrame()) m_model.m_toneSampleRate = frame->config().sound.m_nToneSampleRate;
  // Null selects the model's own play spectrum.
  m_model.initPlaySpectrum(spec ? spec : &m_model.m_playSpectrum);
}

// Repaints the document's other spectrum views, but only those set to show marks of other windows.
// This view is left out and has to be repainted by the caller; its amplitude pane and score are
// refreshed here.
void CSpektrumAnsicht::invalidateOtherViews() {
  if (CSpektrumDok* doc = GetDocument())
    for (CView* v : doc->getViews()) {
      auto* other = dynamic_cast<CSpektrumAnsicht*>(v);
      if (other && other != this && other->m_model.showsOtherWindowsMarks()) other->invalidateView();
    }
  refreshAmplPane();
  if (CSpektrumNoten* score = getNoten()) score->redraw();
}

void CSpektrumAnsicht::OnShowSwitchStrips() {
  m_model.m_showSwitchStrips = !m_model.m_showSwitchStrips;
  updateSwitchStrips();
  layoutZoomSliders();
  invalidateView();
}

void CSpektrumAnsicht::updateSwitchStrips() {
  m_model.updateStripVisibility();
  rebuildStrips(7);
}

// ---- Commands ----

bool CSpektrumAnsicht::hasCommand(int id) const {
  // Has to name each command group that onCommand and onUpdateCommand serve. A group added there
  // but not here would be reported as unknown.
  return CSpectrumViewModel::hasViewCommand(id) || hasDocCommand(id) || hasExportCommand(id) ||
         hasRecogCommand(id) || hasPoolCommand(id) || hasBarLineCommand(id) || hasSettingsCommand(id) ||
         hasInstrumentCommand(id) || hasToneEditCommand(id) || hasPlayCommand(id) || hasBoxCommand(id) ||
         hasFilterCommand(id) || hasChordCommand(id) || hasKeyCommand(id);
}

bool CSpektrumAnsicht::onCommand(int id) {
  // Chord commands come first and may decline, in which case the id goes on to the other groups.
  // For those the handler's answer is final.
  if (hasChordCommand(id) && onChordCommand(id)) return true;
  if (hasDocCommand(id)) return onDocCommand(id);
  if (hasExportCommand(id)) return onExportCommand(id);
  if (hasPoolCommand(id)) return onPoolCommand(id);
  if (hasPlayCommand(id)) return onPlayCommand(id);
  if (hasRecogCommand(id)) return onRecogCommand(id);
  if (hasBarLineCommand(id)) return onBarLineCommand(id);
  if (hasSettingsCommand(id)) return onSettingsCommand(id);
  if (hasInstrumentCommand(id)) return onInstrumentCommand(id);
  if (hasToneEditCommand(id)) return onToneEditCommand(id);
  if (hasBoxCommand(id)) return onBoxCommand(id);
  if (hasFilterCommand(id)) return onFilterCommand(id);
  if (hasKeyCommand(id)) return onKeyCommand(id);
  if (!hasCommand(id)) return false;
  const Qt::KeyboardModifiers held = paneKeyModifiers();
  const bool ctrlShift = (held & Qt::ControlModifier) && (held & Qt::ShiftModifier);
  // Only the view's own commands get this far. The model carries them out and returns a set of
  // flags, one for each follow-up that needs widgets, which the lines below work through.
  const int after = m_model.doViewCommand(id, ctrlShift);
  using M = CSpectrumViewModel;
  if (after & M::clearToneCache) m_toneCache.clear();
  if (after & M::rebuildStripsAndSliders) {
    // Rebuilding may change the strip's size, so the sliders are placed afterwards.
    rebuildStrips(7);
    layoutZoomSliders();
  }
  if (after & M::repaintScalePane)
    if (CSpektrumSkala* s = getSkala()) s->update();
  if (after & M::updateControlPane)
    if (CSpektrumRegelung* r = getRegelung()) r->UpdateControls();
  if (after & M::refreshAmpl) refreshAmplPane();
  // A change to the scale pane repaints the view as well, but none of the cached images is dropped
  // unless its own flag is set.
  if (after & (M::repaint | M::repaintResetCache | M::repaintResetScore | M::repaintScalePane))
    invalidateView((after & M::repaintResetCache) != 0, (after & M::repaintResetScore) != 0);
  // The status text, cursor and hover follow what changed under the pointer.
  if (after & M::mouseState) mousePositionChanged();
  return true;
}

// Asks the groups in the same order as onCommand, so the menu state comes from the handler that
// would also carry out the command. For an unknown id ui stays untouched.
bool CSpektrumAnsicht::onUpdateCommand(int id, CCmdUI& ui) {
  if (hasChordCommand(id) && onUpdateChordCommand(id, ui)) return true;
  if (hasDocCommand(id)) return onUpdateDocCommand(id, ui);
  if (hasExportCommand(id)) return onUpdateExportCommand(id, ui);
  if (hasPoolCommand(id)) return onUpdatePoolCommand(id, ui);
  if (hasPlayCommand(id)) return onUpdatePlayCommand(id, ui);
  if (hasRecogCommand(id)) return onUpdateRecogCommand(id, ui);
  if (hasBarLineCommand(id)) return onUpdateBarLineCommand(id, ui);
  if (hasSettingsCommand(id)) return onUpdateSettingsCommand(id, ui);
  if (hasInstrumentCommand(id)) return onUpdateInstrumentCommand(id, ui);
  if (hasToneEditCommand(id)) return onUpdateToneEditCommand(id, ui);
  if (hasBoxCommand(id)) return onUpdateBoxCommand(id, ui);
  if (hasFilterCommand(id)) return onUpdateFilterCommand(id, ui);
  if (hasKeyCommand(id)) return onUpdateKeyCommand(id, ui);
  bool enabled = true, checked = false;
  if (!m_model.updateViewCommand(id, enabled, checked)) return false;
  ui.enabled = enabled;
  ui.checked = checked;
  return true;
}

// ---- Host of the model ----

int CSpektrumAnsicht::clientWidth() const { return viewport()->width(); }
int CSpektrumAnsicht::clientHeight() const { return viewport()->height(); }
int CSpektrumAnsicht::scrollX() const { return getScrollPosition().x(); }
int CSpektrumAnsicht::scrollY() const { return getScrollPosition().y(); }
// Judged by the scroll range, not by a widget's visibility: a range of 0 means that everything
// fits.
bool CSpektrumAnsicht::hasHorzScrollBar() const { return getHorzScrollLimit() > 0; }
bool CSpektrumAnsicht::hasVertScrollBar() const { return getVertScrollLimit() > 0; }
int CSpektrumAnsicht::vertScrollLimit() const { return getVertScrollLimit(); }

void CSpektrumAnsicht::setScrollSizes(int width, int height) {
  // Negative sizes, as can come from a calculation on an empty document, are raised to 0. MM_TEXT
  // makes one unit one pixel.
  CScrollBufferView::setScrollSizes(MM_TEXT, QSize(std::max(width, 0), std::max(height, 0)));
}

void CSpektrumAnsicht::scrollTo(int x, int y) { scrollToPosition(QPoint(x, y)); }

void CSpektrumAnsicht::invalidate(bool resetCache, bool resetScore) { invalidateView(resetCache, resetScore); }

void CSpektrumAnsicht::setStatusText(const std::string& text) {
  if (CRahmen* frame = mainFrame()) frame->statusBar()->showMessage(QString::fromStdString(text));
}

void CSpektrumAnsicht::setTimeSliderPos(int pos) {
  // Without the blocker setValue would emit valueChanged and write the slider's value back into
  // the model. That matters because the slider limits its value: -40 would be shown as -20, and
  // the model would then be set to 20 samples per pixel.
  const QSignalBlocker block(m_timeZoomSlider);
  m_timeZoomSlider->setValue(pos);
}

void CSpektrumAnsicht::setPitchSliderPos(int pos) {
  const QSignalBlocker block(m_pitchZoomSlider);
  m_pitchZoomSlider->setValue(pos);
}

void CSpektrumAnsicht::layoutZoomSliders() {
  if (!m_model.m_zoomSlidersShown) {
    for (QSlider* s : {m_timeZoomSlider, m_pitchZoomSlider})
      if (s->isVisible()) s->hide();
    if (!hasFocus() && (m_timeZoomSlider->hasFocus() || m_pitchZoomSlider->hasFocus())) setFocus();
    return;
  }
  const bool strip = m_switchStrip && m_model.m_stripVisible[0] && m_model.m_showSwitchStrips;
  // QRect's right() and bottom() are the last pixels inside, hence the extra 1 before the gap of
  // 4. A strip at x 4 with width 100 ends at 103, so the time slider starts at 108.
  const QRect s = strip ? m_switchStrip->geometry() : QRect();
  const int x = strip ? s.right() + 1 + 4 : 36;
  const int y = strip ? s.top() : 4;
  const int h = strip ? s.height() : 28;
  // Takes the space up to 4 pixels from the edge, within 50 to 150. Without a strip, a client
  // width of 200 leaves 160 and gives 150; a width of 80 leaves 40 and gives 50, so the slider
  // then runs past the edge.
  const int w = std::clamp(clientWidth() - 4 - x, 50, 150);
  m_timeZoomSlider->setGeometry(x, y, w, h);
  m_timeZoomSlider->show();
  // The pitch axis can only be zoomed in the tone view. Its slider is as wide as the time slider
  // is high and starts below the strip, or at 36 without one, which keeps the corner free.
  if (m_model.m_viewMode) {
    const int px = strip ? s.left() : 4;
    const int py = strip ? s.bottom() + 1 + 4 : 36;
    m_pitchZoomSlider->setGeometry(px, py, h, std::clamp(clientHeight() - 4 - py, 50, 150));
    m_pitchZoomSlider->show();
  } else {
    m_pitchZoomSlider->hide();
  }
}

// The bits of which select the strips: 1 the view's own, 2 the amplitude diagram's, 4 the lower
// keyboard's; 7 means all. The view is no pane, so entry 0 stays null and the loop starts at 1,
// which makes 1 << i the matching bit.
void CSpektrumAnsicht::rebuildStrips(int which) {
  if ((which & 1) && m_switchStrip) m_switchStrip->UpdateButtons();
  CSpektrumPane* panes[] = {nullptr, getAmplDiagr(), getKlav()};
  for (size_t i = 1; i < 3; ++i)
    if ((which & (1 << i)) && panes[i] && panes[i]->switchStrip()) {
      panes[i]->switchStrip()->UpdateButtons();
      panes[i]->update();
    }
}

void CSpektrumAnsicht::repaintLowerPane() {
  if (CSpektrumKlav* p = getKlav()) p->update();
}

void CSpektrumAnsicht::refreshAmplPane() {
  if (CSpektrumAmplDiagr* p = getAmplDiagr()) p->refreshFromSpectrum();
}

// Without the pane this and the next two functions answer as for a pane that cannot scroll.
int CSpektrumAnsicht::amplScrollY() const {
  const CSpektrumAmplDiagr* p = getAmplDiagr();
  return p ? p->amplScrollY() : 0;
}

bool CSpektrumAnsicht::amplHasVertScrollBar() const {
  const CSpektrumAmplDiagr* p = getAmplDiagr();
  return p && p->amplHasVertScrollBar();
}

int CSpektrumAnsicht::amplVertScrollLimit() const {
  const CSpektrumAmplDiagr* p = getAmplDiagr();
  return p ? p->amplVertScrollLimit() : 0;
}

void CSpektrumAnsicht::amplScrollToY(int y) {
  if (CSpektrumAmplDiagr* p = getAmplDiagr()) p->amplScrollToY(y);
}

// ---- Drawing and mouse ----

void CSpektrumAnsicht::OnDrawBuffer(CDC* dc, int scrollX, int scrollY) {
  CSpektrumDok* doc = GetDocument();
  CDibBitmap* dib = getDibBuffer();
  // Nothing is drawn without a document, a pixel buffer and the first channel's spectrum; the
  // drawing code may rely on these.
  if (!doc || !dib || !doc->m_pSpectrum[0]) return;
  CSpectrumDrawContext c(*dc, dib->image(), m_model, *doc);
  setDrawGeometry(c, scrollX, scrollY, clientWidth(), clientHeight());
  c.background = toQColor(getBackColor());
  c.stereoCache = m_stereoProfiles;
  // The tone cache as the keyboard background reads it.
  class ToneProfiles : public CToneProfileSource {
   public:
    explicit ToneProfiles(CToneCache& cache) : m_cache(cache) {}
    bool hasProfile(int sample) override { return m_cache.hasProfile(sample); }
    void doCalc(int first, int last, int step) override { m_cache.doCalc(first, last, step); }
    void abortCalc() override { m_cache.abortCalc(); }
    bool isCalculating() override { return m_cache.isCalculating(); }
    const std::vector<uint8_t>* getProfilePtr(int sample) override { return m_cache.getProfilePtr(sample); }

   private:
    CToneCache& m_cache;
  } toneProfiles(m_toneCache);
  c.toneCache = &toneProfiles;
  c.toneImageCaches = &m_toneImages;
  c.staffSpellings = &m_model.m_staffSpellings;
  // The holistic preview's voice of the current page takes its velocities
  // from the sound: the legend shows what their colours mean.
  c.previewNoteVolume = m_model.m_cognPreviewItem >= 0 && m_model.m_cognPreview.currentFlag != 0;
  // The tone view reads the carpet through the recogniser.
  if (m_model.m_viewMode == 1) m_model.initToneRecog();
  // Collects the models of all the document's spectrum views, this one included, so the drawing
  // can reach marks set in other windows.
  for (CView* v : doc->getViews())
    if (auto* view = dynamic_cast<CSpektrumAnsicht*>(v)) c.documentViews.push_back(&view->m_model);
  if (m_model.m_showSwitchStrips && m_switchStrip && m_switchStrip->isVisible()) {
    CRect r;
    COLORREF colour = 0;
    m_switchStrip->GetLayout(r, colour);
    c.switchStripFrame = std::make_pair(r, colour);
  }
  // The context points to local objects such as the adapter above, so it must not be kept beyond
  // this call.
  drawSpectrumBuffer(c);
  // The panes show the same time and pitch as the view.
  for (QWidget* pane : std::initializer_list<QWidget*>{getSkala(), getAmplDiagr(), getKlav()})
    if (pane) pane->update();
  if (CSpektrumNoten* score = getNoten()) score->redraw();
}

// Repeats the conditions under which OnDrawBuffer returns early, so that full coverage is never
// promised for a buffer that would stay unpainted.
bool CSpektrumAnsicht::drawsWholeBuffer(int scrollX, int scrollY) const {
  const CSpektrumDok* doc = GetDocument();
  return doc && doc->m_pSpectrum[0] && m_model.keyboardCoversClient(scrollX, scrollY, clientWidth(), clientHeight());
}

void CSpektrumAnsicht::resizeEvent(QResizeEvent* e) {
  // The base class goes first, since the sliders are placed by the new client size.
  CScrollBufferView::resizeEvent(e);
  layoutZoomSliders();
}

// Maps the model's cursor numbers to Qt's shapes, so that the model needs no Qt types for them.
// Any other number gives the arrow.
Qt::CursorShape cursorShapeOf(int cursorId) {
  using M = CSpectrumViewModel;
  switch (cursorId) {
    case M::cursorSizeAll: return Qt::SizeAllCursor;
    case M::cursorSizeNS: return Qt::SizeVerCursor;
    case M::cursorSizeWE: return Qt::SizeHorCursor;
    case M::cursorSizeNWSE: return Qt::SizeFDiagCursor;
    case M::cursorSizeNESW: return Qt::SizeBDiagCursor;
  }
  return Qt::ArrowCursor;
}

namespace {

// The virtual key of a Qt key, the keys of shifted digits left out.
int unshiftedVirtualKeyOf(int key) {
  // Letters, digits and function keys are consecutive in both numberings, so an offset is enough:
  // F5 is four after F1 and gives 0x74.
  if (key >= Qt::Key_A && key <= Qt::Key_Z) return 'A' + (key - Qt::Key_A);
  if (key >= Qt::Key_0 && key <= Qt::Key_9) return '0' + (key - Qt::Key_0);
  if (key >= Qt::Key_F1 && key <= Qt::Key_F24) return 0x70 + (key - Qt::Key_F1);
  switch (key) {
    case Qt::Key_Backspace: return 0x08;
    case Qt::Key_Tab: return 0x09;
    // Both Enter keys share one virtual key, so commands cannot tell them apart.
    case Qt::Key_Return:
    case Qt::Key_Enter: return 0x0D;
    case Qt::Key_Shift: return 0x10;
    case Qt::Key_Control: return 0x11;
    case Qt::Key_Alt: return 0x12;
    case Qt::Key_Escape: return 0x1B;
    case Qt::Key_Space: return 0x20;
    case Qt::Key_PageUp: return 0x21;
    case Qt::Key_PageDown: return 0x22;
    case Qt::Key_End: return 0x23;
    case Qt::Key_Home: return 0x24;
    case Qt::Key_Left: return 0x25;
    case Qt::Key_Up: return 0x26;
    case Qt::Key_Right: return 0x27;
    case Qt::Key_Down: return 0x28;
    case Qt::Key_Insert: return 0x2D;
    case Qt::Key_Delete: return 0x2E;
    case Qt::Key_Plus: return 0xBB;
    case Qt::Key_Comma: return 0xBC;
    case Qt::Key_Minus: return 0xBD;
    case Qt::Key_Period: return 0xBE;
  }
  // 0 stands for a key without a counterpart here.
  return 0;
}

// The top row's digit keys 1 to 9 and 0 as X key codes (evdev's plus 8,
// which xcb and Wayland give as the scan code), the same on every layout.
constexpr quint32 kDigitRowFirst = 10, kDigitRowLast = 19;

}  // namespace

// Translates by character alone. Qt reports the shifted character, so Shift+7 on a German keyboard
// arrives as a slash and has to be turned back into '7' for digit commands to work with Shift
// held.
int virtualKeyOf(int key) {
  switch (key) {
    // Shift with a digit, as a German keyboard labels the keys.
    case Qt::Key_Equal: return '0';
    case Qt::Key_Exclam: return '1';
    case Qt::Key_QuoteDbl: return '2';
    case Qt::Key_section: return '3';
    case Qt::Key_Dollar: return '4';
    case Qt::Key_Percent: return '5';
    case Qt::Key_Ampersand: return '6';
    case Qt::Key_Slash: return '7';
    case Qt::Key_ParenLeft: return '8';
    case Qt::Key_ParenRight: return '9';
  }
  return unshiftedVirtualKeyOf(key);
}

// Prefers the key's position to its character, so the digit row works on any layout: the first key
// of a French keyboard gives "&" unshifted, but its scan code 10 still yields '1'.
int virtualKeyOf(const QKeyEvent& e) {
  const quint32 scan = e.nativeScanCode();
  // Events without a scan code, such as those created by the program, can only be judged by their
  // character.
  if (scan == 0) return virtualKeyOf(e.key());
  if (scan >= kDigitRowFirst && scan <= kDigitRowLast) {
    // AltGr gives the key's third character ("{" on a German keyboard's 7),
    // no digit: Windows sees Ctrl+Alt there, which no digit command takes.
    if (e.modifiers().testFlag(Qt::GroupSwitchModifier)) return 0;
    // The 0 key lies to the right of the 9 and has the last code, so it is handled apart. The
    // others count up from '1': code 16 is six after the first and gives '7'.
    return scan == kDigitRowLast ? '0' : static_cast<int>('1' + (scan - kDigitRowFirst));
  }
  // Any other key's character is no digit of the top row, though a German
  // keyboard has it there ("!" lies elsewhere on a French one); the numeric
  // keypad's digits stay digits.
  return unshiftedVirtualKeyOf(e.key());
}
