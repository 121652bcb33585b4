/*
 * Checks how a recogniser is bound to a spectrum, a tone carpet and a tone table, what its lookup
 * tables and caches then hold, and how the profile, quantile and MIDI helpers calculate. A test
 * first fills the spectrum, then binds, then queries, because cached results keep the content they
 * were built from. Cache samples are handed out as locked pointers and go back through the
 * matching unlock call. Misuse ends the process with exit code 1 and is therefore run in a child
 * process, whereas a spectrum without samples is refused with a false return and leaves the
 * program running.
 */
#include "recognition/ToneRecog.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <functional>

#include "audio/PitchMath.h"
#include "audio/SpectrumCreation.h"
#include "audio/WavePool.h"
#include "framework/FastMath.h"
#include "recognition/ToneExtractParam.h"
#include "recognition/tests/CarpetTestUtil.h"

namespace {

// The colour test expects these same components back after bind(), and the repeated-init test
// passes both constants to form a call identical to the one bind() made.
constexpr COLORREF kColor0 = RGB(0, 128, 128);
constexpr COLORREF kColor1 = RGB(255, 128, 0);

// ---- Binding ---------------------------------------------------------------

TEST(ToneRecogInit, SpectrumWithoutSamplesIsRefusedWithMessage) {
  CarpetProject p;
  p.left = makeFFTSpectrum(0);
  // Carpet and table get the same length as the spectrum, 0. A differing length would end the
  // process as a format inconsistency before the return value could be checked.
  p.carpet.setNumSamples(0);
  p.table.setNumSamples(0);
  std::string error;
  EXPECT_FALSE(p.recog.init(p.left.get(), nullptr, &p.carpet, &p.table, 440.0, 0, 2, 1, kColor0,
                            kColor1, &error));
  EXPECT_FALSE(p.recog.isInit());
  EXPECT_EQ(error,
            "Fehler: Das Spektrum enthält keine Zeitpunkte; die Tonerkennung ist nicht möglich.");
}

TEST(ToneRecogInit, RefusedEmptySpectrumKeepsTheEarlierBinding) {
  CarpetProject p;
  p.left = makeFFTSpectrum(5);
  p.bind();
  // Spectrum, carpet and table are all new objects here, so a binding that was replaced even in
  // part would show up as another spectrum pointer or a sample count other than 5.
  CWaveSpectrum empty;
  empty.init(0, 10);
  CToneCarpet carpet;
  carpet.setNumSamples(0);
  CToneTable table;
  table.setNumSamples(0);
  // The error string is left out: a refusal has to work for callers that don't ask for the text.
  EXPECT_FALSE(p.recog.init(&empty, nullptr, &carpet, &table, 440.0, 0, 2, 1, kColor0, kColor1));
  EXPECT_TRUE(p.recog.isInit());
  EXPECT_EQ(p.recog.getWaveSpectrum(0), p.left.get());
  EXPECT_EQ(p.recog.getNumSamples(), 5);
}

TEST(ToneRecogInit, InconsistentArgumentsAreFatal) {
  // The message is matched as a pattern against what the child process writes to stderr, so a case
  // passes only if the intended check fired and not merely some other fatal one.
  struct Case {
    const char* message;
    std::function<void(CarpetProject&)> call;
  };
  // Fixes the trailing arguments to valid values. Each case then spoils exactly one thing, which
  // keeps the outcome independent of the order in which init makes its checks.
  auto initWith = [](CarpetProject& p, CWaveSpectrum* l, CWaveSpectrum* r, CToneCarpet* c,
                     CToneTable* t, double f, int voice, int mode) {
    p.recog.init(l, r, c, t, f, voice, mode, 1, kColor0, kColor1);
  };
  const Case cases[] = {
      {"CToneRecog::init - No wave spectrum specified",
       [&](CarpetProject& p) { initWith(p, nullptr, nullptr, &p.carpet, &p.table, 440, 0, 2); }},
      {"CToneRecog::init - Stereo spectrum format inconsistency",
       [&](CarpetProject& p) {
         // Seven samples against six in the left channel.
         auto r = makeFFTSpectrum(7);
         initWith(p, p.left.get(), r.get(), &p.carpet, &p.table, 440, 0, 2);
       }},
      {"CToneRecog::init - Stereo spectrum format inconsistency",
       [&](CarpetProject& p) {
         // The sample counts agree here (6 and 6), so the mismatch has to be found in the rest of
         // the format.
         auto r = makeFFTSpectrum(6, 2048);
         initWith(p, p.left.get(), r.get(), &p.carpet, &p.table, 440, 0, 2);
       }},
      {"CToneRecog::init - No tone carpet specified",
       [&](CarpetProject& p) { initWith(p, p.left.get(), nullptr, nullptr, &p.table, 440, 0, 2); }},
      {"CToneRecog::init - No tone table specified",
       [&](CarpetProject& p) { initWith(p, p.left.get(), nullptr, &p.carpet, nullptr, 440, 0, 2); }},
      {"CToneRecog::init - Tone carpet format inconsistency",
       [&](CarpetProject& p) {
         // One sample too few; the table case below has one too many. Together they show that the
         // lengths must be equal, not just sufficient.
         p.carpet.setNumSamples(5);
         initWith(p, p.left.get(), nullptr, &p.carpet, &p.table, 440, 0, 2);
       }},
      {"CToneRecog::init - Tone table format inconsistency",
       [&](CarpetProject& p) {
         p.table.setNumSamples(7);
         initWith(p, p.left.get(), nullptr, &p.carpet, &p.table, 440, 0, 2);
       }},
      {"CToneRecog::init - Invalid std-pitch-frequency",
       [&](CarpetProject& p) { initWith(p, p.left.get(), nullptr, &p.carpet, &p.table, 0.0, 0, 2); }},
      {"CToneRecog::init - Invalid default-voice-nr",
       [&](CarpetProject& p) { initWith(p, p.left.get(), nullptr, &p.carpet, &p.table, 440, -1, 2); }},
      {"CToneRecog::init - Invalid phase-corr-mode",
       [&](CarpetProject& p) { initWith(p, p.left.get(), nullptr, &p.carpet, &p.table, 440, 0, 3); }},
  };
  for (const Case& c : cases) {
    // A consistent project of six samples is the starting point of every case. The call itself
    // runs in the child process, so what it changes never reaches this object.
    CarpetProject p;
    p.left = makeFFTSpectrum(6);
    p.carpet.setNumSamples(6);
    p.table.setNumSamples(6);
    EXPECT_EXIT(c.call(p), testing::ExitedWithCode(1), c.message) << c.message;
  }
}

TEST(ToneRecogInit, OperationsBeforeInitAreFatal) {
  struct Case {
    const char* message;
    std::function<void(CToneRecog&)> call;
  };
  // Placeholders to satisfy the signatures. They may stay empty or uninitialised because the
  // binding check ends the process before they are used.
  CSpecSample sample;
  std::vector<double> profile;
  std::vector<COTStructure> ot;
  int r, g, b;
  const Case cases[] = {
      {"CToneRecog::getWaveSpectrum - Not init", [](CToneRecog& t) { t.getWaveSpectrum(0); }},
      {"CToneRecog::getToneTable - Not init", [](CToneRecog& t) { t.getToneTable(); }},
      {"CToneRecog::getOTFormatT0 - Not init", [](CToneRecog& t) { t.getOTFormatT0(); }},
      {"CToneRecog::getMonoSample - Not init", [&](CToneRecog& t) { t.getMonoSample(0, sample); }},
      {"CToneRecog::getOnsetProfile - Not init",
       [&](CToneRecog& t) { t.getOnsetProfile(0, 0, false, profile); }},
      {"CToneRecog::getRealSample - Not init", [&](CToneRecog& t) { t.getRealSample(0, sample); }},
      {"CToneRecog::calcCarpet - Not init", [](CToneRecog& t) { t.calcCarpet(0, nullptr); }},
      {"CToneRecog::getCarpetOnlineSample - Not init",
       [&](CToneRecog& t) { t.getCarpetOnlineSample(sample, ot); }},
      {"CToneRecog::getCarpetShPitchInd - Not init",
       [](CToneRecog& t) { t.getCarpetShPitchInd(0, 0, true); }},
      {"CToneRecog::getToneCarpetColor - Not init",
       [&](CToneRecog& t) { t.getToneCarpetColor(0, 0, 0, 1, &r, &g, &b); }},
      {"CToneRecog::getToneProfileCacheSample - Not init",
       [](CToneRecog& t) { t.getToneProfileCacheSample(0, 0, false); }},
      {"CToneRecog::unlockToneProfileCacheSample - Not init",
       [](CToneRecog& t) { t.unlockToneProfileCacheSample(nullptr, 0, false); }},
      {"CToneRecog::getCarpetCacheSample - Not init",
       [](CToneRecog& t) { t.getCarpetCacheSample(0); }},
      {"CToneRecog::unlockCarpetCacheSample - Not init",
       [](CToneRecog& t) { t.unlockCarpetCacheSample(nullptr); }},
  };
  for (const Case& c : cases) {
    // The recogniser is created inside the statement, so it exists only in the child process and
    // has never seen an init call.
    EXPECT_EXIT(
        {
          CToneRecog recog;
          c.call(recog);
        },
        testing::ExitedWithCode(1), c.message)
        << c.message;
  }
}

TEST(ToneRecogInit, RangeChecksOfSamplesAndChannelsAreFatal) {
  CarpetProject p;
  p.left = makeFFTSpectrum(4);
  p.bind();
  CSpecSample sample;
  std::vector<double> profile;
  // With four samples the valid indices are 0 to 3, so 4 is the first one outside; the next check
  // takes -1 for the lower end.
  EXPECT_EXIT(p.recog.getMonoSample(4, sample), testing::ExitedWithCode(1),
              "CToneRecog::getMonoSample - Invalid sample index");
  EXPECT_EXIT(p.recog.getOnsetProfile(0, -1, false, profile), testing::ExitedWithCode(1),
              "CToneRecog::getOnsetProfile - Invalid sample index");
  // Only a left spectrum is bound, which leaves channel 0 as the sole valid channel.
  EXPECT_EXIT(p.recog.getOnsetProfile(1, 0, false, profile), testing::ExitedWithCode(1),
              "CToneRecog::getOnsetProfile - Invalid channel");
  // The sample has the right size, so the mode is the only thing wrong. The check after it does
  // the reverse: a valid mode with a default-constructed sample whose size doesn't fit the
  // spectrum.
  EXPECT_EXIT(p.recog.getRealSample(2, p.left->getSample(0)), testing::ExitedWithCode(1),
              "CToneRecog::getRealSample - Invalid mode");
  EXPECT_EXIT(p.recog.getRealSample(0, sample), testing::ExitedWithCode(1),
              "CToneRecog::getRealSample - Invalid sample size");
}

TEST(ToneRecogInit, ScalesCountsAndTuning) {
  struct Case {
    double stdPitch;
    double shift;
    int tenths;
  };
  // The shift is 12 * log2(stdPitch / 440) in semitones. The tenths are that value times -10,
  // rounded, so the sign flips: 442 Hz gives 0.0785, then -0.785, then -1, and 435 Hz gives
  // -0.1979, then 1.979, then 2.
  for (const Case& c : {Case{440.0, 0.0, 0}, Case{415.3, -1.0, 10}, Case{466.16, 1.0, -10},
                        Case{442.0, 0.0785, -1}, Case{435.0, -0.1979, 2}}) {
    CarpetProject p;
    p.left = makeFFTSpectrum(3);
    p.bind(c.stdPitch);
    const CToneRecog& r = p.recog;
    EXPECT_NEAR(r.getStdPitchShift(), c.shift, 1e-3) << c.stdPitch;
    EXPECT_EQ(r.getStdPitchShiftTenths(), c.tenths) << c.stdPitch;
    EXPECT_EQ(stdPitchFrqToShiftTenths(c.stdPitch), c.tenths);
    // Fine cells are a tenth of a semitone wide: 880 cover the 88 piano keys and 1380 cover 138
    // semitones. The carpet format uses thirds instead, hence 88 * 3 = 264 and 138 * 3 = 414.
    EXPECT_EQ(r.getNumFinePitches(), 880);
    EXPECT_EQ(r.getNumExtFinePitches(), 1380);
    EXPECT_EQ(r.getCarpetFormat().numPitches, 264);
    EXPECT_EQ(r.getCarpetFormat().numExtPitches, 414);
    // The T0 format stays at 440 Hz whatever tuning is bound; only the Std format follows it.
    EXPECT_DOUBLE_EQ(r.getOTFormatT0().stdPitchFrq, 440.0);
    EXPECT_DOUBLE_EQ(r.getOTFormatStd().stdPitchFrq, c.stdPitch);
    EXPECT_DOUBLE_EQ(r.getOTFormatT0().pitchBase, 20.5);
    EXPECT_NEAR(r.getFineStepFactor(), std::pow(2.0, 0.1 / 12), 1e-15);
    EXPECT_TRUE(r.hasZeroFrq());
    EXPECT_EQ(r.getNumFrqs(), 2049);
    EXPECT_DOUBLE_EQ(r.getSamplePeriod(), 0.01);
    ASSERT_EQ(r.getCellPitches().size(), 1380u);
    // A cell's pitch is its centre: 20.5 + 0.05 = 20.55 for the first cell and 20.5 + 137.95 =
    // 158.45 for the last.
    EXPECT_NEAR(r.getCellPitches()[0], 20.55, 1e-12);
    EXPECT_NEAR(r.getCellPitches()[1379], 158.45, 1e-9);
  }
}

TEST(ToneRecogInit, ChannelColoursSplitIntoComponents) {
  CarpetProject p;
  p.left = makeFFTSpectrum(2);
  p.bind();
  int r, g, b;
  p.recog.getChannelColor(0, &r, &g, &b);
  EXPECT_EQ((std::array<int, 3>{r, g, b}), (std::array<int, 3>{0, 128, 128}));
  // Channel 1 has a colour even though just a left spectrum is bound.
  p.recog.getChannelColor(1, &r, &g, &b);
  EXPECT_EQ((std::array<int, 3>{r, g, b}), (std::array<int, 3>{255, 128, 0}));
}

TEST(ToneRecogInit, LevelRatioTable) {
  CarpetProject p;
  p.left = makeFFTSpectrum(2);
  p.bind();
  const CToneRecog& r = p.recog;
  // The expected value is worked out from the decoded codes, because encoding rounds the levels.
  // Exact levels of 0.25 and 0.5 would give 0.5 * 255.5 = 127.75, stored as 127.
  const uint8_t half = encodeLevel(0.5), quarter = encodeLevel(0.25);
  const int expectedQuarterHalf =
      static_cast<int>(std::floor(decodeLevel(quarter) / decodeLevel(half) * 255.5));
  struct Case {
    uint8_t a, b;
    int value;
  };
  // The first argument is the onset level, the second the tone level. Code 127 stands for level 0
  // and smaller codes for negative levels. The factor 255.5 with rounding down maps a ratio of 1
  // to 255, so the result always fits a byte.
  for (const Case& c : {
           Case{quarter, half, expectedQuarterHalf},
           Case{half, half, 255},
           Case{254, 128, 255},  // a ratio above 1 is stored as 1
           Case{127, 200, 0},    // no onset
           Case{200, 127, 0},    // tone level 0: no ratio
           Case{100, 200, 0},    // a negative level has no share
           Case{200, 100, 0},
           Case{0, 0, 0},        // both absent
       }) {
    EXPECT_EQ(r.getLevelRatio(c.a, c.b), c.value) << int(c.a) << " / " << int(c.b);
  }
}

TEST(ToneRecogInit, FrequencyPitchTables) {
  CarpetProject p;
  p.left = makeFFTSpectrum(2);
  p.bind(415.3);
  const CRecogPitchTables& t0 = p.recog.getPitchTables(false);
  const CRecogPitchTables& ts = p.recog.getPitchTables(true);
  const CWaveSpectrum& spec = *p.left;
  ASSERT_EQ(t0.subPitches.size(), 2049u);
  ASSERT_EQ(t0.harmFrqs.size(), 880u);
  // Bin 0 is 0 Hz: no subharmonic.
  for (int k = 0; k < 16; ++k) {
    // These two values mark an entry that has no pitch. Code that walks the table has to test for
    // them, since 0 Hz has no logarithm.
    EXPECT_EQ(t0.subPitches[0][k], -DBL_MAX);
    EXPECT_EQ(t0.subCells[0][k], -1);
  }
  const int f = 82;  // about 883 Hz
  for (int k : {0, 1, 2, 15}) {
    // Entry k is the pitch of the fundamental whose harmonic number k + 1 lies at this bin. For k
    // = 1 that is 883 / 2, about 441.4 Hz, so a pitch of about 69.06.
    const double pitch = frqToPitch(440.0, spec.getFrq(f) / (k + 1));
    EXPECT_DOUBLE_EQ(t0.subPitches[f][k], pitch);
    EXPECT_EQ(t0.subCells[f][k], p.recog.getOTFormatT0().getIndex(pitch, false));
    EXPECT_NEAR(ts.subPitches[f][k], pitch + 1.0, 1e-3);  // a semitone lower tuning
  }
  // Cell 484 is centred on 68.95, a twentieth of a semitone below A4.
  const int cell = 484;
  // The cell centre follows from 20.5 + 484 * 0.1 + 0.05 = 68.95, which is 0.05 semitones below
  // pitch 69 at 440 Hz.
  const double f0 = 440.0 * std::pow(2.0, -0.05 / 12);
  EXPECT_NEAR(t0.harmFrqs[cell][0], f0, 1e-9);
  EXPECT_NEAR(t0.harmFrqs[cell][2], 3 * f0, 1e-9);
  // The tuned table keeps the cell but scales its frequency by 415.3 / 440, while the subharmonic
  // table above keeps the frequency and moves the pitch up.
  EXPECT_NEAR(ts.harmFrqs[cell][1], 2 * f0 * 415.3 / 440.0, 1e-9);
  EXPECT_EQ(t0.harmBins[cell][0], spec.frqDistToBins(f0));
  EXPECT_EQ(t0.harmBins[cell][15], spec.frqDistToBins(16 * f0));
  // Subharmonic cells may lie below the scale.
  EXPECT_LT(t0.subCells[1][15], 0);
}

TEST(ToneRecogInit, TablesAndCachesAreSharedAt440Hz) {
  CarpetProject p;
  p.left = makeFFTSpectrum(10);
  p.bind(440.0);
  EXPECT_EQ(&p.recog.getPitchTables(false), &p.recog.getPitchTables(true));
  std::vector<double>* a = p.recog.getToneProfileCacheSample(0, 3, false);
  std::vector<double>* b = p.recog.getToneProfileCacheSample(0, 3, true);
  EXPECT_EQ(a, b);
  // The same entry was locked twice and needs two unlocks. The flags are swapped on purpose: at
  // 440 Hz both scales lead to one cache, so either flag has to release it.
  p.recog.unlockToneProfileCacheSample(a, 0, true);
  p.recog.unlockToneProfileCacheSample(b, 0, false);
  const size_t shared = p.recog.getTableMemSize();

  CarpetProject q;
  q.left = makeFFTSpectrum(10);
  q.bind(415.3);
  EXPECT_NE(&q.recog.getPitchTables(false), &q.recog.getPitchTables(true));
  // At another tuning the two scales need separate tables, which shows in the memory total for the
  // same spectrum size.
  EXPECT_GT(q.recog.getTableMemSize(), shared);
}

TEST(ToneRecogInit, IdenticalInitKeepsCachesAndChangedInitRebuilds) {
  CarpetProject p;
  p.left = makeFFTSpectrum(10);
  addHarmonicTone(*p.left, p.left->getSample(2), 440.0, 0.3);
  p.bind();
  std::vector<double>* first = p.recog.getToneProfileCacheSample(0, 2, false);
  // The values are copied while the entry is still locked; the pointer is not to be relied on once
  // it has been unlocked.
  const std::vector<double> before = *first;
  p.recog.unlockToneProfileCacheSample(first, 0, false);

  CToneCarpetCell cell;
  cell.level[0] = 200;
  cell.pitchIndex = 100;
  p.carpet.getSample(4).getCells() = {cell};
  CCarpetCacheSample* carpetSample = p.recog.getCarpetCacheSample(4);
  // The cell's level code appears unchanged at the position of its pitch index.
  EXPECT_EQ(carpetSample->toneCodes[100], 200);
  p.recog.unlockCarpetCacheSample(carpetSample);

  // Content changes without a clear are not seen while the binding stays.
  p.left->getSample(2).resetPoints(1, 0, 0);
  p.carpet.getSample(4).clear();
  // Arguments equal to those of the current binding make init keep the caches. The old profile and
  // code 200 are therefore still served, although the spectrum sample was reset and the carpet
  // sample emptied.
  p.recog.init(p.left.get(), nullptr, &p.carpet, &p.table, 440.0, 0, 2, 1, kColor0, kColor1);
  std::vector<double>* again = p.recog.getToneProfileCacheSample(0, 2, false);
  EXPECT_EQ(*again, before);
  p.recog.unlockToneProfileCacheSample(again, 0, false);
  carpetSample = p.recog.getCarpetCacheSample(4);
  EXPECT_EQ(carpetSample->toneCodes[100], 200);
  p.recog.unlockCarpetCacheSample(carpetSample);

  // Another tuning rebuilds the caches.
  p.bind(415.3);
  std::vector<double>* rebuilt = p.recog.getToneProfileCacheSample(0, 2, false);
  EXPECT_NE(*rebuilt, before);
  // The rebuilt profile is calculated from the sample as it is now, after the reset, so it is zero
  // throughout. That proves a fresh calculation rather than a conversion of the old values.
  for (double v : *rebuilt) EXPECT_EQ(v, 0.0);
  p.recog.unlockToneProfileCacheSample(rebuilt, 0, false);
}

// ---- Samples and profiles --------------------------------------------------

TEST(ToneRecogProfiles, MonoSampleOfOneChannelIsACopy) {
  CarpetProject p;
  p.left = makeFFTSpectrum(3);
  addHarmonicTone(*p.left, p.left->getSample(1), 300.0, 0.4);
  p.bind();
  CSpecSample out;
  p.recog.getMonoSample(1, out);
  // The output starts as an empty sample, so getMonoSample has to size it itself.
  ASSERT_EQ(out.getSize(), p.left->getFrqCount());
  for (int i = 0; i < out.getSize(); ++i) {
    EXPECT_EQ(out[i].amplCode, p.left->getSample(1)[i].amplCode);
    EXPECT_EQ(out[i].frqOffsetCode, p.left->getSample(1)[i].frqOffsetCode);
  }
}

TEST(ToneRecogProfiles, MonoSampleOfTwoChannelsIsTheirMean) {
  CarpetProject p;
  p.left = makeFFTSpectrum(2);
  p.right = makeFFTSpectrum(2);
  addPartial(*p.left, p.left->getSample(1), 500.0, 0.4);
  addPartial(*p.right, p.right->getSample(1), 500.0, 0.2);
  p.bind();
  CSpecSample out;
  p.recog.getMonoSample(1, out);
  const int k = p.left->getFrqIndex(500.0);
  const double l = decodeLevel(p.left->getSample(1)[k].amplCode);
  const double r = decodeLevel(p.right->getSample(1)[k].amplCode);
  // The mean is taken of the decoded levels and then encoded again; averaging the codes directly
  // could round differently.
  EXPECT_EQ(out[k].amplCode, encodeLevel((l + r) * 0.5));
  // Both channels carry the same 500 Hz partial, so the frequency offset of the mean has to equal
  // that of the left channel.
  EXPECT_EQ(out[k].frqOffsetCode, p.left->getSample(1)[k].frqOffsetCode);
}

TEST(ToneRecogProfiles, OnsetProfileAtSampleZeroIsTheToneProfile) {
  CarpetProject p;
  p.left = makeFFTSpectrum(30);
  for (int s = 0; s < 30; ++s) addHarmonicTone(*p.left, p.left->getSample(s), 261.6, 0.3);
  p.bind();
  std::vector<double> onset;
  p.recog.getOnsetProfile(0, 0, false, onset);
  std::vector<double>* tone = p.recog.getToneProfileCacheSample(0, 0, false);
  // Sample 0 has no predecessors, so there is nothing to filter against and the two profiles must
  // agree exactly.
  EXPECT_EQ(onset, *tone);
  p.recog.unlockToneProfileCacheSample(tone, 0, false);

  // A steady tone with 20 equal predecessors has no onset left.
  p.recog.getOnsetProfile(0, 25, false, onset);
  // The tolerance leaves room for floating-point rounding in the filter. Sample 25 is late enough
  // to have its full set of predecessors, 5 to 24.
  for (double v : onset) EXPECT_NEAR(v, 0.0, 1e-12);
}

TEST(ToneRecogProfiles, OnsetProfileFiltersAgainstTwentyPredecessors) {
  // A tone that grows, moves and stops, on both channels and both scales.
  CarpetProject p;
  p.left = makeFFTSpectrum(40);
  p.right = makeFFTSpectrum(40);
  for (int s = 0; s < 40; ++s) {
    // The left tone starts at amplitude 0 and climbs by 0.01 and 3 Hz a sample; the right one is
    // constant and stops after sample 29.
    addHarmonicTone(*p.left, p.left->getSample(s), 200.0 + 3 * s, 0.01 * s);
    if (s < 30) addHarmonicTone(*p.right, p.right->getSample(s), 330.0, 0.2);
  }
  p.bind(442.0);
  for (int channel : {0, 1}) {
    for (bool stdPitch : {false, true}) {
      // The indices sit around the window length: 1 and 7 have fewer than twenty predecessors, 20
      // has exactly twenty (0 to 19), and 21 is the first to drop one (1 to 20). At 33 the right
      // channel is silent while samples 13 to 29 in its window still sound.
      for (int i : {1, 7, 20, 21, 33, 39}) {
        std::vector<double> expected;
        std::vector<double>* current = p.recog.getToneProfileCacheSample(channel, i, stdPitch);
        // A copy is needed because the filter works in place and must not alter the cached
        // profile.
        expected = *current;
        std::vector<const std::vector<double>*> earlier;
        // Predecessors are collected from the nearest to the farthest, at most twenty, stopping at
        // sample 0.
        for (int j = i - 1; j >= 0 && j >= i - 20; --j)
          earlier.push_back(p.recog.getToneProfileCacheSample(channel, j, stdPitch));
        // The comparison below is exact, so the filter argument 5 and the window of twenty have to
        // match what getOnsetProfile uses.
        filterOnsetToneProfile(earlier, expected, 5);
        // Up to 21 entries are locked at the same time here, and all of them are given back before
        // getOnsetProfile is called. The cast only restores the pointer type that unlock takes.
        for (const std::vector<double>* e : earlier)
          p.recog.unlockToneProfileCacheSample(const_cast<std::vector<double>*>(e), channel,
                                               stdPitch);
        p.recog.unlockToneProfileCacheSample(current, channel, stdPitch);
        std::vector<double> onset;
        p.recog.getOnsetProfile(channel, i, stdPitch, onset);
        EXPECT_EQ(onset, expected) << channel << " " << stdPitch << " " << i;
      }
    }
  }
}

// Spectrum of half a second of two sines made the way projects make theirs.
std::unique_ptr<CWaveSpectrum> sineSpectrum() {
  CWavePool pool;
  pool.setSampleRate(44100);
  pool.setSize(22050);
  pool.addSignalInRange(0, 22049, waveSine, 1000.0, 0.5, 0.0, 0, 0, 0, 0, 0, 0);
  pool.addSignalInRange(0, 22049, waveSine, 2500.0, 0.2, 0.0, 0, 0, 0, 0, 0, 0);
  std::string error;
  // The spectrum arrives as a raw pointer and is owned from here on. It outlives the pool, which
  // ends with this function.
  std::unique_ptr<CWaveSpectrum> spec(createSpectrumFromPools(
      &pool, nullptr, 1, 0, 22049, 4096, 100.0, 1, 2.0, 0, 0, 0.0, &error, nullptr, 1));
  // A fatal assertion can't be used in a function that returns a value, so a failure is only
  // recorded and a null pointer may be returned. The caller has to check for it.
  EXPECT_TRUE(spec) << error;
  return spec;
}

TEST(ToneRecogProfiles, RealSamplePutsEachPeakOnItsFrequency) {
  CarpetProject p;
  p.left = sineSpectrum();
  ASSERT_TRUE(p.left);
  p.bind();
  const CSpecSample& original = p.left->getSample(10);
  const int bin1000 = p.left->getFrqIndex(1000.0), bin2500 = p.left->getFrqIndex(2500.0);
  for (int mode : {0, 1}) {
    // getRealSample overwrites its argument, so each mode starts from a fresh copy.
    CSpecSample s = original;
    // A marker at 0 Hz, which both modes have to leave as it is. The loops below start at 1 so
    // that this level can't be taken for the strongest peak.
    s[0].amplCode = 170;
    p.recog.getRealSample(mode, s);
    EXPECT_EQ(s[0].amplCode, 170) << mode;
    // The two strongest points lie at the sines' bins (or next to them when
    // a window spreads a peak), and the 1000 Hz one is the louder.
    int best = 1;
    for (int i = 1; i < s.getSize(); ++i)
      if (decodeLevel(s[i].amplCode) > decodeLevel(s[best].amplCode)) best = i;
    // The mode number doubles as the tolerance: mode 0 must hit the bin exactly, mode 1 may be one
    // bin off.
    EXPECT_LE(std::abs(best - bin1000), mode) << mode;
    double near2500 = 0.0, elsewhere = 0.0;
    for (int i = 1; i < s.getSize(); ++i) {
      const double l = decodeLevel(s[i].amplCode);
      // The points fall into three groups: within one bin of 2500 Hz, within three bins of 1000 Hz
      // (ignored here), and the rest, which should hold next to nothing.
      if (std::abs(i - bin2500) <= 1)
        near2500 = std::max(near2500, l);
      else if (std::abs(i - bin1000) > 3)
        elsewhere = std::max(elsewhere, l);
    }
    // The sines have amplitudes 0.5 and 0.2, a ratio of 0.4, so asking for a tenth leaves a wide
    // margin. The rest must stay below a twentieth of the weaker peak.
    EXPECT_GT(near2500, 0.1 * decodeLevel(s[best].amplCode)) << mode;
    EXPECT_LT(elsewhere, 0.05 * near2500) << mode;
  }
  // Peak groups give one point per peak: its neighbours are silent.
  CSpecSample s = original;
  p.recog.getRealSample(0, s);
  EXPECT_EQ(s[bin1000 - 1].amplCode, 127);
  EXPECT_EQ(s[bin1000 + 1].amplCode, 127);
  // The calls leave stored values behind that count as memory in use; the next test finds 0 for a
  // spectrum that needs none.
  EXPECT_GT(p.recog.getRealValuesMemSize(), 0u);
}

TEST(ToneRecogProfiles, RealSampleOfAnotherSpectrumIsUnchanged) {
  CarpetProject p;
  p.left = std::make_unique<CWaveSpectrum>();  // a 10 Hz grid, not an FFT spectrum
  // One point is made audible so that an unchanged result can be told apart from a silenced one.
  p.left->getSample(0)[50].amplCode = 200;
  p.bind();
  CSpecSample s = p.left->getSample(0);
  // Both modes run on the same sample one after the other, so a change made by either would still
  // be visible at the end.
  p.recog.getRealSample(0, s);
  p.recog.getRealSample(1, s);
  for (int i = 0; i < s.getSize(); ++i) EXPECT_EQ(s[i].amplCode, p.left->getSample(0)[i].amplCode);
  EXPECT_EQ(p.recog.getRealValuesMemSize(), 0u);
}

// ---- Free helpers ----------------------------------------------------------

TEST(ToneRecogHelpers, Quantiles) {
  struct Case {
    double q;
    std::vector<double> values;
    double expected;
  };
  // The results fit sorting the values and taking element floor(q * n), clamped to the list: 0.5 *
  // 4 = 2 picks the third of 1, 2, 3, 4. There is no interpolation, and an empty list gives 0.
  for (const Case& c : {
           Case{0.9, {}, 0.0},
           Case{0.9, {5.0}, 5.0},
           Case{0.0, {3, 1, 2}, 1.0},
           Case{1.0, {3, 1, 2}, 3.0},  // clamped to the last element
           Case{0.5, {4, 1, 3, 2}, 3.0},
           Case{0.9, {10, 9, 8, 7, 6, 5, 4, 3, 2, 1}, 10.0},
           Case{-1.0, {2, 1}, 1.0},
       }) {
    EXPECT_EQ(getQuantile(c.q, c.values), c.expected) << c.q;
  }
  EXPECT_EQ(getQuantile90({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}), 10.0);
  // The quartiles are elements 2 and 6 of the eight values, 3 and 7, so the result is 5.
  EXPECT_EQ(getQuartileMean({1, 2, 3, 4, 5, 6, 7, 8}), (3.0 + 7.0) / 2);
}

TEST(ToneRecogHelpers, MidiPitchFromCurveStaysOnThePiano) {
  struct Case {
    std::vector<double> curve;
    int pitch;
  };
  // Results are rounded and then limited to 21 to 108, the piano's keys; 61.5 goes up to 62. An
  // empty curve ends at the lower limit.
  for (const Case& c : {Case{{60.2, 60.4, 59.9, 60.1}, 60}, Case{{61.5, 61.5}, 62},
                        Case{{}, 21}, Case{{5.0, 6.0}, 21}, Case{{130.0}, 108}}) {
    EXPECT_EQ(getMidiPitchFromCurve(c.curve), c.pitch);
  }
}

TEST(ToneRecogHelpers, MidiVelocityNeverZero) {
  CToneExtractParam params;
  // The expected velocities below hold for this factor only, so another default stops the test
  // here.
  ASSERT_EQ(params.velocityFactor, 500.0);
  struct Case {
    std::vector<double> curve;
    int velocity;
  };
  // Velocity grows with the square root of the level: sqrt(0.01) * 500 = 50 and sqrt(0.0625) * 500
  // = 125. It is limited to 1 to 127, because a note-on with velocity 0 means note-off in MIDI.
  // Empty and negative curves also give 1.
  for (const Case& c : {Case{{0.0, 0.0}, 1}, Case{{}, 1}, Case{{0.01}, 50}, Case{{0.0625}, 125},
                        Case{{1.0}, 127}, Case{{-1.0}, 1}}) {
    EXPECT_EQ(calcMidiVelocity(params, c.curve), c.velocity);
  }
}

TEST(ToneRecogHelpers, WaveProfileToMidiPlay) {
  struct Case {
    bool useAmpl, usePitch;
    int note;
    std::vector<double> ampl, pitch;
    int index;
    int velocity, range, bend;
  };
  // A level of 0.25 gives sqrt(0.25) * 127 = 63.5, rounded to 64. Without pitch the bend stays at
  // its centre, 8192, with range 2. With pitch the range is at least 24 and grows to one more than
  // the largest deviation: 40 semitones give 41. In the last case 150 semitones exceed the limit
  // of 127, so both range and bend stop at their maximum.
  for (const Case& c : {
           Case{true, true, 60, {0, 0, 0}, {60, 60, 60}, 1, 0, 24, 8192},
           Case{false, false, 60, {0.1}, {61}, 0, 127, 2, 8192},
           Case{true, false, 60, {0.25, 1.0}, {60, 60}, 0, 64, 2, 8192},
           Case{false, true, 60, {1, 1}, {60, 61}, 1, 127, 24, roundToInt((1.0 / 24 + 1) * 8192)},
           Case{false, true, 60, {1, 1}, {20, 100}, 0, 127, 41, roundToInt((-40.0 / 41 + 1) * 8192)},
           Case{false, true, 0, {1, 1}, {0, 150}, 1, 127, 127, 16383},
       }) {
    // Values no case expects, so an output that was not written is noticed.
    int v = -1, r = -1, b = -1;
    CToneRecog::translateWaveProfileToMidiPlay(c.useAmpl, c.usePitch, c.note, c.ampl, c.pitch,
                                               c.index, &v, &r, &b);
    EXPECT_EQ(v, c.velocity);
    EXPECT_EQ(r, c.range);
    EXPECT_EQ(b, c.bend);
  }
  int v, r, b;
  // 128 is the first number above the MIDI note range. The calls after it cover empty vectors,
  // vectors of unequal length and an index equal to the length.
  EXPECT_EXIT(CToneRecog::translateWaveProfileToMidiPlay(true, true, 128, {1}, {1}, 0, &v, &r, &b),
              testing::ExitedWithCode(1),
              "CToneRecog::translateWaveProfileToMidiPlay - Invalid midi note");
  EXPECT_EXIT(CToneRecog::translateWaveProfileToMidiPlay(true, true, 60, {}, {}, 0, &v, &r, &b),
              testing::ExitedWithCode(1),
              "CToneRecog::translateWaveProfileToMidiPlay - Invalid vector sizes");
  EXPECT_EXIT(CToneRecog::translateWaveProfileToMidiPlay(true, true, 60, {1}, {1, 2}, 0, &v, &r, &b),
              testing::ExitedWithCode(1),
              "CToneRecog::translateWaveProfileToMidiPlay - Invalid vector sizes");
  EXPECT_EXIT(CToneRecog::translateWaveProfileToMidiPlay(true, true, 60, {1}, {1}, 1, &v, &r, &b),
              testing::ExitedWithCode(1),
              "CToneRecog::translateWaveProfileToMidiPlay - Invalid vector index");
}

}  // namespace
