#include "platform/NotifyTarget.h"

void CQueueNotifyTarget::setHandler(Handler handler) {
  std::lock_guard lock(m_mutex);
  m_handler = std::move(handler);
}

void CQueueNotifyTarget::postMessage(unsigned msg, WPARAM wParam, LPARAM lParam) {
  std::lock_guard lock(m_mutex);
  m_posted.push_back({msg, wParam, lParam});
}

LRESULT CQueueNotifyTarget::sendMessage(unsigned msg, WPARAM wParam, LPARAM lParam) {
  Handler h;
  {
    std::lock_guard lock(m_mutex);
    h = m_handler;
  }
  return h ? h(msg, wParam, lParam) : 0;
}

int CQueueNotifyTarget::removePosted(unsigned msg, WPARAM wParam) {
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

int CQueueNotifyTarget::dispatch() {
  std::deque<Message> msgs = takePosted();
  for (const Message& m : msgs) sendMessage(m.msg, m.wParam, m.lParam);
  return static_cast<int>(msgs.size());
}

std::deque<CQueueNotifyTarget::Message> CQueueNotifyTarget::takePosted() {
  std::lock_guard lock(m_mutex);
  std::deque<Message> out;
  out.swap(m_posted);
  return out;
}
