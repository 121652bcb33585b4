#pragma once
#include <string>
#include <vector>

// Pitches are MIDI note numbers (69 = A4 at the standard pitch, 60 = C4);
// the standard pitch is a frequency in Hz given by the caller. Stateless,
// callable from any thread.

// ---- Wave shapes: period 2 pi, values in -1..1 -----------------------------

using WaveShapeFunc = double (*)(double phase);

double waveSine(double x);
// +1 for a phase in [0, pi] (mod 2 pi), -1 in (pi, 2 pi).
double waveSquare(double x);
// Rises from 0 at 0 to just below +1 before pi, jumps to -1 at pi.
double waveSaw(double x);
// Falls from +1 at 0 through 0 at pi to just above -1 before 2 pi.
double waveSawFalling(double x);

// The shapes by their stored number 0..3; nullptr for another number.
WaveShapeFunc waveShapeByNumber(int shape);

// Sine partial stepped by recursion: outputs
// amplitude * sin(2 pi f k T - phase) for k = 0, 1, 2, ... without calling sin.
class CSineOscillator {
 public:
  // False (and unusable) when the period is not above 0 or the frequency is
  // not inside (0.0005, 0.4995) times the rate.
  bool init(double frequency, double amplitude, double phase, double samplePeriod);
  bool isUsable() const { return m_state >= 0; }
  // The next output; only while usable.
  double next() {
    if (m_state == 0) {
      m_state = 1;
      return m_first;
    }
    if (m_state == 1) {
      m_state = 2;
      return m_second;
    }
    const double out = m_coefficient * m_second - m_first;
    m_first = m_second;
    m_second = out;
    ++m_state;
    return out;
  }

  // -1 not usable, 0, 1, then counting up from 2.
  int m_state = -1;
  double m_coefficient = 0.0;
  double m_first = 0.0;
  double m_second = 0.0;
};

// ---- Pitch and frequency ---------------------------------------------------

double pitchToFrq(double standardPitch, double pitch);
double frqToPitch(double standardPitch, double frequency);
double semitonesToFrqFactor(double semitones);
double frqFactorToSemitones(double ratio);

// 0..11, 0 = C; -1 gives 11.
int pitchClass(int pitch);
// 60 gives 4, 0 gives -1, -1 gives -2.
int pitchOctave(int pitch);
bool isBlackKey(int pitch);

// The standard pitches the property dialogs accept, in Hz; files are held to
// them too, since every tuning shift is computed from the pitch.
constexpr double kMinStdPitchFrq = 1.0;
constexpr double kMaxStdPitchFrq = 100000.0;
inline bool isValidStdPitchFrq(double f) { return f >= kMinStdPitchFrq && f <= kMaxStdPitchFrq; }

// ---- Texts (UTF-8, locale-independent numbers) ----------------------------

// German name of the pitch class, without octave: "c", "cis/des", ... "h".
std::string getNoteName(int pitch);
// "60 + 0.25" for 60.25, "61 - 0.25" for 60.75.
std::string formatPitchCents(double pitch);
// The distance from 440 Hz: "440 Hz + 0.00 Halbtöne".
std::string formatStdPitchFrq(double frequency);
// One letter of "CDEFGAB" (English) or "CDEFGAH"; step 0..6.
std::string getNoteLetter(bool english, int step);
// "bb" for -2, "#" for 1, "" for 0.
std::string getAccidentalText(int alteration);
// Letter and accidentals: step 6, -1 gives "Hb" or "Bb".
std::string formatNoteName(bool english, int step, int alteration);

// Pitch class of a letter name with # or b accidentals ("C#", "Db", "B" = H,
// "Bb"), case-insensitive; -1 when not recognised.
int noteNameToPitchClass(const std::string& name);

// Lays the pitch classes of pitches out upwards from the base pitch, keeping
// their order: the first becomes the lowest pitch of its class at or above
// the base, each further one the next of its class above its predecessor
// (the same pitch for the same class).
void arrangePitchesAbove(int basePitch, std::vector<int>& pitches);
