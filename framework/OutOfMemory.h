#pragma once
#include <atomic>
#include <exception>
#include <mutex>
#include <new>
#include <stdexcept>

// Running out of memory in a command: the command ends, what it changed
// stays consistent (each command sees to that at its allocations), and the
// user reads why; the program goes on.

// The text of the box.
extern const char* const kOutOfMemoryText;
// The text of the box when the command had changed a document before it
// stopped (CCommandWatch::commandFailed).
extern const char* const kOutOfMemoryChangedText;

// Shows kOutOfMemoryText, or kOutOfMemoryChangedText, in an error box.
void showOutOfMemory(bool changed = false);

// What the guard asks of the open documents around a command of the user,
// set once by the program (and by tests that want it): before the outermost
// guarded event or command begins, and after one that ran out of memory.
// commandFailed marks what the command had changed (modified, views told, its
// recorded step able to take it back) and says whether it changed anything.
// Both run with memory short and must not throw.
class CCommandWatch {
 public:
  virtual ~CCommandWatch() = default;
  virtual void commandBegins() noexcept = 0;
  virtual bool commandFailed() noexcept = 0;
};
// Sets the watch (nullptr: none); the caller keeps it alive while it is set.
void setCommandWatch(CCommandWatch* watch) noexcept;
CCommandWatch* commandWatch() noexcept;

// Whether e is memory running out: std::bad_alloc, or std::length_error
// from a size no container can hold.
bool isOutOfMemory(const std::exception_ptr& e) noexcept;

namespace oomdetail {
// Guarded commands running on this thread: only the outermost one is watched.
inline thread_local int guardDepth = 0;
struct GuardDepth {
  GuardDepth() { ++guardDepth; }
  ~GuardDepth() { --guardDepth; }
  GuardDepth(const GuardDepth&) = delete;
  GuardDepth& operator=(const GuardDepth&) = delete;
};
}  // namespace oomdetail

// Runs a command of the user. Memory running out ends it with the box
// instead of ending the program; true when it ran through. Other
// exceptions pass. For the places where a command comes from Qt (a menu
// entry, a key, a button): nothing may leave them into Qt's event loop.
// The command watch that is set sees the outermost one.
template <class Command>
bool runCommandGuarded(Command&& command) {
  CCommandWatch* const watch = oomdetail::guardDepth == 0 ? commandWatch() : nullptr;
  if (watch) watch->commandBegins();
  {
    oomdetail::GuardDepth depth;
    try {
      command();
      return true;
    } catch (const std::bad_alloc&) {
    } catch (const std::length_error&) {
    }
  }
  showOutOfMemory(watch && watch->commandFailed());
  return false;
}

// The first exception that ended a work item on one of a pool's threads,
// handed to the thread that joins them: an exception that leaves a thread's
// function ends the program.
//
//   CWorkerFailure failure;
//   ... each thread: if (!failure.run([&] { work(); })) stop = true;
//   ... join all, then: failure.rethrow();
class CWorkerFailure {
 public:
  // Runs f; an exception it throws is kept (the first of all threads) and
  // false returned.
  template <class F>
  bool run(F&& f) noexcept {
    try {
      f();
      return true;
    } catch (...) {
      keep(std::current_exception());
      return false;
    }
  }
  bool failed() const noexcept { return m_failed.load(); }
  // After the threads have been joined: throws the kept exception, if any,
  // and forgets it.
  void rethrow();
  // Forgets a kept exception.
  void clear() noexcept;

 private:
  void keep(std::exception_ptr e) noexcept;

  std::mutex m_lock;
  std::exception_ptr m_first;
  std::atomic<bool> m_failed{false};
};
