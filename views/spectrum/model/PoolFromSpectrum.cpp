/*
 * Turns a stretch of spectrum samples into wave pools by inverse FFT and opens them as a new
 * document, either from the edited spectrum or from the recognised tones. createPoolSpec and
 * createPoolTones settle the range and the choices, pack them into a CPoolWorkParam and run the
 * matching _backgr worker through runPoolWork. The workers go through the range in ascending
 * order, because a sample's phases are corrected against the sample before it. Pools and error
 * text come back in the same param, from which openPoolDocument moves the pools into the document.
 */
#include "views/spectrum/model/PoolFromSpectrum.h"

#include "audio/CreatePoolFromSamples_iFFT.h"
#include "documents/SpektrumDok.h"
#include "documents/WaveDok.h"
#include "framework/BackgrWork.h"
#include "framework/BackgrWorkProt.h"
#include "framework/OutOfMemory.h"
#include "platform/MessageService.h"
#include "views/spectrum/model/SpectrumViewModel.h"
#include "views/spectrum/model/WaveToneSynth.h"

#include <algorithm>
#include <filesystem>

namespace {

// The result pools as a new, unsaved document of the wave-pool template.
CWaveDok* openPoolDocument(CSpektrumDok& doc, CPoolWorkParam& param) {
  // Stays null without an application object or a ".wavp" template, and the function then returns
  // null; of several matching templates the last one wins.
  CDocTemplate* pools = nullptr;
  if (AfxGetApp())
    for (CDocTemplate* t : AfxGetApp()->getDocTemplates())
      if (t->getFilterExt() == ".wavp") pools = t;
  auto* wave = pools ? dynamic_cast<CWaveDok*>(pools->OpenDocumentFile("")) : nullptr;
  if (!wave) return nullptr;
  // The pool's own title, then the project's name (its file's, or its
  // title while it has none): the two windows must not share one name.
  const std::string project =
      doc.GetPathName().empty() ? doc.GetTitle() : std::filesystem::path(doc.GetPathName()).stem().string();
  // A new document titled Pool1 and a project file Song.abc give the title "Pool1 (Song)".
  if (!project.empty()) wave->SetTitle(wave->GetTitle() + " (" + project + ")");
  wave->m_nNumChan = param.channels;
  // The pools are moved out, so param has none left after this and serves for one document.
  wave->setChannelPool(0, std::move(param.pools[0]));
  if (param.channels == 2) wave->setChannelPool(1, std::move(param.pools[1]));
  else wave->m_pPool[1] = nullptr;
  wave->m_dStdPitch = doc.m_dStdPitch;
  wave->m_strFilePath.clear();
  wave->SetModifiedFlag(true);
  // The document was opened before the pools were put in, so its first view is told to update now.
  if (!wave->getViews().empty()) wave->getViews().front()->OnUpdate(nullptr, 0, nullptr);
  return wave;
}

// The range of the command: the marked one or the whole spectrum; false
// when a range is asked for and none is marked.
bool commandRange(const CSpectrumViewModel& view, bool rangeOnly, int& first, int& last) {
  const int samples = view.getNumSamples();
  // An empty spectrum has to leave here: samples - 1 would be -1, below the lower bound 0, which
  // std::clamp does not allow.
  if (!view.document() || samples <= 0) return false;
  if (rangeOnly && !view.hasMarkedRange()) return false;
  // The marks may lie in either order or past the end. With 100 samples, a start of 120 and an end
  // of 40, first becomes 40 and last 99.
  first = rangeOnly ? std::clamp(std::min(view.m_rangeStart, view.m_rangeEnd), 0, samples - 1) : 0;
  last = rangeOnly ? std::clamp(std::max(view.m_rangeStart, view.m_rangeEnd), 0, samples - 1) : samples - 1;
  return true;
}

// The worker writes its result and error text into param, which must therefore outlive the call.
// An empty error text gets the general cancel message.
bool runPoolWork(BackgrWorker worker, CPoolWorkParam& param) {
  const COutOfMemoryBoxes memoryBoxes;
  if (doBackgrWork(std::move(worker), &param, "", "", {}, {}, nullptr, nullptr, 100)) return true;
  // After the memory box no second one.
  if (!memoryBoxes.shown()) AfxMessageBox(param.error.empty() ? std::string("Aktion abgebrochen.") : param.error, MB_ICONERROR);
  return false;
}

}  // namespace

// The pools are filled after the whole range has gone through the builders, so a cancelled run
// leaves param's pools empty.
int createPoolSpec_backgr(void* arg, CBackgrWorkProt* prot) {
  auto* p = static_cast<CPoolWorkParam*>(arg);
  CSpektrumDok* doc = p->doc;
  if (!doc || !p->view || !doc->m_pSpectrum[0]) {
    p->error = "Kein Spektrum vorhanden.";
    return 0;
  }
  const CWaveSpectrum& spec = *doc->m_pSpectrum[0];
  // The stereo filter yields a single channel; otherwise the count is held to the size of the
  // two-element arrays below.
  const int channels = p->stereoFilter ? 1 : std::clamp(p->channels, 1, 2);
  std::array<CWaveSpectrum, 2> work;
  p->view->initWorkSpectra(&work);
  // Two samples each: the previous one and the one whose phases follow it.
  CWaveSpectrum phases[2];
  for (CWaveSpectrum& s : phases) {
    s.copyFormat(spec);
    s.setSampleCount(2);
  }
  // The time from the first sample to the last, 0 for a range of one sample. Samples at 2.0 and
  // 5.0 give 3.0, and t below then runs from 0 to 3.0.
  const double duration = spec.getSampleTime(p->last) - spec.getSampleTime(p->first);
  CCreatePoolFromSamples_iFFT builders[2];
  for (int c = 0; c < channels; ++c)
    if (!builders[c].start(&spec, duration, p->error)) return 0;

  std::vector<int> changed;
  CSpecSample cur[2];
  for (int i = p->first; i <= p->last; ++i) {
    getEditedSpecSample(*p->view, p->stereoFilter ? -1 : 0, i, p->options, &cur[0], channels == 2 ? &cur[1] : nullptr,
                        &changed, &work);
    const bool anyChanged = std::any_of(changed.begin(), changed.end(), [](int f) { return f != 0; });
    // The first sample has no predecessor to follow, and a sample without changes keeps the phases
    // it came with.
    if (i > p->first && anyChanged) {
      const double dt = spec.getSampleTime(i) - spec.getSampleTime(i - 1);
      CWaveSpectrum* pair[2] = {&phases[0], &phases[1]};
      for (int c = 0; c < channels; ++c) {
        phases[c].getSample(0).setTime(0.0);
        phases[c].getSample(1) = cur[c];
        // The pair carries relative times, the previous sample at 0 and this one at dt. The time
        // is set after the copy so that the assignment cannot replace it.
        phases[c].getSample(1).setTime(dt);
      }
      if (channels == 2)
        correctPhasesStereoRange(pair, 1, 1, 1, doc->m_nPhaseCorrParam, &changed);
      else
        phases[0].correctPhases(1, 1, 1, doc->m_nPhaseCorrParam, &changed);
      // The corrected sample goes to the builder and then serves as the predecessor of the next
      // one.
      for (int c = 0; c < channels; ++c) cur[c] = phases[c].getSample(1);
    }
    const double t = spec.getSampleTime(i) - spec.getSampleTime(p->first);
    for (int c = 0; c < channels; ++c) {
      builders[c].processSample(t, cur[c]);
      // Done for unchanged samples too, so a later correction starts from exactly what the builder
      // received.
      phases[c].getSample(0) = cur[c];
    }
    if (prot) {
      // For the range 10 to 19 this runs from 0/10 to 9/10; the divisor is at least 1 because last
      // is not below first.
      prot->setProgress(static_cast<double>(i - p->first) / (p->last - p->first + 1));
      if (prot->isStopRequested()) {
        p->error = "Aktion abgebrochen.";
        return 0;
      }
    }
  }
  for (int c = 0; c < channels; ++c) {
    p->pools[c] = builders[c].getResult();
    // Scaling comes first, so clip works on the levels the pool will keep.
    p->pools[c]->scale(0.65);
    p->pools[c]->clip(0);
  }
  return 1;
}

CPoolSpecChoice defaultPoolSpecChoice(const CSpectrumViewModel& view) {
  CPoolSpecChoice c;
  c.profile = std::clamp(view.m_editProfile, 0, CSpektrumDok::kProfiles - 1);
  c.freqBoxes = view.m_playFreqBoxes;
  c.toneBoxes = view.m_playToneBoxes;
  // Profile 0 starts without target waves, whatever the view plays.
  c.targetWaves = c.profile != 0 && view.m_playTargetWaves;
  c.stereoFilterAvailable = view.getNumChannels() == 2 && (view.m_channelDisplay == 4 || view.m_channelDisplay == 5);
  c.stereoFilter = c.stereoFilterAvailable;
  return c;
}

CWaveDok* createPoolSpec(CSpectrumViewModel& view, bool rangeOnly, const std::function<bool(CPoolSpecChoice&)>& choose) {
  CSpektrumDok* doc = view.document();
  CPoolWorkParam param;
  // Settled before choose is called, so no dialog comes up when there is nothing to work on.
  // Success also means that doc is not null, which the dereference at the end needs.
  if (!commandRange(view, rangeOnly, param.first, param.last)) return nullptr;
  param.doc = doc;
  param.view = &view;
  CPoolSpecChoice choice = defaultPoolSpecChoice(view);
  if (choose && !choose(choice)) return nullptr;
  // choose may have changed any field: a filter that is not on offer is ignored, and the profile
  // is brought back into range below.
  param.stereoFilter = choice.stereoFilterAvailable && choice.stereoFilter;
  param.channels = param.stereoFilter ? 1 : std::clamp(view.getNumChannels(), 1, 2);
  param.options.profile = std::clamp(choice.profile, 0, CSpektrumDok::kProfiles - 1);
  param.options.freqBoxes = choice.freqBoxes;
  param.options.toneBoxes = choice.toneBoxes;
  param.options.targetWaves = choice.targetWaves;

  if (!runPoolWork(createPoolSpec_backgr, param)) return nullptr;
  return openPoolDocument(*doc, param);
}

// Works like createPoolSpec_backgr with a single builder, but each sample is synthesised from the
// tones and the times are the wave-aligned ones of synth.
int createPoolTones_backgr(void* arg, CBackgrWorkProt* prot) {
  auto* p = static_cast<CPoolWorkParam*>(arg);
  CSpektrumDok* doc = p->doc;
  if (!doc || !p->view || !doc->m_pSpectrum[0]) {
    p->error = "Kein Spektrum vorhanden.";
    return 0;
  }
  // Its own work spectra: playback goes on behind the progress dialog with
  // the view's.
  std::array<CWaveSpectrum, 2> work;
  p->view->initWorkSpectra(&work);
  CWaveSpectrum synth;
  p->view->initPlaySpectrum(&synth);
  // Set before phases copies the format and before the builder starts on synth, so both get the
  // project's sample rate.
  synth.setSampleRate(doc->m_pSpectrum[0]->getSampleRate());
  CWaveSpectrum phases;
  phases.copyFormat(synth);
  phases.setSampleCount(2);
  const double origin = synth.getWaveAlignedTime(p->first);
  CCreatePoolFromSamples_iFFT builder;
  if (!builder.start(&synth, synth.getWaveAlignedTime(p->last) - origin, p->error)) return 0;
  CSpecSample cur;
  for (int i = p->first; i <= p->last; ++i) {
    synthWaveToneSample(*p->view, i, 1, p->options.profile, p->markedOnly, -1, cur, synth, p->instruments, &work);
    if (i > p->first) {
      phases.getSample(0).setTime(0.0);
      phases.getSample(1) = cur;
      phases.getSample(1).setTime(synth.getWaveAlignedTime(i) - synth.getWaveAlignedTime(i - 1));
      // Every sample after the first is corrected, without a list of changed points, since the
      // whole sample is newly synthesised.
      phases.correctPhases(1, 1, 2, doc->m_nPhaseCorrParam);
      cur = phases.getSample(1);
    }
    builder.processSample(synth.getWaveAlignedTime(i) - origin, cur);
    phases.getSample(0) = cur;
    if (prot) {
      prot->setProgress(static_cast<double>(i - p->first) / (p->last - p->first + 1));
      if (prot->isStopRequested()) {
        p->error = "Aktion abgebrochen.";
        return 0;
      }
    }
  }
  p->pools[0] = builder.getResult();
  p->pools[0]->scale(0.65);
  p->pools[0]->clip(0);
  return 1;
}

CWaveDok* createPoolTones(CSpectrumViewModel& view, bool rangeOnly, const CInstrDatabase* instruments,
                          const std::function<bool(CPoolToneChoice&)>& choose) {
  CPoolWorkParam param;
  if (!commandRange(view, rangeOnly, param.first, param.last)) return nullptr;
  CPoolToneChoice choice;
  choice.profile = std::clamp(view.m_editProfile, 0, CSpektrumDok::kProfiles - 1);
  choice.markedOnly = view.m_playMarkedOnly;
  if (choose && !choose(choice)) return nullptr;
  param.doc = view.document();
  param.view = &view;
  // The worker fills pools[0] alone, and a count of 1 keeps openPoolDocument from taking a second
  // pool.
  param.channels = 1;
  param.options.profile = std::clamp(choice.profile, 0, CSpektrumDok::kProfiles - 1);
  param.markedOnly = choice.markedOnly;
  param.instruments = instruments;
  if (!runPoolWork(createPoolTones_backgr, param)) return nullptr;
  return openPoolDocument(*param.doc, param);
}
