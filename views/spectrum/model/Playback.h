#pragma once
#include "audio/SpecSample.h"
#include "audio/WavePool.h"
#include "audio/DurSoundSynth.h"
#include "audio/WaveSpectrum.h"
#include "framework/MMTimer.h"

#include <array>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class CDirectSoundDevice;
class CInstrDatabase;
class CMidiChannelState;
class CSpectrumViewModel;
class CToneNote;
class CWaveSpectrum;

// The sound options playback reads (milliseconds unless said otherwise).
struct CPlaybackOptions {
  int waveLatencyMs = 150;
  int midiLatencyMs = 0;
  int timerPeriodMs = 10;
  int metronomeVolumeDb = 10;
  // 0 turn the page at the edge, 1 scroll continuously.
  int followMode = 0;
};

// How the synthesiser is started for a position.
struct CSynthStartParam {
  bool stereo = false;
  const CWaveSpectrum* spectrum = nullptr;
  double latency = 0.15;
  double synthRate = 50.0;
  int phaseCorr1 = 0, phaseCorr2 = 0;
  const CSpecSample* sample0 = nullptr;
  const CSpecSample* sample1 = nullptr;
  bool fft = true;
};

// What playback needs outside the model: the sound and MIDI outputs, the
// tick timer, the clock, the keys and the places that redraw. A test gives
// its own clock and keys; CPlaybackDevices gives the program's devices.
class CPlaybackIo {
 public:
  virtual ~CPlaybackIo() = default;
  // The view's stop watch in seconds.
  virtual double now() const = 0;
  virtual const CPlaybackOptions& options() const = 0;
  virtual bool startSynth(const CSynthStartParam& p, std::string& error) = 0;
  virtual bool synthPlaying() const = 0;
  virtual void changeSamples(const CSpecSample* s0, const CSpecSample* s1) = 0;
  virtual void stopSynth() = 0;
  // The metronome's click once into the sound: 0 the first beat of a bar,
  // 1 another beat. Nothing when its pool is missing.
  virtual void playClick(int which, double gain) = 0;
  // Null: no MIDI output.
  virtual CMidiChannelState* midi() = 0;
  virtual bool startTimer(int periodMs, int resolutionMs) = 0;
  virtual void stopTimer() = 0;
  virtual bool keyDown(int virtualKey) const = 0;
  virtual bool hasFocus() const = 0;
  virtual void showMessage(const std::string& text, unsigned style) = 0;
  virtual const CInstrDatabase* instruments() const { return nullptr; }
  // The play cursor or the mark line moved without scrolling.
  virtual void cursorLinesChanged() {}
  // The view scrolled under the cursor: the view and the score pane repaint
  // and a drag follows the content under the mouse.
  virtual void scrolledWhilePlaying() {}
  // The amplitude and keyboard panes show the play position.
  virtual void sidePanesFollow() {}
  // WM_APP+17 to the dialog that listens to playback.
  virtual void notifyDialog() {}
  // WM_APP+18 to the recognition dialog while its preview is current.
  virtual void previewTick() {}
};

// The program's sound: the view's synthesiser on a sound device, the MIDI
// channel state and a timer that posts coalesced ticks to a window. The
// clock, keys, focus and messages stay with the subclass.
class CPlaybackDevices : public CPlaybackIo {
 public:
  CPlaybackDevices() = default;
  void setSoundDevice(CDirectSoundDevice* device) { m_device = device; }
  void setMidi(CMidiChannelState* midi) { m_midi = midi; }
  void setTickTarget(CNotifyTarget* target) { m_tickTarget = target; }
  // The metronome's pools (may be null), owned elsewhere.
  void setClickPools(const CWavePool* first, const CWavePool* other) { m_clicks = {first, other}; }
  void setOptions(const CPlaybackOptions& o) { m_options = o; }

  const CPlaybackOptions& options() const override { return m_options; }
  bool startSynth(const CSynthStartParam& p, std::string& error) override;
  bool synthPlaying() const override { return m_synth.isPlaying() != 0; }
  void changeSamples(const CSpecSample* s0, const CSpecSample* s1) override;
  void stopSynth() override { m_synth.stop(); }
  void playClick(int which, double gain) override;
  CMidiChannelState* midi() override { return m_midi; }
  bool startTimer(int periodMs, int resolutionMs) override;
  void stopTimer() override { m_timer.stop(); }

  CMMTimer& timer() { return m_timer; }
  CDurSoundSynth& synth() { return m_synth; }

 private:
  CPlaybackOptions m_options;
  CDirectSoundDevice* m_device = nullptr;
  CMidiChannelState* m_midi = nullptr;
  CNotifyTarget* m_tickTarget = nullptr;
  std::array<const CWavePool*, 2> m_clicks{};
  CDurSoundSynth m_synth;
  CMMTimer m_timer;
};

// The program's devices with the window's part given as functions: the
// clock, keys, focus, messages and the places that redraw. An absent
// function reads 0 / false or does nothing.
class CPlaybackHookedDevices : public CPlaybackDevices {
 public:
  std::function<double()> clock;
  std::function<bool(int virtualKey)> key;
  std::function<bool()> focus;
  std::function<void(const std::string&, unsigned)> message;
  std::function<void()> onCursorLines, onScrolled, onSidePanes, onNotify, onPreviewTick;
  // Called before the devices are used: they and the options may have
  // changed since.
  std::function<void()> refresh;
  const CInstrDatabase* instrumentDb = nullptr;

  bool startSynth(const CSynthStartParam& p, std::string& error) override {
    call(refresh);
    return CPlaybackDevices::startSynth(p, error);
  }
  bool startTimer(int periodMs, int resolutionMs) override {
    call(refresh);
    return CPlaybackDevices::startTimer(periodMs, resolutionMs);
  }
  CMidiChannelState* midi() override {
    call(refresh);
    return CPlaybackDevices::midi();
  }
  double now() const override { return clock ? clock() : 0.0; }
  bool keyDown(int virtualKey) const override { return key && key(virtualKey); }
  bool hasFocus() const override { return focus && focus(); }
  void showMessage(const std::string& text, unsigned style) override {
    if (message) message(text, style);
  }
  const CInstrDatabase* instruments() const override { return instrumentDb; }
  void cursorLinesChanged() override { call(onCursorLines); }
  void scrolledWhilePlaying() override { call(onScrolled); }
  void sidePanesFollow() override { call(onSidePanes); }
  void notifyDialog() override { call(onNotify); }
  void previewTick() override { call(onPreviewTick); }

 private:
  static void call(const std::function<void()>& f) {
    if (f) f();
  }
};

// Playback of one spectrum window: the play modes, the play cursor and the
// mouse marking line, the tick that moves the cursor and what is heard at
// each position (the edited spectrum, the tones as wave sound or MIDI, the
// metronome), and the tool dialogs' previews.
class CPlayback {
 public:
  CPlayback(CSpectrumViewModel& view, CPlaybackIo& io) : m_view(view), m_io(io) {}

  // mode 0 off, 1 mouse, 2 playing; kind (0 frozen, 1 normal, 2 loop) only
  // counts for mode 2.
  void setPlayMode(int mode, int kind);
  // One tick of the timer.
  void onPlayTick();
  void updateSound();
  void updateMidiSound(int index);
  bool setPlayCursor(int sample, bool restart, bool noDraw, bool scrollIntoView);
  bool setMarkLine(int sample, bool noDraw);
  // The highlighted cell under the mouse; in the tone view a frequency
  // other than -DBL_MAX gives the row (the nearest tenth-semitone row from
  // MIDI 21). False when nothing changed.
  bool setHoverTone(int sample, int row, double frequency);
  // A sound-mode command: the same state restarted with the new sound.
  void setSoundMode(int mode);
  // Everything silent: notes off on the named voices' channels, the MIDI
  // queue empty.
  void allVoiceNotesOff();
  // The user scrolled horizontally: following pauses for 2 s.
  void userScrolled() { m_lastScrollTime = m_io.now(); }

  // The playback commands of the menu "&Vorspielen" (40071..40090) and the
  // range update shared with the transformation commands.
  static bool hasCommand(int id);
  // True when handled; repaint is set when the view should repaint.
  bool onCommand(int id, bool& repaint);
  // False for a command without update handler.
  bool updateCommand(int id, bool& enabled, bool& checked) const;

  // ---- Tool-dialog previews ----
  void setPreviewDialog(std::function<void(int channel, int index, CSpecSample& out)> preview);
  // A tool dialog's function that writes sample 0 of a work spectrum from
  // the document's spectrum of a channel: it runs on the preview spectra.
  void setPreviewSpectrumDialog(std::function<void(int index, const CWaveSpectrum& source, CWaveSpectrum& work)> f);
  void clearPreviewDialog();
  // 0 stops; 1 loops the marked range without the effect, 2 with it.
  void setPreviewMode(int mode, bool setCursor);
  bool getPreviewMode() const;
  // "Nachbearbeitung vorbereiten" (1) or "... wieder alle Stimmen" (0), one
  // undo step of the voices.
  void preparePostProcessing(bool prepare);

  // The sound samples last handed to the synthesiser.
  const std::array<CSpecSample, 2>& soundSamples() const { return m_soundSamples; }
  size_t midiQueueSize() const { return m_midiDelayQueue.size(); }
  double refPos() const { return m_playRefPos; }
  double refTime() const { return m_playRefTime; }

  // Listeners of the bar-line tap dialog.
  bool m_notifyAtEnd = false, m_notifyAtLoop = false;
  int m_tapPeriod = 0;
  double m_tapVolume = 100.0;

 private:
  bool startSound(int position, std::string& error);
  void editedSamples(int position);
  bool waveToneMode() const;
  bool spectrumMode() const;
  bool midiMode() const;
  double samplePeriod() const;
  // The horizontal scroll the cursor asks for; the current one when none.
  int followScroll(int sample, double speed) const;
  int maxScrollX() const;
  void midiOfVoice(int voice, int index);

  CSpectrumViewModel& m_view;
  CPlaybackIo& m_io;
  double m_playRefPos = 0.0;
  double m_playRefTime = 0.0;
  double m_lastScrollTime = -1e9;
  std::deque<std::pair<double, int>> m_midiDelayQueue;
  std::array<CSpecSample, 2> m_soundSamples;
  // The quantised notes of a voice over a beat range, kept while playback
  // runs on: every (re)start forgets them.
  struct QuantisedNotes {
    int voice = -1, firstBeat = -1, lastBeat = -1, beatSample = 0;
    std::vector<double> sampleTimes;
    struct Note {
      const CToneNote* note;
      int start, cell;
      double q, e;
    };
    std::vector<Note> notes;
  };
  std::vector<QuantisedNotes> m_quantCache;
  // The spectra a tool dialog's preview writes, one per channel.
  std::array<CWaveSpectrum, 2> m_previewSpectra;
  // Which outputs the synthesiser was started with.
  bool m_hasSecond = false;
};
