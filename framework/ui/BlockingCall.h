#pragma once
#include <QMetaObject>
#include <QObject>

#include <mutex>

// Runs fn on the thread of context and waits until it has run, as a
// blocking queued call does (the caller must be on another thread). Qt's
// call waits on a semaphore inside Qt, which is not built with
// ThreadSanitizer; the lock here orders the hand-over where the sanitizer
// sees it too: what the caller wrote before the call comes before fn (the
// caller's unlock before fn's lock), and what fn wrote, its reads of the
// caller's stack among them, comes before the caller goes on (fn's unlock
// before the caller's last lock). When Qt drops the call (context
// destroyed first), fn does not run and the caller goes on.
template <class Fn>
void blockingCallOn(QObject* context, Fn&& fn) {
  std::mutex handOver;
  { std::lock_guard lock(handOver); }
  QMetaObject::invokeMethod(
      context,
      [&] {
        std::lock_guard lock(handOver);
        fn();
      },
      Qt::BlockingQueuedConnection);
  std::lock_guard lock(handOver);
}
