#pragma once
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "framework/OutOfMemory.h"

class CToneRecog;

// Computes the tone carpet of a sample range on several threads, as the
// spectrum view's carpet workers do: each worker takes the next sample index
// from a shared counter and calls CToneRecog::calcCarpet for it (or the
// given column function).
//
//   CCarpetWorkers workers;
//   workers.start(&recog, 0, n - 1, 0, &documentLock);
//   ... poll getDoneCount() for progress, stop() to cancel ...
//   workers.wait();
class CCarpetWorkers {
 public:
  using ColumnFn = std::function<void(int index)>;

  CCarpetWorkers() = default;
  // Stops and joins running workers.
  ~CCarpetWorkers();
  CCarpetWorkers(const CCarpetWorkers&) = delete;
  CCarpetWorkers& operator=(const CCarpetWorkers&) = delete;

  // Starts threadCount workers (0: one per processor) on first..last. The
  // recogniser must stay bound and unchanged until the workers have ended.
  // Workers still running from an earlier start are stopped first.
  void start(CToneRecog* recog, int first, int last, int threadCount,
             std::recursive_mutex* documentLock);
  // The same with a function that does one index; it runs on the workers.
  // When no thread can be started, the caller's thread does the range.
  void start(ColumnFn column, int first, int last, int threadCount);
  // Asks the workers to stop after their current sample and joins them.
  void stop();
  // Joins the workers after they finished the range. A column that threw
  // (memory ran out) has stopped the others; its exception is thrown here.
  void wait();
  // Waits at most timeout for every worker to end; true when they have.
  // Returns at once when the last one ends.
  bool waitFor(std::chrono::milliseconds timeout);

  // Samples finished so far, handed out so far, and the range's size.
  int getDoneCount() const { return m_done.load(); }
  int getHandedOutCount() const;
  int getTotalCount() const { return m_last - m_first + 1; }
  // Workers actually started.
  int getThreadCount() const { return static_cast<int>(m_threads.size()); }

  // Computes first..last on threadCount threads and returns when done.
  static void calcRange(CToneRecog* recog, int first, int last, int threadCount,
                        std::recursive_mutex* documentLock);

 private:
  void run();
  void join();

  ColumnFn m_column;
  int m_first = 0;
  int m_last = -1;
  std::atomic<int> m_next{0};
  std::atomic<int> m_done{0};
  std::atomic<bool> m_stop{false};
  CWorkerFailure m_failure;
  std::vector<std::thread> m_threads;
  std::mutex m_endMutex;
  std::condition_variable m_ended;
  int m_running = 0;
};
