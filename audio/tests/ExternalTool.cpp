/*
 * Starts a program without a shell, collects its standard output and error in one string and
 * reports its exit code. Beside that it looks up programs and makes paths in the test output
 * folder.
 */
#include "audio/tests/ExternalTool.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>

extern char** environ;

// An empty command, a failed pipe or a failed start returns the result as constructed; started is
// set only once the child has been waited for.
ToolResult runTool(const std::vector<std::string>& argv) {
  ToolResult result;
  if (argv.empty()) return result;
  int fds[2];
  if (pipe(fds) != 0) return result;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addclose(&actions, fds[0]);
  posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&actions, fds[1], STDERR_FILENO);
  // Closed only after both copies are made, as they are taken from this descriptor.
  posix_spawn_file_actions_addclose(&actions, fds[1]);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid = 0;
  const int rc = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // The parent's write end must go before reading, or the read loop would never see the end of the
  // output.
  close(fds[1]);
  if (rc != 0) {
    close(fds[0]);
    return result;
  }
  char buf[4096];
  ssize_t n;
  while ((n = read(fds[0], buf, sizeof buf)) > 0) result.output.append(buf, size_t(n));
  close(fds[0]);
  int status = 0;
  // Waiting comes after the output is read to its end; the other way round, a child with a full
  // pipe would block forever.
  if (waitpid(pid, &status, 0) == pid) {
    result.started = true;
    // posix_spawnp may report a missing program only through exit code 127.
    if (WIFEXITED(status)) result.exitCode = WEXITSTATUS(status);
  }
  return result;
}

// A name with a slash is tested as a path; other names are tried in the folders of PATH, skipping
// empty entries.
bool toolAvailable(const std::string& program) {
  if (program.find('/') != std::string::npos) return access(program.c_str(), X_OK) == 0;
  const char* path = std::getenv("PATH");
  if (!path) return false;
  std::stringstream dirs(path);
  std::string dir;
  while (std::getline(dirs, dir, ':')) {
    if (dir.empty()) continue;
    if (access((dir + "/" + program).c_str(), X_OK) == 0) return true;
  }
  return false;
}

std::string testOutPath(const std::string& name) {
  std::filesystem::create_directories(QS_TEST_OUT_DIR);
  return std::string(QS_TEST_OUT_DIR) + "/" + name;
}
