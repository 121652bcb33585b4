/*
 * Exercises the allocation-failure scopes on code whose allocations are known in number or size.
 * Failing by index is tied to the thread that armed it, failing by size applies to every thread,
 * and a last test lets the helper walk through the indices itself.
 */
#include "testsupport/AllocFailure.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <new>
#include <string>
#include <thread>
#include <vector>

namespace {

// Three allocations, each of which may be the one that fails.
std::vector<std::unique_ptr<int>> threeInts() {
  std::vector<std::unique_ptr<int>> v;
  // Reserving both slots keeps push_back from reallocating, so the count stays at three: the
  // buffer, then each int.
  v.reserve(2);
  v.push_back(std::make_unique<int>(1));
  v.push_back(std::make_unique<int>(2));
  return v;
}

TEST(AllocFailure, TheArmedAllocationAloneFailsOnTheArmingThread) {
  for (long i = 0; i < 3; ++i) {
    allocfail::Scope scope(i);
    EXPECT_THROW(threeInts(), std::bad_alloc) << i;
    EXPECT_TRUE(allocfail::fired());
    // Another thread is neither counted nor failed.
    bool otherFailed = false;
    std::thread([&] {
      try {
        threeInts();
      } catch (const std::bad_alloc&) {
        otherFailed = true;
      }
    }).join();
    EXPECT_FALSE(otherFailed);
  }
  // The allocations have the indices 0, 1 and 2, so index 3 is never reached and the run
  // completes.
  allocfail::Scope past(3);
  EXPECT_NO_THROW(threeInts());
  EXPECT_FALSE(allocfail::fired());
  EXPECT_EQ(allocfail::counted(), 3);
}

TEST(AllocFailure, NothrowFormsReturnNullAndAlignedOnesKeepTheirAlignment) {
  {
    allocfail::Scope scope(0);
    EXPECT_EQ(new (std::nothrow) int(1), nullptr);
  }
  struct alignas(64) Wide {
    char bytes[64];
  };
  auto wide = std::make_unique<Wide>();
  EXPECT_EQ(reinterpret_cast<std::uintptr_t>(wide.get()) % 64, 0u);
}

TEST(AllocFailure, BySizeALargeAllocationFailsOnEveryThreadAndSmallOnesSucceed) {
  const auto tryBoth = [] {
    std::vector<bool> failed;
    // 64 bytes lie below the 4096 used further down, 1 MiB above it; the few bytes the result
    // vector needs stay below it too.
    for (size_t n : {size_t{64}, size_t{1} << 20}) {
      try {
        std::vector<char> v(n);
        failed.push_back(false);
      } catch (const std::bad_alloc&) {
        failed.push_back(true);
      }
    }
    return failed;
  };
  {
    allocfail::SizeScope scope(4096);
    EXPECT_EQ(tryBoth(), (std::vector<bool>{false, true}));
    std::vector<bool> onWorker;
    std::thread([&] { onWorker = tryBoth(); }).join();
    EXPECT_EQ(onWorker, (std::vector<bool>{false, true}));
    // One large allocation failed on this thread and one on the worker.
    EXPECT_EQ(allocfail::sizeFailures(), 2);
  }
  EXPECT_EQ(tryBoth(), (std::vector<bool>{false, false}));
}

TEST(AllocFailure, EachAllocationInTurnVisitsEveryOneOnce) {
  std::vector<long> seen;
  const long failedRuns = allocfail::eachAllocationInTurn(
      [] {
        try {
          threeInts();
        } catch (const std::bad_alloc&) {
        }
      },
      [&](long i) { seen.push_back(i); });
  EXPECT_EQ(failedRuns, 3);
  EXPECT_EQ(seen, (std::vector<long>{0, 1, 2}));
}

}  // namespace
