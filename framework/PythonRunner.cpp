/*
 * Runs a Python script as a child process and turns its end into a bool and a German error text.
 * runPythonScript takes its paths from pythonPaths, opens both log files, starts the child on them
 * and polls it from a worker handed to doBackgrWork, sharing the result of the wait through a Run.
 * The exit code is looked at only after the child has ended, and the logs are read back only when
 * that code is not 0. convertWithQntToMusic is a thin caller that prepares the arguments.
 */
#include "framework/PythonRunner.h"

#include "framework/AppConstants.h"
#include "framework/BackgrWork.h"
#include "framework/BackgrWorkProt.h"
#include "framework/FileHelpers.h"
#include "platform/Process.h"

#include <fcntl.h>
#include <unistd.h>

#include <fmt/format.h>
#include <fmt/printf.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <mutex>

namespace {

const std::string kErrorPrefix = "Fehler bei Python-Skript-Ausführung: ";

// Guards g_testPaths, which setPythonPathsForTest replaces as a whole while pythonPaths may be
// reading it.
std::mutex g_testPathsMutex;
PythonPaths g_testPaths;

// Appends up to limit - out.size() bytes of the file to out.
void appendFileStart(const std::string& path, std::string& out, size_t limit) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  // A file that cannot be opened adds nothing; the caller's message simply stays shorter.
  if (fd < 0) return;
  char buf[4096];
  while (out.size() < limit) {
    // Asks for no more than is left to the limit, which counts what out already holds. With a
    // limit of 9999 and 9000 bytes present, at most 999 are added.
    const ssize_t n = read(fd, buf, std::min(sizeof buf, limit - out.size()));
    // A signal that interrupts the read is no end of file, so the read is repeated.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    out.append(buf, static_cast<size_t>(n));
  }
  close(fd);
}

// A log descriptor, closed however the start of the script ends.
class PyLogFd {
 public:
  explicit PyLogFd(int fd) noexcept : m_fd(fd) {}
  ~PyLogFd() {
    if (m_fd >= 0) close(m_fd);
  }
  // A copy would close the same descriptor a second time, by then perhaps reused for another file.
  PyLogFd(const PyLogFd&) = delete;
  PyLogFd& operator=(const PyLogFd&) = delete;
  int get() const noexcept { return m_fd; }

 private:
  int m_fd;
};

// What the worker and runPythonScript share. It lives on the stack of runPythonScript and reaches
// the worker as the untyped argument.
struct Run {
  CChildProcess* child = nullptr;
  int timeoutSeconds = 0;
  bool timedOut = false;
};

}  // namespace

PythonPaths pythonPaths() {
  PythonPaths p;
  const std::string program = getProgramFolder();
  const std::string bundled = program + "/" + appConstants.pythonFolderName + "/python3";
  if (programAvailable(bundled)) {
    p.interpreter = bundled;
  } else if (programAvailable("/usr/bin/python3")) {
    // Debian's own interpreter sees the distribution's packages; another
    // python3 first on PATH may not.
    p.interpreter = "/usr/bin/python3";
  } else {
    p.interpreter = "python3";
  }
  p.scriptFolder = program + "/" + appConstants.pythonScriptsFolderName;
  const std::string data = getUserDataFolder(true);
  p.logFolder = data.empty() ? std::string() : data + "/" + appConstants.logFolderName;
  std::lock_guard lock(g_testPathsMutex);
  // Overrides come last and field by field, so a test can replace one path and keep the other two
  // as found above.
  if (!g_testPaths.interpreter.empty()) p.interpreter = g_testPaths.interpreter;
  if (!g_testPaths.scriptFolder.empty()) p.scriptFolder = g_testPaths.scriptFolder;
  if (!g_testPaths.logFolder.empty()) p.logFolder = g_testPaths.logFolder;
  return p;
}

void setPythonPathsForTest(const PythonPaths& paths) {
  std::lock_guard lock(g_testPathsMutex);
  g_testPaths = paths;
}

bool runPythonScript(const std::string& scriptName, const std::vector<std::string>& arguments,
                     std::string& error, const PythonRunOptions& options) {
  const PythonPaths paths = pythonPaths();
  // The result is not looked at: if the folder is still missing, opening the log below fails and
  // gives the message.
  if (!paths.logFolder.empty() && !folderExists(paths.logFolder)) createDirectory(paths.logFolder);
  const std::string logPath = paths.logFolder + "/py.log";
  const std::string errPath = paths.logFolder + "/py.err";
  // -B: the script folder is the program's and is never written to.
  std::vector<std::string> argv{paths.interpreter, "-B", scriptName};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  CChildProcess child;
  bool started = false;
  {
    // O_TRUNC drops the output of the previous run, so an error text quotes this run only. The
    // enclosing block closes both descriptors here as soon as the start has been tried.
    const PyLogFd logFd(open(logPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
    if (logFd.get() < 0) {
      error = kErrorPrefix + "Kann Log-Datei '" + logPath + "' nicht anlegen.";
      return false;
    }
    const PyLogFd errFd(open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
    if (errFd.get() < 0) {
      error = kErrorPrefix + "Kann Log-Datei '" + errPath + "' nicht anlegen.";
      return false;
    }
    started = child.start(argv, paths.scriptFolder, logFd.get(), errFd.get());
  }
  if (!started) {
    error = kErrorPrefix + "Kann Python nicht starten.";
    return false;
  }

  // A negative limit becomes 0 and so means no limit.
  Run run{&child, std::max(0, options.timeoutSeconds)};
  const BackgrWorker worker = [](void* arg, CBackgrWorkProt* prot) -> int {
    Run& r = *static_cast<Run*>(arg);
    const auto begin = std::chrono::steady_clock::now();
    for (;;) {
      // The end of the script is tested before the time limit, so one that has just finished is
      // not reported as timed out. The worker returns 1 for an ended script and 0 after killing
      // it.
      if (r.child->waitFor(50)) return 1;
      const double elapsed =
          std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
      if (r.timeoutSeconds > 0 && elapsed >= r.timeoutSeconds) {
        r.timedOut = true;
        r.child->kill();
        return 0;
      }
      // Without a limit the bar creeps towards its end and never gets there.
      const double fraction =
          r.timeoutSeconds > 0 ? elapsed / r.timeoutSeconds : elapsed / (elapsed + 60.0);
      // With a limit of 300 s, 60 s give 0.2; without one, 60 s give 0.5 and 180 s give 0.75. A
      // false from setProgress ends the script just as a stop request does.
      if (!prot->setProgress(fraction) || prot->isStopRequested()) {
        r.child->kill();
        return 0;
      }
    }
  };
  const bool finished =
      doBackgrWork(worker, &run, "", options.description, nullptr, nullptr, nullptr, nullptr, 100);
  // Also asks the child itself, so that no exit code is taken from a script still running.
  // timedOut tells the time limit from a cancelled wait.
  if (!finished || child.running()) {
    child.kill();
    error = kErrorPrefix + (run.timedOut ? fmt::format("Zeitüberschreitung nach {} s; das Skript "
                                                       "wurde beendet.",
                                                       run.timeoutSeconds)
                                         : std::string("Abgebrochen; das Skript wurde beendet."));
    return false;
  }
  const int code = child.exitCode();
  if (code == 0) return true;
  std::string output;
  // Both files fill one string under one limit, standard output first; a long log can leave no
  // room for the error output.
  appendFileStart(logPath, output, kPythonErrorOutputMax);
  appendFileStart(errPath, output, kPythonErrorOutputMax);
  error = kErrorPrefix + fmt::sprintf("Code %d.", code);
  if (!output.empty()) error += " " + output;
  return false;
}

std::string withoutExtension(const std::string& path) {
  std::string drive, dir, name;
  splitPath(path, &drive, &dir, &name, nullptr);
  return drive + dir + name;
}

bool convertWithQntToMusic(const std::string& inputPath, const std::string& outputPath,
                           std::string& error) {
  // The script runs in its own folder: a relative path would name a file
  // there.
  const auto absolute = [](const std::string& path) {
    // With the error code the call reports failure instead of throwing, and the path is then
    // passed on as given.
    std::error_code ec;
    const std::filesystem::path p = std::filesystem::absolute(path, ec);
    return ec ? path : p.string();
  };
  // Only the description is set, so the default time limit of 300 s applies.
  PythonRunOptions options;
  options.description = "Umwandlung in MusicXML...";
  return runPythonScript("QntToMusic.py",
                         {"-l1", "-f", withoutExtension(absolute(inputPath)), "-o",
                          withoutExtension(absolute(outputPath))},
                         error, options);
}
