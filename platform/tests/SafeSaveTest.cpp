#include "platform/SafeSave.h"

#include "platform/Archive.h"

#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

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

// ---- Flushing to the disk, seen through the replaced sync call ----------------

// What the replaced call sees of the save under test, and how it answers.
struct SyncWatch {
  std::string target, temp;
  std::vector<std::string> seen;
  int fileErrno = 0, folderErrno = 0;
  int interruptions = 0;  // calls answered with EINTR before the others
};
SyncWatch g_syncWatch;

std::string stateOf(const std::string& path) {
  std::error_code ec;
  return fs::exists(path, ec) ? contentOf(path) : std::string("-");
}

int watchedSync(int fd) {
  struct stat st;
  const bool folder = ::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode);
  g_syncWatch.seen.push_back(std::string(folder ? "folder" : "file") + " target=" + stateOf(g_syncWatch.target) +
                             " temp=" + stateOf(g_syncWatch.temp));
  if (g_syncWatch.interruptions > 0) {
    --g_syncWatch.interruptions;
    errno = EINTR;
    return -1;
  }
  const int fail = folder ? g_syncWatch.folderErrno : g_syncWatch.fileErrno;
  if (fail) {
    errno = fail;
    return -1;
  }
  return ::fsync(fd);
}

class ScopedWatchedSync {
 public:
  ScopedWatchedSync() : m_before(replaceDiskSync(watchedSync)) { g_syncWatch = {}; }
  ~ScopedWatchedSync() { replaceDiskSync(m_before); }
  ScopedWatchedSync(const ScopedWatchedSync&) = delete;
  ScopedWatchedSync& operator=(const ScopedWatchedSync&) = delete;

 private:
  DiskSyncCall m_before;
};

// Writes "new" to target through a save; the watch learns the names, and
// failure why the commit failed.
bool saveNew(const std::string& target, CSafeSave::Failure* failure = nullptr) {
  CSafeSave save(target);
  CDiskFile f;
  if (save.open(f) != CSafeSave::ok) return false;
  g_syncWatch.target = save.target();
  g_syncWatch.temp = save.tempPath();
  f.write("new", 3);
  f.close();
  const bool committed = save.commit();
  if (failure) *failure = save.failure();
  return committed;
}

std::vector<std::string> namesIn(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

TEST_F(SafeSaveTest, TheDataIsOnTheDiskBeforeTheRenameAndTheNameAfterIt) {
  ScopedWatchedSync watch;
  // Over an old file and as a new one.
  for (const bool existing : {true, false}) {
    SCOPED_TRACE(existing);
    const std::string target = file(existing ? "alt.fspec" : "neu.fspec");
    if (existing) std::ofstream(target) << "old";
    g_syncWatch = {};
    ASSERT_TRUE(saveNew(target));
    const std::string before = existing ? "old" : "-";
    EXPECT_EQ(g_syncWatch.seen, (std::vector<std::string>{"file target=" + before + " temp=new",
                                                           "folder target=new temp=-"}));
  }
}

TEST_F(SafeSaveTest, WhatTheDiskAnswersDecidesTheSave) {
  ScopedWatchedSync watch;
  const struct {
    const char* name;
    int fileErrno, folderErrno, interruptions;
    CSafeSave::Failure failure;
    const char* after;  // the target's content
  } cases[] = {
      {"the file's data is lost", EIO, 0, 0, CSafeSave::Failure::dataNotOnDisk, "old"},
      {"the disk is full", ENOSPC, 0, 0, CSafeSave::Failure::dataNotOnDisk, "old"},
      {"the new name is lost", 0, EIO, 0, CSafeSave::Failure::nameNotOnDisk, "new"},
      {"the folder cannot be flushed", 0, EINVAL, 0, CSafeSave::Failure::none, "new"},
      {"interrupted twice", 0, 0, 2, CSafeSave::Failure::none, "new"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string target = file("lied.fspec");
    std::ofstream(target, std::ios::trunc) << "old";
    g_syncWatch = {};
    g_syncWatch.fileErrno = c.fileErrno;
    g_syncWatch.folderErrno = c.folderErrno;
    g_syncWatch.interruptions = c.interruptions;
    CSafeSave::Failure failure = CSafeSave::Failure::notReplaced;
    EXPECT_EQ(saveNew(target, &failure), c.failure == CSafeSave::Failure::none);
    EXPECT_EQ(failure, c.failure);
    EXPECT_EQ(contentOf(target), c.after);
    // No temporary file stays, whatever failed.
    EXPECT_EQ(namesIn(dir), std::vector<std::string>{"lied.fspec"});
  }
  // A failed flush of a copy leaves no copy.
  const std::string source = file("quelle.cfg"), copy = file("kopie.cfg");
  std::ofstream(source) << "data";
  g_syncWatch = {};
  g_syncWatch.fileErrno = EIO;
  EXPECT_FALSE(copyFileSafely(source, copy));
  EXPECT_FALSE(fs::exists(copy));
  EXPECT_EQ(namesIn(dir), (std::vector<std::string>{"lied.fspec", "quelle.cfg"}));
}

// A device or pipe may not flush at all: what is written in place is not.
TEST_F(SafeSaveTest, DevicesAreWrittenInPlaceAndNotFlushed) {
  if (!fs::exists("/dev/null")) GTEST_SKIP();
  ScopedWatchedSync watch;
  g_syncWatch.fileErrno = EIO;
  CSafeSave save("/dev/null");
  CDiskFile f;
  ASSERT_EQ(save.open(f), CSafeSave::ok);
  EXPECT_TRUE(save.inPlace());
  f.write("x", 1);
  f.close();
  EXPECT_TRUE(save.commit());
  EXPECT_TRUE(g_syncWatch.seen.empty());
  EXPECT_TRUE(fs::is_character_file("/dev/null"));
}

}  // namespace
