/*
 * Converts between pitches, frequencies and note names, and supplies wave shapes and the start
 * values of a sine oscillator. Pitches count semitones, with 69 at the reference frequency and 60
 * as the C of octave 4. The functions share no changing state; the oscillator's init writes only
 * its own object.
 */
#include "audio/PitchMath.h"

#include <cmath>
#include <numbers>

#include <fmt/format.h>

#include "framework/NumericHelpers.h"

namespace {
constexpr double twoPi = 2.0 * std::numbers::pi;
}

double waveSine(double x) { return std::sin(x); }

double waveSquare(double x) { return fmodPositive(x, twoPi) <= std::numbers::pi ? 1.0 : -1.0; }

// Starts at 0, rises towards 1 at pi, jumps to -1 there and is back at 0 at 2 pi.
double waveSaw(double x) { return fmodPositive(x / std::numbers::pi - 1.0, 2.0) - 1.0; }

double waveSawFalling(double x) { return 1.0 - fmodPositive(x / std::numbers::pi, 2.0); }

WaveShapeFunc waveShapeByNumber(int shape) {
  switch (shape) {
    case 0: return waveSine;
    case 1: return waveSquare;
    case 2: return waveSaw;
    case 3: return waveSawFalling;
    default: return nullptr;
  }
}

bool CSineOscillator::init(double frequency, double amplitude, double phase,
                           double samplePeriod) {
  // Stays -1 unless all checks pass. They are written as negated comparisons so that NaN fails as
  // well.
  m_state = -1;
  if (!(samplePeriod > 0.0)) return false;
  const double rate = 1.0 / samplePeriod;
  // At 44100 Hz this admits frequencies above 22.05 Hz and below about 22028 Hz.
  if (!(frequency > 0.0005 * rate) || frequency >= 0.4995 * rate) return false;
  const double w = twoPi * frequency * samplePeriod;
  // Each sample of a sine is 2 cos(w) times the one before it minus the one before that, so this
  // factor and two samples fix the whole wave. phase counts as a lag.
  m_coefficient = 2.0 * std::cos(w);
  m_first = amplitude * std::sin(-phase);
  m_second = amplitude * std::sin(w - phase);
  m_state = 0;
  return true;
}

double pitchToFrq(double standardPitch, double pitch) {
  return standardPitch * std::pow(2.0, (pitch - 69.0) / 12.0);
}

namespace {
// logBase(2, x) divides by log(2) after taking it anew; the same value, once.
const double kLogTwo = std::log(2.0);
}  // namespace

// Inverse of pitchToFrq: 880 Hz at a standard of 440 Hz gives 81. Both arguments must be positive.
double frqToPitch(double standardPitch, double frequency) {
  return 12.0 * (std::log(frequency / standardPitch) / kLogTwo) + 69.0;
}

double semitonesToFrqFactor(double semitones) { return std::pow(2.0, semitones / 12.0); }

double frqFactorToSemitones(double ratio) { return 12.0 * (std::log(ratio) / kLogTwo); }

int pitchClass(int pitch) { return modPositive(pitch, 12); }

int pitchOctave(int pitch) { return floorDiv(pitch, 12) - 1; }

bool isBlackKey(int pitch) {
  switch (pitchClass(pitch)) {
    case 1: case 3: case 6: case 8: case 10: return true;
    default: return false;
  }
}

std::string getNoteName(int pitch) {
  static const char* const names[12] = {"c",      "cis/des", "d",      "dis/es",
                                        "e",      "f",       "fis/ges", "g",
                                        "gis/as", "a",       "ais/b",   "h"};
  return names[pitchClass(pitch)];
}

std::string formatPitchCents(double pitch) {
  // Rounds to the nearest semitone, so the rest may be negative: 60.75 becomes "61 - 0.25".
  const int n = roundToInt(pitch);
  const double d = pitch - n;
  if (d >= 0.0) return fmt::format("{} + {:.2f}", n, d);
  return fmt::format("{} - {:.2f}", n, -d);
}

std::string formatStdPitchFrq(double frequency) {
  const double s = frqFactorToSemitones(frequency / 440.0);
  if (frequency >= 440.0) return fmt::format("440 Hz + {:.2f} Halbtöne", s);
  return fmt::format("440 Hz - {:.2f} Halbtöne", std::fabs(s));
}

// step runs from 0 for C to 6 and is not checked. The two spellings differ only in the last
// letter.
std::string getNoteLetter(bool english, int step) {
  return std::string(1, (english ? "CDEFGAB" : "CDEFGAH")[step]);
}

std::string getAccidentalText(int alteration) {
  if (alteration < 0) return std::string(-alteration, 'b');
  return std::string(alteration, '#');
}

std::string formatNoteName(bool english, int step, int alteration) {
  return getNoteLetter(english, step) + getAccidentalText(alteration);
}

int noteNameToPitchClass(const std::string& name) {
  // Uppercase makes the flat sign and the letter B alike, so "bb" is found as "BB" and gives 10,
  // while a single "b" gives 11.
  std::string upper = name;
  for (char& c : upper)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  static const struct {
    int pitchClass;
    const char* spellings[3];
  } table[] = {
      {0, {"C", "H#", "B#"}}, {1, {"C#", "DB"}},  {2, {"D"}},         {3, {"D#", "EB"}},
      {4, {"E", "FB"}},       {5, {"F", "E#"}},   {6, {"F#", "GB"}},  {7, {"G"}},
      {8, {"G#", "AB"}},      {9, {"A"}},         {10, {"A#", "HB", "BB"}},
      {11, {"H", "CB", "B"}},
  };
  for (const auto& entry : table)
    for (const char* spelling : entry.spellings)
      if (spelling && upper == spelling) return entry.pitchClass;
  return -1;
}

// Keeps the order of the pitch classes and discards the given octaves. Base 60 with 7, 0, 4 gives
// 67, 72, 76.
void arrangePitchesAbove(int basePitch, std::vector<int>& pitches) {
  if (pitches.empty()) return;
  std::vector<int> classes(pitches.size());
  for (size_t i = 0; i < pitches.size(); ++i) classes[i] = pitchClass(pitches[i]);
  int octave = pitchOctave(basePitch);
  pitches[0] = classes[0] + 12 * (octave + 1);
  // The base's octave can put the first pitch too low: base 65 and class 0 give 60, which is
  // raised to 72.
  if (pitches[0] < basePitch) {
    ++octave;
    pitches[0] += 12;
  }
  int offset = 12 * (octave + 1);
  for (size_t i = 1; i < pitches.size(); ++i) {
    // A falling class starts the next octave; an equal class repeats the same pitch.
    if (classes[i] < classes[i - 1]) offset += 12;
    pitches[i] = offset + classes[i];
  }
}
