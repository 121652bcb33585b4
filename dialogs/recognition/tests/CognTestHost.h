/*
 * Answers the host interface from plain public fields, so a test can set up a state, let the
 * dialog act and read the fields afterwards. Recognition succeeds without computing anything:
 * runStep1 reports true, step2 leaves its result as it was passed in, and showPreview merely
 * raises the flag that clearPreview drops again. Both do-not-ask flags read true whatever is set.
 */
#pragma once
// A project, view and panes as the holistic recognition dialog sees them,
// for tests that need the dialog but not its recognition; FakeCognHost
// builds on it.
#include "analysis/model/NotationConfig.h"
#include "dialogs/recognition/ToneCognDlgHost.h"
#include "documents/SpektrumVoice.h"
#include "analysis/model/TimeSignature.h"

#include <vector>

struct CognTestHost : CToneCognDlgHost {
  std::vector<CSpektrumVoice> staff = std::vector<CSpektrumVoice>(14);
  CNotationConfig notes;
  int cursor = 500, mode = 4;
  bool uniform = true, preview = false;

  CognTestHost() { staff[0].name = "[Standardstimme]"; }

  std::vector<CSpektrumVoice>& voices() override { return staff; }
  CNotationConfig& notation() override { return notes; }
  CTimeSignature timeSignature() const override { return {}; }
  int channelCount() const override { return 1; }
  bool voiceHasTones(int) const override { return false; }
  bool voiceHasTonesIn(int, int, int) const override { return false; }
  // Slots 1, 4, 5 and 12 get names and the others keep theirs. As an empty name hides a slot,
  // these four become the visible ones on a fresh host.
  void resetVoicesForCognition() override {
    staff[1].name = "Melodie";
    staff[4].name = "Begleitung 1";
    staff[5].name = "Begleitung 2";
    staff[12].name = "Bass";
  }
  void setVoiceDefaults(int, int, bool) override {}
  // The range test comes first, so -1 or 14 gives false before staff is indexed. Voice 0 is left
  // out although the constructor names it.
  bool isVoiceMidiVisible(int v) const override { return v > 0 && v < 14 && !staff[size_t(v)].name.empty(); }
  void showVoice(int, bool) override {}
  void notifyDocument() override {}
  void getArea(int& first, int& last) const override {
    first = 100;
    last = 1100;
  }
  int playCursor() const override { return cursor; }
  void setPlayCursor(int s) override { cursor = s; }
  int soundMode() const override { return mode; }
  void setSoundMode(int m) override { mode = m; }
  bool uniformVolume() const override { return uniform; }
  void setUniformVolume(bool on) override { uniform = on; }
  bool runStep1(int) override { return true; }
  void step2(const CToneCognParam&, CToneCognResult&) override {}
  void showPreview(const CToneCognParam&, const CToneCognResult&, int, bool, int, bool, QWidget*) override {
    preview = true;
  }
  void clearPreview() override { preview = false; }
  bool hasPreview() const override { return preview; }
  bool abortQuestionOff() const override { return true; }
  void setAbortQuestionOff(bool) override {}
  bool applyWarningOff() const override { return true; }
  void setApplyWarningOff(bool) override {}
};
