#include "views/spectrum/SpectrumDialogHooks.h"

#include "app/Rahmen.h"
#include "dialogs/spectrum/NewSpectrumDlgs.h"
#include "dialogs/tones/MidiNoteDlgs.h"
#include "dialogs/spectrum/SpectrumViewDlgs.h"
#include "dialogs/wave/WaveDialogs.h"
#include "documents/SpektrumDok.h"
#include "documents/SpektrumSettings.h"
#include "views/spectrum/DeferredSetup.h"
#include "views/spectrum/SpektrumAnsicht.h"
#include "views/spectrum/model/SpectrumViewModel.h"
#include "views/spectrum/model/ToneEdit.h"

#include <QApplication>

namespace {

QWidget* owner() { return QApplication::activeWindow(); }

}  // namespace

void installSpectrumDialogHooks() {
  installToneEditDialogs();
  CSpectrumViewHooks& hooks = spectrumViewHooks();
  hooks.confirmTuning = [](double stdPitch, double stdDev) {
    CTuningDetectDlg d(owner());
    d.m_dStdPitch = stdPitch;
    d.m_dStdDev = stdDev;
    return d.exec() == QDialog::Accepted;
  };
  hooks.chooseKey = [](const std::vector<CKeyInfo>& keys) {
    CKeyDetectDlg d(owner());
    d.m_vKeys = keys;
    return d.exec() == QDialog::Accepted ? d.m_nChoice : -1;
  };
  hooks.markedRange = [](double& start, double& end) {
    CMarkedRangeDlg d(owner());
    d.m_start = start;
    d.m_end = end;
    if (d.exec() != QDialog::Accepted) return false;
    start = d.m_start;
    end = d.m_end;
    return true;
  };
  hooks.toneViewBackground = [](std::array<int, 4>& values, bool stereo) {
    CToneViewBackgroundDlg d(owner());
    d.m_nBackground = values[0];
    d.m_nCarpetDisplay = values[1];
    d.m_nSmoothHalfWidth = values[2];
    d.m_nHarmHalfWidth = values[3];
    d.m_bStereo = stereo;
    if (d.exec() != QDialog::Accepted) return false;
    values = {d.m_nBackground, d.m_nCarpetDisplay, d.m_nSmoothHalfWidth, d.m_nHarmHalfWidth};
    return true;
  };
  hooks.barLineView = [](CSpectrumViewModel& view) {
    const std::array<int, 4>& v = view.m_barLineView;
    const CBarLineDisplay current{v[0] != 0, v[1] != 0, v[2] != 0, v[3]};
    CBarLineViewDlg d(current, [&view](const CBarLineDisplay& shown) {
      view.m_barLineView = {shown.m_bBarLines ? 1 : 0, shown.m_bBarNumbers ? 1 : 0,
                            shown.m_bBeats ? 1 : 0, shown.m_nBeatIntensity};
      view.host().invalidate(false, true);
    }, owner());
    d.exec();
  };
}

// The tone commands' dialogs, the main frame's tone clipboard and its
// settings. The wave-line dialogs (waveDuplicate, waveEditProps,
// newToneProps, toneWave) are set where those dialogs are built.
void installToneEditDialogs() {
  CToneEditHooks& hooks = toneEditHooks();
  hooks.voiceMark = [](const CSpektrumDok& doc, CVoiceMarkDlgConf& conf, const std::vector<int32_t>& available) {
    CVoiceMarkDlg d(doc, owner());
    d.m_conf = conf;
    d.m_vAvailable = available;
    if (d.exec() != QDialog::Accepted) return false;
    conf = d.m_conf;
    return true;
  };
  hooks.midiNoteVolume = [](CMidiNoteVolumeDlgConf& conf) {
    CMidiNoteVolumeDlg d(conf, owner());
    if (d.exec() != QDialog::Accepted) return false;
    conf = d.m_conf;
    return true;
  };
  hooks.midiNotePitch = [](CMidiNotePitchDlgConf& conf) {
    CMidiNotePitchDlg d(conf, owner());
    if (d.exec() != QDialog::Accepted) return false;
    conf = d.m_conf;
    return true;
  };
  hooks.noteDisplay = [](CToneDisplayFields& fields) {
    CNoteViewToneDlg d(owner());
    CMixedNoteValue* values[4] = {&d.m_grid, &d.m_smallestRest, &d.m_triplets, &d.m_alteration};
    for (size_t i = 0; i < 4; ++i) *values[i] = {fields[i].mixed ? 1 : 0, fields[i].value};
    if (d.exec() != QDialog::Accepted) return false;
    for (size_t i = 0; i < 4; ++i) fields[i] = {values[i]->m_bMixed != 0, values[i]->m_nValue};
    return true;
  };
  hooks.toneClipboard = []() -> std::vector<CToneClipNote>* {
    CRahmen* frame = mainFrame();
    return frame ? &frame->clipboards.tones : nullptr;
  };
  hooks.settings = []() -> CSpektrumSettings* {
    CRahmen* frame = mainFrame();
    return frame ? &frame->config().spectrumSettings : nullptr;
  };
}

void installDeferredSetupDialogs() {
  CDeferredSetupHooks& hooks = deferredSetupHooks();
  hooks.channelSepFinal = [](CSpektrumAnsicht& view, CChannelSepFinalDlgConf& conf) {
    CSpektrumDok* doc = view.GetDocument();
    CChannelSepFinalDlg d(conf, doc ? doc->m_pSpectrum[0].get() : nullptr,
                          doc ? doc->m_pSpectrum[1].get() : nullptr, {}, &view);
    if (d.exec() == QDialog::Accepted) conf = d.m_conf;
  };
  hooks.channelSepHint = [](CSpektrumAnsicht& view) {
    CChannelSepHintDlg d(&view);
    d.exec();
  };
  hooks.carpetOffer = [](CSpektrumAnsicht& view) {
    CCarpetNewSpecDlg d({}, &view);
    return d.exec() == QDialog::Accepted ? IDOK : IDCANCEL;
  };
  hooks.carpetHint = [](CSpektrumAnsicht& view, bool& dontShowAgain) {
    CCarpetHintDlg d(&view);
    const int result = d.exec() == QDialog::Accepted ? IDOK : IDCANCEL;
    dontShowAgain = d.m_bDontAskAgain;
    return result;
  };
  hooks.carpetSuccess = [](CSpektrumAnsicht& view, double stdPitch, const CMusicKey& key) {
    CCarpetSuccessDlg d(&view);
    d.m_dStdPitch = stdPitch;
    d.m_key = key;
    d.exec();
  };
  hooks.detectTuning = [](CSpektrumAnsicht& view, bool withDialog) {
    return view.model().detectTuning(withDialog);
  };
  hooks.detectKey = [](CSpektrumAnsicht& view, bool withDialog) {
    return view.model().detectKey(withDialog);
  };
}
