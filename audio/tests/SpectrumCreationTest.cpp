/*
 * Tests the making of spectra from one or two wave pools, and the frequency tables that a spectrum
 * grid builds. Most creation tests fill pools, describe the call in a Params and go through
 * create(), then compare the result with numbers worked out by hand or, code for code, with a
 * second spectrum made another way. The table tests set up small grids with round bin widths so
 * that the target bin of a frequency can be checked by division. Both groups switch nothing but
 * the wide vectors of CFFT globally, and the test that does so allows them again at its end.
 */
#include "audio/SpectrumCreation.h"

#include "audio/FFT.h"
#include "audio/WavePool.h"
#include "audio/WaveSpectrum.h"
#include "framework/BackgrWorkProt.h"
#include "framework/FastMath.h"
#include "framework/NumericHelpers.h"

#include <gtest/gtest.h>

#include <thread>

#include <dirent.h>

#include <memory>

namespace {

// Zeroed after sizing, so that signals added later are summed onto silence.
std::unique_ptr<CWavePool> pool(int rate, int size) {
  auto p = std::make_unique<CWavePool>();
  p->setSampleRate(rate);
  p->setSize(size);
  p->zeroAll();
  return p;
}

// Two channels of chords with noise, different on both sides.
std::pair<std::unique_ptr<CWavePool>, std::unique_ptr<CWavePool>> music(double seconds) {
  seedRandom(4);
  auto left = pool(44100, static_cast<int>(seconds * 44100));
  // Both pools get the same length, so one last sample index is valid for either.
  auto right = pool(44100, left->getSize());
  for (double f : {220.0, 277.2, 329.6, 1318.5})
    left->addSignal(waveSine, f, 0.15, f * 0.01, 0.05, 2.0, 0, 0, 0, 0);
  for (double f : {196.0, 246.9, 587.3, 3520.0})
    right->addSignal(waveSine, f, 0.15, 0.3, 0, 0, 0, 3.0, 5.0, 0);
  left->addNoise(0, left->getSize() - 1, 0.02);
  right->addNoise(0, right->getSize() - 1, 0.02);
  return {std::move(left), std::move(right)};
}

// The tests fill this with designated initializers, which must follow the order of declaration:
// moving a field can stop them compiling. Mode 1 reads the left pool alone, mode 2 the right one
// alone, and modes 0 and 3 are run with both.
struct Params {
  int mode = 1;
  int first = 0;
  int last = -1;  // -1: the pool's last sample
  int fftSize = 4096;
  double rate = 100.0;
  int improved = 0;
  double maxFrq = 0.0;
};

// At least one pool must be given, since the default range end is taken from the left pool or,
// without it, from the right. The window (type 1, parameter 2.0) is fixed, and so is the
// real-frequency flag, at 0; a test that needs the flag calls createSpectrumFromPools itself. The
// returned pointer is owned by the caller and goes straight into a unique_ptr; on an error it is
// null and the text is in error.
std::unique_ptr<CWaveSpectrum> create(const CWavePool* p0, const CWavePool* p1, const Params& p,
                                      std::string* error, int workers = 0,
                                      CBackgrWorkProt* prot = nullptr) {
  const CWavePool* any = p0 ? p0 : p1;
  const int last = p.last >= 0 ? p.last : any->getSize() - 1;
  return std::unique_ptr<CWaveSpectrum>(createSpectrumFromPools(
      p0, p1, p.mode, p.first, last, p.fftSize, p.rate, 1, 2.0, 0, p.improved, p.maxFrq, error,
      prot, workers));
}

// Compares times and codes exactly, without tolerance. The ASSERT macros leave just this helper on
// a failure, so the calling test runs on after it. Sizes are checked first because the loops index
// both spectra by the size of a.
void expectIdentical(const CWaveSpectrum& a, const CWaveSpectrum& b) {
  ASSERT_EQ(a.getSampleCount(), b.getSampleCount());
  ASSERT_EQ(a.getFrqCount(), b.getFrqCount());
  for (int t = 0; t < a.getSampleCount(); ++t) {
    ASSERT_EQ(a.getSample(t).getTime(), b.getSample(t).getTime()) << t;
    for (int f = 0; f < a.getFrqCount(); ++f) {
      const CSpecPoint& pa = a.getSample(t)[f];
      const CSpecPoint& pb = b.getSample(t)[f];
      ASSERT_TRUE(pa.amplCode == pb.amplCode && pa.phaseCode == pb.phaseCode &&
                  pa.frqOffsetCode == pb.frqOffsetCode)
          << t << " " << f;
    }
  }
}

// Linux lists one directory per thread of the process under /proc/self/task; names starting with a
// dot are the directory's own entries. The result is 0 where that directory cannot be opened.
int threadCount() {
  int n = 0;
  if (DIR* d = opendir("/proc/self/task")) {
    while (dirent* e = readdir(d))
      if (e->d_name[0] != '.') ++n;
    closedir(d);
  }
  return n;
}

}  // namespace

TEST(SpectrumCreationTest, ParameterErrors) {
  auto p44 = pool(44100, 10000);
  auto p48 = pool(48000, 10000);
  auto small = pool(44100, 5000);
  auto oneHertz = pool(1, 16000);  // a 16 KB file at 1 Hz
  const CWavePool* none = nullptr;
  // Each row breaks one rule and otherwise stays valid. FFT size 3 is no power of two. A rate of
  // 100 is above the wave rate of the 1 Hz pool, as 44100.5 is above 44100. At 1e-5 the hop would
  // be 44100 / 1e-5 = 4.41e9 samples, too many for a 32-bit int, and at 1e-310 the quotient
  // overflows a double. The range 0 to 4094 holds 4095 samples, one short of the window.
  struct Case {
    const CWavePool* p0;
    const CWavePool* p1;
    int mode, first, last, fft;
    double rate;
    const char* error;
  } cases[] = {
      {p44.get(), p44.get(), 4, 0, 9999, 4096, 100, "Fehler: Ungültiger Stereomodus."},
      {none, p44.get(), 0, 0, 9999, 4096, 100, "Fehler: Kein Wave-Pool 0 angegeben."},
      {p44.get(), none, 0, 0, 9999, 4096, 100, "Fehler: Kein Wave-Pool 1 angegeben."},
      {p44.get(), p44.get(), 0, 10, 9, 4096, 100, "Fehler: Ungültiger Bereich im Wave-Pool."},
      {p44.get(), p44.get(), 0, -1, 9, 4096, 100, "Fehler: Ungültiger Bereich im Wave-Pool."},
      {small.get(), p44.get(), 0, 0, 9999, 4096, 100, "Fehler: Ungültiger Bereich für Wave-Pool 0."},
      {p44.get(), small.get(), 2, 0, 9999, 4096, 100, "Fehler: Ungültiger Bereich für Wave-Pool 1."},
      {p44.get(), p48.get(), 3, 0, 9999, 4096, 100,
       "Fehler: Wave-Sample-Rate der beiden Pools stimmt nicht überein."},
      {p44.get(), none, 1, 0, 9999, 3, 100, "Fehler: Unzulässige Größe für FFT-Fenster."},
      {p44.get(), none, 1, 0, 9999, 1, 100, "Fehler: Unzulässige Größe für FFT-Fenster."},
      {p44.get(), none, 1, 0, 9999, 4096, 0, "Fehler: Unzulässige Sample-Rate für Spektrum-Samples."},
      {oneHertz.get(), none, 1, 0, 15999, 4, 100,
       "Fehler: Unzulässige Sample-Rate für Spektrum-Samples."},
      {p44.get(), none, 1, 0, 9999, 4096, 44100.5,
       "Fehler: Unzulässige Sample-Rate für Spektrum-Samples."},
      // A hop that no sample position can hold.
      {p44.get(), none, 1, 0, 9999, 4096, 1e-310,
       "Fehler: Unzulässige Sample-Rate für Spektrum-Samples."},
      {p44.get(), none, 1, 0, 9999, 4096, 1e-5,
       "Fehler: Unzulässige Sample-Rate für Spektrum-Samples."},
      {p44.get(), none, 1, 0, 4094, 4096, 100,
       "Fehler: Bereich des Wave-Pools ist zu klein, so dass sich kein einziges Spektrum-Sample "
       "bilden lässt."},
  };
  for (const Case& c : cases) {
    std::string error;
    CWaveSpectrum* s = createSpectrumFromPools(c.p0, c.p1, c.mode, c.first, c.last, c.fft, c.rate, 1,
                                               2.0, 0, 0, 0.0, &error, nullptr);
    EXPECT_EQ(s, nullptr);
    EXPECT_EQ(error, c.error);
    int count = -1, bins = -1, waveRate = -1;
    double rate = -1;
    std::string checkError;
    // The check alone must refuse the same parameters with the same text as the creation, so a
    // caller can ask before starting the work.
    EXPECT_EQ(checkSpectrumParams(c.p0, c.p1, c.mode, c.first, c.last, c.fft, c.rate, 1, 2.0, 0, 0,
                                  0.0, &checkError, &count, &bins, &rate, &waveRate),
              0);
    EXPECT_EQ(checkError, c.error);
  }
  // Mode 1 needs no right pool, mode 2 no left one; FFT size 2 is allowed.
  std::string error;
  EXPECT_TRUE(create(p44.get(), nullptr, Params{.mode = 1, .fftSize = 2}, &error)) << error;
  EXPECT_TRUE(create(nullptr, p48.get(), Params{.mode = 2}, &error)) << error;
}

TEST(SpectrumCreationTest, SampleGridAndCount) {
  auto p = pool(44100, 20000);
  std::string error;
  // Exactly 4096 samples make one spectrum sample.
  auto one = create(p.get(), nullptr, Params{.first = 100, .last = 4195}, &error);
  ASSERT_TRUE(one) << error;
  EXPECT_EQ(one->getSampleCount(), 1);

  auto s = create(p.get(), nullptr, Params{}, &error);
  ASSERT_TRUE(s);
  // Sample k starts at wave sample 441 k: (20000 - 4096) / 441 + 1 samples.
  EXPECT_EQ(s->getSampleCount(), 37);
  for (int k : {0, 1, 36}) EXPECT_EQ(s->getSample(k).getTime(), 441 * k / 44100.0);
  // An FFT of 4096 samples gives 4096 / 2 + 1 bins, from 0 Hz up to half the wave rate.
  EXPECT_EQ(s->getFrqCount(), 2049);
  EXPECT_EQ(s->getFFT(), 1);
  EXPECT_EQ(s->getWaveSampleRate(), 44100);
  EXPECT_EQ(s->getSampleRate(), 100.0);
  // The offset is half the window, while a sample's time is that of the window's start.
  EXPECT_DOUBLE_EQ(s->getPhaseTimeOffset(), 2048 / 44100.0);
  int type;
  double param;
  s->getWindow(type, param);
  EXPECT_EQ(type, 1);
  EXPECT_EQ(param, 2.0);

  int count, bins, waveRate;
  double rate;
  // On success the check returns 1 and forecasts the same count, bins and rates as the spectrum
  // made above.
  ASSERT_EQ(checkSpectrumParams(p.get(), nullptr, 1, 0, 19999, 4096, 100, 1, 2, 0, 0, 0, &error,
                                &count, &bins, &rate, &waveRate),
            1);
  EXPECT_EQ(count, 37);
  EXPECT_EQ(bins, 2049);
  EXPECT_EQ(rate, 100.0);
  EXPECT_EQ(waveRate, 44100);
}

TEST(SpectrumCreationTest, DecimationByMaximumFrequency) {
  std::string error;
  // A maximum of 5000 Hz lets the rate drop by 4: 44100 / 4 = 11025 still reaches 5512.5 Hz, and
  // 2048 / 4 + 1 = 513 bins remain. A maximum of 0 means no limit, and 30000 is above the half
  // rate of 22050, so neither reduces anything.
  struct Case {
    int rate;
    double maxFrq;
    int waveRate, bins;
    double topBin;
  } cases[] = {
      {44100, 5000.0, 11025, 513, 5512.5},  // 44100 is not divisible by 8
      {48000, 5000.0, 12000, 513, 6000.0},
      {44100, 0.0, 44100, 2049, 22050.0},
      {44100, 30000.0, 44100, 2049, 22050.0},
  };
  for (const Case& c : cases) {
    auto p = pool(c.rate, 9000);
    p->addSignal(waveSine, 1000.0, 0.5, 0, 0, 0, 0, 0, 0, 0);
    auto s = create(p.get(), nullptr, Params{.maxFrq = c.maxFrq}, &error);
    ASSERT_TRUE(s) << error;
    EXPECT_EQ(s->getWaveSampleRate(), c.waveRate) << c.rate << " " << c.maxFrq;
    EXPECT_EQ(s->getFrqCount(), c.bins);
    EXPECT_DOUBLE_EQ(s->getMaxFrq(), c.topBin);
    // The grid is the long FFT's: the sine stays in its bin.
    EXPECT_EQ(s->getFrqIndex(1000.0), roundToInt(1000.0 / (c.rate / 4096.0)));
    // In a reduced spectrum the last bin is expected to be silent.
    if (c.bins < 2049) {
      EXPECT_EQ(s->getSample(0)[c.bins - 1].amplCode, 127);
    }
  }
}

TEST(SpectrumCreationTest, ImprovedResolutionNeedsEnoughBins) {
  auto [left, right] = music(0.3);
  std::string error;
  auto plain128 = create(left.get(), nullptr, Params{.fftSize = 128}, &error);
  auto improved128 = create(left.get(), nullptr, Params{.fftSize = 128, .improved = 1}, &error);
  expectIdentical(*plain128, *improved128);  // switched off: 64 < 80

  auto plain = create(left.get(), nullptr, Params{.fftSize = 256}, &error);
  auto improved = create(left.get(), nullptr, Params{.fftSize = 256, .improved = 1}, &error);
  ASSERT_TRUE(plain && improved);
  int changedLow = 0, changedHigh = 0;
  // The last sample is left out: its improved amplitudes are copied from the sample before, so
  // even its low bins may differ from the plain ones.
  for (int t = 0; t + 1 < plain->getSampleCount(); ++t) {
    for (int f = 0; f < plain->getFrqCount(); ++f) {
      const bool changed = plain->getSample(t)[f].amplCode != improved->getSample(t)[f].amplCode;
      (f <= 10 ? changedLow : changedHigh) += changed;
      // The improvement changes amplitudes and must leave the phases alone.
      ASSERT_EQ(plain->getSample(t)[f].phaseCode, improved->getSample(t)[f].phaseCode);
    }
  }
  // Bins 0 to 10 are not improved; above them at least some amplitude must change, or the flag
  // would have had no effect.
  EXPECT_EQ(changedLow, 0);
  EXPECT_GT(changedHigh, 0);
  // The last sample repeats the amplitudes of the one before it.
  const int last = improved->getSampleCount() - 1;
  for (int f = 0; f < improved->getFrqCount(); ++f)
    EXPECT_EQ(improved->getSample(last)[f].amplCode, improved->getSample(last - 1)[f].amplCode);
}

TEST(SpectrumCreationTest, OneWorkerAndManyGiveTheSameSpectrum) {
  auto [left, right] = music(1.5);
  std::string error;
  for (int mode : {0, 3}) {
    for (int improved : {0, 1}) {
      // An odd start, so that the windows do not begin at the pool's first sample.
      Params p{.mode = mode, .first = 123, .improved = improved};
      auto single = create(left.get(), right.get(), p, &error, 1);
      ASSERT_TRUE(single) << error;
      // The range holds 66150 - 123 = 66027 wave samples, which makes (66027 - 4096) / 441 + 1 =
      // 141 spectrum samples. With 200 workers there are more workers than samples, so some can
      // have nothing to do. How the work is split must not show in a single code.
      for (int workers : {3, 8, 200}) {
        auto many = create(left.get(), right.get(), p, &error, workers);
        ASSERT_TRUE(many) << error;
        expectIdentical(*single, *many);
      }
    }
  }
}

TEST(SpectrumCreationTest, RealFrequencyFlagComputesEveryOffset) {
  auto [left, right] = music(0.5);
  std::string error;
  auto without = create(left.get(), nullptr, Params{}, &error);
  // Called directly because create() always passes 0 for the real-frequency flag, the 1 after the
  // window parameter 2.0 here.
  auto with = std::unique_ptr<CWaveSpectrum>(createSpectrumFromPools(
      left.get(), nullptr, 1, 0, left->getSize() - 1, 4096, 100, 1, 2.0, 1, 0, 0.0, &error, nullptr));
  ASSERT_TRUE(without && with);
  // Computing the offsets afterwards must give the same codes as computing them during creation,
  // with amplitudes and phases equal too.
  without->calcAllFrqOffsets();
  expectIdentical(*without, *with);
}

TEST(SpectrumCreationTest, CancelReturnsNothingAndEndsEveryWorker) {
  // Twenty seconds make 1991 spectrum samples, enough work for all eight workers.
  auto [left, right] = music(20.0);
  // A runtime may start a thread of its own at the first thread made
  // (ThreadSanitizer does): counted before.
  std::thread([] {}).join();
  const int before = threadCount();
  CBackgrWorkProt prot;
  prot.requestStop();  // seen at the first report, which goes out at once
  std::string error;
  auto s = create(left.get(), right.get(), Params{.mode = 0, .improved = 1}, &error, 8, &prot);
  EXPECT_FALSE(s);
  EXPECT_EQ(error, "Aktion abgebrochen.");
  // The workers must have been joined before the call returns: a thread still running would read
  // pools that the caller may be about to free.
  EXPECT_EQ(threadCount(), before);
}

TEST(SpectrumCreationTest, ProgressIsReported) {
  auto [left, right] = music(3.0);
  CBackgrWorkProt prot;
  std::string error;
  auto s = create(left.get(), nullptr, Params{}, &error, 2, &prot);
  ASSERT_TRUE(s);
  // The percentage is read after the creation has ended, so it is the last one reported.
  EXPECT_GE(prot.lastPercent(), 0);
  EXPECT_LE(prot.lastPercent(), 100);
}

TEST(SpectrumCreationTest, NearestFFTSize) {
  // The size is the power of two nearest to seconds times rate, by plain distance: 0.1 s at 30000
  // Hz is 3000 samples, 952 from 2048 but 1096 from 4096. Halfway the smaller one wins, as 0.12288
  // s at 50000 Hz is 6144 between 4096 and 8192. The result is at least 2, even for 0 seconds.
  for (auto [seconds, rate, size] : {std::tuple{0.0, 44100, 2},
                                     {0.1, 44100, 4096},
                                     {0.1, 48000, 4096},
                                     {0.2, 48000, 8192},
                                     {0.1, 30000, 2048},
                                     {0.12288, 50000, 4096},
                                     {0.00006, 44100, 2},
                                     {0.0001, 44100, 4}})
    EXPECT_EQ(getNearestFFTSize(seconds, rate), size) << seconds << " " << rate;
}

TEST(SpectrumTablesTest, RegroupPlacesEnergyByRealFrequency) {
  CWaveSpectrum target;
  target.init(1, 65);
  target.setFFTFrqs(8000, 128);  // 62.5 Hz bins
  // Regrouping ends the process unless the target is marked as an FFT spectrum, so this must come
  // before the first call.
  target.setFFT(1);
  CWaveSpectrum source;
  source.init(1, 17);
  source.setFFTFrqs(8000, 32);  // 250 Hz bins
  CSpecSample src;
  src.setSize(17);
  src[0].amplCode = encodeLevel(0.1);
  src[2].amplCode = encodeLevel(0.5);                // 500 Hz
  src[2].frqOffsetCode = encodeRange16(1, 25.0);     // really 525 Hz: bin 8.4 -> 8
  CSpecSample dst;
  target.regroupRealFrqs(source, src, dst, 0);
  // The output was a new sample of one point; regrouping gives it the size of the target grid.
  ASSERT_EQ(dst.getSize(), 65);
  EXPECT_EQ(dst[0].amplCode, src[0].amplCode);
  EXPECT_EQ(dst[8].amplCode, encodeLevel(0.5));
  // Bin 8 stands for 500 Hz, so the remaining offset to 525 Hz is 25 Hz.
  EXPECT_NEAR(decodeRange16(1, dst[8].frqOffsetCode), 25.0, 0.01);
  // A bin that receives no energy holds the silent codes, not leftovers.
  EXPECT_EQ(dst[9].amplCode, 127);
  EXPECT_EQ(dst[9].frqOffsetCode, 32767);

  // Smoothing spreads it over 2w + 1 bins, summing to the amplitude.
  target.regroupRealFrqs(source, src, dst, 1);
  double sum = 0.0;
  for (int j = 7; j <= 9; ++j) sum += levelValues[dst[j].amplCode];
  // The sum is inexact because each of the three levels is rounded to a code.
  EXPECT_NEAR(sum, 0.5, 0.02);
  EXPECT_GT(dst[8].amplCode, dst[7].amplCode);

  // Without the offsets the amplitudes are the same.
  CSpecSample amplitudes;
  target.regroupRealFrqs(source, src, amplitudes, 1, false);
  ASSERT_EQ(amplitudes.getSize(), dst.getSize());
  for (int j = 0; j < dst.getSize(); ++j) EXPECT_EQ(amplitudes[j].amplCode, dst[j].amplCode) << j;
}

// Random codes on a source grid four times coarser, with offsets of up to
// four target bins, so that neighbouring sources share target bins and the
// lowest and highest reach the grid's ends. The amplitudes alone (the
// creation's call) must match those made along with the offsets, and the
// wide vectors must change nothing.
TEST(SpectrumTablesTest, RegroupGivesTheSameCodesOnEveryPath) {
  CWaveSpectrum target;
  target.init(1, 257);
  target.setFFTFrqs(8000, 512);  // 15.625 Hz bins
  target.setFFT(1);
  CWaveSpectrum source;
  source.init(1, 65);
  source.setFFTFrqs(8000, 128);
  // Read before the loop switches the vectors off, so that each round can go back to what this
  // machine offers.
  const bool wideAvailable = CFFT::usesWideVectors();
  seedRandom(11);
  auto code = [](int count) { return static_cast<int>(random01() * count); };
  // Both ends of the code range, the neighbourhood of the middle code 32767, and 65535, which lies
  // above the largest code the encoder gives.
  const uint16_t specialOffsets[] = {0, 1, 32766, 32767, 32768, 65533, 65534, 65535};
  for (int round = 0; round < 40; ++round) {
    CSpecSample src;
    src.setSize(65);
    for (int i = 0; i < 65; ++i) {
      // Mostly peaks' levels, some negative and silent ones, and the top code.
      src[i].amplCode = static_cast<uint8_t>(round % 4 == 0 ? code(256) : 127 + code(129));
      src[i].frqOffsetCode = static_cast<uint16_t>(
          round % 5 == 0 ? specialOffsets[code(8)] : code(65536));
    }
    for (int smooth : {0, 1, 2}) {
      // The narrow form with offsets serves as reference for both calls that follow. The switch is
      // static and outlives the test, so it is set back before anything is asserted.
      CFFT::allowWideVectors(false);
      CSpecSample reference;
      target.regroupRealFrqs(source, src, reference, smooth, true);
      CFFT::allowWideVectors(wideAvailable);
      CSpecSample withOffsets, amplitudes;
      target.regroupRealFrqs(source, src, withOffsets, smooth, true);
      target.regroupRealFrqs(source, src, amplitudes, smooth, false);
      for (int j = 0; j < 257; ++j) {
        ASSERT_EQ(withOffsets[j].amplCode, reference[j].amplCode) << round << " " << smooth << " " << j;
        ASSERT_EQ(withOffsets[j].frqOffsetCode, reference[j].frqOffsetCode)
            << round << " " << smooth << " " << j;
        ASSERT_EQ(amplitudes[j].amplCode, reference[j].amplCode) << round << " " << smooth << " " << j;
      }
    }
  }
  CFFT::allowWideVectors(true);
}

TEST(SpectrumTablesTest, FrequencyTables) {
  CWaveSpectrum grid;
  grid.init(1, 11);
  grid.setFFTFrqs(2000, 20);  // 0, 100, ... 1000 Hz
  grid.setFFT(1);

  CSpecSample tab;
  // 230 Hz goes to bin 2 with 30 Hz left over, and 640 Hz to bin 6. The entry at 0 Hz is dropped
  // although its amplitude is 1, so bin 0 stays silent, and 5000 Hz lies beyond the grid's 1000
  // Hz.
  grid.buildFrqTabSample({230.0, 0.0, 5000.0, 640.0}, {0.5, 1.0, 1.0, 0.25}, tab);
  EXPECT_EQ(tab[2].amplCode, encodeLevel(0.5));
  EXPECT_NEAR(decodeRange16(1, tab[2].frqOffsetCode), 30.0, 0.01);
  EXPECT_EQ(tab[6].amplCode, encodeLevel(0.25));
  EXPECT_EQ(tab[0].amplCode, 127);

  std::vector<double> weights;
  // Two frequencies take four weights: one for the bottom, one at each frequency and one for the
  // top. Between them the weight runs linearly: 400 Hz is halfway from 1 to 3, so 2, and 800 Hz
  // halfway from 3 to 5, so 4. Bin 1 still has the bottom weight 0, not half the way to 1.
  grid.createFrqWeightTabLin({200.0, 600.0}, {0.0, 1.0, 3.0, 5.0}, weights);
  ASSERT_EQ(weights.size(), 11u);
  EXPECT_EQ(weights[0], 0.0);
  EXPECT_DOUBLE_EQ(weights[1], 0.0);
  EXPECT_DOUBLE_EQ(weights[2], 1.0);
  EXPECT_DOUBLE_EQ(weights[4], 2.0);
  EXPECT_DOUBLE_EQ(weights[6], 3.0);
  EXPECT_DOUBLE_EQ(weights[8], 4.0);
  EXPECT_DOUBLE_EQ(weights[10], 5.0);

  std::vector<double> comb;
  // With a pitch window of 0 just the bin of the frequency itself is set.
  grid.createFrqCombTab({400.0}, 0.0, 1, 2.0, comb);
  for (int i = 0; i < 11; ++i) EXPECT_EQ(comb[i], i == 4 ? 1.0 : 0.0) << i;
  // Two semitones: 449 Hz stays in bin 4 (h 0), 898 Hz reaches bin 9 (h 1).
  grid.createFrqCombTab({400.0, 800.0}, 2.0, 0, 0.0, comb);
  // Downwards, two semitones take 400 Hz to 356 Hz, which still rounds to bin 4, and 800 Hz to 713
  // Hz, bin 7. The window is fixed in pitch, so it covers more bins the higher the frequency.
  EXPECT_EQ(comb, (std::vector<double>{0, 0, 0, 0, 1, 0, 0, 1, 1, 1, 0}));
}

TEST(SpectrumTablesDeathTest, InternalErrors) {
  CWaveSpectrum grid;
  CSpecSample sample;
  std::vector<double> out;
  // This call has to come before setFFT(1), which lifts the very condition it tests; the calls
  // after it need the flag to get as far as their own checks. EXPECT_EXIT runs each call in a
  // child process, so the grid here is unchanged by them.
  EXPECT_EXIT(grid.regroupRealFrqs(grid, grid.getSample(0), sample, 0), testing::ExitedWithCode(1),
              "CWaveSpectrum::regroupRealFrqs - this-spectrum is no FFT spectrum");
  grid.setFFT(1);
  EXPECT_EXIT(grid.regroupRealFrqs(grid, sample, sample, 0), testing::ExitedWithCode(1),
              "CWaveSpectrum::regroupRealFrqs - invalid src-sample size");
  EXPECT_EXIT(grid.regroupRealFrqs(grid, grid.getSample(0), sample, -1), testing::ExitedWithCode(1),
              "CWaveSpectrum::regroupRealFrqs - invalid smooth size");
  EXPECT_EXIT(grid.buildFrqTabSample({1.0}, {}, sample), testing::ExitedWithCode(1),
              "CWaveSpectrum::buildFrqTabSample - invalid vector sizes");
  // One frequency needs three weights, bottom and top included.
  EXPECT_EXIT(grid.createFrqWeightTabLin({100.0}, {1.0}, out), testing::ExitedWithCode(1),
              "CWaveSpectrum::createFrqWeightTabLin - Invalid vector sizes");
  // The sizes fit here and in the next call, so that the frequency values themselves are what gets
  // refused.
  EXPECT_EXIT(grid.createFrqWeightTabLin({0.0}, {1.0, 1.0, 1.0}, out), testing::ExitedWithCode(1),
              "Invalid frq value \\(<= 0.0\\)");
  EXPECT_EXIT(grid.createFrqWeightTabLin({200.0, 100.0}, {1, 1, 1, 1}, out),
              testing::ExitedWithCode(1), "Invalid frq value order \\(must be >=\\)");
  // A window of 0 is valid, as the comb test shows; a negative one is not.
  EXPECT_EXIT(grid.createFrqCombTab({100.0}, -1.0, 0, 0.0, out), testing::ExitedWithCode(1),
              "CWaveSpectrum::createFrqCombTab - Invalid pitch-window-size");
}
