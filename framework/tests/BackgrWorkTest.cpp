/*
 * Checks both routes of doBackgrWork: with no service installed the worker runs inside the call
 * and its return value decides the result, while an installed service receives the request and its
 * own answer counts.
 */
#include "framework/BackgrWork.h"

#include "framework/BackgrWorkProt.h"

#include <gtest/gtest.h>

namespace {

TEST(BackgrWorkTest, WithoutAWindowTheWorkerRunsInlineAndDecides) {
  // The worker increments before comparing: the first call makes 42 and succeeds, the second makes
  // 43 and fails.
  int arg = 41;
  bool sawProt = false;
  auto worker = [&](void* a, CBackgrWorkProt* prot) {
    sawProt = prot != nullptr && prot->setProgress(0.5);
    return ++*static_cast<int*>(a) == 42 ? 1 : 0;
  };
  EXPECT_TRUE(doBackgrWork(worker, &arg, "", "", {}, {}, nullptr, nullptr, 100));
  EXPECT_TRUE(sawProt);
  EXPECT_FALSE(doBackgrWork(worker, &arg, "", "", {}, {}, nullptr, nullptr, 100));  // 43
}

TEST(BackgrWorkTest, TheInstalledServiceGetsTheWholeRequest) {
  struct Recorder : IBackgrWorkService {
    BackgrWorkRequest last;
    bool run(const BackgrWorkRequest& r) override {
      last = r;
      return true;
    }
  } recorder;
  setBackgrWorkService(&recorder);
  int flag = 0, data = 0;
  // The worker would return 0, so true can only come from the recorder.
  EXPECT_TRUE(doBackgrWork([](void*, CBackgrWorkProt*) { return 0; }, &data, "Frage", "Text", {}, {},
                           &data, &flag, 100));
  // The recorder is a local object, so it is uninstalled before it goes out of scope.
  setBackgrWorkService(nullptr);
  EXPECT_EQ(recorder.last.cancelQuestion, "Frage");
  EXPECT_EQ(recorder.last.description, "Text");
  EXPECT_EQ(recorder.last.arg, &data);
  EXPECT_EQ(recorder.last.closeFlag, &flag);
  EXPECT_EQ(recorder.last.minIntervalMs, 100);
}

TEST(BackgrWorkDeathTest, ANullWorkerIsFatal) {
  EXPECT_EXIT(doBackgrWork(nullptr, nullptr, "", "", {}, {}, nullptr, nullptr, 100),
              ::testing::ExitedWithCode(1), "doBackgrWork - No worker function specified");
}

}  // namespace
