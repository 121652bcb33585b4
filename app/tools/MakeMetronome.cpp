// Writes the metronome clicks "Metronome1.wav" (the accented first beat) and
// "MetronomeX.wav" into the given folder: 16-bit mono PCM at 44100 Hz.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <numbers>
#include <string>
#include <vector>

namespace {
void put32(std::vector<uint8_t>& b, uint32_t v) {
  for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
void put16(std::vector<uint8_t>& b, uint16_t v) {
  b.push_back(static_cast<uint8_t>(v));
  b.push_back(static_cast<uint8_t>(v >> 8));
}
bool writeClick(const std::string& path, double frequency) {
  const int rate = 44100, n = rate / 20;
  std::vector<uint8_t> b = {'R', 'I', 'F', 'F'};
  put32(b, 36 + n * 2);
  for (char c : std::string("WAVEfmt ")) b.push_back(static_cast<uint8_t>(c));
  put32(b, 16);
  put16(b, 1);
  put16(b, 1);
  put32(b, rate);
  put32(b, rate * 2);
  put16(b, 2);
  put16(b, 16);
  for (char c : std::string("data")) b.push_back(static_cast<uint8_t>(c));
  put32(b, n * 2);
  for (int i = 0; i < n; ++i) {
    const double t = static_cast<double>(i) / rate;
    const double v = 0.8 * std::exp(-t * 80) * std::sin(2 * std::numbers::pi * frequency * t);
    put16(b, static_cast<uint16_t>(static_cast<int16_t>(std::lround(v * 32767))));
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
