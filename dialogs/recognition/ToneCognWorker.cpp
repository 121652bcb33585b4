#include "dialogs/recognition/ToneCognWorker.h"

#include "framework/ThreadStart.h"

#include <exception>
#include <utility>

CToneCognWorker::CToneCognWorker(Step2 step2, Post post)
    : m_step2(std::move(step2)), m_post(std::move(post)) {
  m_thread = startThread([this] { run(); });
}

CToneCognWorker::~CToneCognWorker() { stop(); }

void CToneCognWorker::request(const CToneCognParam& param) {
  {
    std::lock_guard<std::mutex> g(m_lock);
    m_requestParam = param;
    m_pending = true;
    ++m_generation;
  }
  m_wake.notify_one();
}

void CToneCognWorker::abort() {
  std::unique_lock<std::mutex> g(m_lock);
  m_pending = false;
  // Whatever runs now is older than this.
  ++m_generation;
  m_idle.wait(g, [this] { return !m_running; });
  m_resultReady = false;
}

void CToneCognWorker::stop() {
  {
    std::lock_guard<std::mutex> g(m_lock);
    m_stop = true;
    m_pending = false;
    ++m_generation;
  }
  m_wake.notify_one();
  if (m_thread.joinable()) m_thread.join();
  std::lock_guard<std::mutex> g(m_lock);
  m_resultReady = false;
}

bool CToneCognWorker::take(uint64_t generation, CToneCognParam& param, CToneCognResult& result) {
  std::lock_guard<std::mutex> g(m_lock);
  if (!m_resultReady || generation != m_resultGeneration) return false;
  if (m_resultFailure) {
    m_resultReady = false;
    std::rethrow_exception(std::exchange(m_resultFailure, nullptr));
  }
  param = m_resultParam;
  result = m_result;
  m_resultReady = false;
  return true;
}

int CToneCognWorker::passes() const {
  std::lock_guard<std::mutex> g(m_lock);
  return m_passes;
}

bool CToneCognWorker::busy() const {
  std::lock_guard<std::mutex> g(m_lock);
  return m_running || m_pending;
}

bool CToneCognWorker::hasPending() const {
  std::lock_guard<std::mutex> g(m_lock);
  return m_pending;
}

void CToneCognWorker::run() {
  std::unique_lock<std::mutex> g(m_lock);
  for (;;) {
    m_wake.wait(g, [this] { return m_stop || m_pending; });
    if (m_stop) break;
    // An exception that left this thread would end the program: a pass that
    // fails hands its exception over as its result, which take() throws on
    // the user-interface thread.
    std::exception_ptr failure;
    try {
      m_workerParam = m_requestParam;
    } catch (...) {
      failure = std::current_exception();
    }
    m_pending = false;
    m_running = true;
    const uint64_t generation = m_generation;
    g.unlock();
    CToneCognResult out;
    if (!failure) {
      try {
        m_step2(m_workerParam, out);
      } catch (...) {
        failure = std::current_exception();
      }
    }
    g.lock();
    m_running = false;
    ++m_passes;
    // An abort or a newer request while this pass ran makes it stale.
    const bool fresh = generation == m_generation && !m_stop;
    if (fresh) {
      if (!failure) {
        try {
          m_resultParam = m_workerParam;
          m_result = std::move(out);
        } catch (...) {
          failure = std::current_exception();
        }
      }
      m_resultFailure = failure;
      m_resultGeneration = generation;
      m_resultReady = true;
    }
    m_idle.notify_all();
    if (fresh) {
      g.unlock();
      // The post is made not to fail (the dialog reserves it); if it does
      // all the same, the result waits for the next take().
      try {
        m_post(generation);
      } catch (...) {
      }
      g.lock();
    }
  }
  m_running = false;
  m_idle.notify_all();
}
