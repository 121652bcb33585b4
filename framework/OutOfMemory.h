#pragma once
#include <atomic>
#include <exception>
#include <mutex>
#include <new>
#include <stdexcept>

// Running out of memory in a command: the command ends, what it changed
// stays consistent (each command sees to that at its allocations), and the
// user reads why; the program goes on.

// The texts of the box: the command changed nothing, or it had changed the
// project partly (the watch said so) and Strg+Z takes that back.
extern const char* const kOutOfMemoryText;
extern const char* const kOutOfMemoryPartlyChangedText;

// Shows kOutOfMemoryText in an error box. Needs no memory beyond what the
// program already holds; a box that cannot be built writes the text to
// stderr. Never throws.
void showOutOfMemory() noexcept;
// How many memory boxes have been shown: a caller that would report its own
// cancellation after a piece of work stays silent when a memory box came in
// between (one box per failure).
long outOfMemoryBoxesShown() noexcept;
// The memory boxes of a stretch of work, from its making on.
class COutOfMemoryBoxes {
 public:
  bool shown() const noexcept { return outOfMemoryBoxesShown() != m_before; }

 private:
  long m_before = outOfMemoryBoxesShown();
};

// What the guard asks of the open documents around a command of the user,
// set once by the program (and by tests that want it): before the outermost
// guarded event or command begins, and after one that ran out of memory.
// commandFailed marks what the command had changed (modified, views told, its
// recorded step able to take it back) and says whether it changed anything.
// Both run with memory short and must not throw. commandBegins runs before
// every outermost event of the user-interface thread (a paint, a mouse move,
// a timer too), so it must be cheap.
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

// One frame of the guard that every event of the application passes (its
// notify) and every command of the user (runCommandGuarded). Frames nest per
// thread; the innermost one catches, so a failure shows one box.
//
// A command scope, which the watch brackets, begins:
//  - with the outermost frame: an event that no other event or command of
//    the thread encloses (a key, a click, a paint, a timer, a posted
//    message; a command called outside any event, as the files named on the
//    command line are);
//  - with a command (not a plain event) run from an event loop deeper than
//    the one its scope began in: a modal dialog's or a popup menu's own
//    exec() loop. That command is what the user chose there, so the box
//    after its failure speaks of its own changes. The events of such a loop
//    that run no command (a click on a dialog's button, a key in a field)
//    stay inside the scope of the command that opened the dialog, whose
//    changes they may extend.
// A failure caught in a nested frame asks the watch about the scope as it
// stands; the enclosing command goes on (a dialog stays open).
class CGuardFrame {
 public:
  // continuation: an event that belongs to the scope before it rather than
  // beginning one, when it is the outermost: the moves and the release of a
  // drag, whose press recorded the step, and the paints and layouts between
  // them, which change no document.
  enum Kind { event, command, continuation };
  // watch: whether the command watch is asked; false on threads other than
  // the user interface's, which run no commands of the user.
  explicit CGuardFrame(Kind kind, bool watch = true) noexcept;
  ~CGuardFrame();
  CGuardFrame(const CGuardFrame&) = delete;
  CGuardFrame& operator=(const CGuardFrame&) = delete;
  // After memory ran out in this frame: the watch, then the box (kOutOfMemoryText
  // or kOutOfMemoryPartlyChangedText). Never throws; a failure while a box
  // of this thread is up writes to stderr only. laterBox: the box waits for
  // the outermost frame to end (a paint, whose widget cannot show a modal
  // box's loop halfway through painting); several such failures in one
  // outermost event get one box.
  void ranOutOfMemory(bool laterBox = false) noexcept;

  // The depth of event loops of the calling thread (QThread::loopLevel);
  // the application sets it, without one every frame is at level 0.
  static void setLoopLevelSource(int (*level)() noexcept) noexcept;

 private:
  bool m_watch;
  int m_previousScopeLevel;
};

// Takes an emergency reserve of memory that the box frees just before it is
// built and takes again after (the application takes it at start). Harmless
// when it cannot be taken.
void takeOutOfMemoryReserve() noexcept;

// Runs a command of the user. Memory running out ends it with the box
// instead of ending the program; true when it ran through. Other
// exceptions pass. The application's notify guards every event the same
// way; this is for commands called outside an event and for the places
// that go on after a failed command.
template <class Command>
bool runCommandGuarded(Command&& command) {
  CGuardFrame frame(CGuardFrame::command);
  try {
    command();
    return true;
  } catch (const std::bad_alloc&) {
  } catch (const std::length_error&) {
  }
  frame.ranOutOfMemory();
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
