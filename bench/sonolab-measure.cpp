// sonolab-measure: measures the program's road on a sound file and prints
// one JSON line per run. Not a feature for users.
//
//   sonolab-measure spectrum FILE [--threads N]
//   sonolab-measure transcribe FILE --mid OUT.mid [--csv OUT.csv] [--threads N]
//
// Exit codes: 0 done, 1 the file or the computation failed, 2 bad usage.
#include "audio/SpectrumCreation.h"
#include "audio/WMAudioReader.h"
#include "audio/WavFile.h"
#include "audio/WavePool.h"
#include "audio/WaveSpectrum.h"
#include "audio/FFT.h"
#include "bench/TranscribeRoad.h"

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

// ---- transcribe: sound in, notes out ----------------------------------------

// The whole road with the default recognition parameters; the recognised
// tones go to a Standard MIDI File and, with --csv, to a CSV file.
int runTranscribe(const Args& args) {
  std::string file, midPath, csvPath;
  int threads = 0;  // one worker per processor
  for (size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--threads") {
      if (!parseThreads(args, i, threads)) return 2;
    } else if (args[i] == "--mid" || args[i] == "--csv") {
      if (i + 1 >= args.size()) return 2;
      (args[i] == "--mid" ? midPath : csvPath) = args[i + 1];
      ++i;
    } else if (file.empty()) {
      file = args[i];
    } else {
      return 2;
    }
  }
  if (file.empty() || midPath.empty()) return 2;

  using Clock = std::chrono::steady_clock;
  auto since = [](Clock::time_point t) {
    return std::chrono::duration<double>(Clock::now() - t).count();
  };
  TranscribeRoad road;
  std::string error;
  auto t = Clock::now();
  const bool imported = road.importSound(file, error);
  const double importSeconds = since(t);
  t = Clock::now();
  const bool made = imported && road.createSpectrum(threads, error);
  const double spectrumSeconds = since(t);
  t = Clock::now();
  const bool carpet = made && road.computeCarpet(threads, error);
  const double carpetSeconds = since(t);
  if (!carpet) {
    fmt::print(stderr, "{}\n", error);
    return 1;
  }
  t = Clock::now();
  road.recognise();
  const double recognitionSeconds = since(t);

  if (!writeNotesAsMidi(midPath, road.notes, error)) {
    fmt::print(stderr, "{}\n", error);
    return 1;
  }
  if (!csvPath.empty()) {
    const std::string csv = notesAsCsv(road.notes);
    std::FILE* f = std::fopen(csvPath.c_str(), "wb");
    bool written = f && std::fwrite(csv.data(), 1, csv.size(), f) == csv.size();
    if (f && std::fclose(f) != 0) written = false;
    if (!written) {
      fmt::print(stderr, "Fehler: Die Datei '{}' konnte nicht geschrieben werden.\n", csvPath);
      return 1;
    }
  }
  fmt::print(
      "{{\"audio_s\":{:.3f},\"samples\":{},\"import_s\":{:.3f},\"spectrum_s\":{:.3f},"
      "\"carpet_s\":{:.3f},\"recognition_s\":{:.3f},\"notes\":{}}}\n",
      road.audioSeconds(), road.spectrum->getSampleCount(), importSeconds, spectrumSeconds,
      carpetSeconds, recognitionSeconds, road.notes.size());
  return 0;
}

// ---- end of transcribe -------------------------------------------------------

struct Subcommand {
  const char* name;
  const char* usage;
  int (*run)(const Args& args);
};

const Subcommand subcommands[] = {
    {"spectrum", "spectrum FILE [--threads N]", runSpectrum},
    {"transcribe", "transcribe FILE --mid OUT.mid [--csv OUT.csv] [--threads N]", runTranscribe},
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
