#include "recognition/tests/CarpetTestUtil.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <sstream>

#include "framework/FastMath.h"

extern char** environ;

void CarpetProject::bind(double stdPitch) {
  const int n = left->getSampleCount();
  carpet.setNumChan(right ? 2 : 1);
  carpet.setNumSamples(n);
  table.setNumSamples(n);
  recog.init(left.get(), right.get(), &carpet, &table, stdPitch, 0, 2, 1, RGB(0, 128, 128),
             RGB(255, 128, 0));
}

std::unique_ptr<CWaveSpectrum> makeFFTSpectrum(int samples, int fftSize) {
  auto spec = std::make_unique<CWaveSpectrum>();
  spec->init(samples, fftSize / 2 + 1);
  spec->setFFTFrqs(44100, fftSize);
  spec->setSampleRate(100.0);
  spec->setWaveSampleRate(44100);
  spec->setFFT(1);
  spec->setWindow(1, 2.0);
  spec->setPhaseTimeOffset(fftSize / 44100.0 * 0.5);
  return spec;
}

void addPartial(const CWaveSpectrum& spec, CSpecSample& sample, double f, double a) {
  const double width = spec.getFrq(1);
  const int centre = static_cast<int>(std::lround(f / width));
  // A Gauss window of parameter 2 has a main lobe of about 0.64 bins sigma.
  constexpr double sigma = 0.6366;
  for (int k = centre - 2; k <= centre + 2; ++k) {
    if (k < 1 || k >= spec.getFrqCount()) continue;
    const double d = (k * width - f) / width;
    const double v = a * std::exp(-0.5 * (d / sigma) * (d / sigma));
    CSpecPoint& p = sample[k];
    const double old = decodeLevel(p.amplCode);
    if (v > old) p.frqOffsetCode = encodeRange16(1, f - k * width);
    p.amplCode = encodeLevel(old + v);
  }
}

void addHarmonicTone(const CWaveSpectrum& spec, CSpecSample& sample, double f0, double a,
                     int count) {
  for (int n = 1; n <= count; ++n) {
    if (n * f0 >= spec.getMaxFrq() - 3 * spec.getFrq(1)) break;
    addPartial(spec, sample, n * f0, a / n);
  }
}

int fineCellOf(double pitch) {
  return static_cast<int>(std::lround((pitch - 20.5) / 0.1 - 0.5 + 1e-9));
}

int strongestCell(const CToneCarpetSample& s, double* level) {
  int best = -1;
  double bestLevel = 0.0;
  for (int j = 0; j < s.getNumPitches(); ++j) {
    const double l = decodeLevel(s.getCellCodes(-1, j));
    if (l > bestLevel) {
      bestLevel = l;
      best = j;
    }
  }
  if (level) *level = bestLevel;
  return best;
}

double cellLevelAt(const CToneCarpetSample& s, int p) {
  for (int j = 0; j < s.getNumPitches(); ++j)
    if (s.getCellPitch(j, 0) == p) return decodeLevel(s.getCellCodes(-1, j));
  return 0.0;
}

bool runProgram(const std::vector<std::string>& argv, std::string* output) {
  if (argv.empty()) return false;
  int fds[2];
  if (pipe(fds) != 0) return false;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addclose(&actions, fds[0]);
  posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&actions, fds[1], STDERR_FILENO);
  posix_spawn_file_actions_addclose(&actions, fds[1]);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid = 0;
  const int rc = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(fds[1]);
  if (rc != 0) {
    close(fds[0]);
    return false;
  }
  std::string out;
  char buf[4096];
  ssize_t n;
  while ((n = read(fds[0], buf, sizeof buf)) > 0) out.append(buf, size_t(n));
  close(fds[0]);
  if (output) *output = out;
  int status = 0;
  return waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

bool programAvailable(const std::string& program) {
  const char* path = std::getenv("PATH");
  if (!path) return false;
  std::stringstream dirs(path);
  std::string dir;
  while (std::getline(dirs, dir, ':'))
    if (!dir.empty() && access((dir + "/" + program).c_str(), X_OK) == 0) return true;
  return false;
}

std::string outPath(const std::string& name) {
  std::filesystem::create_directories(QS_TEST_OUT_DIR);
  return std::string(QS_TEST_OUT_DIR) + "/" + name;
}
