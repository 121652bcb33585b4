/*
 * Connects the spectrum code's hook tables to the modal dialogs that answer them. An installer
 * fetches a table by reference and assigns lambdas to its fields. When one is called, it builds
 * its dialog, copies the caller's values in, runs exec and, as a rule, copies the results back
 * after OK alone, so Cancel leaves the caller's data as it was. The wave-line and box editors go
 * through shared templates picked by a numeric id or by family and kind. Installing the spectrum
 * hooks also installs the tone and box ones, while the wave instruments dialog and the deferred
 * setup have installers of their own.
 */
#include "views/spectrum/SpectrumDialogHooks.h"

#include "app/Rahmen.h"
#include "audio/SoundServices.h"
#include "audio/ui/Claviature.h"
#include "dialogs/spectrum/BoxDlgs.h"
#include "dialogs/spectrum/NewSpectrumDlgs.h"
#include "dialogs/spectrum/WaveInstrumentsDlg.h"
#include "dialogs/tones/WaveEditDlgs.h"
#include "dialogs/tones/WaveLineDlgs.h"
#include "dialogs/tones/MidiNoteDlgs.h"
#include "dialogs/spectrum/SpectrumViewDlgs.h"
#include "dialogs/wave/WaveDialogs.h"
#include "documents/SpektrumDok.h"
#include "documents/SpektrumSettings.h"
#include "documents/SpecBox.h"
#include "views/panes/PaneSupport.h"
#include "views/spectrum/DeferredSetup.h"
#include "views/spectrum/SpektrumAnsicht.h"
#include "views/spectrum/model/BoxCommands.h"
#include "views/spectrum/model/SpectrumViewModel.h"
#include "views/spectrum/model/ToneEdit.h"

#include <QApplication>

namespace {

// Asked anew for each dialog, so the parent is the window active at that moment. Qt returns null
// when no window of the program is active; the dialog then opens without a parent.
QWidget* owner() { return QApplication::activeWindow(); }

// Runs a wave-line dialog on the request: its record in, the context, and on
// OK the scope, area, channels and record back.
template <class Dlg, class Conf>
bool runToneWave(Dlg& d, CToneWaveDlgRequest& r, Conf* conf) {
  // With a null conf the dialog keeps the record it was built with and none is copied back on OK;
  // scope, area and channels are still returned.
  if (conf) d.m_conf = *conf;
  d.setContext(r.doc, r.rangeMarked, r.rangeFirst, r.rangeLast, r.markedTones, r.editProfile, r.channelChoice,
               r.curFirstChannel, r.curLastChannel);
  // Nothing has been written to the request or conf yet, so returning here on Cancel leaves both
  // as they came.
  if (d.exec() != QDialog::Accepted) return false;
  if (conf) *conf = d.m_conf;
  r.scope = d.m_nScope;
  r.area = d.m_area;
  r.firstChannel = d.m_nFirstChannel;
  r.lastChannel = d.m_nLastChannel;
  return true;
}

// The same exchange as runToneWave but with no settings record: the context goes in, and just
// scope, area and channels come back.
bool runToneWaveFormant(CToneWaveDlgRequest& r) {
  CToneWaveFormantDlg d(owner());
  d.setContext(r.doc, r.rangeMarked, r.rangeFirst, r.rangeLast, r.markedTones, r.editProfile, r.channelChoice,
               r.curFirstChannel, r.curLastChannel);
  if (d.exec() != QDialog::Accepted) return false;
  r.scope = d.m_nScope;
  r.area = d.m_area;
  r.firstChannel = d.m_nFirstChannel;
  r.lastChannel = d.m_nLastChannel;
  return true;
}

// pitch picks both the dialog's variant and the record it edits, so the two must stay in step.
bool runToneWaveVibrato(CToneWaveDlgRequest& r, bool pitch) {
  CToneWaveVibratoDlg d(pitch, owner());
  // Bound as a reference so that the values read below and those stored after OK belong to the
  // same record in the request. Both records are handled as CToneWaveVibratoDlgConf, so one path
  // serves the two.
  CToneWaveVibratoDlgConf& record = pitch ? static_cast<CToneWaveVibratoDlgConf&>(r.pitchVibrato)
                                          : static_cast<CToneWaveVibratoDlgConf&>(r.amplVibrato);
  d.conf() = record;
  d.setContext(r.doc, r.rangeMarked, r.rangeFirst, r.rangeLast, r.markedTones, r.editProfile, r.channelChoice,
               r.curFirstChannel, r.curLastChannel);
  if (d.exec() != QDialog::Accepted) return false;
  record = d.conf();
  r.scope = d.m_nScope;
  r.area = d.m_area;
  r.firstChannel = d.m_nFirstChannel;
  r.lastChannel = d.m_nLastChannel;
  return true;
}

// Maps the request's dialogId to a dialog class and the record it edits. Some records are shared:
// 451 and 455 both edit smooth, 452 and 456 both edit fluct, so values accepted in one are what
// the other starts from if the same request is used again. An unknown id returns false, which the
// caller can't tell from Cancel.
bool runToneWaveDialog(CToneWaveDlgRequest& r) {
  switch (r.dialogId) {
    case 448:
      return runToneWaveFormant(r);
    case 449: {
      CToneWaveFromSpecDlg d(owner());
      // Set here because runToneWave fills in just the record and the context, not this field.
      d.m_nViewProfile = r.editProfile;
      return runToneWave(d, r, &r.fromSpec);
    }
    case 450: {
      CToneWaveAmplScaleDlg d(owner());
      return runToneWave(d, r, &r.amplScale);
    }
    case 451: {
      CToneWaveAmplSmoothDlg d(owner());
      return runToneWave(d, r, &r.smooth);
    }
    case 452: {
      CToneWaveAmplFluctDlg d(owner());
      return runToneWave(d, r, &r.fluct);
    }
    case 453:
      return runToneWaveVibrato(r, false);
    case 454: {
      CToneWavePitchShiftDlg d(owner());
      return runToneWave(d, r, &r.pitchShift);
    }
    case 455: {
      CToneWavePitchSmoothDlg d(owner());
      return runToneWave(d, r, &r.smooth);
    }
    case 456: {
      CToneWavePitchFluctDlg d(owner());
      return runToneWave(d, r, &r.fluct);
    }
    case 457:
      return runToneWaveVibrato(r, true);
    case 458: {
      CToneWavePitchTrillDlg d(owner());
      return runToneWave(d, r, &r.trill);
    }
    case 459: {
      CToneWaveTuneDlg d(owner());
      return runToneWave(d, r, &r.tune);
    }
    default:
      return false;
  }
}

// Edits the box in place. The cast checks that the handle really holds the type this dialog
// expects; an empty handle or another box type returns false before a dialog is built.
template <class Dlg, class Box>
bool runBoxDialog(CSpecBoxHandle& h) {
  auto* box = dynamic_cast<Box*>(h.box.get());
  if (!box) return false;
  Dlg d(owner());
  d.fromBox(*box);
  if (d.exec() != QDialog::Accepted) return false;
  d.toBox(*box);
  return true;
}

// Family 0 selects the frequency boxes, any other value the tone boxes. The kind numbers are
// separate for each family: kind 2 is the bridge box in family 0 but the transpose box otherwise.
// The explicit template arguments select the template above, so these calls don't recurse.
bool runBoxDialog(int family, int kind, CSpecBoxHandle& h) {
  if (family == 0) {
    switch (kind) {
      case 0: return runBoxDialog<CIsolBoxFrqDlg, CFreqIsolBox>(h);
      case 1: return runBoxDialog<CVolBoxFrqDlg, CFreqVolumeBox>(h);
      case 2: return runBoxDialog<CBridgeBoxDlg, CFreqBridgeBox>(h);
      case 3: return runBoxDialog<CTransBoxFrqDlg, CFreqTransposeBox>(h);
      default: return false;
    }
  }
  switch (kind) {
    case 0: return runBoxDialog<CIsolBoxToneDlg, CToneIsolBox>(h);
    case 1: return runBoxDialog<CVolBoxToneDlg, CToneVolumeBox>(h);
    case 2: return runBoxDialog<CTransBoxToneDlg, CToneTransposeBox>(h);
    case 3: return runBoxDialog<CMultiTransBoxDlg, CToneMultiTransposeBox>(h);
    default: return false;
  }
}

void installBoxDialogs() {
  CBoxDialogHooks& hooks = boxDialogHooks();
  hooks.editBox = [](int family, int kind, CSpecBoxHandle& box) { return runBoxDialog(family, kind, box); };
  // targetProfile works both ways: it is the dialog's initial choice and, after OK, the result.
  hooks.duplicateBox = [](const CSpektrumDok& doc, int currentProfile, int& targetProfile) {
    CBoxDuplicateDlg d(doc, currentProfile, owner());
    d.m_conf.m_nTargetProfile = targetProfile;
    if (d.exec() != QDialog::Accepted) return false;
    targetProfile = d.m_conf.m_nTargetProfile;
    return true;
  };
  // The hook takes family before currentProfile, the dialog's constructor the other way round;
  // both are ints, so the compiler would not notice a swap.
  hooks.duplicateBoxes = [](const CSpektrumDok& doc, int family, int currentProfile, int& targetProfile) {
    CBoxesDuplicateDlg d(doc, currentProfile, family, owner());
    d.m_conf.m_nTargetProfile = targetProfile;
    if (d.exec() != QDialog::Accepted) return false;
    targetProfile = d.m_conf.m_nTargetProfile;
    return true;
  };
}

}  // namespace

void installWaveInstrumentsDialog(CRahmen& frame) {
  // The lambda refers to the frame, which also stores it, so a copy kept elsewhere must not
  // outlive the frame.
  frame.waveInstrumentsDialog = [&frame](CInstrDatabase& db) {
    CWaveInstrumentsDlg d(&db, &frame);
    CInstrDatabase* database = &db;
    // The main frame and its sound services are looked up at each start, and without them the
    // keyboard just gets no sound mode.
    d.m_hooks.startKeyboardSound = [database](CClaviature& clav, QWidget* host, const QString& instrument) {
      CRahmen* main = mainFrame();
      CSoundServices* sound = main ? main->soundServices() : nullptr;
      if (!sound) return;
      // The latency option is scaled by 0.001, so 50 is passed as 0.05, and the MIDI channel is
      // forced into 0 to 15. The block rate comes to 44100 / 819.2, about 53.8 per second.
      const CSoundOptions& o = main->config().sound;
      // Five blocks per window length of the instruments' 4096-point spectra.
      clav.startSoundMode(host, 0, 0, paneStatusWindow(), 440.0, CClaviature::soundWave, &sound->getSoundDevice(),
                          o.m_nKeyboardLatency * 0.001, 44100.0 / (4096 * 0.2), database, instrument, 0.4,
                          &sound->getMidiDevice(), std::clamp(o.m_nMidiChannel, 0, 15), 0, 80, true);
    };
    d.m_hooks.setStatusText = [](const QString& text) { setPaneStatusText(text); };
    d.exec();
  };
}

void installSpectrumDialogHooks() {
  installToneEditDialogs();
  installBoxDialogs();
  CSpectrumViewHooks& hooks = spectrumViewHooks();
  // The two values are for the dialog alone; the caller gets back just whether the user accepted.
  hooks.confirmTuning = [](double stdPitch, double stdDev) {
    CTuningDetectDlg d(owner());
    d.m_dStdPitch = stdPitch;
    d.m_dStdDev = stdDev;
    return d.exec() == QDialog::Accepted;
  };
  // Cancel gives -1, so the caller must test for it before using the result as a choice.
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
  // The array's order is the contract: background, carpet display, smoothing half width, harmonic
  // half width. It must be the same on the way in and out. stereo is input alone.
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
  // Unlike its neighbours this one applies changes while the dialog is open: the callback writes
  // the view's settings whenever the dialog calls it, and exec's result isn't used. The first
  // three values are flags, so {5, 0, 1, 40} is shown as on, off, on, 40 and written back as {1,
  // 0, 1, 40}.
  hooks.barLineView = [](CSpectrumViewModel& view) {
    const std::array<int, 4>& v = view.m_barLineView;
    const CBarLineDisplay current{v[0] != 0, v[1] != 0, v[2] != 0, v[3]};
    CBarLineViewDlg d(current, [&view](const CBarLineDisplay& shown) {
      view.m_barLineView = {shown.m_bBarLines ? 1 : 0, shown.m_bBarNumbers ? 1 : 0,
                            shown.m_bBeats ? 1 : 0, shown.m_nBeatIntensity};
      // Asks the host to redraw so that the new settings become visible behind the open dialog.
      view.host().invalidate(false, true);
    }, owner());
    d.exec();
  };
}

// The tone commands' dialogs, the main frame's tone clipboard and its
// settings and the wave-line dialogs.
void installToneEditDialogs() {
  CToneEditHooks& hooks = toneEditHooks();
  hooks.toneWave = [](CToneWaveDlgRequest& request) { return runToneWaveDialog(request); };
  hooks.waveDuplicate = [](const CSpektrumDok& doc, CToneWaveDuplicateDlgConf& conf, int currentProfile) {
    CToneWaveDuplicateDlg d(doc, currentProfile, owner());
    d.m_conf = conf;
    if (d.exec() != QDialog::Accepted) return false;
    conf = d.m_conf;
    return true;
  };
  // Each factor travels as a number together with its text, and both must be copied in each
  // direction or they would disagree. The hook's bool isn't used.
  hooks.waveEditProps = [](CWaveEditPropRequest& request, bool) {
    CToneWaveEditPropDlg d(owner());
    d.m_strFactor = request.suppressText;
    d.m_dFactor = request.suppressFactor;
    d.m_strCompensation = request.holeText;
    d.m_dCompensation = request.holeCompFactor;
    if (d.exec() != QDialog::Accepted) return false;
    request.suppressText = d.m_strFactor;
    request.suppressFactor = d.m_dFactor;
    request.holeText = d.m_strCompensation;
    request.holeCompFactor = d.m_dCompensation;
    return true;
  };
  hooks.newToneProps = [](const CSpektrumDok& doc, CNewToneProps& props) {
    CNewTonePropDlg d(doc, owner());
    d.m_nVoice = props.voice;
    d.m_nVelocity = props.velocity;
    d.m_nDurationMode = props.byRhythm ? 1 : 0;
    d.m_dSeconds = props.seconds;
    d.m_nRhythmDenom = props.rhythm;
    if (d.exec() != QDialog::Accepted) return false;
    props.voice = d.m_nVoice;
    props.velocity = d.m_nVelocity;
    // Only mode 1 means a duration by rhythm; any other mode reads back as false.
    props.byRhythm = d.m_nDurationMode == 1;
    props.seconds = d.m_dSeconds;
    props.rhythm = d.m_nRhythmDenom;
    return true;
  };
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
    // Ties each index of fields to a dialog member, so both loops use the same order: grid,
    // smallest rest, triplets, alteration. The pointers lead into d and are valid only while it
    // exists.
    CMixedNoteValue* values[4] = {&d.m_grid, &d.m_smallestRest, &d.m_triplets, &d.m_alteration};
    for (size_t i = 0; i < 4; ++i) *values[i] = {fields[i].mixed ? 1 : 0, fields[i].value};
    if (d.exec() != QDialog::Accepted) return false;
    for (size_t i = 0; i < 4; ++i) fields[i] = {values[i]->m_bMixed != 0, values[i]->m_nValue};
    return true;
  };
  // Hands out the frame's own clipboard, not a copy, so changes through the pointer take effect
  // there. It is null while there is no main frame, which callers must check.
  hooks.toneClipboard = []() -> std::vector<CToneClipNote>* {
    CRahmen* frame = mainFrame();
    return frame ? &frame->clipboards.tones : nullptr;
  };
  // As with the clipboard, this points into the live configuration and may be null.
  hooks.settings = []() -> CSpektrumSettings* {
    CRahmen* frame = mainFrame();
    return frame ? &frame->config().spectrumSettings : nullptr;
  };
}

void installDeferredSetupDialogs() {
  CDeferredSetupHooks& hooks = deferredSetupHooks();
  // A view without a document passes null for both spectra. The hook returns nothing, so after
  // Cancel the caller simply finds conf unchanged.
  hooks.channelSepFinal = [](CSpektrumAnsicht& view, CChannelSepFinalDlgConf& conf) {
    CSpektrumDok* doc = view.GetDocument();
    // Set by ear: its "Start" plays from where the play cursor is.
    CChannelSepFinalDlg d(conf, doc ? doc->m_pSpectrum[0].get() : nullptr,
                          doc ? doc->m_pSpectrum[1].get() : nullptr, view.previewHooks(false), &view);
    if (d.exec() == QDialog::Accepted) conf = d.m_conf;
  };
  hooks.channelSepHint = [](CSpektrumAnsicht& view) {
    CChannelSepHintDlg d(&view);
    d.exec();
  };
  hooks.carpetOffer = [](CSpektrumAnsicht& view) {
    CCarpetNewSpecDlg d({}, &view);
    // Turns Qt's dialog result into the IDOK or IDCANCEL that the hook's caller works with.
    return d.exec() == QDialog::Accepted ? IDOK : IDCANCEL;
  };
  hooks.carpetHint = [](CSpektrumAnsicht& view, bool& dontShowAgain) {
    CCarpetHintDlg d(&view);
    const int result = d.exec() == QDialog::Accepted ? IDOK : IDCANCEL;
    // Taken over whatever button closed the dialog, so the choice counts after Cancel too.
    dontShowAgain = d.m_bDontAskAgain;
    return result;
  };
  hooks.carpetSuccess = [](CSpektrumAnsicht& view, double stdPitch, const CMusicKey& key) {
    CCarpetSuccessDlg d(&view);
    d.m_dStdPitch = stdPitch;
    d.m_key = key;
    d.exec();
  };
  // No dialog is built here: the view's model does the detection and is told whether to involve
  // the user, as for the key below.
  hooks.detectTuning = [](CSpektrumAnsicht& view, bool withDialog) {
    return view.model().detectTuning(withDialog);
  };
  hooks.detectKey = [](CSpektrumAnsicht& view, bool withDialog) {
    return view.model().detectKey(withDialog);
  };
}
