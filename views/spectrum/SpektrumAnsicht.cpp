#include "views/spectrum/SpektrumAnsicht.h"

#include "documents/SpektrumDok.h"
#include "framework/ui/GdiTools.h"
#include "views/panes/ButtonPoolWnd.h"
#include "views/panes/PaneSupport.h"
#include "views/panes/SpektrumPane.h"
#include "views/panes/SpektrumRahmen.h"
#include "views/panes/SpektrumRegelung.h"

#include <QMdiSubWindow>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>

CSpektrumAnsicht::CSpektrumAnsicht(QWidget* parent) : QWidget(parent) {
  setFocusPolicy(Qt::StrongFocus);
  setMouseTracking(true);
  setAttribute(Qt::WA_OpaquePaintEvent);
  m_notify.setHandler([](unsigned, WPARAM, LPARAM) -> LRESULT { return 0; });
  m_switchStrip = new CButtonPoolWnd(this);
  m_switchStrip->Create(this, this, 0);
}

CSpektrumAnsicht::~CSpektrumAnsicht() = default;

CSpektrumDok* CSpektrumAnsicht::GetDocument() const {
  return dynamic_cast<CSpektrumDok*>(CView::GetDocument());
}

int CSpektrumAnsicht::numChannels() const {
  const CSpektrumDok* doc = GetDocument();
  return doc ? doc->m_nNumChan : 1;
}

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

void CSpektrumAnsicht::resetState() {
  m_viewMode = 0;
  m_toneBackground = 0;
  m_showSwitchStrips = true;
  m_stripHidden = {};
  m_colorMidiVolume = false;
  m_rightPaneModeFreq = 0;
  m_lowerPaneModeFreq = 1;
  m_rightPaneModeTone = 4;
  m_lowerPaneModeTone = 2;
  m_visibility = {100.0, 100.0, 0.9};
  m_channelDisplay = 0;
  m_stereoFilterKind = 0;
  m_stereoFilterLo = -0.015;
  m_stereoFilterHi = 0.015;
  m_stereoInactiveIntensity = 0.5;
  m_timeStretch = 1.0;
  m_timeStretchCtrl = 0.5;
  m_timeStretchShift = 2.0;
  m_editProfile = 1;
  m_zoomSlidersShown = false;
  m_boxHit = m_boxDragging = false;
}

void CSpektrumAnsicht::OnInitialUpdate() {
  resetState();
  updateSwitchStrips();
  if (CSpektrumRegelung* r = getRegelung()) {
    CSpektrumRegelung::setSliderPos(r->m_sliderSpectrum, CSpektrumRegelung::VisibilityToPos(m_visibility[0]));
    CSpektrumRegelung::setSliderPos(r->m_sliderWaveLines, CSpektrumRegelung::VisibilityToPos(m_visibility[1]));
    CSpektrumRegelung::setSliderPos(r->m_sliderMidiNotes, CSpektrumRegelung::VisibilityToPos(m_visibility[2]));
    CSpektrumRegelung::setSliderPos(r->m_sliderTempo, CSpektrumRegelung::TimeStretchToPos(m_timeStretch));
    r->SetStereoFilterRange(m_stereoFilterKind, m_stereoFilterLo, m_stereoFilterHi);
  }
  m_initialised = true;
  OnUpdate(nullptr, 0, nullptr);
}

void CSpektrumAnsicht::OnUpdate(CView*, LPARAM, void*) {
  if (CSpektrumRegelung* r = getRegelung(); r && m_initialised) r->UpdateControls();
  invalidateView();
}

void CSpektrumAnsicht::titleChanged() {
  if (CSpektrumRahmen* frame = getRahmen()) frame->updateTitle();
}

void CSpektrumAnsicht::closeFrame() {
  CSpektrumRahmen* frame = getRahmen();
  if (!frame) return;
  if (auto* sub = qobject_cast<QMdiSubWindow*>(frame->keyWindow())) sub->close();
  else frame->close();
}

bool CSpektrumAnsicht::handleKeyDown(bool down, bool repeat, int virtualKey) {
  if (!down) return false;
  // Held keys are navigation keys only.
  if (repeat) return false;
  const Qt::KeyboardModifiers held =
      paneKeyModifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier);
  if (held != Qt::NoModifier) return false;
  switch (virtualKey) {
    case 'Z': showZoomSliders(); return true;
  }
  return false;
}

void CSpektrumAnsicht::setViewMode(bool toneView, int background) {
  m_viewMode = toneView ? 1 : 0;
  if (background >= 0) m_toneBackground = background ? 1 : 0;
  updateSwitchStrips();
  invalidateView(true);
}

int CSpektrumAnsicht::getRightPaneMode() const {
  return m_viewMode ? m_rightPaneModeTone : m_rightPaneModeFreq;
}

int CSpektrumAnsicht::getBottomPaneMode() const {
  return m_viewMode ? m_lowerPaneModeTone : m_lowerPaneModeFreq;
}

void CSpektrumAnsicht::setRightPaneMode(int mode) {
  (m_viewMode ? m_rightPaneModeTone : m_rightPaneModeFreq) = mode;
  if (CSpektrumAmplDiagr* p = getAmplDiagr()) {
    if (p->switchStrip()) p->switchStrip()->UpdateButtons();
    p->update();
  }
}

void CSpektrumAnsicht::setBottomPaneMode(int mode) {
  (m_viewMode ? m_lowerPaneModeTone : m_lowerPaneModeFreq) = mode;
  if (CSpektrumKlav* p = getKlav()) {
    if (p->switchStrip()) p->switchStrip()->UpdateButtons();
    p->update();
  }
}

void CSpektrumAnsicht::showZoomSliders() { m_zoomSlidersShown = true; }

void CSpektrumAnsicht::setEditProfile(int profile) {
  if (profile < 0 || profile > 5) return;
  m_editProfile = profile;
  m_boxHit = m_boxDragging = false;
  updateSound();
  if (CSpektrumRegelung* r = getRegelung()) r->update();
  invalidateView();
  if (CSpektrumAmplDiagr* p = getAmplDiagr()) p->update();
}

// The tempo, edit-profile and stereo-filter dialogs come with the tool
// dialogs; until then these commands change nothing.
void CSpektrumAnsicht::editProfiles() {}
void CSpektrumAnsicht::editTempo() {}
void CSpektrumAnsicht::editStereoFilter() {}

void CSpektrumAnsicht::applyTempo(double stretch, double stretchCtrl, double stretchShift) {
  m_timeStretch = stretch;
  m_timeStretchCtrl = stretchCtrl;
  m_timeStretchShift = stretchShift;
  if (CSpektrumRegelung* r = getRegelung())
    CSpektrumRegelung::setSliderPos(r->m_sliderTempo, CSpektrumRegelung::TimeStretchToPos(stretch));
}

void CSpektrumAnsicht::applyStereoFilter(int kind, double lo, double hi, double inactiveIntensity) {
  if (kind != m_stereoFilterKind || lo != m_stereoFilterLo || hi != m_stereoFilterHi) {
    m_stereoFilterKind = kind;
    m_stereoFilterLo = std::min(lo, hi);
    m_stereoFilterHi = std::max(lo, hi);
    if (CSpektrumRegelung* r = getRegelung()) r->SetStereoFilterRange(kind, m_stereoFilterLo, m_stereoFilterHi);
    updateSound();
  }
  m_stereoInactiveIntensity = inactiveIntensity;
  invalidateView();
}

void CSpektrumAnsicht::setChannelDisplayMode(int mode) {
  if (mode < 0 || mode > 5) return;
  m_channelDisplay = mode;
  if (CSpektrumRegelung* r = getRegelung()) r->UpdateControls();
  invalidateView(true);
}

void CSpektrumAnsicht::setStereoFilterRange(double lo, double hi) {
  m_stereoFilterLo = std::min(lo, hi);
  m_stereoFilterHi = std::max(lo, hi);
  invalidateView();
}

void CSpektrumAnsicht::setVisibility(int kind, double factor) {
  if (kind < 0 || kind > 2) return;
  m_visibility[size_t(kind)] = factor;
  invalidateView(kind == 0);
}

void CSpektrumAnsicht::invalidateView(bool, bool) { update(); }

void CSpektrumAnsicht::OnShowSwitchStrips() {
  m_showSwitchStrips = !m_showSwitchStrips;
  updateSwitchStrips();
  invalidateView();
}

void CSpektrumAnsicht::updateSwitchStrips() {
  for (size_t i = 0; i < 3; ++i) m_stripVisible[i] = m_showSwitchStrips && !m_stripHidden[i];
  if (m_switchStrip) m_switchStrip->UpdateButtons();
  for (CSpektrumPane* p : {static_cast<CSpektrumPane*>(getAmplDiagr()), static_cast<CSpektrumPane*>(getKlav())})
    if (p && p->switchStrip()) {
      p->switchStrip()->UpdateButtons();
      p->update();
    }
}

void CSpektrumAnsicht::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), Qt::white);
  if (m_showSwitchStrips && m_switchStrip) {
    CRect r;
    COLORREF c = 0;
    m_switchStrip->GetLayout(r, c);
    p.setPen(toQColor(c));
    p.setBrush(Qt::NoBrush);
    p.drawRect(r.left, r.top, r.width() - 1, r.height() - 1);
  }
}

void CSpektrumAnsicht::mouseMoveEvent(QMouseEvent* e) {
  const QPoint p = e->position().toPoint();
  trackSwitchStrip(this, m_switchStrip, p.x(), p.y());
  QWidget::mouseMoveEvent(e);
}

int virtualKeyOf(int key) {
  if (key >= Qt::Key_A && key <= Qt::Key_Z) return 'A' + (key - Qt::Key_A);
  if (key >= Qt::Key_0 && key <= Qt::Key_9) return '0' + (key - Qt::Key_0);
  if (key >= Qt::Key_F1 && key <= Qt::Key_F24) return 0x70 + (key - Qt::Key_F1);
  switch (key) {
    case Qt::Key_Backspace: return 0x08;
    case Qt::Key_Tab: return 0x09;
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
  return 0;
}
