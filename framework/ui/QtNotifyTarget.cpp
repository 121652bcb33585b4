#include "framework/ui/QtNotifyTarget.h"

#include <QCoreApplication>
#include <QEvent>
#include <QThread>

namespace {
QEvent::Type postedEventType() {
  static const QEvent::Type type = static_cast<QEvent::Type>(QEvent::registerEventType());
  return type;
}
}  // namespace

QtNotifyTarget::QtNotifyTarget(Handler handler, QObject* parent)
    : QObject(parent), m_queue(std::move(handler)) {}

QtNotifyTarget::~QtNotifyTarget() = default;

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
  if (e->type() != postedEventType()) return QObject::event(e);
  CNotifyQueue::Message m;
  if (m_queue.popFront(m)) m_queue.handle(m.msg, m.wParam, m.lParam);
  return true;
}
