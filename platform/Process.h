#pragma once
#include <string>
#include <vector>

// Starts another program with an argument vector, never through a shell, so
// arguments reach it verbatim whatever spaces or quotes they hold.
struct ProcessResult {
  bool started = false;  // found, executable and waited for
  int exitCode = -1;     // -1 when it did not exit normally (killed by a signal)
  std::string output;    // stdout and stderr together, in the order written

  bool succeeded() const { return started && exitCode == 0; }
};

// argv[0] is searched on PATH when it has no slash. The program reads an
// empty stdin; this call waits for it to end.
ProcessResult runProcess(const std::vector<std::string>& argv);

// The program can be started: an executable file at that path, or found on
// PATH when the name has no slash.
bool programAvailable(const std::string& program);
