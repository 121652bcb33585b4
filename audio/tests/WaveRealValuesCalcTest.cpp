#include "audio/WaveRealValuesCalc.h"

#include "audio/FFT.h"
#include "audio/WaveSpectrum.h"
#include "framework/FastMath.h"
#include "framework/NumericHelpers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

namespace {

constexpr double kPi = std::numbers::pi;

// One sample of rate / fftSize Hz bins, FFT flag set, the given window.
CWaveSpectrum makeSpectrum(int rate, int fftSize, int windowType, double windowParam) {
  CWaveSpectrum spec;
  spec.init(1, fftSize / 2 + 1);
  spec.setFFTFrqs(rate, fftSize);
  spec.setFFT(1);
  spec.setWindow(windowType, windowParam);
  spec.setPhaseTimeOffset(0.0);
  return spec;
}

}  // namespace

TEST(WaveRealValuesCalcTest, SinglePointGivesItsOwnValues) {
  CWaveSpectrum spec = makeSpectrum(1000, 100, 0, 0.0);  // 10 Hz bins, window 0.1 s
  CSpecSample& sample = spec.getSample(0);
  sample[5].amplCode = 230;
  sample[5].phaseCode = 150;
  CWaveRealValuesCalc calc;
  const std::vector<double> times = {0.0, 0.013, 0.05};
  calc.init(&spec, times);
  for (int j = 0; j < 3; ++j) {
    double ampl = -1, phase = -9, frq = -1;
    calc.calcRealValues(sample, 5, 5, j, &ampl, &phase, &frq);
    EXPECT_NEAR(ampl, levelValues[230], 1e-12) << j;  // rectangle: correction 1
    EXPECT_NEAR(phase, wrapAngle(rangeValues8[1][150] - 2 * kPi * 50.0 * times[j]), 1e-12) << j;
    EXPECT_NEAR(frq, 50.0, 1e-6) << j;
  }
  // Null outputs are skipped.
  calc.calcRealValues(sample, 5, 5, 1, nullptr, nullptr, nullptr);
}

TEST(WaveRealValuesCalcTest, WithoutPhaseAdvanceTheLoudestPointsFrequencyIsTaken) {
  CWaveSpectrum spec = makeSpectrum(1000, 100, 0, 0.0);
  CSpecSample& sample = spec.getSample(0);
  CWaveRealValuesCalc calc;
  calc.init(&spec, {0.02});

  // The DC bin does not turn: its real frequency is its offset.
  sample[0].amplCode = 200;
  sample[0].frqOffsetCode = encodeRange16(1, 3.0);
  double frq = -1;
  calc.calcRealValues(sample, 0, 0, 0, nullptr, nullptr, &frq);
  EXPECT_NEAR(frq, 3.0, 0.002);

  // Level -1.0 is never above the start of the search: frequency unchanged.
  sample[0].amplCode = 0;
  frq = 77.0;
  calc.calcRealValues(sample, 0, 0, 0, nullptr, nullptr, &frq);
  EXPECT_EQ(frq, 77.0);

  // An empty range sums to nothing.
  double ampl = -1;
  calc.calcRealValues(sample, 3, 2, 0, &ampl, nullptr, &frq);
  EXPECT_EQ(ampl, 0.0);
  EXPECT_EQ(frq, 77.0);
}

TEST(WaveRealValuesCalcTest, AmplitudeCorrectionFollowsTheAnalysisWindow) {
  CWaveSpectrum spec = makeSpectrum(1000, 256, 1, 2.0);  // Gauss, window 0.256 s
  CDoubleVector window;
  window.resize(1024, 1, 2.0);
  CWaveRealValuesCalc calc;
  calc.init(&spec, {0.128, 0.0, 0.05, 0.3, -0.01});
  EXPECT_DOUBLE_EQ(calc.getAmplCorrection(0), 1.0 / window.get(512));
  EXPECT_DOUBLE_EQ(calc.getAmplCorrection(1), 1.0 / window.get(0));
  EXPECT_DOUBLE_EQ(calc.getAmplCorrection(2), 1.0 / window.get(200));  // 0.05/0.256*1024
  EXPECT_EQ(calc.getAmplCorrection(3), 0.0);  // after the window
  EXPECT_EQ(calc.getAmplCorrection(4), 0.0);  // before it

  // The time is counted from the phase reference of the points.
  spec.setPhaseTimeOffset(0.128);
  calc.init(&spec, {0.0});
  EXPECT_DOUBLE_EQ(calc.getAmplCorrection(0), 1.0 / window.get(512));
}

TEST(WaveRealValuesCalcTest, RecoversASinusoidBetweenTwoBins) {
  // A Gauss-windowed sinusoid of 53.3 Hz at 1000 Hz in a 256-point frame
  // (bins of 3.90625 Hz), coded as the spectrum creation codes it.
  const int n = 256;
  const double amplitude = 0.6, frequency = 53.3, rate = 1000.0;
  CDoubleVector window;
  window.resize(n, 1, 2.0);
  CComplexVector frame(n);
  for (int i = 0; i < n; ++i)
    frame[i] = amplitude * window.get(i) * std::sin(2 * kPi * frequency * i / rate + 0.4);
  CFFT fft(n);
  ASSERT_EQ(fft.fft(frame), 1);

  CWaveSpectrum spec = makeSpectrum(1000, n, 1, 2.0);
  CSpecSample& sample = spec.getSample(0);
  for (int k = 1; k < n / 2; ++k) {
    sample[k].amplCode = encodeLevel(2.0 * std::abs(frame[k]));
    sample[k].phaseCode = encodePhase(std::atan2(-frame[k].real(), -frame[k].imag()));
  }

  CWaveRealValuesCalc calc;
  const std::vector<double> times = {0.1, 0.128, 0.15};
  calc.init(&spec, times);
  for (int j = 0; j < 3; ++j) {
    double ampl = 0, phase = 0, frq = 0;
    calc.calcRealValues(sample, 8, 20, j, &ampl, &phase, &frq);
    EXPECT_NEAR(ampl, amplitude, 0.01) << j;
    EXPECT_NEAR(frq, frequency, 0.3) << j;
    // The phase runs against the sinusoid's own phase.
    const double own = 2 * kPi * frequency * times[j] + 0.4;
    EXPECT_NEAR(wrapAngle(phase + own), 0.0, 0.05) << j;
  }
}

TEST(WaveRealValuesCalcDeathTest, BadArgumentsAreFatal) {
  CWaveRealValuesCalc calc;
  CWaveSpectrum spec = makeSpectrum(1000, 100, 0, 0.0);
  EXPECT_EXIT(calc.init(nullptr, {0.0}), testing::ExitedWithCode(1),
              "CWaveRealValuesCalc::init - No spectrum specified");
  EXPECT_EXIT(calc.init(&spec, {}), testing::ExitedWithCode(1),
              "CWaveRealValuesCalc::init - Time vector size must >= 1");
  EXPECT_EXIT(calc.calcRealValues(spec.getSample(0), 0, 1, 0, nullptr, nullptr, nullptr),
              testing::ExitedWithCode(1), "CWaveRealValuesCalc::calcRealValues - Not init");
  spec.setFFT(0);
  EXPECT_EXIT(calc.init(&spec, {0.0}), testing::ExitedWithCode(1),
              "CWaveRealValuesCalc::init - Spectrum is no FFT spectrum");
  spec.setFFT(1);
  calc.init(&spec, {0.0});
  EXPECT_EXIT(calc.calcRealValues(spec.getSample(0), 0, 51, 0, nullptr, nullptr, nullptr),
              testing::ExitedWithCode(1), "CWaveRealValuesCalc::calcRealValues - Invalid index");
  EXPECT_EXIT(calc.calcRealValues(spec.getSample(0), 0, 1, 1, nullptr, nullptr, nullptr),
              testing::ExitedWithCode(1), "CWaveRealValuesCalc::calcRealValues - Invalid index");
}
