// Writes the metronome clicks "Metronome1.wav" (the accented first beat) and
// "MetronomeX.wav" into the given folder: 16-bit mono PCM at 44100 Hz.
#include "app/tools/PcmWav.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <numbers>
#include <string>
#include <vector>

namespace {
bool writeClick(const std::string& path, double frequency) {
  const int rate = 44100, n = rate / 20;
  std::vector<uint8_t> b = pcmwav::header(rate, 1, static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) {
    const double t = static_cast<double>(i) / rate;
    const double v = 0.8 * std::exp(-t * 80) * std::sin(2 * std::numbers::pi * frequency * t);
    pcmwav::put16(b, static_cast<uint16_t>(static_cast<int16_t>(std::lround(v * 32767))));
  }
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  const bool ok = std::fwrite(b.data(), 1, b.size(), f) == b.size();
  return std::fclose(f) == 0 && ok;
}
}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  const std::string dir = argv[1];
  return writeClick(dir + "/Metronome1.wav", 1760) && writeClick(dir + "/MetronomeX.wav", 880) ? 0 : 1;
}
