/*
 * Spreads an index range over threads that draw from one atomic counter. start sets up the shared
 * state before it creates a thread, and each run loop goes on until the range is used up, the stop
 * flag is set or a column fails. wait joins and passes a failure on, while stop joins without
 * reporting it. The count of running workers, guarded by m_endMutex, lets waitFor see the end
 * without joining.
 */
#include "recognition/CarpetWorkers.h"

#include <algorithm>

#include "framework/ThreadStart.h"
#include "recognition/ToneRecog.h"

CCarpetWorkers::~CCarpetWorkers() { stop(); }

void CCarpetWorkers::start(CToneRecog* recog, int first, int last, int threadCount,
                           std::recursive_mutex* documentLock) {
  start([recog, documentLock](int i) { recog->calcCarpet(i, documentLock); }, first, last, threadCount);
}

void CCarpetWorkers::start(ColumnFn column, int first, int last, int threadCount) {
  // Earlier workers must be joined before the fields below change, because run reads m_column and
  // m_last without a lock.
  stop();
  m_failure.clear();
  m_column = std::move(column);
  m_first = first;
  m_last = last;
  m_next = first;
  m_done = 0;
  m_stop = false;
  if (last < first) return;
  int n = threadCount > 0 ? threadCount
                          : static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
  // No more threads than indices: 3..5 with threadCount 8 starts three.
  n = std::min(n, last - first + 1);
  m_threads.reserve(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) {
    {
      // Counted before the thread exists, so waitFor can't see 0 while a worker is just starting.
      std::lock_guard<std::mutex> lock(m_endMutex);
      ++m_running;
    }
    try {
      m_threads.push_back(startThread(&CCarpetWorkers::run, this));
    } catch (const std::exception&) {
      // Only started workers are waited for.
      std::lock_guard<std::mutex> lock(m_endMutex);
      --m_running;
      break;
    }
  }
  if (m_threads.empty()) {
    {
      std::lock_guard<std::mutex> lock(m_endMutex);
      // run lowers the count at its end, so the caller's own pass has to be counted too.
      ++m_running;
    }
    run();
  }
}

void CCarpetWorkers::run() {
  while (!m_stop.load(std::memory_order_relaxed)) {
    // Each index goes to exactly one worker, but each worker that runs out still raises the
    // counter: 0..9 with four workers can leave it at 14.
    const int i = m_next.fetch_add(1);
    if (i > m_last) break;
    // A column that runs out of memory stops the others; wait() throws.
    if (!m_failure.run([&] { m_column(i); })) {
      m_stop = true;
      break;
    }
    m_done.fetch_add(1);
  }
  std::lock_guard<std::mutex> lock(m_endMutex);
  --m_running;
  m_ended.notify_all();
}

int CCarpetWorkers::getHandedOutCount() const {
  // The clamp hides that overshoot, so 14 is reported as 10. The inner max keeps the upper bound
  // from falling below 0, which std::clamp requires.
  return std::clamp(m_next.load() - m_first, 0, std::max(getTotalCount(), 0));
}

bool CCarpetWorkers::waitFor(std::chrono::milliseconds timeout) {
  std::unique_lock<std::mutex> lock(m_endMutex);
  return m_ended.wait_for(lock, timeout, [this] { return m_running == 0; });
}

void CCarpetWorkers::stop() {
  m_stop = true;
  join();
}

void CCarpetWorkers::wait() {
  // Joining first means no worker is still running when the exception leaves.
  join();
  m_failure.rethrow();
}

void CCarpetWorkers::join() {
  for (std::thread& t : m_threads)
    if (t.joinable()) t.join();
  m_threads.clear();
}

void CCarpetWorkers::calcRange(CToneRecog* recog, int first, int last, int threadCount,
                               std::recursive_mutex* documentLock) {
  CCarpetWorkers workers;
  workers.start(recog, first, last, threadCount, documentLock);
  workers.wait();
}
