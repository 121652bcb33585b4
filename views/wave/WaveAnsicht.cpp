/*
 * Shows one or two sample pools as a scrollable, zoomable waveform, turns mouse, key and command
 * input into changes of m_model, and plays the pools through m_player. Input handlers alter the
 * model first, then repaint, and OnDrawBuffer paints from the model and the document's pools.
 * Playback runs the other way: the player's reports pass through m_reports, which adds a
 * generation number, and m_notify to onMessage and onPosition, which move the play cursor and may
 * scroll the view. Scroll positions are in pixel columns and ranges in samples, with
 * m_samplesPerPixel converting between them. A change of zoom or sample count must go through
 * OnUpdate before scrolling, because it sets the scroll limits.
 */
#include "views/wave/WaveAnsicht.h"

#include "app/Rahmen.h"
#include "audio/SoundServices.h"
#include "platform/MessageService.h"
#include "views/wave/WaveRahmen.h"
#include "views/wave/WaveRegelung.h"
#include "views/wave/draw/WaveDraw.h"
#include "views/wave/input/WaveInput.h"

#include <QApplication>
#include <QMdiSubWindow>
#include <QMouseEvent>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QSlider>
#include <QStatusBar>
#include <QWheelEvent>

#include <algorithm>

CWaveAnsicht::CWaveAnsicht(QWidget* parent) : CScrollBufferView(parent) {
  setObjectName(QStringLiteral("waveAnsicht"));
  setFocusPolicy(Qt::StrongFocus);
  setMouseTracking(true);
  // The scroll area receives its mouse events through the viewport, so the viewport needs tracking
  // too. Without it, moves would arrive only while a button is held and the hover cursor would
  // stand still.
  viewport()->setMouseTracking(true);
  viewport()->setCursor(Qt::CrossCursor);
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setViewportMode(false);
  setOwnScrolling(true, false);
  setBackColor(0xFFFFFF);
  m_notify.setHandler([this](unsigned msg, WPARAM w, LPARAM l) { return onMessage(msg, w, l); });
  m_started = std::chrono::steady_clock::now();
  m_dragTimer.setInterval(100);
  connect(&m_dragTimer, &QTimer::timeout, this, &CWaveAnsicht::onDragTimer);
  // Only the user's own moves of the bar pause the following.
  connect(horizontalScrollBar(), &QScrollBar::actionTriggered, this, [this](int) { noteUserScroll(); });
}

CWaveAnsicht::~CWaveAnsicht() {
  // The player is stopped while m_reports, m_notify and the viewport still exist, since stopPlayer
  // and late reports use them.
  m_dragTimer.stop();
  stopPlayer();
}

CWaveDok* CWaveAnsicht::GetDocument() const { return dynamic_cast<CWaveDok*>(CView::GetDocument()); }

// Gives 0 without a document or a first pool, so a result above 0 guarantees that both
// GetDocument() and m_pPool[0] are non-null. Other methods dereference them on that strength.
int CWaveAnsicht::numChannels() const {
  const CWaveDok* doc = GetDocument();
  if (!doc || !doc->m_pPool[0]) return 0;
  const int n = std::clamp(doc->m_nNumChan, 0, 2);
  // A document that announces two channels but holds one pool counts as mono, so a result of 2
  // guarantees m_pPool[1] as well.
  return n == 2 && !doc->m_pPool[1] ? 1 : n;
}

int CWaveAnsicht::sampleCount() const {
  if (numChannels() <= 0) return 0;
  const CWaveDok* doc = GetDocument();
  int n = doc->m_pPool[0]->getSize();
  // The shorter pool sets the length, so an index below the result is valid in both. Pools of 1000
  // and 900 samples give 900.
  if (numChannels() == 2) n = std::min(n, doc->m_pPool[1]->getSize());
  return n;
}

// Takes the time scale from the first pool for both channels. The result is 0.0 if there is no
// pool or its rate is not positive.
double CWaveAnsicht::secondsPerSample() const {
  const CWaveDok* doc = GetDocument();
  if (!doc || !doc->m_pPool[0] || doc->m_pPool[0]->getSampleRate() <= 0) return 0.0;
  return doc->m_pPool[0]->getSamplePeriod();
}

// Climbs the parent chain, because the frame need not be the direct parent. It gives null when the
// view sits in no such frame, and callers have to test for that.
CWaveRahmen* CWaveAnsicht::getRahmen() const {
  for (QWidget* w = parentWidget(); w; w = w->parentWidget())
    if (auto* f = qobject_cast<CWaveRahmen*>(w)) return f;
  return nullptr;
}

CWaveRegelung* CWaveAnsicht::getRegelung() const {
  CWaveRahmen* f = getRahmen();
  return f ? f->getRegelung() : nullptr;
}

double CWaveAnsicht::stopWatchSeconds() const {
  if (m_clock) return m_clock();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - m_started).count();
}

void CWaveAnsicht::setStatusText(const std::string& text) {
  m_statusText = text;
  if (CRahmen* frame = mainFrame()) frame->statusBar()->showMessage(QString::fromStdString(text));
}

// ---- document and state ----

void CWaveAnsicht::applyScrollSizes() { setScrollSizes(MM_TEXT, QSize(getColumnCount(sampleCount()), 0)); }

void CWaveAnsicht::OnInitialUpdate() {
  m_model.setDefaults();
  // The stop watch starts near 0 at construction, so with the built-in clock onPosition does not
  // follow during the first two seconds either.
  m_model.m_lastUserScroll = 0.0;
  if (CWaveRegelung* r = getRegelung()) {
    // The slider holds the negated zoom. Its signals are blocked because the model already has
    // this value and the change must not come back as a user's move.
    const QSignalBlocker block(r->slider());
    r->slider()->setValue(-m_model.m_samplesPerPixel);
  }
  m_initialised = true;
  OnUpdate(nullptr, 0, nullptr);
  // The main frame's note that a maximised window covers the previous one.
  QTimer::singleShot(0, this, [this] {
    // Runs from the event loop, after the current call has returned. Having the view as context
    // object cancels it if the view is destroyed first, and both frames are looked up only at that
    // point.
    if (CRahmen* f = mainFrame())
      if (CWaveRahmen* r = getRahmen()) f->onNewWindowDlg(r->keyWindow());
  });
}

// Ignores sender and hint and refreshes everything. The model is clamped to the current sample
// count first, because the scroll size is then computed from model and count.
void CWaveAnsicht::OnUpdate(CView*, LPARAM, void*) {
  m_model.clampToPool(sampleCount());
  applyScrollSizes();
  viewport()->update();
  if (CWaveRegelung* r = getRegelung()) r->update();
}

void CWaveAnsicht::closeFrame() {
  CWaveRahmen* frame = getRahmen();
  if (!frame) return;
  // Playback ends before the close, which may take this view down with it.
  stopPlayer();
  // Inside an MDI area the enclosing sub-window is what has to close; otherwise the frame is
  // closed itself.
  if (auto* sub = qobject_cast<QMdiSubWindow*>(frame->keyWindow())) sub->close();
  else frame->close();
}

void CWaveAnsicht::titleChanged() {
  if (CWaveRahmen* frame = getRahmen()) frame->updateTitle();
}

void CWaveAnsicht::saveViewState(CWaveViewState& state) {
  if (CWaveRahmen* frame = getRahmen()) {
    frame->fillPlacement(state.m_placement);
    state.m_nCtrlPaneWidth = frame->controlPaneWidth();
  } else {
    // Without a frame the placement is zeroed except for its first entry, the length, and the pane
    // width stays as the caller set it.
    state.m_placement.fill(0);
    state.m_placement[0] = CWaveViewState::placementLength;
  }
  const QPoint pos = getScrollPosition();
  state.m_scrollX = pos.x();
  state.m_scrollY = pos.y();
  m_model.fillState(state);
}

// Order matters here: the model takes the state, the slider is matched to it, OnUpdate derives the
// scroll limits from the restored zoom, and scrollTo comes last so that the position is clamped to
// those new limits.
void CWaveAnsicht::restoreViewState(const CWaveViewState& state) {
  if (CWaveRahmen* frame = getRahmen()) {
    frame->applyPlacement(state.m_placement);
    frame->setControlPaneWidth(std::clamp<int>(state.m_nCtrlPaneWidth, 0, CWaveRegelung::defaultWidth));
  }
  m_model.takeState(state);
  if (CWaveRegelung* r = getRegelung()) {
    const QSignalBlocker block(r->slider());
    r->slider()->setValue(-m_model.m_samplesPerPixel);
  }
  OnUpdate(nullptr, 0, nullptr);
  scrollTo(state.m_scrollX, state.m_scrollY);
}

void CWaveAnsicht::scrollTo(int x, int y) {
  // The base clamps to the limits, which are 0 for an absent or disabled bar.
  scrollToPosition(QPoint(x, y));
}

bool CWaveAnsicht::calcLayout(CWaveLayout& layout) const {
  return m_model.calcLayout(viewport()->height(), numChannels(), layout);
}

// ---- zoom, channels, keys ----

void CWaveAnsicht::setSamplesPerPixel(int spp, bool moveSlider) {
  // Zoom is the negated slider value, so the bounds swap: a slider from -500 to -1 would allow 1
  // to 500 samples per pixel. The slider's maximum has to stay below 0, because the zoom is used
  // as a divisor.
  int lo = -CWaveViewModel::sliderMax, hi = -CWaveViewModel::sliderMin;
  if (CWaveRegelung* r = getRegelung()) {
    lo = -r->slider()->maximum();
    hi = -r->slider()->minimum();
  }
  spp = std::clamp(spp, lo, hi);
  if (spp != m_model.m_samplesPerPixel) {
    const int w = viewport()->width();
    // The sample at the middle of the window, taken with the old zoom before it is overwritten, so
    // that zooming keeps it in place.
    const long centre = (static_cast<long>(getScrollPosition().x()) + w / 2) * m_model.m_samplesPerPixel;
    m_model.m_samplesPerPixel = spp;
    if (moveSlider)
      if (CWaveRegelung* r = getRegelung()) {
        const QSignalBlocker block(r->slider());
        r->slider()->setValue(-spp);
      }
    // Sets the scroll limits for the new zoom. Scrolling before this would clamp to the old limits
    // and lose the centre when zooming in.
    OnUpdate(nullptr, 0, nullptr);
    // With width 400, scroll 1000 and zoom 10, the centre is (1000 + 200) * 10 = 12000. At zoom 20
    // the new scroll is 12000 / 20 - 200 = 400, which puts sample 12000 in the middle again.
    scrollTo(static_cast<int>(centre / spp - w / 2), getScrollPosition().y());
  }
  setStatusText(waveZoomText(spp));
}

void CWaveAnsicht::setChannelMode(int mode) {
  if (mode == m_model.m_channelMode) return;
  // The running player was given its pools according to the old mode, so it cannot simply carry
  // on.
  stopPlayer();
  m_model.m_channelMode = mode;
  viewport()->update();
  if (CWaveRegelung* r = getRegelung()) r->update();
}

// Returns false for a key that changes nothing, such as one that would scroll past the limit, so
// the caller can use it otherwise. Keys are also refused during a drag or without focus.
bool CWaveAnsicht::onKeyDown(bool pressed, int key, Qt::KeyboardModifiers mods) {
  if (!pressed || m_model.m_dragging || !hasFocus()) return false;
  CWaveKey k = CWaveKey::other;
  switch (key) {
    case Qt::Key_Home: k = CWaveKey::home; break;
    case Qt::Key_End: k = CWaveKey::end; break;
    case Qt::Key_Left: k = CWaveKey::left; break;
    case Qt::Key_Right: k = CWaveKey::right; break;
    case Qt::Key_Up: k = CWaveKey::up; break;
    case Qt::Key_Down: k = CWaveKey::down; break;
    case Qt::Key_PageUp: k = CWaveKey::pageUp; break;
    case Qt::Key_PageDown: k = CWaveKey::pageDown; break;
    default: return false;
  }
  const CWaveKeyAction a =
      waveKeyAction(m_model, k, mods & Qt::ShiftModifier, mods & Qt::ControlModifier, mods & Qt::AltModifier,
                    viewport()->width(), sampleCount());
  const QPoint pos = getScrollPosition();
  switch (a.kind) {
    case CWaveKeyAction::scrollTo: {
      const int x = std::clamp(a.value, 0, getHorzScrollLimit());
      if (x == pos.x()) return false;
      noteUserScroll();
      scrollTo(x, pos.y());
      viewport()->repaint();
      return true;
    }
    case CWaveKeyAction::scrollBy:
      // The first call, with false, just tests whether the view can move. That way a key pressed
      // at the end of the range does not pause the following.
      if (!OnScrollBy(QSize(a.value, 0), false)) return false;
      noteUserScroll();
      OnScrollBy(QSize(a.value, 0), true);
      viewport()->repaint();
      return true;
    case CWaveKeyAction::zoom:
      setSamplesPerPixel(a.value, true);
      return true;
    default: return false;
  }
}

void CWaveAnsicht::wheelEvent(QWheelEvent* e) {
  if (e->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier)) {
    // During a drag the zoom stays as it is, but the event is still accepted below, so it does not
    // turn into a scroll.
    if (!m_model.m_dragging) {
      // Qt turns a Shift wheel into a horizontal one on some platforms.
      const int delta = e->angleDelta().y() != 0 ? e->angleDelta().y() : e->angleDelta().x();
      const int steps = waveWheelSteps(m_model, delta);
      if (steps != 0) setSamplesPerPixel(m_model.m_samplesPerPixel + steps, true);
    }
    e->accept();
    return;
  }
  if (doMouseWheel(e->modifiers(), e->angleDelta().y(), e->position().toPoint())) e->accept();
  else e->ignore();
}

void CWaveAnsicht::scrollContentsBy(int dx, int dy) { CScrollBufferView::scrollContentsBy(dx, dy); }

void CWaveAnsicht::focusInEvent(QFocusEvent* e) {
  CScrollBufferView::focusInEvent(e);
  if (CRahmen* f = mainFrame()) f->updateViewToolbarButtons(0);
}

// ---- drawing ----

void CWaveAnsicht::OnDrawBuffer(CDC* dc, int scrollX, int) {
  CWaveDrawData d;
  d.numChannels = numChannels();
  d.n = sampleCount();
  const CWaveDok* doc = GetDocument();
  // The loop does not run when numChannels is 0, so a missing document is never dereferenced here.
  for (int c = 0; c < d.numChannels; ++c) d.channel[c] = doc->m_pPool[c]->getData();
  d.secondsPerSample = secondsPerSample();
  drawWaveView(*dc, m_model, d, CWaveViewport{scrollX, viewport()->width(), viewport()->height()});
}

// ---- mouse ----

void CWaveAnsicht::mousePressEvent(QMouseEvent* e) {
  if (e->button() != Qt::LeftButton) return;
  setFocus();
  const int n = sampleCount();
  if (n <= 0) return;
  const QPoint p = e->position().toPoint();
  const long sample = waveSampleAt(p.x(), getScrollPosition().x(), m_model.m_samplesPerPixel);
  // Changes the model itself and reports what is left to do here: sound the beep, start the
  // edge-scroll timer or start playback.
  const CWaveClick click = waveLeftDown(m_model, sample, n, e->modifiers() & Qt::ShiftModifier,
                                        e->modifiers() & Qt::AltModifier, isPlaying());
  switch (click) {
    case CWaveClick::beep: QApplication::beep(); return;
    case CWaveClick::dragStarted: m_dragTimer.start(); break;
    case CWaveClick::playFrom: play(false, static_cast<int>(sample)); break;
    default: break;
  }
  m_lastMouse = p;
  mouseMoved(m_lastMouse);
  viewport()->update();
}

void CWaveAnsicht::mouseMoveEvent(QMouseEvent* e) { mouseMoved(e->position().toPoint()); }

void CWaveAnsicht::mouseMoved(QPoint p) {
  m_lastMouse = p;
  const int n = sampleCount();
  if (n <= 0) return;
  long sample = waveSampleAt(p.x(), getScrollPosition().x(), m_model.m_samplesPerPixel);
  if (m_model.m_dragging) {
    // A drag may leave the waveform on either side, and its end then sticks to the first or last
    // sample: with 1000 samples, 1200 becomes 999. Without a drag the sample stays unclamped, so
    // the tests below can tell that the mouse is outside.
    sample = std::clamp<long>(sample, 0, n - 1);
    waveDragTo(m_model, sample, n);
  }
  std::string text;
  const double sp = secondsPerSample();
  if (!m_model.m_dragging && sample >= 0 && sample < n) {
    CWaveLayout layout;
    if (calcLayout(layout))
      for (int i = 0; i < layout.curves; ++i) {
        const double v = layout.curve[i].valueAt(p.y());
        // A value within -1 to 1 means that the mouse height lies inside this curve's band. The
        // first curve that matches supplies the text.
        if (v >= -1.0 && v <= 1.0) {
          text = waveValueText(sample * sp, v);
          break;
        }
      }
  }
  if (m_model.m_selActive) {
    if (!text.empty()) text += ".     ";
    text += waveRangeText(m_model.m_selStart, m_model.m_selEnd, sp);
  }
  setStatusText(text);
  if (m_model.m_dragging) {
    m_model.m_hoverSample = static_cast<int>(sample);
    // Repaints on every call during a drag, because waveDragTo may have moved the range. The hover
    // branch below repaints only when the sample changes.
    viewport()->update();
  } else if (sample >= 0 && sample < n && sample != m_model.m_hoverSample) {
    m_model.m_hoverSample = static_cast<int>(sample);
    viewport()->update();
  }
}

void CWaveAnsicht::endDrag() {
  if (!m_model.m_dragging) return;
  m_dragTimer.stop();
  m_model.m_dragging = 0;
  // A looping playback still has the old bounds, so it is started again with the range just
  // dragged.
  if (isPlaying() && m_model.m_rangePlaying) play(true, 0);
}

void CWaveAnsicht::mouseReleaseEvent(QMouseEvent* e) {
  if (e->button() == Qt::LeftButton) endDrag();
}

void CWaveAnsicht::mouseDoubleClickEvent(QMouseEvent* e) {
  if (e->button() != Qt::LeftButton) return;
  const int n = sampleCount();
  if (n <= 0) return;
  const long sample =
      waveSampleAt(e->position().toPoint().x(), getScrollPosition().x(), m_model.m_samplesPerPixel);
  // Past the end there is nothing to play from, so it beeps and leaves any running playback alone.
  // A position left of the start counts as sample 0.
  if (sample >= n) {
    QApplication::beep();
    return;
  }
  if (!isPlaying()) play(false, static_cast<int>(std::max(0L, sample)));
  else stopPlayer();
}

// A mouse held still near the edge sends no move events. The timer therefore scrolls and feeds the
// last position in again, which now lies over another sample and so extends the range.
void CWaveAnsicht::onDragTimer() {
  const int dx = waveEdgeScroll(m_lastMouse.x(), viewport()->width());
  if (dx == 0) return;
  OnScrollBy(QSize(dx, 0), true);
  mouseMoved(m_lastMouse);
}

// ---- range and playback ----

bool CWaveAnsicht::hasSelection() const { return sampleCount() > 0 && m_model.hasSelection(); }

bool CWaveAnsicht::ensureSelection() {
  if (hasSelection()) return true;
  const int n = sampleCount();
  if (n <= 0) return false;
  if (AfxMessageBox("Diese Funktion bezieht sich auf den markierten Zeitbereich, im Moment ist aber keiner "
                    "vorhanden. Möchten Sie den gesamten Zeitbereich markieren und fortfahren?",
                    MB_OKCANCEL | MB_ICONQUESTION) != IDOK)
    return false;
  m_model.m_selActive = 1;
  m_model.m_selStart = 0;
  // The end is inclusive: 1000 samples are marked as 0 to 999.
  m_model.m_selEnd = n - 1;
  // Replays the last mouse position so that the status text shows the new range.
  mouseMoved(m_lastMouse);
  viewport()->repaint();
  restartLoopIfPlaying();
  return hasSelection();
}

void CWaveAnsicht::selectAll() {
  const int n = sampleCount();
  if (n <= 0) return;
  m_model.m_selActive = 1;
  m_model.m_selStart = 0;
  m_model.m_selEnd = n - 1;
  mouseMoved(m_lastMouse);
  viewport()->update();
  restartLoopIfPlaying();
}

void CWaveAnsicht::restartLoopIfPlaying() {
  if (isPlaying() && m_model.m_rangePlaying) play(true, 0);
}

// Also called when nothing is playing, since each call begins a new generation. The player is
// stopped before the number is raised; otherwise a last report from the old playback could carry
// the new number and pass the test in onPosition.
void CWaveAnsicht::stopPlayer() {
  m_player.stop();
  // Reports still queued belong to the playback just stopped.
  m_reports.m_gen = ++m_generation;
  if (m_model.m_playingMarks) {
    m_model.m_playingMarks = 0;
    viewport()->update();
  }
}

void CWaveAnsicht::play(bool loop, int first) {
  const int n = sampleCount();
  if (n <= 0) return;
  int a = std::clamp(first, 0, n - 1), b = n - 1;
  if (loop) {
    // The range may reach beyond a pool that has become shorter. Clamping the end to at least a
    // keeps the bounds in order: with 500 samples, 100 to 900 plays 100 to 499, and 600 to 900
    // plays sample 499.
    a = m_model.m_selActive ? std::clamp(m_model.m_selStart, 0, n - 1) : 0;
    b = m_model.m_selActive ? std::clamp(m_model.m_selEnd, a, n - 1) : n - 1;
  }
  m_model.m_rangePlaying = loop ? 1 : 0;
  int c0 = 0, c1 = 0;
  getChannelRange(c0, c1);
  const CWaveDok* doc = GetDocument();
  // The channel span selects the pools: 0 to 0 passes the left one alone, 1 to 1 the right one
  // alone, 0 to 1 both. The player gets plain pointers, so it must be stopped before the pools
  // change.
  const CWavePool* left = c0 == 1 ? nullptr : doc->m_pPool[0].get();
  const CWavePool* right = c1 == 1 ? doc->m_pPool[1].get() : nullptr;
  const int stereo = numChannels() == 2 && m_model.m_channelMode != 2 ? 1 : 0;
  // Must come before the start, because it gives m_reports the generation number that the new
  // playback's reports will carry.
  stopPlayer();
  if (!m_player.play(&theSoundServices().getSoundDevice(), stereo, left, right, a, b, loop ? 1 : 0, &m_reports))
    AfxMessageBox(m_player.getError(), MB_ICONERROR);
}

LRESULT CWaveAnsicht::onMessage(unsigned msg, WPARAM w, LPARAM l) {
  switch (msg) {
    case WM_POSITION:
      // The low 31 bits of w hold the position, playingBit the state, and l the generation added
      // by CReportTarget.
      onPosition(static_cast<int>(w & 0x7FFFFFFF), (w & CWavePoolPlayer::playingBit) != 0, static_cast<int>(l));
      return 0;
    case WM_DOC_CHANGED:
    case WM_STOP_ALL_SOUND: stopPlayer(); return 0;
    default: return 0;
  }
}

void CWaveAnsicht::onPosition(int pos, bool playing, int generation) {
  // Drops reports queued before the last stop. One tagged 4 that arrives after stopPlayer has
  // raised the number to 5 would otherwise bring the play marks back.
  if (generation != m_generation) return;
  const int n = sampleCount();
  if (n <= 0) return;
  pos = std::clamp(pos, 0, n - 1);
  const int spp = m_model.m_samplesPerPixel;
  const int w = viewport()->width();
  const QPoint cur = getScrollPosition();
  bool follow = playing && m_model.m_followPlayback && stopWatchSeconds() - m_model.m_lastUserScroll > 2.0;
  if (follow && m_model.m_rangePlaying && m_model.m_selActive) {
    // A looped range that is wholly in view needs no following. At zoom 10 and scroll 50, samples
    // 1000 to 5000 span columns 50 to 450, which fit a width of 600.
    const int s = m_model.m_selStart / spp - cur.x(), e = m_model.m_selEnd / spp - cur.x();
    if (s >= 0 && e < w) follow = false;
  }
  if (follow) {
    CFollowInput in;
    in.pos = pos;
    in.spp = spp;
    in.scrollX = cur.x();
    in.width = w;
    in.scrollLimit = getHorzScrollLimit();
    if (CRahmen* f = mainFrame()) in.followMode = f->config().sound.m_nFollowMode;
    in.intervalMs = CWavePoolPlayer::getNotifyInterval();
    const int x = followScrollX(in);
    if (x != cur.x()) {
      m_model.m_playCursor = pos;
      m_model.m_playingMarks = playing ? 1 : 0;
      if (m_model.m_hoverSample >= 0)
        m_model.m_hoverSample = std::clamp(m_model.m_hoverSample + (x - cur.x()) * spp, 0, n - 1);
      scrollTo(x, cur.y());
      // The sample under the still mouse has changed, so the dragged end of the range has to move
      // with it.
      if (m_model.m_dragging) mouseMoved(m_lastMouse);
      return;
    }
  }
  m_model.m_playCursor = pos;
  m_model.m_playingMarks = playing ? 1 : 0;
  viewport()->update();
}

// ---- commands ----

namespace {
// An id added here also needs handling in onCommand and onUpdateCommand, or hasCommand claims a
// command that both of them refuse.
constexpr int viewCommands[] = {57642, 40041, 40042, 40043, 40044, 40045, 40072,
                                40073, 40074, 40076, 40090, 40068, 40069};
}  // namespace

bool CWaveAnsicht::hasCommand(int id) const {
  return std::find(std::begin(viewCommands), std::end(viewCommands), id) != std::end(viewCommands) ||
         isEditCommand(id);
}

bool CWaveAnsicht::onCommand(int id) {
  // The model gets the first chance at each id; what it does not take as a grid command goes on to
  // the switch and then to the editing commands.
  if (m_model.gridCommand(id)) {
    viewport()->update();
    return true;
  }
  switch (id) {
    case 40072:
      if (isPlaying()) stopPlayer();
      else play(false, 0);
      return true;
    // Works as a toggle like the command above, but starts at the last play cursor instead of
    // sample 0. play clamps a cursor that lies beyond the pool.
    case 40073:
      if (isPlaying()) stopPlayer();
      else play(false, m_model.m_playCursor);
      return true;
    case 40074:
      if (isPlaying()) stopPlayer();
      else if (hasSelection()) play(true, 0);
      return true;
    case 40076: stopPlayer(); return true;
    case 40090: m_model.m_followPlayback = m_model.m_followPlayback ? 0 : 1; return true;
    case 40068:
    case 40069: return true;
    case 57642: selectAll(); return true;
    default: break;
  }
  if (isEditCommand(id)) return onEditCommand(id);
  return false;
}

bool CWaveAnsicht::onUpdateCommand(int id, CCmdUI& ui) {
  if (id >= 40041 && id <= 40045) {
    ui.enabled = true;
    ui.checked = m_model.gridChecked(id);
    return true;
  }
  switch (id) {
    case 40072:
    case 40073:
    case 40068:
    case 57642: ui.enabled = true; return true;
    case 40074:
    case 40069: ui.enabled = hasSelection(); return true;
    case 40076: ui.enabled = isPlaying(); return true;
    case 40090:
      ui.enabled = true;
      ui.checked = m_model.m_followPlayback != 0;
      return true;
    default: break;
  }
  if (isEditCommand(id)) return onUpdateEditCommand(id, ui);
  return false;
}
