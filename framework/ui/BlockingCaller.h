#pragma once
#include <QObject>

#include <condition_variable>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>

// Runs functions on the thread of this object for callers on other threads,
// each caller waiting until its function has run, as a blocking queued call
// of Qt does. The hand-over goes through this object's own lock and
// condition, which ThreadSanitizer sees (Qt's semaphore it does not: Qt is
// not built with it), and Qt carries only a wake-up that it allocates
// itself: what the caller wrote before the call comes before the function,
// and what the function wrote (its reads of the caller's stack among them)
// before the caller goes on.
//
// Made on the thread that is to run the functions. Callers still waiting
// when it is destroyed go on without their function having run; a function
// may destroy it, and its caller then goes on too.
class CBlockingCaller : public QObject {
  Q_OBJECT
 public:
  explicit CBlockingCaller(QObject* parent = nullptr);
  ~CBlockingCaller() override;
  CBlockingCaller(const CBlockingCaller&) = delete;
  CBlockingCaller& operator=(const CBlockingCaller&) = delete;

  // Runs fn on this object's thread and returns when it has run, or
  // without it when the object is destroyed first; on that thread fn runs
  // at once. An exception of fn (memory running out) is thrown to the
  // caller, which would otherwise wait for ever.
  void call(const std::function<void()>& fn);

 private:
  // One function per call, oldest first; a call's wake-up may find another
  // call's function, or none.
  Q_INVOKABLE void runPending();

  struct Pending {
    const std::function<void()>* fn;
    bool done = false;
    // What the function threw, thrown again to its caller.
    std::exception_ptr failure{};
  };
  // Shared with the callers and the running functions: a function may
  // destroy this object, and its caller is let go only when it returns.
  struct State {
    std::mutex mutex;
    std::condition_variable changed;
    std::deque<Pending*> pending;
    // Taken off the queue and running; more than one when a function runs
    // an event loop of its own (a modal dialog) that takes the next. A
    // count: taking a call off the queue allocates nothing, so it cannot
    // lose the call between the two.
    int running = 0;
    int waiting = 0;
    bool closing = false;
  };
  std::shared_ptr<State> m_state = std::make_shared<State>();
};
