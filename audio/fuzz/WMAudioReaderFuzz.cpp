// Compressed-audio reader (FFmpeg): the bytes as a file. Seeds are WAV files
// of the program's writer, which FFmpeg also decodes; inputs stay small so
// that each probe is cheap.
#include "audio/WMAudioReader.h"
#include "audio/WavFile.h"
#include "audio/WavePool.h"
#include "framework/fuzz/FuzzSupport.h"

#include <cmath>
#include <memory>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 16384) return 0;
  static qsfuzz::TempFile file(".bin");
  const std::string& path = file.write(data, size);
  CWavePool* left = nullptr;
  CWavePool* right = nullptr;
  std::string error;
  if (!loadWMAudioFile(path, 1, &left, &right, error, nullptr)) return 0;
  std::unique_ptr<CWavePool> l(left), r(right);
  volatile double seconds = l->getSamplePeriod() * l->getSize();
  (void)seconds;
  l->scaleToFit(1);
  return 0;
}

extern "C" void qsFuzzWriteSeeds(const char* dir) {
  CWavePool a, b;
  for (CWavePool* p : {&a, &b}) {
    p->setSampleRate(8000);
    p->setSize(128);
  }
  for (int i = 0; i < 128; ++i) {
    a[i] = static_cast<float>(0.5 * std::sin(i * 0.3));
    b[i] = static_cast<float>(0.5 * std::cos(i * 0.2));
  }
  const std::string d(dir);
  std::string error;
  saveWavePoolsToWaveFile(&a, nullptr, d + "/mono16.wav", 1, error);
  saveWavePoolsToWaveFile(&a, &b, d + "/stereo8.wav", 0, error);
}
