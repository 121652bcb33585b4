#include "testsupport/AllocFailure.h"

#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <new>

namespace {
// Per thread: -1 when disarmed, else the index of the allocation to fail.
thread_local long t_failIndex = -1;
thread_local long t_count = 0;
thread_local bool t_fired = false;

// Every thread: 0 when disarmed, else the smallest size that fails.
std::atomic<std::size_t> g_failFromSize{0};
std::atomic<long> g_sizeFailures{0};

bool shouldFail(std::size_t n) {
  const std::size_t limit = g_failFromSize.load(std::memory_order_relaxed);
  if (limit != 0 && n >= limit) {
    g_sizeFailures.fetch_add(1, std::memory_order_relaxed);
    return true;
  }
  if (t_failIndex < 0) return false;
  if (t_count++ != t_failIndex) return false;
  t_fired = true;
  return true;
}

void* allocate(std::size_t n, std::size_t align, bool nothrow) {
  if (n == 0) n = 1;
  void* p = nullptr;
  if (!shouldFail(n)) {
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

namespace allocfail {
void failAt(long index) {
  t_failIndex = index;
  t_count = 0;
  t_fired = false;
}
void disarm() { t_failIndex = -1; }
bool fired() { return t_fired; }
long counted() { return t_count; }
void failFromSize(std::size_t bytes) {
  g_sizeFailures.store(0);
  g_failFromSize.store(bytes);
}
long sizeFailures() { return g_sizeFailures.load(); }
}  // namespace allocfail

void* operator new(std::size_t n) { return allocate(n, 0, false); }
void* operator new[](std::size_t n) { return allocate(n, 0, false); }
void* operator new(std::size_t n, const std::nothrow_t&) noexcept { return allocate(n, 0, true); }
void* operator new[](std::size_t n, const std::nothrow_t&) noexcept { return allocate(n, 0, true); }
void* operator new(std::size_t n, std::align_val_t a) { return allocate(n, static_cast<std::size_t>(a), false); }
void* operator new[](std::size_t n, std::align_val_t a) { return allocate(n, static_cast<std::size_t>(a), false); }
void* operator new(std::size_t n, std::align_val_t a, const std::nothrow_t&) noexcept {
  return allocate(n, static_cast<std::size_t>(a), true);
}
void* operator new[](std::size_t n, std::align_val_t a, const std::nothrow_t&) noexcept {
  return allocate(n, static_cast<std::size_t>(a), true);
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t, const std::nothrow_t&) noexcept { std::free(p); }
