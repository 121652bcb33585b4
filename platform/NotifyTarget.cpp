/*
 * Implements the locked message queue and the dispatch loop of the target without a window. One
 * mutex guards both handler and messages, but the handler runs on a copy after the lock is
 * released, so it may itself post, remove messages or replace the handler without deadlock.
 */
#include "platform/NotifyTarget.h"

void CNotifyQueue::setHandler(Handler handler) {
  std::lock_guard lock(m_mutex);
  m_handler = std::move(handler);
}

LRESULT CNotifyQueue::handle(unsigned msg, WPARAM wParam, LPARAM lParam) {
  Handler h;
  {
    std::lock_guard lock(m_mutex);
    h = m_handler;
  }
  return h ? h(msg, wParam, lParam) : 0;
}

void CNotifyQueue::push(unsigned msg, WPARAM wParam, LPARAM lParam) {
  std::lock_guard lock(m_mutex);
  m_posted.push_back({msg, wParam, lParam});
}

int CNotifyQueue::removePosted(unsigned msg, WPARAM wParam) {
  std::lock_guard lock(m_mutex);
  int removed = 0;
  for (auto it = m_posted.begin(); it != m_posted.end();) {
    if (it->msg != msg) {
      ++it;
    } else if (it->wParam == wParam) {
      it = m_posted.erase(it);
      ++removed;
    } else {
      // With (A,1) (B,9) (A,1) (A,2) (A,1) queued, removing A with 1 drops two: B is skipped and
      // (A,2) stops the search.
      break;
    }
  }
  return removed;
}

bool CNotifyQueue::popFront(Message& m) {
  std::lock_guard lock(m_mutex);
  if (m_posted.empty()) return false;
  m = m_posted.front();
  m_posted.pop_front();
  return true;
}

std::deque<CNotifyQueue::Message> CNotifyQueue::takeAll() {
  std::lock_guard lock(m_mutex);
  std::deque<Message> out;
  out.swap(m_posted);
  return out;
}

int CNotifyQueue::size() const {
  std::lock_guard lock(m_mutex);
  return static_cast<int>(m_posted.size());
}

int CQueueNotifyTarget::dispatch() {
  // The queue is emptied first, so messages posted by the handler wait for the next dispatch.
  std::deque<Message> msgs = takePosted();
  for (const Message& m : msgs) sendMessage(m.msg, m.wParam, m.lParam);
  return static_cast<int>(msgs.size());
}
