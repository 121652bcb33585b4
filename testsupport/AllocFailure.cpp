#include "testsupport/AllocFailure.h"

#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <new>

#include <cstdint>
#include <cstring>

#include <dlfcn.h>

namespace {
// Per thread: -1 when disarmed, else the index of the allocation to fail.
thread_local long t_failIndex = -1;
thread_local long t_count = 0;
thread_local bool t_fired = false;

// Every thread: 0 when disarmed, else the smallest size that fails.
std::atomic<std::size_t> g_failFromSize{0};
std::atomic<long> g_sizeFailures{0};

// Whether an allocation that Qt's libraries make themselves neither counts
// nor fails (failAt only).
thread_local bool t_outsideQtOnly = false;

// Whether the code at caller lies in a library whose file name contains one
// of names; the verdict is kept per code page (direct-mapped), since dladdr
// is slow and an allocation must not allocate.
template <std::size_t kSlots, std::size_t kNames>
bool inLibrary(const void* caller, const char* const (&names)[kNames]) {
  // 0 unknown, 1 not in them, 2 in them.
  thread_local std::uintptr_t pages[kSlots];
  thread_local unsigned char verdicts[kSlots];
  const std::uintptr_t page = reinterpret_cast<std::uintptr_t>(caller) >> 12;
  const std::size_t slot = page % kSlots;
  if (verdicts[slot] != 0 && pages[slot] == page) return verdicts[slot] == 2;
  bool in = false;
  Dl_info info{};
  if (dladdr(caller, &info) != 0 && info.dli_fname)
    for (const char* name : names)
      if (std::strstr(info.dli_fname, name)) in = true;
  pages[slot] = page;
  verdicts[slot] = in ? 2 : 1;
  return in;
}

bool calledFromQt(const void* caller) {
  static constexpr const char* kQt[] = {"libQt6"};
  return inLibrary<1024>(caller, kQt);
}

bool shouldFail(std::size_t n, const void* caller) {
  const std::size_t limit = g_failFromSize.load(std::memory_order_relaxed);
  if (limit != 0 && n >= limit) {
    g_sizeFailures.fetch_add(1, std::memory_order_relaxed);
    return true;
  }
  if (t_failIndex < 0) return false;
  if (t_outsideQtOnly && calledFromQt(caller)) return false;
  if (t_count++ != t_failIndex) return false;
  t_fired = true;
  return true;
}

#if defined(__SANITIZE_THREAD__)
// The thread sanitizer's suppressions (scripts/tsan-suppressions.txt) ignore
// the malloc and free that an uninstrumented library calls, by the caller.
// Through these operators the caller is this file, so an object that a Qt
// thread frees after Qt's main thread made it (ordered inside Qt, out of
// the sanitizer's sight) would read as a race: the calls of the same
// libraries are ignored here.
extern "C" void AnnotateIgnoreWritesBegin(const char* file, int line);
extern "C" void AnnotateIgnoreWritesEnd(const char* file, int line);

bool fromIgnoredLibrary(const void* caller) {
  static constexpr const char* kLibraries[] = {"libQt6Core.so",  "libQt6Gui.so",     "libQt6Widgets.so",
                                               "libQt6XcbQpa.so", "libxcb.so",        "libglib-2.0.so",
                                               "libinstpatch-1.0.so", "libgomp.so"};
  return inLibrary<4096>(caller, kLibraries);
}

class IgnoredBy {
 public:
  explicit IgnoredBy(const void* caller) : m_on(fromIgnoredLibrary(caller)) {
    if (m_on) AnnotateIgnoreWritesBegin(__FILE__, __LINE__);
  }
  ~IgnoredBy() {
    if (m_on) AnnotateIgnoreWritesEnd(__FILE__, __LINE__);
  }
  IgnoredBy(const IgnoredBy&) = delete;
  IgnoredBy& operator=(const IgnoredBy&) = delete;

 private:
  bool m_on;
};
#define QS_TSAN_JUDGES_BY_CALLER IgnoredBy ignoredBy(__builtin_return_address(0))
#else
#define QS_TSAN_JUDGES_BY_CALLER
#endif

void* allocate(std::size_t n, std::size_t align, bool nothrow, const void* caller) {
  if (n == 0) n = 1;
  void* p = nullptr;
  if (!shouldFail(n, caller)) {
    if (align <= alignof(std::max_align_t)) {
      p = std::malloc(n);
    } else if (posix_memalign(&p, align, n) != 0) {
      p = nullptr;
    }
  }
  if (!p && !nothrow) throw std::bad_alloc();
  return p;
}
}  // namespace

// Each operator judges its caller by its own return address: the compiler
// must not fold the identical ones into one that calls the other (under the
// thread sanitizer such a call is no tail call, and Qt's allocation through
// new[] would then read as ours).
#if defined(__GNUC__) && !defined(__clang__)
#define QS_OWN_CALLER __attribute__((no_icf))
#else
#define QS_OWN_CALLER
#endif

namespace allocfail {
void failAt(long index) {
  t_failIndex = index;
  t_count = 0;
  t_fired = false;
}
void disarm() { t_failIndex = -1; }
bool fired() { return t_fired; }
long counted() { return t_count; }
void outsideQtOnly(bool on) { t_outsideQtOnly = on; }
void failFromSize(std::size_t bytes) {
  g_sizeFailures.store(0);
  g_failFromSize.store(bytes);
}
long sizeFailures() { return g_sizeFailures.load(); }
}  // namespace allocfail

QS_OWN_CALLER void* operator new(std::size_t n) {
  QS_TSAN_JUDGES_BY_CALLER;
  return allocate(n, 0, false, __builtin_return_address(0));
}
QS_OWN_CALLER void* operator new[](std::size_t n) {
  QS_TSAN_JUDGES_BY_CALLER;
  return allocate(n, 0, false, __builtin_return_address(0));
}
QS_OWN_CALLER void* operator new(std::size_t n, const std::nothrow_t&) noexcept {
  QS_TSAN_JUDGES_BY_CALLER;
  return allocate(n, 0, true, __builtin_return_address(0));
}
QS_OWN_CALLER void* operator new[](std::size_t n, const std::nothrow_t&) noexcept {
  QS_TSAN_JUDGES_BY_CALLER;
  return allocate(n, 0, true, __builtin_return_address(0));
}
QS_OWN_CALLER void* operator new(std::size_t n, std::align_val_t a) {
  QS_TSAN_JUDGES_BY_CALLER;
  return allocate(n, static_cast<std::size_t>(a), false, __builtin_return_address(0));
}
QS_OWN_CALLER void* operator new[](std::size_t n, std::align_val_t a) {
  QS_TSAN_JUDGES_BY_CALLER;
  return allocate(n, static_cast<std::size_t>(a), false, __builtin_return_address(0));
}
QS_OWN_CALLER void* operator new(std::size_t n, std::align_val_t a, const std::nothrow_t&) noexcept {
  QS_TSAN_JUDGES_BY_CALLER;
  return allocate(n, static_cast<std::size_t>(a), true, __builtin_return_address(0));
}
QS_OWN_CALLER void* operator new[](std::size_t n, std::align_val_t a, const std::nothrow_t&) noexcept {
  QS_TSAN_JUDGES_BY_CALLER;
  return allocate(n, static_cast<std::size_t>(a), true, __builtin_return_address(0));
}
QS_OWN_CALLER void operator delete(void* p) noexcept {
  QS_TSAN_JUDGES_BY_CALLER;
  std::free(p);
}
QS_OWN_CALLER void operator delete[](void* p) noexcept {
  QS_TSAN_JUDGES_BY_CALLER;
  std::free(p);
}
QS_OWN_CALLER void operator delete(void* p, std::size_t) noexcept {
  QS_TSAN_JUDGES_BY_CALLER;
  std::free(p);
}
QS_OWN_CALLER void operator delete[](void* p, std::size_t) noexcept {
  QS_TSAN_JUDGES_BY_CALLER;
  std::free(p);
}
QS_OWN_CALLER void operator delete(void* p, const std::nothrow_t&) noexcept {
  QS_TSAN_JUDGES_BY_CALLER;
  std::free(p);
}
QS_OWN_CALLER void operator delete[](void* p, const std::nothrow_t&) noexcept {
  QS_TSAN_JUDGES_BY_CALLER;
  std::free(p);
}
QS_OWN_CALLER void operator delete(void* p, std::align_val_t) noexcept {
  QS_TSAN_JUDGES_BY_CALLER;
  std::free(p);
}
QS_OWN_CALLER void operator delete[](void* p, std::align_val_t) noexcept {
  QS_TSAN_JUDGES_BY_CALLER;
  std::free(p);
}
QS_OWN_CALLER void operator delete(void* p, std::size_t, std::align_val_t) noexcept {
  QS_TSAN_JUDGES_BY_CALLER;
  std::free(p);
}
QS_OWN_CALLER void operator delete[](void* p, std::size_t, std::align_val_t) noexcept {
  QS_TSAN_JUDGES_BY_CALLER;
  std::free(p);
}
QS_OWN_CALLER void operator delete(void* p, std::align_val_t, const std::nothrow_t&) noexcept {
  QS_TSAN_JUDGES_BY_CALLER;
  std::free(p);
}
QS_OWN_CALLER void operator delete[](void* p, std::align_val_t, const std::nothrow_t&) noexcept {
  QS_TSAN_JUDGES_BY_CALLER;
  std::free(p);
}
