#pragma once

#include <exception>
#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>

class CDiskFile;

// A file written beside its target and put in the target's place only when
// complete, so a failed or killed save leaves the previous file as it was.
//
// The rules every writer shares:
// - a target the user may not write is refused, not replaced;
// - the new file gets the mode (and, where permitted, the owner) of the old;
// - a link keeps pointing where it did: the file it names is replaced;
// - devices and other special files are written in place;
// - a target whose name is longer than its folder allows is refused before
//   anything is written;
// - the temporary file ".qs-save-<process>-<n>.tmp", short whatever the
//   target's name, is created exclusively in the target's folder, never
//   through a link, and held locked while it is written, so the next save
//   into the folder can remove the leftovers of a killed one (its process
//   gone) without touching a save that is still running;
// - the new file's data is on the disk before it takes the old one's place,
//   and its name after, so that a power cut leaves the old file or the new.
class CSafeSave {
 public:
  enum Status { ok, notWritable, cannotCreate };

  explicit CSafeSave(const std::string& target);
  // Removes the temporary file unless it was committed.
  ~CSafeSave();
  CSafeSave(const CSafeSave&) = delete;
  CSafeSave& operator=(const CSafeSave&) = delete;

  // Opens file for writing: the temporary file, or the target itself when it
  // is written in place. Memory running out is a failure (ENOMEM), not an
  // exception.
  Status open(CDiskFile& file);
  // Puts the written and closed temporary file in the target's place.
  // False when that fails, its data cannot be put on the disk included; the
  // temporary file is then removed and the target is as it was. Only when
  // the disk fails to keep the new name (after the rename) is the new file
  // in place and the save still reported as failed. failure() tells which.
  bool commit();
  enum class Failure {
    none,
    notReplaced,    // the target is as it was
    dataNotOnDisk,  // the disk could not keep the data; the target is as it was
    nameNotOnDisk,  // the new file is in place; the disk could not keep its name
  };
  // Why the last commit failed; none while none did.
  Failure failure() const { return m_failure; }
  // Why the save failed and what became of the file that was there, as
  // German sentences for the user: the reason of writeError (what ended the
  // writing of the file), else of the failed commit; then, where the file
  // that was there stays as it was, "Die bisherige Datei bleibt erhalten.".
  std::string failureText(const std::exception* writeError = nullptr) const;
  // After a failed open: the system's reason, as a German sentence ("Der
  // Datenträger ist voll."); empty where the system gave none (a target the
  // user may not write).
  std::string openFailureText() const;
  // Removes the temporary file.
  void discard();
  // The mode (before the umask) of a target that does not exist yet, in
  // place of 0666: a copy of a private file stays private. Set before open.
  void setNewFileMode(unsigned mode) { m_newMode = mode & 0777; }

  // The file that is replaced: the target, or the file its link names.
  const std::string& target() const { return m_target; }
  const std::string& tempPath() const { return m_temp; }
  bool inPlace() const { return m_inPlace; }

 private:
  Status openTemp(CDiskFile& file);

  std::string m_target;
  std::string m_temp;
  bool m_inPlace = false;
  unsigned m_newMode = 0666;
  int m_lockFd = -1;  // keeps the temporary file's lock until it is renamed
  bool m_replacing = false;  // a file is there that only a commit replaces
  Failure m_failure = Failure::none;
  int m_error = 0;  // errno of the failed open or commit, where the system gave one
};

// The sentence that tells the user a failed save left the file at target as
// it was: "Die bisherige Datei bleibt erhalten." where target is a file that
// a save replaces only when it is complete; empty where there is none (a new
// file, a device written in place).
std::string keptFileText(const std::string& target);

// The call that puts the data of an open file or folder on the disk
// (fsync). Tests replace it to make it fail or to see when a save makes it,
// the benchmark to measure a save without it. Returns the call before.
using DiskSyncCall = int (*)(int fd);
DiskSyncCall replaceDiskSync(DiskSyncCall sync);

// Copies the regular file source to target through a CSafeSave; a new
// target gets the source's mode. False when source cannot be read or target
// not be written; target is then as it was.
bool copyFileSafely(const std::string& source, const std::string& target);

// Whether the user may replace the existing file path: the system's write
// check, and for a user whom that check never stops (root) the owner's write
// bit, so a file made read-only stays read-only for everybody.
bool mayReplaceFile(const std::string& path);

// Removes the temporary files that killed saves left in target's folder,
// and those that earlier builds' saves of target left ("<target>.tmp<n>"):
// regular files of the user's own that no running save holds. Returns how
// many were removed.
int removeSaveLeftovers(const std::string& target);
// The same for files that work beside a save of target kept under its
// temporary name plus a suffix ("<target>.tmp<n><suffix>"), where no running
// save holds "<target>.tmp<n>" any more.
int removeSaveCompanionLeftovers(const std::string& target, std::initializer_list<std::string_view> suffixes);

// Calls visit with each name in folder but "." and "..", and the folder open
// as dir for the *at calls. Unlike std::filesystem's iterators, whose
// allocations fail inside noexcept code and end the program, memory running
// out (in visit) throws std::bad_alloc to the caller. Nothing for a folder
// that cannot be read.
void forEachNameIn(const std::string& folder, const std::function<void(int dir, const char* name)>& visit);

// Removes, in folder, the user's own regular files whose names match and
// that no running save holds. Returns how many were removed. Memory running
// out ends the walk early.
int removeLeftoversIn(const std::string& folder,
                      const std::function<bool(const std::string& name)>& matches);

// "<base>.tmp<n>" for the name base: the temporary name earlier builds gave
// a save of base.
bool isSaveTempNameOf(const std::string& name, const std::string& base);
// A temporary name of CSafeSave (".qs-save-<process>-<n>.tmp").
bool isSaveTempName(std::string_view name);
// One whose process has gone: what a killed save left.
bool isKilledSaveTempName(std::string_view name);

// name cut to at most room bytes, not inside a UTF-8 character.
std::string fitFileName(const std::string& name, size_t room);
