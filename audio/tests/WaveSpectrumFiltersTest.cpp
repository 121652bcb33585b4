#include "audio/FFT.h"
#include "audio/PitchMath.h"
#include "audio/WaveSpectrum.h"
#include "framework/FastMath.h"
#include "framework/NumericHelpers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

namespace {

// S samples of an FFT grid of 33 bins 125 Hz apart (bin 0 is DC), every
// level given by level(s, i).
CWaveSpectrum spectrum(int samples, const std::function<double(int, int)>& level) {
  CWaveSpectrum s;
  s.init(samples, 33);
  s.setFFTFrqs(8000, 64);
  s.setFFT(1);
  for (int t = 0; t < samples; ++t)
    for (int i = 0; i < 33; ++i) {
      s.getSample(t)[i].amplCode = encodeLevel(level(t, i));
      s.getSample(t)[i].phaseCode = static_cast<uint8_t>(3 * t + i);
    }
  return s;
}

double A(const CWaveSpectrum& s, int t, int i) { return levelValues[s.getSample(t)[i].amplCode]; }

}  // namespace

TEST(SpectrumFilters, Threshold) {
  struct Case {
    double threshold;
    std::function<bool(double)> kept;
  } cases[] = {
      {0.0, [](double a) { return a >= 0.0; }},
      {1.5, [](double) { return false; }},
      {1.0, [](double a) { return a == 1.0; }},
      {0.3, [](double a) { return a >= 0.3; }},
  };
  for (const Case& c : cases) {
    CWaveSpectrum s = spectrum(4, [](int t, int i) { return -1.0 + (t * 33 + i) / 65.0; });
    s.getSample(1)[7].amplCode = 255;
    const CWaveSpectrum before = s;
    s.filterThreshold(1, 2, c.threshold);
    for (int t = 0; t < 4; ++t)
      for (int i = 0; i < 33; ++i) {
        const CSpecPoint &p = s.getSample(t)[i], &q = before.getSample(t)[i];
        const bool inRange = t >= 1 && t <= 2 && i > 0;
        const uint8_t expected = !inRange || c.kept(levelValues[q.amplCode]) ? q.amplCode : 127;
        EXPECT_EQ(p.amplCode, expected) << c.threshold << " " << t << "," << i;
        EXPECT_EQ(p.phaseCode, q.phaseCode);
      }
  }
}

TEST(SpectrumFilters, ForeBackgroundOfASteadyToneAndAnOnset) {
  // Bin 5 steady at 0.5; bin 9 starts at sample 6; DC negative.
  const auto level = [](int t, int i) {
    return i == 0 ? -0.4 : i == 5 ? 0.5 : i == 9 && t >= 6 ? 0.7 : 0.0;
  };
  const CWaveSpectrum orig = spectrum(12, level);

  // halfWidth 0: the background is the signal, the foreground is empty.
  CWaveSpectrum bg = orig, fg = orig;
  bg.filterForeBackground(0, 11, 0, WINDOW_GAUSS, 2.0, false);
  fg.filterForeBackground(0, 11, 0, WINDOW_GAUSS, 2.0, true);
  for (int t = 0; t < 12; ++t)
    for (int i = 0; i < 33; ++i) {
      EXPECT_EQ(bg.getSample(t)[i].amplCode, orig.getSample(t)[i].amplCode);
      EXPECT_EQ(fg.getSample(t)[i].amplCode, i == 0 ? orig.getSample(t)[0].amplCode : 127);
    }

  // A wide window: the steady tone stays in the background and leaves the
  // foreground; the onset shows in the foreground.
  bg = orig;
  fg = orig;
  bg.filterForeBackground(0, 11, 3, WINDOW_RECTANGLE, 0.0, false);
  fg.filterForeBackground(0, 11, 3, WINDOW_RECTANGLE, 0.0, true);
  for (int t = 0; t < 12; ++t) {
    EXPECT_NEAR(A(bg, t, 5), 0.5, 0.01);
    EXPECT_EQ(A(fg, t, 5), 0.0);
  }
  EXPECT_GT(A(fg, 6, 9), 0.2);
  EXPECT_EQ(A(fg, 2, 9), 0.0);
  // Weights are renormalised at the range ends: sample 0 sees samples 0..3.
  const double expected0 = (A(orig, 0, 9) + A(orig, 1, 9) + A(orig, 2, 9) + A(orig, 3, 9)) / 4.0;
  EXPECT_EQ(bg.getSample(0)[9].amplCode, encodeLevel(expected0));
  // Sample 9 sees samples 6..11, all at the onset's level.
  EXPECT_EQ(bg.getSample(9)[9].amplCode, orig.getSample(6)[9].amplCode);
  EXPECT_EQ(bg.getSample(5)[9].amplCode, encodeLevel(3.0 * A(orig, 6, 9) / 7.0));

  // The one-sample form gives the filtered sample and keeps the spectrum.
  CWaveSpectrum same = orig;
  CSpecSample out;
  same.getForeBackgroundSample(0, 11, 7, 3, WINDOW_RECTANGLE, 0.0, true, out);
  for (int i = 0; i < 33; ++i) {
    EXPECT_EQ(out[i].amplCode, fg.getSample(7)[i].amplCode);
    EXPECT_EQ(out[i].phaseCode, orig.getSample(7)[i].phaseCode);
    EXPECT_EQ(same.getSample(7)[i].amplCode, orig.getSample(7)[i].amplCode);
  }
}

TEST(SpectrumFilters, ForeBackgroundPast) {
  const auto level = [](int t, int i) { return i == 5 ? 0.5 : i == 9 && t >= 6 ? 0.7 : 0.0; };
  const CWaveSpectrum orig = spectrum(12, level);
  CWaveSpectrum fg = orig, bg = orig;
  fg.filterForeBackgroundPast(2, 11, 3, true);
  bg.filterForeBackgroundPast(2, 11, 3, false);
  // The first sample has no past: its foreground is its own level.
  EXPECT_EQ(fg.getSample(2)[5].amplCode, orig.getSample(2)[5].amplCode);
  EXPECT_EQ(A(bg, 2, 5), 0.0);
  for (int t = 3; t < 12; ++t) EXPECT_EQ(A(fg, t, 5), 0.0) << t;
  // The onset: full level at its first sample, gone once the past holds it.
  EXPECT_EQ(fg.getSample(6)[9].amplCode, orig.getSample(6)[9].amplCode);
  EXPECT_GT(A(fg, 7, 9), 0.2);
  EXPECT_EQ(A(fg, 9, 9), 0.0);
  EXPECT_EQ(bg.getSample(8)[9].amplCode, encodeLevel((A(orig, 6, 9) + A(orig, 7, 9)) / 3.0));
  EXPECT_EQ(fg.getSample(0)[5].amplCode, orig.getSample(0)[5].amplCode);  // outside the range
  CSpecSample out;
  orig.getForeBackgroundPastSample(2, 8, 3, false, out);
  for (int i = 0; i < 33; ++i) EXPECT_EQ(out[i].amplCode, bg.getSample(8)[i].amplCode);
}

TEST(SpectrumFilters, PitchSmooth) {
  CWaveSpectrum s = spectrum(3, [](int, int i) { return i == 0 ? -0.3 : i == 20 ? 0.9 : 0.0; });
  const CWaveSpectrum orig = s;
  s.filterPitchSmooth(0, 0, 0.0, WINDOW_GAUSS, 2.0);  // one-bin windows change nothing
  for (int i = 0; i < 33; ++i) EXPECT_EQ(s.getSample(0)[i].amplCode, orig.getSample(0)[i].amplCode);
  s.filterPitchSmooth(1, 1, 2.0, WINDOW_GAUSS, 2.0);
  EXPECT_EQ(s.getSample(1)[0].amplCode, orig.getSample(1)[0].amplCode);
  EXPECT_LT(A(s, 1, 20), 0.9);
  EXPECT_GT(A(s, 1, 19), 0.0);
  EXPECT_GT(A(s, 1, 21), 0.0);
  EXPECT_EQ(A(s, 1, 10), 0.0);
  EXPECT_EQ(s.getSample(2)[20].amplCode, orig.getSample(2)[20].amplCode);
}

TEST(SpectrumFilters, HarmNoiseMinMax) {
  // One clear peak over a low floor: harmonic keeps exactly the peak bin.
  CWaveSpectrum s = spectrum(2, [](int, int i) { return i == 12 ? 0.8 : i == 0 ? 0.5 : 0.05; });
  const CWaveSpectrum orig = s;
  s.filterHarmNoiseMinMax(0, 1, 0.0, WINDOW_GAUSS, 2.0, 2.0, true, false);
  for (int i = 0; i < 33; ++i)
    EXPECT_EQ(s.getSample(1)[i].amplCode, i == 12 || i == 0 ? orig.getSample(1)[i].amplCode : 127)
        << i;

  // No peak: the noise part is the straight line from the first to the last bin.
  CWaveSpectrum ramp = spectrum(1, [](int, int i) { return i * i / 1200.0; });
  const CWaveSpectrum rampOrig = ramp;
  ramp.filterHarmNoiseMinMax(0, 0, 0.0, WINDOW_GAUSS, 2.0, 2.0, false, false);
  const double lo = A(rampOrig, 0, 1), hi = A(rampOrig, 0, 32);
  for (int i = 1; i < 33; ++i) {
    EXPECT_EQ(ramp.getSample(0)[i].amplCode, encodeLevel(((32 - i) * lo + (i - 1) * hi) / 31.0)) << i;
    EXPECT_EQ(ramp.getSample(0)[i].phaseCode, rampOrig.getSample(0)[i].phaseCode);
  }

  // Randomised phases and offsets come from the seedable generator.
  CWaveSpectrum a = orig, b = orig;
  seedRandom(3);
  a.filterHarmNoiseMinMax(0, 1, 1.0, WINDOW_GAUSS, 2.0, 2.0, false, true);
  seedRandom(3);
  b.filterHarmNoiseMinMax(0, 1, 1.0, WINDOW_GAUSS, 2.0, 2.0, false, true);
  int changed = 0;
  for (int t = 0; t < 2; ++t)
    for (int i = 1; i < 33; ++i) {
      EXPECT_EQ(a.getSample(t)[i].phaseCode, b.getSample(t)[i].phaseCode);
      EXPECT_EQ(a.getSample(t)[i].frqOffsetCode, b.getSample(t)[i].frqOffsetCode);
      const double offset = decodeRange16(1, a.getSample(t)[i].frqOffsetCode);
      EXPECT_GE(offset, -0.01);
      EXPECT_LE(offset, 125.01);
      changed += a.getSample(t)[i].phaseCode != orig.getSample(t)[i].phaseCode;
    }
  EXPECT_GT(changed, 40);
  EXPECT_EQ(a.getSample(0)[0].phaseCode, orig.getSample(0)[0].phaseCode);
}

TEST(SpectrumFilters, HarmNoisePeak) {
  // Silence stays silent in both modes.
  for (bool harmonic : {true, false}) {
    CWaveSpectrum s = spectrum(2, [](int, int) { return 0.0; });
    s.filterHarmNoisePeak(0, 1, 0.5, 0.5, harmonic);
    for (int t = 0; t < 2; ++t)
      for (int i = 0; i < 33; ++i) EXPECT_EQ(s.getSample(t)[i].amplCode, 127);
  }
  // A peak of the template's shape and width is harmonic; its centre goes
  // with harmonic and leaves with noise.
  CDoubleVector gauss;
  gauss.resize(7, WINDOW_GAUSS, 2.0);
  gauss.normalizeMax();
  const auto level = [&](int, int i) { return i >= 14 && i <= 20 ? 0.8 * gauss.get(i - 14) : 0.0; };
  CWaveSpectrum harm = spectrum(1, level), noise = spectrum(1, level);
  const CWaveSpectrum orig = harm;
  harm.filterHarmNoisePeak(0, 0, 0.1, 0.9, true);
  noise.filterHarmNoisePeak(0, 0, 0.1, 0.9, false);
  EXPECT_EQ(harm.getSample(0)[17].amplCode, orig.getSample(0)[17].amplCode);
  EXPECT_EQ(A(noise, 0, 17), 0.0);
  EXPECT_EQ(A(harm, 0, 5), 0.0);
  EXPECT_GT(A(noise, 0, 14), 0.0);  // a flank does not look like a peak
}

TEST(SpectrumFilters, StablePitch) {
  // Bin 8 (1000 Hz): steady +2 Hz for samples 0..5, then jumping by +-20 Hz.
  CWaveSpectrum s = spectrum(10, [](int, int i) { return i == 0 ? 0.3 : 0.6; });
  for (int t = 0; t < 10; ++t)
    for (int i = 0; i < 33; ++i)
      s.getSample(t)[i].frqOffsetCode = encodeRange16(1, t < 6 ? 2.0 : (t % 2 ? 20.0 : -20.0));
  const CWaveSpectrum orig = s;
  s.filterStablePitch(0, 9, 3, 0.0, 0.1, false, false);
  for (int t = 0; t < 10; ++t) {
    EXPECT_EQ(A(s, t, 8), t < 6 ? A(orig, t, 8) : 0.0) << t;
    EXPECT_EQ(s.getSample(t)[0].amplCode, orig.getSample(t)[0].amplCode);
  }
  // A deviation limit below 2 Hz rejects every run.
  CWaveSpectrum dev = orig;
  dev.filterStablePitch(0, 9, 1, frqToPitch(440.0, 1001.0) - frqToPitch(440.0, 1000.0), 0.0,
                        false, false);
  for (int t = 0; t < 10; ++t) EXPECT_EQ(A(dev, t, 8), 0.0);
  // setMeanPitch moves a kept run to its mean; runs longer than the range
  // remove everything.
  CWaveSpectrum mean = orig;
  for (int t = 0; t < 10; ++t) mean.getSample(t)[8].frqOffsetCode = encodeRange16(1, t % 2 ? 1.0 : 3.0);
  mean.filterStablePitch(0, 3, 4, 0.0, 0.0, true, false);
  for (int t = 0; t < 4; ++t)
    EXPECT_NEAR(decodeRange16(1, mean.getSample(t)[8].frqOffsetCode), 2.0, 0.01);
  CWaveSpectrum longRun = orig;
  longRun.filterStablePitch(2, 5, 5, 0.0, 0.0, false, false);
  for (int t = 2; t <= 5; ++t) EXPECT_EQ(A(longRun, t, 3), 0.0);
  EXPECT_EQ(A(longRun, 1, 3), A(orig, 1, 3));
  // A run length below 1 keeps no run either.
  for (int runLength : {0, -3}) {
    CWaveSpectrum none = orig;
    none.filterStablePitch(2, 5, runLength, 0.0, 0.1, true, false);
    for (int t = 2; t <= 5; ++t) EXPECT_EQ(A(none, t, 8), 0.0) << runLength;
    EXPECT_EQ(A(none, 6, 8), A(orig, 6, 8));
  }

  // With frequency flags a run takes every flag-th sample: with flag 2 the
  // steady even samples form runs while the odd ones jump.
  CWaveSpectrum flagged = orig;
  std::vector<int32_t> flags(33, 2);
  flagged.setFrqFlags(flags);
  for (int t = 0; t < 10; ++t)
    flagged.getSample(t)[8].frqOffsetCode = encodeRange16(1, t % 2 == 0 ? 2.0 : t % 4 == 1 ? 20.0 : -20.0);
  flagged.filterStablePitch(0, 9, 3, 0.0, 0.1, false, true);
  for (int t = 0; t < 10; ++t) EXPECT_EQ(A(flagged, t, 8), t % 2 ? 0.0 : A(orig, t, 8)) << t;
}
