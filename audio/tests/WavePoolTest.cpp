/*
 * Exercises a pool of float samples with a sample rate: editing by index range, clipping and
 * scaling, adding signals and noise, and storing to or loading from an archive as 16-bit values.
 * Most tests fill a small pool through makePool, run an operation and compare the contents through
 * samplesOf. Exact comparison works where the chosen values have exact float results; the sine
 * tests use tolerances instead. The archive tests share one golden byte sequence, which is stored,
 * loaded and cut short, and expectRefused also checks that a failed load leaves the pool
 * unchanged.
 */
#include "audio/WavePool.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <numbers>
#include <random>
#include <vector>

#include "framework/NumericHelpers.h"
#include "platform/Archive.h"

namespace {

constexpr double pi = std::numbers::pi;

// The size must be set before the samples are written by index. The default rate of 10000 gives a
// sample period of 0.1 ms and puts half the rate at 5000 Hz, which the signal tests rely on.
CWavePool makePool(std::vector<float> samples, int rate = 10000) {
  CWavePool p;
  p.setSampleRate(rate);
  p.setSize(static_cast<int>(samples.size()));
  for (size_t i = 0; i < samples.size(); ++i) p[static_cast<int>(i)] = samples[i];
  return p;
}

std::vector<float> samplesOf(const CWavePool& p) { return p.getSamples(); }

// A shape that must never be called.
double forbiddenShape(double) {
  // ADD_FAILURE does not stop the test, so a value still has to be returned; 100.0 is large enough
  // to spoil the sample comparison as well.
  ADD_FAILURE() << "shape called";
  return 100.0;
}

TEST(WavePool, NewPoolIsTwoSecondsOfSilence) {
  CWavePool p;
  EXPECT_EQ(p.getSampleRate(), 10000);
  EXPECT_EQ(p.getSize(), 20000);
  EXPECT_EQ(p.getSamplePeriod(), 1e-4);
  EXPECT_EQ(p[19999], 0.0f);
}

TEST(WavePool, SizeInsertRemoveCrop) {
  CWavePool p = makePool({1, 2, 3, 4, 5});
  // Inserting takes a position and a count, and a position equal to the size appends.
  p.insertSamples(p.getSize(), 2);
  EXPECT_EQ(samplesOf(p), (std::vector<float>{1, 2, 3, 4, 5, 0, 0}));
  p.insertSamples(1, 1);
  EXPECT_EQ(samplesOf(p), (std::vector<float>{1, 0, 2, 3, 4, 5, 0, 0}));
  // Removing takes first and last index, both inclusive, so 0 and 1 drop two samples.
  p.removeSamples(0, 1);
  EXPECT_EQ(samplesOf(p), (std::vector<float>{2, 3, 4, 5, 0, 0}));
  p.removeSamples(3, 2);  // empty range
  EXPECT_EQ(p.getSize(), 6);
  p.cropToRange(1, 3);
  EXPECT_EQ(samplesOf(p), (std::vector<float>{3, 4, 5}));
  p.setSize(5);
  EXPECT_EQ(samplesOf(p), (std::vector<float>{3, 4, 5, 0, 0}));
  p.setSize(1);
  EXPECT_EQ(samplesOf(p), (std::vector<float>{3}));
}

TEST(WavePool, EmptyPoolOperationsDoNothing) {
  CWavePool p;
  p.setSize(0);
  EXPECT_EQ(p.getSize(), 0);
  p.zeroAll();
  p.scale(2.0);
  p.addSignal(waveSine, 0.0, 1.0, 0, 0, 0, 0, 0, 0, 0);
  EXPECT_FALSE(p.clip(0));
  EXPECT_FALSE(p.scaleToFit(0));
  EXPECT_EQ(p.getSize(), 0);
}

TEST(WavePool, ZeroAndScale) {
  CWavePool p = makePool({0.5f, -0.25f, 0.75f, 1.0f});
  p.scaleRange(1, 2, 2.0);
  EXPECT_EQ(samplesOf(p), (std::vector<float>{0.5f, -0.5f, 1.5f, 1.0f}));
  p.zeroRange(0, 1);
  EXPECT_EQ(samplesOf(p), (std::vector<float>{0, 0, 1.5f, 1.0f}));
  p.scale(-1.0);
  EXPECT_EQ(samplesOf(p), (std::vector<float>{0, 0, -1.5f, -1.0f}));
  p.zeroAll();
  EXPECT_EQ(samplesOf(p), (std::vector<float>{0, 0, 0, 0}));
}

TEST(WavePool, ClipRange) {
  CWavePool p = makePool({1.5f, -0.5f, 1.0f, -1.0f});
  // A last argument of 1 only reports that a sample exceeds the limits; 0 also changes the
  // samples.
  EXPECT_TRUE(p.clipRange(0, 1, 1));
  EXPECT_EQ(p[0], 1.5f);
  EXPECT_FALSE(p.clipRange(1, 3, 0));  // exactly +-1 does not count
  EXPECT_TRUE(p.clip(0));
  EXPECT_EQ(samplesOf(p), (std::vector<float>{1.0f, -0.5f, 1.0f, -1.0f}));
  p[1] = -3.0f;
  EXPECT_TRUE(p.clipRange(1, 1, 0));
  EXPECT_EQ(p[1], -1.0f);
}

TEST(WavePool, ScaleToFitRange) {
  CWavePool p = makePool({0.5f, -1.0f, 0.25f, 3.0f});
  // The 3.0 at index 3 lies outside the range and must not influence the result.
  EXPECT_FALSE(p.scaleToFitRange(0, 2, 0));  // maximum exactly 1.0
  EXPECT_EQ(p[1], -1.0f);
  CWavePool q = makePool({1.0f, -2.0f, 0.5f, 3.0f});
  EXPECT_TRUE(q.scaleToFitRange(0, 2, 1));
  EXPECT_EQ(q[1], -2.0f);
  // The peak in the range is 2.0, so samples 0 to 2 are halved while the 3.0 behind them stays.
  EXPECT_TRUE(q.scaleToFitRange(0, 2, 0));
  EXPECT_EQ(samplesOf(q), (std::vector<float>{0.5f, -1.0f, 0.25f, 3.0f}));
  EXPECT_TRUE(q.scaleToFit(0));
  EXPECT_EQ(q[3], 1.0f);
}

TEST(WavePool, StereoHelpers) {
  CWavePool left = makePool({0.5f, 2.0f, -0.25f});
  CWavePool right = makePool({-0.5f, 4.0f, 0.75f});
  CWavePool* pair[2] = {&left, &right};
  // Both channels share one factor, which keeps their balance: the joint peak is 4.0 in the right
  // channel, so left and right are both multiplied by 0.25.
  EXPECT_TRUE(scaleToFitStereoRange(pair, 0, 2, 0));
  EXPECT_EQ(samplesOf(left), (std::vector<float>{0.125f, 0.5f, -0.0625f}));
  EXPECT_EQ(samplesOf(right), (std::vector<float>{-0.125f, 1.0f, 0.1875f}));
  EXPECT_FALSE(scaleToFitStereo(pair, 0));

  CWavePool a = makePool({0.5f, -0.3f}), b = makePool({-0.5f, 0.3f});
  EXPECT_EQ(getWavePoolStToMoSample(&a, &b, 0, 0), 0.0);  // opposite channels
  EXPECT_EQ(getWavePoolStToMoSample(&a, &a, 3, 1), 0.0);  // equal channels
  EXPECT_EQ(getWavePoolStToMoSample(&a, &b, 1, 0), 0.5);
  EXPECT_EQ(getWavePoolStToMoSample(&a, &b, 2, 0), -0.5);
  // Subtracting also halves the result: (0.5 - (-0.5)) / 2 = 0.5, so the difference of two
  // full-scale channels stays within full scale.
  EXPECT_EQ(getWavePoolStToMoSample(&a, &b, 3, 0), 0.5);

  EXPECT_EQ(CWavePool::getWavePoolStToMoText(0), "linken und rechten Kanal mitteln");
  EXPECT_EQ(CWavePool::getWavePoolStToMoText(1), "linken Kanal übernehmen");
  EXPECT_EQ(CWavePool::getWavePoolStToMoText(2), "rechten Kanal übernehmen");
  EXPECT_EQ(CWavePool::getWavePoolStToMoText(3), "linken und rechten Kanal subtrahieren");
}

// Each EXPECT_EXIT statement runs in a child process, so the exit with code 1 does not end the
// test run, and the message is matched against its error output.
TEST(WavePoolDeathTest, InternalChecks) {
  CWavePool a = makePool({0.0f}), b = makePool({0.0f, 0.0f});
  CWavePool* pair[2] = {&a, &b};
  EXPECT_EXIT(scaleToFitStereo(pair, 0), testing::ExitedWithCode(1),
              "scaleToFitStereo - Invalid pool sizes");
  EXPECT_EXIT(getWavePoolStToMoSample(&a, &b, 4, 0), testing::ExitedWithCode(1),
              "getWavePoolStToMoSample - Invalid stereo mode");
  EXPECT_EXIT(CWavePool::getWavePoolStToMoText(-1), testing::ExitedWithCode(1),
              "CWavePool::getWavePoolStToMoText - Invalid stereo mode");
}

TEST(WavePool, ConstantSignalIgnoresTheShape) {
  CWavePool p = makePool({0.5f, 0.0f, -0.5f});
  // At frequency 0 the amplitude is added as a plain offset to what the pool holds, and the phase
  // of 1.0 has no effect.
  p.addSignal(forbiddenShape, 0.0, 0.25, 1.0, 0, 0, 0, 0, 0, 0);
  EXPECT_EQ(samplesOf(p), (std::vector<float>{0.75f, 0.25f, -0.25f}));

  // Amplitude modulation of a constant: A + a sin(2 pi fa t - pa).
  CWavePool q = makePool({0, 0, 0, 0, 0}, 8);
  // At rate 8, sample 3 is t = 3/8, where sin(3 pi / 2) = -1 gives 0.5 - 0.25 = 0.25.
  q.addSignal(forbiddenShape, 0.0, 0.5, 0, 0.25, 2.0, 0.0, 0, 0, 0);
  EXPECT_FLOAT_EQ(q[0], 0.5f);
  EXPECT_FLOAT_EQ(q[1], 0.75f);  // t = 1/8: sin(pi/2)
  EXPECT_FLOAT_EQ(q[3], 0.25f);
}

TEST(WavePool, NothingAddedWithoutAmplitudeOrAboveNyquist) {
  CWavePool p = makePool({0.1f, 0.2f, 0.3f});
  p.addSignal(forbiddenShape, 0.0, 0.0, 0, 0.0, 1, 0, 0, 0, 0);
  p.addSignal(forbiddenShape, 100.0, 0.0, 0, 0.0, 1, 0, 0.5, 1, 0);
  // Half the rate is 5000 Hz, so 5000.5 lies just above it.
  p.addSignal(forbiddenShape, 5000.5, 1.0, 0, 0, 0, 0, 0, 0, 0);
  EXPECT_EQ(samplesOf(p), (std::vector<float>{0.1f, 0.2f, 0.3f}));
}

TEST(WavePool, SineStartsAtTheRangeAndPeaksBetweenSamples) {
  CWavePool p;
  p.setSize(20);
  // Time counts from the first sample of the range, not of the pool. A period is 10 samples, so
  // the sine crosses zero at 4 and 9, and samples 6 and 7 lie symmetrically around its maximum.
  p.addSignalInRange(4, 12, waveSine, 1000.0, 1.0, 0.0, 0, 0, 0, 0, 0, 0);
  EXPECT_EQ(p[3], 0.0f);
  EXPECT_EQ(p[13], 0.0f);
  EXPECT_NEAR(p[4], 0.0, 1e-7);
  EXPECT_FLOAT_EQ(p[6], p[7]);  // the maximum at 4 + 2.5
  EXPECT_NEAR(p[6], std::sin(0.4 * pi), 1e-6);
  EXPECT_NEAR(p[9], 0.0, 1e-6);
  EXPECT_NEAR(p[11], -std::sin(0.4 * pi), 1e-6);

  CWavePool q;
  q.setSize(4);
  q.addSignal(waveSine, 1000.0, 0.5, pi / 2, 0, 0, 0, 0, 0, 0);  // phase is subtracted
  EXPECT_NEAR(q[0], -0.5, 1e-7);
}

TEST(WavePool, FrequencyModulation) {
  const double f = 500, d = 200, fd = 50, pd = 0.4, phase = 0.3;
  CWavePool p;
  p.setSize(200);
  p.addSignal(waveSine, f, 1.0, phase, 0, 0, 0, d, fd, pd);
  const double rate = p.getSampleRate();
  EXPECT_NEAR(p[0], std::sin(-phase), 1e-7);  // no modulation at t = 0
  for (int i : {1, 37, 199}) {
    const double t = i / rate;
    // The offset is the integral of a frequency deviation d sin(2 pi fd t - pd). Subtracting
    // cos(-pd) makes the integral start at zero, so only the plain phase remains at t = 0.
    const double offset = phase + d / fd * (std::cos(2 * pi * fd * t - pd) - std::cos(-pd));
    EXPECT_NEAR(p[i], std::sin(2 * pi * f * t - offset), 1e-6) << i;
  }
}

TEST(WavePool, ModulationFrequencyZeroMeansNoModulation) {
  CWavePool fm, plain;
  fm.setSize(50);
  plain.setSize(50);
  // The modulation term divides by its frequency; with 0 it would become infinity times zero,
  // which is NaN, hence the isnan check below.
  fm.addSignal(waveSine, 440, 0.5, 0.1, 0, 0, 0, 3.0, 0.0, 0.2);
  plain.addSignal(waveSine, 440, 0.5, 0.1, 0, 0, 0, 0, 0, 0);
  EXPECT_EQ(samplesOf(fm), samplesOf(plain));
  EXPECT_FALSE(std::isnan(fm[10]));
}

TEST(WavePool, NoiseStaysWithinItsAmplitude) {
  CWavePool p;
  p.setSize(1000);
  p.addNoise(0, 999, 0.0);
  EXPECT_EQ(p[500], 0.0f);
  p.addNoise(100, 899, 0.25);
  EXPECT_EQ(p[99], 0.0f);
  EXPECT_EQ(p[900], 0.0f);
  // Silence would also satisfy the amplitude limit, so the test needs proof that something was
  // added.
  bool anyNonZero = false;
  for (int i = 100; i <= 899; ++i) {
    EXPECT_LE(std::fabs(p[i]), 0.25f);
    anyNonZero |= p[i] != 0.0f;
  }
  EXPECT_TRUE(anyNonZero);
}

// rate 22050, count 5, samples 1.0, -1.2, 0.00001, 0.5, 1.5/32768
const std::vector<uint8_t> goldenArchive = {
    0x22, 0x56, 0x00, 0x00, 0x05, 0x00, 0x00, 0x00, 0xFF, 0x7F,
    0x00, 0x80, 0x00, 0x00, 0x00, 0x40, 0x02, 0x00,
};

TEST(WavePool, StoresGoldenBytes) {
  // The layout is rate, count, then 16-bit samples, low byte first. 1.0 scales to 32768 and is
  // limited to 32767 (FF 7F), -1.2 is limited to -32768 (00 80), 0.00001 rounds to 0, and 1.5
  // rounds to 2.
  CWavePool p = makePool({1.0f, -1.2f, 0.00001f, 0.5f, 1.5f / 32768}, 22050);
  CMemFile file;
  CArchive ar(file, CArchive::store);
  p.serialize(ar);
  EXPECT_EQ(file.data(), goldenArchive);
}

TEST(WavePool, StoresLimitedAndRounded) {
  // Here -1.5 must round to -2 (FE FF), so adding 0.5 and taking the floor would fail. NaN is
  // stored as 0, and huge values end at the limits.
  CWavePool p = makePool({-1.0f, 2.0f, -1.5f / 32768, std::nanf(""), 1e30f, -1e30f});
  CMemFile file;
  CArchive ar(file, CArchive::store);
  p.serialize(ar);
  const std::vector<uint8_t> expected = {0x10, 0x27, 0, 0, 6, 0, 0, 0, 0x00, 0x80, 0xFF, 0x7F,
                                         0xFE, 0xFF, 0x00, 0x00, 0xFF, 0x7F, 0x00, 0x80};
  EXPECT_EQ(file.data(), expected);
}

TEST(WavePool, LoadsGoldenBytes) {
  CMemFile file(goldenArchive);
  CArchive ar(file, CArchive::load);
  CWavePool p;
  p.serialize(ar);
  EXPECT_EQ(p.getSampleRate(), 22050);
  // Loading divides by 32768, so a stored 1.0 comes back as 32767 / 32768.
  EXPECT_EQ(samplesOf(p),
            (std::vector<float>{0.999969482421875f, -1.0f, 0.0f, 0.5f, 2.0f / 32768}));
  EXPECT_EQ(ar.bytesLeft(), 0u);
}

TEST(WavePool, RoundTripKeepsSixteenBitSamples) {
  CWavePool p;
  p.setSampleRate(48000);
  p.setSize(20000);  // more than one block
  p.addSignal(waveSaw, 440, 0.9, 0, 0, 0, 0, 0, 0, 0);
  // Snapping the samples to multiples of 1/32768 first makes storing lossless, so the comparison
  // at the end can be exact.
  for (int i = 0; i < p.getSize(); ++i) p[i] = static_cast<float>(roundToInt(p[i] * 32768.0) / 32768.0);
  CMemFile file;
  {
    // The inner block ends the archive's life before the bytes are detached from the file.
    CArchive ar(file, CArchive::store);
    p.serialize(ar);
  }
  CMemFile in(file.detach());
  CArchive ar(in, CArchive::load);
  CWavePool q;
  q.serialize(ar);
  EXPECT_EQ(q.getSampleRate(), 48000);
  EXPECT_EQ(samplesOf(q), samplesOf(p));
}

void expectRefused(const std::vector<uint8_t>& bytes) {
  CMemFile file(bytes);
  CArchive ar(file, CArchive::load);
  // Rate and samples differ from a new pool's defaults, so both a partial load and a reset would
  // show.
  CWavePool p = makePool({0.25f, 0.5f}, 8000);
  EXPECT_THROW(p.serialize(ar), CArchiveException);
  // A failed load keeps what the pool held.
  EXPECT_EQ(p.getSampleRate(), 8000);
  EXPECT_EQ(samplesOf(p), (std::vector<float>{0.25f, 0.5f}));
}

TEST(WavePool, TruncatedArchivesAreRefused) {
  // The lengths 0 to 17 cut the data inside the rate, the count and the samples.
  for (size_t n = 0; n < goldenArchive.size(); ++n) {
    SCOPED_TRACE(n);
    expectRefused(std::vector<uint8_t>(goldenArchive.begin(), goldenArchive.begin() + n));
  }
}

TEST(WavePool, ImpossibleCountsAreRefusedBeforeAllocating) {
  expectRefused({0x44, 0xAC, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF});  // -1
  // Doubling this count in 32 bits wraps to 0, so a byte size computed that way would seem to fit.
  expectRefused({0x44, 0xAC, 0, 0, 0x00, 0x00, 0x00, 0x80, 1, 2});  // INT_MIN
  expectRefused({0x44, 0xAC, 0, 0, 0xFF, 0xFF, 0xFF, 0x7F, 1, 2, 3, 4});  // INT_MAX
  expectRefused({0x44, 0xAC, 0, 0, 3, 0, 0, 0, 1, 2, 3, 4, 5});  // one byte short
}

// Every time computation divides by the rate.
TEST(WavePool, RatesOfZeroOrLessAreRefused) {
  // The count of 1 matches the two bytes that follow, which leaves the rate as the only reason to
  // refuse.
  expectRefused({0, 0, 0, 0, 1, 0, 0, 0, 1, 2});
  expectRefused({0xFF, 0xFF, 0xFF, 0xFF, 1, 0, 0, 0, 1, 2});
}

TEST(WavePool, GarbageNeverCrashes) {
  // The fixed seed makes every run use the same bytes.
  std::mt19937 gen(7);
  for (int round = 0; round < 200; ++round) {
    std::vector<uint8_t> bytes(gen() % 40);
    for (auto& b : bytes) b = static_cast<uint8_t>(gen());
    CMemFile file(bytes);
    CArchive ar(file, CArchive::load);
    CWavePool p;
    try {
      p.serialize(ar);
      // A load that succeeds must have had 8 header bytes and two bytes per sample available; an
      // exception of another type would fail the test.
      EXPECT_LE(p.getSize() * 2u + 8u, bytes.size());
    } catch (const CArchiveException&) {
    }
  }
}

}  // namespace
