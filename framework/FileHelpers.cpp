/*
 * Path parsing, folder and file access, file-time arithmetic and a few system queries, built on
 * POSIX calls and std::filesystem. Paths are split as plain text, without touching the disk.
 * Copying a folder combines the listing, existence and folder-making functions here with
 * copyFileSafely for the files, and calls itself for subfolders. The state kept between calls is
 * the list of build folder names, which a mutex guards. File times pass through one unsigned
 * 64-bit tick count and are held as two 32-bit words.
 */
#include "framework/FileHelpers.h"

#include "platform/Archive.h"
#include "platform/SafeSave.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {
bool isSeparator(char c) { return c == '\\' || c == '/'; }

// Taken by both the setter and getProgramFolder, because the two may run on different threads.
std::mutex g_buildConfigMutex;
std::vector<std::string> g_buildConfigNames;

// HOME wins over the account entry, and an empty HOME counts as unset. The result is empty when
// neither source names a folder.
std::string homeFolder() {
  if (const char* home = std::getenv("HOME"); home && *home) return home;
  if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir) return pw->pw_dir;
  return {};
}

// $NAME as an absolute path, or "" when unset or relative (the XDG rule).
std::string absoluteEnv(const char* name) {
  const char* v = std::getenv(name);
  return v && v[0] == '/' ? std::string(v) : std::string();
}

// XDG_DOCUMENTS_DIR from user-dirs.dirs, "" when not configured.
std::string xdgDocumentsFolder(const std::string& home) {
  std::string config = absoluteEnv("XDG_CONFIG_HOME");
  if (config.empty()) config = home + "/.config";
  // A file that cannot be opened yields no lines, so it ends in the same empty result as a file
  // without the key.
  std::ifstream in(config + "/user-dirs.dirs");
  std::string line;
  const std::string key = "XDG_DOCUMENTS_DIR=";
  while (std::getline(in, line)) {
    // Leading blanks are allowed, but the key must follow them directly, so a line commented out
    // with '#' does not match.
    const size_t at = line.find_first_not_of(" \t");
    if (at == std::string::npos || line.compare(at, key.size(), key) != 0) continue;
    std::string value = line.substr(at + key.size());
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
      value = value.substr(1, value.size() - 2);
    // With home /home/u the value "$HOME/Docs" becomes /home/u/Docs. A value without that prefix
    // must be absolute, otherwise the entry counts as not configured. The first line with the key
    // decides; later ones are not read.
    if (value.rfind("$HOME", 0) == 0)
      value = home + value.substr(5);
    else if (value.empty() || value[0] != '/')
      return {};
    removeTrailingSlash(value);
    return value;
  }
  return {};
}

// stat follows symbolic links: a link to a folder counts as a folder, and a link to nothing counts
// as missing.
bool statPath(const std::string& path, struct stat* st) {
  return !path.empty() && ::stat(path.c_str(), st) == 0;
}

// Windows wildcard match: '*' any run, '?' any one character.
bool wildcardMatch(const char* pattern, const char* name) {
  // starP remembers the last '*' and starN where the text after its run begins. On a mismatch the
  // run grows by one character and matching resumes behind the star, so no recursion is needed.
  // For "a*c" and "abcc" the star first takes "b", finds a character left over, then takes "bc"
  // and matches. Letters are compared with their case.
  const char* starP = nullptr;
  const char* starN = nullptr;
  while (*name) {
    if (*pattern == '*') {
      starP = pattern++;
      starN = name;
    } else if (*pattern == '?' || *pattern == *name) {
      ++pattern;
      ++name;
    } else if (starP) {
      pattern = starP + 1;
      name = ++starN;
    } else {
      return false;
    }
  }
  while (*pattern == '*') ++pattern;
  // The name is used up here, so it matches only if nothing but stars was left in the pattern.
  return *pattern == '\0';
}

// Compares whole path components, so /a/bc is not inside /a/b. Equal paths count as inside. Both
// paths must be canonical, since ".." and links are not resolved here.
bool isInside(const fs::path& inner, const fs::path& outer) {
  auto i = inner.begin();
  for (auto o = outer.begin(); o != outer.end(); ++o, ++i)
    if (i == inner.end() || *i != *o) return false;
  return true;
}
}  // namespace

// ---- Paths ------------------------------------------------------------------

void splitPath(const std::string& path, std::string* drive, std::string* dir,
               std::string* name, std::string* ext) {
  // "C:\a.b\file.tar.gz" splits into "C:", "\a.b\", "file.tar" and ".gz". No output may be the
  // path string itself, which is still read after the first output is written.
  size_t pos = 0;
  if (path.size() >= 2 && path[1] == ':') pos = 2;
  if (drive) *drive = path.substr(0, pos);
  size_t nameStart = pos;
  for (size_t i = pos; i < path.size(); ++i)
    if (isSeparator(path[i])) nameStart = i + 1;
  if (dir) *dir = path.substr(pos, nameStart - pos);
  size_t dot = path.find_last_of('.');
  // A dot before the name belongs to a folder and starts no extension; the extension is then
  // empty.
  if (dot == std::string::npos || dot < nameStart) dot = path.size();
  if (name) *name = path.substr(nameStart, dot - nameStart);
  if (ext) *ext = path.substr(dot);
}

// A drive alone makes a path not relative, even in "C:name", which has no separator.
bool isRelativePath(const std::string& path) {
  std::string drive, dir;
  splitPath(path, &drive, &dir, nullptr, nullptr);
  return drive.empty() && (dir.empty() || !isSeparator(dir[0]));
}

// The root "/" becomes an empty string; folderExists and listDirectory turn that back into "/".
void removeTrailingSlash(std::string& path) {
  if (!path.empty() && isSeparator(path.back())) path.pop_back();
}

std::string toNativeSeparators(const std::string& path) {
  std::string out = path;
  std::replace(out.begin(), out.end(), '\\', '/');
  return out;
}

bool isPlainFileName(const std::string& name) {
  if (name.empty() || name == "." || name == "..") return false;
  if (name.size() >= 2 && name[1] == ':') return false;
  // A null byte is refused as well, because system calls take C strings and would see only the
  // part before it.
  return std::none_of(name.begin(), name.end(), [](char c) { return isSeparator(c) || c == '\0'; });
}

void setBuildConfigNames(const std::vector<std::string>& names) {
  std::lock_guard lock(g_buildConfigMutex);
  g_buildConfigNames = names;
}

std::string getProgramFolder(bool /*ofModule*/) {
  std::error_code ec;
  // The link leads to the executable itself, whatever the working folder or the command used to
  // start it.
  const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  if (ec) return {};
  std::string folder = exe.parent_path().string();
  removeTrailingSlash(folder);
  std::lock_guard lock(g_buildConfigMutex);
  const size_t slash = folder.find_last_of('/');
  if (slash != std::string::npos) {
    const std::string last = folder.substr(slash + 1);
    // One folder level at most is removed: with "Release" in the list, /opt/app/Release gives
    // /opt/app.
    if (std::find(g_buildConfigNames.begin(), g_buildConfigNames.end(), last) !=
        g_buildConfigNames.end())
      folder.erase(slash);
  }
  return folder;
}

// ---- Folders and files ------------------------------------------------------

std::string getSpecialFolderPath(int csidl, bool create) {
  const std::string home = homeFolder();
  std::string path;
  switch (csidl) {
    case CSIDL_APPDATA:
    case CSIDL_LOCAL_APPDATA:
      path = absoluteEnv("XDG_DATA_HOME");
      if (path.empty() && !home.empty()) path = home + "/.local/share";
      break;
    case CSIDL_PERSONAL:
      path = xdgDocumentsFolder(home);
      if (path.empty() && !home.empty()) path = home + "/Documents";
      break;
    default:
      return {};
  }
  removeTrailingSlash(path);
  if (path.empty()) return {};
  if (!folderExists(path)) {
    std::error_code ec;
    if (!create || !fs::create_directories(path, ec)) return {};
  }
  return path;
}

bool createDirectory(const std::string& path) {
  std::string p = path;
  removeTrailingSlash(p);
  // The process umask takes its bits away from 0777.
  return !p.empty() && ::mkdir(p.c_str(), 0777) == 0;
}

bool folderExists(const std::string& path) {
  std::string p = path;
  removeTrailingSlash(p);
  struct stat st;
  // The root folder "/" loses its only character above.
  if (p.empty() && !path.empty()) p = "/";
  return statPath(p, &st) && S_ISDIR(st.st_mode);
}

bool fileExists(const std::string& path) {
  struct stat st;
  return statPath(path, &st) && !S_ISDIR(st.st_mode);
}

bool deleteFile(const std::string& path) {
  // Given a symbolic link, this removes the link and leaves its target alone.
  return !path.empty() && ::unlink(path.c_str()) == 0;
}

void listDirectory(const std::string& pattern, std::vector<std::string>& names, bool files,
                   bool folders) {
  names.clear();
  if (!files && !folders) return;
  std::string drive, dir, name, ext;
  splitPath(pattern, &drive, &dir, &name, &ext);
  std::string folder = drive + dir;
  const std::string namePattern = name + ext;
  removeTrailingSlash(folder);
  // The folder is empty in two cases: the pattern had no folder part, which means the current
  // folder, or it was of the form "/name", which means the root.
  if (folder.empty()) folder = dir.empty() ? "." : "/";
  // "*.*" needs its own test, since wildcardMatch would insist on a dot and miss a name such as
  // README.
  const bool matchAll = namePattern == "*.*" || namePattern == "*";
  std::error_code ec;
  // With the error code the iterator reports instead of throwing: a folder that cannot be opened
  // gives an empty list, and an error on the way ends the list early.
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string entry = it->path().filename().string();
    if (entry == "." || entry == "..") continue;
    if (!matchAll && !wildcardMatch(namePattern.c_str(), entry.c_str())) continue;
    std::error_code typeEc;
    // Follows links, so a link to a folder is listed among the folders; copyFolder relies on this
    // to find and skip it.
    const bool isFolder = it->is_directory(typeEc);
    if (typeEc) continue;
    if (isFolder ? folders : files) names.push_back(entry);
  }
}

bool copyFolder(const std::string& source, const std::string& target) {
  std::string src = source, dst = target;
  removeTrailingSlash(src);
  removeTrailingSlash(dst);
  if (!folderExists(src)) return false;
  if (!folderExists(dst) && !createDirectory(dst)) return false;
  // A target inside the source would be copied into itself without end.
  std::error_code ec;
  // canonical resolves only existing paths, so the target has to be created before this check.
  // Copying a folder onto itself is refused too, as equal paths count as inside.
  const fs::path srcCanon = fs::canonical(src, ec);
  if (ec) return false;
  const fs::path dstCanon = fs::canonical(dst, ec);
  if (ec || isInside(dstCanon, srcCanon)) return false;

  std::vector<std::string> names;
  listDirectory(src + "/*.*", names, true, false);
  for (const std::string& n : names)
    if (!copyFileSafely(src + "/" + n, dst + "/" + n)) return false;
  listDirectory(src + "/*.*", names, false, true);
  for (const std::string& n : names) {
    // A link to a folder may lead back up the tree: it is not followed.
    std::error_code linkEc;
    if (fs::is_symlink(src + "/" + n, linkEc)) continue;
    // The subfolder goes through all the checks above again. After a failure, whatever was copied
    // so far stays in the target.
    if (!copyFolder(src + "/" + n, dst + "/" + n)) return false;
  }
  return true;
}

// Nothing is created or reserved: a second call before the file is made returns the same name.
// lstat looks at a link itself, so a link to nothing also counts as taken.
std::string makeTempFileName(const std::string& folder, const std::string& extension) {
  for (long long n = 0;; ++n) {
    const std::string path = folder + "/temp" + std::to_string(n) + extension;
    struct stat st;
    // An existing folder of that name would make the file unwritable.
    if (::lstat(path.c_str(), &st) != 0) return path;
  }
}

// ---- File times ---------------------------------------------------------------

uint64_t fileTimeToTicks(const FILETIME& ft) {
  // The high word is widened before the shift, because shifting a 32-bit value by 32 is undefined.
  return (uint64_t(ft.dwHighDateTime) << 32) | ft.dwLowDateTime;
}

FILETIME fileTimeFromTicks(uint64_t ticks) {
  FILETIME ft;
  ft.dwLowDateTime = static_cast<uint32_t>(ticks);
  ft.dwHighDateTime = static_cast<uint32_t>(ticks >> 32);
  return ft;
}

FILETIME fileTimeFromUnix(int64_t seconds, int64_t nanoseconds) {
  // A second has 10^7 ticks and a tick 100 ns, so the last two digits of the nanoseconds are
  // dropped: 1 s and 250 ns give the epoch offset plus 10000002.
  return fileTimeFromTicks(
      static_cast<uint64_t>(seconds * 10000000LL + nanoseconds / 100 + kFileTimeUnixEpoch));
}

bool getFileWriteTime(const std::string& path, FILETIME* out) {
  struct stat st;
  // On failure *out keeps its old value.
  if (!statPath(path, &st)) return false;
  *out = fileTimeFromUnix(st.st_mtim.tv_sec, st.st_mtim.tv_nsec);
  return true;
}

void clearFileTime(FILETIME* ft) {
  ft->dwLowDateTime = 0;
  ft->dwHighDateTime = 0;
}

double fileTimeToSeconds(const FILETIME* ft) {
  // A double has 53 significant bits, so present-day times come out in steps of about two
  // microseconds.
  return static_cast<double>(static_cast<int64_t>(fileTimeToTicks(*ft))) * 1e-7;
}

bool fileTimesMatch(const FILETIME* a, const FILETIME* b, double toleranceSeconds, int maxHours) {
  if (maxHours < 0) return false;
  // With a 3601 s later than b, a tolerance of 2 and maxHours 1, d is 3601 and the nearest hour
  // -1; |-3600 + 3601| = 1 lies within the tolerance, so the times match.
  const double d = fileTimeToSeconds(a) - fileTimeToSeconds(b);
  // |h * 3600 + d| is smallest at the whole h nearest -d / 3600 within range;
  // its neighbours are checked too against rounding at the half hour.
  const double nearest = std::clamp(std::round(-d / 3600.0), -double(maxHours), double(maxHours));
  for (double h = nearest - 1; h <= nearest + 1; h += 1)
    if (h >= -maxHours && h <= maxHours && std::fabs(h * 3600.0 + d) <= toleranceSeconds)
      return true;
  return false;
}

void serializeFileTime(CArchive& ar, FILETIME& ft) {
  ar.io(ft.dwLowDateTime);
  ar.io(ft.dwHighDateTime);
}

// ---- Version and system -------------------------------------------------------

#ifndef QS_VERSION_MAJOR
#define QS_VERSION_MAJOR 2
// These defaults depend on the major number alone, so a build has to define all four numbers or
// none.
#define QS_VERSION_MINOR 0
#define QS_VERSION_PATCH 0
#define QS_VERSION_TWEAK 0
#endif

bool getFileVersionString(const std::string& path, std::string* out) {
  std::error_code ec;
  const fs::path exe = fs::canonical("/proc/self/exe", ec);
  if (ec) return false;
  const fs::path file = fs::canonical(path, ec);
  // Both sides are canonical, so a relative path or a link to the program is recognised as well.
  if (ec || file != exe) return false;
  *out = fmt::format("{}.{}.{}.{}", QS_VERSION_MAJOR, QS_VERSION_MINOR, QS_VERSION_PATCH,
                     QS_VERSION_TWEAK);
  return true;
}

double getPhysicalMemory() {
  const long pages = ::sysconf(_SC_PHYS_PAGES);
  const long pageSize = ::sysconf(_SC_PAGE_SIZE);
  // sysconf gives -1 for a value it cannot tell. The product is formed in double, where a large
  // memory cannot overflow a long.
  if (pages <= 0 || pageSize <= 0) return 0.0;
  return static_cast<double>(pages) * static_cast<double>(pageSize) / 1048576.0;
}

int getProcessorCount() {
  // The library may return 0 when the count is unknown.
  const unsigned n = std::thread::hardware_concurrency();
  return n > 0 ? static_cast<int>(n) : 1;
}

// ---- Registry ---------------------------------------------------------------

void redirectClassesRoot() {}
void restoreClassesRoot() {}
