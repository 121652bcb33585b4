#pragma once
#include "framework/OutOfMemory.h"
#include "platform/NotifyTarget.h"
#include "recognition/OTProfileFormat.h"
#include "views/spectrum/model/SpectrumViewModel.h"

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class CSpektrumDok;

// Posted to a cache's window when its worker has computed every profile of
// a request (never after an abort). wParam says which cache.
constexpr unsigned WM_PROFILE_CACHE_READY = WM_APP + 21;
enum : WPARAM { profileCacheStereo = 0, profileCacheTone = 1, profileCacheToneEig = 2 };

// One profile: a one-byte code per frequency point or tone-scale step.
using CProfileCodes = std::vector<uint8_t>;

// What the three profile caches share: one profile slot per spectrum
// sample, a bound on how many are kept, and one worker thread that computes
// the missing profiles of the latest request. The worker lives from the
// first request to the destructor and waits on a condition variable between
// requests; stopping a request and waiting for it never polls.
//
// Threads: every operation except the computation belongs to the owner's
// thread. The computation runs on the worker and must read only what the
// owner leaves alone until clear() or abortCalc() returns.
class CProfileCacheCore {
 public:
  // One profile of a sample, computed on the worker.
  using Compute = std::function<void(int sample, CProfileCodes& out)>;

  // name prefixes the fatal messages ("CToneCache").
  explicit CProfileCacheCore(std::string name);
  ~CProfileCacheCore();
  CProfileCacheCore(const CProfileCacheCore&) = delete;
  CProfileCacheCore& operator=(const CProfileCacheCore&) = delete;

  // Clears, then sizes the slots to numSamples, capacity at least 1. The
  // window gets WM_PROFILE_CACHE_READY with wParam which.
  void init(int numSamples, int capacity, CNotifyTarget* window, WPARAM which);
  bool isInitialised() const { return m_initialised; }
  int getNumSamples() const { return static_cast<int>(m_profiles.size()); }
  int getCapacity() const { return m_capacity; }

  // Starts computing the missing profiles of first, first + step, ... up to
  // last; fatal for indices outside the slots or a step below 1. Nothing
  // happens before init or while a worker runs for exactly this request.
  // A run that ran out of memory (it still posts its message) throws its
  // exception here, once; that request is then not started again until
  // another one has been asked for. So does a worker that cannot be
  // started (std::system_error), at once; nothing then runs.
  // makeCompute is called only when a new run starts, on this thread, so it
  // can copy the settings the run needs.
  void doCalc(int first, int last, int step, const std::function<Compute()>& makeCompute);
  // Stops a running worker and returns when it has stopped.
  void abortCalc();
  // Stops the worker and frees every profile; the slots stay.
  void clear();

  bool isCalculating() const { return m_running.load(std::memory_order_acquire); }
  bool hasProfile(int sample) const;
  // The profile or null; fatal "<name>::<caller> - Invalid profile access"
  // while the worker runs.
  const CProfileCodes* getProfile(int sample, const char* caller) const;
  int countProfiles() const;

  // For a computation that waits on something else: whether the owner asks
  // the worker to stop, and a wait until it does.
  bool abortRequested() const { return m_abort.load(std::memory_order_acquire); }
  void waitForAbortRequest() const { m_abort.wait(false, std::memory_order_acquire); }

  const std::string& name() const { return m_name; }

  // Called on the worker before each profile's computation; tests hold the
  // worker there. A run takes the hook set when it starts.
  void setComputeHook(std::function<void(int sample)> hook);

 private:
  void workerLoop();
  void freeProfiles();

  std::string m_name;
  bool m_initialised = false;
  int m_capacity = 1;
  // Written and read under m_mutex.
  CNotifyTarget* m_window = nullptr;
  WPARAM m_which = 0;

  // The slots; the worker fills empty ones, the owner frees them only
  // while no run is active. The mutex makes a look from the owner during a
  // run safe.
  mutable std::mutex m_profilesMutex;
  std::vector<std::unique_ptr<CProfileCodes>> m_profiles;

  std::atomic<bool> m_running{false};
  std::atomic<bool> m_abort{false};
  int m_first = 0, m_last = -1, m_step = 1;

  // Hand-over of a request and of its end; guards m_pending, m_quit and
  // the request fields the worker takes.
  std::mutex m_mutex;
  std::condition_variable m_wake;
  std::condition_variable m_done;
  bool m_pending = false;
  bool m_quit = false;
  Compute m_compute;
  std::function<void(int)> m_computeHook;
  // The worker's exception, for the owner's thread; the request it failed.
  CWorkerFailure m_failure;
  std::array<int, 3> m_failedRequest{};
  std::thread m_worker;
};

// The stereo-filter mask of each sample of a two-channel project for the
// frequency view: 254 for a frequency point inside the filter's range, 0
// outside. One per spectrum view.
class CStereoCache {
 public:
  CStereoCache() : m_core("CStereoCache") {}
  ~CStereoCache() { clear(); }

  // Fatal without document, view or window, or for a document that has not
  // exactly two channels. The view's filter is copied at each request.
  void init(CSpektrumDok* doc, const CSpectrumViewModel* view, CNotifyTarget* window, int capacity);
  void doCalc(int first, int last, int step);
  void abortCalc() { m_core.abortCalc(); }
  void clear() { m_core.clear(); }
  bool isCalculating() const { return m_core.isCalculating(); }
  bool hasProfile(int sample) const { return m_core.isInitialised() && m_core.hasProfile(sample); }
  // 0..1: the code of frequency point `point` of the sample's profile on
  // the 0..1 range; a point passes at 0.5 or more. Fatal before init, while
  // running, for a missing profile or a point outside it.
  double getProfileValue(int sample, int point) const;
  // The sample's codes (254 inside the filter's range) in one read, for a
  // whole column; null before init or for a missing profile; fatal while
  // running.
  const CProfileCodes* getProfilePtr(int sample) const;
  CProfileCacheCore& core() { return m_core; }

 private:
  CSpektrumDok* m_doc = nullptr;
  const CSpectrumViewModel* m_view = nullptr;
  CProfileCacheCore m_core;
};

// The spectrum content on the tone scale (880 steps from MIDI 21 to 108)
// under the view's tone-view background, as level codes, for the tone view
// and the amplitude pane. One per spectrum view.
class CToneCache {
 public:
  static constexpr int kSteps = 880;

  CToneCache() : m_core("CToneCache") {}
  ~CToneCache() { clear(); }

  // Fatal without document, view or window. The view's settings (channel
  // display, stereo filter, background) are copied at each request.
  void init(CSpektrumDok* doc, const CSpectrumViewModel* view, CNotifyTarget* window, int capacity);
  void doCalc(int first, int last, int step);
  void abortCalc() { m_core.abortCalc(); }
  void clear() { m_core.clear(); }
  bool isCalculating() const { return m_core.isInitialised() && m_core.isCalculating(); }
  bool hasProfile(int sample) const { return m_core.isInitialised() && m_core.hasProfile(sample); }
  // The codes (decode with levelValues) or null when not computed; null
  // before init; fatal while running.
  const CProfileCodes* getProfilePtr(int sample) const;
  CProfileCacheCore& core() { return m_core; }

  // One profile as the worker computes it from a view sample.
  static void computeProfile(const CWaveSpectrum& spectrum, const CSpecSample& viewSample,
                             const std::array<int, 4>& background, double stdPitch, CProfileCodes& out);

 private:
  CSpektrumDok* m_doc = nullptr;
  const CSpectrumViewModel* m_view = nullptr;
  // The view's state at the request; only the worker reads it during a run.
  std::unique_ptr<CSpectrumViewModel> m_snapshot;
  CProfileCacheCore m_core;
};

// The panel values the overtone sums depend on, in tenths of a semitone.
struct CToneEigSettings {
  int smoothing = 0;
  int harmonic = 0;
  bool harmonicFilter = false;
};

// The overtone sums on the tone scale of the tone-properties panel, which
// owns it.
class CToneEigCache {
 public:
  CToneEigCache() : m_core("CToneEigCache") {}
  ~CToneEigCache() { clear(); }

  // Fatal without document or panel; the format is copied.
  void init(CSpektrumDok* doc, CNotifyTarget* panel, const COTProfileFormat& format, int capacity);
  // The panel's values at the request go with it.
  void doCalc(int first, int last, int step, const CToneEigSettings& panel);
  void abortCalc() { m_core.abortCalc(); }
  void clear() { m_core.clear(); }
  bool isCalculating() const { return m_core.isInitialised() && m_core.isCalculating(); }
  bool hasProfile(int sample) const { return m_core.isInitialised() && m_core.hasProfile(sample); }
  // The amplitude of step `pitch`; fatal before init, while running, for a
  // missing profile or a step outside it.
  double getProfileValue(int sample, int pitch) const;
  CProfileCacheCore& core() { return m_core; }

  static void computeProfile(const CWaveSpectrum& spectrum, const CSpecSample& monoSample,
                             const COTProfileFormat& format, const CToneEigSettings& panel,
                             CProfileCodes& out);

 private:
  CSpektrumDok* m_doc = nullptr;
  COTProfileFormat m_format;
  CProfileCacheCore m_core;
};
