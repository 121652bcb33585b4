// Compressed-audio reader (FFmpeg): the bytes as a file. Seeds are WAV files
// of the program's writer, which FFmpeg also decodes; inputs stay small so
// that each probe is cheap.
#include "audio/SpectrumCreation.h"
#include "audio/WMAudioReader.h"
#include "audio/WavFile.h"
#include "audio/WavePool.h"
#include "audio/WaveSpectrum.h"
#include "framework/fuzz/FuzzSupport.h"

#include <cmath>
#include <memory>

namespace {

// The project's spectrum settings on the loaded pool: checked always, made
// when it has only a few samples.
void makeSpectrum(const CWavePool& pool) {
  const int fft = getNearestFFTSize(0.1, pool.getSampleRate());
  int samples = 0;
  std::string error;
  if (!checkSpectrumParams(&pool, nullptr, 1, 0, pool.getSize() - 1, fft, 100.0, WINDOW_GAUSS,
                           2.0, 1, 1, 10000.0, &error, &samples, nullptr, nullptr, nullptr) ||
      samples > 4)
    return;
  std::unique_ptr<CWaveSpectrum> spectrum(createSpectrumFromPools(
      &pool, nullptr, 1, 0, pool.getSize() - 1, fft, 100.0, WINDOW_GAUSS, 2.0, 1, 1, 10000.0,
      &error, nullptr, 1));
}

}  // namespace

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
  makeSpectrum(*l);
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
