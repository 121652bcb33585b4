/*
 * Checks a spectrum object through its public interface: the shape of its grid, the lookup of
 * frequencies, sample times and, in most detail, its archive format. The archive tests build a
 * reproducible spectrum with filledSpectrum, turn it into bytes with store, read bytes back with
 * load and compare both sides with expectSameContent. Damaged input is made by changing single
 * fields of a good archive at fixed byte offsets, so these tests depend on the exact layout. After
 * a refused or stopped load they also check that the target still has its former sample count.
 */
#include "audio/WaveSpectrum.h"

#include "framework/BackgrWorkProt.h"
#include "framework/FastMath.h"
#include "framework/NumericHelpers.h"
#include "platform/Archive.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <numbers>

namespace {

// A small FFT spectrum with every code, time and format field filled.
CWaveSpectrum filledSpectrum(int samples, int frqs) {
  // The fixed seed makes repeated calls with the same arguments give the same codes, so a failure
  // can be reproduced.
  seedRandom(77);
  CWaveSpectrum s;
  s.init(samples, frqs);
  s.setSampleRate(86.5);
  s.setWaveSampleRate(22050);
  s.setFFT(1);
  // An FFT of length 2 * (frqs - 1) has exactly frqs bins from 0 Hz to half the wave rate. With
  // frqs = 5 the length is 8 and the bins lie 22050 / 8 = 2756.25 Hz apart, a value the archive
  // tests use again.
  s.setFFTFrqs(22050, 2 * (frqs - 1));
  s.setWindow(1, 2.0);
  s.setPhaseTimeOffset(0.0464);
  std::vector<int32_t> flags(frqs);
  // The flags run 1, 2, 3, 1, ... so that they differ from the default flag 1 and a load that
  // skips them is noticed.
  for (int f = 0; f < frqs; ++f) flags[f] = f % 3 + 1;
  s.setFrqFlags(flags);
  for (int i = 0; i < samples; ++i) {
    CSpecSample& smp = s.getSample(i);
    // Odd samples get the time -1 and even ones a real time, so the round trip covers both.
    smp.setTime(i % 2 ? -1.0 : i * 0.0116);
    for (int f = 0; f < frqs; ++f) {
      // The factors 255 and 65535 are the largest values of the code types, so a random value of 1
      // would still fit.
      smp[f].amplCode = static_cast<uint8_t>(random01() * 255);
      smp[f].phaseCode = static_cast<uint8_t>(random01() * 255);
      smp[f].frqOffsetCode = static_cast<uint16_t>(random01() * 65535);
    }
  }
  return s;
}

// Writes s in the layout of the given version and hands back the raw bytes. A return value of 1
// means that the content was written completely; a stopped run returns 0. withOffset decides
// whether a point takes 4 bytes or 2.
std::vector<uint8_t> store(CWaveSpectrum& s, int version, int withOffset) {
  CMemFile file;
  CArchive ar(file, CArchive::store);
  EXPECT_EQ(s.serializeContent(ar, version, withOffset, nullptr), 1);
  return file.detach();
}

// Loads bytes into target; true when it succeeded, false on an archive error.
bool load(CWaveSpectrum& target, std::vector<uint8_t> bytes, int version, int withOffset) {
  CMemFile file(std::move(bytes));
  CArchive ar(file, CArchive::load);
  try {
    // A result other than 1 counts as failure too, not just the exception.
    return target.serializeContent(ar, version, withOffset, nullptr) == 1;
  } catch (const CArchiveException&) {
    return false;
  }
}

// Compares exactly, without tolerance, because rates, frequencies and times go through the archive
// as full 8-byte doubles. The phase time offset and the phase steps are not compared here; the
// callers check them where they matter. Pass offsets = false for archives written without offset
// codes, since these cannot be restored.
void expectSameContent(const CWaveSpectrum& a, const CWaveSpectrum& b, bool offsets) {
  // The counts are asserted first: a mismatch leaves this helper before the loops below index b
  // with the counts of a. It does not end the calling test.
  ASSERT_EQ(a.getSampleCount(), b.getSampleCount());
  ASSERT_EQ(a.getFrqCount(), b.getFrqCount());
  EXPECT_EQ(a.getSampleRate(), b.getSampleRate());
  EXPECT_EQ(a.frequencies(), b.frequencies());
  std::vector<int32_t> fa, fb;
  a.getFrqFlags(fa);
  b.getFrqFlags(fb);
  EXPECT_EQ(fa, fb);
  EXPECT_EQ(a.getWaveSampleRate(), b.getWaveSampleRate());
  EXPECT_EQ(a.getFFT(), b.getFFT());
  int ta, tb;
  double pa, pb;
  a.getWindow(ta, pa);
  b.getWindow(tb, pb);
  EXPECT_EQ(ta, tb);
  EXPECT_EQ(pa, pb);
  for (int i = 0; i < a.getSampleCount(); ++i) {
    EXPECT_EQ(a.getSample(i).getTime(), b.getSample(i).getTime());
    for (int f = 0; f < a.getFrqCount(); ++f) {
      ASSERT_EQ(a.getSample(i)[f].amplCode, b.getSample(i)[f].amplCode);
      ASSERT_EQ(a.getSample(i)[f].phaseCode, b.getSample(i)[f].phaseCode);
      if (offsets) {
        ASSERT_EQ(a.getSample(i)[f].frqOffsetCode, b.getSample(i)[f].frqOffsetCode);
      }
    }
  }
}

}  // namespace

TEST(WaveSpectrumTest, Defaults) {
  CWaveSpectrum s;
  EXPECT_EQ(s.getSampleCount(), 200);
  EXPECT_EQ(s.getFrqCount(), 500);
  EXPECT_EQ(s.getSample(199).getSize(), 500);
  EXPECT_EQ(s.getFrq(0), 0.0);
  // The default grid has steps of 10 Hz: 499 * 10 = 4990.
  EXPECT_EQ(s.getFrq(499), 4990.0);
  EXPECT_EQ(s.getFFT(), 0);
  EXPECT_EQ(s.getFrqFlag(7), 1);
  // 127 is the code of phase 0. The bin at 0 Hz has the same code in the next test, whatever the
  // phase time offset.
  EXPECT_EQ(s.getPhaseStep(3), 127);
  EXPECT_EQ(s.getWaveSampleRate(), 10000);
}

TEST(WaveSpectrumTest, ShapeChangesKeepTheInvariants) {
  CWaveSpectrum s;
  // Grows the default 500 frequencies by two. The existing entries are kept, and the new ones
  // start with frequency 0 and flag 1 until the caller sets them.
  s.init(3, 502);
  EXPECT_EQ(s.getFrq(499), 4990.0);  // old values stay
  EXPECT_EQ(s.getFrq(501), 0.0);
  EXPECT_EQ(s.getFrqFlag(501), 1);
  EXPECT_EQ(s.getSample(2).getSize(), 502);
  // A sample added later must get the current number of points, here 502, and not the default 500.
  s.setSampleCount(5);
  EXPECT_EQ(s.getSample(4).getSize(), 502);
  s.setFrqCount(4);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(s.getSample(i).getSize(), 4);

  CWaveSpectrum source;
  source.init(1, 1025);
  source.setFFTFrqs(22050, 2048);
  CWaveSpectrum target;
  // Only the frequency grid is taken over: the source has one sample, yet the target keeps its
  // 200, each resized from 500 to 1025 points. The new points start with amplitude code 127.
  target.copyFormat(source);
  EXPECT_EQ(target.getSampleCount(), 200);
  EXPECT_EQ(target.getSample(199).getSize(), 1025);
  EXPECT_EQ(target.getSample(0)[1024].amplCode, 127);
  EXPECT_EQ(target.frequencies(), source.frequencies());

  // Phase steps follow the frequencies and t0.
  target.setPhaseTimeOffset(0.01);
  const double twoPi = 2 * std::numbers::pi;
  // Bin 100 lies at 1076.66 Hz, so with t0 = 0.01 s the phase advances by 10.77 turns, or 67.65
  // rad, which is the value to encode.
  EXPECT_EQ(target.getPhaseStep(100), encodeRange8(1, twoPi * target.getFrq(100) * 0.01));
  EXPECT_EQ(target.getPhaseStep(0), 127);
}

TEST(WaveSpectrumTest, NearestFrequencyIndex) {
  CWaveSpectrum fft;
  fft.init(1, 1025);
  fft.setFFTFrqs(22050, 2048);  // bins of 10.7666 Hz
  fft.setFFT(1);
  // Bin 0 at 0 Hz is not returned, even for 0.0 or for 5.3, which lies below the midpoint 5.383 of
  // the first two bins. 16.2 / 10.7666 = 1.505 rounds up to 2, and 1e6 is clamped to the last bin.
  for (auto [hz, index] : {std::pair{0.0, 1}, {5.3, 1}, {5.4, 1}, {5.39, 1}, {16.2, 2}, {1e6, 1024}})
    EXPECT_EQ(fft.getFrqIndex(hz), index) << hz;

  CWaveSpectrum grid;
  grid.init(1, 3);
  grid.setFrequencies({0.0, 100.0, 200.0});
  // With freely set frequencies the same rules hold: the midpoint 150 goes to the upper neighbour,
  // 30 goes to index 1 because index 0 is at 0 Hz, and 500 ends at the last index.
  for (auto [hz, index] : {std::pair{150.0, 2}, {149.0, 1}, {30.0, 1}, {500.0, 2}, {0.0, 1}})
    EXPECT_EQ(grid.getFrqIndex(hz), index) << hz;
  // Index 0 is a normal result once its frequency is above 0: 10 lies below the grid, and 74 lies
  // just under the midpoint 75.
  grid.setFrequencies({50.0, 100.0, 200.0});
  EXPECT_EQ(grid.getFrqIndex(10.0), 0);
  EXPECT_EQ(grid.getFrqIndex(74.0), 0);

  CWaveSpectrum tenHz;
  // The distance is rounded to bins of 10 Hz but is at least one bin: 1 Hz would round to 0 and
  // gives 1, while 26 Hz is 2.6 bins and gives 3.
  EXPECT_EQ(tenHz.frqDistToBins(1.0), 1);
  EXPECT_EQ(tenHz.frqDistToBins(26.0), 3);
  // A single frequency has no spacing to divide by, so the distance is 0 bins.
  tenHz.setFrqCount(1);
  EXPECT_EQ(tenHz.frqDistToBins(26.0), 0);
}

TEST(WaveSpectrumTest, SampleTimes) {
  CWaveSpectrum s;
  s.init(300, 4);
  // At the default rate of 100 samples per second, sample 250 lies at 2.5 s.
  EXPECT_DOUBLE_EQ(s.getSampleTime(250), 2.5);
  s.setWaveSampleRate(44100);
  s.setSampleRate(30);
  // The times fall on whole wave samples. At 44100 Hz and 30 spectra per second the hop is 1470
  // wave samples, so sample 7 starts at 7 * 1470 = 10290.
  s.setSampleTimes(0, -1);
  EXPECT_EQ(s.getSampleTime(1), 1470 / 44100.0);
  EXPECT_EQ(s.getSampleTime(7), 10290 / 44100.0);
  EXPECT_EQ(s.getSample(299).getTime(), s.getWaveAlignedTime(299));
}

TEST(WaveSpectrumArchiveTest, RoundTripBothPointLayouts) {
  CWaveSpectrum original = filledSpectrum(7, 9);
  for (int withOffset : {0, 1}) {
    std::vector<uint8_t> bytes = store(original, 9, withOffset);
    const size_t pointBytes = withOffset ? 4 : 2;
    // 16 bytes hold two counts and the rate, then each frequency takes 8 bytes plus 4 for its
    // flag. Each sample has a 4-byte point count, its points and an 8-byte time. The closing 28
    // bytes are wave rate, FFT flag, window type, window parameter and phase time offset. This
    // gives 488 bytes with offsets and 362 without.
    EXPECT_EQ(bytes.size(), 16 + 9 * 12 + 7 * (4 + 9 * pointBytes + 8) + 28);
    CWaveSpectrum loaded;
    ASSERT_TRUE(load(loaded, bytes, 9, withOffset));
    expectSameContent(original, loaded, withOffset);
    EXPECT_EQ(loaded.getPhaseTimeOffset(), 0.0464);
    // The byte count above leaves no room for phase steps, so loading has to derive them again
    // from the frequencies and the phase time offset.
    EXPECT_EQ(loaded.getPhaseStep(5), original.getPhaseStep(5));
    if (!withOffset) {
      // Points stored without an offset get the middle code 32767 on loading.
      EXPECT_EQ(loaded.getSample(3)[4].frqOffsetCode, 32767);
    }
  }
}

TEST(WaveSpectrumArchiveTest, PointsAreWrittenAsTheSpectralPointStoresThem) {
  CWaveSpectrum s = filledSpectrum(2, 3);
  for (int withOffset : {0, 1}) {
    const std::vector<uint8_t> bytes = store(s, 9, withOffset);
    CMemFile expected;
    CArchive ar(expected, CArchive::store);
    // Writing the points one by one gives the reference bytes. However serializeContent writes
    // them, its output must stay identical to that of the point's own serialize.
    for (int f = 0; f < 3; ++f) s.getSample(0)[f].serialize(ar, 9, 1, 1, withOffset);
    const size_t at = 16 + 3 * 12 + 4;  // after the grid and the first point count
    const auto& want = expected.data();
    // Must come before the comparison, which reads want.size() bytes from position at.
    ASSERT_GE(bytes.size(), at + want.size());
    EXPECT_TRUE(std::equal(want.begin(), want.end(), bytes.begin() + at));
  }
}

TEST(WaveSpectrumArchiveTest, OlderVersions) {
  CWaveSpectrum original = filledSpectrum(3, 4);
  CWaveSpectrum loaded;
  // Version 8: the stored t0 is not read.
  ASSERT_TRUE(load(loaded, store(original, 8, 1), 8, 1));
  // The original was given 0.0464, so 0 shows that the value does not come from the archive.
  // Without a time offset all phase steps are 0, code 127.
  EXPECT_EQ(loaded.getPhaseTimeOffset(), 0.0);
  for (int f = 0; f < 4; ++f) EXPECT_EQ(loaded.getPhaseStep(f), 127);

  // Version 5: 16-bit amplitude and phase codes.
  CMemFile file;
  CArchive ar(file, CArchive::store);
  // Built by hand: one sample, two frequencies, rate 100, the frequencies 0 and 10 Hz, then two
  // flags.
  ar << int32_t(1) << int32_t(2) << 100.0 << 0.0 << 10.0 << int32_t(1) << int32_t(1);
  // The point count, then amplitude, phase and offset code for each of the two points, then the
  // sample time.
  ar << int32_t(2) << uint16_t(65534) << uint16_t(0) << uint16_t(32767) << uint16_t(32767)
     << uint16_t(32767) << uint16_t(40000) << -1.0;
  // Wave rate, FFT flag, window type and window parameter end a version 5 archive; no phase time
  // offset follows.
  ar << int32_t(10000) << int32_t(0) << int32_t(0) << 0.0;
  CMemFile in(file.detach());
  CArchive lr(in, CArchive::load);
  CWaveSpectrum old;
  ASSERT_EQ(old.serializeContent(lr, 5, 1, nullptr), 1);
  // The 16-bit codes are scaled by 254 / 65534, not cut to their high byte: 65534 becomes 254,
  // where the high byte would be 255, and 32767 becomes 127. Offset codes stay 16 bits wide, so
  // 40000 is unchanged.
  EXPECT_EQ(old.getSample(0)[0].amplCode, 254);
  EXPECT_EQ(old.getSample(0)[0].phaseCode, 0);
  EXPECT_EQ(old.getSample(0)[1].amplCode, 127);
  EXPECT_EQ(old.getSample(0)[1].frqOffsetCode, 40000);
}

TEST(WaveSpectrumArchiveTest, TruncatedOrInconsistentArchivesAreRefused) {
  CWaveSpectrum original = filledSpectrum(4, 5);
  const std::vector<uint8_t> good = store(original, 9, 1);
  CWaveSpectrum target;
  // Tries each proper prefix of a good archive, so the cut falls into every field once, including
  // the last one.
  for (size_t len = 0; len < good.size(); ++len) {
    ASSERT_FALSE(load(target, std::vector<uint8_t>(good.begin(), good.begin() + len), 9, 1)) << len;
    ASSERT_EQ(target.getSampleCount(), 200);  // untouched
  }

  // Returns a copy of the good archive with one 32-bit field replaced. memcpy is used because the
  // position need not be aligned.
  auto patched = [&](size_t at, int32_t value) {
    std::vector<uint8_t> b = good;
    std::memcpy(b.data() + at, &value, 4);
    return b;
  };
  const size_t firstPointCount = 16 + 5 * 12;
  // Offset 0 is the sample count and offset 4 the frequency count. With five samples instead of
  // four, the fifth would begin in the closing 28 bytes although a sample needs 32.
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
  } cases[] = {
      {"negative sample count", patched(0, -1)},
      {"sample count beyond the bytes", patched(0, 1 << 30)},
      {"one sample more than stored", patched(0, 5)},
      {"negative frequency count", patched(4, -3)},
      {"frequency count beyond the bytes", patched(4, 0x7fffffff)},
      {"point count below the frequency count", patched(firstPointCount, 4)},
      {"point count above the frequency count", patched(firstPointCount, 6)},
      {"negative point count", patched(firstPointCount, -1)},
  };
  for (auto& c : cases) {
    EXPECT_FALSE(load(target, c.bytes, 9, 1)) << c.what;
    EXPECT_EQ(target.getSampleCount(), 200) << c.what;
  }

  // Garbage never crashes.
  seedRandom(9);
  for (int round = 0; round < 200; ++round) {
    std::vector<uint8_t> junk(static_cast<size_t>(random01() * 300));
    for (auto& byte : junk) byte = static_cast<uint8_t>(random01() * 256);
    CWaveSpectrum t;
    // The result is ignored on purpose, since junk may be refused at any point. Odd rounds read
    // the layout with offsets, even rounds the one without.
    load(t, junk, 9, static_cast<int>(round % 2));
  }
}

// Values that no created spectrum has, which later int conversions of times,
// frequencies and phases cannot take.
TEST(WaveSpectrumArchiveTest, ValuesNoSpectrumHasAreRefused) {
  CWaveSpectrum original = filledSpectrum(4, 5);
  const std::vector<uint8_t> good = store(original, 9, 1);
  CWaveSpectrum target;
  // Shows that the unchanged bytes are accepted, so that each refusal below comes from the one
  // replaced value.
  ASSERT_TRUE(load(target, good, 9, 1));
  // Layout: counts 0, rate 8, frequencies 16.., flags 56.., samples of 32
  // bytes from 76 (time at +24), then wave rate 204, window parameter 216,
  // phase time offset 224.
  auto withDouble = [&](size_t at, double value) {
    std::vector<uint8_t> b = good;
    std::memcpy(b.data() + at, &value, 8);
    return b;
  };
  auto withInt = [&](size_t at, int32_t value) {
    std::vector<uint8_t> b = good;
    std::memcpy(b.data() + at, &value, 4);
    return b;
  };
  const double inf = std::numeric_limits<double>::infinity(), nan = std::nan("");
  // The hop case gives 22050 / 30000 = 0.735 wave samples. The ascending case sets bin 2 to the
  // value of bin 1, so equal neighbours are refused as well. 1e-308 is positive and in order, so a
  // check of the order alone would let it through.
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
  } cases[] = {
      {"spectrum rate 0", withDouble(8, 0.0)},
      {"spectrum rate NaN", withDouble(8, nan)},
      {"spectrum rate infinite", withDouble(8, inf)},
      {"hop below one wave sample", withDouble(8, 30000.0)},
      {"negative frequency", withDouble(16, -1.0)},
      {"NaN frequency", withDouble(24, nan)},
      {"frequencies not ascending", withDouble(32, 2756.25)},
      {"frequency beyond the limit", withDouble(48, 2e6)},
      {"first bin's frequency 1e-308", withDouble(24, 1e-308)},
      {"sample time 1e300", withDouble(76 + 24, 1e300)},
      {"sample time NaN", withDouble(76 + 32 + 24, nan)},
      {"wave rate 0", withInt(204, 0)},
      {"negative wave rate", withInt(204, -8000)},
      {"window parameter infinite", withDouble(216, inf)},
      {"phase time offset NaN", withDouble(224, nan)},
      {"phase time offset 1e300", withDouble(224, 1e300)},
  };
  for (auto& c : cases) {
    EXPECT_FALSE(load(target, c.bytes, 9, 1)) << c.what;
    EXPECT_EQ(target.getSampleCount(), 4) << c.what;  // the earlier load stays
  }
}

// Two reproducers of the fuzzing: counts whose byte product wraps in 64 bits
// (version 5 with offsets), and a version-9 spectrum with a negative
// frequency, rate 0 and NaN values.
TEST(WaveSpectrumArchiveTest, FuzzedArchivesAreRefused) {
  std::vector<uint8_t> wrapping = {0x4a, 0xa1, 0xa7, 0x55, 0xa7, 0x04, 0x85, 0x7f,
                                   0, 0, 0, 0, 0, 0, 0x59, 0x40};
  // Together with the 16 header bytes the archive is 768 bytes long. The check of the counts
  // against the remaining bytes must not rely on a wrapped product, which could look small enough
  // to fit.
  wrapping.resize(wrapping.size() + 752, 0);
  const std::vector<uint8_t> badValues = {
      0x01, 0x00, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
      0x59, 0x40, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
      0x00, 0x00, 0x00, 0xf0, 0xbf, 0x01, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x02,
      0x00, 0x00, 0x00, 0xc8, 0x7f, 0xc8, 0x7f, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
      0x00, 0x40, 0x1f, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00,
      0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x40, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
      0x00};
  CWaveSpectrum target;
  EXPECT_FALSE(load(target, wrapping, 5, 1));
  EXPECT_FALSE(load(target, badValues, 9, 0));
  EXPECT_EQ(target.getSampleCount(), 200);
}

TEST(WaveSpectrumArchiveTest, StopLeavesTheLoadUndone) {
  CWaveSpectrum original = filledSpectrum(6, 3);
  const std::vector<uint8_t> bytes = store(original, 9, 1);

  CBackgrWorkProt stopNow;
  stopNow.requestStop();
  CMemFile out;
  CArchive sa(out, CArchive::store);
  // A stop is no error: serializeContent returns 0 and throws nothing, in both directions.
  EXPECT_EQ(original.serializeContent(sa, 9, 1, &stopNow), 0);

  CBackgrWorkProt stopLoad;  // a report within the interval of the last one is not sent
  stopLoad.requestStop();
  CMemFile in(bytes);
  CArchive la(in, CArchive::load);
  CWaveSpectrum target;
  EXPECT_EQ(target.serializeContent(la, 9, 1, &stopLoad), 0);
  EXPECT_EQ(target.getSampleCount(), 200);

  CBackgrWorkProt goOn;
  CMemFile again(bytes);
  CArchive ga(again, CArchive::load);
  // The same target can be loaded normally after the stopped attempt.
  EXPECT_EQ(target.serializeContent(ga, 9, 1, &goOn), 1);
  EXPECT_EQ(target.getSampleCount(), 6);
}
