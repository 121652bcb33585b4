#include "framework/ui/BlockingCaller.h"

#include "TestDriver.h"
#include "platform/MessageService.h"
#include "testsupport/AllocFailure.h"
#include "testsupport/HangGuard.h"

#include <QEvent>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <new>
#include <string>
#include <thread>
#include <vector>

namespace {

// Holds back the wake-ups of the calls: their functions stay queued.
class SwallowWakeUps : public QObject {
 public:
  int swallowed = 0;
  bool eventFilter(QObject*, QEvent* e) override {
    if (e->type() != QEvent::MetaCall) return false;
    ++swallowed;
    return true;
  }
};

TEST(BlockingCallerTest, RunsEachFunctionOnItsThreadAndReturnsAfterIt) {
  CBlockingCaller caller;
  std::atomic<int> ran{0};
  std::thread::id runner;
  std::atomic<bool> back{false};
  std::thread t([&] {
    caller.call([&] {
      runner = std::this_thread::get_id();
      ran.fetch_add(1);
    });
    back = true;
  });
  ASSERT_TRUE(pumpUntil([&] { return back.load(); }));
  t.join();
  EXPECT_EQ(ran.load(), 1);
  EXPECT_EQ(runner, std::this_thread::get_id());
  // On its own thread a call runs at once.
  caller.call([&] { ran.fetch_add(1); });
  EXPECT_EQ(ran.load(), 2);
}

// A function that runs out of memory on the object's thread: its caller
// gets the exception instead of waiting for ever.
TEST(BlockingCallerTest, AFunctionsExceptionReachesItsCaller) {
  CBlockingCaller caller;
  std::atomic<bool> threw{false}, back{false};
  std::thread t([&] {
    try {
      caller.call([] { throw std::bad_alloc(); });
    } catch (const std::bad_alloc&) {
      threw = true;
    }
    back = true;
  });
  ASSERT_TRUE(pumpUntil([&] { return back.load(); }));
  t.join();
  EXPECT_TRUE(threw.load());
}

TEST(BlockingCallerTest, CallersStillWaitingGoOnWhenTheObjectIsDestroyed) {
  auto* caller = new CBlockingCaller;
  SwallowWakeUps filter;
  caller->installEventFilter(&filter);
  std::atomic<int> ran{0};
  std::thread a([&] { caller->call([&] { ran.fetch_add(1); }); });
  std::thread b([&] { caller->call([&] { ran.fetch_add(1); }); });
  // Both functions are queued once both wake-ups have come.
  ASSERT_TRUE(pumpUntil([&] { return filter.swallowed == 2; }));
  delete caller;
  a.join();
  b.join();
  EXPECT_EQ(ran.load(), 0);
}

// The function ends where its object is destroyed; its caller goes on only
// when it has returned (its function lives on the caller's stack).
TEST(BlockingCallerTest, AFunctionMayDestroyTheObjectItRunsOn) {
  auto* caller = new CBlockingCaller;
  std::atomic<bool> back{false};
  bool after = false;
  std::thread t([&] {
    caller->call([&] {
      delete caller;
      after = true;
    });
    back = true;
  });
  ASSERT_TRUE(pumpUntil([&] { return back.load(); }));
  t.join();
  EXPECT_TRUE(after);
}

// The first function runs an event loop of its own (as a modal dialog does)
// in which a second caller's function destroys the object: both callers go
// on once their functions have returned.
TEST(BlockingCallerTest, AFunctionMayDestroyTheObjectInsideAnotherFunctionsEventLoop) {
  auto* caller = new CBlockingCaller;
  std::atomic<bool> backA{false}, backB{false};
  std::atomic<bool> ranB{false};
  bool afterA = false;
  std::thread b;
  std::thread a([&] {
    caller->call([&] {
      b = std::thread([&] {
        caller->call([&] {
          delete caller;
          ranB = true;
        });
        backB = true;
      });
      ASSERT_TRUE(pumpUntil([&] { return ranB.load(); }));
      afterA = true;
    });
    backA = true;
  });
  ASSERT_TRUE(pumpUntil([&] { return backA.load() && backB.load(); }));
  a.join();
  b.join();
  EXPECT_TRUE(afterA);
}

// Each allocation of the object's thread failing in turn while it takes a
// call: the caller goes on every time (its function ran, or its failure
// reached it), and the object's end does not wait for it.
TEST(BlockingCallerTest, EachAllocationOfItsThreadFailingLetsTheCallerGoOn) {
  CHangGuard hang("a blocking call with an allocation failing");
  ScriptedMessageService boxes;
  ScopedMessageService scope(boxes);
  long failed = 0;
  allocfail::outsideQtOnly(true);
  for (long i = 0;; ++i) {
    hang.at("allocation " + std::to_string(i) + " failed");
    auto caller = std::make_unique<CBlockingCaller>();
    std::atomic<bool> back{false}, ran{false}, threw{false};
    std::thread worker([&] {
      try {
        caller->call([&] {
          std::vector<int> work(64);
          ran = true;
        });
      } catch (const std::bad_alloc&) {
        threw = true;
      }
      back = true;
    });
    allocfail::failAt(i);
    while (!back.load()) QApplication::processEvents(QEventLoop::AllEvents, 5);
    const bool hit = allocfail::fired();
    allocfail::disarm();
    worker.join();
    EXPECT_NE(ran.load(), threw.load()) << "allocation " << i;
    caller.reset();
    if (!hit) break;
    ++failed;
  }
  allocfail::outsideQtOnly(false);
  EXPECT_GT(failed, 0);
}

}  // namespace
