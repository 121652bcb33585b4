// The filters of the marked range and the sound edits of the spectrum:
// each asks for its values, records one undo step and changes the
// spectrum of the channels being edited.
#include "views/spectrum/model/SpectrumFilters.h"

#include "audio/WaveSpectrum.h"
#include "documents/DocServices.h"
#include "documents/SpektrumDok.h"
#include "documents/SpektrumUndo.h"
#include "documents/WaveDok.h"
#include "framework/UndoCache.h"
#include "platform/MessageService.h"
#include "views/spectrum/model/SpectrumViewModel.h"

#include <algorithm>

namespace {

// Carries out the filters and sound edits of the spectrum, chosen by command number. A typical
// command switches to the frequency view, makes sure a range is marked, lets a dialog hook edit a
// copy of its settings, and stores that copy once the hook returns true. It then hands editRange a
// function that changes the samples; editRange records the undo step beforehand and marks and
// redraws the samples afterwards. An unset hook ends a command like a cancelled dialog. Time
// stretching takes its own path, because it changes the whole spectrum and not a marked range.
enum {
  kVolume = 40048,
  kTimeStretch = 40054,
  kPitchShift = 40056,
  kThreshold = 40106,
  kEqualizer = 40107,
  kRealFrqs = 40108,
  kForeBackground = 40110,
  kPitchSmooth = 40111,
  kHarmNoiseMinMax = 40112,
  kHarmNoisePeak = 40113,
  kResolution = 40114,
  kMask = 40115,
  kMorph = 40116,
  kCloseFrqLines = 40117,
  kEditProfile = 40118,
  kStereoFilter = 40120,
};

// The hint sent to the views after samples changed, the same one for a finished edit and for one
// that broke off.
constexpr int kSamplesHint = 12;

const char* const kNoFftResolution =
    "Auflösungsverbesserung bei diesem Spektrum ist nicht möglich, da es sich um kein FFT-Spektrum handelt.";
const char* const kNoFftPitch =
    "Pitch-Shifting bei diesem Spektrum ist nicht möglich, da es sich um kein FFT-Spektrum handelt.";

// An edit that runs out of memory after its undo step was recorded leaves
// the samples as far as it got, each one whole, which the step takes back:
// they count as changed, the document as modified, and the views hear of it.
class EditInProgress {
 public:
  // Create it only after the undo step is pushed, since a broken-off edit relies on that step to
  // get the old samples back. It keeps a reference to the document and must not outlive it.
  EditInProgress(CSpektrumDok& doc, int c0, int c1, int s0, int s1)
      : m_doc(doc), m_c0(c0), m_c1(c1), m_s0(s0), m_s1(s1) {}
  ~EditInProgress() {
    if (m_done) return;
    // While an exception is already unwinding the stack, a second one leaving this destructor
    // would end the program, so it is swallowed here.
    try {
      m_doc.markChangedSamples(m_c0, m_c1, m_s0, m_s1);
      m_doc.UpdateAllViews(nullptr, kSamplesHint);
    } catch (...) {
      // Already on the way out of a failed command; the next update redraws.
    }
  }
  EditInProgress(const EditInProgress&) = delete;
  EditInProgress& operator=(const EditInProgress&) = delete;
  // Called as soon as the edit has succeeded. The command then marks and updates by itself, and
  // without this call the destructor would do both again.
  void done() { m_done = true; }

 private:
  CSpektrumDok& m_doc;
  int m_c0, m_c1, m_s0, m_s1;
  bool m_done = false;
};

}  // namespace

CSpectrumFilterCommands::CSpectrumFilterCommands(CSpectrumViewModel& view, CSpektrumSettings& settings,
                                                 const CFilterDialogHooks& hooks)
    : m_view(view), m_settings(settings), m_hooks(hooks) {}

// Tells whether a number belongs to this class, regardless of the state of the document. A new
// command needs its entry here as well as a case in run.
bool CSpectrumFilterCommands::hasCommand(int id) {
  switch (id) {
    case kVolume: case kTimeStretch: case kPitchShift:
    case kThreshold: case kEqualizer: case kRealFrqs: case kForeBackground: case kPitchSmooth:
    case kHarmNoiseMinMax: case kHarmNoisePeak: case kResolution: case kMask: case kMorph:
    case kCloseFrqLines: case kEditProfile: case kStereoFilter:
      return true;
  }
  return false;
}

bool CSpectrumFilterCommands::isEnabled(int id) const {
  CSpektrumDok* doc = m_view.document();
  if (!doc || !doc->m_pSpectrum[0]) return false;
  // The stereo filter writes to channels 0 and 1, so it needs two channels, and in addition a
  // matching channel display of the view.
  if (id == kStereoFilter) return m_view.getNumChannels() == 2 && m_view.m_channelDisplay >= 4;
  return true;
}

// Neither the document nor the channel is tested. run makes sure of channel 0; channel 1 may be
// asked for only where the range or the command involves both channels.
CWaveSpectrum& CSpectrumFilterCommands::spectrum(int channel) const {
  return *m_view.document()->m_pSpectrum[channel];
}

CSpecEditRange CSpectrumFilterCommands::markedRange() const {
  CSpecEditRange r;
  m_view.getChannelRange(r.firstChan, r.lastChan);
  const int n = m_view.getNumSamples();
  // The marking may run backwards or past the end. With 40 samples, start 50 and end 20 give the
  // range 20 to 39, both ends included.
  r.first = std::clamp(std::min(m_view.m_rangeStart, m_view.m_rangeEnd), 0, std::max(n - 1, 0));
  r.last = std::clamp(std::max(m_view.m_rangeStart, m_view.m_rangeEnd), 0, n - 1);
  return r;
}

// Called before the dialogs, so that a command without a marked range ends before the user has
// entered values.
bool CSpectrumFilterCommands::frequencyViewWithRange() {
  if (m_view.setViewMode(0, -1)) m_view.invalidateView(true, false);
  return m_view.ensureMarkedRange();
}

// The common frame of the range edits. If no range is passed, the marking is read at the time of
// the call, that is after the dialog. fullPoints goes only to the undo step; the edit function
// does not get to see it.
bool CSpectrumFilterCommands::editRange(const std::string& title, bool fullPoints,
                                        const std::function<void(const CSpecEditRange&)>& edit,
                                        const CSpecEditRange* range) {
  CSpektrumDok* doc = m_view.document();
  const CSpecEditRange r = range ? *range : markedRange();
  // An empty range leaves before the undo step, so that no step without effect is recorded.
  if (!doc || r.last < r.first) return false;
  CWaitCursor wait;
  notifyDocViews(doc);
  // Has to be created before edit runs, since it records the samples of exactly the channels and
  // the range that edit may change. An edit that writes outside r could not be undone completely.
  docUndoCache().pushStep(new CSpektrumUndoSamples(doc, title, r.firstChan, r.lastChan, r.first, r.last, true,
                                                   fullPoints, fullPoints, false));
  // From here on an exception in edit still marks the range as changed and tells the views.
  EditInProgress editing(*doc, r.firstChan, r.lastChan, r.first, r.last);
  edit(r);
  editing.done();
  doc->markChangedSamples(r.firstChan, r.lastChan, r.first, r.last);
  doc->UpdateAllViews(nullptr, kSamplesHint);
  return true;
}

// Corrects the phases from the second sample of the range on and leaves the first as it is: 10 to
// 14 corrects 11 to 14, and a single sample needs nothing.
void CSpectrumFilterCommands::correctRangePhases(const CSpecEditRange& r) {
  if (r.last <= r.first) return;
  CSpektrumDok* doc = m_view.document();
  const int mode = doc->m_nPhaseCorrMode, half = doc->m_nPhaseCorrParam;
  // Different first and last channels mean that both are edited. They are then corrected together
  // as a pair, not one after the other.
  if (r.firstChan != r.lastChan) {
    CWaveSpectrum* pair[2] = {&spectrum(0), &spectrum(1)};
    correctPhasesStereoRange(pair, r.first + 1, r.last, mode, half);
  } else {
    spectrum(r.firstChan).correctPhases(r.first + 1, r.last, mode, half);
  }
}

// Returns true only if an edit was carried out; cancelling, a missing range and a failed check all
// give false.
bool CSpectrumFilterCommands::run(int id) {
  CSpektrumDok* doc = m_view.document();
  if (!doc || !doc->m_pSpectrum[0] || !isEnabled(id)) return false;
  // The commands in this first switch do their own preparation and must leave before the view is
  // switched and a range is demanded, which time stretching does without.
  switch (id) {
    case kVolume: return volume();
    case kTimeStretch: return timeStretch();
    case kPitchShift: return pitchShift();
    case kStereoFilter: return stereoFilter();
    case kEditProfile: return editProfile();
    case kRealFrqs: case kCloseFrqLines: return false;
  }
  // The resolution filter needs the bins of an FFT spectrum before anything.
  if (id == kResolution && !spectrum(0).getFFT()) {
    AfxMessageBox(kNoFftResolution, MB_OK | MB_ICONERROR);
    return false;
  }
  if (!frequencyViewWithRange()) return false;
  // This copy of the range serves the dialogs that need to know it. The edit itself does not use
  // it, as editRange reads the marking again.
  const CSpecEditRange range = markedRange();
  // Turns a function for one spectrum into one for all channels of the range. f is captured by
  // value because the returned lambda outlives the parameter. The filter lambdas may hold conf by
  // reference, since editRange runs them before it returns.
  auto perChannel = [this](const std::function<void(CWaveSpectrum&, int, int)>& f) {
    return [this, f](const CSpecEditRange& r) {
      for (int c = r.firstChan; c <= r.lastChan; ++c) f(spectrum(c), r.first, r.last);
    };
  };
  switch (id) {
    case kThreshold: {
      // The dialog changes a copy, so cancelling leaves the remembered settings as they were. The
      // other filters follow the same pattern.
      auto conf = m_settings.m_filterThreshold;
      if (!m_hooks.threshold || !m_hooks.threshold(conf)) return false;
      m_settings.m_filterThreshold = conf;
      return editRange("Schwellwert", false, perChannel([&](CWaveSpectrum& s, int a, int b) {
                         s.filterThreshold(a, b, conf.m_dThreshold);
                       }));
    }
    case kEqualizer: {
      auto conf = m_settings.m_filterEqualizer;
      // Read once, so that the dialog and the filter work with the same standard pitch.
      const double stdPitch = doc->m_dStdPitch;
      if (!m_hooks.equalizer || !m_hooks.equalizer(conf, stdPitch)) return false;
      m_settings.m_filterEqualizer = conf;
      return editRange("Equalizer", false, perChannel([&](CWaveSpectrum& s, int a, int b) {
                         conf.filterSpec(&s, a, b, stdPitch);
                       }));
    }
    case kForeBackground: {
      auto conf = m_settings.m_filterForeBackground;
      if (!m_hooks.foreBackground || !m_hooks.foreBackground(conf, range.first, range.last)) return false;
      m_settings.m_filterForeBackground = conf;
      const bool fg = conf.m_nIsolate == 0;
      return editRange("Vordergrund/Hintergrund", false, perChannel([&](CWaveSpectrum& s, int a, int b) {
                         // Window 0 selects the separate variant that takes no window number. The
                         // other entries are therefore shifted by one: a setting of 3 reaches the
                         // filter as 2.
                         if (conf.m_nWindow == 0) s.filterForeBackgroundPast(a, b, conf.m_nHalfSize, fg);
                         else s.filterForeBackground(a, b, conf.m_nHalfSize, conf.m_nWindow - 1, 2.0, fg);
                       }));
    }
    case kPitchSmooth: {
      auto conf = m_settings.m_filterPitchSmooth;
      if (!m_hooks.pitchSmooth || !m_hooks.pitchSmooth(conf)) return false;
      m_settings.m_filterPitchSmooth = conf;
      return editRange("Tonhöhenglättung", false, perChannel([&](CWaveSpectrum& s, int a, int b) {
                         s.filterPitchSmooth(a, b, conf.m_dHalfSize, conf.m_nWindow, 2.0);
                       }));
    }
    case kHarmNoiseMinMax: {
      auto conf = m_settings.m_filterHarmNoise;
      if (!m_hooks.harmNoiseMinMax || !m_hooks.harmNoiseMinMax(conf)) return false;
      m_settings.m_filterHarmNoise = conf;
      return editRange("Harmonik-/Rauschanteil (Min/Max-Methode)", true,
                       perChannel([&](CWaveSpectrum& s, int a, int b) {
                         s.filterHarmNoiseMinMax(a, b, conf.m_dHalfWindow, 1, 2.0, conf.m_dValue,
                                                 conf.m_nIsolate == 0, true);
                       }));
    }
    case kHarmNoisePeak: {
      auto conf = m_settings.m_filterHarmNoisePeak;
      if (!m_hooks.harmNoisePeak || !m_hooks.harmNoisePeak(conf)) return false;
      m_settings.m_filterHarmNoisePeak = conf;
      return editRange("Harmonik-/Rauschanteil (Peak-Methode)", true,
                       perChannel([&](CWaveSpectrum& s, int a, int b) {
                         s.filterHarmNoisePeak(a, b, conf.m_dHalfWindow, conf.m_dValue, conf.m_nIsolate == 0);
                       }));
    }
    case kResolution: {
      std::string error;
      // getRealSample below runs on the view's recognizer, which must be set up first. Doing it
      // ahead of the dialog means that a failure does not cost the user any input.
      if (!m_view.initToneRecog(&error)) {
        AfxMessageBox(error, MB_OK | MB_ICONERROR);
        return false;
      }
      auto conf = m_settings.m_filterResolution;
      if (!m_hooks.resolution || !m_hooks.resolution(conf)) return false;
      m_settings.m_filterResolution = conf;
      return editRange("Auflösungsverbesserung", false, perChannel([&](CWaveSpectrum& s, int a, int b) {
                         for (int i = a; i <= b; ++i) m_view.m_toneRecog.getRealSample(conf.m_bKeepContours, s.getSample(i));
                       }));
    }
    case kMask: {
      auto conf = m_settings.m_filterMask;
      // Kernel and weights are not part of the stored settings; the dialog delivers them for this
      // run.
      CFilterKernel kernel;
      std::vector<double> weights;
      if (!m_hooks.mask || !m_hooks.mask(conf, spectrum(0), range.first, range.last, kernel, weights)) return false;
      m_settings.m_filterMask = conf;
      const int frqs = spectrum(0).getFrqCount();
      // The weights count only if there is exactly one per frequency. For 1000 weights and 1025
      // frequencies the filter gets a null pointer and works without them.
      const std::vector<double>* w = static_cast<int>(weights.size()) == frqs ? &weights : nullptr;
      return editRange("Maske", false, perChannel([&](CWaveSpectrum& s, int a, int b) {
                         s.filterMask(a, b, kernel, std::clamp(conf.m_nMode, 0, 2), w);
                       }));
    }
    case kMorph: {
      auto conf = m_settings.m_filterMorph;
      CFilterKernel kernel;
      if (!m_hooks.morph || !m_hooks.morph(conf, kernel)) return false;
      m_settings.m_filterMorph = conf;
      // Keeps the number of passes between 1 and 500: a setting of 0 still runs once, 900 runs 500
      // times.
      const int count = std::clamp(conf.m_nIterations, 1, 500);
      // Written out instead of using perChannel, because the phase correction has to wait until
      // both channels are filtered.
      return editRange("Morphologie", true, [&](const CSpecEditRange& r) {
        for (int c = r.firstChan; c <= r.lastChan; ++c) {
          CWaveSpectrum& s = spectrum(c);
          const int f1 = s.getFrqCount() - 1;
          // Dilatation and erosion are repeated here, while opening and closing take the count
          // themselves, as repeating them as a whole is not the same as repeating their parts. A
          // value other than 0, 1 or 2 means closing.
          switch (conf.m_nOperation) {
            case 0: for (int i = 0; i < count; ++i) s.filterDilatation(r.first, r.last, 0, f1, kernel); break;
            case 1: for (int i = 0; i < count; ++i) s.filterErosion(r.first, r.last, 0, f1, kernel); break;
            case 2: s.filterOpening(r.first, r.last, 0, f1, kernel, count); break;
            default: s.filterClosing(r.first, r.last, 0, f1, kernel, count); break;
          }
        }
        // Erosion only lowers levels; the phases stay as they were.
        if (conf.m_nOperation != 1) correctRangePhases(r);
      });
    }
  }
  return false;
}

bool CSpectrumFilterCommands::editProfile() {
  if (!frequencyViewWithRange()) return false;
  CSpektrumDok* doc = m_view.document();
  CEditedSampleOptions options;
  // The profile of the view is brought into the valid range, since it is used as an index just
  // below.
  options.profile = std::clamp(m_view.m_editProfile, 0, CSpektrumDok::kProfiles - 1);
  options.freqBoxes = m_view.m_playFreqBoxes;
  options.toneBoxes = m_view.m_playToneBoxes;
  options.targetWaves = options.profile != 0 && m_view.m_playTargetWaves;
  const size_t p = static_cast<size_t>(options.profile);
  const std::string name = p < doc->m_profileNames.size() ? doc->m_profileNames[p] : std::string();
  if (!m_hooks.editProfile || !m_hooks.editProfile(name, options)) return false;
  // Repeats the rule from above that profile 0 has no target waves, because the dialog may have
  // changed the profile or the flag.
  if (options.profile == 0) options.targetWaves = false;
  return editRange("Wende Bearbeitungsprofil an", true, [&](const CSpecEditRange& r) {
    m_view.initWorkSpectra();
    const bool both = r.firstChan != r.lastChan;
    // Both ends belong to the range, so 10 to 14 makes 5 samples; index k stands for sample
    // r.first + k in each of the lists.
    const size_t n = static_cast<size_t>(r.last - r.first + 1);
    // Bridge boxes and target wave lines read neighbouring samples: every
    // sample is computed from the unchanged spectrum before any is written.
    std::vector<CSpecSample> out0(n), out1(both ? n : 0);
    std::vector<std::vector<int>> masks(n);
    for (size_t k = 0; k < n; ++k) {
      const int i = r.first + static_cast<int>(k);
      // Besides the sample this fills masks[k], which later limits the phase correction. The
      // second output is requested only if both channels are edited, matching the empty out1
      // otherwise.
      getEditedSpecSample(m_view, r.firstChan, i, options, &out0[k], both ? &out1[k] : nullptr, &masks[k]);
    }
    for (size_t k = 0; k < n; ++k) {
      const int i = r.first + static_cast<int>(k);
      spectrum(r.firstChan).getSample(i).copyFrom(out0[k]);
      if (both) spectrum(1).getSample(i).copyFrom(out1[k]);
    }
    const int mode = doc->m_nPhaseCorrMode, half = doc->m_nPhaseCorrParam;
    // Starts at 1, so the first sample of the range keeps its phases as in correctRangePhases.
    // Going upwards, each sample follows a predecessor that is already final. An empty mask means
    // no correction for that sample.
    for (size_t k = 1; k < n; ++k) {
      if (masks[k].empty()) continue;
      const int i = r.first + static_cast<int>(k);
      if (both) {
        CWaveSpectrum* pair[2] = {&spectrum(0), &spectrum(1)};
        // One sample per call, because each has a mask of its own.
        correctPhasesStereoRange(pair, i, i, mode, half, &masks[k]);
      } else {
        spectrum(r.firstChan).correctPhases(i, i, mode, half, &masks[k]);
      }
    }
  });
}

bool CSpectrumFilterCommands::stereoFilter() {
  if (!frequencyViewWithRange()) return false;
  // No is the default button, so pressing Enter unread does not overwrite the channels.
  if (AfxMessageBox("Soll der ausgewählte Bereich im Spektrum entsprechend dem aktuell eingestellten Stereofilter "
                    "geändert werden?\n\nHinweis: Durch diese Änderung werden linker und rechter Kanal im "
                    "ausgewählten Bereich des Spektrums identisch. Wenn gewünscht, können Sie das komplette "
                    "Spektrum nachfolgend ins Mono-Format konvertieren, indem Sie die Option 'Spektrum / "
                    "Eigenschaften' verwenden.",
                    MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) == IDNO)
    return false;
  // The marking supplies only the samples. Both channels are written whichever is being edited, so
  // the range is adjusted and passed to editRange explicitly; otherwise the undo step might cover
  // one channel only.
  CSpecEditRange r = markedRange();
  r.firstChan = 0;
  r.lastChan = 1;
  return editRange("Wende Stereofilter an", true, [&](const CSpecEditRange& rr) {
    // The filtered samples read both channels: all first, then written.
    std::vector<CSpecSample> out(static_cast<size_t>(rr.last - rr.first + 1));
    for (size_t k = 0; k < out.size(); ++k) m_view.getSpecSample(rr.first + static_cast<int>(k), out[k], false);
    // The same filtered sample goes to both channels, which makes them identical over the range.
    for (size_t k = 0; k < out.size(); ++k)
      for (int c = 0; c < 2; ++c) spectrum(c).getSample(rr.first + static_cast<int>(k)).copyFrom(out[k]);
  }, &r);
}

bool CSpectrumFilterCommands::volume() {
  if (!frequencyViewWithRange()) return false;
  auto conf = m_settings.m_volume;
  if (!m_hooks.volume || !m_hooks.volume(conf)) return false;
  m_settings.m_volume = conf;
  return editRange("Lautstärke", false, [&](const CSpecEditRange& r) {
    // One factor for each channel of the range, so the balance between the channels stays the
    // same.
    for (int c = r.firstChan; c <= r.lastChan; ++c) spectrum(c).scaleAmpl(r.first, r.last, conf.m_dFactor);
  });
}

bool CSpectrumFilterCommands::pitchShift() {
  // Tested first, before the view is switched or a dialog opens.
  if (!spectrum(0).getFFT()) {
    AfxMessageBox(kNoFftPitch, MB_OK | MB_ICONERROR);
    return false;
  }
  if (!frequencyViewWithRange()) return false;
  CSpektrumDok* doc = m_view.document();
  const int mode = doc->m_nPhaseCorrMode, half = doc->m_nPhaseCorrParam;
  auto conf = m_settings.m_pitchShift;
  if (!m_hooks.pitchShift || !m_hooks.pitchShift(conf, mode, half)) return false;
  m_settings.m_pitchShift = conf;
  return editRange("Pitch-Shifting", true, [&](const CSpecEditRange& r) {
    // Two channels are shifted together with a shared phase treatment; a single one is shifted on
    // its own.
    if (r.firstChan != r.lastChan) {
      CWaveSpectrum* pair[2] = {&spectrum(0), &spectrum(1)};
      shiftPitchStereo(pair, r.first, r.last, conf.m_dSemitones, mode, half, nullptr);
    } else {
      spectrum(r.firstChan).shiftPitch(r.first, r.last, conf.m_dSemitones, mode, half, nullptr);
    }
    // The shift gets the phase settings too, yet the correction over the range still has to come
    // after it, as it works on the shifted samples.
    correctRangePhases(r);
  });
}

// Needs neither the frequency view nor a marking. The document is not tested here, so it must be
// called through run, which has done that.
bool CSpectrumFilterCommands::timeStretch() {
  CSpektrumDok* doc = m_view.document();
  auto conf = m_settings.m_timeStretch;
  if (!m_hooks.timeStretch || !m_hooks.timeStretch(conf)) return false;
  m_settings.m_timeStretch = conf;
  bool released = false;
  // If the content is bound to an outside file, that binding must be released first. When this
  // fails or is refused, nothing in the spectrum has changed yet and no undo step exists.
  if (doc->m_bContentOutside) {
    released = m_view.releaseRestoreFileBinding(true);
    if (!released) return false;
  }
  CWaitCursor wait;
  notifyDocViews(doc);
  // The title of the undo step is composed with the released flag, so that the user can see there
  // that the binding was given up.
  docUndoCache().pushStep(new CSpektrumUndoTimeStretch(
      doc, CSpectrumViewModel::appendRecoveryDeletedNote("Time-Stretching", released)));
  EditInProgress editing(*doc, -1, -1, -1, -1);
  // A document with two channels counts as such only if the second spectrum exists.
  const int channels = doc->m_nNumChan == 2 && doc->m_pSpectrum[1] ? 2 : 1;
  // Stretching keeps the samples and changes their spacing: a period of 0.01 with factor 2 gives a
  // rate of 50 instead of 100, so the same samples last twice as long. It is computed before the
  // loop, because the loop changes the rate of channel 0 and a second reading would apply the
  // factor again.
  const double rate = 1.0 / (spectrum(0).getSamplePeriod() * conf.m_dFactor);
  for (int c = 0; c < channels; ++c) {
    spectrum(c).setSampleRate(rate);
    // The times of the samples follow from the rate, so they are set after it.
    spectrum(c).setSampleTimes(0, -1);
  }
  // With a new distance between the samples the old phase advance from one to the next no longer
  // fits, so the phases of the whole spectrum are corrected.
  const int mode = doc->m_nPhaseCorrMode, half = doc->m_nPhaseCorrParam;
  if (channels == 2) {
    CWaveSpectrum* pair[2] = {&spectrum(0), &spectrum(1)};
    correctPhasesStereo(pair, mode, half);
  } else {
    spectrum(0).correctAllPhases(mode, half);
  }
  editing.done();
  // The sample count stays, and with it the changed-sample flags.
  doc->markChangedSamples(-1, -1, -1, -1);
  doc->UpdateAllViews(nullptr, kSamplesHint);
  return true;
}
