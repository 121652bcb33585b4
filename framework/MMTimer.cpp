#include "framework/MMTimer.h"

#include "framework/ThreadStart.h"

#include <algorithm>
#include <chrono>

namespace {
std::atomic<unsigned> g_nextTimerId{1};
}

CMMTimer::~CMMTimer() { stop(); }

bool CMMTimer::start(CNotifyTarget* window, int periodMs, int resolutionMs) {
  stop();
  if (!window) return false;
  m_resolution = std::clamp(std::max(resolutionMs, 0), minPeriodMs, maxPeriodMs);
  periodMs = std::max(periodMs, 0);
  if (periodMs < minPeriodMs || periodMs > maxPeriodMs) return false;
  const unsigned id = g_nextTimerId.fetch_add(1);
  m_stopRequested = false;
  m_queued.store(false);
  // Without a thread there is no timer, as when the system has none to give.
  try {
    m_thread = startThread(&CMMTimer::run, this, window, id, periodMs);
  } catch (const std::system_error&) {
    return false;
  }
  m_id = id;
  m_window = window;
  return true;
}

void CMMTimer::stop() {
  if (m_id == 0) return;
  {
    std::lock_guard lock(m_mutex);
    m_stopRequested = true;
  }
  m_wake.notify_all();
  if (m_thread.joinable()) m_thread.join();
  m_id = 0;
  m_window = nullptr;
}

void CMMTimer::purgeTicks() {
  if (m_id == 0) return;
  m_window->removePosted(WM_MMTIMER_TICK, m_id);
  m_queued.store(false);
}

void CMMTimer::run(CNotifyTarget* window, unsigned id, int periodMs) {
  using clock = std::chrono::steady_clock;
  const auto period = std::chrono::milliseconds(periodMs);
  auto next = clock::now() + period;
  std::unique_lock lock(m_mutex);
  for (;;) {
    if (m_wake.wait_until(lock, next, [this] { return m_stopRequested; })) return;
    if (!m_coalesced || !m_queued.exchange(true)) {
      // A tick that finds no memory is skipped, not the end of the program.
      try {
        window->postMessage(WM_MMTIMER_TICK, id, 0);
      } catch (const std::exception&) {
        m_queued.store(false);
      }
    }
    next += period;
    // After a long stall (a suspended machine) the timer goes on from now
    // instead of posting a burst of late ticks.
    const auto now = clock::now();
    if (now > next + 10 * period) next = now + period;
  }
}
