#include "platform/Process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <string_view>
#include <thread>

extern char** environ;

namespace {

// Starts argv with stdin empty and stdout/stderr on the given descriptors,
// in workDir unless it is empty; 0 when it could not be started.
pid_t spawnWith(const std::vector<std::string>& argv, int stdoutFd, int stderrFd,
                const std::string& workDir) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, stdoutFd, STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&actions, stderrFd, STDERR_FILENO);
  if (!workDir.empty()) posix_spawn_file_actions_addchdir_np(&actions, workDir.c_str());
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid = 0;
  const int rc = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  return rc == 0 ? pid : 0;
}

// As spawnWith, and the child is killed when this thread ends (with the
// program, killed or not), so no worker outlives the program that waits for
// it. Only async-signal-safe calls run between fork and exec.
pid_t spawnDyingWithParent(const std::vector<std::string>& argv, int stdoutFd, int stderrFd,
                           const std::string& workDir) {
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  // Tells the parent why the exec failed; closed by a successful exec.
  int report[2];
  if (pipe2(report, O_CLOEXEC) != 0) return 0;
  const pid_t parent = getpid();
  const pid_t pid = fork();
  if (pid < 0) {
    close(report[0]);
    close(report[1]);
    return 0;
  }
  if (pid == 0) {
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    int error = 0;
    if (prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || getppid() != parent) _exit(127);
    const int in = open("/dev/null", O_RDONLY | O_CLOEXEC);
    // dup2 onto itself keeps close-on-exec: clear it by hand.
    auto place = [](int from, int to) {
      return from == to ? fcntl(to, F_SETFD, 0) : dup2(from, to);
    };
    if (in < 0 || place(in, STDIN_FILENO) < 0 || place(stdoutFd, STDOUT_FILENO) < 0 ||
        place(stderrFd, STDERR_FILENO) < 0 || (!workDir.empty() && chdir(workDir.c_str()) != 0)) {
      error = errno;
    } else {
      execvp(args[0], args.data());
      error = errno;
    }
    [[maybe_unused]] const ssize_t w = write(report[1], &error, sizeof error);
    _exit(127);
  }
  close(report[1]);
  int error = 0;
  ssize_t n;
  do {
    n = read(report[0], &error, sizeof error);
  } while (n < 0 && errno == EINTR);
  close(report[0]);
  if (n > 0) {
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return 0;
  }
  return pid;
}

}  // namespace

ProcessResult runProcess(const std::vector<std::string>& argv) {
  ProcessResult result;
  if (argv.empty()) return result;
  // Close-on-exec, so that a program another thread starts meanwhile does
  // not inherit the write end and hold our read open; dup2 below gives the
  // child its own copy without the flag.
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) return result;
  const pid_t pid = spawnWith(argv, fds[1], fds[1], {});
  close(fds[1]);
  if (pid == 0) {
    close(fds[0]);
    return result;
  }
  char buf[4096];
  for (;;) {
    const ssize_t n = read(fds[0], buf, sizeof buf);
    if (n > 0) {
      result.output.append(buf, static_cast<size_t>(n));
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else {
      break;
    }
  }
  close(fds[0]);
  int status = 0;
  pid_t waited;
  do {
    waited = waitpid(pid, &status, 0);
  } while (waited < 0 && errno == EINTR);
  if (waited == pid) {
    result.started = true;
    if (WIFEXITED(status)) result.exitCode = WEXITSTATUS(status);
  }
  return result;
}

namespace {

bool isExecutableFile(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(path.c_str(), X_OK) == 0;
}

}  // namespace

bool programAvailable(const std::string& program) {
  if (program.empty()) return false;
  if (program.find('/') != std::string::npos) return isExecutableFile(program);
  const char* path = std::getenv("PATH");
  if (!path) return false;
  std::string_view dirs(path);
  while (!dirs.empty()) {
    const size_t colon = dirs.find(':');
    const std::string_view dir = dirs.substr(0, colon);
    if (!dir.empty() && isExecutableFile(std::string(dir) + "/" + program)) return true;
    if (colon == std::string_view::npos) break;
    dirs.remove_prefix(colon + 1);
  }
  return false;
}

CChildProcess::~CChildProcess() {
  if (running()) kill();
  if (m_pidFd >= 0) close(m_pidFd);
}

bool CChildProcess::start(const std::vector<std::string>& argv, const std::string& workDir,
                          int stdoutFd, int stderrFd) {
  if (argv.empty() || m_pid > 0) return false;
  const pid_t pid = spawnDyingWithParent(argv, stdoutFd, stderrFd, workDir);
  if (pid == 0) return false;
  m_pid = pid;
  m_ended = false;
  m_exitCode = -1;
  // A pid descriptor lets the wait sleep in poll(); kernels without it fall
  // back to short naps.
  m_pidFd = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
  return true;
}

bool CChildProcess::reap(bool block) {
  if (m_ended) return true;
  if (m_pid <= 0) return false;
  int status = 0;
  pid_t waited;
  do {
    waited = waitpid(m_pid, &status, block ? 0 : WNOHANG);
  } while (waited < 0 && errno == EINTR);
  if (waited != m_pid) return false;
  m_ended = true;
  m_exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return true;
}

bool CChildProcess::waitFor(int timeoutMs) {
  if (m_pid <= 0) return false;
  if (reap(false)) return true;
  if (timeoutMs <= 0) return false;
  if (m_pidFd >= 0) {
    pollfd p{m_pidFd, POLLIN, 0};
    int rc;
    do {
      rc = poll(&p, 1, timeoutMs);
    } while (rc < 0 && errno == EINTR);
    return reap(false);
  }
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (std::chrono::steady_clock::now() < end) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    if (reap(false)) return true;
  }
  return false;
}

void CChildProcess::kill() {
  if (!running()) return;
  ::kill(m_pid, SIGKILL);
  reap(true);
}
