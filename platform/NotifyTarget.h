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
};

// A target without a window: posted messages wait in a queue until
// dispatched; sent ones go straight to the handler on the calling thread.
class CQueueNotifyTarget : public CNotifyTarget {
 public:
  struct Message {
    unsigned msg;
    WPARAM wParam;
    LPARAM lParam;
  };
  using Handler = std::function<LRESULT(unsigned, WPARAM, LPARAM)>;

  explicit CQueueNotifyTarget(Handler handler = {}) : m_handler(std::move(handler)) {}
  void setHandler(Handler handler);

  void postMessage(unsigned msg, WPARAM wParam, LPARAM lParam) override;
  LRESULT sendMessage(unsigned msg, WPARAM wParam, LPARAM lParam) override;
  int removePosted(unsigned msg, WPARAM wParam) override;

  // Hands every queued message to the handler; returns how many.
  int dispatch();
  std::deque<Message> takePosted();

 private:
  std::mutex m_mutex;
  Handler m_handler;
  std::deque<Message> m_posted;
};
