#pragma once
#include <cstdint>
#include <string>
#include <vector>

class CArchive;

// Records of the dialogs that edit the wave lines (pitch and amplitude
// contours) of marked tones. All archive as version 1 and their fields;
// loading reads into a copy, brings the fields into the dialog's ranges and
// takes it over only when the archive was read whole.
//
// Left/right pairs: without the interpolation flag only [0] is used and
// archived; with it [0] holds at the left edge of the tone and [1] at the
// right. A new record's right entries equal its left ones.

struct CToneWaveDuplicateDlgConf {
  int32_t m_nSourceProfile = 0;  // 0..5
  void serialize(CArchive& ar);
  bool operator==(const CToneWaveDuplicateDlgConf&) const = default;
};

struct CToneWaveFromSpecDlgConf {
  int32_t m_bOTStructure = 1;
  int32_t m_bAmplitude = 1;
  void serialize(CArchive& ar);
  bool operator==(const CToneWaveFromSpecDlgConf&) const = default;
};

// Amplitude scaling; the pitch shift shares the layout and the archive.
struct CToneWaveAmplScaleDlgConf {
  CToneWaveAmplScaleDlgConf() : CToneWaveAmplScaleDlgConf(false) {}
  int32_t m_bInterp = 0;
  int32_t m_nMode = 0;  // 0 relative, 1 absolute
  double m_dRelative[2];
  double m_dAbsolute[2];
  void serialize(CArchive& ar);
  bool operator==(const CToneWaveAmplScaleDlgConf&) const = default;

 protected:
  explicit CToneWaveAmplScaleDlgConf(bool pitch);

 private:
  int32_t m_bPitch;  // the kind, not stored: ranges differ
};
struct CToneWavePitchShiftDlgConf : CToneWaveAmplScaleDlgConf {
  CToneWavePitchShiftDlgConf() : CToneWaveAmplScaleDlgConf(true) {}
};

struct CToneWaveSmoothDlgConf {
  int32_t m_nWindow = 1;     // 0 rectangle, 1 Gauss
  double m_dHalfSize = 0.1;  // seconds, 0..1000
  void serialize(CArchive& ar);
  bool operator==(const CToneWaveSmoothDlgConf&) const = default;
};

struct CToneWaveFluctDlgConf {
  int32_t m_bInterp = 0;
  double m_dFactor[2] = {1.0, 1.0};  // 0..100000
  void serialize(CArchive& ar);
  bool operator==(const CToneWaveFluctDlgConf&) const = default;
};

class CToneWaveVibratoDlgConf {
 public:
  int32_t m_bInterp = 0;
  double m_dAmplitude[2];      // 0..1000
  double m_dFrequency = 5.0;   // Hz, 0.001..1000
  double m_dPhase = 0.0;       // degrees
  int32_t m_nForm = 0;         // sine, square, rising and falling ramp
  int32_t m_nSmoothing = 0;    // percent, 0..100

  void serialize(CArchive& ar);
  bool operator==(const CToneWaveVibratoDlgConf&) const = default;

  static int getFormCount() { return 4; }
  // The German form name; "" for another index.
  static std::string getFormName(int form);

  // n curve values for the times i dt (i = 0..n-1), smoothed by a Gauss
  // window whose half size at 100 % is a quarter period. n < 1 or dt not
  // positive gives an empty curve.
  void getCurveValues(int n, double dt, std::vector<double>& out) const;

 protected:
  explicit CToneWaveVibratoDlgConf(double amplitude)
      : m_dAmplitude{amplitude, amplitude}, m_dDefAmplitude(amplitude) {}

 private:
  double m_dDefAmplitude;  // the kind's default, not stored
};
// Amplitude in percent.
struct CToneWaveAmplVibratoDlgConf : CToneWaveVibratoDlgConf {
  CToneWaveAmplVibratoDlgConf() : CToneWaveVibratoDlgConf(10.0) {}
};
// Amplitude in semitones.
struct CToneWavePitchVibratoDlgConf : CToneWaveVibratoDlgConf {
  CToneWavePitchVibratoDlgConf() : CToneWaveVibratoDlgConf(0.2) {}
};

class CToneWavePitchTrillDlgConf {
 public:
  std::string m_strStart;
  std::string m_strMiddle = "0, 2, 0, -2";
  std::string m_strEnd = "0, 0, 0, 0";
  int32_t m_nRepeats = 1;      // passes of the middle part, 0..1000000
  int32_t m_nSmoothing = 0;    // percent
  int32_t m_nSpeedMode = 1;    // 0 fixed segment rate, 1 fit to the wave line
  double m_dFrequency = 10.0;  // segments per second in mode 0

  // Result codes of parseSequence.
  enum { parseOk = 0, parseBadCount = 1, parseBadStart = 2, parseBadMiddle = 3,
         parseBadEnd = 4, parseEmpty = 5 };

  // Parses the three texts. The sequence is start, the middle part repeated
  // m_nRepeats times, end; it is kept as its three parts, never spelt out
  // (a million passes are allowed).
  int parseSequence();
  // The length of the parsed sequence and its value k (0 <= k < length).
  int64_t getSequenceLength() const;
  double getSequenceValue(int64_t k) const;

  // n pitch shifts in semitones for the times i dt; the texts must parse
  // (fatal otherwise). When given, maxShift receives the largest absolute
  // shift and segmentLength the length of one segment in seconds.
  void getCurveValues(int n, double dt, std::vector<double>& out, double* maxShift,
                      double* segmentLength);

  void serialize(CArchive& ar);
  bool operator==(const CToneWavePitchTrillDlgConf& o) const;

 private:
  std::vector<double> m_vStart, m_vMiddle, m_vEnd;
};

struct CToneWaveTuneDlgConf {
  double m_dThreshold = 0.0;  // semitones, 0..1
  void serialize(CArchive& ar);
  bool operator==(const CToneWaveTuneDlgConf&) const = default;
};
