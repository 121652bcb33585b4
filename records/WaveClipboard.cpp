/*
 * Copies a stretch of wave samples into 16-bit codes. copyFrom lets copyOf build a separate
 * clipboard and assigns it only when finished.
 */
#include "records/WaveClipboard.h"

#include "audio/WavePool.h"
#include "framework/FastMath.h"

uint16_t CWaveClipboard::encodeSample(double v) { return encodeRange16(0, v); }

double CWaveClipboard::decodeSample(uint16_t code) { return decodeRange16(0, code); }

void CWaveClipboard::copyFrom(const std::vector<const CWavePool*>& pools, int first, int last) {
  *this = copyOf(pools, first, last);
}

CWaveClipboard CWaveClipboard::copyOf(const std::vector<const CWavePool*>& pools, int first, int last) {
  CWaveClipboard c;
  c.m_hasContent = 1;
  c.m_sampleRate = pools.empty() ? 0 : pools[0]->getSampleRate();
  c.m_channelCount = pools.size() > 1 ? 2 : 1;
  for (int k = 0; k < 2; ++k) {
    // A missing second pool or an empty range leaves the code vector empty.
    if (k >= static_cast<int>(pools.size()) || last < first) continue;
    const CWavePool& pool = *pools[k];
    std::vector<uint16_t>& codes = c.m_codes[k];
    // Both ends count: 2 to 5 are four samples.
    codes.reserve(static_cast<size_t>(last - first + 1));
    for (int i = first; i <= last; ++i) codes.push_back(encodeSample(pool[i]));
  }
  return c;
}
