#include "dialogs/recognition/ToneCognWorker.h"

#include "testsupport/ThreadFailure.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>
#include <vector>

namespace {

// A step 2 that holds each pass until the test opens the gate, and records
// the threshold of the melody each pass saw.
struct GatedStep2 {
  std::mutex m;
  std::condition_variable cv;
  int started = 0;
  int allowed = 0;
  std::vector<double> seen;
  std::vector<uint64_t> posted;

  void run(const CToneCognParam& p, CToneCognResult& out) {
    std::unique_lock<std::mutex> g(m);
    ++started;
    cv.notify_all();
    cv.wait(g, [&] { return allowed >= started; });
    seen.push_back(p.vVoices[0].melodySection._dThr);
    // A negative threshold: the pass runs out of memory.
    if (p.vVoices[0].melodySection._dThr < 0) throw std::bad_alloc();
    out.value = static_cast<int>(seen.size());
    out.staffVoices = {1};
  }
  void open(int n = 1) {
    std::lock_guard<std::mutex> g(m);
    allowed += n;
    cv.notify_all();
  }
  void waitStarted(int n) {
    std::unique_lock<std::mutex> g(m);
    cv.wait(g, [&] { return started >= n; });
  }
  void post(uint64_t generation) {
    std::lock_guard<std::mutex> g(m);
    posted.push_back(generation);
    cv.notify_all();
  }
  void waitPosted(size_t n) {
    std::unique_lock<std::mutex> g(m);
    cv.wait(g, [&] { return posted.size() >= n; });
  }
};

CToneCognParam withThreshold(double t) {
  CToneCognParam p;
  p.vVoices[0].melodySection._dThr = t;
  return p;
}

struct ToneCognWorkerTest : ::testing::Test {
  GatedStep2 step;
  CToneCognWorker worker{[this](const CToneCognParam& p, CToneCognResult& r) { step.run(p, r); },
                         [this](uint64_t g) { step.post(g); }};
};

TEST_F(ToneCognWorkerTest, QuickRequestsCoalesceIntoOneMorePassWithTheNewest) {
  worker.request(withThreshold(0.1));
  step.waitStarted(1);
  for (double t : {0.2, 0.3, 0.4, 0.5, 0.6}) worker.request(withThreshold(t));
  step.open(2);
  step.waitPosted(1);
  worker.stop();
  // The first pass was overtaken, so only the second one posted.
  EXPECT_EQ(step.seen, (std::vector<double>{0.1, 0.6}));
  EXPECT_EQ(worker.passes(), 2);
  ASSERT_EQ(step.posted.size(), 1u);
}

TEST_F(ToneCognWorkerTest, ResultIsTakenOnceWithItsParameters) {
  worker.request(withThreshold(0.3));
  step.open();
  step.waitPosted(1);
  CToneCognParam p;
  CToneCognResult r;
  EXPECT_FALSE(worker.take(step.posted[0] + 1, p, r));
  ASSERT_TRUE(worker.take(step.posted[0], p, r));
  EXPECT_DOUBLE_EQ(p.vVoices[0].melodySection._dThr, 0.3);
  EXPECT_EQ(r.staffVoices, std::vector<int>{1});
  // The same notification twice: the second is stale.
  EXPECT_FALSE(worker.take(step.posted[0], p, r));
}

// A pass that runs out of memory ends its pass, not the program: it posts
// as a result does, and take() throws the failure on the taking thread;
// the next pass runs as before.
TEST_F(ToneCognWorkerTest, APassOutOfMemoryReachesTheTakingThread) {
  worker.request(withThreshold(-1.0));
  step.open();
  step.waitPosted(1);
  CToneCognParam p;
  CToneCognResult r;
  EXPECT_THROW(worker.take(step.posted[0], p, r), std::bad_alloc);
  EXPECT_FALSE(worker.take(step.posted[0], p, r));
  worker.request(withThreshold(0.4));
  step.open();
  step.waitPosted(2);
  ASSERT_TRUE(worker.take(step.posted[1], p, r));
  EXPECT_DOUBLE_EQ(p.vVoices[0].melodySection._dThr, 0.4);
}

TEST_F(ToneCognWorkerTest, AbortWaitsForTheRunningPassAndDiscardsIt) {
  worker.request(withThreshold(0.1));
  step.waitStarted(1);
  worker.request(withThreshold(0.2));
  std::thread aborter([&] { worker.abort(); });  // returns only after the running pass
  while (worker.hasPending()) std::this_thread::yield();
  step.open();
  aborter.join();
  EXPECT_EQ(worker.passes(), 1);
  EXPECT_FALSE(worker.busy());
  EXPECT_TRUE(step.posted.empty());
  CToneCognParam p;
  CToneCognResult r;
  EXPECT_FALSE(worker.take(1, p, r));
  // The pending request went with the abort; a new one runs.
  worker.request(withThreshold(0.7));
  step.open();
  step.waitPosted(1);
  EXPECT_TRUE(worker.take(step.posted[0], p, r));
  EXPECT_DOUBLE_EQ(p.vVoices[0].melodySection._dThr, 0.7);
}

TEST_F(ToneCognWorkerTest, StopJoinsARunningPassAndDropsItsResult) {
  worker.request(withThreshold(0.1));
  step.waitStarted(1);
  worker.request(withThreshold(0.2));
  std::thread stopper([&] { worker.stop(); });
  while (worker.hasPending()) std::this_thread::yield();
  step.open();
  stopper.join();
  EXPECT_EQ(worker.passes(), 1);
  EXPECT_TRUE(step.posted.empty());
  worker.stop();  // again: nothing
  worker.request(withThreshold(0.2));  // after the end: never runs
  EXPECT_EQ(worker.passes(), 1);
}

// A worker whose thread cannot be had is never made: its construction
// throws what the start threw, and the next one works.
TEST(ToneCognWorkerStart, AWorkerWithoutAThreadIsNeverMade) {
  GatedStep2 step;
  const CToneCognWorker::Step2 step2 = [&step](const CToneCognParam& p, CToneCognResult& r) { step.run(p, r); };
  const CToneCognWorker::Post post = [&step](uint64_t g) { step.post(g); };
  {
    threadfail::NoThreads none;
    try {
      CToneCognWorker worker(step2, post);
      ADD_FAILURE() << "a worker without a thread";
    } catch (const std::system_error& e) {
      EXPECT_EQ(e.code(), std::errc::resource_unavailable_try_again);
    }
  }
  CToneCognWorker worker(step2, post);
  worker.request(withThreshold(0.1));
  step.open();
  step.waitPosted(1);
  worker.stop();
  EXPECT_EQ(step.seen, (std::vector<double>{0.1}));
}

}  // namespace
