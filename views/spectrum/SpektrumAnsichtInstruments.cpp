// The spectrum view's instrument markers and the definition of a wave
// instrument's tones from them: the model checks and computes, the view
// supplies the file dialogs, the dialogs and the messages.
#include "app/Rahmen.h"
#include "app/WelcomeDlg.h"
#include "dialogs/spectrum/SettingsDlgs.h"
#include "documents/SpektrumDok.h"
#include "platform/Document.h"
#include "platform/FileDialogService.h"
#include "platform/MessageService.h"
#include "views/spectrum/SpektrumAnsicht.h"
#include "views/spectrum/model/InstrumentMarkers.h"

namespace {

// The ids must stay consecutive: hasInstrumentCommand accepts everything from kLoad to kDefine, so
// a new command has to lie within these two ends.
constexpr int kLoad = 40169, kSave = 40170, kNext = 40171, kSet = 40172, kDeleteRange = 40173, kSetAll = 40174,
              kDefine = 40175;
constexpr const char* kFilter = "Text-Dateien (*.txt)|*.txt||";

// The folders last used, for the whole program.
std::string& rememberedLoadPath() {
  // Returned by reference because the commands store the newly chosen path through it. Loading and
  // saving remember theirs separately.
  static std::string path;
  return path;
}
std::string& rememberedSavePath() {
  static std::string path;
  return path;
}

// Takes a copy for the commands to work on. std::copy checks no sizes, so this array and the
// model's must have the same length, as setMarkersOf copies the other way.
instrmarkers::Markers markersOf(const CSpectrumViewModel& m) {
  instrmarkers::Markers out;
  std::copy(m.m_markerSamples.begin(), m.m_markerSamples.end(), out.begin());
  return out;
}

void setMarkersOf(CSpectrumViewModel& m, const instrmarkers::Markers& markers) {
  std::copy(markers.begin(), markers.end(), m.m_markerSamples.begin());
}

// The sample period of the project, 0 without a spectrum.
double samplePeriodOf(const CSpektrumDok* doc) {
  return doc && doc->m_pSpectrum[0] ? doc->m_pSpectrum[0]->getSamplePeriod() : 0.0;
}

// The same record fills the dialog and takes its accepted values, with or without a frame.
CMarkerSetAllDlgConf& setAllRecord() {
  static CMarkerSetAllDlgConf fallback;
  CRahmen* frame = mainFrame();
  return frame ? frame->config().spectrumSettings.m_markerSetAll : fallback;
}

CInstrToneDefDlgConf& toneDefRecord() {
  static CInstrToneDefDlgConf fallback;
  CRahmen* frame = mainFrame();
  return frame ? frame->config().spectrumSettings.m_instrToneDef : fallback;
}

}  // namespace

bool CSpektrumAnsicht::hasInstrumentCommand(int id) { return id >= kLoad && id <= kDefine; }

// Runs one marker command on a copy of the model's markers. The cases that change markers write
// the copy back and break to the redraw at the end; the others, and those cancelled or failed,
// return early and leave the model's markers as they were.
bool CSpektrumAnsicht::onInstrumentCommand(int id) {
  if (!hasInstrumentCommand(id)) return false;
  CSpektrumDok* doc = GetDocument();
  // Still true without a spectrum: the id belongs to this view, there is just nothing to work on.
  if (!doc || !doc->m_pSpectrum[0]) return true;
  const double period = samplePeriodOf(doc);
  const int numSamples = m_model.getNumSamples();
  instrmarkers::Markers markers = markersOf(m_model);
  std::string error;
  switch (id) {
    case kLoad: {
      FileDialogRequest r;
      r.openFileDialog = true;
      r.defaultExt = "txt";
      r.fileName = rememberedLoadPath();
      r.flags = OFN_FILEMUSTEXIST | OFN_HIDEREADONLY;
      r.filter = kFilter;
      const auto chosen = fileDialogService().promptFileName(r);
      if (!chosen) return true;
      rememberedLoadPath() = chosen->path;
      // Declared outside the block so that the result outlasts the wait cursor, which has to be
      // gone before the error message opens.
      bool ok = false;
      {
        CWaitCursor wait;
        ok = instrmarkers::loadMarkerFile(chosen->path, period, numSamples, markers, error);
      }
      if (!ok) {
        AfxMessageBox(error, MB_OK | MB_ICONERROR);
        return true;
      }
      setMarkersOf(m_model, markers);
      break;
    }
    case kSave: {
      FileDialogRequest r;
      r.defaultExt = "txt";
      r.fileName = rememberedSavePath();
      r.flags = OFN_OVERWRITEPROMPT | OFN_HIDEREADONLY;
      r.filter = kFilter;
      const auto chosen = fileDialogService().promptFileName(r);
      if (!chosen) return true;
      // Remembered before the file is written, so a failed attempt proposes the same path again.
      rememberedSavePath() = chosen->path;
      CWaitCursor wait;
      if (!instrmarkers::saveMarkerFile(chosen->path, markers, period, error))
        AfxMessageBox(error, MB_OK | MB_ICONERROR);
      return true;
    }
    case kNext: {
      CMarkerNextDlg d(this);
      d.m_nNextTone = m_model.m_markerPitch;
      // Just chooses the tone that the next kSet will place. No marker changes, so nothing is
      // redrawn.
      if (d.exec() == QDialog::Accepted) m_model.m_markerPitch = d.m_nNextTone;
      return true;
    }
    case kSet:
      // Places the marker for the chosen tone at the view's mark line. On refusal the reason comes
      // back in error and the copy is dropped.
      if (!instrmarkers::setMarker(markers, m_model.m_markerPitch, m_model.m_markLine, error)) {
        AfxMessageBox(error, MB_OK | MB_ICONERROR);
        return true;
      }
      setMarkersOf(m_model, markers);
      break;
    case kDeleteRange:
      if (!m_model.ensureMarkedRange()) return true;
      // The second button, No, is the default, so pressing Return by habit deletes nothing.
      if (AfxMessageBox("Sollen wirklich alle Instrumenten-Tonmarker im markierten Bereich des Spektrums gelöscht "
                        "werden?",
                        MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) != IDYES)
        return true;
      // The range's ends are in the order of the dragging, so the smaller one is passed first.
      instrmarkers::deleteMarkersInRange(markers, std::min(m_model.m_rangeStart, m_model.m_rangeEnd),
                                         std::max(m_model.m_rangeStart, m_model.m_rangeEnd));
      setMarkersOf(m_model, markers);
      break;
    case kSetAll: {
      CMarkerSetAllDlg d(setAllRecord(), this);
      if (d.exec() != QDialog::Accepted) return true;
      // Stored before the calculation, so after an error the dialog opens again with the values
      // just entered.
      setAllRecord() = d.m_conf;
      if (!instrmarkers::setAllMarkers(d.m_conf, period, numSamples, markers, error)) {
        AfxMessageBox(error, MB_OK | MB_ICONERROR);
        return true;
      }
      setMarkersOf(m_model, markers);
      break;
    }
    case kDefine: {
      setViewMode(false, -1);
      CRahmen* frame = mainFrame();
      if (frame) frame->stopAllSound();
      // The instrument database belongs to the frame, so without one the command ends here, after
      // the view mode has been switched.
      if (!frame) return true;
      instrmarkers::CDefineTonesHooks hooks;
      // The definition calls back for the choice of instrument and for its report. The accepted
      // settings go into the record passed as toneDefRecord, which keeps them for the next run.
      hooks.chooseInstrument = [this](const CInstrDatabase& db, CInstrToneDefDlgConf& conf) {
        CInstrToneDefDlg d(&db, conf, this);
        if (d.exec() != QDialog::Accepted) return false;
        conf = d.m_conf;
        return true;
      };
      hooks.showReport = [this](const std::string& heading, const std::string& text) {
        CInfoTextDlg d(QString::fromStdString(heading), QString::fromStdString(text), this);
        d.exec();
      };
      const instrmarkers::CDefineTonesResult r =
          instrmarkers::defineInstrumentTones(markers, *doc, frame->instrumentDb(), toneDefRecord(), hooks);
      // An empty error text brings no message here. The markers are not written back, so the
      // redraw is skipped as well.
      if (!r.error.empty()) AfxMessageBox(r.error, MB_OK | MB_ICONERROR);
      return true;
    }
  }
  invalidateView();
  return true;
}

bool CSpektrumAnsicht::onUpdateInstrumentCommand(int id, CCmdUI& ui) {
  if (!hasInstrumentCommand(id)) return false;
  const CSpektrumDok* doc = GetDocument();
  // The same condition under which onInstrumentCommand does any work.
  ui.enabled = doc && doc->m_pSpectrum[0];
  return true;
}
