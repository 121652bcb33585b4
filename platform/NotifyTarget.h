#pragma once
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>

// Application messages between workers and windows. Ids keep their numbers
// (WM_APP + N); a window implements the target with a queued event.

using WPARAM = uintptr_t;
using LPARAM = intptr_t;
using LRESULT = intptr_t;
constexpr unsigned WM_APP = 0x8000;

class CNotifyTarget {
 public:
  virtual ~CNotifyTarget() = default;
  // Queues the message for the target's thread and returns at once.
  virtual void postMessage(unsigned msg, WPARAM wParam, LPARAM lParam) = 0;
  // Delivers the message on the target's thread and waits for its answer.
  virtual LRESULT sendMessage(unsigned msg, WPARAM wParam, LPARAM lParam) = 0;
  // Drops queued messages msg carrying wParam, oldest first, up to the
  // first queued msg with another wParam; other messages stay. Returns how
  // many were dropped (0 for a target without a queue).
  virtual int removePosted(unsigned msg, WPARAM wParam) {
    (void)msg;
    (void)wParam;
    return 0;
  }
  // A worker's last message of a run must arrive when memory has run out,
  // or the thread that waits for it waits for ever. reserveFinalPost takes,
  // on the target's thread before the run starts, what one such post needs;
  // postFinal then posts without allocating. Without a reservation, and for
  // a target whose posts never allocate, postFinal is postMessage.
  // postFinal never throws: an exception that left a worker's thread would
  // end the program. A message that cannot be posted all the same is lost.
  virtual void reserveFinalPost() {}
  virtual void postFinal(unsigned msg, WPARAM wParam, LPARAM lParam) noexcept {
    try {
      postMessage(msg, wParam, lParam);
    } catch (...) {
    }
  }
};

// The posted messages and the handler of a target, guarded so that any
// thread may post while the target's thread handles them.
class CNotifyQueue {
 public:
  struct Message {
    unsigned msg;
    WPARAM wParam;
    LPARAM lParam;
  };
  using Handler = std::function<LRESULT(unsigned, WPARAM, LPARAM)>;

  explicit CNotifyQueue(Handler handler = {}) : m_handler(std::move(handler)) {}
  void setHandler(Handler handler);
  // Calls the handler on this thread, outside the lock; 0 without one.
  LRESULT handle(unsigned msg, WPARAM wParam, LPARAM lParam);

  void push(unsigned msg, WPARAM wParam, LPARAM lParam);
  // The rule of CNotifyTarget::removePosted.
  int removePosted(unsigned msg, WPARAM wParam);
  // The oldest message; false when none is queued.
  bool popFront(Message& m);
  std::deque<Message> takeAll();
  int size() const;

 private:
  mutable std::mutex m_mutex;
  Handler m_handler;
  std::deque<Message> m_posted;
};

// A target without a window: posted messages wait in a queue until
// dispatched; sent ones go straight to the handler on the calling thread.
class CQueueNotifyTarget : public CNotifyTarget {
 public:
  using Message = CNotifyQueue::Message;
  using Handler = CNotifyQueue::Handler;

  explicit CQueueNotifyTarget(Handler handler = {}) : m_queue(std::move(handler)) {}
  void setHandler(Handler handler) { m_queue.setHandler(std::move(handler)); }

  void postMessage(unsigned msg, WPARAM wParam, LPARAM lParam) override {
    m_queue.push(msg, wParam, lParam);
  }
  LRESULT sendMessage(unsigned msg, WPARAM wParam, LPARAM lParam) override {
    return m_queue.handle(msg, wParam, lParam);
  }
  int removePosted(unsigned msg, WPARAM wParam) override {
    return m_queue.removePosted(msg, wParam);
  }

  // Hands every queued message to the handler; returns how many.
  int dispatch();
  std::deque<Message> takePosted() { return m_queue.takeAll(); }

 private:
  CNotifyQueue m_queue;
};
