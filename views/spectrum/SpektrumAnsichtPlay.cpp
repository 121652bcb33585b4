// The spectrum view's playback: the commands of "&Vorspielen", the play
// tick, the tool dialogs' previews, the assistant's post-processing set-up
// and the empty tone-spectrum commands of the transformation menu.
#include "app/Rahmen.h"
#include "audio/SoundServices.h"
#include "dialogs/spectrum/PlaybackDlgs.h"
#include "dialogs/spectrum/SpectrumViewDlgs.h"
#include "platform/MessageService.h"
#include "views/spectrum/SpektrumAnsicht.h"
#include "views/panes/SpektrumPane.h"

#include <QScrollBar>

namespace {

constexpr int kToneSpectrum = 40156, kToneSpectrumRange = 40157;
constexpr int kCarpetSoundSetup = 40091, kCloseMidi = 40092;

}  // namespace

namespace {

// The devices and options of the moment: the options dialog may have
// reopened them since the last start.
void refreshDevices(CPlaybackHookedDevices& io) {
  CPlaybackOptions o;
  CRahmen* frame = mainFrame();
  // Without a main frame the options keep their defaults, and click pools and instrument database
  // stay as they were; the sound device and MIDI state are still set.
  if (frame) {
    const CSoundOptions& s = frame->config().sound;
    o.waveLatencyMs = s.m_nWaveLatency;
    o.midiLatencyMs = s.m_nMidiLatency;
    o.timerPeriodMs = s.m_nTimerPeriod;
    o.metronomeVolumeDb = s.m_nMetronomeVolume;
    o.followMode = s.m_nFollowMode;
    io.setClickPools(frame->metronome(0), frame->metronome(1));
    io.instrumentDb = &frame->instrumentDb();
  }
  io.setOptions(o);
  CSoundServices* sound = &programSoundServices();
  io.setSoundDevice(&sound->getSoundDevice());
  io.setMidi(&sound->getMidiChannelState());
}

}  // namespace

// Connects m_playIo to the view by callbacks. They capture this, so they must not be called once
// the view is gone.
void CSpektrumAnsicht::initPlayback() {
  m_playIo.clock = [this] { return m_stopWatch.getSeconds(); };
  m_playIo.key = [this](int vk) { return m_keys.isDown(vk); };
  // The view and its viewport are separate widgets, and either may hold the focus.
  m_playIo.focus = [this] { return hasFocus() || viewport()->hasFocus(); };
  m_playIo.message = [](const std::string& text, unsigned style) { AfxMessageBox(text, style); };
  m_playIo.onCursorLines = [this] { invalidateView(); };
  m_playIo.onScrolled = [this] {
    invalidateView();
    if (CSpektrumNoten* n = getNoten()) n->redraw();
    // Must follow the scroll: the resting pointer is now over other samples, so hover and marking
    // line are worked out again.
    mousePositionChanged();
  };
  m_playIo.onSidePanes = [this] {
    // The amplitude pane is left out just when the right pane is in mode 4 and the view mode is
    // not 0; the lower pane is repainted in either case.
    if (getRightPaneMode() != 4 || !m_model.m_viewMode) refreshAmplPane();
    repaintLowerPane();
  };
  m_playIo.setTickTarget(&m_notify);
  // Merely stored here. onPlayCommand and setPreviewMode run it before they start anything, so
  // that changed options and reopened devices take effect.
  m_playIo.refresh = [this] {
    refreshDevices(m_playIo);
    if (CRahmen* frame = mainFrame()) m_model.m_toneSampleRate = frame->config().sound.m_nToneSampleRate;
  };
  // A scroll by the user (not by following) pauses following for 2 s.
  connect(horizontalScrollBar(), &QScrollBar::actionTriggered, this, [this] { m_playback.userScrolled(); });
}

bool CSpektrumAnsicht::hasPlayCommand(int id) {
  return CPlayback::hasCommand(id) || id == kCarpetSoundSetup || id == kCloseMidi || id == kToneSpectrum ||
         id == kToneSpectrumRange;
}


// The result tells whether the id belongs here, not whether something happened: the empty
// operations return true as well.
bool CSpektrumAnsicht::onPlayCommand(int id) {
  if (!hasPlayCommand(id)) return false;
  // Empty operations: nothing changes.
  if (id == kToneSpectrum || id == kToneSpectrumRange || id == kCarpetSoundSetup) return true;
  if (id == kCloseMidi) {
    CRahmen* frame = mainFrame();
    // Sound is stopped while the MIDI device is still open. After the close, the remembered
    // channel state is invalidated, as it no longer describes an open device.
    if (frame) frame->stopAllSound();
    CSoundServices* sound = &programSoundServices();
    sound->getMidiDevice().close();
    sound->getMidiChannelState().invalidate();
    return true;
  }
  m_playIo.refresh();
  bool repaint = false;
  m_playback.onCommand(id, repaint);
  if (repaint) invalidateView();
  return true;
}

bool CSpektrumAnsicht::onUpdatePlayCommand(int id, CCmdUI& ui) {
  if (!hasPlayCommand(id)) return false;
  if (id == kToneSpectrum || id == kCarpetSoundSetup) return true;
  if (id == kToneSpectrumRange) {
    ui.enabled = m_model.hasMarkedRange();
    return true;
  }
  if (id == kCloseMidi) {
    ui.enabled = programSoundServices().getMidiDevice().isOpen() != 0;
    return true;
  }
  bool enabled = true, checked = false;
  // If playback has no state for the command, ui stays as it came, yet the id still counts as
  // handled.
  if (!m_playback.updateCommand(id, enabled, checked)) return true;
  ui.enabled = enabled;
  ui.checked = checked;
  return true;
}

LRESULT CSpektrumAnsicht::onPlayTick(WPARAM timerId) {
  // A tick posted by an earlier timer may still arrive and is dropped here. 0 is refused
  // separately, since it would match a timer id of 0.
  if (timerId != m_playIo.timer().getTimerId() || timerId == 0) return 0;
  m_playback.onPlayTick();
  // The next tick may be posted only now: ticks never pile up behind a slow
  // one.
  m_playIo.timer().tickHandled();
  return 0;
}

void CSpektrumAnsicht::setPreviewDialog(std::function<void(int, int, CSpecSample&)> preview) {
  m_playback.setPreviewDialog(std::move(preview));
}

void CSpektrumAnsicht::clearPreviewDialog() { m_playback.clearPreviewDialog(); }

void CSpektrumAnsicht::setPreviewMode(int mode, bool setCursor) {
  m_playIo.refresh();
  m_playback.setPreviewMode(mode, setCursor);
}

void CSpektrumAnsicht::preparePostProcessing(bool prepare) {
  m_playback.preparePostProcessing(prepare);
  invalidateView(true, true);
}

// Bundles what a tool dialog needs for its preview. The hooks capture this view, so the dialog
// must not use them after the view is gone.
CSpectrumPreviewHooks CSpektrumAnsicht::previewHooks(bool startsAtRange) {
  CSpectrumPreviewHooks h;
  h.setPreviewDialog = [this](CPreviewCallback f) {
    // An empty callback takes the preview away again.
    if (f) m_playback.setPreviewSpectrumDialog(std::move(f));
    else m_playback.clearPreviewDialog();
  };
  h.setPreviewMode = [this, startsAtRange](int mode) {
    setPreviewMode(mode, startsAtRange);
    // Reports whether the preview really runs: switching to 0 counts as success, but mode 1 gives
    // false if the play mode is still 0 afterwards.
    return mode == 0 || m_model.m_playMode != 0;
  };
  h.playCursor = [this] { return m_model.m_playCursor; };
  h.setPlayCursor = [this](int sample) { m_playback.setPlayCursor(sample, true, false, false); };
  return h;
}

void CSpektrumAnsicht::toggleMarkLineFixed() {
  CRahmen* frame = mainFrame();
  // The hint appears just when the line is about to be fixed, not when it is released. Cancelling
  // leaves line and hint setting unchanged; the wish not to see it again is stored on acceptance
  // only.
  if (!m_model.m_markLineFixed && frame && !frame->config().misc.m_bHintOff[CMiscOptions::hintFixLine]) {
    CFixMarkLineDlg d(this);
    if (d.exec() != QDialog::Accepted) return;
    frame->config().misc.m_bHintOff[CMiscOptions::hintFixLine] = d.m_bDontShow;
  }
  m_model.m_markLineFixed = !m_model.m_markLineFixed;
  invalidateView();
}
