/*
 * Checks the steps that turn a spectrum sample into pitch profiles and overtone profiles. A tone
 * profile holds one level per pitch index; an overtone profile holds sixteen values per
 * fundamental, with k = 0 for the fundamental itself. The tests follow the data from spectrum
 * points through smoothing and the harmonic and onset filters to the overtone maps, which
 * distribute each tone level over the fundamentals it may belong to. Most expected values are
 * worked out by hand from tiny inputs, and the death tests pin the message and exit code 1 of each
 * refused argument.
 */
#include "recognition/ToneProfile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <thread>
#include <vector>

#include "audio/FFT.h"
#include "audio/PitchMath.h"
#include "audio/SpecSample.h"
#include "audio/WaveSpectrum.h"
#include "framework/FastMath.h"
#include "framework/NumericHelpers.h"

namespace {

using Profile = std::vector<double>;
using OTProfile = std::vector<COTStructure>;

// One point of a one-sample spectrum: its bin frequency, amplitude code and
// real-frequency offset in Hz.
struct Point {
  double frq;
  uint8_t code;
  double offset = 0.0;
};

// The bin frequencies are the points' own, so point i is bin i. Every sample gets the same points.
CWaveSpectrum makeSpectrum(const std::vector<Point>& points, int samples = 1) {
  CWaveSpectrum spectrum;
  spectrum.init(samples, static_cast<int>(points.size()));
  std::vector<double> frqs;
  for (const Point& p : points) frqs.push_back(p.frq);
  spectrum.setFrequencies(frqs);
  for (int s = 0; s < samples; ++s) {
    CSpecSample& sample = spectrum.getSample(s);
    for (size_t i = 0; i < points.size(); ++i) {
      sample[static_cast<int>(i)].amplCode = points[i].code;
      sample[static_cast<int>(i)].frqOffsetCode = encodeRange16(1, points[i].offset);
    }
  }
  return spectrum;
}

double atPitch(double pitch) { return pitchToFrq(440.0, pitch); }

// One index per key, counted from pitch 21: index 0 is pitch 21 and index 87 is pitch 108. With
// extHi 158 the extended scale has 138 entries, which leaves room for overtones above the top key.
COTProfileFormat keys(int extHi = 108, double stdPitch = 440.0) {
  COTProfileFormat f;
  f.initExtToneScala(21, 108, extHi, 1, stdPitch);
  return f;
}

// Expects profile to be zero except at the listed (index, overtone, value).
struct OTValue {
  int index, k;
  double value;
};
// The size is asserted first because the loops below index by it; a mismatch leaves only this
// helper, not the calling test. Values are assigned, not added, so a sum must be listed as one
// entry.
void expectOTProfile(const OTProfile& out, size_t size, const std::vector<OTValue>& values) {
  ASSERT_EQ(out.size(), size);
  OTProfile expected(size);
  for (auto& s : expected) s.clear();
  for (const OTValue& v : values) expected[v.index][v.k] = v.value;
  for (size_t i = 0; i < size; ++i)
    for (int k = 0; k < 16; ++k)
      EXPECT_NEAR(out[i][k], expected[i][k], 1e-12) << "entry " << i << ", overtone " << k;
}

// ---- Profiles from spectra ---------------------------------------------------

TEST(ToneProfile, ToneProfileSumsPointLevelsByPitch) {
  const CWaveSpectrum spectrum = makeSpectrum({
      {0.0, 254},                 // the DC bin never takes part
      {10.0, 228, -60.0},         // real frequency below 0 Hz: no pitch
      {100.0, 207, -60.0},        // real 40 Hz: pitch 27.49
      {440.0, 228},
      {atPitch(69.4), 207},       // same index as 440 Hz
      {atPitch(70.0), 127},       // level 0.0
      {atPitch(158.0), 186},      // the last index of the extended scale
      {atPitch(158.6), 254},      // above it
      {atPitch(20.4), 254},       // below the scale
  });
  // The wrong size and the value 7.0 show that the function resizes and clears its output itself.
  Profile out(3, 7.0);
  getToneProfileFromSpectrum(&spectrum, spectrum.getSample(0), keys(158), out);
  Profile expected(138, 0.0);
  // Indices come from rounding to the nearest pitch: 27.49 becomes 27, index 6, and 69.4 joins 69
  // at index 48. By the same rule 158.6 becomes 159 and 20.4 becomes 20, both outside the scale.
  expected[6] = decodeLevel(207);
  expected[48] = decodeLevel(228) + decodeLevel(207);
  expected[137] = decodeLevel(186);
  EXPECT_EQ(out, expected);

  // The format's standard pitch ties frequencies to pitches: a semitone up.
  getToneProfileFromSpectrum(&spectrum, spectrum.getSample(0), keys(158, 415.3), out);
  EXPECT_EQ(out[48], 0.0);
  // With a standard pitch of 415.3 Hz, 440 Hz is pitch 70, so the sum moves from index 48 to 49.
  EXPECT_EQ(out[49], decodeLevel(228) + decodeLevel(207));

  // Code 127 is level 0.0, so a silent sample still gives a full-length profile of zeros.
  const CWaveSpectrum silent = makeSpectrum({{0.0, 127}, {440.0, 127}, {880.0, 127}});
  getToneProfileFromSpectrum(&silent, silent.getSample(0), keys(158), out);
  EXPECT_EQ(out, Profile(138, 0.0));
}

TEST(ToneProfile, OTProfileFeedsEveryFundamentalAPointCanBelongTo) {
  // Pitches 31 to 33 are possible fundamentals and also lie around the octave of entry 0. Pitch
  // 156 is above the keys and can only be overtone 16 of pitch 108, four octaves lower, which is
  // entry 87 with k = 15.
  const CWaveSpectrum spectrum = makeSpectrum({
      {0.0, 254},
      {atPitch(31.0), 186},
      {atPitch(32.0), 207},
      {atPitch(33.0), 228},
      {atPitch(156.0), 254},
  });
  OTProfile out;
  getOTProfileFromSpectrum(&spectrum, spectrum.getSample(0), keys(), out);
  // The octave of index 0 lies at fine index 12512. Pitch 32 (11511) lies
  // less than 1001 below it and still feeds entry 0 (truncation toward zero);
  // pitch 31 (10510) lies further below and feeds nothing there.
  expectOTProfile(out, 88,
                  {{0, 1, decodeLevel(207) + decodeLevel(228)},
                   {10, 0, decodeLevel(186)},
                   {11, 0, decodeLevel(207)},
                   {12, 0, decodeLevel(228)},
                   {87, 15, 1.0}});
}

TEST(ToneProfile, OTProfileForAKnownFundamental) {
  // The harmonic number is the point's frequency divided by f0, rounded, and the point counts for
  // its own fundamental, frequency over number. For example 151 / 100 rounds to 2, and 151 / 2 =
  // 75.5 Hz is pitch 38.49, so index 17 with k = 1. A point at 149 Hz still rounds to 1 and lands
  // at index 29.
  const CWaveSpectrum spectrum = makeSpectrum({
      {0.0, 254},
      {40.0, 254},    // below half the fundamental
      {50.0, 186},    // harmonic 1 of 50 Hz
      {149.0, 207},   // harmonic 1 of 149 Hz
      {151.0, 228},   // harmonic 2 of 75.5 Hz
      {200.0, 241},   // harmonic 2 of 100 Hz
      {1640.0, 200},  // harmonic 16 of 102.5 Hz
      {1650.0, 254},  // 16.5 times the fundamental: beyond harmonic 16
  });
  OTProfile out;
  getOTProfileFromSpectrumF0(&spectrum, spectrum.getSample(0), keys(), 100.0, out);
  expectOTProfile(out, 88,
                  {{10, 0, decodeLevel(186)},
                   {29, 0, decodeLevel(207)},
                   {17, 1, decodeLevel(228)},
                   {22, 1, decodeLevel(241)},
                   {23, 15, decodeLevel(200)}});
}

TEST(ToneProfileDeathTest, SpectrumChecks) {
  const CWaveSpectrum spectrum = makeSpectrum({{0.0, 127}, {440.0, 254}});
  // A default sample does not have the two points of the spectrum, so it fails the size check.
  // Every other argument in these calls is valid, which ties each message to one fault.
  CSpecSample shortSample;
  const COTProfileFormat f = keys();
  Profile tone;
  OTProfile ot;
  EXPECT_EXIT(getToneProfileFromSpectrum(nullptr, spectrum.getSample(0), f, tone),
              testing::ExitedWithCode(1), "getToneProfileFromSpectrum - No wave spectrum specified");
  EXPECT_EXIT(getToneProfileFromSpectrum(&spectrum, shortSample, f, tone), testing::ExitedWithCode(1),
              "getToneProfileFromSpectrum - Invalid sample size");
  EXPECT_EXIT(getOTProfileFromSpectrum(nullptr, spectrum.getSample(0), f, ot),
              testing::ExitedWithCode(1), "getOTProfileFromSpectrum - No wave spectrum specified");
  EXPECT_EXIT(getOTProfileFromSpectrum(&spectrum, shortSample, f, ot), testing::ExitedWithCode(1),
              "getOTProfileFromSpectrum - Invalid sample size");
  EXPECT_EXIT(getOTProfileFromSpectrumF0(nullptr, spectrum.getSample(0), f, 100.0, ot),
              testing::ExitedWithCode(1), "getOTProfileFromSpectrumF0 - No wave spectrum specified");
  EXPECT_EXIT(getOTProfileFromSpectrumF0(&spectrum, shortSample, f, 100.0, ot),
              testing::ExitedWithCode(1), "getOTProfileFromSpectrumF0 - Invalid sample size");
  EXPECT_EXIT(getOTProfileFromSpectrumF0(&spectrum, spectrum.getSample(0), f, 0.0, ot),
              testing::ExitedWithCode(1), "getOTProfileFromSpectrumF0 - Invalid f0-frequency");
}

// ---- Smoothing and filters -----------------------------------------------------

TEST(ToneProfile, SmoothingWindows) {
  // Gauss weights at distance 1 and 2 for half width 2 and parameter 2.0. The centre weighs 1 and
  // the sum is not normalised, so a single 1 spreads out as the bare window.
  const double e1 = std::exp(-0.5), e2 = std::exp(-2.0);
  struct Case {
    const char* what;
    int halfWidth, kind;
    double param;
    Profile in, out;
  };
  // Kind 0 is the rectangle and kind 1 the Gauss window. For the rectangle {1, 2, 3} becomes 1 +
  // 2, 1 + 2 + 3 and 2 + 3: neighbours beyond an end are left out and nothing makes up for them.
  const Case cases[] = {
      {"gauss of one value leaves the profile", 0, 1, 2.0, {1, 5, 2}, {1, 5, 2}},
      {"rectangle: sums, edges not renormalised", 1, 0, 0.0, {1, 2, 3}, {3, 6, 5}},
      {"gauss of five values", 2, 1, 2.0, {0, 0, 0, 1, 0, 0, 0}, {0, e2, e1, 1, e1, e2, 0}},
      {"gauss at the edge", 2, 1, 2.0, {1, 0, 0, 0}, {1, e1, e2, 0}},
      {"empty", 3, 1, 2.0, {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Profile p = c.in;
    smoothToneProfile(p, c.halfWidth, c.kind, c.param);
    ASSERT_EQ(p.size(), c.out.size());
    for (size_t i = 0; i < p.size(); ++i) EXPECT_NEAR(p[i], c.out[i], 1e-12) << i;

    // Each overtone row of an overtone profile is smoothed on its own.
    OTProfile ot(c.in.size());
    for (size_t i = 0; i < ot.size(); ++i) {
      ot[i].clear();
      ot[i][3] = c.in[i];
      // Row 15 holds twice the values of row 3 and the other rows are zero, so any mixing between
      // rows would show.
      ot[i][15] = 2 * c.in[i];
    }
    smoothOTProfile(ot, c.halfWidth, c.kind, c.param);
    for (size_t i = 0; i < ot.size(); ++i) {
      EXPECT_NEAR(ot[i][3], c.out[i], 1e-12) << i;
      EXPECT_NEAR(ot[i][15], 2 * c.out[i], 1e-12) << i;
      EXPECT_EQ(ot[i][0], 0.0);
    }
  }
}

// Adds a Gauss shape reaching two indices to each side of centre, so centre must lie between 2 and
// size - 3. A negative height makes a dip.
Profile gaussBump(int size, int centre, double height, double base) {
  Profile p(size, base);
  for (int x = -2; x <= 2; ++x) p[centre + x] += height * std::exp(-0.5 * x * x);
  return p;
}

TEST(ToneProfile, HarmonicFilterKeepsBumpsOfTheWindowsWidth) {
  // A bump of exactly the window's shape keeps its peak; a constant, a ramp
  // and a dip have no peak and vanish.
  Profile bump = gaussBump(11, 5, 2.0, 0.0);
  const Profile before = bump;
  filterHarmToneProfile(bump, 2);
  EXPECT_NEAR(bump[5], before[5], 1e-12);
  // The filter may only lower values: the result stays between 0 and the input, and an input of 0
  // stays exactly 0.
  for (int i = 0; i < 11; ++i) {
    EXPECT_GE(bump[i], 0.0);
    EXPECT_LE(bump[i], before[i] + 1e-12);
    if (before[i] == 0.0) {
      EXPECT_EQ(bump[i], 0.0) << i;
    }
  }
  // On a raised floor the centre still correlates fully.
  Profile raised = gaussBump(11, 5, 2.0, 3.0);
  filterHarmToneProfile(raised, 2);
  // The whole value 5.0 is kept, floor included: the filter scales the input by how well the shape
  // fits and does not subtract the base.
  EXPECT_NEAR(raised[5], 3.0 + 2.0, 1e-12);

  // A constant has no peak; only within the half width of the ends, where
  // the segment is padded with zeros, does it look like an edge.
  Profile constant(20, 4.0);
  filterHarmToneProfile(constant, 3);
  for (int i = 3; i < 17; ++i) EXPECT_EQ(constant[i], 0.0) << i;

  Profile ramp(20);
  for (int i = 0; i < 20; ++i) ramp[i] = 1.0 + i;
  filterHarmToneProfile(ramp, 2);
  // Only the inner indices are checked, because the padding affects two indices at each end. The
  // tolerance allows for rounding, as a ramp cancels only up to floating-point error.
  for (int i = 2; i < 18; ++i) EXPECT_NEAR(ramp[i], 0.0, 1e-9) << i;

  Profile dip = gaussBump(11, 5, -1.0, 5.0);
  filterHarmToneProfile(dip, 2);
  EXPECT_EQ(dip[5], 0.0);
}

TEST(ToneProfile, HarmonicFilterScratchFollowsTheWidthAndTheThread) {
  Profile in(60);
  // An irregular input, so that different widths give different results and a window left over
  // from another width cannot pass unnoticed.
  for (int i = 0; i < 60; ++i) in[i] = std::fabs(std::sin(i * 0.7)) + (i % 7 == 0 ? 2.0 : 0.0);
  auto filtered = [&](int w) {
    Profile p = in;
    filterHarmToneProfile(p, w);
    return p;
  };
  const Profile w2 = filtered(2), w3 = filtered(3), w5 = filtered(5);
  EXPECT_NE(w2, w3);
  EXPECT_EQ(filtered(2), w2);  // the window is rebuilt for the other width

  std::vector<Profile> results(8);
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    // Thread t is captured by value because the loop variable changes while threads start. Each
    // thread writes only results[t] and shares only the read-only input, so no lock is needed.
    // Widths 2, 3 and 5 run side by side to expose scratch data shared between threads.
    threads.emplace_back([&, t] {
      const int w = t % 3 == 0 ? 2 : t % 3 == 1 ? 3 : 5;
      for (int round = 0; round < 50; ++round) results[t] = filtered(w);
    });
  }
  // All threads must be joined before the results are read.
  for (auto& th : threads) th.join();
  for (int t = 0; t < 8; ++t) EXPECT_EQ(results[t], t % 3 == 0 ? w2 : t % 3 == 1 ? w3 : w5) << t;
}

TEST(ToneProfile, OnsetFilterKeepsWhatRoseAboveTheEarlierProfiles) {
  const Profile e1 = {0, 0, 4, 0, 0};
  const Profile e2 = {0, 0, 0, 0, 2};
  const Profile negative = {-3, -3, -3, -3, -3};
  struct Case {
    const char* what;
    std::vector<const Profile*> earlier;
    int spread;
    Profile in, out;
  };
  // Each earlier profile is first replaced by its maximum within spread indices, then the mean
  // over the profiles is subtracted and the result is cut off at 0. For the second case the maxima
  // are {0, 4, 4, 4, 0} and {0, 0, 0, 2, 2}, their mean is {0, 2, 2, 3, 1}, and 5 minus that gives
  // {5, 3, 3, 2, 4}.
  const Case cases[] = {
      {"no earlier profile", {}, 1, {5, 5, 5, 5, 5}, {5, 5, 5, 5, 5}},
      {"mean of local maxima", {&e1, &e2}, 1, {5, 5, 5, 5, 5}, {5, 3, 3, 2, 4}},
      {"spread 0", {&e1, &e2}, 0, {5, 5, 5, 5, 5}, {5, 5, 3, 5, 4}},
      {"equal to the only earlier one", {&e1}, 0, e1, {0, 0, 0, 0, 0}},
      {"falls below zero", {&e1}, 2, {1, 1, 1, 1, 1}, {0, 0, 0, 0, 0}},
      {"maxima start from 0", {&negative}, 1, {1, 2, 3, 4, 5}, {1, 2, 3, 4, 5}},
  };
  for (const Case& c : cases) {
    Profile p = c.in;
    filterOnsetToneProfile(c.earlier, p, c.spread);
    EXPECT_EQ(p, c.out) << c.what;
  }
}

TEST(ToneProfile, MonoProfileAndOTProfileFromToneProfile) {
  Profile mono;
  getMonoToneProfile({1, 2, 3}, {3, 0, -1}, mono);
  // The mono profile is the mean of both channels: (1 + 3) / 2, (2 + 0) / 2 and (3 - 1) / 2.
  EXPECT_EQ(mono, (Profile{2, 1, 1}));

  const COTProfileFormat ext = keys(158), plain = keys();
  Profile tone(138);
  // Every level equals its own index, so an overtone value directly shows which index it was read
  // from.
  for (int i = 0; i < 138; ++i) tone[i] = i;
  OTProfile ot;
  getOTProfileFromToneProfile(ext, tone, ot);
  ASSERT_EQ(ot.size(), 88u);
  for (int k = 0; k < 16; ++k) EXPECT_EQ(ot[0][k], ext.otOffsets[k]);
  // Overtone 16 lies 48 semitones up, at index 135, still inside the 138 entries of the extended
  // scale.
  EXPECT_EQ(ot[87][15], 87 + 48);

  tone.resize(88);
  getOTProfileFromToneProfile(plain, tone, ot);
  EXPECT_EQ(ot[87][0], 87);
  EXPECT_EQ(ot[87][1], 0.0);  // beyond the scale
  // Index 75 + 12 = 87 is the last one whose octave the plain scale still holds; from index 87 the
  // octave would be 99, which reads as 0.
  EXPECT_EQ(ot[75][1], 87);
}

TEST(ToneProfileDeathTest, SizeAndWidthChecks) {
  Profile p(5), q(4);
  OTProfile ot(5);
  // A half width of 0 is valid for smoothing, so -1 is the first refused value, while the harmonic
  // filter already refuses 0.
  EXPECT_EXIT(smoothToneProfile(p, -1, 1, 2.0), testing::ExitedWithCode(1),
              "smoothToneProfile - Invalid smooth size");
  EXPECT_EXIT(smoothOTProfile(ot, -1, 1, 2.0), testing::ExitedWithCode(1),
              "smoothOTProfile - Invalid smooth size");
  EXPECT_EXIT(filterHarmToneProfile(p, 0), testing::ExitedWithCode(1),
              "filterHarmToneProfile - Invalid window size");
  EXPECT_EXIT(filterOnsetToneProfile({&p, &q}, p, 1), testing::ExitedWithCode(1),
              "filterOnsetToneProfile - Invalid wind profile size");
  EXPECT_EXIT(getMonoToneProfile(p, q, p), testing::ExitedWithCode(1),
              "getMonoToneProfile - Invalid profile size");
  EXPECT_EXIT(getOTProfileFromToneProfile(keys(158), Profile(88), ot), testing::ExitedWithCode(1),
              "getOTProfileFromToneProfile - Invalid tone profile size");
}

// ---- Overtone maps -------------------------------------------------------------

TEST(ToneProfile, OTMapFromAFinerScaleOntoKeys) {
  COTProfileFormat halves;
  halves.initExtToneScala(21, 108, 158, 2, 440.0);
  COTMap map;
  buildOTMap(halves, keys(158), map);
  // Two steps per semitone over 138 pitches give 276 lists, one for each index of the finer
  // extended scale.
  ASSERT_EQ(map.size(), 276u);
  // Flattens the list of one index into (k, a, b): overtone number from 0, fundamental on the
  // finer scale and fundamental on the key scale.
  auto entries = [&](int p) {
    std::vector<std::vector<int>> out;
    for (const COTMapEntry& e : map[p]) out.push_back({e.k, e.a, e.b});
    return out;
  };
  using E = std::vector<std::vector<int>>;
  EXPECT_EQ(entries(0), (E{{0, 0, 0}}));
  // Pitch 33.25: its own fundamental and the octave of index 1 (key 0).
  EXPECT_EQ(entries(25), (E{{0, 25, 12}, {1, 1, 0}}));
  // Beyond the tone scale only overtones of lower fundamentals.
  EXPECT_EQ(entries(176).front(), (std::vector<int>{1, 152, 76}));
  // Overtone 16 is 96 half steps up, so 270 belongs to fundamental 174, which is key 87. For index
  // 275 the fundamental would be 179, beyond the last one, 175, so its list is empty.
  EXPECT_EQ(entries(270), (E{{15, 174, 87}}));
  EXPECT_TRUE(entries(275).empty());
  for (const auto& list : map)
    for (size_t j = 1; j < list.size(); ++j) EXPECT_LT(list[j - 1].k, list[j].k);
}

// One sounding tone with four candidate fundamentals whose weights add up to 0.9. The weight of a
// candidate is plaus[fundamental][overtone], and both scales are the same here, so the indices a
// and b of a map entry agree.
class OTMapping : public testing::Test {
 protected:
  void SetUp() override {
    buildOTMap(f, f, map);
    tone.assign(138, 0.0);
    tone[24] = 1.0;  // pitch 45: fundamental 24, or overtone 2 of 12, 3 of 5, 4 of 0
    plaus.assign(88, COTStructure());
    for (auto& s : plaus) s.clear();
    plaus[24][0] = 0.1;
    plaus[12][1] = 0.3;
    plaus[5][2] = 0.3;
    plaus[0][3] = 0.2;
  }
  OTProfile mapped(int strategy, const COTFundBoost* boost = nullptr) {
    // Starts with the wrong size, since the function has to size its output itself.
    OTProfile out(3);
    getOTProfileFromToneProfileMapOT(f, f, map, tone, strategy, plaus, out, boost);
    return out;
  }
  COTProfileFormat f = keys(158);
  COTMap map;
  Profile tone;
  OTProfile plaus;
};

TEST_F(OTMapping, WinnerTakesAll) {
  // The first of two equal weights wins.
  expectOTProfile(mapped(0), 88, {{12, 1, 1.0}});
  // With all weights 0 there is no winner, and the level is assigned nowhere.
  for (auto& s : plaus) s.clear();
  expectOTProfile(mapped(0), 88, {});
}

TEST_F(OTMapping, ShareAndFundamentalBoost) {
  const double s = 0.9;
  // Strategy 1 splits the level in proportion to the weights, for example 0.3 / 0.9 for the
  // octave.
  expectOTProfile(mapped(1), 88, {{24, 0, 0.1 / s}, {12, 1, 0.3 / s}, {5, 2, 0.3 / s}, {0, 3, 0.2 / s}});

  struct Case {
    const char* what;
    COTFundBoost boost;
    double fundamental;
  };
  // The strongest other weight is 0.3: factor 2 leaves 1.0 - 0.6 to boost.
  const Case cases[] = {
      {"inside the ramp", {2.0, 20, 30}, 0.4 * 0.4},
      {"at the low end", {2.0, 24, 30}, 0.1 / s},
      {"at the high end", {2.0, 10, 24}, 0.4},
      {"weaker than the share", {2.0, 0, 100}, 0.1 / s},
      {"others too strong", {5.0, 20, 30}, 0.1 / s},
  };
  for (const Case& c : cases) {
    const OTProfile out = mapped(1, &c.boost);
    EXPECT_NEAR(out[24][0], c.fundamental, 1e-12) << c.what;
    // The boost raises the fundamental only; the octave keeps its share, so the parts can add up
    // to more than the level.
    EXPECT_NEAR(out[12][1], 0.3 / s, 1e-12) << c.what;
  }

  // Weights too small to share: only the boost assigns.
  for (auto& st : plaus) st.fill(0.00002);
  expectOTProfile(mapped(1), 88, {});
  const COTFundBoost full{1.0, 0, 10};
  expectOTProfile(mapped(1, &full), 88, {{24, 0, 1.0 - 0.00002}});
}

// The vector form runs four indices side by side; on an irregular map (any
// entry order, targets written twice, long lists, tiny sums, the boost) it
// must give the plain form's bits.
TEST(OTMappingPaths, VectorAndPlainFormsAgreeBitForBit) {
  if (!CFFT::usesWideVectors()) GTEST_SKIP() << "no wide vectors on this processor";
  // A fixed seed makes every run use the same map, levels and weights.
  seedRandom(11);
  COTProfileFormat f = keys(158);
  // The minimum keeps the result inside 0 to n - 1 even if random01 returns 1 or a product rounds
  // up to n.
  auto index = [](int n) { return std::min(n - 1, static_cast<int>(random01() * n)); };
  std::vector<std::vector<COTMapEntry>> lists(static_cast<size_t>(f.numExtPitches));
  for (int p = 0; p < f.numExtPitches; ++p) {
    const int count = p % 7 == 0 ? 0 : index(p % 11 == 0 ? 30 : 16);
    // A true fundamental entry, with k = 0 and the tone's own index, so that the boost has
    // something to act on among the random entries.
    if (p < f.numPitches && p % 3 == 0) lists[p].push_back({0, p, index(f.numPitches)});
    for (int j = 0; j < count; ++j)
      lists[p].push_back({index(16), index(f.numPitches), index(f.numPitches)});
  }
  const COTMap map(std::move(lists));
  Profile tone(static_cast<size_t>(f.numExtPitches));
  for (double& v : tone) v = random01() < 0.3 ? 0.0 : random01();
  OTProfile plaus(static_cast<size_t>(f.numPitches));
  // Weights stay below 0.001 and many are 0, so that small and empty sums occur as well as
  // ordinary ones.
  for (COTStructure& st : plaus)
    for (int k = 0; k < 16; ++k) st[k] = random01() < 0.4 ? 0.0 : random01() * 0.001;
  const COTFundBoost boost{2.0, 30, 70};
  // The cast gives both list elements the same pointer type, which the braced list needs. The
  // first round runs without the boost and the second with it.
  for (const COTFundBoost* b : {static_cast<const COTFundBoost*>(nullptr), &boost}) {
    OTProfile wide, plain;
    getOTProfileFromToneProfileMapOT(f, f, map, tone, 1, plaus, wide, b);
    CFFT::allowWideVectors(false);
    getOTProfileFromToneProfileMapOT(f, f, map, tone, 1, plaus, plain, b);
    // The switch is turned on again before any assertion can leave the test, because the next
    // round needs the vector form.
    CFFT::allowWideVectors(true);
    ASSERT_EQ(wide.size(), plain.size());
    int written = 0;
    for (size_t i = 0; i < wide.size(); ++i)
      for (int k = 0; k < 16; ++k) {
        // Comparing bytes is stricter than ==, which would treat 0.0 and -0.0 as equal.
        ASSERT_EQ(std::memcmp(&wide[i][k], &plain[i][k], sizeof(double)), 0) << i << " " << k;
        written += wide[i][k] != 0.0;
      }
    // Guards against two empty results agreeing.
    EXPECT_GT(written, 100);
  }
}

TEST_F(OTMapping, Checks) {
  OTProfile out;
  // One list fewer than the extended scale has indices.
  COTMap shortMap(std::vector<std::vector<COTMapEntry>>(map.begin(), map.end() - 1));
  EXPECT_EXIT(getOTProfileFromToneProfileMapOT(f, f, shortMap, tone, 1, plaus, out, nullptr),
              testing::ExitedWithCode(1), "getOTProfileFromToneProfileMapOT - Invalid ot map size");
  EXPECT_EXIT(getOTProfileFromToneProfileMapOT(f, f, map, Profile(88), 1, plaus, out, nullptr),
              testing::ExitedWithCode(1), "getOTProfileFromToneProfileMapOT - Invalid tone profile size");
  EXPECT_EXIT(getOTProfileFromToneProfileMapOT(f, f, map, tone, 1, OTProfile(87), out, nullptr),
              testing::ExitedWithCode(1),
              "getOTProfileFromToneProfileMapOT - Invalid size of tone-plausibility-vector");
  EXPECT_EXIT(getOTProfileFromToneProfileMapOT(f, f, map, tone, 2, plaus, out, nullptr),
              testing::ExitedWithCode(1), "getOTProfileFromToneProfileMapOT - Invalid map strategy");
  // A map made for a larger second scale would reach past the plausibility.
  COTProfileFormat wide;
  // This scale starts at pitch 9, twelve keys lower, and has 100 fundamentals. Index 80 of f is
  // pitch 101, which is index 92 there, beyond the 88 plausibility entries.
  wide.initExtToneScala(9, 108, 158, 1, 440.0);
  COTMap wideMap;
  buildOTMap(f, wide, wideMap);
  tone[80] = 1.0;
  EXPECT_EXIT(getOTProfileFromToneProfileMapOT(f, f, wideMap, tone, 1, plaus, out, nullptr),
              testing::ExitedWithCode(1), "getOTProfileFromToneProfileMapOT - Invalid ot map entry");
}

}  // namespace
