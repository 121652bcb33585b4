#pragma once
// The recognition worker of the holistic recognition dialog: one thread that
// computes step 2 of the tone cognition for the newest parameters and hands
// the result back to the user-interface thread.
#include "analysis/ToneCogn.h"
#include "analysis/ToneCognParam.h"

#include <condition_variable>
#include <cstdint>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

// The four outputs of one pass of step 2.
struct CToneCognResult {
  std::vector<int> staffVoices;
  std::vector<std::vector<CRecogNote>> tones;
  int value = 0;
  std::vector<CCognChord> chords;
};

// Requests coalesce: while a pass runs, further requests only replace the
// pending parameters, so at most one more pass follows, with the newest.
// Every pass carries a generation number; abort() and a newer take() make
// older generations stale, so a result that was dropped never reaches the
// view even when its notification is still queued.
class CToneCognWorker {
 public:
  // Runs on the worker thread; it must not touch widgets.
  using Step2 = std::function<void(const CToneCognParam&, CToneCognResult&)>;
  // Called on the worker thread when a result is ready; it posts the
  // generation to the user-interface thread, which calls take().
  using Post = std::function<void(uint64_t generation)>;

  // Starts the thread; std::system_error when none can be had.
  CToneCognWorker(Step2 step2, Post post);
  ~CToneCognWorker();
  CToneCognWorker(const CToneCognWorker&) = delete;
  CToneCognWorker& operator=(const CToneCognWorker&) = delete;

  // A pass with these parameters, after the running one.
  void request(const CToneCognParam& param);
  // Drops the pending request, waits for a running pass and discards its
  // result and every result not yet taken.
  void abort();
  // Ends the thread (waits for a running pass); idempotent.
  void stop();
  // The result of generation when it is the newest and not yet taken or
  // dropped: copies it and the parameters it was computed with, true. A
  // pass that threw (memory ran out) throws its exception here instead.
  bool take(uint64_t generation, CToneCognParam& param, CToneCognResult& result);

  // Passes computed so far (for tests and diagnostics).
  int passes() const;
  bool busy() const;
  bool hasPending() const;

 private:
  void run();

  Step2 m_step2;
  Post m_post;
  mutable std::mutex m_lock;
  std::condition_variable m_wake;
  std::condition_variable m_idle;
  bool m_stop = false;
  bool m_pending = false;
  bool m_running = false;
  bool m_resultReady = false;
  uint64_t m_generation = 0;        // of the newest request
  uint64_t m_resultGeneration = 0;  // of the result held
  CToneCognParam m_requestParam;
  CToneCognParam m_workerParam;
  CToneCognParam m_resultParam;
  CToneCognResult m_result;
  std::exception_ptr m_resultFailure;
  int m_passes = 0;
  std::thread m_thread;
};
