#pragma once

class CMidiOutDevice;
class CToneExtractParam;
class QWidget;

// What the tone-by-tone recognition dialog needs of the spectrum view, its
// project and its frame. The view implements it for the dialog it opens;
// tests give a fake that counts the calls. All calls come on the
// user-interface thread.
class CToneRecogDlgHost {
 public:
  virtual ~CToneRecogDlgHost() = default;

  // ---- The project ----
  // 1 or 2.
  virtual int channelCount() const = 0;
  // MIDI program (0..127) and channel of the standard voice (the first).
  virtual int standardVoiceProgram() const = 0;
  virtual int standardVoiceMidiChannel() const = 0;
  // Switches off all notes of the standard voice's MIDI channel in the
  // frame's channel-state cache and gives the voice the program, so that a
  // running preview sounds with it at once.
  virtual void setStandardVoiceProgram(int program) = 0;
  virtual void setModified() = 0;
  // The frame's MIDI output, null when there is none.
  virtual CMidiOutDevice* midiOutDevice() = 0;

  // ---- The marked range and playback ----
  // First and last sample of the marked range.
  virtual void getArea(int& first, int& last) const = 0;
  // 0 recorded sound, 2 recognised MIDI notes.
  virtual int playSource() const = 0;
  virtual void setPlaySource(int source) = 0;
  virtual int playCursor() const = 0;
  virtual void setPlayCursor(int sample) = 0;
  virtual bool isPlaying() const = 0;
  virtual void stopPlayback() = 0;
  // Mode 2 is the marked range in a loop; kind 2 plays (or resumes), kind 0
  // freezes a running playback.
  virtual void setPlayMode(int mode, int kind) = 0;

  // ---- Recognition of the marked range ----
  // Runs the first recognition step over the marked range of the channel
  // (-1 both) with the settings on the view's tone recogniser, as
  // background work with a progress dialog and cancel. True when it
  // completed.
  virtual bool recogStep1(int channel, const CToneExtractParam& param) = 0;
  // Runs the second step on the current step-1 result with the settings and
  // shows its tones as the view's preview tones, owned by owner (which then
  // gets the play ticks); repaints at once.
  virtual void showPreviewTones(const CToneExtractParam& param, QWidget* owner) = 0;
  virtual bool hasPreviewTones() const = 0;
  // No preview tones any more (preview index -1); repaints.
  virtual void clearPreviewTones() = 0;

  // ---- The frame ----
  // The miscellaneous option that asks for a window layout fit for the
  // preview.
  virtual bool previewLayoutWanted() const { return false; }
  // Saves the frame's layout and makes room for the dialog beside the view;
  // undoArrangement restores what arrangeWindows saved.
  virtual void arrangeWindows(QWidget* /*dialog*/) {}
  virtual void undoArrangement() {}
  // The frame's do-not-ask-again flag of the question "Erkennung abbrechen".
  virtual bool abortQuestionOff() const = 0;
  virtual void setAbortQuestionOff(bool off) = 0;
};
