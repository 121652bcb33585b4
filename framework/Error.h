#pragma once
#include <string>

// The single exit for a failed internal consistency check. The message is
// English ("Class::method - Reason"); the user sees it inside a German text.
// Ends the process with exit code 1. Callable from any thread.
[[noreturn]] void fatalError(const std::string& message);

// Tells the user that a stored file is newer than this program can read.
// Returns normally; the caller abandons the load.
void showFileVersionError(int fileVersion, int maxVersion);

// The texts both routines show.
std::string fatalErrorText(const std::string& message);
std::string fileVersionErrorText(int fileVersion, int maxVersion);
