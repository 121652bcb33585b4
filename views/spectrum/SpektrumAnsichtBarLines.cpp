// The spectrum view's commands on fixed bar lines: the model changes the
// project, the view supplies the dialogs and its playback.
#include "app/Rahmen.h"
#include "dialogs/spectrum/BarLineDlgs.h"
#include "documents/AppConfig.h"
#include "audio/WaveSpectrum.h"
#include "views/panes/SpektrumRegelung.h"
#include "views/spectrum/SpektrumAnsicht.h"
#include "views/spectrum/model/BarLineCommands.h"

#include <QPointer>

#include <algorithm>

namespace {
constexpr int kNewBarLine = 40121;
constexpr int kTapBarLines = 40122;
constexpr int kBarLineProps = 40123;
constexpr int kDeleteBarLine = 40124;
constexpr int kDeleteInRange = 40125;
constexpr int kAutoBarLines = 40126;

// The tapping dialog's view of the window: the view's playback, which
// sounds the calibration clicks and tells the dialog when it ran out, the
// marked range and the metre.
class ViewTapHost : public CBarLineTapHost {
 public:
  explicit ViewTapHost(CSpektrumAnsicht& view) : m_view(view) {}
  // Runs however the dialog ended, so the playback devices keep no callback beyond the host's
  // life.
  ~ViewTapHost() override { m_view.playbackDevices().onNotify = nullptr; }
  // The dialog that hears WM_APP+17.
  void setDialog(CBarLineTapDlg* dialog) { m_dialog = dialog; }

  int numerator() const override {
    const CSpektrumDok* doc = m_view.GetDocument();
    return doc ? doc->m_notationConfig.timeSignature.numerator : 4;
  }
  double samplePeriod() const override {
    const CSpektrumDok* doc = m_view.GetDocument();
    return doc && doc->m_pSpectrum[0] ? doc->m_pSpectrum[0]->getSamplePeriod() : 0.01;
  }
  int outputLatencyMs() const override {
    CRahmen* frame = mainFrame();
    return frame ? frame->config().sound.m_nWaveLatency : 0;
  }
  int playPosition() const override { return m_view.model().m_playCursor; }
  void markedRange(int& first, int& last) const override {
    // The range's start can lie after its end: 900 and 300 come out as first 300, last 900.
    const CSpectrumViewModel& m = m_view.model();
    first = std::min(m.m_rangeStart, m.m_rangeEnd);
    last = std::max(m.m_rangeStart, m.m_rangeEnd);
  }
  void startCalibration(int clickPeriod, int volume) override {
    CPlayback& play = m_view.playback();
    play.m_notifyAtEnd = true;
    play.m_notifyAtLoop = false;
    // At least 1, because stopPlayback uses 0 for the state without calibration clicks.
    play.m_tapPeriod = std::max(1, clickPeriod);
    play.m_tapVolume = volume;
    // The callback is in place before setPlayMode starts playback, so an early end still reaches
    // the dialog.
    listen();
    m_view.model().m_timeStretch = 1.0;
    play.setPlayCursor(0, false, false, false);
    m_view.setPlayMode(2, 1);
  }
  // Unlike calibration, this reports at the loop instead of the end and starts from the lower end
  // of the marked range, at the dialog's speed.
  void startTapping(double speed) override {
    CPlayback& play = m_view.playback();
    play.m_notifyAtEnd = false;
    play.m_notifyAtLoop = true;
    listen();
    m_view.model().m_timeStretch = speed;
    int first = 0, last = 0;
    markedRange(first, last);
    play.setPlayCursor(first, false, false, false);
    m_view.setPlayMode(2, 2);
  }
  void setSpeed(double speed) override { m_view.model().m_timeStretch = speed; }
  void stopPlayback() override {
    CPlayback& play = m_view.playback();
    // Flags and callback go before the mode changes, so that stopping by hand does not itself tell
    // the dialog that playback ended.
    play.m_notifyAtEnd = play.m_notifyAtLoop = false;
    play.m_tapPeriod = 0;
    m_view.playbackDevices().onNotify = nullptr;
    if (m_view.model().m_playMode != 0) m_view.setPlayMode(0, 0);
  }

 private:
  // WM_APP+17 is posted: the dialog stops playback from its own handler,
  // never inside the tick that noticed the end.
  void listen() {
    // The pointer is copied when listen runs, so setDialog must come before either start method.
    // QPointer turns null once the dialog is destroyed, which makes a late notification harmless.
    // The method is found by its name at run time: renaming playbackEnded in the dialog would
    // still compile here.
    m_view.playbackDevices().onNotify = [d = QPointer<CBarLineTapDlg>(m_dialog)] {
      if (d) QMetaObject::invokeMethod(d, "playbackEnded", Qt::QueuedConnection);
    };
  }
  CSpektrumAnsicht& m_view;
  CBarLineTapDlg* m_dialog = nullptr;
};

// The hooks capture this view by reference and replace the previous ones, so they must be
// installed anew before a command runs for another view and must not be called after this view is
// gone.
void installHooks(CSpektrumAnsicht& view) {
  CBarLineHooks& hooks = barLineHooks();
  hooks.tap = [&view](CSpectrumViewModel&, CBarLineTapDlgConf& conf, std::vector<CFixedBarLine>& tapped) {
    // The host is declared before the dialog that refers to it, so the dialog is destroyed first.
    // As each needs the other, the host gets its dialog pointer only after both exist.
    ViewTapHost host(view);
    CBarLineTapDlg d(host, &view);
    host.setDialog(&d);
    d.m_conf = conf;
    // On cancel the caller's conf and tapped lines stay untouched; the other dialog hooks keep to
    // the same rule.
    if (d.DoModal() != IDOK) return false;
    conf = d.m_conf;
    tapped = d.m_newLines;
    return true;
  };
  hooks.stopPlayback = [&view](CSpectrumViewModel& m) {
    if (m.m_playMode != 0) view.setPlayMode(0, 0);
  };
  hooks.insert = [&view](CBarLineInsertDlgConf& conf) {
    CBarLineInsertDlg d(&view);
    d.m_conf = conf;
    if (d.DoModal() != IDOK) return false;
    conf = d.m_conf;
    return true;
  };
  hooks.properties = [&view](int& beat, int& fitting, int numerator) {
    CBarLinePropDlg d(&view);
    d.m_nBeat = beat;
    d.m_nMode = fitting;
    // The numerator only goes in, as the limit for the beat; beat and fitting also come back.
    d.m_nMaxBeat = numerator;
    if (d.DoModal() != IDOK) return false;
    beat = d.m_nBeat;
    fitting = d.m_nMode;
    return true;
  };
  hooks.autoBarLines = [&view](CBarLineAutoConf& conf, bool& rerun) {
    CBarLineAutoDlg d(&view);
    d.m_conf = conf;
    d.m_bRerun = rerun;
    if (d.DoModal() != IDOK) return false;
    conf = d.m_conf;
    rerun = d.m_bRerun;
    return true;
  };
  // Hands out a pointer into the main frame's own configuration, not a copy, so changes made
  // through it apply there directly. Null without a main frame.
  hooks.settings = []() -> CSpektrumSettings* {
    CRahmen* frame = mainFrame();
    return frame ? &frame->config().spectrumSettings : nullptr;
  };
}
}  // namespace

// Relies on the six ids being consecutive; an id added outside 40121 to 40126 would not be routed
// here.
bool CSpektrumAnsicht::hasBarLineCommand(int id) { return id >= kNewBarLine && id <= kAutoBarLines; }

bool CSpektrumAnsicht::onBarLineCommand(int id) {
  if (!hasBarLineCommand(id) || !GetDocument()) return false;
  // Installed on each command so that the dialogs and playback belong to the view that runs it.
  installHooks(*this);
  switch (id) {
    case kNewBarLine: newFixedBarLineCommand(m_model); break;
    case kTapBarLines:
      tapBarLinesCommand(m_model);
      // The tapping switched display and profile for its time: the panes
      // show them again as they were.
      m_toneCache.clear();
      if (CSpektrumRegelung* r = getRegelung()) r->UpdateControls();
      break;
    case kBarLineProps: barLinePropertiesCommand(m_model); break;
    case kDeleteBarLine: deleteBarLineCommand(m_model); break;
    case kDeleteInRange: deleteBarLinesInRangeCommand(m_model); break;
    case kAutoBarLines: autoBarLinesCommand(m_model); break;
  }
  // Also runs after a cancelled dialog. The profile cache is kept and only the score is reset.
  invalidateView(false, true);
  return true;
}

bool CSpektrumAnsicht::onUpdateBarLineCommand(int id, CCmdUI& ui) {
  if (!hasBarLineCommand(id)) return false;
  // One condition serves all six entries. The result is true even when the entry is disabled,
  // since the id still belongs to this handler.
  ui.enabled = GetDocument() != nullptr;
  return true;
}
