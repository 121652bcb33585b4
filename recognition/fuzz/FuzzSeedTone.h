#pragma once
// A key tone for the seeds of the instrument fuzz targets: a synthesised
// harmonic tone through the program's spectrum creation, defined in the
// instrument as the define-tones command does.
#include <memory>
#include <string>

#include "audio/FFT.h"
#include "framework/fuzz/FuzzSupport.h"
#include "audio/PitchMath.h"
#include "audio/SpectrumCreation.h"
#include "audio/WavePool.h"
#include "audio/WaveSpectrum.h"
#include "platform/Archive.h"
#include "recognition/WaveInstrument.h"

inline void defineSeedTone(CWaveInstrument& instr, int key) {
  CWavePool pool;
  pool.setSampleRate(44100);
  pool.setSize(8192);
  const double f0 = pitchToFrq(440.0, key + 21.1);
  for (int n = 1; n <= 6; ++n) pool.addSignal(waveSine, n * f0, 0.2 / n, 0.0, 0, 0, 0, 0, 0, 0);
  std::string error;
  std::unique_ptr<CWaveSpectrum> spectrum(createSpectrumFromPools(
      &pool, nullptr, 1, 0, pool.getSize() - 1, 4096, 100.0, WINDOW_GAUSS, 2.0, 1, 0, 0.0, &error,
      nullptr, 1));
  if (spectrum) instr.defineKeyTone(key, spectrum->getSample(spectrum->getSampleCount() / 2));
}

inline void writeSeed(const char* dir, const std::string& name, const CMemFile& f) {
  qsfuzz::writeFile(std::string(dir) + "/" + name, f.data());
}
