#pragma once
#include "platform/NotifyTarget.h"

#include <atomic>
#include <cstdint>
#include <functional>

// Sent by the protocol to its progress window: wParam the overall percent
// 0..100, lParam 0; the window answers 1 to go on and 0 to stop.
constexpr unsigned WM_BACKGRWORK_PROGRESS = WM_APP + 7;

// The progress protocol of one background run. The worker reports how far
// it has come (a fraction of the current sub-range) and learns from the
// answer whether to stop. Used on the worker thread only, except
// requestStop, which any thread may call.
class CBackgrWorkProt {
 public:
  // Reports to a progress window; a null window is fatal. Reports go out at
  // most once per minIntervalMs (negative counts as 0); the first at once.
  CBackgrWorkProt(CNotifyTarget* window, int minIntervalMs);
  // Without a window (workers run outside the dialog): reports go nowhere
  // and a stop comes only through requestStop.
  explicit CBackgrWorkProt(int minIntervalMs = 0);
  CBackgrWorkProt(const CBackgrWorkProt&) = delete;
  CBackgrWorkProt& operator=(const CBackgrWorkProt&) = delete;

  // Each end clamped to [0, 1]; stored in ascending order.
  void setSubRange(double from, double to);
  void getSubRange(double& from, double& to) const;

  // fraction of the sub-range done. True to go on, false once a stop was
  // requested; a stop is seen only at a report that actually goes out.
  bool setProgress(double fraction);

  // Asks the worker to stop at its next report. Cannot be withdrawn.
  void requestStop() { m_stop.store(true, std::memory_order_release); }
  bool isStopRequested() const { return m_stop.load(std::memory_order_acquire); }

  // The percent of the last report that went out; -1 before the first.
  int lastPercent() const { return m_lastPercent; }

  // Milliseconds of a monotonic clock; tests replace it.
  using Clock = std::function<uint64_t()>;
  void setClock(Clock clock);

 private:
  CNotifyTarget* m_window = nullptr;
  uint32_t m_minInterval = 0;
  double m_start = 0.0;
  double m_end = 1.0;
  bool m_sentOnce = false;
  uint64_t m_lastTick = 0;
  int m_lastPercent = -1;
  std::atomic<bool> m_stop{false};
  Clock m_clock;
};
