/*
 * Checks the conversions between pitch numbers, frequencies and note names, together with the wave
 * shapes and the recursive use of the sine oscillator. Most tests run a table of inputs and
 * expected values through one function, with rows chosen at the edges: negative pitches, phases on
 * a jump, ties in rounding and empty input. The oscillator is the one object with state: init must
 * accept a frequency before next delivers values.
 */
#include "audio/PitchMath.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <limits>
#include <numbers>

namespace {

constexpr double pi = std::numbers::pi;

TEST(PitchMath, PitchAndFrequency) {
  EXPECT_DOUBLE_EQ(pitchToFrq(440, 69), 440.0);
  EXPECT_DOUBLE_EQ(pitchToFrq(440, 81), 880.0);
  EXPECT_DOUBLE_EQ(pitchToFrq(442, 69), 442.0);
  // Pitch 60 lies nine semitones below 69, so the factor is 2^(-9/12): 440 * 0.5946 = 261.63.
  EXPECT_NEAR(pitchToFrq(440, 60), 261.6255653005986, 1e-9);
  EXPECT_NEAR(frqToPitch(440, 261.6255653005986), 60.0, 1e-9);
  EXPECT_NEAR(frqToPitch(415.3, 415.3 * 2), 81.0, 1e-9);
  // The logarithm of 0 gives minus infinity, so a caller must deal with that before turning the
  // pitch into an integer.
  EXPECT_EQ(frqToPitch(440, 0), -std::numeric_limits<double>::infinity());
  EXPECT_DOUBLE_EQ(semitonesToFrqFactor(12), 2.0);
  EXPECT_DOUBLE_EQ(semitonesToFrqFactor(-24), 0.25);
  EXPECT_NEAR(frqFactorToSemitones(1.5), 7.01955, 1e-5);
}

struct ShapeCase {
  WaveShapeFunc shape;
  double phase;
  double value;
};

TEST(PitchMath, WaveShapes) {
  // On the jump at pi waveSquare still gives 1, while waveSaw has already dropped to -1. The
  // phases -pi/2 and 1.5 pi are one turn apart and must give the same value, so negative phases
  // wrap as well.
  const ShapeCase cases[] = {
      {waveSquare, pi, 1.0},          {waveSquare, 1.5 * pi, -1.0}, {waveSquare, -pi / 2, -1.0},
      {waveSquare, 0.0, 1.0},         {waveSquare, 2.5 * pi, 1.0},  {waveSaw, 0.0, 0.0},
      {waveSaw, pi / 2, 0.5},         {waveSaw, pi, -1.0},          {waveSaw, 1.5 * pi, -0.5},
      {waveSaw, -pi / 2, -0.5},       {waveSawFalling, 0.0, 1.0},   {waveSawFalling, pi, 0.0},
      {waveSawFalling, 1.5 * pi, -0.5}, {waveSawFalling, 2 * pi, 1.0}, {waveSine, pi / 2, 1.0},
  };
  for (const auto& c : cases) EXPECT_NEAR(c.shape(c.phase), c.value, 1e-12) << "phase " << c.phase;
  EXPECT_LT(waveSaw(pi - 1e-9), 1.0);
  EXPECT_GT(waveSaw(pi - 1e-9), 0.99);
  EXPECT_EQ(waveShapeByNumber(3), &waveSawFalling);
  // A number past the last shape gives null, which a caller has to test before calling through it.
  EXPECT_EQ(waveShapeByNumber(4), nullptr);
}

TEST(PitchMath, SineOscillatorMatchesSine) {
  CSineOscillator osc;
  const double f = 441.0, a = 0.7, phase = 0.3, period = 1.0 / 44100;
  ASSERT_TRUE(osc.init(f, a, phase, period));
  // The phase is subtracted, so the first value is 0.7 * sin(-0.3). Comparing 2000 values in a row
  // also shows that errors do not build up from step to step.
  for (int k = 0; k < 2000; ++k)
    ASSERT_NEAR(osc.next(), a * std::sin(2 * pi * f * k * period - phase), 1e-9) << k;
  EXPECT_GE(osc.m_state, 2000);
}

TEST(PitchMath, SineOscillatorRefusesFrequenciesOutsideTheBand) {
  CSineOscillator osc;
  EXPECT_FALSE(osc.init(100, 1, 0, 0.0));
  EXPECT_FALSE(osc.init(100, 1, 0, -1.0));
  EXPECT_FALSE(osc.init(5.0, 1, 0, 1.0 / 10000));     // exactly 0.0005 * rate
  EXPECT_FALSE(osc.init(4995.0, 1, 0, 1.0 / 10000));  // exactly 0.4995 * rate
  EXPECT_FALSE(osc.isUsable());
  // At a rate of 10000 the band runs from 5 to 4995 with both ends excluded, so 5.01 and 4994.9
  // are just inside.
  EXPECT_TRUE(osc.init(5.01, 1, 0, 1.0 / 10000));
  EXPECT_TRUE(osc.init(4994.9, 1, 0, 1.0 / 10000));
  EXPECT_TRUE(osc.isUsable());
}

struct PitchCase {
  int pitch;
  int pitchClass;
  int octave;
  bool black;
  const char* name;
};

TEST(PitchMath, ClassesOctavesAndNames) {
  // Negative pitches need division that rounds down: -13 is class 11 in octave -3, whereas the %
  // of C++ would give -1.
  const PitchCase cases[] = {
      {60, 0, 4, false, "c"},   {59, 11, 3, false, "h"},  {0, 0, -1, false, "c"},
      {-1, 11, -2, false, "h"}, {-13, 11, -3, false, "h"}, {61, 1, 4, true, "cis/des"},
      {70, 10, 4, true, "ais/b"}, {68, 8, 4, true, "gis/as"}, {127, 7, 9, false, "g"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(pitchClass(c.pitch), c.pitchClass) << c.pitch;
    EXPECT_EQ(pitchOctave(c.pitch), c.octave) << c.pitch;
    EXPECT_EQ(isBlackKey(c.pitch), c.black) << c.pitch;
    EXPECT_EQ(getNoteName(c.pitch), c.name) << c.pitch;
  }
}

TEST(PitchMath, NumberTexts) {
  // The user's locale must not change the decimal point.
  const char* old = std::setlocale(LC_ALL, "de_DE.UTF-8");
  EXPECT_EQ(formatPitchCents(60.25), "60 + 0.25");
  EXPECT_EQ(formatPitchCents(60.75), "61 - 0.25");
  EXPECT_EQ(formatPitchCents(60.5), "61 - 0.50");
  // The sign comes from the unrounded difference of -0.001, so it stays a minus although the
  // digits show 0.00.
  EXPECT_EQ(formatPitchCents(59.999), "60 - 0.00");
  // Halves round away from zero: 60.5 goes up to 61, and -0.5 goes down to -1, leaving +0.50.
  EXPECT_EQ(formatPitchCents(-0.5), "-1 + 0.50");
  EXPECT_EQ(formatStdPitchFrq(440), "440 Hz + 0.00 Halbtöne");
  EXPECT_EQ(formatStdPitchFrq(415.3), "440 Hz - 1.00 Halbtöne");
  EXPECT_EQ(formatStdPitchFrq(880), "440 Hz + 12.00 Halbtöne");
  // setlocale returns null if the locale is not installed; nothing was changed then. Otherwise
  // later tests in this process need the plain locale back.
  if (old) std::setlocale(LC_ALL, "C");
}

TEST(PitchMath, LetterNames) {
  EXPECT_EQ(formatNoteName(false, 6, -1), "Hb");
  EXPECT_EQ(formatNoteName(true, 6, -1), "Bb");
  EXPECT_EQ(formatNoteName(true, 0, 2), "C##");
  EXPECT_EQ(formatNoteName(false, 2, -2), "Ebb");
  EXPECT_EQ(getAccidentalText(0), "");
  EXPECT_EQ(getNoteLetter(false, 5), "A");
}

TEST(PitchMath, NoteNameToPitchClass) {
  // Only a letter with # or b is understood, so "des" and "C " give -1. A lone "b" is 11 here,
  // although getNoteName writes 10 as "ais/b". Accidentals wrap around the octave: "h#" is 0 and
  // "Cb" is 11.
  const std::pair<const char*, int> cases[] = {
      {"db", 1},  {"h", 11},  {"des", -1}, {"Cis", -1}, {"B", 11},  {"b", 11}, {"Bb", 10},
      {"HB", 10}, {"h#", 0},  {"B#", 0},   {"Cb", 11},  {"E#", 5},  {"fb", 4}, {"", -1},
      {"G", 7},   {"a#", 10}, {"C ", -1},
  };
  for (const auto& [name, pc] : cases) EXPECT_EQ(noteNameToPitchClass(name), pc) << name;
  const std::string kept = "db";
  noteNameToPitchClass(kept);
  EXPECT_EQ(kept, "db");
}

TEST(PitchMath, ArrangePitchesAbove) {
  struct Case {
    int base;
    std::vector<int> in;
    std::vector<int> out;
  };
  // Each pitch becomes the lowest one of its class that is not below its predecessor, or not below
  // base for the first. From base 61, class 0 goes to 72, then 4 to 76 and 7 to 79. The order of
  // the input is kept.
  const Case cases[] = {
      {55, {0, 4, 7}, {60, 64, 67}},
      {61, {0, 4, 7}, {72, 76, 79}},
      {50, {7, 0, 4}, {55, 60, 64}},
      {60, {48, 88, 100}, {60, 64, 64}},   // same class keeps the pitch
      {-5, {-1, 2}, {-1, 2}},
      {60, {}, {}},
  };
  for (auto c : cases) {
    arrangePitchesAbove(c.base, c.in);
    EXPECT_EQ(c.in, c.out) << "base " << c.base;
  }
}

}  // namespace
