// The bytes of a 16-bit PCM WAV file, for the build tools that make the
// program's sounds.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace pcmwav {

inline void put32(std::vector<uint8_t>& b, uint32_t v) {
  for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
inline void put16(std::vector<uint8_t>& b, uint16_t v) {
  b.push_back(static_cast<uint8_t>(v));
  b.push_back(static_cast<uint8_t>(v >> 8));
}

// The header of frames frames of channels channels; the samples follow
// with put16.
inline std::vector<uint8_t> header(int rate, int channels, size_t frames) {
  const auto dataBytes = static_cast<uint32_t>(frames * 2 * static_cast<size_t>(channels));
  std::vector<uint8_t> b = {'R', 'I', 'F', 'F'};
  put32(b, 36 + dataBytes);
  for (char c : std::string("WAVEfmt ")) b.push_back(static_cast<uint8_t>(c));
  put32(b, 16);
  put16(b, 1);
  put16(b, static_cast<uint16_t>(channels));
  put32(b, static_cast<uint32_t>(rate));
  put32(b, static_cast<uint32_t>(rate * 2 * channels));
  put16(b, static_cast<uint16_t>(2 * channels));
  put16(b, 16);
  for (char c : std::string("data")) b.push_back(static_cast<uint8_t>(c));
  put32(b, dataBytes);
  return b;
}

}  // namespace pcmwav
