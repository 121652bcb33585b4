/*
 * Turns a failure caught in an event or a command into an error box. A guard frame registers
 * itself on its thread and, where a command scope starts, notifies the command watch. A caught
 * failure asks the watch for the outcome, picks a prebuilt text by cause and outcome, and shows it
 * at once or leaves it for the end of the outermost frame. Frame, scope and waiting-box state is
 * per thread; the watch, box count, loop level source and memory reserve are atomics shared by all
 * threads. A separate holder carries a worker's first exception to the joining thread.
 */
#include "framework/OutOfMemory.h"

#include "platform/MessageService.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <system_error>
#include <utility>

#include <unistd.h>

// The header's extern declarations give these constants external linkage; a const at namespace
// scope would otherwise be local to this file. They are constant-initialized, so they are ready
// when g_boxTexts copies them.
const char* const kOutOfMemoryText =
    "Fehler: Für diese Aktion ist nicht genügend Arbeitsspeicher vorhanden. Sie wurde abgebrochen.\n\n"
    "Bitte schließen Sie andere Dokumente oder Programme und versuchen Sie es erneut.";
const char* const kOutOfMemoryPartlyChangedText =
    "Fehler: Für diese Aktion ist nicht genügend Arbeitsspeicher vorhanden. Sie wurde abgebrochen, nachdem "
    "sie das Dokument schon teilweise geändert hatte. Mit Strg+Z (Rückgängig) nehmen Sie diese Änderung "
    "zurück.\n\n"
    "Bitte schließen Sie andere Dokumente oder Programme und versuchen Sie es erneut.";
const char* const kOutOfMemoryChangedForGoodText =
    "Fehler: Für diese Aktion ist nicht genügend Arbeitsspeicher vorhanden. Sie wurde abgebrochen, nachdem "
    "sie das Dokument schon teilweise geändert hatte. Diese Änderung kann nicht rückgängig gemacht "
    "werden.\n\n"
    "Bitte schließen Sie andere Dokumente oder Programme und versuchen Sie es erneut.";

namespace {
std::atomic<CCommandWatch*> g_watch{nullptr};

// The box texts below are joined from a cause, an outcome and optional advice, so the leading
// space or line breaks of the later parts are needed.
constexpr const char* kBoxNoThreadCause =
    "Fehler: Für diese Aktion konnte das System keinen weiteren Thread starten (Systemressourcen erschöpft).";
constexpr const char* kBoxSizeCause =
    "Fehler: Bei dieser Aktion ist ein interner Fehler aufgetreten (eine Größe außerhalb des zulässigen "
    "Bereichs).";
constexpr const char* kBoxCancelled = " Sie wurde abgebrochen.";
constexpr const char* kBoxPartlyChanged =
    " Sie wurde abgebrochen, nachdem sie das Dokument schon teilweise geändert hatte. Mit Strg+Z "
    "(Rückgängig) nehmen Sie diese Änderung zurück.";
constexpr const char* kBoxChangedForGood =
    " Sie wurde abgebrochen, nachdem sie das Dokument schon teilweise geändert hatte. Diese Änderung kann "
    "nicht rückgängig gemacht werden.";
constexpr const char* kBoxResourceAdvice =
    "\n\nBitte schließen Sie andere Dokumente oder Programme und versuchen Sie es erneut.";

// Built before anything runs out: the box passes them on without a copy.
// By cause (memory, thread, size) and outcome.
const std::string g_boxTexts[3][3] = {
    {kOutOfMemoryText, kOutOfMemoryPartlyChangedText, kOutOfMemoryChangedForGoodText},
    {std::string(kBoxNoThreadCause) + kBoxCancelled + kBoxResourceAdvice,
     std::string(kBoxNoThreadCause) + kBoxPartlyChanged + kBoxResourceAdvice,
     std::string(kBoxNoThreadCause) + kBoxChangedForGood + kBoxResourceAdvice},
    // Trying again meets the same fault: no advice.
    {std::string(kBoxSizeCause) + kBoxCancelled, std::string(kBoxSizeCause) + kBoxPartlyChanged,
     std::string(kBoxSizeCause) + kBoxChangedForGood},
};

// Only grows; callers compare two readings to learn whether a box came in between.
std::atomic<long> g_boxes{0};
std::atomic<int (*)() noexcept> g_loopLevel{nullptr};

// Freed just before the box is built, so that its windows find memory.
constexpr std::size_t kReserveBytes = std::size_t{4} << 20;
// Null while a box is being shown, or when the block could not be allocated.
std::atomic<void*> g_reserve{nullptr};

thread_local int t_frames = 0;
// Head of a list of the thread's open frames, linked through m_outer; the frames themselves own
// nothing here.
thread_local CGuardFrame* t_innermost = nullptr;
// The event loop level the current command scope began in; -1: none.
thread_local int t_scopeLevel = -1;
thread_local bool t_inBox = false;
// A box that waits for the outermost frame to end.
thread_local const std::string* t_laterBox = nullptr;
// Meaningful only while t_laterBox is set, so it is not reset when that box is shown.
thread_local bool t_laterBoxTellsChange = false;

int loopLevel() noexcept {
  int (*level)() noexcept = g_loopLevel.load();
  return level ? level() : 0;
}

// write(2), not stdio: nothing here may allocate.
void writeBytesToStderr(const char* p, std::size_t left) noexcept {
  while (left > 0) {
    const ssize_t n = ::write(2, p, left);
    if (n <= 0) break;
    // write may take only part of the bytes, so the loop goes on with the rest.
    p += n;
    left -= static_cast<std::size_t>(n);
  }
}

void writeToStderr(const std::string& text) noexcept {
  writeBytesToStderr(text.data(), text.size());
  writeBytesToStderr("\n", 1);
}

void showBox(const std::string& text) noexcept {
  // Counted before the nesting check, so a text that only reaches stderr counts as well.
  ++g_boxes;
  // A failure while this thread's box is up (an event of the box's own
  // loop) gets no box in the box.
  if (t_inBox) {
    writeToStderr(text);
    return;
  }
  t_inBox = true;
  // The exchange gives the block to a single thread even if two show boxes at once, so it is freed
  // once.
  std::free(g_reserve.exchange(nullptr));
  try {
    AfxMessageBox(text, MB_OK | MB_ICONERROR);
  } catch (...) {
    writeToStderr(text);
  }
  t_inBox = false;
  takeOutOfMemoryReserve();
}
}  // namespace

void showOutOfMemory() noexcept { showBox(g_boxTexts[0][0]); }

long outOfMemoryBoxesShown() noexcept { return g_boxes.load(); }

void takeOutOfMemoryReserve() noexcept {
  if (g_reserve.load()) return;
  void* block = std::malloc(kReserveBytes);
  if (!block) return;
  // Touched, so that it is memory and not only address space.
  std::memset(block, 0, kReserveBytes);
  void* none = nullptr;
  // Two threads can both have found the slot empty; the first to store its block wins and the
  // other frees its own.
  if (!g_reserve.compare_exchange_strong(none, block)) std::free(block);
}

void setCommandWatch(CCommandWatch* watch) noexcept { g_watch = watch; }
CCommandWatch* commandWatch() noexcept { return g_watch.load(); }

const std::string& failureBoxText(FailureCause cause, CommandOutcome outcome) noexcept {
  // Row 0 serves memory and also none. The column is the outcome's enum value, so the order of
  // CommandOutcome must match the columns of g_boxTexts.
  const int row = cause == FailureCause::thread ? 1 : cause == FailureCause::size ? 2 : 0;
  return g_boxTexts[row][static_cast<int>(outcome)];
}

CGuardFrame::CGuardFrame(Kind kind, bool watch) noexcept
    : m_watch(watch), m_previousScopeLevel(t_scopeLevel), m_outer(t_innermost) {
  bool begins = t_frames == 0;
  if (begins || kind == command) {
    const int level = loopLevel();
    // Example: an outermost event at level 1 raises the scope level from -1 to 1. A command run
    // from a dialog's loop at level 2 begins a new scope (2 > 1), while a further command nested
    // in it at level 2 does not.
    begins = begins || level > t_scopeLevel;
    if (begins) t_scopeLevel = level;
  }
  ++t_frames;
  t_innermost = this;
  // An outermost continuation still records its loop level above, but the watch is not told of a
  // new scope.
  if (begins && m_watch && kind != continuation)
    if (CCommandWatch* w = commandWatch()) w->commandBegins();
}

CGuardFrame::~CGuardFrame() {
  --t_frames;
  t_innermost = m_outer;
  t_scopeLevel = m_previousScopeLevel;
  // The count is already 0 here, so events of the box's own loop open outermost frames of their
  // own. The pointer is cleared before the box shows; otherwise the end of such a frame would show
  // the same text again.
  if (t_frames == 0 && t_laterBox) showBox(*std::exchange(t_laterBox, nullptr));
}

bool CGuardFrame::anyOpen() noexcept { return t_frames > 0; }

namespace {
// The watch (when asked) and the box of one failure.
void tellCaughtFailure(FailureCause cause, bool watch, bool laterBox) noexcept {
  if (cause == FailureCause::none) cause = FailureCause::memory;
  // The watch is not asked while a box is up; showBox then writes the text to stderr.
  if (t_inBox) {
    showBox(failureBoxText(cause, CommandOutcome::unchanged));
    return;
  }
  CCommandWatch* w = watch ? commandWatch() : nullptr;
  const CommandOutcome outcome = w ? w->commandFailed() : CommandOutcome::unchanged;
  const std::string& text = failureBoxText(cause, outcome);
  // With a single frame open, the box is shown at once even if laterBox is set.
  if (laterBox && t_frames > 1) {
    // The box that tells of a change wins over one that tells of none.
    const bool tellsChange = outcome != CommandOutcome::unchanged;
    if (!t_laterBox || (tellsChange && !t_laterBoxTellsChange)) {
      // Storing the address is enough, as the texts live in g_boxTexts until the program ends.
      t_laterBox = &text;
      t_laterBoxTellsChange = tellsChange;
    }
    return;
  }
  showBox(text);
}
}  // namespace

void CGuardFrame::caught(FailureCause cause, bool laterBox) noexcept { tellCaughtFailure(cause, m_watch, laterBox); }

void reportCaughtFailure(FailureCause cause) noexcept {
  const CGuardFrame* frame = t_innermost;
  tellCaughtFailure(cause, frame && frame->m_watch, false);
}

void CGuardFrame::setLoopLevelSource(int (*level)() noexcept) noexcept { g_loopLevel = level; }

FailureCause failureCauseOf(const std::exception& e) noexcept {
  // Must come before the bad_alloc test: bad_array_new_length derives from bad_alloc and would be
  // taken for a memory failure.
  if (dynamic_cast<const std::bad_array_new_length*>(&e) || dynamic_cast<const std::length_error*>(&e))
    return FailureCause::size;
  if (dynamic_cast<const std::bad_alloc*>(&e)) return FailureCause::memory;
  if (const auto* system = dynamic_cast<const std::system_error*>(&e)) {
    // Compared as conditions: a code of the system's category matches by
    // its errno value.
    if (system->code() == std::errc::resource_unavailable_try_again) return FailureCause::thread;
    if (system->code() == std::errc::not_enough_memory) return FailureCause::memory;
  }
  return FailureCause::none;
}

FailureCause failureCauseOf(const std::exception_ptr& e) noexcept {
  if (!e) return FailureCause::none;
  try {
    // Rethrowing is the way to reach the object behind an exception_ptr; anything not derived from
    // std::exception ends as none.
    std::rethrow_exception(e);
  } catch (const std::exception& ex) {
    return failureCauseOf(ex);
  } catch (...) {
  }
  return FailureCause::none;
}

FailureCause causeToTell(const std::exception& e) noexcept {
  const FailureCause cause = failureCauseOf(e);
  if (cause == FailureCause::size) {
    constexpr const char* kPrefix = "Interner Fehler (Größe): ";
    writeBytesToStderr(kPrefix, std::strlen(kPrefix));
    writeBytesToStderr(e.what(), std::strlen(e.what()));
    writeBytesToStderr("\n", 1);
  }
  return cause;
}

bool isOutOfMemory(const std::exception_ptr& e) noexcept { return failureCauseOf(e) != FailureCause::none; }

void CWorkerFailure::keep(std::exception_ptr e) noexcept {
  std::lock_guard<std::mutex> lock(m_lock);
  // Later exceptions are dropped, yet each call sets the flag, which failed() reads without the
  // lock.
  if (!m_first) m_first = std::move(e);
  m_failed = true;
}

void CWorkerFailure::rethrow() {
  std::exception_ptr e;
  {
    std::lock_guard<std::mutex> lock(m_lock);
    e = std::move(m_first);
    m_failed = false;
  }
  // Thrown after the lock is released; with nothing kept, the call simply returns.
  if (e) std::rethrow_exception(e);
}

void CWorkerFailure::clear() noexcept {
  std::lock_guard<std::mutex> lock(m_lock);
  m_first = nullptr;
  m_failed = false;
}
