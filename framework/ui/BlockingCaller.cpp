#include "framework/ui/BlockingCaller.h"

#include <QMetaObject>
#include <QThread>

CBlockingCaller::CBlockingCaller(QObject* parent) : QObject(parent) {}

CBlockingCaller::~CBlockingCaller() {
  State& s = *m_state;
  std::unique_lock lock(s.mutex);
  s.closing = true;
  for (Pending* p : s.pending) p->done = true;
  s.pending.clear();
  s.changed.notify_all();
  // The callers of functions running now (one of them destroys this
  // object) wait on: runPending lets them go when their function returns.
  s.changed.wait(lock, [&s] { return s.waiting == s.running; });
}

void CBlockingCaller::call(const std::function<void()>& fn) {
  if (QThread::currentThread() == thread()) {
    fn();
    return;
  }
  const std::shared_ptr<State> state = m_state;
  Pending p{&fn};
  std::unique_lock lock(state->mutex);
  if (state->closing) return;
  state->pending.push_back(&p);
  ++state->waiting;
  // Posted under the lock: this object is not touched after it is let go,
  // since another call's wake-up may run this function, which may destroy
  // the object. Named, so that Qt allocates the wake-up event itself.
  try {
    QMetaObject::invokeMethod(this, "runPending", Qt::QueuedConnection);
  } catch (...) {
    // No wake-up: the call is taken back before its caller's frame goes.
    std::erase(state->pending, &p);
    --state->waiting;
    state->changed.notify_all();
    throw;
  }
  state->changed.wait(lock, [&p] { return p.done; });
  --state->waiting;
  // Under the lock: a destructor waiting for the callers to leave wakes
  // only after this caller has let go of the object.
  state->changed.notify_all();
  if (p.failure) {
    lock.unlock();
    std::rethrow_exception(p.failure);
  }
}

void CBlockingCaller::runPending() {
  const std::shared_ptr<State> state = m_state;
  Pending* p = nullptr;
  {
    std::lock_guard lock(state->mutex);
    if (state->pending.empty()) return;
    p = state->pending.front();
    state->pending.pop_front();
    ++state->running;
  }
  // May destroy this object: from here on only the state is used.
  std::exception_ptr failure;
  try {
    (*p->fn)();
  } catch (...) {
    failure = std::current_exception();
  }
  std::lock_guard lock(state->mutex);
  --state->running;
  p->failure = failure;
  p->done = true;
  state->changed.notify_all();
}
