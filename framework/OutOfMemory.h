#pragma once
#include <atomic>
#include <exception>
#include <mutex>
#include <new>
#include <stdexcept>
#include <string>

// Running out of memory in a command: the command ends, what it changed
// stays consistent (each command sees to that at its allocations), and the
// user reads why; the program goes on. A thread that the system cannot start
// (its stack is memory too) is met the same way.

// What a failure caught by the guard was.
enum class FailureCause {
  none,
  // std::bad_alloc, or a std::system_error ENOMEM.
  memory,
  // A std::system_error EAGAIN: std::thread, or a start of ours, found no
  // room for one more thread.
  thread,
  // std::length_error or std::bad_array_new_length: a size no container
  // can hold, which in a command is a fault of the program rather than a
  // lack of memory (a file's or a user's size is checked where it is read).
  size,
};
// The cause of e; none for every other exception, which the guard passes on.
FailureCause failureCauseOf(const std::exception& e) noexcept;
FailureCause failureCauseOf(const std::exception_ptr& e) noexcept;
// failureCauseOf for a guard that tells it: a size fault's own words (what())
// also go to stderr, for whoever reports the fault.
FailureCause causeToTell(const std::exception& e) noexcept;
// Whether e is a failure the guard meets (failureCauseOf is not none).
bool isOutOfMemory(const std::exception_ptr& e) noexcept;

// What a command that failed half-way had done, as the watch tells it.
enum class CommandOutcome {
  unchanged,
  // Changed, and the newest undo step of each changed document is the
  // command's own, so that Strg+Z takes back exactly its change.
  undoable,
  // Changed, and no step takes exactly that back: the step could not be
  // stored, or a change that cannot be undone came with it.
  changedForGood,
};

// The texts of the box, built before anything can run out. The memory box's:
// the command changed nothing, it changed the project partly and Strg+Z
// takes that back, or it changed it for good.
extern const char* const kOutOfMemoryText;
extern const char* const kOutOfMemoryPartlyChangedText;
extern const char* const kOutOfMemoryChangedForGoodText;
// Every box of the guard, by cause (not none) and outcome.
const std::string& failureBoxText(FailureCause cause, CommandOutcome outcome) noexcept;

// Shows kOutOfMemoryText in an error box. Needs no memory beyond what the
// program already holds; a box that cannot be built writes the text to
// stderr. Never throws.
void showOutOfMemory() noexcept;
// How many boxes the guard has shown (memory, thread or size): a caller that
// would report its own cancellation after a piece of work stays silent when
// such a box came in between (one box per failure).
long outOfMemoryBoxesShown() noexcept;
// The guard's boxes of a stretch of work, from its making on.
class COutOfMemoryBoxes {
 public:
  bool shown() const noexcept { return outOfMemoryBoxesShown() != m_before; }

 private:
  long m_before = outOfMemoryBoxesShown();
};

// What the guard asks of the open documents around a command of the user,
// set once by the program (and by tests that want it): before the outermost
// guarded event or command begins, and after one that failed.
// commandFailed marks what the command had changed (modified, views told)
// and says what it had done. Both run with memory short and must not
// throw. commandBegins runs before every outermost event of the
// user-interface thread (a paint, a mouse move, a timer too), so it must be
// cheap.
class CCommandWatch {
 public:
  virtual ~CCommandWatch() = default;
  virtual void commandBegins() noexcept = 0;
  virtual CommandOutcome commandFailed() noexcept = 0;
};
// Sets the watch (nullptr: none); the caller keeps it alive while it is set.
void setCommandWatch(CCommandWatch* watch) noexcept;
CCommandWatch* commandWatch() noexcept;

// One frame of the guard that every event of the application passes (its
// notify) and every command of the user (runCommandGuarded). Frames nest per
// thread; the innermost one catches, so a failure shows one box.
//
// A command scope, which the watch brackets, begins:
//  - with the outermost frame: an event that no other event or command of
//    the thread encloses (a key, a click, a paint, a timer, a posted
//    message; a command called outside any event, as the files named on the
//    command line are), unless it continues the scope before it (a drag's,
//    which the application tells);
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
  // continuation: an outermost event that belongs to the scope before it
  // rather than beginning one: everything between a drag's press, which
  // recorded the step, and its release.
  enum Kind { event, command, continuation };
  // watch: whether the command watch is asked; false on threads other than
  // the user interface's, which run no commands of the user.
  explicit CGuardFrame(Kind kind, bool watch = true) noexcept;
  ~CGuardFrame();
  CGuardFrame(const CGuardFrame&) = delete;
  CGuardFrame& operator=(const CGuardFrame&) = delete;
  // After a failure of this cause in this frame: the watch, then the box
  // (failureBoxText). Never throws; a failure while a box of this thread is
  // up writes to stderr only. laterBox: the box waits for the outermost
  // frame to end (a paint, whose widget cannot show a modal box's loop
  // halfway through painting); several such failures in one outermost event
  // get one box.
  void caught(FailureCause cause, bool laterBox = false) noexcept;
  void ranOutOfMemory(bool laterBox = false) noexcept { caught(FailureCause::memory, laterBox); }

  // Whether a frame of the calling thread is open: a new one would be
  // nested.
  static bool anyOpen() noexcept;
  // The depth of event loops of the calling thread (QThread::loopLevel);
  // the application sets it, without one every frame is at level 0.
  static void setLoopLevelSource(int (*level)() noexcept) noexcept;

 private:
  friend void reportCaughtFailure(FailureCause cause) noexcept;
  bool m_watch;
  int m_previousScopeLevel;
  CGuardFrame* m_outer;
};

// A failure that was caught elsewhere and handed back to this thread (a
// background worker's), told as the innermost frame would tell its own: the
// watch, then one box. Outside any frame the box without the watch.
void reportCaughtFailure(FailureCause cause) noexcept;

// Takes an emergency reserve of memory that the box frees just before it is
// built and takes again after (the application takes it at start). Harmless
// when it cannot be taken.
void takeOutOfMemoryReserve() noexcept;

// Runs a command of the user. Memory or a thread running out (any cause of
// failureCauseOf) ends it with the box instead of ending the program; true
// when it ran through. Other exceptions pass. The application's notify
// guards every event the same way; this is for commands called outside an
// event and for the places that go on after a failed command.
template <class Command>
bool runCommandGuarded(Command&& command) {
  CGuardFrame frame(CGuardFrame::command);
  FailureCause cause = FailureCause::none;
  try {
    command();
    return true;
  } catch (const std::exception& e) {
    cause = causeToTell(e);
    if (cause == FailureCause::none) throw;
  }
  frame.caught(cause);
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
