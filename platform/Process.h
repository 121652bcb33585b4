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

// A program started in the background whose stdout and stderr go to file
// descriptors the caller opened (the child gets its own copies). Waiting is
// in slices, so a caller can give up, and a child still running when the
// object goes is killed and reaped. The child is killed with the thread
// that started it, too, also when the program is killed.
class CChildProcess {
 public:
  CChildProcess() = default;
  CChildProcess(const CChildProcess&) = delete;
  CChildProcess& operator=(const CChildProcess&) = delete;
  ~CChildProcess();

  // argv[0] is searched on PATH when it has no slash; workDir "" keeps ours.
  // stdin is empty. False when it could not be started.
  bool start(const std::vector<std::string>& argv, const std::string& workDir, int stdoutFd,
             int stderrFd);
  // Waits at most timeoutMs (0: just looks); true once the child has ended.
  bool waitFor(int timeoutMs);
  // Kills the child (SIGKILL) and reaps it.
  void kill();
  bool running() const { return m_pid > 0 && !m_ended; }
  // The exit code once ended; -1 when it did not exit normally.
  int exitCode() const { return m_exitCode; }

 private:
  bool reap(bool block);

  int m_pid = 0;
  int m_pidFd = -1;
  bool m_ended = false;
  int m_exitCode = -1;
};
