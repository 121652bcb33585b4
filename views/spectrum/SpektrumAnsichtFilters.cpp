// The spectrum view's filters of the marked range ("Bereich: &Filter") and
// its sound edits: volume, time stretching and pitch shifting. The dialogs
// preview through the view.
#include "app/Rahmen.h"
#include "audio/WaveSpectrum.h"
#include "dialogs/spectrum/FilterDlgs.h"
#include "dialogs/spectrum/SpectrumViewDlgs.h"
#include "platform/MessageService.h"
#include "views/spectrum/SpektrumAnsicht.h"
#include "views/spectrum/model/SpectrumFilters.h"

#include <algorithm>
#include <memory>
#include <mutex>

namespace {

// The filters change this record directly, so it is handed on by reference and must outlive the
// command object that receives it.
CSpektrumSettings& filterSettings() {
  static CSpektrumSettings own;
  CRahmen* frame = mainFrame();
  return frame ? frame->config().spectrumSettings : own;
}

}  // namespace

// Builds the functions through which a dialog shows and plays its preview. They capture the view
// by pointer, so they must not be called after the view is gone.
CSpectrumPreviewHooks CSpektrumAnsicht::filterPreviewHooks() {
  CSpectrumPreviewHooks h;
  h.setPreviewDialog = [this](CPreviewCallback callback) {
    CSpektrumDok* doc = GetDocument();
    // An empty callback is how a dialog ends its preview. A view without a document takes the same
    // way, and the redraw brings back the picture without the preview.
    if (!callback || !doc) {
      m_model.m_previewDialog = nullptr;
      m_model.m_previewOn = false;
      invalidateView(true);
      return;
    }
    // A one-sample working spectrum per channel in the channel's format;
    // drawing may ask from more than one thread.
    struct Work {
      std::mutex lock;
      std::array<CWaveSpectrum, 2> spec;
    };
    // A mutex cannot be copied, so the lambda below holds the record through a shared pointer.
    // Copies of the lambda then use the same lock and the same spectra, which live until the last
    // copy is dropped.
    auto work = std::make_shared<Work>();
    for (int c = 0; c < 2; ++c)
      if (doc->m_pSpectrum[c]) {
        // A missing channel keeps its working spectrum unprepared; the lambda below returns for
        // such a channel before touching it.
        work->spec[static_cast<size_t>(c)].setSampleCount(1);
        work->spec[static_cast<size_t>(c)].copyFormat(*doc->m_pSpectrum[c]);
      }
    // Keeps a plain pointer to the document, so the preview must be removed before the document
    // goes.
    m_model.m_previewDialog = [doc, work, callback](int channel, int index, CSpecSample& out) {
      // The range is tested before the array is indexed. For a bad channel, a missing spectrum or
      // an index outside the samples, the output sample stays as the caller passed it.
      if (channel < 0 || channel > 1 || !doc->m_pSpectrum[channel]) return;
      const CWaveSpectrum& source = *doc->m_pSpectrum[channel];
      if (index < 0 || index >= source.getSampleCount()) return;
      // Held over both the callback and the copy. The working spectrum has a single sample, so a
      // second thread could otherwise overwrite the result before it is copied out.
      std::lock_guard<std::mutex> guard(work->lock);
      CWaveSpectrum& w = work->spec[static_cast<size_t>(channel)];
      // The callback reads sample number index of the source and leaves its result in sample 0 of
      // the working spectrum, whatever the index is.
      callback(index, source, w);
      out.copyFrom(w.getSample(0));
    };
  };
  // Hearing the preview is playback's; the view shows it too.
  const CSpectrumPreviewHooks play = previewHooks();
  // The play function is copied into the lambda because the local record it comes from ends with
  // this method. The redraw follows even when playback refuses the mode.
  h.setPreviewMode = [this, playMode = play.setPreviewMode](int mode) {
    const bool ok = playMode(mode);
    invalidateView(true);
    return ok;
  };
  h.playCursor = play.playCursor;
  h.setPlayCursor = play.setPlayCursor;
  return h;
}

namespace {
constexpr int kCalcToneCarpet = 40059;
}  // namespace

bool CSpektrumAnsicht::hasFilterCommand(int id) {
  return CSpectrumFilterCommands::hasCommand(id) || id == kCalcToneCarpet;
}

bool CSpektrumAnsicht::onFilterCommand(int id) {
  if (!hasFilterCommand(id) || !GetDocument()) return false;
  if (id == kCalcToneCarpet) {
    // "Bereich: T&onteppich erkennen": the carpet of the marked range.
    setViewMode(true, -1);
    // The range may have been marked from right to left, so its ends are sorted: start 500 and end
    // 200 give 200 to 500. Without a range nothing is calculated, but the command still counts as
    // handled and the view mode has already changed.
    if (m_model.ensureMarkedRange())
      calcToneCarpet(1, std::min(m_model.m_rangeStart, m_model.m_rangeEnd),
                     std::max(m_model.m_rangeStart, m_model.m_rangeEnd));
    return true;
  }
  // The filters ask for their settings through these functions. Each opens its dialog modally and
  // copies the values back on acceptance; on cancel it returns false and leaves the caller's
  // record untouched.
  CFilterDialogHooks hooks;
  hooks.threshold = [this](CFilterThresholdDlgConf& conf) {
    CFilterThresholdDlg d(conf, filterPreviewHooks(), this);
    if (d.exec() != QDialog::Accepted) return false;
    conf = d.m_conf;
    return true;
  };
  hooks.equalizer = [this](CFilterEqualizerDlgConf& conf, double stdPitch) {
    CFilterEqualizerDlg d(conf, stdPitch, filterPreviewHooks(), this);
    if (d.exec() != QDialog::Accepted) return false;
    conf = d.m_eq;
    return true;
  };
  hooks.foreBackground = [this](CFilterForeBackgroundDlgConf& conf, int first, int last) {
    CFilterForeBackgroundDlg d(conf, first, last, filterPreviewHooks(), this);
    if (d.exec() != QDialog::Accepted) return false;
    conf = d.m_conf;
    return true;
  };
  hooks.pitchSmooth = [this](CFilterPitchSmoothDlgConf& conf) {
    CFilterPitchSmoothDlg d(conf, filterPreviewHooks(), this);
    if (d.exec() != QDialog::Accepted) return false;
    conf = d.m_conf;
    return true;
  };
  hooks.harmNoiseMinMax = [this](CFilterHarmNoiseDlgConf& conf) {
    CFilterHarmNoiseMinMaxDlg d(conf, filterPreviewHooks(), this);
    if (d.exec() != QDialog::Accepted) return false;
    conf = d.m_conf;
    return true;
  };
  hooks.harmNoisePeak = [this](CFilterHarmNoisePeakDlgConf& conf) {
    CFilterHarmNoisePeakDlg d(conf, filterPreviewHooks(), this);
    if (d.exec() != QDialog::Accepted) return false;
    conf = d.m_conf;
    return true;
  };
  hooks.resolution = [this](CFilterResolutionDlgConf& conf) {
    // Besides the preview hooks this dialog gets a function that fetches a sample from the view's
    // tone recognition.
    CFilterResolutionDlg d(
        conf, [this](int mode, CSpecSample& s) { m_model.m_toneRecog.getRealSample(mode, s); }, filterPreviewHooks(),
        this);
    if (d.exec() != QDialog::Accepted) return false;
    conf = d.m_conf;
    return true;
  };
  hooks.mask = [this](CFilterMaskDlgConf& conf, const CWaveSpectrum& spec, int first, int last,
                      CFilterKernel& kernel, std::vector<double>& weights) {
    CFilterMaskDlg d(conf, &spec, first, last, filterPreviewHooks(), this);
    if (d.exec() != QDialog::Accepted) return false;
    conf = d.m_conf;
    // The kernel and the weights are results of the dialog next to its settings, so they too are
    // handed over on acceptance alone.
    kernel = d.m_kernel;
    weights = d.m_vWeights;
    return true;
  };
  hooks.morph = [this](CFilterMorphDlgConf& conf, CFilterKernel& kernel) {
    // Gets no preview hooks, unlike most of the other filters.
    CFilterMorphDlg d(conf, this);
    if (d.exec() != QDialog::Accepted) return false;
    conf = d.m_conf;
    kernel = d.m_kernel;
    return true;
  };
  hooks.editProfile = [this](const std::string& name, CEditedSampleOptions& o) {
    CFilterEditProfileDlg d(this);
    // The profile's name goes in and is not read back; the three options go both ways.
    d.m_strProfileName = name;
    d.m_bFreqBoxes = o.freqBoxes;
    d.m_bToneBoxes = o.toneBoxes;
    d.m_bTargetWaveLines = o.targetWaves;
    if (d.exec() != QDialog::Accepted) return false;
    o.freqBoxes = d.m_bFreqBoxes;
    o.toneBoxes = d.m_bToneBoxes;
    o.targetWaves = d.m_bTargetWaveLines;
    return true;
  };
  hooks.volume = [this](CVolumeDlgConf& conf) {
    CVolumeDlg d(conf, filterPreviewHooks(), this);
    if (d.exec() != QDialog::Accepted) return false;
    conf = d.m_conf;
    return true;
  };
  hooks.timeStretch = [this](CTimeStretchDlgConf& conf) {
    CTimeStretchDlg d(this);
    // The settings are assigned after construction here, not passed to the constructor, and must
    // be in place before exec.
    d.m_conf = conf;
    if (d.exec() != QDialog::Accepted) return false;
    conf = d.m_conf;
    return true;
  };
  hooks.pitchShift = [this](CPitchShiftDlgConf& conf, int mode, int halfWidth) {
    CPitchShiftDlg d(conf, mode, halfWidth, filterPreviewHooks(), this);
    if (d.exec() != QDialog::Accepted) return false;
    conf = d.m_conf;
    return true;
  };
  CSpectrumFilterCommands filters(m_model, filterSettings(), hooks);
  // The command object lives for this one call. A cancelled dialog makes no difference to the
  // result: true says that the id was dealt with, not that the sound changed.
  filters.run(id);
  return true;
}

bool CSpektrumAnsicht::onUpdateFilterCommand(int id, CCmdUI& ui) {
  if (!hasFilterCommand(id)) return false;
  if (id == kCalcToneCarpet) {
    ui.enabled = GetDocument() != nullptr;
    return true;
  }
  // Asking whether a filter is enabled opens no dialog, so a shared record with empty hooks will
  // do.
  static const CFilterDialogHooks none;
  ui.enabled = CSpectrumFilterCommands(m_model, filterSettings(), none).isEnabled(id);
  return true;
}
