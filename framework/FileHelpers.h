#pragma once
#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

class CArchive;

// Paths, folders, files, file times and system facts. Paths are UTF-8;
// stored paths may use "\" or "/" and a drive letter, and every parser here
// accepts both separators. Paths built here use "/". A folder path is held
// without a trailing separator. Stateless and callable from any thread.

// ---- Paths ------------------------------------------------------------------

// drive with its colon, folder with its trailing separator, name, extension
// with its dot; each non-null output receives its part.
void splitPath(const std::string& path, std::string* drive, std::string* dir,
               std::string* name, std::string* ext);
// No drive and the folder part empty or not beginning with a separator.
bool isRelativePath(const std::string& path);
// Removes one trailing "\" or "/".
void removeTrailingSlash(std::string& path);
// "\" becomes "/".
std::string toNativeSeparators(const std::string& path);
// A name read from a file that may be joined to a folder without leaving
// it: not empty, no separator, no drive, not "." or "..".
bool isPlainFileName(const std::string& name);
// The folder of the running executable, without trailing separator, with a
// trailing build-output folder (setBuildConfigNames) stripped. There is one
// module, so ofModule changes nothing.
std::string getProgramFolder(bool ofModule = false);
// Build-output folder names that getProgramFolder strips from the end.
void setBuildConfigNames(const std::vector<std::string>& names);

// ---- Folders and files ------------------------------------------------------

// Special folder ids of the per-user folders.
enum : int {
  CSIDL_PERSONAL = 0x0005,      // the documents folder
  CSIDL_APPDATA = 0x001A,       // per-user application data
  CSIDL_LOCAL_APPDATA = 0x001C, // the same here
};
// The folder without trailing separator (created with its parents when
// create is set and it is missing), or "" on failure or an unknown id.
std::string getSpecialFolderPath(int csidl, bool create);
// One folder level; false when it exists or cannot be made.
bool createDirectory(const std::string& path);
bool folderExists(const std::string& path);
// Exists and is no folder.
bool fileExists(const std::string& path);
// Deletes a file (not a folder); false when it cannot.
bool deleteFile(const std::string& path);
// The bare names matching pattern (a folder, a separator and a name with the
// wildcards "*" and "?"; "*.*" matches every name) in the order of the file
// system, without "." and "..", files and/or folders as asked.
void listDirectory(const std::string& pattern, std::vector<std::string>& names, bool files,
                   bool folders);
// Copies the files, then the subfolders of source into target (created when
// missing; existing files overwritten). False at the first failure, and for
// a target inside the source.
bool copyFolder(const std::string& source, const std::string& target);
// folder + "/temp<n>" + extension for the first n = 0, 1, ... naming nothing
// that exists.
std::string makeTempFileName(const std::string& folder, const std::string& extension);

// ---- File times (FILETIME: 100-ns ticks since 1601-01-01 UTC) ----------------

struct FILETIME {
  uint32_t dwLowDateTime = 0;
  uint32_t dwHighDateTime = 0;
};
// Ticks between 1601-01-01 and 1970-01-01.
constexpr int64_t kFileTimeUnixEpoch = 116444736000000000LL;
uint64_t fileTimeToTicks(const FILETIME& ft);
FILETIME fileTimeFromTicks(uint64_t ticks);
FILETIME fileTimeFromUnix(int64_t seconds, int64_t nanoseconds);
bool getFileWriteTime(const std::string& path, FILETIME* out);
void clearFileTime(FILETIME* ft);
// The ticks, taken as signed, times 1e-7.
double fileTimeToSeconds(const FILETIME* ft);
// True when the times differ by whole hours (-maxHours..maxHours) plus at
// most toleranceSeconds; false for a negative maxHours.
bool fileTimesMatch(const FILETIME* a, const FILETIME* b, double toleranceSeconds, int maxHours);
// Low word, then high word, each a little-endian u32; both directions.
void serializeFileTime(CArchive& ar, FILETIME& ft);

// ---- Version and system -------------------------------------------------------

// "%d.%d.%d.%d" of the program version for the running executable; false for
// any other file (only the program carries a version here).
bool getFileVersionString(const std::string& path, std::string* out);
// Total physical memory in MB.
double getPhysicalMemory();
// At least 1.
int getProcessorCount();

// ---- Registry ---------------------------------------------------------------

// Document file types are registered per user anyway; nothing to redirect.
void redirectClassesRoot();
void restoreClassesRoot();
