/*
 * Computes profiles of spectrum samples on a worker thread and keeps them as one-byte codes.
 * CProfileCacheCore holds the slots, the worker and the current request; the three caches each
 * pass it a factory that captures what a run needs. A request goes from doCalc through m_pending
 * and m_wake to workerLoop, which fills the empty slots and posts a message to the window, after
 * which the owner may read them. init must come first, and reading a profile during a run is
 * fatal. m_mutex guards the hand-over and m_profilesMutex the slots; no function here holds both
 * at once.
 */
#include "views/spectrum/model/ProfileCache.h"

#include "audio/WaveSpectrum.h"
#include "documents/SpektrumDok.h"
#include "framework/Error.h"
#include "framework/FastMath.h"
#include "framework/NumericHelpers.h"
#include "framework/ThreadStart.h"
#include "recognition/ToneProfile.h"

#include <algorithm>
#include <cmath>

namespace {

// The highest code given out. The search below covers entries 0 to 253, and its end position
// stands for anything above them.
constexpr int kCacheTopLevel = 254;

// The index of the first level that is not below v.
uint8_t levelCodeOf(double v) {
  // The table must ascend for the binary search. With entries 0, 1, 2 and so on, 1.5 gets code 2,
  // so values are rounded up to a level; a value that is not a number compares false everywhere
  // and gets code 0.
  const double* end = levelValues + kCacheTopLevel;
  return static_cast<uint8_t>(std::lower_bound(levelValues, end, v) - levelValues);
}

// Without a first channel the cache gets no slots, and any doCalc on it is then fatal for its
// indices.
int sampleCountOf(const CSpektrumDok& doc) {
  return doc.m_pSpectrum[0] ? doc.m_pSpectrum[0]->getSampleCount() : 0;
}

}  // namespace

// ---- Shared core ----------------------------------------------------------

CProfileCacheCore::CProfileCacheCore(std::string name) : m_name(std::move(name)) {}

// clear stops a run, so the worker goes back to its wait. m_quit is set under the mutex because
// the worker could otherwise test it, miss the change and the wake-up, and sleep on while join
// waits.
CProfileCacheCore::~CProfileCacheCore() {
  clear();
  {
    std::lock_guard lock(m_mutex);
    m_quit = true;
  }
  m_wake.notify_all();
  if (m_worker.joinable()) m_worker.join();
}

void CProfileCacheCore::init(int numSamples, int capacity, CNotifyTarget* window, WPARAM which) {
  clear();
  {
    std::lock_guard lock(m_profilesMutex);
    // clear has stopped the worker and emptied the slots, so the resize moves no slot the worker
    // is using and no profile of the former spectrum survives.
    m_profiles.resize(static_cast<size_t>(std::max(numSamples, 0)));
  }
  {
    // The worker reads them under this mutex when a run ends, after it has
    // let go of m_running: abortCalc, which returns at once when no run is
    // active, does not order that read before these writes.
    std::lock_guard lock(m_mutex);
    m_window = window;
    m_which = which;
  }
  m_capacity = std::max(capacity, 1);
  m_running.store(false);
  m_abort.store(false);
  m_initialised = true;
}

void CProfileCacheCore::doCalc(int first, int last, int step, const std::function<Compute()>& makeCompute) {
  if (!m_initialised) return;
  if (first < 0 || last >= getNumSamples() || last < first) fatalError(m_name + "::doCalc - Invalid sample indices");
  if (step < 1) fatalError(m_name + "::doCalc - Invalid step size");
  if (m_failure.failed()) {
    // The last run ran out of memory: the failure comes to this thread once,
    // and the same request is not tried again until another one comes.
    abortCalc();
    // These fields still describe the failed run, since they are overwritten further down, when a
    // new run is set up.
    m_failedRequest = {m_first, m_last, m_step};
    m_failure.rethrow();
  }
  if (m_failedRequest == std::array<int, 3>{first, last, step}) return;
  // All zeros stands for no failed request. The check above keeps the step at 1 or more, so no
  // real request can equal it.
  m_failedRequest = {};
  // This holds only while the run is going. The same request after its end starts another run,
  // which skips the filled slots and posts its message again.
  if (isCalculating() && first == m_first && last == m_last && step == m_step) return;
  abortCalc();

  int kept = 0;
  {
    std::lock_guard lock(m_profilesMutex);
    for (size_t i = 0; i < m_profiles.size(); ++i) {
      const int s = static_cast<int>(i);
      if (m_profiles[i] && (s < first || s > last)) ++kept;
    }
  }
  // Dropping everything at once is cheaper than evicting one by one.
  const long long wanted = (static_cast<long long>(last) - first + step) / step;
  // Samples 0 to 10 with step 4 give (10 - 0 + 4) / 4 = 3 wanted, namely 0, 4 and 8. With 8 kept
  // outside the range and a capacity of 10, 11 would be too many and all slots are emptied.
  if (m_capacity < wanted + kept) freeProfiles();

  // Written without the lock because no run is active after abortCalc; the worker reads them under
  // m_mutex once m_pending is set.
  m_first = first;
  m_last = last;
  m_step = step;
  // Called after the old run has stopped, so the factory may overwrite what that run was reading,
  // as CToneCache does with its snapshot.
  Compute compute = makeCompute();
  {
    std::lock_guard lock(m_mutex);
    // The run's last message cannot fail.
    if (m_window) m_window->reserveFinalPost();
  }
  // The worker exists before a run is said to go: a start that fails
  // leaves nothing to wait for, and the request is not tried again (a
  // repaint asks for it once more) until another one comes.
  if (!m_worker.joinable()) {
    try {
      m_worker = startThread(&CProfileCacheCore::workerLoop, this);
    } catch (const std::system_error&) {
      m_failedRequest = {first, last, step};
      throw;
    }
  }
  {
    std::lock_guard lock(m_mutex);
    m_compute = std::move(compute);
    m_pending = true;
    // Set here and not by the worker: an abortCalc right after this call would otherwise see no
    // run and return while one is about to start.
    m_running.store(true, std::memory_order_release);
  }
  m_wake.notify_all();
}

void CProfileCacheCore::abortCalc() {
  if (!m_initialised || !isCalculating()) return;
  {
    std::lock_guard lock(m_mutex);
    m_abort.store(true, std::memory_order_release);
  }
  // Wakes a computation that sleeps in waitForAbortRequest; without it the wait below would not
  // end.
  m_abort.notify_all();
  {
    std::unique_lock lock(m_mutex);
    m_done.wait(lock, [this] { return !m_running.load(std::memory_order_acquire); });
    // Taken back once the run has ended. Left set, it would break off the next run at its first
    // sample and suppress its message.
    m_abort.store(false, std::memory_order_release);
  }
}

void CProfileCacheCore::setComputeHook(std::function<void(int sample)> hook) {
  std::lock_guard lock(m_mutex);
  m_computeHook = std::move(hook);
}

// The run is stopped first, since slots may be freed only without one. Dropping the failure keeps
// an old run's exception from being thrown at the next request.
void CProfileCacheCore::clear() {
  if (!m_initialised) return;
  abortCalc();
  m_failure.clear();
  m_failedRequest = {};
  freeProfiles();
}

void CProfileCacheCore::freeProfiles() {
  std::lock_guard lock(m_profilesMutex);
  for (auto& p : m_profiles) p.reset();
}

bool CProfileCacheCore::hasProfile(int sample) const {
  std::lock_guard lock(m_profilesMutex);
  return sample >= 0 && sample < static_cast<int>(m_profiles.size()) && m_profiles[static_cast<size_t>(sample)];
}

const CProfileCodes* CProfileCacheCore::getProfile(int sample, const char* caller) const {
  if (isCalculating()) fatalError(m_name + "::" + caller + " - Invalid profile access");
  std::lock_guard lock(m_profilesMutex);
  if (sample < 0 || sample >= static_cast<int>(m_profiles.size())) return nullptr;
  // The pointer outlives the lock. It stays valid until the owner frees the profiles, which
  // doCalc, clear and init can do.
  return m_profiles[static_cast<size_t>(sample)].get();
}

int CProfileCacheCore::countProfiles() const {
  std::lock_guard lock(m_profilesMutex);
  return static_cast<int>(std::count_if(m_profiles.begin(), m_profiles.end(), [](const auto& p) { return p != nullptr; }));
}

// One turn of the loop serves one request: take it over under m_mutex, compute without that lock
// so abortCalc can set its flag meanwhile, then report the end.
void CProfileCacheCore::workerLoop() {
  for (;;) {
    int first = 0, last = -1, step = 1;
    Compute compute;
    std::function<void(int)> hook;
    {
      std::unique_lock lock(m_mutex);
      m_wake.wait(lock, [this] { return m_quit || m_pending; });
      if (m_quit) return;
      m_pending = false;
      first = m_first;
      last = m_last;
      step = m_step;
      // Copying a std::function can run out of memory. Caught here, the failure skips the
      // computation, but the end of the run is still reported and nobody waits in vain.
      m_failure.run([&] {
        compute = m_compute;
        hook = m_computeHook;
      });
    }
    // An exception would end the program here: the owner's thread gets it
    // at its next request.
    if (!m_failure.failed()) m_failure.run([&] {
      // The counter is wider than int so that adding the step to a sample near the int limit
      // cannot overflow.
      for (long long s = first; s <= last; s += step) {
        if (m_abort.load(std::memory_order_acquire)) break;
        const int sample = static_cast<int>(s);
        // A request that overlaps an earlier one pays only for the profiles still missing.
        if (hasProfile(sample)) continue;
        auto profile = std::make_unique<CProfileCodes>();
        if (hook) hook(sample);
        compute(sample, *profile);
        // The lock covers just the move into the slot. The owner's hasProfile is not held up by a
        // computation and does not see a half-built profile.
        std::lock_guard lock(m_profilesMutex);
        m_profiles[static_cast<size_t>(sample)] = std::move(profile);
      }
    });
    {
      // Under the lock abortCalc sets the flag with, so a run that is told
      // to stop after its last sample either posts before or not at all.
      // Running falls first, so the repaint finds the profiles readable.
      std::lock_guard lock(m_mutex);
      m_running.store(false, std::memory_order_release);
      if (!m_abort.load(std::memory_order_acquire) && m_window)
        m_window->postFinal(WM_PROFILE_CACHE_READY, m_which, 0);
    }
    m_done.notify_all();
  }
}

// ---- Stereo-filter profiles -------------------------------------------------

void CStereoCache::init(CSpektrumDok* doc, const CSpectrumViewModel* view, CNotifyTarget* window, int capacity) {
  if (!doc) fatalError("CStereoCache::init - No doc specified");
  if (!view || !window) fatalError("CStereoCache::init - No view specified");
  if (doc->m_nNumChan != 2 || !doc->m_pSpectrum[0] || !doc->m_pSpectrum[1])
    fatalError("CStereoCache::init - Doc must have 2 channels");
  m_core.init(sampleCountOf(*doc), capacity, window, profileCacheStereo);
  m_doc = doc;
  m_view = view;
}

void CStereoCache::doCalc(int first, int last, int step) {
  m_core.doCalc(first, last, step, [this]() -> CProfileCacheCore::Compute {
    // The filter's values are copied here on the owner's thread, so the view may change them
    // during the run. The spectra go along as plain pointers and must stay in place until it ends.
    const int kind = std::clamp(m_view->m_stereoFilterKind, 0, 2);
    const double lo = std::min(m_view->m_stereoFilterLo, m_view->m_stereoFilterHi);
    const double hi = std::max(m_view->m_stereoFilterLo, m_view->m_stereoFilterHi);
    const CWaveSpectrum* left = m_doc->m_pSpectrum[0].get();
    const CWaveSpectrum* right = m_doc->m_pSpectrum[1].get();
    return [left, right, kind, lo, hi](int sample, CProfileCodes& out) {
      // A range that is not a number passes nothing.
      if (!std::isfinite(lo) || !std::isfinite(hi) || sample >= right->getSampleCount()) {
        // One 0 for each frequency point, so the mask has its full length; this also serves
        // samples the right channel does not reach.
        out.assign(static_cast<size_t>(left->getFrqCount()), 0);
        return;
      }
      left->getStereoFilterSample(left->getSample(sample), right->getSample(sample), kind, lo, hi, out);
    };
  });
}

double CStereoCache::getProfileValue(int sample, int point) const {
  static constexpr const char* kInvalid = "CStereoCache::getProfileValue - Invalid profile access";
  if (!m_core.isInitialised() || m_core.isCalculating()) fatalError(kInvalid);
  const CProfileCodes* p = m_core.getProfile(sample, "getProfileValue");
  if (!p || point < 0 || point >= static_cast<int>(p->size())) fatalError(kInvalid);
  // The core's 0..1 range of 8-bit codes.
  return std::min((*p)[static_cast<size_t>(point)], uint8_t{254}) / 254.0;
}

const CProfileCodes* CStereoCache::getProfilePtr(int sample) const {
  if (!m_core.isInitialised()) return nullptr;
  return m_core.getProfile(sample, "getProfilePtr");
}

// ---- Tone-scale profiles ----------------------------------------------------

void CToneCache::init(CSpektrumDok* doc, const CSpectrumViewModel* view, CNotifyTarget* window, int capacity) {
  if (!doc) fatalError("CToneCache::init - No doc specified");
  if (!view || !window) fatalError("CToneCache::init - No view specified");
  m_core.init(sampleCountOf(*doc), capacity, window, profileCacheTone);
  m_doc = doc;
  m_view = view;
  if (!m_snapshot) m_snapshot = std::make_unique<CSpectrumViewModel>();
}

void CToneCache::doCalc(int first, int last, int step) {
  m_core.doCalc(first, last, step, [this]() -> CProfileCacheCore::Compute {
    // The worker shows samples through a copy of the view's state, so the
    // view may change its own while the run goes on.
    static_cast<CSpektrumViewState&>(*m_snapshot) = *m_view;
    // The assignment above copies the CSpektrumViewState part only, so the document is set
    // separately.
    m_snapshot->setDocument(m_doc);
    const CSpectrumViewModel* view = m_snapshot.get();
    const CWaveSpectrum* spectrum = m_doc->m_pSpectrum[0].get();
    const double stdPitch = m_doc->m_dStdPitch;
    const std::array<int, 4> background = m_view->m_toneViewBg;
    return [view, spectrum, stdPitch, background](int sample, CProfileCodes& out) {
      CSpecSample s;
      // Below 2 computeProfile returns a flat profile without looking at the sample, so fetching
      // it is spared.
      if (background[0] >= 2) view->getSpecSample(sample, s, false);
      computeProfile(*spectrum, s, background, stdPitch, out);
    };
  });
}

const CProfileCodes* CToneCache::getProfilePtr(int sample) const {
  if (!m_core.isInitialised()) return nullptr;
  return m_core.getProfile(sample, "getProfilePtr");
}

// background[0] picks the steps: 2 is the plain tone profile, 3 smooths it, 4 also applies the
// harmonic filter, 5 smooths and takes overtone sums, and 6 does all three. Any other value gives
// a flat profile of full length. The 880 steps are the 88 semitones from 21 to 108 at 10 steps
// each.
void CToneCache::computeProfile(const CWaveSpectrum& spectrum, const CSpecSample& viewSample,
                                const std::array<int, 4>& background, double stdPitch, CProfileCodes& out) {
  const int overlay = background[0];
  if (overlay < 2 || overlay > 6) {
    out.assign(kSteps, levelCodeOf(0.0));
    return;
  }
  const bool overtoneSums = overlay >= 5;
  COTProfileFormat format;
  // Overtones lie above their tone, so the sums need a scale that goes on past 108; the loop below
  // still yields kSteps values.
  if (overtoneSums) format.initExtToneScala(21, 108, getOTPitchLimit(108), 10, stdPitch);
  else format.initToneScala(21, 108, 10, stdPitch);

  std::vector<double> tone;
  getToneProfileFromSpectrum(&spectrum, viewSample, format, tone);
  if (overlay != 2) smoothToneProfile(tone, background[2], 1, 2.0);
  if (overlay == 4 || overlay == 6) filterHarmToneProfile(tone, background[3]);

  out.resize(kSteps);
  COTStructure ot;
  for (int i = 0; i < kSteps; ++i) {
    double v = 0.0;
    if (overtoneSums) {
      format.getOTVector(tone, i, ot);
      v = ot.getNorm();
    } else if (i < static_cast<int>(tone.size())) {
      // Steps past the end of a shorter profile keep 0.
      v = tone[static_cast<size_t>(i)];
    }
    out[static_cast<size_t>(i)] = levelCodeOf(v);
  }
}

// ---- Overtone sums of the tone-properties panel -------------------------------

void CToneEigCache::init(CSpektrumDok* doc, CNotifyTarget* panel, const COTProfileFormat& format, int capacity) {
  if (!doc) fatalError("CToneEigCache::init - No doc specified");
  if (!panel) fatalError("CToneEigCache::init - No view specified");
  m_core.init(sampleCountOf(*doc), capacity, panel, profileCacheToneEig);
  m_doc = doc;
  // The worker reads m_format through a pointer, so it may be replaced only here, after
  // m_core.init has ended any run.
  m_format = format;
}

void CToneEigCache::doCalc(int first, int last, int step, const CToneEigSettings& panel) {
  m_core.doCalc(first, last, step, [this, panel]() -> CProfileCacheCore::Compute {
    const CWaveSpectrum* left = m_doc->m_pSpectrum[0].get();
    const CWaveSpectrum* right = m_doc->m_nNumChan == 2 ? m_doc->m_pSpectrum[1].get() : nullptr;
    const COTProfileFormat* format = &m_format;
    return [left, right, format, panel](int sample, CProfileCodes& out) {
      // Starts as the left sample, which remains the result for a one-channel project or where the
      // right channel has no such sample.
      CSpecSample mono(left->getSample(sample));
      if (right && sample < right->getSampleCount())
        left->getMonoSample(left->getSample(sample), right->getSample(sample), mono);
      computeProfile(*left, mono, *format, panel, out);
    };
  });
}

double CToneEigCache::getProfileValue(int sample, int pitch) const {
  static constexpr const char* kInvalid = "CToneEigCache::getProfileValue - Invalid profile access";
  if (!m_core.isInitialised() || m_core.isCalculating()) fatalError(kInvalid);
  const CProfileCodes* p = m_core.getProfile(sample, "getProfileValue");
  if (!p || pitch < 0 || pitch >= static_cast<int>(p->size())) fatalError(kInvalid);
  // levelCodeOf rounds up to a level, so the amplitude read back can lie a little above the
  // computed one.
  return levelValues[(*p)[static_cast<size_t>(pitch)]];
}

void CToneEigCache::computeProfile(const CWaveSpectrum& spectrum, const CSpecSample& monoSample,
                                   const COTProfileFormat& format, const CToneEigSettings& panel,
                                   CProfileCodes& out) {
  // A pitchStep of 0.1 gives 10 steps per semitone, and a smoothing of 5 tenths then becomes 5 *
  // 10 * 0.1 = 5 steps; at 0.05 it is 20 and 10. A step of 0 or less counts as one per semitone.
  const int perSemitone = format.pitchStep > 0.0 ? roundToInt(1.0 / format.pitchStep) : 1;
  const int smoothing = roundToInt(panel.smoothing * perSemitone * 0.1);
  // At least one step, even for a panel value of 0, whereas the smoothing may be 0.
  const int harmonic = std::max(1, roundToInt(panel.harmonic * perSemitone * 0.1));
  std::vector<double> tone;
  getToneProfileFromSpectrum(&spectrum, monoSample, format, tone);
  smoothToneProfile(tone, smoothing, 1, 2.0);
  if (panel.harmonicFilter) filterHarmToneProfile(tone, harmonic);
  // A negative pitch count gives an empty profile, and the loop below does not run.
  out.resize(static_cast<size_t>(std::max(format.numPitches, 0)));
  COTStructure ot;
  for (int i = 0; i < format.numPitches; ++i) {
    format.getOTVector(tone, i, ot);
    out[static_cast<size_t>(i)] = levelCodeOf(ot.getNorm());
  }
}
