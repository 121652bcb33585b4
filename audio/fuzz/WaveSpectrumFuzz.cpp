// Spectrum content: the first byte picks the record version (1..9) and the
// offset flag, the rest is the content. A loaded spectrum gets its real
// frequencies, a tone carpet and the recognition over its first samples.
#include "audio/WaveSpectrum.h"
#include "framework/fuzz/FuzzSupport.h"
#include "recognition/fuzz/RecogRoad.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const int version = 1 + (data[0] & 0x7F) % 9;
  const int withOffset = data[0] >> 7;
  CWaveSpectrum spectrum;
  if (!qsfuzz::load(data + 1, size - 1, [&](CArchive& ar) {
        spectrum.serializeContent(ar, version, withOffset, nullptr);
      }))
    return 0;
  for (int i = 0; i < spectrum.getSampleCount(); ++i) {
    volatile double t = spectrum.getSampleTime(i) + spectrum.getWaveAlignedTime(i);
    (void)t;
  }
  if (spectrum.getFrqCount() >= 2 && spectrum.getSampleCount() <= 64) spectrum.calcAllFrqOffsets();
  CToneExtractParam params;
  qsfuzz::runRecognition(spectrum, params);
  return 0;
}

extern "C" void qsFuzzWriteSeeds(const char* dir) {
  std::unique_ptr<CWaveSpectrum> spectrum = qsfuzz::smallSpectrum();
  if (!spectrum) return;
  // Only the first samples: the seeds stay small and the inputs fast.
  spectrum->setSampleCount(4);
  for (int version : {5, 9})
    for (int offset : {0, 1}) {
      std::vector<uint8_t> bytes{static_cast<uint8_t>((version - 1) | (offset << 7))};
      const std::vector<uint8_t> content = qsfuzz::store(
          [&](CArchive& ar) { spectrum->serializeContent(ar, version, offset, nullptr); });
      bytes.insert(bytes.end(), content.begin(), content.end());
      qsfuzz::writeSeed(dir, "spectrum-v" + std::to_string(version) + "-o" + std::to_string(offset),
                        bytes);
    }
}
