#pragma once
#include <functional>
#include <string>

class CArchive;

// Whole-file access for the program's databases. read and write see an
// archive over the whole file; a CArchiveException they raise is turned
// into the German reason.

// False with the reason in *error (when given) when the file cannot be
// opened or read raises; what read changes is its own affair (the databases
// load into a new object and take it over only at the end).
bool readDatabaseFile(const std::string& path, const std::function<void(CArchive&)>& read,
                      std::string* error);
// Writes a temporary file in the same folder and renames it over path only
// when everything was written, so a failed save leaves the old file as it
// was. False with the reason in *error (when given).
bool writeDatabaseFile(const std::string& path, const std::function<void(CArchive&)>& write,
                       std::string* error);
