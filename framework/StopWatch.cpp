/*
 * Measures seconds from steady_clock ticks, dividing their difference by the ticks per second that
 * the constructor derives from the clock's period.
 */
#include "framework/StopWatch.h"

CStopWatch::CStopWatch()
    : m_frequency(static_cast<double>(std::chrono::steady_clock::period::den) /
                  static_cast<double>(std::chrono::steady_clock::period::num)) {}

int64_t CStopWatch::getTicks() {
  return static_cast<int64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
}

void CStopWatch::start() {
  if (m_running) return;
  m_startTicks = getTicks();
  m_running = true;
}

double CStopWatch::getSeconds() const {
  if (!m_running) return m_baseSeconds;
  return static_cast<double>(getTicks() - m_startTicks) / m_frequency + m_baseSeconds;
}

void CStopWatch::reset() {
  m_baseSeconds = 0.0;
  // Moving the start keeps a running watch running; clearing the base alone would leave the
  // elapsed time.
  if (m_running) m_startTicks = getTicks();
}
