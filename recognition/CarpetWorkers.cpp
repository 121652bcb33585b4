#include "recognition/CarpetWorkers.h"

#include <algorithm>

#include "recognition/ToneRecog.h"

CCarpetWorkers::~CCarpetWorkers() { stop(); }

void CCarpetWorkers::start(CToneRecog* recog, int first, int last, int threadCount,
                           std::recursive_mutex* documentLock) {
  stop();
  m_recog = recog;
  m_documentLock = documentLock;
  m_first = first;
  m_last = last;
  m_next = first;
  m_done = 0;
  m_stop = false;
  if (last < first) return;
  int n = threadCount > 0 ? threadCount
                          : static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
  n = std::min(n, last - first + 1);
  for (int i = 0; i < n; ++i) m_threads.emplace_back(&CCarpetWorkers::run, this);
}

void CCarpetWorkers::run() {
  while (!m_stop.load(std::memory_order_relaxed)) {
    const int i = m_next.fetch_add(1);
    if (i > m_last) break;
    m_recog->calcCarpet(i, m_documentLock);
    m_done.fetch_add(1);
  }
}

void CCarpetWorkers::stop() {
  m_stop = true;
  wait();
}

void CCarpetWorkers::wait() {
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
