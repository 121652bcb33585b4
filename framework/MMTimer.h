#pragma once
#include "platform/NotifyTarget.h"

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

// Posted by a running timer at every period: wParam the timer id, lParam 0.
constexpr unsigned WM_MMTIMER_TICK = WM_APP + 6;

// A periodic timer that posts ticks to a window, whose own thread then does
// the work (the play cursor). The ticks come from a thread of the timer.
class CMMTimer {
 public:
  // The range of periods and resolutions the timer offers, in ms.
  static constexpr int minPeriodMs = 1;
  static constexpr int maxPeriodMs = 1000000;

  CMMTimer() = default;
  ~CMMTimer();
  CMMTimer(const CMMTimer&) = delete;
  CMMTimer& operator=(const CMMTimer&) = delete;

  // Stops a running timer, then starts one that posts a tick to window
  // every periodMs. False for a null window or a period outside the range
  // (negative counts as 0), and when no thread can be had; no timer runs
  // then. The resolution is clamped to the range and kept.
  bool start(CNotifyTarget* window, int periodMs, int resolutionMs);
  void stop();
  // Drops this timer's ticks still queued at the window, so that ticks from
  // before a change of playback are not handled after it.
  void purgeTicks();
  // Coalesced: at most one tick waits at the window; the next is posted only
  // after the window called tickHandled (set before start).
  void setCoalesced(bool on) { m_coalesced = on; }
  void tickHandled() { m_queued.store(false); }

  // 0 while no timer runs; ids are never reused within a process.
  unsigned getTimerId() const { return m_id; }
  int getResolution() const { return m_resolution; }

 private:
  void run(CNotifyTarget* window, unsigned id, int periodMs);

  unsigned m_id = 0;
  CNotifyTarget* m_window = nullptr;
  int m_resolution = 0;
  std::thread m_thread;
  std::mutex m_mutex;
  std::condition_variable m_wake;
  bool m_stopRequested = false;
  bool m_coalesced = false;
  std::atomic<bool> m_queued{false};
};
