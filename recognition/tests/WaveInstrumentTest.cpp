/*
 * Checks CWaveInstrument with synthetic tones whose pitch and partials are known in advance. The
 * helpers in the anonymous namespace measure a stored key tone again through a one-sample
 * spectrum, compare point lists byte by byte and turn an instrument into its archive bytes. The
 * tests go from the empty instrument and the spectrum checks through key profiles, retuning and
 * shifting to copying and loading. Keys count from pitch 21, so a tone of pitch 60 belongs to key
 * 39. Each test builds its own instruments and shares no state with the others.
 */
#include "recognition/WaveInstrument.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <thread>
#include <vector>

#include "analysis/model/tests/ArchiveTestUtil.h"
#include "audio/FFT.h"
#include "audio/WaveSpectrum.h"
#include "framework/FastMath.h"
#include "platform/Archive.h"
#include "recognition/tests/CarpetTestUtil.h"
#include "recognition/tests/InstrumentTestUtil.h"

using archive_test::Bytes;

namespace {

// Compares exactly, without tolerance: a new structure is 1 at index 0 and 0 at every other index.
bool isNewStructure(const COTStructure& s) {
  for (int k = 0; k < COTStructure::count; ++k)
    if (s[k] != (k == 0 ? 1.0 : 0.0)) return false;
  return true;
}

// The pitch a one-sample key spectrum holding the sample shows.
double pitchOf(const CSpecSample& sample, double around) {
  CWaveSpectrum spectrum;
  CWaveInstrument::initKeySpectrum(spectrum, 1);
  spectrum.getSample(0).copyFrom(sample);
  // Changes point 0 in the local spectrum only; the sample passed in stays as it is.
  spectrum.getSample(0)[0].amplCode = encodeLevel(0.0);
  // Searches in two passes to save steps. For around = 60 the first tries 57.5 to 62.5 in steps of
  // 0.1; if it finds 60.1, the second tries 59.8 to 60.4 in steps of 0.01.
  const double coarse = spectrum.estimatePitch(0, around - 2.5, 0.1, 51);
  return spectrum.estimatePitch(0, coarse - 0.3, 0.01, 61);
}

bool samePoints(const std::vector<CSpecPoint>& a, const std::vector<CSpecPoint>& b) {
  // The sizes are compared first, since memcmp reads a.size() points from both vectors.
  return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(CSpecPoint)) == 0;
}

// Takes a non-const reference because serialize both stores and loads. The version 71 must match
// the one the loading tests pass.
Bytes storeInstrument(CWaveInstrument& instr) {
  return archive_test::store([&](CArchive& ar) { instr.serialize(ar, 71); });
}

}  // namespace

TEST(WaveInstrument, NewInstrumentHasNoKeyAndTheKeyFormat) {
  CWaveInstrument instr;
  const CWaveSpectrum& spectrum = instr.getKeySpectrum();
  EXPECT_EQ(spectrum.getSampleCount(), 88);
  EXPECT_EQ(getInstrSpectrumError(spectrum), "");
  // Half a transform length in seconds: 4096 / 44100 * 0.5 is about 0.0464.
  EXPECT_DOUBLE_EQ(spectrum.getPhaseTimeOffset(), 4096.0 / 44100.0 * 0.5);
  // Reading a flag just outside 0..87 gives 0, while setKeyValue ends the process for such an
  // index.
  for (int i : {-1, 0, 40, 87, 88}) EXPECT_EQ(instr.getKeyValue(i), 0) << i;
  EXPECT_TRUE(isNewStructure(instr.getKeyOTStructure(0)));
  // An instrument without tones is its 88 zero flags and nothing else.
  EXPECT_EQ(storeInstrument(instr), Bytes(88 * 4, 0));
}

TEST(WaveInstrument, SpectrumErrorsInTheirOrder) {
  struct Case {
    int frqs, waveRate, fft, window;
    double param;
    const char* error;
  };
  // The rows with several faults prove the order: the second has all four wrong and must report
  // the frequency count, the third has three and must report the rate. The last two reach the
  // window check alone, once through its parameter and once through its type.
  const Case cases[] = {
      {2049, 44100, 1, WINDOW_GAUSS, 2.0, ""},
      {1025, 48000, 0, WINDOW_GAUSS, 2.5, "Ungültige Frequenzanzahl"},
      {2049, 48000, 0, WINDOW_RECTANGLE, 2.0, "Ungültige Wave-Sample-Rate"},
      {2049, 44100, 0, WINDOW_RECTANGLE, 2.0, "Spektrum muss ein FFT-Spektrum sein"},
      {2049, 44100, 1, WINDOW_GAUSS, 2.5, "Spektrum mit ungültigem Fenster erstellt"},
      {2049, 44100, 1, WINDOW_RECTANGLE, 2.0, "Spektrum mit ungültigem Fenster erstellt"},
  };
  for (const Case& c : cases) {
    CWaveSpectrum spectrum;
    spectrum.init(1, c.frqs);
    // The transform length follows from the frequency count: 2049 gives 4096 and 1025 gives 2048.
    spectrum.setFFTFrqs(44100, (c.frqs - 1) * 2);
    spectrum.setWaveSampleRate(c.waveRate);
    spectrum.setFFT(c.fft);
    spectrum.setWindow(c.window, c.param);
    EXPECT_EQ(getInstrSpectrumError(spectrum), c.error);
  }
  // The bin distance is about 10.77 Hz; the argument divides it, so 4.0 gives about 2.69 Hz.
  EXPECT_DOUBLE_EQ(getFrqResolution(1.0), 44100.0 / 4096.0);
  EXPECT_DOUBLE_EQ(getFrqResolution(4.0), 44100.0 / 4096.0 / 4.0);
}

TEST(WaveInstrument, KeyIndicesOutsideThePianoAreFatal) {
  CWaveInstrument instr;
  // EXPECT_DEATH runs the call in a child process and matches its error output, so this instrument
  // lives on. The indices 88 and -1 are the nearest ones outside the range.
  EXPECT_DEATH(instr.setKeyValue(88, 1), "setKeyValue - Invalid key index");
  EXPECT_DEATH(instr.getKeyRecord(-1), "getKeyRecord - Invalid key index");
}

TEST(WaveInstrument, KeyProfileOfASilentAndOfAHarmonicTone) {
  CWaveInstrument instr;
  instr.setKeyValue(10, 1);
  // Spoils the structure first, so that the check below can tell a reset by calcKeyProfile from a
  // structure never touched.
  instr.getKeyOTStructure(10)[3] = 0.5;
  instr.calcKeyProfile(10);
  EXPECT_TRUE(isNewStructure(instr.getKeyOTStructure(10)));

  // Key 39 is A4; partials n with amplitude 1/n.
  const auto spectrum = synthToneSpectrum(60.0, 8);
  instr.setKeyValue(39, 1);
  instr.getKeyRecord(39).copyFrom(middleSample(*spectrum));
  // An undefined key keeps its structure.
  instr.setKeyValue(39, 0);
  instr.calcKeyProfile(39);
  EXPECT_TRUE(isNewStructure(instr.getKeyOTStructure(39)));
  const auto a4 = synthToneSpectrum(69.0, 8);
  // Pitch 69 is key 69 - 21 = 48.
  instr.setKeyValue(48, 1);
  instr.getKeyRecord(48).copyFrom(middleSample(*a4));
  instr.calcKeyProfile(48);
  const COTStructure& s = instr.getKeyOTStructure(48);
  EXPECT_NEAR(s.getNorm(), 1.0, 1e-9);
  // Eight partials falling in level: the fundamental leads, the ninth
  // overtone on is absent.
  for (int k = 1; k < 8; ++k) EXPECT_LT(s[k], s[0]) << k;
  // The bounds leave a gap between the weakest partial present, index 7 above 0.05, and the first
  // one absent, index 8 below 0.02.
  EXPECT_GT(s[7], 0.05);
  for (int k = 8; k < 16; ++k) EXPECT_LT(s[k], 0.02) << k;
}

// A tone detuned by up to 0.3 semitone is found within 0.02 and retuned.
// Below pitch 30 the bins of the 4096-point transform are too coarse for
// that (up to 0.04 at pitch 24).
TEST(WaveInstrument, EstimateDeviationRecoversAKnownDetune) {
  const double detunes[] = {-0.3, -0.17, -0.05, 0.0, 0.08, 0.21, 0.3};
  // These are the pitches 30, 48, 69, 84 and 108, from the lowest one the tolerance holds for up
  // to the top key.
  for (int key : {9, 27, 48, 63, 87}) {
    for (double detune : detunes) {
      SCOPED_TRACE(testing::Message() << "key " << key << " detune " << detune);
      const int pitch = key + 21;
      const auto spectrum = synthToneSpectrum(pitch + detune);
      CWaveInstrument instr;
      // defineKeyTone returns the deviation it found, sets the flag and stores the retuned tone.
      // For key 48 and detune 0.21 the input sounds at 69.21, the result is about 0.21 and the
      // record must show 69 again.
      const double d = instr.defineKeyTone(key, middleSample(*spectrum));
      EXPECT_NEAR(d, detune, 0.02 + 1e-9);
      EXPECT_EQ(instr.getKeyValue(key), 1);
      EXPECT_NEAR(instr.getKeyRecord(key).getNorm(), 1.0, 0.02);
      EXPECT_NEAR(pitchOf(instr.getKeyRecord(key), pitch), pitch, 0.02);
    }
  }
}

TEST(WaveInstrument, KeySampleShiftedOnEveryThread) {
  CWaveInstrument instr;
  const auto spectrum = synthToneSpectrum(60.0);
  instr.defineKeyTone(39, middleSample(*spectrum));
  CSpecSample same;
  // A shift of 0 must give the record bit for bit, with no rounding from a resampling step.
  instr.getKeySample(39, 0.0, same);
  EXPECT_TRUE(samePoints(same.getPoints(), instr.getKeyRecord(39).getPoints()));

  // Sized before the threads start, so each one writes its own element and the vector never
  // reallocates under them.
  std::vector<CSpecSample> shifted(4);
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&, t] { instr.getKeySample(39, t == 3 ? -1.5 : 2.0, shifted[t]); });
  // All threads must be joined before the samples are read.
  for (std::thread& t : threads) t.join();
  EXPECT_NEAR(pitchOf(shifted[0], 62.0), 62.0, 0.03);
  EXPECT_NEAR(pitchOf(shifted[3], 58.5), 58.5, 0.03);
  // The threads 0 to 2 ask for the same shift, so a working buffer shared between them would show
  // up as differing points.
  EXPECT_TRUE(samePoints(shifted[1].getPoints(), shifted[0].getPoints()));
  EXPECT_TRUE(samePoints(shifted[2].getPoints(), shifted[0].getPoints()));

  // A key without a tone sounds silence.
  CSpecSample silent;
  instr.getKeySample(5, 1.0, silent);
  EXPECT_EQ(silent.getSize(), 2049);
  EXPECT_EQ(silent.getNorm(), 0.0);
}

TEST(WaveInstrument, CopyTakesTheDefinedKeysOnly) {
  CWaveInstrument src, dst;
  const auto a = synthToneSpectrum(60.0);
  const auto b = synthToneSpectrum(64.0);
  src.defineKeyTone(39, middleSample(*a));
  dst.defineKeyTone(43, middleSample(*b));
  // A copy of the points, taken before copyFrom can change the record.
  const std::vector<CSpecPoint> own43 = dst.getKeyRecord(43).getPoints();
  dst.copyFrom(src);
  EXPECT_EQ(dst.getKeyValue(39), 1);
  // Key 43 has no tone in the source: its flag is cleared, but its record keeps the old points.
  EXPECT_EQ(dst.getKeyValue(43), 0);
  EXPECT_TRUE(samePoints(dst.getKeyRecord(39).getPoints(), src.getKeyRecord(39).getPoints()));
  EXPECT_TRUE(samePoints(dst.getKeyRecord(43).getPoints(), own43));
  for (int k = 0; k < 16; ++k) EXPECT_EQ(dst.getKeyOTStructure(39)[k], src.getKeyOTStructure(39)[k]);
}

TEST(WaveInstrument, RecordRoundTripAndRefusals) {
  CWaveInstrument instr;
  const auto spectrum = synthToneSpectrum(50.0);
  instr.defineKeyTone(29, middleSample(*spectrum));
  instr.getKeyRecord(29).setTime(1.25);
  // Key 30 is flagged without a tone, so a silent record is stored as well.
  instr.setKeyValue(30, 1);
  const Bytes bytes = storeInstrument(instr);
  // The flags take 352 bytes and each of the two records 4 + 8196 + 8 = 8208, together 16768.
  ASSERT_EQ(bytes.size(), 88u * 4 + 2 * (4 + 2049 * 4 + 8));

  CWaveInstrument loaded;
  EXPECT_TRUE(archive_test::load(bytes, [&](CArchive& ar) { loaded.serialize(ar, 71); }));
  // Storing again and comparing the bytes covers the flags and both records at once.
  EXPECT_EQ(storeInstrument(loaded), bytes);
  EXPECT_DOUBLE_EQ(loaded.getKeyRecord(29).getTime(), 1.25);
  // Loading recomputes the structures.
  for (int k = 0; k < 16; ++k)
    EXPECT_DOUBLE_EQ(loaded.getKeyOTStructure(29)[k], instr.getKeyOTStructure(29)[k]);

  // A key spectrum of another point count, and every truncation, are refused.
  for (int32_t count : {2048, 2050, 0, -1}) {
    Bytes bad = bytes;
    // The first record starts right after the 352 flag bytes, with its point count.
    std::memcpy(&bad[88 * 4], &count, 4);
    CWaveInstrument target;
    target.setKeyValue(3, 1);
    CMemFile f(bad);
    CArchive ar(f, CArchive::load);
    EXPECT_THROW(target.serialize(ar, 71), CArchiveException) << count;
    // The flags precede the bad count in the archive, yet none may be taken over: key 3 stays set
    // and key 29 stays clear.
    EXPECT_EQ(target.getKeyValue(3), 1);
    EXPECT_EQ(target.getKeyValue(29), 0);
  }
  // The cuts fall before the first byte, one byte short of the flags, right after them, inside the
  // first record and one byte before the end.
  for (size_t n : {size_t(0), size_t(351), size_t(352), size_t(4000), bytes.size() - 1}) {
    CWaveInstrument target;
    const Bytes before = storeInstrument(target);
    CMemFile f(Bytes(bytes.begin(), bytes.begin() + static_cast<long>(n)));
    CArchive ar(f, CArchive::load);
    EXPECT_THROW(target.serialize(ar, 71), CArchiveException) << n;
    EXPECT_EQ(storeInstrument(target), before);
  }
}
