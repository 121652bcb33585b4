/*
 * Tests two ways of turning a spectrum back into sound. CCreatePoolFromSamples_iFFT is started
 * with a spectrum and a duration, takes samples at times within that duration and hands over the
 * pool through getResult; createPoolFromSpectrum turns a range of samples into a pool in one call.
 * The helpers build silent, constant or tonal spectra, and the tests work out the expected wave
 * themselves, from window weights or a sum of sines. Levels and phases are held as coarse codes,
 * so expected values are read back from the codes instead of using the original numbers.
 */
#include "audio/CreatePoolFromSamples_iFFT.h"
#include "audio/SpectrumCreation.h"
#include "audio/WavePool.h"
#include "audio/WaveSpectrum.h"
#include "framework/BackgrWorkProt.h"
#include "framework/FastMath.h"
#include "framework/NumericHelpers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <numbers>
#include <vector>

namespace {

// An FFT spectrum of `samples` silent samples: n bins at rate, 100 samples
// a second, the given analysis window.
CWaveSpectrum fftSpectrum(int samples, int n, int rate, int windowType, double param) {
  CWaveSpectrum spec;
  spec.init(samples, n);
  // n bins belong to an FFT of 2 * (n - 1) points, so 1025 bins mean 2048 and 17 bins mean 32.
  spec.setFFTFrqs(rate, 2 * (n - 1));
  spec.setWaveSampleRate(rate);
  spec.setFFT(1);
  spec.setSampleRate(100.0);
  spec.setWindow(windowType, param);
  for (int s = 0; s < samples; ++s) spec.getSample(s).resetPoints(1, 1, 1);
  return spec;
}

// A sample that is the constant level (its DC point alone).
CSpecSample constant(const CWaveSpectrum& spec, double level) {
  // Copying a sample of the spectrum gives the point count that processSample insists on.
  CSpecSample s = spec.getSample(0);
  s.resetPoints(1, 1, 1);
  s[0].amplCode = encodeLevel(level);
  return s;
}

// A real spectrum of a few partials, made as the program makes it.
std::unique_ptr<CWaveSpectrum> toneSpectrum(int windowType, CWavePool& pool) {
  pool.setSampleRate(8000);
  pool.setSize(0);
  pool.setSize(4000);
  for (double f : {220.0, 440.0, 660.0, 1100.0}) pool.addSignal(waveSine, f, 0.15, 0.3, 0, 0, 0, 0, 0, 0);
  std::string error;
  std::unique_ptr<CWaveSpectrum> spec(createSpectrumFromPools(
      &pool, nullptr, 1, 0, pool.getSize() - 1, 512, 100.0, windowType, 2.0, 0, 0, 0.0, &error,
      nullptr, 1));
  EXPECT_TRUE(spec) << error;
  if (spec) spec->calcAllFrqOffsets();
  return spec;
}

// Compares exactly, without a tolerance.
bool sameSamples(const CWavePool& a, const CWavePool& b) { return a.getSamples() == b.getSamples(); }

}  // namespace

TEST(CreatePoolFromSamplesIFFTTest, StartSizesTheResultOrRefuses) {
  CWaveSpectrum spec = fftSpectrum(1, 1025, 44100, WINDOW_GAUSS, 2.0);
  CCreatePoolFromSamples_iFFT maker;
  std::string error;
  ASSERT_EQ(maker.start(&spec, 1.0, error), 1);
  EXPECT_EQ(maker.getFFTSize(), 2048);
  std::unique_ptr<CWavePool> pool = maker.getResult();
  // The pool holds the duration plus one whole frame: 44100 + 2048 = 46148, so a frame starting at
  // the very end still fits.
  EXPECT_EQ(pool->getSize(), 46148);
  EXPECT_EQ(pool->getSampleRate(), 44100);
  // Taking the result ends the run; another needs a new start.
  EXPECT_FALSE(maker.isStarted());

  EXPECT_EQ(maker.start(nullptr, 1.0, error), 0);
  EXPECT_EQ(error, "Fehler: Kein Wave-Spektrum angegeben.");
  EXPECT_EQ(maker.start(&spec, -0.1, error), 0);
  EXPECT_EQ(error, "Fehler: Ungültiger Zeitbereich.");
  spec.setFFT(0);
  EXPECT_EQ(maker.start(&spec, 1.0, error), 0);
  EXPECT_EQ(error, "Fehler: Spektrum ist kein FFT-Spektrum.");
}

TEST(CreatePoolFromSamplesIFFTTest, MisuseIsFatal) {
  CWaveSpectrum spec = fftSpectrum(1, 17, 8000, WINDOW_GAUSS, 2.0);
  CCreatePoolFromSamples_iFFT maker;
  // EXPECT_EXIT runs its statement in a child process, so the maker here survives each fatal call
  // and can still be started below.
  EXPECT_EXIT(maker.processSample(0.0, spec.getSample(0)), testing::ExitedWithCode(1),
              "CCreatePoolFromSamples_iFFT::processSample - Not started");
  EXPECT_EXIT(maker.getResult(), testing::ExitedWithCode(1),
              "CCreatePoolFromSamples_iFFT::getResult - Not started");
  std::string error;
  ASSERT_EQ(maker.start(&spec, 0.5, error), 1);
  // The duration itself is still a valid time; the first refused time lies just beyond it.
  maker.processSample(0.5, spec.getSample(0));  // exactly the duration
  EXPECT_EXIT(maker.processSample(0.5000001, spec.getSample(0)), testing::ExitedWithCode(1),
              "Invalid sample time");
  CSpecSample wrong;
  // The spectrum has 17 points per sample, so 16 is a mismatch.
  wrong.setSize(16);
  EXPECT_EXIT(maker.processSample(0.1, wrong), testing::ExitedWithCode(1), "Invalid sample size");
  CEnvBuffer env;
  EXPECT_EXIT(env[0], testing::ExitedWithCode(1), "CEnvBuffer::operator \\[\\] - Not init");
  EXPECT_EXIT(env.init(0), testing::ExitedWithCode(1), "CEnvBuffer::init - Invalid buffer size");
}

TEST(CreatePoolFromSamplesIFFTTest, EnvelopeRingResetsReusedSlots) {
  CEnvBuffer env;
  env.init(4, 0.0);
  env[1] = 2.5;
  EXPECT_EQ(env[1], 2.5);
  // With 4 slots, index 5 falls on slot 1. Merely reading it claims the slot and resets it, so the
  // 2.5 stored under index 1 is gone when that index is read again.
  EXPECT_EQ(env[5], 0.0);  // same slot, another index
  EXPECT_EQ(env[1], 0.0);
}

TEST(CreatePoolFromSamplesIFFTTest, RectangleFramesOverwrite) {
  // Frames of 32 at 3200 Hz.
  CWaveSpectrum spec = fftSpectrum(2, 17, 3200, WINDOW_RECTANGLE, 0.0);
  CCreatePoolFromSamples_iFFT maker;
  std::string error;
  ASSERT_EQ(maker.start(&spec, 0.01, error), 1);
  maker.processSample(0.0, constant(spec, 0.25));
  // 0.005 s at 3200 Hz is 16 wave samples, half a frame.
  maker.processSample(0.005, constant(spec, 0.5));  // from index 16
  // Starts at index 32 and fills 32..63, the end of the pool.
  maker.processSample(0.01, constant(spec, 0.75));  // the last frame ends the pool
  std::unique_ptr<CWavePool> pool = maker.getResult();
  ASSERT_EQ(pool->getSize(), 32 + 32);
  const double a = decodeLevel(encodeLevel(0.25)), b = decodeLevel(encodeLevel(0.5)),
               c = decodeLevel(encodeLevel(0.75));
  // A later frame replaces what it overlaps instead of adding to it: the first frame keeps 0..15,
  // the second 16..31 and the third the rest.
  for (int i = 0; i < 64; ++i) EXPECT_NEAR((*pool)[i], i < 16 ? a : i < 32 ? b : c, 1e-7) << i;
}

TEST(CreatePoolFromSamplesIFFTTest, WeightedFramesAverageUnderTheSynthesisWindow) {
  // Frames of 64 at 6400 Hz; hop 64: the triangle reaches 128 either side,
  // so it covers the whole frame.
  CWaveSpectrum spec = fftSpectrum(2, 33, 6400, WINDOW_GAUSS, 2.0);
  CCreatePoolFromSamples_iFFT maker;
  std::string error;
  ASSERT_EQ(maker.start(&spec, 0.01, error), 1);
  maker.processSample(0.0, constant(spec, 0.25));
  maker.processSample(0.005, constant(spec, 0.5));  // starts at 32
  std::unique_ptr<CWavePool> pool = maker.getResult();
  CDoubleVector synth, analysis;
  // The synthesis window has to be rebuilt here with the same shape and width as the maker uses,
  // or the weights in the overlap would not match.
  synth.resize(64, WINDOW_LINEAR, 128.0);
  analysis.resize(64, WINDOW_GAUSS, 2.0);
  const double a = decodeLevel(encodeLevel(0.25)), b = decodeLevel(encodeLevel(0.5));
  for (int n = 0; n < 96; ++n) {
    double expected;
    if (n < 32) {
      // Dividing by the analysis window undoes the weighting the spectrum was made with. The
      // synthesis weight cancels where only one frame contributes.
      expected = a / analysis.get(n);  // one frame: its value exactly
    } else if (n < 64) {
      const double w1 = synth.get(n), w2 = synth.get(n - 32);
      // In the overlap 32..63 both frames are unweighted first, then averaged by their synthesis
      // weights. At n = 40 the first frame is read at its position 40 and the second at 8.
      expected = (a / analysis.get(n) * w1 + b / analysis.get(n - 32) * w2) / (w1 + w2);
    } else {
      expected = b / analysis.get(n - 32);
    }
    EXPECT_NEAR((*pool)[n], expected, 2e-6 * std::abs(expected)) << n;
  }
}

TEST(CreatePoolFromSamplesIFFTTest, ZerosOfTheAnalysisWindowAddNothing) {
  // A narrow triangle as analysis window: each frame of 64 holds its level
  // only at 16..47, so the two frames 32 apart never meet, though the
  // synthesis window spans both.
  CWaveSpectrum spec = fftSpectrum(2, 33, 6400, WINDOW_LINEAR, 16.0);
  CCreatePoolFromSamples_iFFT maker;
  std::string error;
  ASSERT_EQ(maker.start(&spec, 0.01, error), 1);
  maker.processSample(0.0, constant(spec, 0.25));
  maker.processSample(0.005, constant(spec, 0.5));
  std::unique_ptr<CWavePool> pool = maker.getResult();
  CDoubleVector analysis;
  analysis.resize(64, WINDOW_LINEAR, 16.0);
  const double a = decodeLevel(encodeLevel(0.25)), b = decodeLevel(encodeLevel(0.5));
  for (int n = 0; n < 96; ++n) {
    double expected = 0.0;
    // The second frame starts at 32, so its non-zero part 16..47 lands on 48..79. Outside both
    // parts the result must be 0, with no division by a zero window value.
    if (n >= 16 && n < 48) expected = a / analysis.get(n);
    if (n >= 48 && n < 80) expected = b / analysis.get(n - 32);
    // The absolute 1e-9 is needed where the expected value is 0, since the relative part vanishes
    // there.
    EXPECT_NEAR((*pool)[n], expected, 2e-6 * std::abs(expected) + 1e-9) << n;
  }
}

// Processing a range in one call must give bit-identical samples to feeding them one by one in
// order, for overwriting as well as averaging windows.
TEST(CreatePoolFromSamplesIFFTTest, ParallelRangeEqualsSampleBySample) {
  for (int window : {WINDOW_RECTANGLE, WINDOW_GAUSS}) {
    CWavePool source;
    std::unique_ptr<CWaveSpectrum> spec = toneSpectrum(window, source);
    ASSERT_TRUE(spec);
    const int last = spec->getSampleCount() - 1;
    // The time of the last sample serves as the duration, which is the smallest value that still
    // admits that sample.
    const double duration = spec->getSampleTime(last);
    std::string error;
    CCreatePoolFromSamples_iFFT one, many;
    ASSERT_EQ(one.start(spec.get(), duration, error), 1);
    for (int s = 0; s <= last; ++s) one.processSample(spec->getSampleTime(s), spec->getSample(s));
    ASSERT_EQ(many.start(spec.get(), duration, error), 1);
    EXPECT_TRUE(many.processSamples(0, last, 0.0, 3));
    EXPECT_TRUE(sameSamples(*one.getResult(), *many.getResult())) << window;
  }
}

TEST(CreatePoolFromSamplesIFFTTest, UneditedSpectrumGivesItsSoundBack) {
  CWavePool source;
  std::unique_ptr<CWaveSpectrum> spec = toneSpectrum(WINDOW_GAUSS, source);
  ASSERT_TRUE(spec);
  const int last = spec->getSampleCount() - 1;
  CCreatePoolFromSamples_iFFT maker;
  std::string error;
  ASSERT_EQ(maker.start(spec.get(), spec->getSampleTime(last), error), 1);
  maker.processSamples(0, last, 0.0, 2);
  std::unique_ptr<CWavePool> pool = maker.getResult();
  // Inside the frames' centres: the level is kept within a few percent.
  double signal = 0.0, noise = 0.0;
  // Skips the first 512 wave samples, one FFT length, and the last 500, where fewer frames
  // overlap.
  for (int i = 512; i < 3500; ++i) {
    signal += source[i] * source[i];
    noise += (source[i] - (*pool)[i]) * (source[i] - (*pool)[i]);
  }
  // 20 dB means that the energy of the error is below a hundredth of the signal's energy.
  EXPECT_GT(10.0 * std::log10(signal / noise), 20.0);
}

TEST(CreatePoolFromSpectrumTest, RefusesBadRanges) {
  CWaveSpectrum spec = fftSpectrum(3, 17, 8000, WINDOW_GAUSS, 2.0);
  std::string error;
  EXPECT_FALSE(createPoolFromSpectrum(nullptr, 0, 0, error, nullptr));
  EXPECT_EQ(error, "Fehler: Kein Wave-Spektrum angegeben.");
  // A reversed range, a negative start and an end past the last index, which is 2.
  for (auto [first, last] : {std::pair{1, 0}, {-1, 1}, {0, 3}}) {
    EXPECT_FALSE(createPoolFromSpectrum(&spec, first, last, error, nullptr));
    EXPECT_EQ(error, "Fehler: Ungültiger Bereich im Wave-Spektrum.");
  }
  // At 8000 Hz this period covers only 0.000008 wave samples, so the pool would have no length.
  spec.setSampleRate(1e9);  // a sample period far below one wave sample
  EXPECT_FALSE(createPoolFromSpectrum(&spec, 0, 0, error, nullptr));
  EXPECT_EQ(error, "Fehler: Erzeugter Wave-Pool ist leer.");
}

TEST(CreatePoolFromSpectrumTest, MatchesThePlainSumOfSines) {
  // Three samples with random points, one of them DC, one above half the
  // rate (an offset pushes the last bin there).
  CWaveSpectrum spec = fftSpectrum(3, 33, 6400, WINDOW_GAUSS, 2.0);
  // A fixed seed makes the random points the same in each run.
  seedRandom(7);
  for (int s = 0; s < 3; ++s)
    for (int i = 0; i < 33; ++i) {
      CSpecPoint& p = spec.getSample(s)[i];
      p.amplCode = static_cast<uint8_t>(127 + random01() * 100);
      p.phaseCode = static_cast<uint8_t>(random01() * 254);
      // Bins are 6400 / 64 = 100 Hz apart, so the offsets reach about half a bin either way. The
      // DC point gets none.
      p.frqOffsetCode = encodeRange16(1, i == 0 ? 0.0 : (random01() - 0.5) * 100.0);
    }
  // Bin 32 lies at 3200 Hz, exactly half the rate, and the offset moves it to about 3230 Hz.
  spec.getSample(1)[32].frqOffsetCode = encodeRange16(1, 30.0);
  std::string error;
  std::unique_ptr<CWavePool> fast = createPoolFromSpectrum(&spec, 0, 2, error, nullptr, 2);
  ASSERT_TRUE(fast) << error;
  // Each spectrum sample lasts 6400 / 100 = 64 wave samples, and three of them give 192.
  ASSERT_EQ(fast->getSize(), 192);
  // The 128-bit path gives the same up to rounding.
  CFFT::allowWideVectors(false);
  std::unique_ptr<CWavePool> narrow = createPoolFromSpectrum(&spec, 0, 2, error, nullptr, 1);
  // Switched back before the assertion below, because a failed ASSERT leaves the test at once and
  // the setting would stay off for later tests.
  CFFT::allowWideVectors(true);
  ASSERT_TRUE(narrow);

  CWavePool plain;
  plain.setSampleRate(6400);
  plain.setSize(0);
  plain.setSize(192);
  for (int s = 0; s < 3; ++s) {
    // The segments meet without overlap: sample 1 sounds over 64..127 only.
    const int a = 64 * s, b = a + 63;
    for (int i = 0; i < 33; ++i) {
      const CSpecPoint& p = spec.getSample(s)[i];
      // The reference decodes offset, level and phase from the same tables, so rounding in the
      // codes does not count as an error.
      plain.addSignalInRange(a, b, waveSine, spec.getFrq(i) + rangeValues16[1][p.frqOffsetCode],
                             levelValues[p.amplCode], rangeValues8[1][p.phaseCode], 0, 1.0, 0, 0,
                             1.0, 0);
    }
  }
  for (int i = 0; i < 192; ++i) {
    EXPECT_NEAR((*fast)[i], plain[i], 2e-5) << i;
    EXPECT_NEAR((*narrow)[i], (*fast)[i], 1e-6) << i;
  }

  // One sample: one sample period long.
  std::unique_ptr<CWavePool> single = createPoolFromSpectrum(&spec, 1, 1, error, nullptr);
  ASSERT_TRUE(single);
  EXPECT_EQ(single->getSize(), 64);
}

TEST(CreatePoolFromSpectrumTest, LongSegmentsStayExact) {
  // One sample of 2 s, sines at a low, a middle and a high bin: the
  // oscillators restart from their exact phase, so the last samples are as
  // right as the first.
  CWaveSpectrum spec = fftSpectrum(1, 513, 44100, WINDOW_GAUSS, 2.0);
  // Half a sample per second makes the one sample last 2 s, or 88200 wave samples.
  spec.setSampleRate(0.5);
  // Bins are about 43 Hz apart, so bin 510 lies near 21964 Hz, just below half the rate, where a
  // small phase error shows quickly.
  const int bins[3] = {1, 100, 510};
  for (int b : bins) {
    CSpecPoint& p = spec.getSample(0)[b];
    p.amplCode = encodeLevel(0.3);
    p.phaseCode = encodeRange8(1, 0.01 * b);
  }
  std::string error;
  std::unique_ptr<CWavePool> pool = createPoolFromSpectrum(&spec, 0, 0, error, nullptr);
  ASSERT_TRUE(pool);
  ASSERT_EQ(pool->getSize(), 88200);
  for (int i : {0, 1, 255, 256, 4095, 4096, 50000, 88199}) {
    double expected = 0.0;
    for (int b : bins) {
      const CSpecPoint& p = spec.getSample(0)[b];
      // The stored phase is subtracted from the sine's angle, which starts at 0 for the first wave
      // sample.
      expected += levelValues[p.amplCode] *
                  std::sin(2.0 * std::numbers::pi * spec.getFrq(b) * i / 44100.0 -
                           rangeValues8[1][p.phaseCode]);
    }
    EXPECT_NEAR((*pool)[i], expected, 1e-6) << i;
  }
}

TEST(CreatePoolFromSpectrumTest, StopsWhenAsked) {
  CWaveSpectrum spec = fftSpectrum(50, 513, 44100, WINDOW_GAUSS, 2.0);
  CBackgrWorkProt prot;
  // The stop is requested before the call, so no timing is involved; the call must return no pool
  // and report the abort as its error.
  prot.requestStop();
  std::string error;
  EXPECT_FALSE(createPoolFromSpectrum(&spec, 0, 49, error, &prot));
  EXPECT_EQ(error, "Aktion abgebrochen.");
}
