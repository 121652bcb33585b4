#pragma once
#include <cstdint>
#include <vector>

class CWavePool;

// The program-wide wave clipboard, held by the main frame: the copied
// samples of one or two channels as 16-bit codes of the value range [-1, 1]
// (65535 steps: code 0 is -1, 32767 is 0, 65534 is +1).
struct CWaveClipboard {
  int32_t m_hasContent = 0;
  int32_t m_sampleRate = 0;
  int32_t m_channelCount = 0;
  std::vector<uint16_t> m_codes[2];

  // 0 for v <= -1 (and NaN), 65534 for v >= 1, else trunc((v + 1) 32767 + 0.5).
  static uint16_t encodeSample(double v);
  // -1 + code / 32767.
  static double decodeSample(uint16_t code);

  // The copy command: content set, the rate of the first pool, one code
  // vector per given pool (one or two) with samples first..last, which must
  // lie inside every pool; with one pool the second vector is emptied.
  // Whole or not at all: when memory runs out the clipboard keeps what it
  // held.
  void copyFrom(const std::vector<const CWavePool*>& pools, int first, int last);
  // What copyFrom puts into a clipboard, built apart from any.
  static CWaveClipboard copyOf(const std::vector<const CWavePool*>& pools, int first, int last);
  int getSampleCount() const { return static_cast<int>(m_codes[0].size()); }
};
