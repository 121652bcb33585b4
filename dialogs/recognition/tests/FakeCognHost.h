/*
 * Records what reaches the host and gives step 2 a result that can be foretold from the
 * parameters. showPreview keeps a copy of the result it is handed, so a test can compare the two
 * ends. step2 may run on another thread than the test, so its two records are atomic; the other
 * counters are plain.
 */
#pragma once
// The project, view and panes as the holistic dialog sees them: a step 2
// that turns each active voice into one staff voice with one note, and
// counters for what the dialog asked.
#include "dialogs/recognition/tests/CognTestHost.h"

#include <QApplication>
#include <QThread>

#include <atomic>
#include <set>
#include <vector>

struct FakeCognHost : CognTestHost {
  CTimeSignature ts;
  std::set<int> voicesWithTones;
  int step1Runs = 0;
  std::atomic<int> step2Runs{0};
  std::atomic<bool> step2OnUiThread{false};
  int previews = 0;
  CToneCognResult lastResult;
  int lastHighlighted = -2;
  int height = 150, needed = 300;
  bool abortOff = false, applyOff = false;

  CTimeSignature timeSignature() const override { return ts; }
  int channelCount() const override { return 2; }
  bool voiceHasTones(int v) const override { return voicesWithTones.count(v) != 0; }
  bool voiceHasTonesIn(int v, int, int) const override { return voicesWithTones.count(v) != 0; }
  void resetVoicesForCognition() override {
    // The base names only four slots, so a name left in slot 2, say, would stay visible without
    // this clearing. Slot 0 is skipped and keeps its name.
    for (size_t i = 1; i < staff.size(); ++i) staff[i].name.clear();
    CognTestHost::resetVoicesForCognition();
  }
  // Unlike the base, this counts voice 0 as visible while it has a name.
  bool isVoiceMidiVisible(int v) const override { return v >= 0 && v < 14 && !staff[static_cast<size_t>(v)].name.empty(); }
  bool runStep1(int) override {
    ++step1Runs;
    return true;
  }
  void step2(const CToneCognParam& p, CToneCognResult& out) override {
    // Stored before the counter rises, so a test that waits for step2Runs to grow does not read a
    // flag older than that run.
    step2OnUiThread = QThread::currentThread() == qApp->thread();
    ++step2Runs;
    // Appends, so the result must arrive empty. Active voices with score voices 1 and 12 give
    // staffVoices {1, 12} and two tone lists, the first with the note and the second empty.
    for (int i = 0; i < p.getNumVoices(); ++i)
      if (p.isActive(i)) out.staffVoices.push_back(p.vnScoreVoice[static_cast<size_t>(i)]);
    out.tones.resize(out.staffVoices.size());
    if (!out.tones.empty()) {
      CRecogNote n;
      n.start = 200;
      n.end = 300;
      n.pitch = 72;
      n.velocity = 90;
      out.tones[0].push_back(n);
    }
  }
  void showPreview(const CToneCognParam&, const CToneCognResult& r, int h, bool, int, bool, QWidget*) override {
    ++previews;
    preview = true;
    lastResult = r;
    lastHighlighted = h;
  }
  int notesHeight() const override { return height; }
  int neededNotesHeight() const override { return needed; }
  int notesHeightForStaves(int n) const override { return 20 + 90 * n; }
  void setNotesHeight(int h) override { height = h; }
  bool abortQuestionOff() const override { return abortOff; }
  void setAbortQuestionOff(bool off) override { abortOff = off; }
  bool applyWarningOff() const override { return applyOff; }
  void setApplyWarningOff(bool off) override { applyOff = off; }
};
