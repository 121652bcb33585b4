#pragma once
#include "framework/ui/BlockingCaller.h"
#include "platform/NotifyTarget.h"

#include <QObject>

#include <atomic>

// The notify target of a window: posted messages reach the handler on the
// thread of this object (the user-interface thread) in posting order, each
// through a queued event; sent messages are handled there too, the sender
// waiting for the answer (directly when sent from that thread).
// Workers that post or send must have ended before the target is destroyed.
class QtNotifyTarget : public QObject, public CNotifyTarget {
  Q_OBJECT
 public:
  using Handler = CNotifyQueue::Handler;

  explicit QtNotifyTarget(Handler handler = {}, QObject* parent = nullptr);
  ~QtNotifyTarget() override;
  void setHandler(Handler handler);

  void postMessage(unsigned msg, WPARAM wParam, LPARAM lParam) override;
  LRESULT sendMessage(unsigned msg, WPARAM wParam, LPARAM lParam) override;
  int removePosted(unsigned msg, WPARAM wParam) override;
  // Keeps a few events made ahead (one for each reservation not yet used,
  // up to kFinalSlots): enough for the workers of one window.
  void reserveFinalPost() override;
  // Bypasses the queue with an event made ahead; it still arrives after
  // every message posted before it. Falls back to postMessage when none is
  // reserved, or when Qt cannot queue the event.
  void postFinal(unsigned msg, WPARAM wParam, LPARAM lParam) noexcept override;

  // Posted messages not handled yet.
  int pendingCount() const;

 protected:
  bool event(QEvent* e) override;

 private:
  CNotifyQueue m_queue;
  // Sent messages from other threads.
  CBlockingCaller m_caller;
  static constexpr int kFinalSlots = 4;
  std::atomic<QEvent*> m_finalEvents[kFinalSlots] = {};
};
