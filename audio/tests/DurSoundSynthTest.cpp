/*
 * Checks what the synthesiser sends to its sound buffer by comparing frames recorded on a capture
 * device with a signal computed here from the same spectrum and sample. Helpers build the spectrum
 * and the encoded sample, play starts the output, and the fixture's hear drains the newest
 * capture, stops the synthesiser and returns the recording. The expected signal begins only after
 * the silent latency blocks, so offsets into a recording count from there. Further tests cover
 * refused arguments, misuse that ends the process, and a short run on the real output.
 */
#include "audio/DurSoundSynth.h"

#include "CaptureDrain.h"
#include "audio/SpecCoding.h"
#include "framework/FastMath.h"
#include "framework/NumericHelpers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <thread>

using namespace std::chrono_literals;

namespace {

constexpr double pi = std::numbers::pi;

// A spectrum of the given frequencies at a wave rate of 8000 Hz.
CWaveSpectrum makeSpectrum(const std::vector<double>& frequencies, int fft = 0, int rate = 8000) {
  // Point 0 is meant for the constant part, so the tests pass 0.0 as the first frequency. A sample
  // played with this spectrum needs as many points as there are frequencies here; another size is
  // refused by play.
  CWaveSpectrum s;
  s.init(4, static_cast<int>(frequencies.size()));
  s.setFrequencies(frequencies);
  s.setWaveSampleRate(rate);
  s.setSampleRate(100.0);
  s.setFFT(fft);
  return s;
}

CWaveSpectrum makeFFTSpectrum(int fftSize, int windowType, int rate = 8000) {
  CWaveSpectrum s;
  // A real signal's transform of N values has N/2 + 1 independent points: 33 for a size of 64,
  // 1025 for 2048. Samples for these spectra must be made with that size.
  s.init(4, fftSize / 2 + 1);
  s.setFFTFrqs(rate, fftSize);
  s.setWaveSampleRate(rate);
  s.setFFT(1);
  s.setWindow(windowType, 1.0);
  return s;
}

// A silent sample with the given points set (index, amplitude, phase).
struct Point {
  int index;
  double ampl, phase;
};
// Points not listed keep what resetPoints left, and the listed ones are written afterwards, so the
// reset has to come first. Each index must be below size; if an index occurs twice, the later
// entry wins.
CSpecSample makeSample(int size, const std::vector<Point>& points) {
  CSpecSample s;
  s.setSize(size);
  s.resetPoints(1, 1, 1);
  for (const Point& p : points) {
    s[p.index].amplCode = encodeLevel(p.ampl);
    s[p.index].phaseCode = encodePhase(p.phase);
  }
  return s;
}

// Used where a frame must match exactly, so clamping, scaling and rounding have to agree with the
// synthesiser's own conversion. For example 0.25 gives 8191.75 and thus 8192, and anything beyond
// 1.0 stays at 32767.
int16_t toSampleForTest(double v) {
  return static_cast<int16_t>(roundToInt(std::clamp(v, -1.0, 1.0) * 32767.0));
}

// Expected signals use the amplitude and phase read back from the stored codes, not the numbers
// given to makeSample. What encoding loses is then in both sides of the comparison and needs no
// tolerance.
double amplOf(const CSpecSample& s, int f) { return decodeLevel(s[f].amplCode); }
double phaseOf(const CSpecSample& s, int f) { return decodeRange8(1, s[f].phaseCode); }

// Opens a device on a capture backend, so no sound hardware takes part and the test itself decides
// when frames are consumed.
struct SynthFixture : ::testing::Test {
  SynthFixture() : backend(std::make_shared<CCaptureSoundBackend>()), device(backend) {
    EXPECT_EQ(device.open(), 1);
  }
  // Plays, hears `frames` frames while the synthesiser keeps its lead, stops.
  std::vector<int16_t> hear(int frames) {
    // The newest capture belongs to the latest play, which lets a test play several times and hear
    // each run by itself.
    auto capture = backend->captures().back();
    // At 8000 Hz with blocks of 80 frames this is 400 + 80 = 480 frames, less than the 880 silent
    // frames that precede the sound.
    const int keepAhead = roundToInt(0.05 * capture->sampleRate) + synth.getBlockSize();
    // The argument counts samples over all channels, while draining counts frames. A stereo test
    // therefore asks for 2 * (880 + 80) = 1920 samples and drains 960 frames.
    drainCapture(*capture, synth.getBlockSize(), frames / capture->channels, 0ms, keepAhead);
    synth.stop();
    return capture->samples16();
  }
  // The order of these members matters: device is constructed from backend, and synth, declared
  // after both, is destroyed before them.
  std::shared_ptr<CCaptureSoundBackend> backend;
  CDirectSoundDevice device;
  CDurSoundSynth synth;
  const std::vector<COTStructure> noOvertones;
};

// 0.1 s latency at 100 blocks per second: blocks 0..10 are silent.
constexpr int silentFrames = 11 * 80;

// At 44100 Hz and 100 blocks per second a block has 441 frames. The 11 silent latency blocks are
// already written when play returns, which is why framesWritten can be checked without waiting.
TEST_F(SynthFixture, FiguresOfTheRing) {
  const CWaveSpectrum spectrum = makeSpectrum({0.0, 100.0}, 0, 44100);
  const CSpecSample s = makeSample(2, {});
  ASSERT_EQ(synth.play(&device, 0, &spectrum, 0.1, 100.0, 0, 0, &s, noOvertones, nullptr, 0), 1);
  EXPECT_EQ(synth.getBlockSize(), 441);
  EXPECT_EQ(synth.getBlockCount(), 220);
  EXPECT_EQ(backend->captures().back()->framesWritten(), 11 * 441);
  synth.stop();
  EXPECT_EQ(synth.isPlaying(), 0);
  EXPECT_TRUE(backend->captures().back()->isClosed());

  const CWaveSpectrum fftSpectrum = makeFFTSpectrum(2048, WINDOW_GAUSS, 44100);
  const CSpecSample fs = makeSample(1025, {});
  ASSERT_EQ(synth.play(&device, 0, &fftSpectrum, 0.1, 100.0, 0, 0, &fs, noOvertones, nullptr, 1),
            1);
  EXPECT_EQ(synth.getFFTSize(), 2048);
  synth.stop();
  // At 20 blocks per second a block would need 44100 / 20 = 2205 frames, more than the 2048 an
  // inverse transform yields, so gaps would remain between frames and play refuses. At 100 per
  // second the 441 frames are covered.
  EXPECT_EQ(synth.play(&device, 0, &fftSpectrum, 0.1, 20.0, 0, 0, &fs, noOvertones, nullptr, 1), 0);
  EXPECT_EQ(synth.getError(), "Fehler: Wave-Blöcke werden durch iFFT nicht vollständig überdeckt.");
}

TEST_F(SynthFixture, OneSinePerPointAfterASilentLatency) {
  const CWaveSpectrum spectrum = makeSpectrum({0.0, 500.0, 1000.0, 2000.0});
  const CSpecSample s = makeSample(4, {{2, 0.5, 0.3}});
  ASSERT_EQ(synth.play(&device, 0, &spectrum, 0.1, 100.0, 0, 0, &s, noOvertones, nullptr, 0), 1);
  const std::vector<int16_t> heard = hear(silentFrames + 5 * 80);
  ASSERT_EQ(heard.size(), size_t(silentFrames + 5 * 80));
  for (int i = 0; i < silentFrames; ++i) ASSERT_EQ(heard[i], 0) << i;
  // Phase-correction mode 0: every block starts at the stored phase.
  const double a = amplOf(s, 2), phi = phaseOf(s, 2);
  // The stored phase is subtracted inside the sine, and k restarts at 0 with each block. The
  // tolerance of 1.0 is one step of the 16-bit output.
  for (int i = silentFrames; i < int(heard.size()); ++i) {
    const int k = (i - silentFrames) % 80;
    ASSERT_NEAR(heard[i], 32767.0 * a * std::sin(2 * pi * 1000.0 * k / 8000.0 - phi), 1.0) << i;
  }
}

// The 21 amplitudes add up to 0.42 + 0.231 = 0.651, so the sum cannot reach the clipping limit
// whatever the phases are. The highest frequency, 3150 Hz, stays below half the wave rate.
TEST_F(SynthFixture, ManyPointsAddUp) {
  std::vector<double> frequencies{0.0};
  std::vector<Point> points;
  for (int k = 1; k <= 21; ++k) {
    frequencies.push_back(150.0 * k);
    points.push_back({k, 0.02 + 0.001 * k, 0.1 * k});
  }
  const CWaveSpectrum spectrum = makeSpectrum(frequencies);
  const CSpecSample s = makeSample(22, points);
  ASSERT_EQ(synth.play(&device, 0, &spectrum, 0.1, 100.0, 0, 0, &s, noOvertones, nullptr, 0), 1);
  const std::vector<int16_t> heard = hear(silentFrames + 2 * 80);
  for (int i = silentFrames; i < int(heard.size()); ++i) {
    // Time restarts with every block because the phase mode is 0. It shows here: 150 Hz makes 1.5
    // periods in 80 frames, so a signal running on would differ from the second block onwards.
    const double t = ((i - silentFrames) % 80) / 8000.0;
    double v = 0.0;
    for (int k = 1; k <= 21; ++k)
      v += amplOf(s, k) * std::sin(2 * pi * frequencies[k] * t - phaseOf(s, k));
    ASSERT_NEAR(heard[i], 32767.0 * v, 2.0) << i;
  }
}

TEST_F(SynthFixture, CorrectedPhasesContinueTheSineAcrossBlocks) {
  // 1050 Hz turns by 10.5 periods in a block of 10 ms, half a turn that the
  // phase codes hold exactly: uncorrected, every block would start at the
  // stored phase and jump by half a period.
  const CWaveSpectrum spectrum = makeSpectrum({0.0, 1050.0});
  // Both correction modes must give the same unbroken sine for this single steady point. Time
  // counts from frame 0 of the recording, silence included: the 880 silent frames are 115.5
  // periods of 1050 Hz, so the first audible block already starts half a turn away from the stored
  // phase.
  const CSpecSample s = makeSample(2, {{1, 0.5, 0.3}});
  for (int mode : {1, 2}) {
    ASSERT_EQ(synth.play(&device, 0, &spectrum, 0.1, 100.0, mode, 0, &s, noOvertones, nullptr, 0),
              1);
    const std::vector<int16_t> heard = hear(silentFrames + 5 * 80);
    const double a = amplOf(s, 1), phi = phaseOf(s, 1);
    for (int n = silentFrames; n < int(heard.size()); ++n)
      ASSERT_NEAR(heard[n], 32767.0 * a * std::sin(2 * pi * 1050.0 * n / 8000.0 - phi), 2.0)
          << "mode " << mode << ", frame " << n;
  }
}

TEST_F(SynthFixture, StereoPhasesContinueWithOneReference) {
  const CWaveSpectrum spectrum = makeSpectrum({0.0, 1050.0});
  const CSpecSample left = makeSample(2, {{1, 0.5, 0.3}});
  const CSpecSample right = makeSample(2, {{1, 0.25, 1.3}});
  ASSERT_EQ(synth.play(&device, 1, &spectrum, 0.1, 100.0, 1, 0, &left, noOvertones, &right, 0), 1);
  const std::vector<int16_t> heard = hear(2 * (silentFrames + 3 * 80));
  // Left and right frames alternate in the recording, left at 2n and right at 2n + 1. Both use the
  // same time n / 8000, so the difference between their stored phases has to survive the
  // correction.
  for (int n = silentFrames; n < silentFrames + 3 * 80; ++n) {
    const double t = n / 8000.0;
    ASSERT_NEAR(heard[2 * n],
                32767.0 * amplOf(left, 1) * std::sin(2 * pi * 1050.0 * t - phaseOf(left, 1)), 2.0)
        << n;
    ASSERT_NEAR(heard[2 * n + 1],
                32767.0 * amplOf(right, 1) * std::sin(2 * pi * 1050.0 * t - phaseOf(right, 1)), 2.0)
        << n;
  }
}

TEST_F(SynthFixture, DCAndFrequenciesAtTheLimits) {
  // 4 Hz and 3996 Hz lie at 0.0005 and 0.4995 of the rate: they add nothing.
  const CWaveSpectrum spectrum = makeSpectrum({0.0, 4.0, 3996.0, 4100.0});
  // Point 0 adds its amplitude as a constant, without a sine. The 4100 Hz point lies above half
  // the rate of 8000 and must be dropped like the two at the limits, which leaves exactly the
  // constant in every frame.
  const CSpecSample s = makeSample(4, {{0, 0.25, 0.0}, {1, 0.5, 1.0}, {2, 0.5, 1.0}, {3, 0.5, 0}});
  ASSERT_EQ(synth.play(&device, 0, &spectrum, 0.1, 100.0, 0, 0, &s, noOvertones, nullptr, 0), 1);
  const std::vector<int16_t> heard = hear(silentFrames + 3 * 80);
  const int16_t dc = static_cast<int16_t>(std::lround(amplOf(s, 0) * 32767.0));
  for (size_t i = silentFrames; i < heard.size(); ++i) ASSERT_EQ(heard[i], dc) << i;
}

TEST_F(SynthFixture, TwoSamplesInMonoSoundAsTheirMonoSample) {
  const CWaveSpectrum spectrum = makeSpectrum({0.0, 1000.0});
  const CSpecSample s0 = makeSample(2, {{0, 0.2, 0.0}});
  const CSpecSample s1 = makeSample(2, {{0, 0.4, 0.0}});
  ASSERT_EQ(synth.play(&device, 0, &spectrum, 0.1, 100.0, 0, 0, &s0, noOvertones, &s1, 0), 1);
  const std::vector<int16_t> heard = hear(silentFrames + 80);
  CSpecSample mono = makeSample(2, {});
  spectrum.getMonoSample(s0, s1, mono);
  // Guards the comparison below against a trivial mono sample: a result that merely repeated the
  // 0.2 of s0, or silence, would fail here.
  EXPECT_GT(amplOf(mono, 0), 0.25);
  for (size_t i = silentFrames; i < heard.size(); ++i)
    ASSERT_EQ(heard[i], toSampleForTest(amplOf(mono, 0))) << i;
}

TEST_F(SynthFixture, OvertoneStructuresWeightTheHarmonics) {
  const CWaveSpectrum spectrum = makeSpectrum({0.0, 500.0, 1000.0});
  const CSpecSample s = makeSample(3, {{1, 0.01, 0.2}});        // the amplitude only gates
  std::vector<COTStructure> overtones(spectrum.getFrqCount());  // (fundamental 1.0)
  // The first index is the point of the spectrum, the second the harmonic counted from 0, so
  // [1][2] is the third harmonic of 500 Hz. It sounds at 1500 Hz with three times the phase,
  // although the spectrum has no point there. The sample's 0.01 does not scale the result.
  overtones[1][0] = 0.5;
  overtones[1][2] = 0.25;
  ASSERT_EQ(synth.play(&device, 0, &spectrum, 0.1, 100.0, 0, 0, &s, overtones, nullptr, 0), 1);
  const std::vector<int16_t> heard = hear(silentFrames + 2 * 80);
  const double phi = phaseOf(s, 1);
  for (int i = silentFrames; i < int(heard.size()); ++i) {
    const double t = ((i - silentFrames) % 80) / 8000.0;
    const double v =
        0.5 * std::sin(2 * pi * 500 * t - phi) + 0.25 * std::sin(2 * pi * 1500 * t - 3 * phi);
    ASSERT_NEAR(heard[i], 32767.0 * v, 1.0) << i;
  }
}

TEST_F(SynthFixture, StereoChannelsSoundTheirOwnSample) {
  const CWaveSpectrum spectrum = makeSpectrum({0.0, 1000.0});
  const CSpecSample left = makeSample(2, {{1, 0.5, 0.0}});
  // The right sample holds only a constant and the left only a tone, so any mixing or swapping of
  // the channels shows up at once.
  const CSpecSample right = makeSample(2, {{0, 0.125, 0.0}});
  ASSERT_EQ(synth.play(&device, 1, &spectrum, 0.1, 100.0, 0, 0, &left, noOvertones, &right, 0), 1);
  std::vector<int16_t> heard = hear(2 * (silentFrames + 80));
  const double a = amplOf(left, 1), phi = phaseOf(left, 1);
  const int16_t dc = static_cast<int16_t>(std::lround(amplOf(right, 0) * 32767.0));
  for (int k = 0; k < 80; ++k) {
    ASSERT_NEAR(heard[2 * (silentFrames + k)],
                32767.0 * a * std::sin(2 * pi * 1000 * k / 8000.0 - phi), 1.0);
    ASSERT_EQ(heard[2 * (silentFrames + k) + 1], dc);
  }

  // Only the right sample given: the left channel stays silent.
  ASSERT_EQ(synth.play(&device, 1, &spectrum, 0.1, 100.0, 0, 0, nullptr, noOvertones, &right, 0),
            1);
  heard = hear(2 * (silentFrames + 80));
  for (int k = 0; k < 80; ++k) {
    ASSERT_EQ(heard[2 * (silentFrames + k)], 0);
    ASSERT_EQ(heard[2 * (silentFrames + k) + 1], dc);
  }
}

TEST_F(SynthFixture, ChangedSamplesSoundFromALaterBlockOn) {
  const CWaveSpectrum spectrum = makeSpectrum({0.0, 1000.0});
  const CSpecSample quiet = makeSample(2, {});
  const CSpecSample loud = makeSample(2, {{0, 0.25, 0.0}});
  ASSERT_EQ(synth.play(&device, 0, &spectrum, 0.1, 100.0, 0, 0, &quiet, noOvertones, nullptr, 0),
            1);
  // The change comes after play has already written the silent latency blocks, so it can only take
  // effect in a block written later. Which one depends on the thread, so the test looks for the
  // first non-zero frame and requires it to begin a block.
  synth.changeSamples(&loud, nullptr, noOvertones);
  const std::vector<int16_t> heard = hear(40 * 80);
  const int16_t dc = static_cast<int16_t>(std::lround(amplOf(loud, 0) * 32767.0));
  // Whole blocks: silent until the change, then the new sample.
  size_t first = 0;
  while (first < heard.size() && heard[first] == 0) ++first;
  ASSERT_LT(first, heard.size());
  EXPECT_EQ(first % 80, 0u);
  for (size_t i = first; i < heard.size(); ++i) ASSERT_EQ(heard[i], dc) << i;

  synth.changeSamples(&loud, nullptr, noOvertones);  // not playing: nothing
}

TEST_F(SynthFixture, MixedPoolSoundsOnceByNearestSample) {
  const CWaveSpectrum spectrum = makeSpectrum({0.0, 1000.0});
  const CSpecSample quiet = makeSample(2, {});
  CWavePool pool;
  pool.setSampleRate(4000);
  pool.setSize(4000);
  // No pool value is zero and the sample being played is silent, so the first non-zero frame in
  // the recording marks the start of the pool.
  for (int i = 0; i < 4000; ++i) pool[i] = i % 2 ? 0.5f : -0.5f;
  ASSERT_EQ(synth.play(&device, 0, &spectrum, 0.1, 100.0, 0, 0, &quiet, noOvertones, nullptr, 0),
            1);
  synth.playWavePool(&pool, 0.5);
  const std::vector<int16_t> heard = hear(silentFrames + 8000 + 1000);
  size_t first = 0;
  while (first < heard.size() && heard[first] == 0) ++first;
  ASSERT_LT(first, heard.size());
  EXPECT_EQ(first % 80, 0u);
  // Nearest sample at twice the pool's rate: one second of the pool, then it
  // leaves the mix.
  int i = 0;
  for (;; ++i) {
    // Position is the block's start plus the time within the block. For i = 100 that is 0.01 +
    // 0.0025 = 0.0125 s, and with a pool period of 1/4000 s the index is 50.
    const double offset = (i / 80) * 80 / 8000.0;
    const int index = roundToInt(((i % 80) / 8000.0 + offset) / pool.getSamplePeriod());
    if (index >= pool.getSize()) break;
    ASSERT_EQ(heard[first + i], toSampleForTest(pool[index] * 0.5)) << i;
  }
  EXPECT_EQ(i, 8000);
  for (size_t k = first + i; k < heard.size(); ++k) ASSERT_EQ(heard[k], 0) << k;
}

TEST_F(SynthFixture, LateDeviceGetsQuietFillerBlocks) {
  const CWaveSpectrum spectrum = makeSpectrum({0.0, 1000.0});
  const CSpecSample quiet = makeSample(2, {});
  ASSERT_EQ(synth.play(&device, 0, &spectrum, 0.1, 100.0, 0, 0, &quiet, noOvertones, nullptr, 0),
            1);
  auto capture = backend->captures().back();
  ASSERT_TRUE(capture->waitPlaying(5s));
  // The device runs a quarter second ahead of the writing: the next block
  // comes too late, and 50 filler blocks (half a second) follow it.
  const int64_t before = capture->framesWritten();
  // Waiting for playback and reading the written count must come before this jump, because the
  // wait below measures new blocks from that count. Thirty further blocks are then enough for the
  // five that are consumed.
  capture->skip(silentFrames + 2000);
  ASSERT_TRUE(capture->waitForWritten(before + 30 * 80, 5s));
  const int start = capture->cursor();
  capture->consume(80 * 5);
  synth.stop();
  const std::vector<int16_t> heard = capture->samples16();
  int nonZero = 0;
  for (size_t j = 0; j < heard.size(); ++j) {
    // The filler is a quiet 1000 Hz tone whose phase follows the position in the ring, not the
    // time since it began. Hence the cursor read before consuming is added, and the sum wraps at
    // the ring's length in frames.
    const double t = ((start + int(j)) % (synth.getBlockCount() * 80)) / 8000.0;
    const int16_t tone =
        static_cast<int16_t>(roundToInt(32767.0 * 0.02 * std::sin(2 * pi * 1000 * t)));
    ASSERT_TRUE(heard[j] == tone) << j;
    nonZero += heard[j] != 0;
  }
  // An empty recording would pass the loop without a single comparison; this count makes it fail.
  // At 8 frames per period 6 of them are non-zero, so 400 frames give about 300.
  EXPECT_GT(nonZero, 100);
}

TEST_F(SynthFixture, InverseFFTWithRectangularWindowGivesTheFrameStart) {
  // At 125 blocks per second a block has 8000 / 125 = 64 frames, the same as the transform, so
  // frames do not overlap and each block is one whole inverse transform.
  const CWaveSpectrum spectrum = makeFFTSpectrum(64, WINDOW_RECTANGLE);
  const CSpecSample s = makeSample(33, {{3, 0.5, 0.7}, {10, 0.25, -1.0}});
  ASSERT_EQ(synth.play(&device, 0, &spectrum, 0.1, 125.0, 0, 0, &s, noOvertones, nullptr, 1), 1);
  ASSERT_EQ(synth.getBlockSize(), 64);
  const int silent = 13 * 64;  // blocks 0..12 at 125 blocks per second
  const std::vector<int16_t> heard = hear(silent + 2 * 64);
  CComplexVector frame;
  spectrum.fillFFTFromSample(s, frame);
  CFFT fft(64);
  fft.ifft(frame);
  for (int i = 0; i < 2 * 64; ++i)
    ASSERT_EQ(heard[silent + i], toSampleForTest(frame[i % 64].real())) << i;
}

TEST_F(SynthFixture, OverlapAddOfLongerFrames) {
  // Frames of 64 samples, blocks of 16: in steady state every sample is the
  // window-weighted mean of the four frames that cover it.
  const CWaveSpectrum spectrum = makeFFTSpectrum(64, WINDOW_GAUSS);
  const CSpecSample s = makeSample(33, {{2, 0.5, 0.4}, {5, 0.25, 2.0}});
  ASSERT_EQ(synth.play(&device, 0, &spectrum, 0.1, 500.0, 0, 0, &s, noOvertones, nullptr, 1), 1);
  ASSERT_EQ(synth.getBlockSize(), 16);
  const std::vector<int16_t> heard = hear(200 * 16);
  CComplexVector frame;
  spectrum.fillFFTFromSample(s, frame);
  CFFT fft(64);
  fft.ifft(frame);
  CDoubleVector window;
  // The overlap is weighted with a linear window, although the spectrum was set up with a Gaussian
  // one. The expected value depends on this choice.
  window.resize(64, WINDOW_LINEAR, 32.0);
  // Sound starts at block 51 (0.1 s at 500 blocks per second is silent);
  // block 60 on is covered by four sounding frames.
  for (int i = 60 * 16; i < 64 * 16; ++i) {
    double sum = 0.0, weight = 0.0;
    // Frame b starts at 16 * b. For i = 970 the blocks 57 to 60 contribute their values at 58, 42,
    // 26 and 10, and dividing by the summed weights keeps the level independent of the overlap.
    for (int b = i / 16 - 3; b <= i / 16; ++b) {
      const int j = i - 16 * b;
      sum += window.get(j) * frame[j].real();
      weight += window.get(j);
    }
    ASSERT_EQ(heard[i], toSampleForTest(sum / weight)) << i;
  }
}

TEST_F(SynthFixture, Refusals) {
  const CWaveSpectrum spectrum = makeSpectrum({0.0, 1000.0});
  const CWaveSpectrum fftSpectrum = makeFFTSpectrum(64, WINDOW_RECTANGLE);
  const CSpecSample s = makeSample(2, {});
  const CSpecSample wrong = makeSample(3, {});
  const CSpecSample fs = makeSample(33, {});
  // Sizes 2 and 33 fit the plain and the FFT spectrum, 3 fits neither. An empty vector means that
  // no overtone structure is used.
  const std::vector<COTStructure> ot(2), otWrong(3), otFFT(33);
  struct Case {
    const CWaveSpectrum* spectrum;
    int stereo;
    const CSpecSample *s0, *s1;
    const std::vector<COTStructure>* overtones;
    double latency, rate;
    int fft;
    const char* error;
  };
  const std::vector<COTStructure> none;
  const Case cases[] = {
      {nullptr, 0, &s, nullptr, &none, 0.1, 100, 0, "Fehler: Kein Wave-Spektrum angegeben."},
      {&spectrum, 0, &s, nullptr, &none, 0.1, 100, 1, "Fehler: Spektrum ist kein FFT-Spektrum."},
      {&spectrum, 0, nullptr, nullptr, &none, 0.1, 100, 0, "Fehler: Kein Wave-Sample angegeben."},
      {&spectrum, 0, &s, &wrong, &none, 0.1, 100, 0,
       "Fehler: Angegebenes Sample passt nicht zum Spektrum."},
      {&fftSpectrum, 0, &fs, nullptr, &otFFT, 0.1, 125, 1,
       "Fehler: Obertonstruktur kann nur im Nicht-FFT-Modus abgespielt werden."},
      {&spectrum, 1, &s, nullptr, &ot, 0.1, 100, 0,
       "Fehler: Obertonstruktur nur im Mono-Modus und einem Sample verwendbar."},
      {&spectrum, 0, &s, &s, &ot, 0.1, 100, 0,
       "Fehler: Obertonstruktur nur im Mono-Modus und einem Sample verwendbar."},
      {&spectrum, 0, &s, nullptr, &otWrong, 0.1, 100, 0,
       "Fehler: Angegebene Obertonstruktur passt nicht zum Spektrum."},
      {&spectrum, 0, &s, nullptr, &none, 0.0, 100, 0, "Fehler: Ungültige Latenzzeit."},
      {&spectrum, 0, &s, nullptr, &none, 0.1, 0.0, 0, "Fehler: Ungültige Syntheserate."},
      {&spectrum, 0, &s, nullptr, &none, 0.1, 1e6, 0, "Fehler: Ungültige Syntheserate."},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(synth.play(&device, c.stereo, c.spectrum, c.latency, c.rate, 0, 0, c.s0, *c.overtones,
                         c.s1, c.fft),
              0);
    EXPECT_EQ(synth.getError(), c.error);
    EXPECT_EQ(synth.isPlaying(), 0);
  }
  CDirectSoundDevice closed(backend);
  // With valid arguments but a closed device the refusal comes from creating the sound buffer, and
  // the synthesiser passes that error text on.
  EXPECT_EQ(synth.play(&closed, 0, &spectrum, 0.1, 100, 0, 0, &s, none, nullptr, 0), 0);
  EXPECT_EQ(synth.getError(),
            "Fehler beim Anlegen von SoundBuffer: DirectSound-Gerät ist nicht geöffnet.");
  // No device at all: refused before any thread could reach for a buffer.
  EXPECT_EQ(synth.play(nullptr, 0, &spectrum, 0.1, 100, 0, 0, &s, none, nullptr, 0), 0);
  EXPECT_EQ(synth.getError(),
            "Fehler beim Anlegen von SoundBuffer: Kein DirectSound-Gerät angegeben.");
  EXPECT_EQ(synth.isPlaying(), 0);
}

using SynthDeathTest = SynthFixture;

TEST_F(SynthDeathTest, MisuseWhilePlayingIsFatal) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const CWaveSpectrum spectrum = makeSpectrum({0.0, 1000.0});
  const CSpecSample s = makeSample(2, {});
  const CSpecSample wrong = makeSample(3, {});
  const std::vector<COTStructure> none, ot(2);
  // Playback starts inside the statement under test, so it runs in the child process and the
  // parent's synthesiser never plays. If play failed there, nothing would end the process and the
  // expectation would fail.
  auto playing = [&] {
    ASSERT_EQ(synth.play(&device, 0, &spectrum, 0.1, 100.0, 0, 0, &s, none, nullptr, 0), 1);
  };
  // Playback began with the first sample only, so a change that gives only the second one does not
  // match it.
  EXPECT_EXIT((playing(), synth.changeSamples(nullptr, &s, none)), ::testing::ExitedWithCode(1),
              "CDurSoundSynth::changeSamples - Inconsistency error with init");
  EXPECT_EXIT((playing(), synth.changeSamples(&wrong, nullptr, none)), ::testing::ExitedWithCode(1),
              "CDurSoundSynth::changeSamples - Invalid sample size");
  EXPECT_EXIT((playing(), synth.playWavePool(nullptr, 1.0)), ::testing::ExitedWithCode(1),
              "CDurSoundSynth::playWavePool - No wave pool specified");
}

// Runs the calls on the real output with its own thread timing. Only success and the stopped state
// are checked, as no recording exists to compare with.
TEST(SynthOnPortAudio, PlaysAndStops) {
  CDirectSoundDevice device;
  ASSERT_EQ(device.open(), 1) << device.getError();
  const CWaveSpectrum spectrum = makeSpectrum({0.0, 440.0, 880.0}, 0, 44100);
  const CSpecSample s = makeSample(3, {{1, 0.3, 0.0}});
  CDurSoundSynth synth;
  const std::vector<COTStructure> none;
  ASSERT_EQ(synth.play(&device, 1, &spectrum, 0.1, 100.0, 1, 0, &s, none, nullptr, 0), 1)
      << synth.getError();
  std::this_thread::sleep_for(50ms);
  CWavePool click;
  click.setSampleRate(44100);
  click.setSize(100);
  synth.playWavePool(&click, 1.0);
  synth.changeSamples(&s, nullptr, none);
  std::this_thread::sleep_for(50ms);
  synth.stop();
  EXPECT_EQ(synth.isPlaying(), 0);
}

}  // namespace
