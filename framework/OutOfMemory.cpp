#include "framework/OutOfMemory.h"

#include "platform/MessageService.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>

#include <unistd.h>

const char* const kOutOfMemoryText =
    "Fehler: Für diese Aktion ist nicht genügend Arbeitsspeicher vorhanden. Sie wurde abgebrochen.\n\n"
    "Bitte schließen Sie andere Dokumente oder Programme und versuchen Sie es erneut.";
const char* const kOutOfMemoryPartlyChangedText =
    "Fehler: Für diese Aktion ist nicht genügend Arbeitsspeicher vorhanden. Sie wurde abgebrochen, nachdem "
    "sie das Dokument schon teilweise geändert hatte. Mit Strg+Z (Rückgängig) nehmen Sie diese Änderung "
    "zurück.\n\n"
    "Bitte schließen Sie andere Dokumente oder Programme und versuchen Sie es erneut.";

namespace {
std::atomic<CCommandWatch*> g_watch{nullptr};

// Built before memory runs out: the box passes them on without a copy.
const std::string g_unchangedText = kOutOfMemoryText;
const std::string g_partlyChangedText = kOutOfMemoryPartlyChangedText;

std::atomic<long> g_boxes{0};
std::atomic<int (*)() noexcept> g_loopLevel{nullptr};

// Freed just before the box is built, so that its windows find memory.
constexpr std::size_t kReserveBytes = std::size_t{4} << 20;
std::atomic<void*> g_reserve{nullptr};

thread_local int t_frames = 0;
// The event loop level the current command scope began in; -1: none.
thread_local int t_scopeLevel = -1;
thread_local bool t_inBox = false;
// A box that waits for the outermost frame to end.
thread_local const std::string* t_laterBox = nullptr;

int loopLevel() noexcept {
  int (*level)() noexcept = g_loopLevel.load();
  return level ? level() : 0;
}

void writeToStderr(const std::string& text) noexcept {
  // write(2), not stdio: nothing here may allocate.
  const char* p = text.data();
  std::size_t left = text.size();
  while (left > 0) {
    const ssize_t n = ::write(2, p, left);
    if (n <= 0) break;
    p += n;
    left -= static_cast<std::size_t>(n);
  }
  (void)!::write(2, "\n", 1);
}

void showBox(const std::string& text) noexcept {
  ++g_boxes;
  // A failure while this thread's box is up (an event of the box's own
  // loop) gets no box in the box.
  if (t_inBox) {
    writeToStderr(text);
    return;
  }
  t_inBox = true;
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

void showOutOfMemory() noexcept { showBox(g_unchangedText); }

long outOfMemoryBoxesShown() noexcept { return g_boxes.load(); }

void takeOutOfMemoryReserve() noexcept {
  if (g_reserve.load()) return;
  void* block = std::malloc(kReserveBytes);
  if (!block) return;
  // Touched, so that it is memory and not only address space.
  std::memset(block, 0, kReserveBytes);
  void* none = nullptr;
  if (!g_reserve.compare_exchange_strong(none, block)) std::free(block);
}

void setCommandWatch(CCommandWatch* watch) noexcept { g_watch = watch; }
CCommandWatch* commandWatch() noexcept { return g_watch.load(); }

CGuardFrame::CGuardFrame(Kind kind, bool watch) noexcept : m_watch(watch), m_previousScopeLevel(t_scopeLevel) {
  bool begins = t_frames == 0;
  if (begins || kind == command) {
    const int level = loopLevel();
    begins = begins || level > t_scopeLevel;
    if (begins) t_scopeLevel = level;
  }
  ++t_frames;
  if (begins && m_watch && kind != continuation)
    if (CCommandWatch* w = commandWatch()) w->commandBegins();
}

CGuardFrame::~CGuardFrame() {
  --t_frames;
  t_scopeLevel = m_previousScopeLevel;
  if (t_frames == 0 && t_laterBox) showBox(*std::exchange(t_laterBox, nullptr));
}

void CGuardFrame::ranOutOfMemory(bool laterBox) noexcept {
  if (t_inBox) {
    showBox(g_unchangedText);
    return;
  }
  CCommandWatch* w = m_watch ? commandWatch() : nullptr;
  const bool changed = w && w->commandFailed();
  const std::string& text = changed ? g_partlyChangedText : g_unchangedText;
  if (laterBox && t_frames > 1) {
    if (!t_laterBox || changed) t_laterBox = &text;
    return;
  }
  showBox(text);
}

void CGuardFrame::setLoopLevelSource(int (*level)() noexcept) noexcept { g_loopLevel = level; }

bool isOutOfMemory(const std::exception_ptr& e) noexcept {
  if (!e) return false;
  try {
    std::rethrow_exception(e);
  } catch (const std::bad_alloc&) {
    return true;
  } catch (const std::length_error&) {
    return true;
  } catch (...) {
  }
  return false;
}

void CWorkerFailure::keep(std::exception_ptr e) noexcept {
  std::lock_guard<std::mutex> lock(m_lock);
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
  if (e) std::rethrow_exception(e);
}

void CWorkerFailure::clear() noexcept {
  std::lock_guard<std::mutex> lock(m_lock);
  m_first = nullptr;
  m_failed = false;
}
