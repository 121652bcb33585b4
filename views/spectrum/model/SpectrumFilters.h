#pragma once
#include "audio/FilterKernel.h"
#include "documents/SpektrumSettings.h"
#include "views/spectrum/model/EditedSample.h"

#include <functional>
#include <string>
#include <vector>

class CSpectrumViewModel;
class CSpektrumDok;
class CWaveSpectrum;

// The dialogs of the filter and sound-edit commands. Each edits the record
// in place and returns true for OK; an absent hook counts as cancelled.
struct CFilterDialogHooks {
  std::function<bool(CFilterThresholdDlgConf&)> threshold;
  std::function<bool(CFilterEqualizerDlgConf&, double stdPitch)> equalizer;
  // first, last: the marked range the preview's time window stays in.
  std::function<bool(CFilterForeBackgroundDlgConf&, int first, int last)> foreBackground;
  std::function<bool(CFilterPitchSmoothDlgConf&)> pitchSmooth;
  std::function<bool(CFilterHarmNoiseDlgConf&)> harmNoiseMinMax;
  std::function<bool(CFilterHarmNoisePeakDlgConf&)> harmNoisePeak;
  std::function<bool(CFilterResolutionDlgConf&)> resolution;
  // The compiled mask and the strength per frequency of spec come back.
  std::function<bool(CFilterMaskDlgConf&, const CWaveSpectrum& spec, int first, int last, CFilterKernel& kernel,
                     std::vector<double>& weights)>
      mask;
  std::function<bool(CFilterMorphDlgConf&, CFilterKernel& kernel)> morph;
  // The profile's name and the parts to apply, preset from the view.
  std::function<bool(const std::string& profileName, CEditedSampleOptions& options)> editProfile;
  std::function<bool(CVolumeDlgConf&)> volume;
  std::function<bool(CTimeStretchDlgConf&)> timeStretch;
  // mode, halfWidth: the project's phase-correction settings.
  std::function<bool(CPitchShiftDlgConf&, int mode, int halfWidth)> pitchShift;
};

// The marked range of the channels being edited.
struct CSpecEditRange {
  int firstChan = 0, lastChan = 0;
  int first = 0, last = -1;
};

// The filter commands (40106..40120) and the sound edits of the marked
// range (volume 40048, time stretching 40054, pitch shifting 40056). The
// records come from the settings and go back on OK.
class CSpectrumFilterCommands {
 public:
  CSpectrumFilterCommands(CSpectrumViewModel& view, CSpektrumSettings& settings, const CFilterDialogHooks& hooks);

  static bool hasCommand(int id);
  // True when the spectrum changed.
  bool run(int id);
  // 40120 is only for two channels shown through the stereo filter.
  bool isEnabled(int id) const;

  // The common end of every range edit: the views stop, the undo step
  // (amplitudes only, or full points), edit once, the range marked as
  // changed, the views updated (hint 12).
  bool editRange(const std::string& title, bool fullPoints, const std::function<void(const CSpecEditRange&)>& edit,
                 const CSpecEditRange* range = nullptr);
  CSpecEditRange markedRange() const;
  CWaveSpectrum& spectrum(int channel) const;

  bool volume();
  bool timeStretch();
  bool pitchShift();
  bool stereoFilter();
  bool editProfile();

 private:
  bool frequencyViewWithRange();
  // Phases from the second sample of the range on, with the project's
  // settings; nothing for a range of one sample.
  void correctRangePhases(const CSpecEditRange& r);

  CSpectrumViewModel& m_view;
  CSpektrumSettings& m_settings;
  const CFilterDialogHooks& m_hooks;
};
