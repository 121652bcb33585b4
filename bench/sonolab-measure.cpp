// sonolab-measure: measures the program's road on a sound file and prints
// one JSON line per run. Not a feature for users.
//
//   sonolab-measure spectrum FILE [--threads N]
//
// Exit codes: 0 done, 1 the file or the computation failed, 2 bad usage.
#include "audio/SpectrumCreation.h"
#include "audio/WMAudioReader.h"
#include "audio/WavFile.h"
#include "audio/WavePool.h"
#include "audio/WaveSpectrum.h"
#include "audio/FFT.h"

#include <fmt/format.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace {

using Args = std::vector<std::string>;

// The project's creation settings: Gauss window 2.0 of 0.1 s, 100 spectrum
// samples per second, improved resolution, no cut-off.
constexpr double windowSeconds = 0.1;
constexpr double spectrumRate = 100.0;
constexpr double gaussParam = 2.0;
constexpr int improvedResolution = 1;

struct Sound {
  std::unique_ptr<CWavePool> left, right;  // right null for mono
};

bool hasExtension(const std::string& path, const std::string& ext) {
  if (path.size() < ext.size()) return false;
  return std::equal(ext.rbegin(), ext.rend(), path.rbegin(),
                    [](char a, char b) { return a == std::tolower(static_cast<unsigned char>(b)); });
}

// Reads both channels of a sound file: WAV through the WAV reader, anything
// else through the compressed-audio reader.
bool loadSound(const std::string& path, Sound& sound, std::string& error) {
  CWavePool* left = nullptr;
  CWavePool* right = nullptr;
  const int ok = hasExtension(path, ".wav") ? loadWaveFile(path, 1, &left, &right, error, nullptr)
                                             : loadWMAudioFile(path, 1, &left, &right, error, nullptr);
  sound.left.reset(left);
  sound.right.reset(right);
  return ok != 0;
}

bool parseThreads(const Args& args, size_t& i, int& threads) {
  if (i + 1 >= args.size()) return false;
  const std::string& v = args[++i];
  const auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), threads);
  return ec == std::errc() && end == v.data() + v.size() && threads >= 1;
}

// The spectrum of every channel, as a new project makes it (creation, then
// the real frequencies).
int runSpectrum(const Args& args) {
  std::string file;
  int threads = 0;  // one worker per processor
  for (size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--threads") {
      if (!parseThreads(args, i, threads)) return 2;
    } else if (file.empty()) {
      file = args[i];
    } else {
      return 2;
    }
  }
  if (file.empty()) return 2;

  Sound sound;
  std::string error;
  if (!loadSound(file, sound, error)) {
    fmt::print(stderr, "{}\n", error);
    return 1;
  }
  const CWavePool& left = *sound.left;
  const int channels = sound.right ? 2 : 1;
  const int rate = left.getSampleRate();
  const int fftSize = getNearestFFTSize(windowSeconds, rate);

  const auto start = std::chrono::steady_clock::now();
  std::vector<std::unique_ptr<CWaveSpectrum>> spectra;
  for (int c = 0; c < channels; ++c) {
    std::unique_ptr<CWaveSpectrum> s(createSpectrumFromPools(
        sound.left.get(), sound.right.get(), c == 0 ? 1 : 2, 0, left.getSize() - 1, fftSize,
        spectrumRate, WINDOW_GAUSS, gaussParam, 0, improvedResolution, 0.0, &error, nullptr,
        threads));
    if (!s) {
      fmt::print(stderr, "{}\n", error);
      return 1;
    }
    s->calcAllFrqOffsets();
    spectra.push_back(std::move(s));
  }
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

  const CWaveSpectrum& first = *spectra.front();
  const long long points = static_cast<long long>(channels) * first.getSampleCount() *
                           first.getFrqCount();
  fmt::print("{{\"audio_s\":{},\"channels\":{},\"samples\":{},\"points\":{},\"spectrum_s\":{:.3f}}}\n",
             static_cast<double>(left.getSize()) / rate, channels, first.getSampleCount(), points,
             seconds);
  return 0;
}

struct Subcommand {
  const char* name;
  const char* usage;
  int (*run)(const Args& args);
};

const Subcommand subcommands[] = {
    {"spectrum", "spectrum FILE [--threads N]", runSpectrum},
};

int usage() {
  std::fputs("usage:\n", stderr);
  for (const Subcommand& s : subcommands) fmt::print(stderr, "  sonolab-measure {}\n", s.usage);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return usage();
  const std::string name = argv[1];
  for (const Subcommand& s : subcommands) {
    if (name == s.name) {
      const int result = s.run(Args(argv + 2, argv + argc));
      return result == 2 ? usage() : result;
    }
  }
  return usage();
}
