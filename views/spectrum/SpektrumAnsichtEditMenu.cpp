// The spectrum view's commands on the settings of the whole project:
// "Notendarstellung" and "Eigenschaften" of the Spektrum menu.
#include "app/Rahmen.h"
#include "audio/WaveSpectrum.h"
#include "dialogs/spectrum/NotationDlg.h"
#include "dialogs/spectrum/SpectrumPropDlgs.h"
#include "documents/AppConfig.h"
#include "documents/DocServices.h"
#include "views/spectrum/SpektrumAnsicht.h"
#include "views/spectrum/model/NoteDisplayCommand.h"
#include "views/spectrum/model/SpectrumPropsCommand.h"

#include <QApplication>

#include <fmt/format.h>

namespace {
constexpr int kNoteDisplay = 40065;
constexpr int kSpectrumProperties = 40067;
}  // namespace

bool CSpektrumAnsicht::hasSettingsCommand(int id) { return id == kNoteDisplay || id == kSpectrumProperties; }

bool CSpektrumAnsicht::onSettingsCommand(int id) {
  if (!hasSettingsCommand(id) || !GetDocument()) return false;
  if (id == kNoteDisplay) {
    // Set anew for each command, because the lambda holds this view as the dialog's parent. The
    // dialog works on copies, and the caller's three settings are overwritten only when it is
    // accepted.
    noteDisplayHooks().dialog = [this](CNotationConfig& notation, CNoteViewConf& chordView, CStaffViewConf& staff) {
      CNoteViewDlg d(this);
      d.m_notation = notation;
      d.m_chordView = chordView;
      d.m_staffConf = staff;
      if (d.exec() != QDialog::Accepted) return false;
      notation = d.m_notation;
      chordView = d.m_chordView;
      staff = d.m_staffConf;
      return true;
    };
    noteDisplayCommand(m_model);
  } else {
    OnSpectrumProperties();
  }
  // Also runs after a cancelled dialog, as no result is looked at here.
  invalidateView(true, true);
  return true;
}

bool CSpektrumAnsicht::onUpdateSettingsCommand(int id, CCmdUI& ui) {
  if (!hasSettingsCommand(id)) return false;
  ui.enabled = GetDocument() != nullptr;
  return true;
}

// Supplies the dialogs, the wait cursor and the settings as hooks and then starts
// spectrumPropertiesCommand(), which gets its answers through them. The hooks must be set before
// that call, and they capture this view.
void CSpektrumAnsicht::OnSpectrumProperties() {
  CSpectrumPropsHooks& hooks = spectrumPropsHooks();
  hooks.properties = [this](const CSpektrumDok& doc, CSpectrumPropsValues& v) {
    // The document's first spectrum must exist by the time this hook is called.
    const CWaveSpectrum& spec = *doc.m_pSpectrum[0];
    CSpektrumPropDlg d(this);
    d.m_nFormat = v.format;
    d.m_strType = spec.getFFT() ? "FFT" : "Nicht-FFT";
    d.m_strPoolRate = std::to_string(spec.getWaveSampleRate());
    d.m_strFrqCount = std::to_string(spec.getFrqCount());
    // With no frequency rows getFrq(0) is not called, and the value 0 is shown as "0 (DC)".
    const double lowest = spec.getFrqCount() > 0 ? spec.getFrq(0) : 0.0;
    d.m_strMinFrq = lowest == 0.0 ? "0 (DC)" : fmt::format("{:.1f}", lowest);
    d.m_strMaxFrq = fmt::format("{:.1f}", spec.getMaxFrq());
    d.m_nSize = v.size;
    d.m_dSampleRate = v.sampleRate;
    d.m_dStdPitch = v.stdPitch;
    d.m_key.setFromMusicKey(doc.m_notationConfig.key);
    d.m_nPhaseCorr = v.phaseCorr;
    // The recovery fields are filled only for a linked source. The pointers lead into the document
    // itself, which must therefore outlive the modal dialog.
    if (v.recoveryLinked) {
      d.m_strRecoveryName = doc.m_recoverySource.m_strFileName;
      d.m_recoveryTime = doc.m_recoverySource.m_fileTime;
      d.m_strRecoveryPath = doc.m_strRecoveryPath;
      d.m_pSource = &doc.m_recoverySource;
      d.m_pCreate = &doc.m_recoveryFormat;
      d.m_pContentCache = &docContentCache();
      if (CRahmen* frame = mainFrame()) d.m_strCacheFolder = frame->config().misc.m_contentCacheFolder;
    }
    // On cancel v stays untouched; the values are copied back only after OK.
    if (d.DoModal() != IDOK) return false;
    v.format = d.m_nFormat;
    v.size = d.m_nSize;
    v.sampleRate = d.m_dSampleRate;
    v.stdPitch = d.m_dStdPitch;
    v.transpose = d.m_nTranspose;
    v.phaseCorr = d.m_nPhaseCorr;
    // The dialog can drop the link, by leaving the name empty, but cannot create one that was not
    // there before.
    v.recoveryLinked = v.recoveryLinked && !d.m_strRecoveryName.empty();
    v.recoveryPath = d.m_strRecoveryPath;
    return true;
  };
  hooks.channelFormat = [this](bool toMono, int& mode) {
    CSpektrumChannelFormatDlg d(toMono, this);
    d.m_conf.m_nMode = mode;
    if (d.DoModal() != IDOK) return false;
    mode = d.m_conf.m_nMode;
    return true;
  };
  // Qt stacks override cursors, so each call with true needs one with false.
  hooks.waitCursor = [](bool on) {
    if (on) QApplication::setOverrideCursor(Qt::WaitCursor);
    else QApplication::restoreOverrideCursor();
  };
  // The frame is looked up when the hook is called, and without one the result is null.
  hooks.settings = []() -> CSpektrumSettings* {
    CRahmen* frame = mainFrame();
    return frame ? &frame->config().spectrumSettings : nullptr;
  };
  spectrumPropertiesCommand(m_model);
}
