#pragma once
#include <string>
#include <vector>

// Runs the program's own Python scripts (the folder "PythonScripts" beside
// the program) with the system's python3. Scripts get an argument list,
// never a command line, so paths with blanks or quotes arrive as they are.
// Standard output and error go to "py.log" and "py.err" in the user data
// folder's "Log", rewritten on every run.

struct PythonRunOptions {
  // The script is killed after this long; 0 waits without limit.
  int timeoutSeconds = 300;
  // Text of the progress dialog that lets the user cancel the wait.
  std::string description = "Python-Skript wird ausgeführt...";
};

struct PythonPaths {
  std::string interpreter;   // the program's "Python23" interpreter, else python3
  std::string scriptFolder;  // the working directory of every script
  std::string logFolder;
};
PythonPaths pythonPaths();
// Tests point the runner elsewhere; empty fields keep the defaults.
void setPythonPathsForTest(const PythonPaths& paths);

// Waits for the script under a cancellable progress dialog (on this thread
// when no dialog is installed). True when it exited with 0; otherwise false
// with a German message in error, which carries the start of the script's
// output after a non-zero exit.
bool runPythonScript(const std::string& scriptName, const std::vector<std::string>& arguments,
                     std::string& error, const PythonRunOptions& options = {});

// Converts a QntXML archive into MusicXML: QntToMusic.py gets both paths
// without their extensions ("-l1 -f IN -o OUT"), made absolute (the script
// runs in its own folder), reads IN.qntx and writes OUT.xml.
bool convertWithQntToMusic(const std::string& inputPath, const std::string& outputPath,
                           std::string& error);

// Cuts the extension off the file name (folder and base name remain).
std::string withoutExtension(const std::string& path);

// The longest text the error message takes of the script's output.
constexpr size_t kPythonErrorOutputMax = 9999;
