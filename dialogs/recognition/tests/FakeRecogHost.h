/*
 * Models playback and preview as two flags switched by the calls, and counts those calls so a test
 * can check how often each was made. No sound is played and no tones are computed. The cursor does
 * not advance during playback; it moves when setPlayCursor or the test changes it.
 */
#pragma once
#include "dialogs/recognition/ToneRecogDlgHost.h"

// A spectrum view as the recognition dialog sees it: a marked range, a
// playback that starts when asked, and counters for every recognition
// call.
struct FakeRecogHost : CToneRecogDlgHost {
  int channels = 1;
  int program = 0;
  int first = 1000, last = 21000;
  int source = 0;
  int cursor = 0;
  bool playing = false;
  bool playRefused = false;   // setPlayMode(2, 2) does not start
  bool step1Succeeds = true;  // false: the user cancels the progress dialog
  bool previewShown = false;
  bool abortOff = false;
  int step1Calls = 0, step2Calls = 0, clearCalls = 0, stopCalls = 0, modifiedCalls = 0;
  int freezeCalls = 0, resumeCalls = 0;

  int channelCount() const override { return channels; }
  int standardVoiceProgram() const override { return program; }
  int standardVoiceMidiChannel() const override { return 0; }
  void setStandardVoiceProgram(int p) override { program = p; }
  void setModified() override { ++modifiedCalls; }
  CMidiOutDevice* midiOutDevice() override { return nullptr; }
  void getArea(int& f, int& l) const override {
    f = first;
    l = last;
  }
  int playSource() const override { return source; }
  void setPlaySource(int s) override { source = s; }
  int playCursor() const override { return cursor; }
  void setPlayCursor(int s) override { cursor = s; }
  bool isPlaying() const override { return playing; }
  // Counted even when nothing was playing.
  void stopPlayback() override {
    ++stopCalls;
    playing = false;
  }
  void setPlayMode(int mode, int kind) override {
    // Other modes than the looped range leave no trace, neither in the flag nor in the counters.
    if (mode != 2) return;
    if (kind == 0) {
      ++freezeCalls;
      playing = false;
    } else if (kind == 2) {
      // Counted before the refusal is looked at: with playRefused set, resumeCalls rises while
      // playing stays as it was.
      ++resumeCalls;
      if (!playRefused) playing = true;
    }
  }
  // A cancelled step 1 still counts, and a preview shown earlier stays up until clearPreviewTones
  // is called.
  bool recogStep1(int, const CToneExtractParam&) override {
    ++step1Calls;
    return step1Succeeds;
  }
  void showPreviewTones(const CToneExtractParam&, QWidget*) override {
    ++step2Calls;
    previewShown = true;
  }
  bool hasPreviewTones() const override { return previewShown; }
  void clearPreviewTones() override {
    ++clearCalls;
    previewShown = false;
  }
  bool abortQuestionOff() const override { return abortOff; }
  void setAbortQuestionOff(bool off) override { abortOff = off; }
};
