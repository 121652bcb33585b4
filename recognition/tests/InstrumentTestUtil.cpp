/*
 * Synthesises harmonic tones as wave data and analyses them into spectra for the instrument tests.
 */
#include "recognition/tests/InstrumentTestUtil.h"

#include <gtest/gtest.h>

#include <string>

#include "audio/FFT.h"
#include "audio/PitchMath.h"
#include "audio/SpectrumCreation.h"
#include "audio/WavePool.h"

std::unique_ptr<CWaveSpectrum> synthToneSpectrum(double pitch, int count, double amp) {
  CWavePool pool;
  pool.setSampleRate(44100);
  pool.setSize(22050);
  const double f0 = pitchToFrq(440.0, pitch);
  // Partials stop below 20000 Hz, so high tones get fewer than count; the pool's 22050 samples
  // last half a second.
  for (int n = 1; n <= count && n * f0 < 20000.0; ++n)
    pool.addSignal(waveSine, n * f0, amp / n, 0.3 * n, 0, 0, 0, 0, 0, 0);
  std::string error;
  std::unique_ptr<CWaveSpectrum> spectrum(createSpectrumFromPools(
      &pool, nullptr, 1, 0, pool.getSize() - 1, 4096, 100.0, WINDOW_GAUSS, 2.0, 1, 0, 0.0,
      &error, nullptr, 1));
  // A failed analysis marks the running test as failed and returns null.
  if (!spectrum) ADD_FAILURE() << error;
  return spectrum;
}

const CSpecSample& middleSample(const CWaveSpectrum& spectrum) {
  return spectrum.getSample(spectrum.getSampleCount() / 2);
}
