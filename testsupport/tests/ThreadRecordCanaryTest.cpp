// Tests whose only work is to start a thread, in the test's process and in
// a death test's child of either style: the plain stage's record of the
// tests that started a thread (testsupport/ThreadRecord.c) must name each of
// them (scripts/thread-canaries.txt), or it cannot be trusted.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <string>
#include <thread>

namespace {

void startAndJoinAThread() {
  std::atomic<int> ran{0};
  std::thread([&ran] { ran = 1; }).join();
  if (ran != 1)
    std::_Exit(9);
}

// gtest keeps a style that a test sets for the tests after it.
class DeathTestStyleScope {
 public:
  explicit DeathTestStyleScope(const char* style) : saved_(GTEST_FLAG_GET(death_test_style)) {
    GTEST_FLAG_SET(death_test_style, style);
  }
  ~DeathTestStyleScope() { GTEST_FLAG_SET(death_test_style, saved_); }
  DeathTestStyleScope(const DeathTestStyleScope&) = delete;
  DeathTestStyleScope& operator=(const DeathTestStyleScope&) = delete;

 private:
  std::string saved_;
};

TEST(ThreadRecordCanary, StartsAThread) {
  startAndJoinAThread();
}

TEST(ThreadRecordCanaryDeathTest, StartsAThreadInAForkedChild) {
  DeathTestStyleScope style("fast");
  EXPECT_EXIT((startAndJoinAThread(), std::_Exit(0)), ::testing::ExitedWithCode(0), "");
}

TEST(ThreadRecordCanaryDeathTest, StartsAThreadInAReexecutedChild) {
  DeathTestStyleScope style("threadsafe");
  EXPECT_EXIT((startAndJoinAThread(), std::_Exit(0)), ::testing::ExitedWithCode(0), "");
}

}  // namespace
