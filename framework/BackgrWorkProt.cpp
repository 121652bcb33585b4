/*
 * Turns a worker's fraction of its current sub-range into an overall percent and sends it to the
 * progress window, at a limited rate. The window's answer and the stop flag together decide
 * whether the worker goes on.
 */
#include "framework/BackgrWorkProt.h"

#include "framework/Error.h"
#include "framework/NumericHelpers.h"

#include <algorithm>
#include <chrono>

namespace {
uint64_t steadyMilliseconds() {
  using namespace std::chrono;
  return static_cast<uint64_t>(
      duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

double clamp01(double x) { return x > 1.0 ? 1.0 : x < 0.0 ? 0.0 : x; }
}  // namespace

CBackgrWorkProt::CBackgrWorkProt(CNotifyTarget* window, int minIntervalMs)
    : CBackgrWorkProt(minIntervalMs) {
  if (!window) fatalError("CBackgrWorkProt::CBackgrWorkProt - No window specified");
  m_window = window;
}

CBackgrWorkProt::CBackgrWorkProt(int minIntervalMs)
    : m_minInterval(minIntervalMs < 0 ? 0u : static_cast<uint32_t>(minIntervalMs)),
      m_clock(steadyMilliseconds) {}

void CBackgrWorkProt::setClock(Clock clock) {
  // An empty clock restores the steady one, so setProgress can call m_clock unchecked.
  m_clock = clock ? std::move(clock) : Clock(steadyMilliseconds);
}

void CBackgrWorkProt::setSubRange(double from, double to) {
  m_start = clamp01(from);
  m_end = clamp01(to);
  if (m_end < m_start) std::swap(m_start, m_end);
}

void CBackgrWorkProt::getSubRange(double& from, double& to) const {
  from = m_start;
  to = m_end;
}

bool CBackgrWorkProt::setProgress(double fraction) {
  // A report held back by the interval returns true without looking at the stop flag and leaves
  // lastPercent unchanged.
  const uint64_t now = m_clock();
  // A 64-bit clock and a first-report flag: no tick-count wrap can hold
  // reports back for days.
  if (m_sentOnce && now - m_lastTick <= m_minInterval) return true;
  fraction = clamp01(fraction);
  // With a sub-range of 0.2 to 0.6, fraction 0.5 gives 0.5 * 0.4 + 0.2 = 0.4, so 40 percent.
  const int percent = roundToInt((fraction * (m_end - m_start) + m_start) * 100.0);
  m_sentOnce = true;
  m_lastTick = now;
  m_lastPercent = percent;
  bool goOn = true;
  if (m_window)
    goOn = m_window->sendMessage(WM_BACKGRWORK_PROGRESS, static_cast<WPARAM>(percent), 0) != 0;
  // Storing the refusal makes it lasting: later reports that go out return false too.
  if (!goOn) requestStop();
  return goOn && !isStopRequested();
}
