#pragma once
#include <chrono>
#include <cstdint>

// Elapsed seconds on the monotonic clock. Not shared between threads.
class CStopWatch {
 public:
  CStopWatch();

  // A running watch is not restarted.
  void start();
  // The seconds since start plus the base; the base alone when not running.
  double getSeconds() const;
  // Back to 0; a running watch goes on from now.
  void reset();
  // The raw clock in ticks of getFrequency per second.
  static int64_t getTicks();
  double getFrequency() const { return m_frequency; }
  bool isRunning() const { return m_running; }

 private:
  double m_baseSeconds = 0.0;
  bool m_running = false;
  double m_frequency;
  int64_t m_startTicks = 0;
};
