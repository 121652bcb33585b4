/*
 * Exercises path splitting, folder lookup, listing, copying, temporary names and file times,
 * mostly on real files. A TempFolder gives a test its own folder and deletes it with its contents
 * when the test ends; writeFile and readFile prepare and check what lies in it. The special folder
 * test also changes environment variables, which the whole process shares.
 */
#include "framework/FileHelpers.h"

#include "platform/Archive.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;
using Strings = std::vector<std::string>;

namespace {
// A fresh empty folder per test under the build tree's test output.
class TempFolder {
 public:
  // The parent folder has to exist before mkdtemp runs. mkdtemp replaces the six X characters in
  // place, so it needs the writable buffer of tmpl.
  TempFolder() {
    std::string tmpl = std::string(QS_TEST_OUT_DIR) + "/files-XXXXXX";
    fs::create_directories(QS_TEST_OUT_DIR);
    m_path = ::mkdtemp(tmpl.data());
  }
  ~TempFolder() {
    // The error_code overload reports a failed removal here instead of throwing, which inside a
    // destructor would end the process.
    std::error_code ec;
    fs::remove_all(m_path, ec);
  }
  const std::string& path() const { return m_path; }
  // Joins text only, so a name may hold several levels, such as src/a/b, or end in a slash.
  std::string operator/(const std::string& name) const { return m_path + "/" + name; }

 private:
  std::string m_path;
};

// Replaces an existing file but does not create missing folders. The temporary stream closes at
// the end of the statement, so the content can be read as soon as this returns.
void writeFile(const std::string& path, const std::string& content) {
  std::ofstream(path, std::ios::binary) << content;
}

std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Lets a test compare a listing of several names without relying on the order in which the file
// system returns them.
Strings sorted(Strings v) {
  std::sort(v.begin(), v.end());
  return v;
}
}  // namespace

// The extension starts at the last dot of the last path component, so the dot in dir.d/noext does
// not count and .hidden is all extension. The folder part keeps its closing separator, which lets
// the four parts be joined back into the path.
TEST(FileHelpersTest, SplitPathAcceptsBothSeparators) {
  const struct {
    const char* path;
    const char* drive;
    const char* dir;
    const char* name;
    const char* ext;
  } cases[] = {
      {"C:\\Musik\\Lied.wav", "C:", "\\Musik\\", "Lied", ".wav"},
      {"/home/u/song.tar.gz", "", "/home/u/", "song.tar", ".gz"},
      {"sub\\dir/file", "", "sub\\dir/", "file", ""},
      {"file.", "", "", "file", "."},
      {".hidden", "", "", "", ".hidden"},
      {"dir.d/noext", "", "dir.d/", "noext", ""},
      {"D:", "D:", "", "", ""},
      {"", "", "", "", ""},
  };
  for (const auto& c : cases) {
    // Starting from "x" shows whether a part that is absent is really emptied and not just left
    // alone.
    std::string drive = "x", dir = "x", name = "x", ext = "x";
    splitPath(c.path, &drive, &dir, &name, &ext);
    EXPECT_EQ(drive, c.drive) << c.path;
    EXPECT_EQ(dir, c.dir) << c.path;
    EXPECT_EQ(name, c.name) << c.path;
    EXPECT_EQ(ext, c.ext) << c.path;
  }
  std::string name;
  // A null pointer means that the caller does not want this part.
  splitPath("a/b.c", nullptr, nullptr, &name, nullptr);
  EXPECT_EQ(name, "b");
}

// A leading separator or a drive makes a path count as not relative, even C:x without a slash. The
// empty path counts as relative.
TEST(FileHelpersTest, RelativePaths) {
  const struct {
    const char* path;
    bool relative;
  } cases[] = {
      {"sub\\file.wav", true}, {"sub/file.wav", true},  {"file", true},
      {"", true},              {"\\root\\file", false}, {"/home/u", false},
      {"C:\\x", false},        {"C:x", false},
  };
  for (const auto& c : cases) EXPECT_EQ(isRelativePath(c.path), c.relative) << c.path;
}

// One call takes off a single slash, so a// becomes a/, and the root / becomes an empty string.
TEST(FileHelpersTest, RemoveTrailingSlashRemovesOne) {
  const struct {
    const char* in;
    const char* out;
  } cases[] = {{"a\\\\", "a\\"}, {"a//", "a/"}, {"a", "a"}, {"", ""}, {"/", ""}};
  for (const auto& c : cases) {
    std::string s = c.in;
    removeTrailingSlash(s);
    EXPECT_EQ(s, c.out);
  }
}

// Refuses separators, a drive colon, the empty name and the two dot folders, as these could lead
// out of the folder the name is joined to. The name ..a passes, because two dots matter only when
// they are the whole name.
TEST(FileHelpersTest, PlainFileNamesStayInTheirFolder) {
  for (const char* ok : {"a.wav", "temp0", "..a", "a b"}) EXPECT_TRUE(isPlainFileName(ok)) << ok;
  for (const char* bad : {"", ".", "..", "../x", "a\\b", "a/b", "/etc", "C:x"})
    EXPECT_FALSE(isPlainFileName(bad)) << bad;
  EXPECT_EQ(toNativeSeparators("sub\\dir\\f.wav"), "sub/dir/f.wav");
}

TEST(FileHelpersTest, ProgramFolderIsTheExecutablesFolder) {
  const std::string folder = getProgramFolder();
  EXPECT_EQ(folder, fs::canonical("/proc/self/exe").parent_path().string());
  EXPECT_TRUE(folderExists(folder));
  // A trailing build-output folder is stripped.
  const std::string last = fs::path(folder).filename().string();
  // Declaring the test's own folder name a build folder makes the stripping testable wherever the
  // executable was built.
  setBuildConfigNames({"Release", last});
  EXPECT_EQ(getProgramFolder(true), fs::path(folder).parent_path().string());
  // The names stay set between calls, so they are emptied before the plain lookup and for the
  // tests that follow.
  setBuildConfigNames({});
  EXPECT_EQ(getProgramFolder(), folder);
}

TEST(FileHelpersTest, SpecialFoldersFollowXdg) {
  TempFolder tmp;
  const char* oldHome = std::getenv("HOME");
  // Copied because the pointer from getenv may no longer be valid once setenv has changed the
  // variable.
  const std::string savedHome = oldHome ? oldHome : "";
  ::setenv("HOME", tmp.path().c_str(), 1);
  ::unsetenv("XDG_DATA_HOME");
  ::setenv("XDG_CONFIG_HOME", (tmp / "cfg").c_str(), 1);

  // Without the create flag a missing folder gives an empty path. With it the folder is made,
  // including the .local level above.
  EXPECT_EQ(getSpecialFolderPath(CSIDL_APPDATA, false), "");
  EXPECT_EQ(getSpecialFolderPath(CSIDL_APPDATA, true), tmp / ".local/share");
  EXPECT_TRUE(folderExists(tmp / ".local/share"));
  // No user-dirs.dirs exists yet, so the fallback is Documents below HOME.
  EXPECT_EQ(getSpecialFolderPath(CSIDL_PERSONAL, true), tmp / "Documents");

  fs::create_directories(tmp / "cfg");
  // The file is looked up below XDG_CONFIG_HOME. Its comment line has to be skipped and $HOME
  // replaced by the temporary folder.
  writeFile(tmp / "cfg/user-dirs.dirs", "# comment\nXDG_DOCUMENTS_DIR=\"$HOME/Dokumente\"\n");
  EXPECT_EQ(getSpecialFolderPath(CSIDL_PERSONAL, true), tmp / "Dokumente");
  ::setenv("XDG_DATA_HOME", (tmp / "data/").c_str(), 1);
  // The slash at the end of the variable's value is dropped.
  EXPECT_EQ(getSpecialFolderPath(CSIDL_APPDATA, true), tmp / "data");
  // An unknown folder id gives an empty path even when creating is allowed.
  EXPECT_EQ(getSpecialFolderPath(12345, true), "");

  ::unsetenv("XDG_DATA_HOME");
  ::unsetenv("XDG_CONFIG_HOME");
  if (oldHome) ::setenv("HOME", savedHome.c_str(), 1);
}

TEST(FileHelpersTest, FilesAndFolders) {
  TempFolder tmp;
  EXPECT_TRUE(createDirectory(tmp / "sub/"));
  EXPECT_FALSE(createDirectory(tmp / "sub"));  // exists
  EXPECT_FALSE(createDirectory(tmp / "a/b"));  // parent missing
  EXPECT_TRUE(folderExists(tmp / "sub"));
  EXPECT_TRUE(folderExists(tmp / "sub/"));
  EXPECT_FALSE(fileExists(tmp / "sub"));
  writeFile(tmp / "f.txt", "x");
  EXPECT_TRUE(fileExists(tmp / "f.txt"));
  EXPECT_FALSE(folderExists(tmp / "f.txt"));
  EXPECT_FALSE(fileExists(""));
  // A folder is refused, even an empty one.
  EXPECT_FALSE(deleteFile(tmp / "sub"));
  EXPECT_TRUE(deleteFile(tmp / "f.txt"));
  EXPECT_FALSE(fileExists(tmp / "f.txt"));
  EXPECT_FALSE(deleteFile(tmp / "f.txt"));
}

TEST(FileHelpersTest, ListDirectoryMatchesWildcards) {
  TempFolder tmp;
  for (const char* f : {"song.wav_1.cachef", "song.wav_2.cachef", "song.wav.txt", "other.cachef",
                        "noext"})
    writeFile(tmp / f, "");
  createDirectory(tmp / "folder.cachef");
  // The old entry must vanish: each listing replaces the content of the vector. The two flags ask
  // for files and for folders, in this order.
  Strings names = {"stale"};
  listDirectory(tmp / "song.wav*.cachef", names, true, false);
  EXPECT_EQ(sorted(names), (Strings{"song.wav_1.cachef", "song.wav_2.cachef"}));
  listDirectory(tmp / "*.cachef", names, true, true);
  EXPECT_EQ(sorted(names),
            (Strings{"folder.cachef", "other.cachef", "song.wav_1.cachef", "song.wav_2.cachef"}));
  listDirectory(tmp / "*.*", names, false, true);
  EXPECT_EQ(names, (Strings{"folder.cachef"}));
  listDirectory(tmp / "*.*", names, true, false);
  EXPECT_EQ(names.size(), 5u);  // "*.*" takes names without a dot too
  listDirectory(tmp / "song.wav_?.cachef", names, true, false);
  EXPECT_EQ(names.size(), 2u);
  listDirectory(tmp / "*.*", names, false, false);
  EXPECT_TRUE(names.empty());
  // A missing folder is no error here; it just lists nothing.
  listDirectory(tmp / "missing/*.*", names, true, true);
  EXPECT_TRUE(names.empty());
}

TEST(FileHelpersTest, CopyFolderCopiesTheTree) {
  TempFolder tmp;
  fs::create_directories(tmp / "src/a/b");
  writeFile(tmp / "src/top.txt", "top");
  writeFile(tmp / "src/a/b/deep.txt", "deep");
  fs::create_directories(tmp / "dst");
  // A file of the same name in the target is overwritten, and an existing target folder is no
  // obstacle.
  writeFile(tmp / "dst/top.txt", "old");
  ASSERT_TRUE(copyFolder(tmp / "src/", tmp / "dst"));
  EXPECT_EQ(readFile(tmp / "dst/top.txt"), "top");
  EXPECT_EQ(readFile(tmp / "dst/a/b/deep.txt"), "deep");

  EXPECT_TRUE(copyFolder(tmp / "src", tmp / "new"));  // target created
  EXPECT_EQ(readFile(tmp / "new/a/b/deep.txt"), "deep");
  EXPECT_FALSE(copyFolder(tmp / "missing", tmp / "x"));
  // Only the last level of the target is created; missing parents make the copy fail.
  EXPECT_FALSE(copyFolder(tmp / "src", tmp / "no/such/parent"));
  // Into itself would never end.
  EXPECT_FALSE(copyFolder(tmp / "src", tmp / "src/a/inner"));
}

// The number rises until the name is free, and folders take up names as well as files. The
// extension is part of the name, so .qntx starts again at 0 while .xml is already at 2.
TEST(FileHelpersTest, TempFileNamesSkipWhatExists) {
  TempFolder tmp;
  EXPECT_EQ(makeTempFileName(tmp.path(), ".xml"), tmp / "temp0.xml");
  writeFile(tmp / "temp0.xml", "");
  createDirectory(tmp / "temp1.xml");
  EXPECT_EQ(makeTempFileName(tmp.path(), ".xml"), tmp / "temp2.xml");
  EXPECT_EQ(makeTempFileName(tmp.path(), ".qntx"), tmp / "temp0.qntx");
}

TEST(FileHelpersTest, FileTimesAreTicksSince1601) {
  TempFolder tmp;
  writeFile(tmp / "t.wav", "");
  // The first entry is the access time, the second the write time that is read back.
  struct timespec times[2] = {{0, 0}, {1700000000, 123456789}};
  ASSERT_EQ(::utimensat(AT_FDCWD, (tmp / "t.wav").c_str(), times, 0), 0);
  FILETIME ft;
  ASSERT_TRUE(getFileWriteTime(tmp / "t.wav", &ft));
  // A tick is 100 ns. The first term is the 11644473600 seconds from 1601 to 1970, the second the
  // 1700000000 seconds since, and the third the 123456789 ns with the last two digits cut off.
  EXPECT_EQ(fileTimeToTicks(ft), 116444736000000000ull + 17000000000000000ull + 1234567ull);
  EXPECT_FALSE(getFileWriteTime(tmp / "missing", &ft));
  // A double of this size has steps of about 2 microseconds, so the ticks cannot be compared
  // exactly.
  EXPECT_NEAR(fileTimeToSeconds(&ft), 11644473600.0 + 1700000000.1234567, 1e-5);
  clearFileTime(&ft);
  EXPECT_EQ(ft.dwLowDateTime, 0u);
  EXPECT_EQ(ft.dwHighDateTime, 0u);
  // Ticks are read as signed: -20000000 of them are two seconds before 1601.
  const FILETIME negative = fileTimeFromTicks(uint64_t(-20000000));
  EXPECT_EQ(fileTimeToSeconds(&negative), -2.0);
}

// Two times match when they differ by a whole number of hours, at most maxHours, give or take the
// tolerance, whose limit is included. So -3601 s is one hour and 1 s off and matches within 2 s,
// but 1800 s is near no whole hour. A negative maxHours refuses even equal times.
TEST(FileHelpersTest, FileTimesMatchAcrossWholeHours) {
  const FILETIME a = fileTimeFromUnix(1700000000, 0);
  const struct {
    int64_t offsetSeconds;
    double tolerance;
    int maxHours;
    bool match;
  } cases[] = {
      {3600, 2.0, 1, true},    {3600, 2.0, 0, false},      {0, 0.0, 0, true},
      {2, 2.0, 0, true},       {3, 2.0, 0, false},         {-3601, 2.0, 1, true},
      {7200, 2.0, 1, false},   {24 * 3600 + 1, 3.0, 24, true}, {25 * 3600, 3.0, 24, false},
      {1800, 2.0, 24, false},  {0, 3.0, -1, false},        {5 * 3600, 1.0, INT32_MAX, true},
  };
  for (const auto& c : cases) {
    const FILETIME b = fileTimeFromUnix(1700000000 + c.offsetSeconds, 0);
    EXPECT_EQ(fileTimesMatch(&a, &b, c.tolerance, c.maxHours), c.match)
        << c.offsetSeconds << " s, " << c.maxHours << " h";
    EXPECT_EQ(fileTimesMatch(&b, &a, c.tolerance, c.maxHours), c.match);
  }
}

TEST(FileHelpersTest, SerializeFileTimeLowWordFirst) {
  FILETIME ft = fileTimeFromTicks(0x0102030405060708ull);
  CMemFile file;
  {
    CArchive ar(file, CArchive::store);
    serializeFileTime(ar, ft);
  }
  // The low word 0x05060708 comes first and each word starts with its lowest byte, so the bytes
  // run from 8 down to 1.
  EXPECT_EQ(file.data(), (std::vector<uint8_t>{8, 7, 6, 5, 4, 3, 2, 1}));
  file.seek(0);
  CArchive ar(file, CArchive::load);
  FILETIME back;
  serializeFileTime(ar, back);
  EXPECT_EQ(fileTimeToTicks(back), 0x0102030405060708ull);
  // The eight bytes are used up, so a further load throws instead of returning a made-up time.
  EXPECT_THROW(serializeFileTime(ar, back), CArchiveException);
}

TEST(FileHelpersTest, VersionAndSystem) {
  std::string version;
  EXPECT_TRUE(getFileVersionString("/proc/self/exe", &version));
  // A version has four parts and therefore three dots.
  int parts = 0;
  for (char c : version) parts += c == '.';
  EXPECT_EQ(parts, 3) << version;
  // A file that exists but carries no such version fails just like a missing one.
  EXPECT_FALSE(getFileVersionString("/bin/sh", &version));
  EXPECT_FALSE(getFileVersionString("/no/such/file", &version));
  EXPECT_GT(getPhysicalMemory(), 16.0);
  EXPECT_GE(getProcessorCount(), 1);
  redirectClassesRoot();
  restoreClassesRoot();
}
