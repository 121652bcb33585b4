// The tone carpet of a fixed synthetic piece, reduced to a hash of every
// cell byte. Speed work on the carpet road must leave each byte as it was:
// a changed hash means changed results, not only changed speed.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <mutex>

#include "audio/FFT.h"
#include "audio/PitchMath.h"
#include "audio/tests/Fnv1a.h"
#include "recognition/CarpetWorkers.h"
#include "recognition/tests/CarpetTestUtil.h"

namespace {

constexpr int kSamples = 60;

uint64_t carpetHash(const CToneCarpet& carpet) {
  uint64_t h = 0xcbf29ce484222325ull;
  for (int s = 0; s < carpet.getNumSamples(); ++s) {
    const std::vector<CToneCarpetCell>& cells = carpet.getSample(s).getCells();
    const int32_t count = static_cast<int32_t>(cells.size());
    h = fnv1a(h, &count, sizeof count);
    h = fnv1a(h, cells.data(), cells.size() * sizeof(CToneCarpetCell));
  }
  return h;
}

// Notes that start, swell, decay and overlap: a held bass, a broken chord, a
// melody of slightly mistuned notes and a short loud chord. Each channel
// gets its own arrangement through `voice`.
void fillChannel(CWaveSpectrum& spec, int voice) {
  for (int s = 0; s < kSamples; ++s) {
    CSpecSample& sample = spec.getSample(s);
    const double bass = voice == 0 ? 36.0 : 31.0;
    addHarmonicTone(spec, sample, pitchToFrq(440.0, bass), 0.15 + 0.002 * s);
    const double chord[3] = {55.0 + voice, 59.0 + voice, 62.0 + voice};
    for (int i = 0; i < 3; ++i) {
      const int start = 5 + 7 * i;
      if (s >= start) addHarmonicTone(spec, sample, pitchToFrq(440.0, chord[i]), 0.2 * std::exp(-0.04 * (s - start)));
    }
    const double melody = 72.0 + ((s / 9) % 5) * 2.0 - voice * 5.0 + 0.13 * ((s / 9) % 3);
    addHarmonicTone(spec, sample, pitchToFrq(440.0, melody), 0.3 - 0.02 * (s % 9), 12);
    if (s >= 40 && s < 46)
      for (double p : {48.0, 52.0, 67.0}) addHarmonicTone(spec, sample, pitchToFrq(440.0, p), 0.5);
  }
}

void buildProject(CarpetProject& p, bool stereo) {
  p.left = makeFFTSpectrum(kSamples);
  fillChannel(*p.left, 0);
  if (stereo) {
    p.right = makeFFTSpectrum(kSamples);
    fillChannel(*p.right, 1);
  }
  p.bind();
}

struct Golden {
  bool stereo;
  uint64_t hash;
};

TEST(CarpetGoldenHash, SyntheticPieceKeepsEveryCellByte) {
  const Golden cases[] = {
      {false, 0xa2d6dd2bb721c105ull},
      {true, 0x45d5bd7d501c1c9aull},
  };
  const bool wideAvailable = CFFT::usesWideVectors();
  for (const Golden& c : cases) {
    for (int threads : {1, 4, 0}) {
      // 0: one thread without the wide-vector paths.
      const bool wide = threads != 0;
      if (wide && !wideAvailable) continue;
      CFFT::allowWideVectors(wide);
      CarpetProject p;
      buildProject(p, c.stereo);
      std::recursive_mutex lock;
      CCarpetWorkers::calcRange(&p.recog, 0, kSamples - 1, std::max(threads, 1), &lock);
      int cells = 0;
      for (int s = 0; s < kSamples; ++s) cells += p.carpet.getSample(s).getNumPitches();
      EXPECT_GT(cells, 10 * kSamples) << "stereo " << c.stereo;
      EXPECT_EQ(carpetHash(p.carpet), c.hash)
          << std::hex << "stereo " << c.stereo << " threads " << threads << " hash 0x"
          << carpetHash(p.carpet);
    }
  }
  CFFT::allowWideVectors(true);
}

}  // namespace
