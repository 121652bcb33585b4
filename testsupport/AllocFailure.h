#pragma once
// Makes an allocation of the calling thread fail, for tests of what a
// command leaves behind when memory runs out. Linking a test binary that
// uses this replaces the global operator new and delete (with malloc and
// free); other threads are never counted and never fail.

namespace allocfail {

// From now on, the allocation with this index (0: the next one) on the
// calling thread throws std::bad_alloc (a nothrow form returns nullptr);
// later ones succeed again. A negative index disarms.
void failAt(long index);

// Stops counting; no allocation fails.
void disarm();

// Whether the armed allocation was reached since failAt.
bool fired();

// Allocations of the calling thread since failAt (the failed one included).
long counted();

// Arms for one scope, disarmed when it ends.
class Scope {
 public:
  explicit Scope(long index) { failAt(index); }
  ~Scope() { disarm(); }
  Scope(const Scope&) = delete;
  Scope& operator=(const Scope&) = delete;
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
