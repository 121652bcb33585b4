#pragma once
// Ends the test process, naming what hung, when a stretch of a test has not
// ended within a bound far beyond its time: a deadlock (a stop waiting for a
// thread that never started, say) then fails by name instead of holding
// the run until its own limit. The bound only catches a hang, never a slow
// machine: by default it lies beyond the sanitizer stage's own hang limit
// (20 minutes without a test ending) and within CTest's (30). The watch
// runs on a thread of its own.

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

class CHangGuard {
 public:
  explicit CHangGuard(std::string what, std::chrono::seconds bound = std::chrono::minutes(25));
  ~CHangGuard();
  CHangGuard(const CHangGuard&) = delete;
  CHangGuard& operator=(const CHangGuard&) = delete;

  // Where the stretch stands now, named with what in the hang's message.
  void at(std::string where);

 private:
  std::mutex m_mutex;
  std::condition_variable m_ended;
  bool m_done = false;
  std::string m_what;
  std::string m_where;
  std::thread m_watch;
};
