#include "platform/SafeSave.h"

#include "platform/Archive.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <new>
#include <stdexcept>
#include <system_error>

namespace fs = std::filesystem;

namespace {

// Enough for any folder: a name is passed over only while a link, a running
// save or a foreign file holds it.
constexpr int kMaxTempNumber = 100000;

constexpr const char* kKeptFile = "Die bisherige Datei bleibt erhalten.";

std::string folderOf(const std::string& path) {
  const fs::path dir = fs::path(path).parent_path();
  return dir.empty() ? std::string(".") : dir.string();
}

std::string fileNameOf(const std::string& path) { return fs::path(path).filename().string(); }

// An open descriptor on the regular file name in the folder open as dir
// (AT_FDCWD: name is a path) that is not being written by a running save,
// or -1; held tells whether a running save holds it. Allocates nothing.
int lockIdleFileAt(int dir, const char* name, bool* held = nullptr) {
  if (held) *held = false;
  // Nothing but a plain file is even opened: opening a device may act.
  struct stat before;
  if (::fstatat(dir, name, &before, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(before.st_mode)) return -1;
  int fd = ::openat(dir, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0 && errno == EACCES) fd = ::openat(dir, name, O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return -1;
  struct stat st;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return -1;
  }
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    if (held) *held = errno == EWOULDBLOCK;
    ::close(fd);
    return -1;
  }
  return fd;
}

int lockIdleFile(const std::string& path, bool* held = nullptr) { return lockIdleFileAt(AT_FDCWD, path.c_str(), held); }

// The temporary names: ".qs-save-<process>-<n>.tmp", short whatever the
// target's name, so a target of the longest name the folder allows can be
// saved; the process tells whether the save that made it may still run.
constexpr std::string_view kTempPrefix = ".qs-save-";
constexpr std::string_view kTempSuffix = ".tmp";

// The digits of text from pos up to stop, as a number; -1 when there are
// none or anything else.
long digitsAt(std::string_view text, size_t pos, size_t stop) {
  if (pos >= stop || stop - pos > 9) return -1;
  long v = 0;
  for (size_t i = pos; i < stop; ++i) {
    if (text[i] < '0' || text[i] > '9') return -1;
    v = v * 10 + (text[i] - '0');
  }
  return v;
}

// The process of a temporary name, or -1 when name is none.
long tempNameProcess(std::string_view name) {
  if (!name.starts_with(kTempPrefix) || !name.ends_with(kTempSuffix)) return -1;
  const size_t end = name.size() - kTempSuffix.size();
  const size_t dash = name.find('-', kTempPrefix.size());
  if (dash == std::string_view::npos || dash >= end) return -1;
  const long pid = digitsAt(name, kTempPrefix.size(), dash);
  return pid > 0 && digitsAt(name, dash + 1, end) >= 0 ? pid : -1;
}

size_t longestNameIn(const std::string& folder) {
  const long n = ::pathconf(folder.c_str(), _PC_NAME_MAX);
  return n > 0 ? static_cast<size_t>(n) : NAME_MAX;
}

std::atomic<DiskSyncCall> g_diskSync{::fsync};

// False when the disk reports that it could not keep fd's data. Some file
// systems cannot flush a folder (EINVAL): then there is nothing to wait for.
bool syncToDisk(int fd, bool folder) {
  for (;;) {
    if (g_diskSync.load()(fd) == 0) return true;
    if (errno == EINTR) continue;
    return folder && errno == EINVAL;
  }
}

}  // namespace

DiskSyncCall replaceDiskSync(DiskSyncCall sync) { return g_diskSync.exchange(sync ? sync : ::fsync); }

bool mayReplaceFile(const std::string& path) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) return errno == ENOENT;
  if (::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) != 0) return false;
  return ::geteuid() != 0 || (st.st_mode & S_IWUSR) != 0;
}

bool isSaveTempNameOf(const std::string& name, const std::string& base) {
  const std::string stem = base + ".tmp";
  if (base.empty() || name.size() <= stem.size() || name.compare(0, stem.size(), stem) != 0) return false;
  for (size_t i = stem.size(); i < name.size(); ++i)
    if (name[i] < '0' || name[i] > '9') return false;
  return true;
}

bool isSaveTempName(std::string_view name) { return tempNameProcess(name) > 0; }

bool isKilledSaveTempName(std::string_view name) {
  const long pid = tempNameProcess(name);
  // A process that is there (or another user's: EPERM) may still write it.
  return pid > 0 && pid != ::getpid() && ::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH;
}

std::string fitFileName(const std::string& name, size_t room) {
  if (name.size() <= room) return name;
  size_t cut = room;
  while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80) --cut;
  return name.substr(0, cut);
}

void forEachNameIn(const std::string& folder, const std::function<void(int dir, const char* name)>& visit) {
  DIR* dir = ::opendir(folder.c_str());
  if (!dir) return;
  const int dfd = ::dirfd(dir);
  try {
    while (const dirent* e = ::readdir(dir)) {
      const std::string_view name = e->d_name;
      if (name != "." && name != "..") visit(dfd, e->d_name);
    }
  } catch (...) {
    ::closedir(dir);
    throw;
  }
  ::closedir(dir);
}

int removeLeftoversIn(const std::string& folder,
                      const std::function<bool(const std::string& name)>& matches) {
  int removed = 0;
  try {
    forEachNameIn(folder, [&](int dir, const char* name) {
      if (!matches(std::string(name))) return;
      const int fd = lockIdleFileAt(dir, name);
      if (fd < 0) return;
      // Only the file that was checked (the name may have been reused since),
      // and only the user's own: a shared folder holds other users' files of
      // the same names, and root could remove them.
      struct stat held, now;
      if (::fstat(fd, &held) == 0 && held.st_uid == ::geteuid() &&
          ::fstatat(dir, name, &now, AT_SYMLINK_NOFOLLOW) == 0 && held.st_dev == now.st_dev &&
          held.st_ino == now.st_ino && ::unlinkat(dir, name, 0) == 0)
        ++removed;
      ::close(fd);
    });
  } catch (const std::bad_alloc&) {
    // What is left waits for the next save.
  } catch (const std::length_error&) {
  }
  return removed;
}

int removeSaveLeftovers(const std::string& target) {
  const std::string base = fileNameOf(target);
  return removeLeftoversIn(folderOf(target), [&base](const std::string& name) {
    return isKilledSaveTempName(name) || isSaveTempNameOf(name, base);
  });
}

int removeSaveCompanionLeftovers(const std::string& target, std::initializer_list<std::string_view> suffixes) {
  const std::string base = fileNameOf(target), folder = folderOf(target);
  return removeLeftoversIn(folder, [&](const std::string& name) {
    for (const std::string_view suffix : suffixes) {
      if (name.size() <= suffix.size() || !name.ends_with(suffix)) continue;
      const std::string head = name.substr(0, name.size() - suffix.size());
      if (!isSaveTempNameOf(head, base)) continue;
      bool held = false;
      const int fd = lockIdleFile(folder + "/" + head, &held);
      if (fd >= 0) ::close(fd);
      return !held;
    }
    return false;
  });
}

CSafeSave::CSafeSave(const std::string& target) : m_target(target) {
  std::error_code ec;
  if (fs::is_symlink(fs::path(target), ec)) {
    const fs::path resolved = fs::weakly_canonical(fs::path(target), ec);
    if (!ec) m_target = resolved.string();
  }
  const fs::file_status status = fs::status(fs::path(m_target), ec);
  m_inPlace = fs::exists(status) && !fs::is_regular_file(status);
}

CSafeSave::~CSafeSave() { discard(); }

CSafeSave::Status CSafeSave::open(CDiskFile& file) {
  discard();
  m_failure = Failure::none;
  m_error = 0;
  try {
    return openTemp(file);
  } catch (const std::bad_alloc&) {
  } catch (const std::length_error&) {
  }
  discard();
  m_error = ENOMEM;
  return cannotCreate;
}

CSafeSave::Status CSafeSave::openTemp(CDiskFile& file) {
  // What the system said when the temporary file could not be made.
  const auto cannot = [this] {
    m_error = errno;
    return cannotCreate;
  };
  const std::string folder = folderOf(m_target);
  // Refused before anything is written: the rename would fail at the end.
  if (!m_inPlace && fileNameOf(m_target).size() > longestNameIn(folder)) {
    m_error = ENAMETOOLONG;
    return cannotCreate;
  }
  m_replacing = !m_inPlace && !keptFileText(m_target).empty();
  if (!mayReplaceFile(m_target)) {
    if (errno == ENAMETOOLONG) m_error = ENAMETOOLONG;
    return notWritable;
  }
  if (m_inPlace) return file.open(m_target, CDiskFile::modeCreate) ? ok : cannot();
  // Killed saves of any file of the folder, and those of this target by the
  // builds that named their temporary files after it.
  removeSaveLeftovers(m_target);
  // A private file stays private while it is written; a new one gets the
  // user's usual mode.
  struct stat st;
  const mode_t mode = ::stat(m_target.c_str(), &st) == 0 ? 0600 : static_cast<mode_t>(m_newMode);
  const std::string head = folder + "/" + std::string(kTempPrefix) + std::to_string(::getpid()) + "-";
  for (int n = 0; n < kMaxTempNumber; ++n) {
    // Named before it is made: whatever fails after the file exists removes it.
    m_temp = head + std::to_string(n) + std::string(kTempSuffix);
    const int fd = ::open(m_temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
    if (fd < 0) {
      const int error = errno;
      m_temp.clear();
      if (error == EEXIST) continue;
      errno = error;
      return cannot();
    }
    m_lockFd = ::dup(fd);
    if (m_lockFd < 0 || ::flock(m_lockFd, LOCK_EX | LOCK_NB) != 0) {
      const Status failed = cannot();
      ::close(fd);
      discard();
      return failed;
    }
    if (!file.attach(fd, m_temp)) {
      const Status failed = cannot();
      discard();
      return failed;
    }
    return ok;
  }
  m_error = EEXIST;
  return cannotCreate;
}

bool CSafeSave::commit() {
  if (m_inPlace) return true;
  const auto fail = [this](Failure why) {
    const int error = errno;
    discard();
    m_failure = why;
    m_error = error;
    return false;
  };
  if (m_lockFd < 0) {
    errno = 0;
    return fail(Failure::notReplaced);
  }
  struct stat old;
  if (::stat(m_target.c_str(), &old) == 0) {
    // The owner first: a change of owner clears some mode bits.
    // Set-id bits are not carried over to a file another user may now own.
    struct stat mine;
    if (::fstat(m_lockFd, &mine) == 0 && (mine.st_uid != old.st_uid || mine.st_gid != old.st_gid) &&
        ::fchown(m_lockFd, old.st_uid, old.st_gid) != 0) {
      // Not permitted: the file becomes the user's own, as any new file.
    }
    if (::fchmod(m_lockFd, old.st_mode & 0777) != 0) return fail(Failure::notReplaced);
  }
  // A file system may carry out the rename before it writes the data: a
  // power cut then leaves an empty file where the old one was.
  if (!syncToDisk(m_lockFd, false)) return fail(Failure::dataNotOnDisk);
  // A folder we may not read cannot be flushed; the rename still stands
  // once the system writes the folder back.
  const int folder = ::open(folderOf(m_target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (std::rename(m_temp.c_str(), m_target.c_str()) != 0) {
    const int error = errno;
    if (folder >= 0) ::close(folder);
    errno = error;
    return fail(Failure::notReplaced);
  }
  ::close(m_lockFd);
  m_lockFd = -1;
  m_temp.clear();
  const bool named = folder < 0 || syncToDisk(folder, true);
  if (folder >= 0) ::close(folder);
  if (!named) m_failure = Failure::nameNotOnDisk;
  return named;
}

std::string CSafeSave::failureText(const std::exception* writeError) const {
  std::string text;
  if (writeError) {
    text = writeFailureReason(*writeError);
    const auto* archive = dynamic_cast<const CArchiveException*>(writeError);
    if (text.empty())
      text = archive && archive->cause() == CArchiveException::writeFailed
                 ? "Schreibfehler."
                 : "Beim Speichern ist ein unerwarteter Fehler aufgetreten.";
  } else {
    switch (m_failure) {
      case Failure::nameNotOnDisk:
        // The new file is in place: nothing of the old one to keep.
        return m_replacing ? "Die Datei ist ersetzt, ihr Eintrag im Ordner konnte aber nicht auf den Datenträger "
                             "geschrieben werden. Nach einem Stromausfall kann dort wieder die bisherige Datei "
                             "stehen."
                           : "Die Datei ist angelegt, ihr Eintrag im Ordner konnte aber nicht auf den Datenträger "
                             "geschrieben werden. Nach einem Stromausfall kann sie fehlen.";
      case Failure::dataNotOnDisk:
        text = "Die Daten konnten nicht auf den Datenträger geschrieben werden.";
        break;
      case Failure::none:
      case Failure::notReplaced:
        text = "Die Datei konnte nicht angelegt werden.";
        break;
    }
    if (m_error != 0) text += " " + writeErrorText(m_error);
  }
  if (m_replacing) text += std::string(" ") + kKeptFile;
  return text;
}

std::string CSafeSave::openFailureText() const {
  if (m_error == ENOENT || m_error == ENOTDIR) return "Der Ordner ist nicht vorhanden.";
  return m_error != 0 ? writeErrorText(m_error) : std::string();
}

std::string keptFileText(const std::string& target) {
  struct stat st;
  return ::stat(target.c_str(), &st) == 0 && S_ISREG(st.st_mode) ? kKeptFile : std::string();
}

void CSafeSave::discard() {
  if (!m_temp.empty()) ::unlink(m_temp.c_str());
  m_temp.clear();
  if (m_lockFd >= 0) ::close(m_lockFd);
  m_lockFd = -1;
}

bool copyFileSafely(const std::string& source, const std::string& target) {
  const int in = ::open(source.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (in < 0) return false;
  struct stat st;
  bool ok = ::fstat(in, &st) == 0 && S_ISREG(st.st_mode);
  if (ok) {
    CSafeSave save(target);
    save.setNewFileMode(st.st_mode & 0777);
    CDiskFile file;
    ok = save.open(file) == CSafeSave::ok;
    if (ok) {
      try {
        char buf[65536];
        for (;;) {
          const ssize_t n = ::read(in, buf, sizeof buf);
          if (n < 0 && errno == EINTR) continue;
          if (n < 0) throw CArchiveException(CArchiveException::endOfFile, "read failed");
          if (n == 0) break;
          file.write(buf, static_cast<size_t>(n));
        }
        file.close();
        ok = save.commit();
      } catch (const CArchiveException&) {
        file.abandon();
        ok = false;
      }
    }
  }
  ::close(in);
  return ok;
}
