// Round-trip quality: wave, spectrum, phase correction, wave again. The
// floors lie a little under the figures that bench_resynth printed first
// (steady tone 34.66 dB, chord 28.24 dB, piano passage 23.60 dB, within
// 0.05 dB in every mode).
#include "audio/tests/ResynthesisSignals.h"
#include "framework/FastMath.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

using namespace resynth_signals;

namespace {

struct QualityCase {
  const char* signal;
  double floorDb;
};

std::unique_ptr<CWavePool> makeSignal(const std::string& name) {
  if (name == "tone") return steadyTone();
  if (name == "chord") return chord();
  return pianoPassage(QS_TEST_OUT_DIR);
}

class ResynthesisQuality : public testing::TestWithParam<QualityCase> {};

TEST_P(ResynthesisQuality, RoundTripKeepsItsFloorInEveryMode) {
  const QualityCase& c = GetParam();
  std::unique_ptr<CWavePool> pool = makeSignal(c.signal);
  if (!pool) GTEST_SKIP() << "fluidsynth or " << kSoundFont << " missing";
  for (int mode : {0, 1, 2}) EXPECT_GT(roundTripSnr(*pool, mode), c.floorDb) << "mode " << mode;
}

INSTANTIATE_TEST_SUITE_P(Signals, ResynthesisQuality,
                         testing::Values(QualityCase{"tone", 34.0}, QualityCase{"chord", 27.5},
                                         QualityCase{"piano", 23.0}),
                         [](const auto& info) { return std::string(info.param.signal); });

// A sine shifted up an octave in its spectrum sounds an octave higher once
// resynthesised: the peak of the new sound's spectrum is at twice the old.
TEST(ResynthesisQualityTest, OctaveUpDoublesASinesPeak) {
  auto pool = emptyPool(1.5);
  pool->addSignal(waveSine, 330.0, 0.5, 0.0, 0, 0, 0, 0, 0, 0);
  std::string error;
  std::unique_ptr<CWaveSpectrum> spec = projectSpectrum(*pool, 0, error);
  ASSERT_TRUE(spec) << error;
  const int last = spec->getSampleCount() - 1;
  spec->shiftPitch(0, last, 12.0, 0, 0, nullptr);
  spec->correctAllPhases(1, 0);
  std::unique_ptr<CWavePool> shifted =
      createPoolFromSpectrumIFFT(spec.get(), 0, last, error, nullptr);
  ASSERT_TRUE(shifted) << error;
  std::unique_ptr<CWaveSpectrum> again = projectSpectrum(*shifted, 0, error);
  ASSERT_TRUE(again) << error;
  // The loudest bin and its real frequency in a sample of the middle.
  const CSpecSample& s = again->getSample(again->getSampleCount() / 2);
  int peak = 1;
  for (int i = 1; i < again->getFrqCount(); ++i)
    if (s[i].amplCode > s[peak].amplCode) peak = i;
  const double frq = again->getFrq(peak) + decodeRange16(1, s[peak].frqOffsetCode);
  EXPECT_NEAR(frq, 660.0, 1.0);
  EXPECT_NEAR(decodeLevel(s[peak].amplCode), 0.5, 0.05);
}

}  // namespace
