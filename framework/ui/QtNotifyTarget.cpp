#include "framework/ui/QtNotifyTarget.h"

#include <QCoreApplication>
#include <QEvent>
#include <QThread>

namespace {
QEvent::Type postedEventType() {
  static const QEvent::Type type = static_cast<QEvent::Type>(QEvent::registerEventType());
  return type;
}

QEvent::Type finalEventType() {
  static const QEvent::Type type = static_cast<QEvent::Type>(QEvent::registerEventType());
  return type;
}

// A worker's last message, made on the target's thread ahead of the run.
// The worker writes its fields only through atomics (release, read with
// acquire), so the hand-over is seen without relying on Qt's queue.
class FinalEvent : public QEvent {
 public:
  FinalEvent() : QEvent(finalEventType()) {}
  // Qt deletes an event it never delivers (its receiver went, a filter
  // took it): the read orders that after the worker's writes, as delivery
  // does.
  ~FinalEvent() override { (void)msg.load(std::memory_order_acquire); }
  std::atomic<unsigned> msg{0};
  std::atomic<WPARAM> wParam{0};
  std::atomic<LPARAM> lParam{0};
};
}  // namespace

QtNotifyTarget::QtNotifyTarget(Handler handler, QObject* parent)
    : QObject(parent), m_queue(std::move(handler)) {}

QtNotifyTarget::~QtNotifyTarget() {
  for (std::atomic<QEvent*>& slot : m_finalEvents) delete slot.exchange(nullptr);
}

void QtNotifyTarget::reserveFinalPost() {
  for (std::atomic<QEvent*>& slot : m_finalEvents) {
    if (slot.load(std::memory_order_acquire)) continue;
    slot.store(new FinalEvent, std::memory_order_release);
    return;
  }
}

void QtNotifyTarget::postFinal(unsigned msg, WPARAM wParam, LPARAM lParam) noexcept {
  for (std::atomic<QEvent*>& slot : m_finalEvents) {
    auto* e = static_cast<FinalEvent*>(slot.exchange(nullptr, std::memory_order_acq_rel));
    if (!e) continue;
    e->wParam.store(wParam, std::memory_order_relaxed);
    e->lParam.store(lParam, std::memory_order_relaxed);
    e->msg.store(msg, std::memory_order_release);
    // Qt's queue grows with its own allocation; when that fails, Qt deletes
    // the event and throws.
    try {
      QCoreApplication::postEvent(this, e);
      return;
    } catch (...) {
    }
    break;
  }
  CNotifyTarget::postFinal(msg, wParam, lParam);
}

void QtNotifyTarget::setHandler(Handler handler) { m_queue.setHandler(std::move(handler)); }

void QtNotifyTarget::postMessage(unsigned msg, WPARAM wParam, LPARAM lParam) {
  m_queue.push(msg, wParam, lParam);
  // One wake-up per message; a wake-up whose message was removed meanwhile
  // handles the next one early or finds the queue empty. The message goes
  // through the queue's lock; the wake-up is a clone that Qt allocates
  // (QEvent::clone), so that no memory this thread wrote travels through
  // Qt's event queue, whose ordering ThreadSanitizer does not see.
  const QEvent wakeUp(postedEventType());
  QCoreApplication::postEvent(this, wakeUp.clone());
}

LRESULT QtNotifyTarget::sendMessage(unsigned msg, WPARAM wParam, LPARAM lParam) {
  if (QThread::currentThread() == thread()) return m_queue.handle(msg, wParam, lParam);
  LRESULT result = 0;
  m_caller.call([&] { result = m_queue.handle(msg, wParam, lParam); });
  return result;
}

int QtNotifyTarget::removePosted(unsigned msg, WPARAM wParam) {
  return m_queue.removePosted(msg, wParam);
}

int QtNotifyTarget::pendingCount() const { return m_queue.size(); }

bool QtNotifyTarget::event(QEvent* e) {
  if (e->type() == finalEventType()) {
    auto* f = static_cast<FinalEvent*>(e);
    const unsigned msg = f->msg.load(std::memory_order_acquire);
    m_queue.handle(msg, f->wParam.load(std::memory_order_relaxed), f->lParam.load(std::memory_order_relaxed));
    return true;
  }
  if (e->type() != postedEventType()) return QObject::event(e);
  CNotifyQueue::Message m;
  if (m_queue.popFront(m)) m_queue.handle(m.msg, m.wParam, m.lParam);
  return true;
}
