// The spectrum of a fixed synthetic sound, reduced to a hash of every point
// code. Speed work on spectrum creation must keep the hash; a change that
// only moves floating-point rounding is counted against the old codes and
// the hash recorded anew with that count.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>

#include "audio/FFT.h"
#include "audio/tests/Fnv1a.h"
#include "audio/SpectrumCreation.h"
#include "audio/WavePool.h"
#include "audio/WaveSpectrum.h"
#include "framework/FastMath.h"
#include "framework/NumericHelpers.h"

namespace {

constexpr int kRate = 44100;

// Two seconds of two different chords with vibrato, tremolo and noise.
struct StereoSound {
  CWavePool left, right;
  StereoSound() {
    seedRandom(7);
    for (CWavePool* p : {&left, &right}) {
      p->setSampleRate(kRate);
      p->setSize(2 * kRate);
      p->zeroAll();
    }
    for (double f : {82.4, 164.8, 207.7, 246.9, 659.3, 1975.5, 5274.0})
      left.addSignal(waveSine, f, 0.08, f * 0.003, 0.04, 2.5, 0, f * 0.004, 5.0, 0);
    for (double f : {73.4, 146.8, 185.0, 220.0, 880.0, 2349.3, 7040.0})
      right.addSignal(waveSine, f, 0.08, 0.7, 0, 0, 0, 0, 0, 0);
    left.addNoise(0, left.getSize() - 1, 0.005);
    right.addNoise(0, right.getSize() - 1, 0.02);
  }
};

const StereoSound& sound() {
  static const StereoSound s;
  return s;
}

uint64_t spectrumHash(const CWaveSpectrum& spec) {
  uint64_t h = 0xcbf29ce484222325ull;
  for (int t = 0; t < spec.getSampleCount(); ++t) {
    const CSpecSample& sample = spec.getSample(t);
    for (int f = 0; f < sample.getSize(); ++f) {
      const CSpecPoint& p = sample[f];
      const uint8_t codes[4] = {p.amplCode, p.phaseCode, static_cast<uint8_t>(p.frqOffsetCode),
                                static_cast<uint8_t>(p.frqOffsetCode >> 8)};
      h = fnv1a(h, codes, sizeof codes);
    }
  }
  return h;
}

struct Golden {
  const char* what;
  int mode;
  int improved;
  int realFrq;
  double maxFrq;
  // With 256-bit vectors in the FFT and without: the two paths round
  // differently.
  uint64_t wideHash;
  uint64_t narrowHash;
};

TEST(SpectrumGoldenHash, SyntheticSoundKeepsEveryPointCode) {
  // The project's settings (improved resolution, decimated to 10 kHz, real
  // frequencies) and the plain transform, each channel and the mean.
  const Golden cases[] = {
      {"project, left", 1, 1, 1, 10000.0, 0x62b60fa0cada7f80ull, 0x62b60fa0cada7f80ull},
      {"project, right", 2, 1, 1, 10000.0, 0x225f5a71a5e341dbull, 0x225f5a71a5e341dbull},
      {"improved, mean", 0, 1, 0, 0.0, 0x6abca353421b9ed0ull, 0x6abca353421b9ed0ull},
      {"plain, half difference", 3, 0, 0, 0.0, 0x7f74c8dd79cf6bfeull, 0x7f74c8dd79cf6bfeull},
  };
  const StereoSound& s = sound();
  const bool wideAvailable = CFFT::usesWideVectors();
  for (bool wide : {true, false}) {
    if (wide && !wideAvailable) continue;
    CFFT::allowWideVectors(wide);
    for (const Golden& c : cases) {
      for (int workers : {1, 3}) {
        std::string error;
        std::unique_ptr<CWaveSpectrum> spec(createSpectrumFromPools(
            &s.left, &s.right, c.mode, 0, s.left.getSize() - 1, getNearestFFTSize(0.1, kRate),
            100.0, WINDOW_GAUSS, 2.0, c.realFrq, c.improved, c.maxFrq, &error, nullptr, workers));
        ASSERT_TRUE(spec) << error;
        EXPECT_EQ(spectrumHash(*spec), wide ? c.wideHash : c.narrowHash)
            << std::hex << c.what << (wide ? ", wide" : ", narrow") << ", " << workers
            << " workers: hash 0x" << spectrumHash(*spec);
      }
    }
  }
  CFFT::allowWideVectors(true);
}

}  // namespace
