#include "framework/ui/BlockingCaller.h"

#include <QMetaObject>
#include <QThread>

CBlockingCaller::CBlockingCaller(QObject* parent) : QObject(parent) {}

CBlockingCaller::~CBlockingCaller() {
  std::unique_lock lock(m_mutex);
  m_closing = true;
  for (Pending* p : m_pending) p->done = true;
  m_pending.clear();
  m_changed.notify_all();
  m_changed.wait(lock, [this] { return m_waiting == 0; });
}

void CBlockingCaller::call(const std::function<void()>& fn) {
  if (QThread::currentThread() == thread()) {
    fn();
    return;
  }
  Pending p{&fn};
  {
    std::lock_guard lock(m_mutex);
    if (m_closing) return;
    m_pending.push_back(&p);
    ++m_waiting;
  }
  // Named, so that Qt allocates the wake-up event itself.
  QMetaObject::invokeMethod(this, "runPending", Qt::QueuedConnection);
  std::unique_lock lock(m_mutex);
  m_changed.wait(lock, [&p] { return p.done; });
  --m_waiting;
  // Under the lock: a destructor waiting for the callers to leave wakes
  // only after this caller has let go of the object.
  m_changed.notify_all();
}

void CBlockingCaller::runPending() {
  Pending* p = nullptr;
  {
    std::lock_guard lock(m_mutex);
    if (m_pending.empty()) return;
    p = m_pending.front();
    m_pending.pop_front();
  }
  (*p->fn)();
  std::lock_guard lock(m_mutex);
  p->done = true;
  m_changed.notify_all();
}
