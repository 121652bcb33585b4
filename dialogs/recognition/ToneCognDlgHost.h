#pragma once
#include "dialogs/recognition/ToneCognWorker.h"

#include <vector>

class CNotationConfig;
class CSpektrumVoice;
class CMidiOutDevice;
class CTimeSignature;
class QWidget;

// What the holistic recognition dialog reaches of the project, the spectrum
// view and its panes while it is open. The view implements it; tests give a
// fake. Everything but step2 runs on the user-interface thread.
class CToneCognDlgHost {
 public:
  virtual ~CToneCognDlgHost() = default;

  // ---- The project (changed live, restored by the dialog) ----
  virtual std::vector<CSpektrumVoice>& voices() = 0;
  virtual CNotationConfig& notation() = 0;
  virtual CTimeSignature timeSignature() const = 0;
  virtual int channelCount() const = 0;
  // Whether the staff voice owns a tone anywhere, or within first..last.
  virtual bool voiceHasTones(int voice) const = 0;
  virtual bool voiceHasTonesIn(int voice, int first, int last) const = 0;
  // The staff voices of the tone cognition: 1 "Melodie", 4 and 5
  // "Begleitung 1"/"2", 12 "Bass".
  virtual void resetVoicesForCognition() = 0;
  // A new staff voice: the defaults of the type, a free MIDI channel.
  virtual void setVoiceDefaults(int voice, int type, bool firstOfType) = 0;
  virtual bool isVoiceMidiVisible(int voice) const = 0;
  // The view's "Anzeige" and "Sound" flags of the voice.
  virtual void showVoice(int voice, bool sound) = 0;
  // The document's views learn of changed voices or notation.
  virtual void notifyDocument() = 0;

  // ---- The view ----
  virtual void getArea(int& first, int& last) const = 0;
  virtual int playCursor() const = 0;
  virtual void setPlayCursor(int sample) = 0;
  virtual int soundMode() const = 0;
  virtual void setSoundMode(int mode) = 0;
  virtual bool uniformVolume() const = 0;
  virtual void setUniformVolume(bool on) = 0;
  virtual bool isPlaying() const { return false; }
  virtual void stopPlayback() {}
  // A running playback holds the sound at the play cursor (frozen), so that
  // it follows where the cursor is put.
  virtual void freezePlayback() {}
  // Playback of the marked range in a loop; true when it plays.
  virtual bool startLoop() { return false; }
  // Step 1 over the marked range as background work with cancel; true when
  // it completed.
  virtual bool runStep1(int channel) = 0;
  // Step 2 with the parameters; called on the worker thread.
  virtual void step2(const CToneCognParam& param, CToneCognResult& out) = 0;
  // The result as the view's preview (item 1); highlighted is the index in
  // the result's staff voices of the current page's voice (-1 none).
  virtual void showPreview(const CToneCognParam& param, const CToneCognResult& result, int highlighted,
                           bool variableVelocity, int markedPitchRange, bool showInactiveOld,
                           QWidget* tickWindow) = 0;
  // No preview any more (item -1).
  virtual void clearPreview() = 0;
  virtual bool hasPreview() const = 0;
  virtual void scrollToPreviewVoice() {}

  // ---- The notation pane ----
  virtual int notesHeight() const { return 0; }
  virtual int neededNotesHeight() const { return 0; }
  virtual int notesHeightForStaves(int /*staves*/) const { return 0; }
  virtual void setNotesHeight(int /*height*/) {}
  virtual void highlightVoices(const std::vector<int>& /*voices*/) {}

  // ---- The window layout of the preview and the MIDI instrument ----
  // The option "Bei Tonerkennung-Dialog für Vorschau geeignetes
  // Fenster-Layout herstellen"; without it the three below do nothing.
  virtual bool previewLayoutOn() const { return false; }
  // The panes the preview does not need hidden, the main window maximised,
  // the dialog at its right edge; restoreWindows takes all of it back.
  virtual void arrangeWindows(QWidget* /*dialog*/) {}
  virtual void restoreWindows() {}
  // The scale pane as wide as the staff headers, or hidden.
  virtual void showKeyboardRow(bool /*on*/) {}
  virtual void repaintNotes() {}
  // The notation pane centres the staff of the voice.
  virtual void scrollNotesToVoice(int /*voice*/) {}
  // Null while the view plays: the chooser must not take its device.
  virtual CMidiOutDevice* instrumentDevice() { return nullptr; }
  virtual int generalMidiChannel() const { return 0; }
  // Silences what the MIDI channel (0-based) still sounds.
  virtual void allNotesOff(int /*midiChannel*/) {}

  // ---- Options of the frame ----
  virtual bool abortQuestionOff() const = 0;
  virtual void setAbortQuestionOff(bool off) = 0;
  virtual bool applyWarningOff() const = 0;
  virtual void setApplyWarningOff(bool off) = 0;
};
