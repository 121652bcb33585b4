// WAV reader: the bytes as a file, then what the pools first feed (sample
// period, scaling checks, spectrum creation).
#include "audio/SpectrumCreation.h"
#include "audio/WavFile.h"
#include "audio/WavePool.h"
#include "audio/WaveSpectrum.h"
#include "framework/fuzz/FuzzSupport.h"

#include <cmath>
#include <memory>

namespace {

CWavePool tone(int rate, int n, double frq) {
  CWavePool pool;
  pool.setSampleRate(rate);
  pool.setSize(n);
  for (int i = 0; i < n; ++i) pool[i] = static_cast<float>(0.5 * std::sin(2 * M_PI * frq * i / rate));
  return pool;
}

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
  static qsfuzz::TempFile file(".wav");
  const std::string& path = file.write(data, size);
  for (int keepStereo = 0; keepStereo < 2; ++keepStereo) {
    CWavePool* left = nullptr;
    CWavePool* right = nullptr;
    std::string error;
    if (!loadWaveFile(path, keepStereo, &left, &right, error, nullptr)) continue;
    std::unique_ptr<CWavePool> l(left), r(right);
    volatile double period = l->getSamplePeriod() * l->getSize();
    (void)period;
    l->scaleToFit(1);
    if (!keepStereo) makeSpectrum(*l);
    if (r) {
      CWavePool* pools[2] = {l.get(), r.get()};
      scaleToFitStereo(pools, 1);
    }
  }
  return 0;
}

extern "C" void qsFuzzWriteSeeds(const char* dir) {
  const CWavePool a = tone(8000, 64, 440.0), b = tone(8000, 64, 660.0);
  const std::string d(dir);
  std::string error;
  saveWavePoolsToWaveFile(&a, nullptr, d + "/mono8.wav", 0, error);
  // Long enough for a spectrum sample at the project's settings.
  const CWavePool longer = tone(8000, 1100, 440.0);
  saveWavePoolsToWaveFile(&longer, nullptr, d + "/spectrum8.wav", 0, error);
  saveWavePoolsToWaveFile(&a, nullptr, d + "/mono16.wav", 1, error);
  saveWavePoolsToWaveFile(&a, &b, d + "/stereo8.wav", 0, error);
  saveWavePoolsToWaveFile(&a, &b, d + "/stereo16.wav", 1, error);
}
