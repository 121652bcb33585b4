#pragma once
#include <string>
#include <vector>

// Runs peer programs (sox, ffmpeg, python) from the tests with an argument
// vector, never through a shell.
struct ToolResult {
  bool started = false;
  int exitCode = -1;
  std::string output;  // stdout and stderr together
};

// argv[0] is searched on PATH when it has no slash.
ToolResult runTool(const std::vector<std::string>& argv);
// The program can be started (found and executable).
bool toolAvailable(const std::string& program);
// QS_TEST_OUT_DIR + "/" + name, the folder made when missing.
std::string testOutPath(const std::string& name);
