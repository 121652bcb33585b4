#include "audio/FFT.h"
#include "audio/SpectrumCreation.h"
#include "audio/WavePool.h"
#include "audio/WaveSpectrum.h"

#include "framework/FastMath.h"
#include "framework/NumericHelpers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <numbers>
#include <thread>

namespace {

constexpr double pi = std::numbers::pi;

// An FFT spectrum of one sample with n/2 + 1 bins for frames of n values.
CWaveSpectrum frameSpectrum(int n, double t0) {
  CWaveSpectrum s;
  s.init(1, n / 2 + 1);
  s.setFFTFrqs(44100, n);
  s.setFFT(1);
  s.setWaveSampleRate(44100);
  s.setPhaseTimeOffset(t0);
  return s;
}

std::unique_ptr<CWavePool> sinePool(double frequency, double seconds, int rate = 44100) {
  auto pool = std::make_unique<CWavePool>();
  pool->setSampleRate(rate);
  pool->setSize(static_cast<int>(seconds * rate));
  pool->zeroAll();
  pool->addSignal(waveSine, frequency, 0.5, 0.0, 0, 0, 0, 0, 0, 0);
  return pool;
}

// The default creation: Gauss 2.0, 4096 values, 100 samples per second.
std::unique_ptr<CWaveSpectrum> analyse(const CWavePool& pool, int realFrq) {
  std::string error;
  std::unique_ptr<CWaveSpectrum> s(createSpectrumFromPools(&pool, nullptr, 1, 0, pool.getSize() - 1,
                                                           4096, 100.0, 1, 2.0, realFrq, 0, 0.0,
                                                           &error, nullptr));
  EXPECT_TRUE(s) << error;
  return s;
}

int peakBin(const CSpecSample& sample) {
  int best = 1;
  for (int k = 1; k < sample.getSize(); ++k)
    if (sample[k].amplCode > sample[best].amplCode) best = k;
  return best;
}

double realFrequency(const CWaveSpectrum& s, int t, int f) {
  return s.getFrq(f) + decodeRange16(1, s.getSample(t)[f].frqOffsetCode);
}

}  // namespace

TEST(SpectrumFrameTest, CodingSingleBins) {
  CWaveSpectrum s = frameSpectrum(16, 0.001);
  CSpecSample sample;
  sample.setSize(9);

  CComplexVector dc(16);
  dc[0] = CComplex(0.25, 0);
  s.fillFromFFT(sample, dc);
  EXPECT_EQ(sample[0].amplCode, encodeLevel(0.25));
  for (int k = 1; k < 9; ++k) EXPECT_EQ(sample[k].amplCode, 127) << k;

  CComplexVector bin(16);
  bin[3] = CComplex(0, -0.5);
  s.fillFromFFT(sample, bin);
  EXPECT_EQ(sample[3].amplCode, 254);
  EXPECT_EQ(sample[3].phaseCode, phaseDiffCodes[127][s.getPhaseStep(3)]);
  EXPECT_EQ(s.getRawPhase(sample, 3), 127);

  // With t0 = 0 the stored phase is the raw one; raw pi (254) is stored as 0.
  CWaveSpectrum plain = frameSpectrum(16, 0.0);
  bin[3] = CComplex(0, 0.5);  // atan2(-0, -0.5) = -pi
  plain.fillFromFFT(sample, bin);
  EXPECT_EQ(sample[3].phaseCode, 0);
  EXPECT_EQ(phaseDiffCodes[254][127], 0);
}

TEST(SpectrumFrameTest, FrameRoundTrip) {
  const int n = 32;
  CWaveSpectrum s = frameSpectrum(n, 0.0007);
  CComplexVector frame(n);
  frame[0] = CComplex(-0.125, 0);
  frame[5] = CComplex(0.2, -0.1);
  frame[n - 5] = std::conj(frame[5]);
  frame[11] = CComplex(-0.05, 0.3);
  frame[n - 11] = std::conj(frame[11]);
  frame[n / 2] = CComplex(-0.4, 0);
  CSpecSample sample;
  sample.setSize(n / 2 + 1);
  s.fillFromFFT(sample, frame);
  EXPECT_LT(sample[0].amplCode, 127);  // the DC keeps its sign

  CComplexVector back;
  s.fillFFTFromSample(sample, back);
  ASSERT_EQ(back.size(), static_cast<size_t>(n));
  // Within the codes' precision: a level step near 0.2 and half a phase step.
  for (int k : {0, 5, 11, n / 2, n - 5, n - 11}) {
    EXPECT_NEAR(back[k].real(), frame[k].real(), 0.02) << k;
    EXPECT_NEAR(back[k].imag(), frame[k].imag(), 0.02) << k;
  }
  EXPECT_EQ(back[n - 5], std::conj(back[5]));
  EXPECT_LT(back[n / 2].real(), 0.0);
  EXPECT_LT(back[0].real(), 0.0);

  // And through the inverse transform: the real parts are the signal again.
  CFFT fft(n);
  CComplexVector viaSignal = back;
  fft.ifft(viaSignal);
  for (const CComplex& v : viaSignal) EXPECT_NEAR(v.imag(), 0.0, 1e-12);
  fft.fft(viaSignal);
  EXPECT_NEAR(std::abs(viaSignal[5] - back[5]), 0.0, 1e-12);
}

TEST(SpectrumFrameTest, CutSpectrumHasNoNyquistAmplitude) {
  CWaveSpectrum s = frameSpectrum(8, 0.0);
  CComplexVector frame(16, CComplex(0.1, 0.1));
  CSpecSample sample;
  sample.setSize(5);
  s.fillFromFFT(sample, frame, 8);
  EXPECT_EQ(sample[4].amplCode, 127);
  EXPECT_EQ(sample[4].phaseCode, encodeRange8(1, -pi / 2));
}

TEST(SpectrumFrameDeathTest, WrongSampleSizeIsFatal) {
  CWaveSpectrum s = frameSpectrum(16, 0.0);
  CSpecSample sample;
  sample.setSize(8);
  CComplexVector frame(16);
  EXPECT_EXIT(s.fillFromFFT(sample, frame), testing::ExitedWithCode(1),
              "CWaveSpectrum::fillFromFFT - Invalid sample size");
}

TEST(RealFrequencyTest, SineOf440HzAtTheBinPeak) {
  auto pool = sinePool(440.0, 1.0);
  auto s = analyse(*pool, 1);
  ASSERT_TRUE(s);
  EXPECT_NEAR(s->getFrq(1), 10.7666, 1e-4);
  // One step of the 8-bit phase code over a hop of 0.01 s is 0.39 Hz: the
  // difference of two coded phases bounds a single estimate by that, and
  // the rounding errors cancel along the line.
  const double phaseStepHz = 1.0 / 254 / 0.01;
  double sum = 0.0;
  const int S = s->getSampleCount();
  for (int t = 0; t < S; ++t) {
    const int peak = peakBin(s->getSample(t));
    ASSERT_EQ(peak, 41) << t;  // 441.4 Hz is the nearest bin
    ASSERT_NEAR(realFrequency(*s, t, peak), 440.0, phaseStepHz) << t;
    // Bin 40 (430.66 Hz) sees the same partial: an offset of about +9.3 Hz.
    ASSERT_NEAR(decodeRange16(1, s->getSample(t)[40].frqOffsetCode), 9.34, phaseStepHz) << t;
    sum += realFrequency(*s, t, peak);
  }
  EXPECT_NEAR(sum / S, 440.0, 0.2);
  EXPECT_NEAR(realFrequency(*s, 10, 41), 440.0, 0.2);
  // The point-wise estimate gives the same as the line's table.
  CWaveSpectrum copy = *s;
  copy.calcFrqOffset(20, 41, 1);
  EXPECT_EQ(copy.getSample(20)[41].frqOffsetCode, s->getSample(20)[41].frqOffsetCode);
}

TEST(RealFrequencyTest, SteadyPartialsRawPhaseFallsBy2PiFdt) {
  auto pool = sinePool(440.0, 0.5);
  auto s = analyse(*pool, 0);
  ASSERT_TRUE(s);
  const double* P = rangeValues8[1];
  const double step = 2 * pi / 254;
  for (int t = 0; t + 1 < s->getSampleCount(); ++t) {
    const double dt = s->getSampleTime(t + 1) - s->getSampleTime(t);
    EXPECT_NEAR(dt, 441 / 44100.0, 1e-12);
    const double advance = P[s->getRawPhase(s->getSample(t + 1), 41)] - P[s->getRawPhase(s->getSample(t), 41)];
    EXPECT_NEAR(wrapAngle(advance + 2 * pi * 440.0 * dt), 0.0, 1.5 * step) << t;
  }
  // The stored phase is the raw one minus 2 pi f t0 (t0 = half the window).
  EXPECT_NEAR(s->getPhaseTimeOffset(), 2048 / 44100.0, 1e-15);
  EXPECT_EQ(s->getPhaseStep(41), encodeRange8(1, 2 * pi * s->getFrq(41) * s->getPhaseTimeOffset()));
}

TEST(RealFrequencyTest, EdgesOfTheLine) {
  auto pool = sinePool(1000.0, 0.3);
  auto s = analyse(*pool, 0);
  ASSERT_TRUE(s);
  const int last = s->getSampleCount() - 1;
  CWaveSpectrum byPair = *s;
  // The last sample looks backwards and writes into itself.
  byPair.calcFrqOffset(last, 93, 1);
  CWaveSpectrum manual = *s;
  manual.calcFrqOffset(last - 1, 93, 1);
  EXPECT_EQ(byPair.getSample(last)[93].frqOffsetCode, manual.getSample(last - 1)[93].frqOffsetCode);
  EXPECT_EQ(byPair.getSample(last - 1)[93].frqOffsetCode, s->getSample(last - 1)[93].frqOffsetCode);

  s->calcFrqOffsets(0, 1);
  for (int t = 0; t <= last; ++t) EXPECT_EQ(s->getSample(t)[0].frqOffsetCode, 32767);
  s->calcFrqOffsets(93, 0);
  EXPECT_EQ(s->getSample(last)[93].frqOffsetCode, s->getSample(last - 1)[93].frqOffsetCode);
  EXPECT_NEAR(realFrequency(*s, 5, 93), 1000.0, 0.2);

  CWaveSpectrum one;
  one.init(1, 10);
  one.getSample(0)[3].frqOffsetCode = 100;
  one.calcFrqOffsets(3, 1);
  EXPECT_EQ(one.getSample(0)[3].frqOffsetCode, 32767);
}

TEST(RealFrequencyTest, TimingTablesFollowTheSpectrum) {
  // A thread's tables are rebuilt for another spectrum or sample count even
  // without the first-line flag, so they always index inside the line.
  auto longPool = sinePool(440.0, 1.0);
  auto shortPool = sinePool(880.0, 0.2, 22050);
  auto a = analyse(*longPool, 0);
  auto b = analyse(*shortPool, 0);
  CWaveSpectrum aRef = *a, bRef = *b;
  aRef.calcFrqOffsets(41, 1);
  bRef.calcFrqOffsets(82, 1);

  std::thread worker([&] {
    a->calcFrqOffsets(41, 1);
    b->calcFrqOffsets(82, 0);
    a->setSampleCount(a->getSampleCount() - 30);
    a->calcFrqOffsets(41, 0);
  });
  worker.join();
  for (int t = 0; t + 1 < b->getSampleCount(); ++t)
    ASSERT_EQ(b->getSample(t)[82].frqOffsetCode, bRef.getSample(t)[82].frqOffsetCode) << t;
  for (int t = 0; t + 1 < a->getSampleCount(); ++t)
    ASSERT_EQ(a->getSample(t)[41].frqOffsetCode, aRef.getSample(t)[41].frqOffsetCode) << t;
}

TEST(RealFrequencyTest, AllLinesAtOnceEqualLineByLine) {
  // 22050 Hz at 100 samples per second: hops of 220 and 221 wave samples.
  auto pool = sinePool(700.0, 0.4, 22050);
  pool->addNoise(0, pool->getSize() - 1, 0.05);
  auto s = analyse(*pool, 0);
  ASSERT_TRUE(s);
  s->setFrqCount(1000);  // not a multiple of the block of lines
  CWaveSpectrum byLine = *s;
  for (int f = 0; f < byLine.getFrqCount(); ++f) byLine.calcFrqOffsets(f, f == 0);
  s->calcAllFrqOffsets();
  for (int t = 0; t < s->getSampleCount(); ++t)
    for (int f = 0; f < s->getFrqCount(); ++f)
      ASSERT_EQ(s->getSample(t)[f].frqOffsetCode, byLine.getSample(t)[f].frqOffsetCode) << t << " " << f;
}

TEST(RealFrequencyTest, OneSampleAtOnceEqualsPointByPointForEveryHop) {
  // Random phases over a grid down to its lowest lines, hops from a few
  // milliseconds to a tenth of a second, even and odd.
  seedRandom(5);
  for (double dt : {0.003, 0.01, 0.0100227, 0.02322, 0.1}) {
    CWaveSpectrum s;
    s.init(2, 1025);
    s.setFFTFrqs(44100, 2048);
    s.setFFT(1);
    s.getSample(0).setTime(0.25);
    s.getSample(1).setTime(0.25 + dt);
    for (int t = 0; t < 2; ++t)
      for (int f = 0; f < 1025; ++f)
        s.getSample(t)[f].phaseCode = static_cast<uint8_t>(random01() * 255);
    for (bool wide : {true, false}) {
      CFFT::allowWideVectors(wide);
      CWaveSpectrum bySample = s, byPoint = s;
      bySample.calcSampleFrqOffsets(0);
      for (int f = 0; f < 1025; ++f) byPoint.calcFrqOffset(0, f, 1);
      for (int f = 0; f < 1025; ++f)
        ASSERT_EQ(bySample.getSample(0)[f].frqOffsetCode, byPoint.getSample(0)[f].frqOffsetCode)
            << dt << " " << f << " wide " << wide;
    }
  }
  CFFT::allowWideVectors(true);
}

TEST(RealFrequencyTest, OneSampleAtOnceEqualsPointByPoint) {
  // Noise gives every phase advance; 1023 lines are no multiple of four.
  auto pool = sinePool(700.0, 0.3);
  pool->addNoise(0, pool->getSize() - 1, 0.2);
  auto s = analyse(*pool, 0);
  ASSERT_TRUE(s);
  s->setFrqCount(1023);
  const int last = s->getSampleCount() - 1;
  for (bool wide : {true, false}) {
    CFFT::allowWideVectors(wide);
    for (int t : {0, 3, last}) {
      CWaveSpectrum bySample = *s, byPoint = *s;
      bySample.calcSampleFrqOffsets(t);
      for (int f = 0; f < s->getFrqCount(); ++f) byPoint.calcFrqOffset(t, f, 1);
      for (int f = 0; f < s->getFrqCount(); ++f)
        ASSERT_EQ(bySample.getSample(t)[f].frqOffsetCode, byPoint.getSample(t)[f].frqOffsetCode)
            << t << " " << f << " wide " << wide;
    }
  }
  CFFT::allowWideVectors(true);
}
