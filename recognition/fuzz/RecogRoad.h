#pragma once
// What the fuzz targets run after a successful load: the tone carpet and the
// three recognition steps over the first few samples of a spectrum, so that a
// damaged value meets its first real use while each input stays cheap.
#include "audio/SpectrumCreation.h"
#include "audio/WavePool.h"
#include "audio/WaveSpectrum.h"
#include "framework/GdiTypes.h"
#include "recognition/CarpetWorkers.h"
#include "recognition/ToneCarpet.h"
#include "recognition/ToneExtractParam.h"
#include "recognition/ToneRecog.h"
#include "recognition/ToneTable.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace qsfuzz {

constexpr int kRoadSamples = 3;

// Carpet and recognition over at most kRoadSamples samples of spectrum; a
// given carpet (of the spectrum's sample count) is used as it is.
inline void runRecognition(CWaveSpectrum& spectrum, const CToneExtractParam& params,
                           CToneCarpet* loadedCarpet = nullptr) {
  const int n = std::min(spectrum.getSampleCount(), kRoadSamples);
  if (n < 1) return;
  CToneCarpet ownCarpet;
  ownCarpet.setNumSamples(spectrum.getSampleCount());
  CToneCarpet& carpet = loadedCarpet ? *loadedCarpet : ownCarpet;
  CToneTable table;
  table.setNumSamples(spectrum.getSampleCount());
  CToneRecog recog;
  std::string error;
  if (!recog.init(&spectrum, nullptr, &carpet, &table, 440.0, 0, 2, 1, RGB(0, 128, 128),
                  RGB(255, 128, 0), &error))
    return;
  std::recursive_mutex lock;
  if (!loadedCarpet) CCarpetWorkers::calcRange(&recog, 0, n - 1, 1, &lock);
  recog.toneRecog_step1(params, -1, 0, n - 1, nullptr);
  recog.toneRecog_step2(params, nullptr);
  std::vector<int> starts, firstCells;
  recog.toneRecog_step3(params, 0, starts, firstCells, nullptr);
}

// A short spectrum of a few partials, made with the program's own road.
inline std::unique_ptr<CWaveSpectrum> smallSpectrum() {
  CWavePool pool;
  pool.setSampleRate(8000);
  pool.setSize(2400);
  for (int i = 0; i < pool.getSize(); ++i) {
    const double t = i / 8000.0;
    pool[i] = static_cast<float>(0.3 * std::sin(2 * M_PI * 440.0 * t) +
                                 0.2 * std::sin(2 * M_PI * 660.0 * t) * (i > 1200));
  }
  std::string error;
  std::unique_ptr<CWaveSpectrum> spectrum(createSpectrumFromPools(
      &pool, nullptr, 1, 0, pool.getSize() - 1, getNearestFFTSize(0.05, 8000), 40.0, WINDOW_GAUSS,
      2.0, 0, 1, 0.0, &error, nullptr, 1));
  if (spectrum) spectrum->calcAllFrqOffsets();
  return spectrum;
}

}  // namespace qsfuzz
