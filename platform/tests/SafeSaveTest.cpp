#include "platform/SafeSave.h"

#include "platform/Archive.h"
#include "testsupport/AllocFailure.h"

#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <csignal>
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

// The temporary name of this process's save number n in the folder.
std::string tempNameOf(pid_t pid, int n) { return ".qs-save-" + std::to_string(pid) + "-" + std::to_string(n) + ".tmp"; }

// A process that saves target and holds its temporary file open until it
// is killed; its pid once the file is there.
pid_t startSaveThatHangs(const std::string& target) {
  int ready[2];
  if (::pipe(ready) != 0) return -1;
  const pid_t child = fork();
  if (child == 0) {
    ::close(ready[0]);
    CSafeSave save(target);
    CDiskFile f;
    if (save.open(f) != CSafeSave::ok) _exit(2);
    f.write("half", 4);
    f.flush();
    (void)!::write(ready[1], "x", 1);
    for (;;) ::pause();
  }
  ::close(ready[1]);
  char c = 0;
  const bool started = child > 0 && ::read(ready[0], &c, 1) == 1;
  ::close(ready[0]);
  return started ? child : -1;
}

TEST_F(SafeSaveTest, ASaveKilledMidwayLeavesTheOldFileAndALeftoverTheNextSaveIntoTheFolderRemoves) {
  const std::string target = file("lied.fspec");
  std::ofstream(target) << "old";
  const pid_t child = startSaveThatHangs(target);
  ASSERT_GT(child, 0);
  // Killed whatever the test finds.
  struct Reaper {
    pid_t pid;
    void reap() {
      if (pid > 0 && ::kill(pid, SIGKILL) == 0) ::waitpid(pid, nullptr, 0);
      pid = -1;
    }
    ~Reaper() { reap(); }
  } reaper{child};
  const std::string leftover = file(tempNameOf(child, 0));
  ASSERT_TRUE(fs::exists(leftover));
  // While it runs, a save of another file of the folder leaves it alone.
  CSafeSave other(file("anderes.cfg"));
  CDiskFile g;
  ASSERT_EQ(other.open(g), CSafeSave::ok);
  g.close();
  ASSERT_TRUE(other.commit());
  EXPECT_TRUE(fs::exists(leftover));

  reaper.reap();
  EXPECT_EQ(contentOf(target), "old");
  ASSERT_TRUE(fs::exists(leftover));
  // Names that are not a killed save's stay: a live process's (1), this
  // one's (another of its saves may be about to lock it), foreign ones.
  const std::vector<std::string> kept = {tempNameOf(1, 0), tempNameOf(::getpid(), 7), ".qs-save-x-0.tmp",
                                         "lied.fspec.tmp", ".qs-save-" + std::to_string(child) + "-0.tmpx"};
  for (const std::string& name : kept) std::ofstream(file(name)) << "z";

  // The next save into the folder, of any file, removes it.
  CSafeSave save(file("anderes.cfg"));
  CDiskFile f;
  ASSERT_EQ(save.open(f), CSafeSave::ok);
  f.write("new", 3);
  f.close();
  ASSERT_TRUE(save.commit());
  EXPECT_FALSE(fs::exists(leftover));
  for (const std::string& name : kept) EXPECT_TRUE(fs::exists(file(name))) << name;
  EXPECT_EQ(contentOf(target), "old");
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

TEST_F(SafeSaveTest, TemporaryNames) {
  EXPECT_TRUE(isSaveTempNameOf("a.cfg.tmp0", "a.cfg"));
  EXPECT_TRUE(isSaveTempNameOf("a.cfg.tmp123", "a.cfg"));
  for (const char* name : {"a.cfg.tmp", "a.cfg.tmp1x", "a.cfg.tmp-1", "b.cfg.tmp1", "xa.cfg.tmp1", "a.cfg"})
    EXPECT_FALSE(isSaveTempNameOf(name, "a.cfg")) << name;
  EXPECT_FALSE(isSaveTempNameOf(".tmp1", ""));

  for (const char* name : {".qs-save-1-0.tmp", ".qs-save-4194304-99999.tmp"}) EXPECT_TRUE(isSaveTempName(name)) << name;
  for (const char* name : {".qs-save-0-0.tmp", ".qs-save--0.tmp", ".qs-save-1-.tmp", ".qs-save-1-0.tm", "qs-save-1-0.tmp",
                           ".qs-save-1x-0.tmp", ".qs-save-1-0x.tmp", ".qs-save-1234567890-0.tmp", ".qs-save-1.tmp"})
    EXPECT_FALSE(isSaveTempName(name)) << name;
  EXPECT_FALSE(isKilledSaveTempName(tempNameOf(::getpid(), 0)));

  // Short, in the target's folder, whatever the target's name.
  const std::string target = file(std::string(255, 'n'));
  CSafeSave save(target);
  CDiskFile f;
  ASSERT_EQ(save.open(f), CSafeSave::ok);
  EXPECT_EQ(fs::path(save.tempPath()).parent_path(), dir);
  EXPECT_EQ(fs::path(save.tempPath()).filename().string(), tempNameOf(::getpid(), 0));
}

// "ä" is two bytes: a name is never cut inside a character.
TEST_F(SafeSaveTest, NamesUpToTheLongestTheFolderAllowsSaveAndLongerOnesAreRefusedBeforeWriting) {
  const std::string umlauts = [] {
    std::string s;
    for (int i = 0; i < 127; ++i) s += "ä";
    return s;
  }();
  const struct {
    const char* what;
    std::string name;
    bool saves;
  } cases[] = {
      {"255 bytes", std::string(251, 'a') + ".cfg", true},
      {"255 bytes, two to a character", umlauts + "x", true},
      {"256 bytes", std::string(252, 'a') + ".cfg", false},
      {"256 bytes, two to a character", umlauts + "xy", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_EQ(c.name.size(), c.saves ? 255u : 256u);
    CSafeSave save(file(c.name));
    CDiskFile f;
    if (c.saves) {
      ASSERT_EQ(save.open(f), CSafeSave::ok);
      f.write("new", 3);
      f.close();
      ASSERT_TRUE(save.commit());
      EXPECT_EQ(contentOf(file(c.name)), "new");
      fs::remove(file(c.name));
    } else {
      EXPECT_EQ(save.open(f), CSafeSave::cannotCreate);
      EXPECT_EQ(save.openFailureText(), "Der Dateiname ist zu lang.");
      EXPECT_FALSE(f.isOpen());
    }
    EXPECT_TRUE(fs::is_empty(dir));
  }
  const struct {
    std::string name;
    size_t room;
    std::string fitted;
  } fits[] = {
      {"abc", 3, "abc"}, {"abcdef", 3, "abc"}, {"äöü", 5, "äö"}, {"äöü", 3, "ä"}, {"äöü", 1, ""}, {"a€", 3, "a"},
  };
  for (const auto& c : fits) EXPECT_EQ(fitFileName(c.name, c.room), c.fitted) << c.name << " " << c.room;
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

// The walk over the folder for leftovers, the naming, the open, the write
// and the commit, with each allocation failing in turn: the save fails with
// a reason or goes through, the old file stays or the new one is there, and
// no temporary file of this process is left.
TEST_F(SafeSaveTest, MemoryRunningOutAnywhereInASaveEndsNothingAndLeavesNoTemporaryFile) {
  const pid_t gone = fork();
  ASSERT_GE(gone, 0);
  if (gone == 0) _exit(0);
  ASSERT_EQ(waitpid(gone, nullptr, 0), gone);
  const std::string target = file("ein recht langer Name eines Liedes.fspec");
  const std::string killed = tempNameOf(gone, 3);
  const std::string mine = ".qs-save-" + std::to_string(::getpid()) + "-";
  long failures = 0;
  for (long i = 0;; ++i) {
    SCOPED_TRACE(i);
    std::ofstream(target, std::ios::trunc) << "old";
    std::ofstream(file(killed)) << "half";
    std::ofstream(file("ein anderer recht langer Name.cfg")) << "x";
    bool saved = false, threw = false;
    std::string why;
    allocfail::failAt(i);
    try {
      CSafeSave save(target);
      CDiskFile f;
      if (save.open(f) == CSafeSave::ok) {
        f.write("new", 3);
        f.close();
        saved = save.commit();
      } else {
        why = save.openFailureText();
      }
    } catch (const std::bad_alloc&) {
      threw = true;
    }
    const bool hit = allocfail::fired();
    allocfail::disarm();
    EXPECT_EQ(contentOf(target), saved ? "new" : "old");
    if (!saved && !threw) {
      EXPECT_EQ(why, "Es ist nicht genügend Arbeitsspeicher vorhanden.");
    }
    for (const std::string& name : namesIn(dir)) EXPECT_FALSE(name.starts_with(mine)) << name;
    if (!hit) {
      EXPECT_TRUE(saved);
      EXPECT_FALSE(fs::exists(file(killed)));
      break;
    }
    ++failures;
  }
  EXPECT_GT(failures, 3);
}

}  // namespace
