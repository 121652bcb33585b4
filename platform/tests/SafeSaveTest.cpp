#include "platform/SafeSave.h"

#include "platform/Archive.h"

#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

namespace {

class SafeSaveTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = fs::path(QS_TEST_OUT_DIR) /
          (std::string("SafeSaveTest-") + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir);
    fs::create_directories(dir);
  }
  std::string file(const std::string& name) const { return (dir / name).string(); }
  fs::path dir;
};

std::string contentOf(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

TEST_F(SafeSaveTest, ASaveKilledMidwayLeavesTheOldFileAndALeftoverTheNextSaveRemoves) {
  const std::string target = file("lied.fspec");
  std::ofstream(target) << "old";
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    CSafeSave save(target);
    CDiskFile f;
    if (save.open(f) != CSafeSave::ok) _exit(2);
    f.write("half", 4);
    f.flush();
    _exit(0);  // killed: no commit, no clean-up
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(contentOf(target), "old");
  ASSERT_TRUE(fs::exists(target + ".tmp0"));

  CSafeSave save(target);
  CDiskFile f;
  ASSERT_EQ(save.open(f), CSafeSave::ok);
  EXPECT_EQ(save.tempPath(), target + ".tmp0");  // the leftover's name is free again
  f.write("new", 3);
  f.close();
  ASSERT_TRUE(save.commit());
  EXPECT_EQ(contentOf(target), "new");
  EXPECT_FALSE(fs::exists(target + ".tmp0"));
}

TEST_F(SafeSaveTest, ASaveThatIsStillRunningKeepsItsTemporaryFile) {
  const std::string target = file("a.cfg");
  CSafeSave running(target);
  CDiskFile f;
  ASSERT_EQ(running.open(f), CSafeSave::ok);
  f.write("x", 1);
  EXPECT_EQ(removeSaveLeftovers(target), 0);
  ASSERT_TRUE(fs::exists(running.tempPath()));
  // Files working beside it stay; those of a save that has gone go.
  std::ofstream(running.tempPath() + ".part") << "y";
  std::ofstream(target + ".tmp7.part") << "z";
  EXPECT_EQ(removeSaveCompanionLeftovers(target, {".part"}), 1);
  EXPECT_TRUE(fs::exists(running.tempPath() + ".part"));
  EXPECT_FALSE(fs::exists(target + ".tmp7.part"));
  fs::remove(running.tempPath() + ".part");

  // A second save of the same file meanwhile takes another name.
  CSafeSave second(target);
  CDiskFile g;
  ASSERT_EQ(second.open(g), CSafeSave::ok);
  EXPECT_NE(second.tempPath(), running.tempPath());
  g.close();
  ASSERT_TRUE(second.commit());
  EXPECT_TRUE(fs::exists(running.tempPath()));

  // Given up: nothing is left.
  const std::string temp = running.tempPath();
  f.abandon();
  running.discard();
  EXPECT_FALSE(fs::exists(temp));
}

TEST_F(SafeSaveTest, TemporaryNamesOfATarget) {
  EXPECT_TRUE(isSaveTempNameOf("a.cfg.tmp0", "a.cfg"));
  EXPECT_TRUE(isSaveTempNameOf("a.cfg.tmp123", "a.cfg"));
  for (const char* name : {"a.cfg.tmp", "a.cfg.tmp1x", "a.cfg.tmp-1", "b.cfg.tmp1", "xa.cfg.tmp1", "a.cfg"})
    EXPECT_FALSE(isSaveTempNameOf(name, "a.cfg")) << name;
  EXPECT_FALSE(isSaveTempNameOf(".tmp1", ""));
}

TEST_F(SafeSaveTest, DevicesAreWrittenInPlace) {
  if (!fs::exists("/dev/null")) GTEST_SKIP();
  CSafeSave save("/dev/null");
  CDiskFile f;
  ASSERT_EQ(save.open(f), CSafeSave::ok);
  EXPECT_TRUE(save.inPlace());
  f.write("x", 1);
  f.close();
  EXPECT_TRUE(save.commit());
  EXPECT_TRUE(fs::is_character_file("/dev/null"));
}

}  // namespace
