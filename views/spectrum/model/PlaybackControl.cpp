// The play modes, the play cursor, the mouse marking line and the tick that
// moves the cursor.
#include "audio/MidiOutDevice.h"
#include "documents/SpektrumDok.h"
#include "platform/MessageService.h"
#include "views/spectrum/model/Playback.h"
#include "views/spectrum/model/SpectrumViewModel.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

namespace {

// Windows virtual-key codes as passed to keyDown; VK_MENU is the Alt key.
constexpr int VK_SHIFT = 0x10, VK_CONTROL = 0x11, VK_MENU = 0x12, VK_LEFT = 0x25, VK_RIGHT = 0x27;

constexpr const char* kNoPosition =
    "Das Vorspielen kann im Moment nicht aktiviert werden, da kein Zeit-Sample markiert ist.";
constexpr const char* kNoTimer =
    "Fehler: Vorspielen kann nicht aktiviert werden, da im System kein Timer mit ausreichender Auflösung zur "
    "Verfügung steht.";

// Rounds halves away from zero, so 2.5 gives 3 and -2.5 gives -3. The same distance either side of
// zero rounds alike.
int roundHalfAway(double x) { return static_cast<int>(x < 0 ? -std::floor(-x + 0.5) : std::floor(x + 0.5)); }

}  // namespace

// Time per spectrum sample, in the same unit as now(). Without a document or a first spectrum it
// falls back to 0.01, so onPlayTick still has a value to divide by.
double CPlayback::samplePeriod() const {
  CSpektrumDok* doc = m_view.document();
  return doc && doc->m_pSpectrum[0] ? doc->m_pSpectrum[0]->getSamplePeriod() : 0.01;
}

// Sound modes 0 and 4 play the edited spectrum through the synthesiser.
bool CPlayback::spectrumMode() const { return m_view.m_soundMode == 0 || m_view.m_soundMode == 4; }
// Overlaps with midiMode at 3, where the tones sound as wave and as MIDI together.
bool CPlayback::waveToneMode() const {
  return m_view.m_soundMode == 1 || m_view.m_soundMode == 3 || m_view.m_soundMode == 5;
}
// Mode 2 is MIDI alone, 3 adds the tone waves and 4 adds the spectrum.
bool CPlayback::midiMode() const { return m_view.m_soundMode >= 2 && m_view.m_soundMode <= 4; }

void CPlayback::allVoiceNotesOff() {
  CSpektrumDok* doc = m_view.document();
  if (CMidiChannelState* midi = m_io.midi(); midi && doc)
    for (const CSpektrumVoice& v : doc->m_voices)
      if (!v.name.empty()) midi->allNotesOff(v.midiChannel);
  // Cleared even without a MIDI device or document, so that no position still waiting in the queue
  // sounds after the notes went off.
  m_midiDelayQueue.clear();
}

// Mode 0 is stopped, 1 sounds at the mark line and 2 moves the play cursor. The kind counts only
// in mode 2: 0 moves by arrow keys, 1 runs to the end, 2 loops the marked range. Other modes keep
// the stored kind. Zeroing the reference time makes the next tick anchor itself at the cursor.
void CPlayback::setPlayMode(int mode, int kind) {
  if (mode != 2) kind = m_view.m_playKind;
  m_playRefPos = 0.0;
  m_playRefTime = 0.0;
  if (m_view.m_followPlay) m_io.sidePanesFollow();
  m_view.m_lastSoundSample = -1;
  m_quantCache.clear();
  // By now the anchor, the last sounded sample and the quantisation cache are reset. A call with
  // unchanged mode and kind therefore still restarts the timing from the current cursor, which
  // setPlayCursor uses for its restart.
  if (mode == m_view.m_playMode && kind == m_view.m_playKind) return;
  // Changing only the kind leaves synthesiser and timer running, so the sound does not break off.
  if (mode == 2 && m_view.m_playMode == 2) {
    m_view.m_playKind = kind;
    return;
  }
  allVoiceNotesOff();
  // The timer stops here in any case, but the synthesiser stops only for mode 0. A change between
  // modes 1 and 2 carries on with the running sound and just gives it new samples.
  m_io.stopTimer();
  if (mode == 0) {
    m_io.stopSynth();
    m_view.m_playMode = 0;
    m_io.cursorLinesChanged();
    return;
  }
  m_view.m_playMode = mode;
  m_view.m_playKind = kind;
  if (m_io.synthPlaying()) {
    updateSound();
  } else {
    const int pos = mode == 1 ? m_view.m_markLine : m_view.m_playCursor;
    // A negative position means that nothing is marked. The mode was already stored above, so this
    // and the other failures below have to set it back to 0.
    if (pos < 0) {
      m_view.m_playMode = 0;
      m_io.cursorLinesChanged();
      m_io.showMessage(kNoPosition, MB_ICONERROR);
      return;
    }
    std::string error;
    if (!startSound(pos, error)) {
      m_view.m_playMode = 0;
      m_io.cursorLinesChanged();
      m_io.showMessage(error, MB_ICONERROR);
      return;
    }
  }
  const int midiLatency = m_io.options().midiLatencyMs;
  // In sound modes 3 and 4 updateSound queues the MIDI positions, and onPlayTick is what takes
  // them out again. Mode 1 thus needs the timer for the queue alone; without a delay it runs
  // without one.
  const bool delayedMidi = midiLatency > 0 && (m_view.m_soundMode == 3 || m_view.m_soundMode == 4);
  if (m_view.m_playMode == 2 || (m_view.m_playMode == 1 && delayedMidi)) {
    // A stored period outside the options' range would divide by zero or
    // starve the user-interface thread.
    const int period = std::clamp(m_io.options().timerPeriodMs, 1, 500);
    if (!m_io.startTimer(period, std::max(1, period / 2))) {
      // The sound is already running when the timer fails, so synthesiser and notes are ended
      // before the mode goes back to 0.
      m_io.stopSynth();
      allVoiceNotesOff();
      m_view.m_playMode = 0;
      m_io.cursorLinesChanged();
      m_io.showMessage(kNoTimer, MB_ICONERROR);
      return;
    }
  }
  m_io.cursorLinesChanged();
}

// Stops completely first, because setPlayMode would otherwise keep a running synthesiser that was
// started with the parameters of the old sound mode. Mode and kind are saved beforehand since the
// stop overwrites the mode. If nothing was playing, the last call changes nothing.
void CPlayback::setSoundMode(int mode) {
  const int playMode = m_view.m_playMode, playKind = m_view.m_playKind;
  setPlayMode(0, 0);
  m_view.m_soundMode = mode;
  setPlayMode(playMode, playKind);
}

// Largest scroll position in pixels, 0 if there is no scroll bar or all samples fit the window.
int CPlayback::maxScrollX() const {
  if (!m_view.host().hasHorzScrollBar()) return 0;
  return std::max(0, m_view.samplesToPixels(m_view.getNumSamples()) - m_view.host().clientWidth());
}

// Returns the scroll position that keeps the given sample in view, limited to 0..maxScrollX. It
// only calculates; onPlayTick does the scrolling. The sign of speed tells the direction of play.
int CPlayback::followScroll(int sample, double speed) const {
  CSpectrumViewHost& host = m_view.host();
  const int w = host.clientWidth();
  const int sx = host.scrollX();
  const int spp = std::max(1, m_view.m_samplesPerPixel);
  const int x = sample / spp - sx;
  if (m_view.m_playMode == 2 && m_view.m_playKind == 2 && m_view.m_rangeMarkOn) {
    const int x0 = m_view.m_rangeStart / spp - sx, x1 = m_view.m_rangeEnd / spp - sx;
    // A loop whose whole range is visible needs no scrolling.
    if (x0 >= 0 && x1 < w) return sx;
  }
  int delta = 0;
  if (m_io.options().followMode == 1) {
    // Follow mode 1 glides, holding the cursor at a quarter of the window width.
    delta = x - static_cast<int>(std::lround(0.25 * w));
    if (std::abs(delta) < 2000) {
      // The glide is limited to 5000 pixels per second: a 20 ms period allows 100 pixels per tick.
      // Distances of 2000 pixels or more are covered in one jump.
      const int step = static_cast<int>(std::lround(std::clamp(m_io.options().timerPeriodMs, 1, 500) * 0.001 * 5000));
      delta = std::clamp(delta, -step, step);
    }
  } else {
    // Otherwise the view turns like a page. With a width of 1000 the margin is 100; playing
    // forward, a cursor at 900 scrolls by 800 and lands at 100. Backward it lands at 899. At speed
    // 0 the view stays.
    const int margin = static_cast<int>(std::lround(0.1 * w));
    if (x < margin || x > w - margin - 1) {
      if (speed > 0) delta = x - margin;
      else if (speed < 0) delta = x - (w - margin - 1);
    }
  }
  return std::clamp(sx + delta, 0, maxScrollX());
}

// Derives the cursor from the time since the last tick rather than from a tick count, so late or
// dropped ticks do not slow the playing. Stopping waits until the end, after the last position has
// been sounded.
void CPlayback::onPlayTick() {
  const double now = m_io.now();
  bool stop = false;
  if (m_view.m_playMode == 2) {
    const double period = samplePeriod();
    // The first tick after setPlayMode only anchors and moves nothing. Its updateSound also makes
    // settings heard that changed while the mode stayed the same.
    if (m_playRefTime == 0.0) {
      updateSound();
      m_playRefPos = period * m_view.m_playCursor;
      // 0.0 means "not anchored": a clock that starts at 0 anchors just after.
      m_playRefTime = now != 0.0 ? now : 1e-12;
      return;
    }
    double speed = 0.0;
    const bool focus = m_io.hasFocus();
    // Kinds 1 and 2 run by themselves; kind 0 moves only while an arrow key is held and the view
    // has the focus.
    if (m_view.m_playKind != 0) speed = 1.0;
    else if (focus && m_io.keyDown(VK_LEFT)) speed = -1.0;
    else if (focus && m_io.keyDown(VK_RIGHT)) speed = 1.0;
    // Stored factors come into the tempo dialog's ranges: a 0 would divide
    // by zero.
    speed /= std::clamp(m_view.m_timeStretch, 0.001, 1000.0);
    // Shift slows down and Ctrl speeds up: a factor of 4 gives a quarter of the speed, one of 0.25
    // four times the speed. Alt, or a pending notification at the end or loop, switches both off.
    if (!m_notifyAtEnd && !m_notifyAtLoop && !m_io.keyDown(VK_MENU)) {
      if (m_io.keyDown(VK_SHIFT)) speed /= std::clamp(m_view.m_timeStretchShift, 1.0, 1000.0);
      else if (m_io.keyDown(VK_CONTROL)) speed /= std::clamp(m_view.m_timeStretchCtrl, 0.001, 1.0);
    }
    // With a period of 0.01 and cursor 100 the reference is 1.0. At speed 1, 0.05 later, the
    // position is 1.05 and the sample 105.
    const double pos = (now - m_playRefTime) * speed + m_playRefPos;
    int sample = roundHalfAway(pos / period);
    bool jump = false;
    if (m_view.m_playKind == 2 && m_view.m_rangeMarkOn &&
        (sample < m_view.m_rangeStart || sample >= m_view.m_rangeEnd)) {
      // The range end itself already wraps, so the loop sounds rangeStart up to rangeEnd - 1.
      sample = m_view.m_rangeStart;
      jump = true;
      if (m_notifyAtLoop) m_io.notifyDialog();
    }
    const int n = m_view.getNumSamples();
    if (sample >= n) {
      sample = n - 1;
      jump = true;
      if (m_view.m_playKind != 0) stop = true;
      if (m_notifyAtEnd) m_io.notifyDialog();
    }
    // Catches playing backward past the start, and also an empty spectrum, where the end check
    // above has just set the sample to -1.
    if (sample < 0) {
      sample = 0;
      jump = true;
    }
    if (sample != m_view.m_playCursor) {
      CSpectrumViewHost& host = m_view.host();
      int newScroll = host.scrollX();
      // Following pauses for two seconds after m_lastScrollTime.
      if (m_view.m_followPlay && m_lastScrollTime + 2.0 < now) newScroll = followScroll(sample, speed);
      if (newScroll != host.scrollX()) {
        setPlayCursor(sample, false, true, false);
        if (m_view.m_markLine >= 0) {
          // Moves the mark line along with the view so that it keeps its pixel: at 4 samples per
          // pixel a scroll of 100 pixels shifts it by 400 samples. This has to happen before
          // scrollTo, while host.scrollX() still gives the old position.
          const int spp = std::max(1, m_view.m_samplesPerPixel);
          const int moved = std::clamp(m_view.m_markLine + (newScroll - host.scrollX()) * spp, 0, std::max(0, n - 1));
          setMarkLine(moved, true);
        }
        host.scrollTo(newScroll, host.scrollY());
        m_io.scrolledWhilePlaying();
      } else {
        setPlayCursor(sample, false, false, false);
      }
      updateSound();
      if (m_view.m_followPlay) m_io.sidePanesFollow();
      if (m_view.m_cognPreviewItem >= 0) m_io.previewTick();
    }
    // Keeps the unrounded position, otherwise ticks shorter than half a sample period would never
    // advance the cursor. Only after a jump does the cursor itself become the new reference.
    m_playRefPos = jump ? period * m_view.m_playCursor : pos;
    m_playRefTime = now;
  }
  if (m_io.options().midiLatencyMs > 0 && (m_view.m_playMode == 1 || m_view.m_playMode == 2) &&
      (m_view.m_soundMode == 3 || m_view.m_soundMode == 4)) {
    // Of all positions that have come due only the newest is sounded; older ones are dropped. The
    // queue is filled in time order, so checking its front is enough.
    int due = -1;
    while (!m_midiDelayQueue.empty() && m_midiDelayQueue.front().first <= now) {
      due = m_midiDelayQueue.front().second;
      m_midiDelayQueue.pop_front();
    }
    if (due >= 0) updateMidiSound(due);
  }
  if (stop) setPlayMode(0, 0);
}

// Returns false if the cursor is already there, unless scrollIntoView asks for the rest to run
// anyway. With restart, setPlayMode re-anchors the timing so the next tick starts from the new
// sample.
bool CPlayback::setPlayCursor(int sample, bool restart, bool noDraw, bool scrollIntoView) {
  if (sample == m_view.m_playCursor && !scrollIntoView) return false;
  m_view.m_playCursor = sample;
  if (!noDraw) m_io.cursorLinesChanged();
  if (restart) {
    // A cursor placed outside the looped range continues as kind 1, since the next tick would
    // otherwise pull it back to the range start.
    if (m_view.m_playMode == 2 && m_view.m_playKind == 2 && m_view.m_rangeMarkOn &&
        (sample < m_view.m_rangeStart || sample > m_view.m_rangeEnd))
      setPlayMode(2, 1);
    else
      setPlayMode(m_view.m_playMode, m_view.m_playKind);
  }
  if (scrollIntoView) {
    CSpectrumViewHost& host = m_view.host();
    const int w = host.clientWidth();
    const int x = sample / std::max(1, m_view.m_samplesPerPixel) - host.scrollX();
    if (x < 0 || x >= w) {
      // Places the cursor a tenth of the width from the left edge, as far as the scroll limits
      // allow.
      const int to = std::clamp(host.scrollX() + x - static_cast<int>(std::lround(0.1 * w)), 0, maxScrollX());
      if (to != host.scrollX()) host.scrollTo(to, host.scrollY());
    }
  }
  return true;
}

// Returns whether the line moved; a fixed line never does. noDraw leaves out the sound and the
// side panes as well as the drawing.
bool CPlayback::setMarkLine(int sample, bool noDraw) {
  if (sample == m_view.m_markLine || m_view.m_markLineFixed) return false;
  m_view.m_markLine = sample;
  if (noDraw) return true;
  m_io.cursorLinesChanged();
  updateSound();
  m_io.sidePanesFollow();
  return true;
}

// Stores the tone under the mouse and returns whether it changed. In view mode 1 a frequency other
// than -DBL_MAX replaces the given row. If sample or row is invalid, both become -1, so they are
// never half set.
bool CPlayback::setHoverTone(int sample, int row, double frequency) {
  if (m_view.m_viewMode == 1 && frequency != -DBL_MAX) {
    CSpektrumDok* doc = m_view.document();
    const double stdPitch = doc && doc->m_dStdPitch > 0.0 ? doc->m_dStdPitch : 440.0;
    // Rows are tenths of a semitone counted from MIDI pitch 21. At a standard pitch of 440, a
    // frequency of 440 is pitch 69 and gives row (69 - 21) * 10 = 480.
    row = frequency > 0.0
              ? std::clamp(static_cast<int>(std::lround((69.0 + 12.0 * std::log2(frequency / stdPitch) - 21.0) * 10.0)),
                           0, CSpectrumViewModel::kPitchRows - 1)
              : -1;
  }
  if (sample < 0 || row < 0) sample = row = -1;
  if (sample == m_view.m_hoverSample && row == m_view.m_hoverRow) return false;
  m_view.m_hoverSample = sample;
  m_view.m_hoverRow = row;
  return true;
}

// ---- Commands -------------------------------------------------------------

namespace {
// The order matters: hasCommand tests the span from first to last, and the sound commands run
// parallel to the sound modes, so that id - kSoundSpec is the mode, for example 3 for
// kSoundMidiWave.
enum {
  kMouseMode = 40071, kFromStart, kFromCursor, kLoop, kFreeze, kStop, kSoundSpec, kSoundTonesWave, kSoundTonesMidi,
  kSoundMidiWave, kSoundSpecMidi, kSoundCarpet, kQuantized, kUniform, kFreqBoxes, kToneBoxes, kTargetWaves,
  kMetronome, kMarkedOnly, kFollow
};
}

bool CPlayback::hasCommand(int id) { return id >= kMouseMode && id <= kFollow; }

// Returns true for a command it knows, even if nothing changes. repaint is set only by the toggles
// that ask for it.
bool CPlayback::onCommand(int id, bool& repaint) {
  repaint = false;
  CSpektrumDok* doc = m_view.document();
  const bool hasBeats = doc && doc->m_beatList.getNumBeats() > 0;
  // Calls updateSound so that a switched option is heard at once at the current position.
  auto toggle = [&](bool& flag, bool withRepaint) {
    flag = !flag;
    repaint = withRepaint;
    updateSound();
  };
  switch (id) {
    case kMouseMode:
      setPlayMode(m_view.m_playMode == 1 ? 0 : 1, m_view.m_playKind);
      return true;
    case kFromStart:
    case kFromCursor:
    case kLoop:
      // Looping without a marked range counts as handled but starts nothing.
      if (id == kLoop && !m_view.hasMarkedRange()) return true;
      // While any mode is active, these three commands act as a stop.
      if (m_view.m_playMode != 0) {
        setPlayMode(0, 0);
        return true;
      }
      if (id == kFromStart) setPlayCursor(0, false, false, false);
      if (id == kLoop) setPlayCursor(m_view.m_rangeStart, false, false, false);
      setPlayMode(2, id == kLoop ? 2 : 1);
      return true;
    case kFreeze:
      // Switches between standing still and playing on. Playing resumes as kind 1, whichever kind
      // was frozen; freezing also scrolls the cursor into view.
      if (m_view.m_playMode == 2 && m_view.m_playKind == 0) {
        setPlayMode(2, 1);
      } else {
        setPlayCursor(m_view.m_playCursor, true, true, true);
        setPlayMode(2, 0);
      }
      return true;
    case kStop:
      if (m_view.m_playMode != 0) setPlayMode(0, 0);
      return true;
    case kSoundSpec:
    case kSoundTonesWave:
    case kSoundTonesMidi:
    case kSoundMidiWave:
    case kSoundSpecMidi:
      setSoundMode(id - kSoundSpec);
      return true;
    case kSoundCarpet:
      return true;
    case kQuantized: toggle(m_view.m_playQuantized, false); return true;
    case kUniform: toggle(m_view.m_playUniformVolume, true); return true;
    case kFreqBoxes: toggle(m_view.m_playFreqBoxes, true); return true;
    case kToneBoxes: toggle(m_view.m_playToneBoxes, true); return true;
    case kTargetWaves: toggle(m_view.m_playTargetWaves, false); return true;
    case kMetronome:
      if (hasBeats) toggle(m_view.m_metronome, false);
      return true;
    case kMarkedOnly: toggle(m_view.m_playMarkedOnly, false); return true;
    case kFollow:
      m_view.m_followPlay = !m_view.m_followPlay;
      m_io.sidePanesFollow();
      return true;
  }
  return false;
}

// Reports the menu state and mirrors the conditions of onCommand, such as the marked range for the
// loop and the beats for the metronome. False means that the id is not known here.
bool CPlayback::updateCommand(int id, bool& enabled, bool& checked) const {
  enabled = true;
  checked = false;
  CSpektrumDok* doc = m_view.document();
  switch (id) {
    case kMouseMode: checked = m_view.m_playMode == 1; return true;
    case kLoop: enabled = m_view.hasMarkedRange(); return true;
    case kFreeze: checked = m_view.m_playMode == 2 && m_view.m_playKind == 0; return true;
    case kStop: enabled = m_view.m_playMode != 0; return true;
    case kSoundSpec:
    case kSoundTonesWave:
    case kSoundTonesMidi:
    case kSoundMidiWave:
    case kSoundSpecMidi:
    case kSoundCarpet: checked = m_view.m_soundMode == id - kSoundSpec; return true;
    case kQuantized: checked = m_view.m_playQuantized; return true;
    case kUniform: checked = m_view.m_playUniformVolume; return true;
    case kFreqBoxes: checked = m_view.m_playFreqBoxes; return true;
    case kToneBoxes: checked = m_view.m_playToneBoxes; return true;
    case kTargetWaves:
      enabled = m_view.m_editProfile != 0;
      checked = m_view.m_playTargetWaves;
      return true;
    case kMetronome:
      enabled = doc && doc->m_beatList.getNumBeats() > 0;
      checked = m_view.m_metronome;
      return true;
    case kMarkedOnly: checked = m_view.m_playMarkedOnly; return true;
    case kFollow: checked = m_view.m_followPlay; return true;
  }
  return false;
}

// ---- Previews and the post-processing set-up -------------------------------

void CPlayback::setPreviewDialog(std::function<void(int, int, CSpecSample&)> preview) {
  // Installing a callback always leaves the preview off; setPreviewMode(2) switches it on.
  m_view.m_previewDialog = std::move(preview);
  m_view.m_previewOn = false;
}

// Wraps a callback that works on whole spectra into the per-sample form of setPreviewDialog. The
// wrapper captures this, so it must not outlive this object. An empty callback or a missing
// document removes the preview.
void CPlayback::setPreviewSpectrumDialog(
    std::function<void(int index, const CWaveSpectrum& source, CWaveSpectrum& work)> f) {
  CSpektrumDok* doc = m_view.document();
  if (!f || !doc) {
    setPreviewDialog(nullptr);
    return;
  }
  for (int c = 0; c < 2; ++c) {
    // Without a second channel its work spectrum takes the format of the first.
    const CWaveSpectrum* src = doc->m_pSpectrum[c] ? doc->m_pSpectrum[c].get() : doc->m_pSpectrum[0].get();
    if (!src) continue;
    m_previewSpectra[static_cast<size_t>(c)].copyFormat(*src);
    m_previewSpectra[static_cast<size_t>(c)].setSampleCount(5);
  }
  setPreviewDialog([this, f = std::move(f)](int channel, int index, CSpecSample& out) {
    CSpektrumDok* d = m_view.document();
    const int c = std::clamp(channel, 0, 1);
    const CWaveSpectrum* src = d && d->m_pSpectrum[c] ? d->m_pSpectrum[c].get() : nullptr;
    // Returns with out untouched if the channel has no spectrum or the index lies outside it.
    if (!src || index < 0 || index >= src->getSampleCount()) return;
    CWaveSpectrum& work = m_previewSpectra[static_cast<size_t>(c)];
    f(index, *src, work);
    // The callback has to leave its result in sample 0 of the work spectrum.
    out = work.getSample(0);
  });
}

// Leaves m_previewOn as it is, unlike setPreviewDialog(nullptr).
void CPlayback::clearPreviewDialog() { m_view.m_previewDialog = nullptr; }

bool CPlayback::getPreviewMode() const { return m_view.m_previewOn; }

// Mode 0 stops, 2 loops the marked range with the preview on, and any other value loops it with
// the preview off, which allows a before and after comparison.
void CPlayback::setPreviewMode(int mode, bool setCursor) {
  if (mode == 0) {
    setPlayMode(0, 0);
    m_view.m_previewOn = false;
    return;
  }
  // An empty range would wrap on every tick.
  if (!m_view.m_rangeMarkOn || m_view.m_rangeEnd <= m_view.m_rangeStart) {
    m_io.showMessage("Die Vorschau kann nicht aktiviert werden, da im Spektrum im Moment kein Bereich markiert ist.",
                     MB_ICONERROR);
    return;
  }
  // The preview needs a sound mode that plays the spectrum. The stop comes first so that the
  // synthesiser starts anew with the spectrum's parameters.
  if (m_view.m_soundMode != 0 && m_view.m_soundMode != 4) {
    setPlayMode(0, 0);
    m_view.m_soundMode = 0;
  }
  if (setCursor) setPlayCursor(m_view.m_rangeStart, false, false, false);
  // Set before setPlayMode so that the flag already holds when the sound starts.
  m_view.m_previewOn = mode == 2;
  setPlayMode(2, 2);
}
