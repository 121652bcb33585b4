#pragma once
// For tests of what follows background work that ran out of memory outside
// its worker: the progress dialog's own event on the user-interface thread.
#include "framework/BackgrWork.h"
#include "framework/BackgrWorkProt.h"
#include "framework/OutOfMemory.h"

#include <new>

// Runs the works inline as the program's service reports them; in the run
// with the index failingRun (0: the first) an event of the progress dialog
// runs out of memory: the guard shows its box, the dialog stops the worker,
// and the work fails.
class CWorkDialogOutOfMemory : public IBackgrWorkService {
 public:
  explicit CWorkDialogOutOfMemory(int failingRun) : m_failingRun(failingRun) { setBackgrWorkService(this); }
  ~CWorkDialogOutOfMemory() override { setBackgrWorkService(nullptr); }
  CWorkDialogOutOfMemory(const CWorkDialogOutOfMemory&) = delete;
  CWorkDialogOutOfMemory& operator=(const CWorkDialogOutOfMemory&) = delete;

  bool run(const BackgrWorkRequest& r) override {
    const bool fails = m_runs++ == m_failingRun;
    BackgrWorkFailure failure;
    int result = 0;
    {
      CBackgrWorkProt prot(r.minIntervalMs);
      if (fails) prot.requestStop();
      result = runBackgrWorker(r, &prot, failure);
    }
    reportBackgrWorkFailure(failure);
    if (!fails) return result != 0;
    runCommandGuarded([] { throw std::bad_alloc(); });
    return false;
  }
  // Whether the run with the failing index came.
  bool failed() const { return m_runs > m_failingRun; }

 private:
  int m_failingRun;
  int m_runs = 0;
};
