#pragma once
#include <string>

// The single exit for a failed internal consistency check. The message is
// English ("Class::method - Reason"); the user sees it inside a German text.
// Ends the process with exit code 1. Callable from any thread.
[[noreturn]] void fatalError(const std::string& message);

// Tells the user that a stored file is newer than this program can read.
// Returns normally; the caller abandons the load.
void showFileVersionError(int fileVersion, int maxVersion);

// A version field above maxVersion that a newer program could have written.
// The formats gain a version now and then, never hundreds at once; a value
// far beyond is no version at all but the first bytes of some other file
// (a text file's first four letters read as a number).
constexpr int kNewerFileVersionSpan = 100;
bool isNewerFileVersion(int fileVersion, int maxVersion);

// For a document whose version field is above maxVersion: the file-version
// message for a plausible newer file, else that the file at path is no file
// of this program's kind (kind: "Projektdatei", "Wave-Pool-Datei").
// Returns normally; the caller abandons the load.
void showNewerOrForeignFileError(int fileVersion, int maxVersion, const std::string& path, const std::string& kind);

// The texts both routines show.
std::string fatalErrorText(const std::string& message);
std::string fileVersionErrorText(int fileVersion, int maxVersion);
std::string foreignFileErrorText(const std::string& path, const std::string& kind);
