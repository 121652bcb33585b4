#pragma once
// Makes an allocation of the calling thread fail, for tests of what a
// command leaves behind when memory runs out. Linking a test binary that
// uses this replaces the global operator new and delete (with malloc and
// free); other threads are never counted and never fail, except by size
// (failFromSize), which holds on every thread.

#include <cstddef>

namespace allocfail {

// From now on, the allocation with this index (0: the next one) on the
// calling thread throws std::bad_alloc (a nothrow form returns nullptr);
// later ones succeed again. A negative index disarms.
void failAt(long index);

// Stops counting; no allocation fails.
void disarm();

// For the calling thread: whether failAt leaves out the allocations that
// Qt's libraries make themselves (neither counted nor failed). Qt is not
// exception-safe: an exception thrown inside one of its constructors
// leaves a widget half made. What the program's own code allocates, in a
// handler that Qt calls, still fails in turn.
void outsideQtOnly(bool on);

// Whether the armed allocation was reached since failAt.
bool fired();

// Allocations of the calling thread since failAt (the failed one included).
long counted();

// From now on, every allocation of at least `bytes` fails, on any thread
// (a worker's as well): what a machine whose memory has run out does to a
// large buffer while small ones still succeed. 0 disarms. Independent of
// failAt.
void failFromSize(std::size_t bytes);
// Allocations refused by size since failFromSize armed it.
long sizeFailures();

// Arms for one scope, disarmed when it ends.
class Scope {
 public:
  explicit Scope(long index) { failAt(index); }
  ~Scope() { disarm(); }
  Scope(const Scope&) = delete;
  Scope& operator=(const Scope&) = delete;
};

// Arms failFromSize for one scope.
class SizeScope {
 public:
  explicit SizeScope(std::size_t bytes) { failFromSize(bytes); }
  ~SizeScope() { failFromSize(0); }
  SizeScope(const SizeScope&) = delete;
  SizeScope& operator=(const SizeScope&) = delete;
};

// Runs `step` once with allocation 0 failing, then 1, 2 ... until a run
// reaches no failure, calling `check(index)` after each failed run (the
// injector disarmed). Indices above `denseUpTo` advance by `stride`, so a
// step with many allocations is tried at its first ones densely and then
// spread over the rest. Returns the number of runs that met a failure.
template <class Step, class Check>
long eachAllocationInTurn(Step step, Check check, long denseUpTo = 2000, long stride = 97) {
  long failed = 0;
  for (long i = 0;; i = i < denseUpTo ? i + 1 : i + stride) {
    failAt(i);
    step();
    const bool hit = fired();
    disarm();
    if (!hit) return failed;
    ++failed;
    check(i);
  }
}

}  // namespace allocfail
