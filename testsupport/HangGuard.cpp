/*
 * A second thread sleeps on a condition variable until the destructor sets m_done or the bound
 * runs out, and in the second case reports and ends the process.
 */
#include "testsupport/HangGuard.h"

#include <cstdio>
#include <cstdlib>

CHangGuard::CHangGuard(std::string what, std::chrono::seconds bound) : m_what(std::move(what)) {
  m_watch = std::thread([this, bound] {
    std::unique_lock lock(m_mutex);
    if (m_ended.wait_for(lock, bound, [this] { return m_done; })) return;
    std::fprintf(stderr, "\nHANG: %s%s%s has not returned after %lld s\n", m_what.c_str(),
                 m_where.empty() ? "" : ", ", m_where.c_str(), static_cast<long long>(bound.count()));
    std::fflush(stderr);
    std::fflush(stdout);
    // _Exit runs no destructors or exit handlers, which could block on the hung thread, hence the
    // flushes by hand.
    std::_Exit(1);
  });
}

CHangGuard::~CHangGuard() {
  {
    std::lock_guard lock(m_mutex);
    m_done = true;
  }
  m_ended.notify_all();
  m_watch.join();
}

void CHangGuard::at(std::string where) {
  std::lock_guard lock(m_mutex);
  m_where = std::move(where);
}
