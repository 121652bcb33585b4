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
    : QObject(parent), m_handler(std::move(handler)) {}

QtNotifyTarget::~QtNotifyTarget() = default;

void QtNotifyTarget::setHandler(Handler handler) {
  std::lock_guard lock(m_mutex);
  m_handler = std::move(handler);
}

void QtNotifyTarget::postMessage(unsigned msg, WPARAM wParam, LPARAM lParam) {
  {
    std::lock_guard lock(m_mutex);
    m_posted.push_back({msg, wParam, lParam});
  }
  // One wake-up per message; a wake-up whose message was removed meanwhile
  // handles the next one early or finds the queue empty.
  QCoreApplication::postEvent(this, new QEvent(postedEventType()));
}

LRESULT QtNotifyTarget::handle(unsigned msg, WPARAM wParam, LPARAM lParam) {
  Handler h;
  {
    std::lock_guard lock(m_mutex);
    h = m_handler;
  }
  return h ? h(msg, wParam, lParam) : 0;
}

LRESULT QtNotifyTarget::sendMessage(unsigned msg, WPARAM wParam, LPARAM lParam) {
  if (QThread::currentThread() == thread()) return handle(msg, wParam, lParam);
  LRESULT result = 0;
  QMetaObject::invokeMethod(
      this, [&] { result = handle(msg, wParam, lParam); }, Qt::BlockingQueuedConnection);
  return result;
}

int QtNotifyTarget::removePosted(unsigned msg, WPARAM wParam) {
  std::lock_guard lock(m_mutex);
  int removed = 0;
  for (auto it = m_posted.begin(); it != m_posted.end();) {
    if (it->msg != msg) {
      ++it;
    } else if (it->wParam == wParam) {
      it = m_posted.erase(it);
      ++removed;
    } else {
      break;
    }
  }
  return removed;
}

int QtNotifyTarget::pendingCount() const {
  std::lock_guard lock(m_mutex);
  return static_cast<int>(m_posted.size());
}

bool QtNotifyTarget::event(QEvent* e) {
  if (e->type() != postedEventType()) return QObject::event(e);
  Message m;
  {
    std::lock_guard lock(m_mutex);
    if (m_posted.empty()) return true;
    m = m_posted.front();
    m_posted.pop_front();
  }
  handle(m.msg, m.wParam, m.lParam);
  return true;
}
