#pragma once
#include <cstdint>
#include <vector>

class CArchive;

// Records of the bar-line tapping and inserting, voice-marking and MIDI-note
// dialogs, kept in the spectrum settings. Loading reads into a default
// record, brings the fields into the dialog's ranges and takes it over only
// when the archive was read whole (else CArchiveException, nothing changed).

struct CBarLineTapDlgConf {
  int32_t m_bCalibrated = 0;
  int32_t m_nLatency = 40;       // ms, -3000..3000
  int32_t m_nClickVolume = 30;   // 0..100
  int32_t m_nClickTempo = 80;    // beats per minute, 10..1000
  int32_t m_nTapsPerBar = 0;     // 0 = the time signature's numerator, else 1..12
  double m_dTempoFactor = 1.0;   // within the tempo slider's range
  int32_t m_nBeatLineMode = 0;   // 0 bar lines only, 1 also beat lines

  // Version 4. Older: 1 lacks the calibrated flag, taps per bar and the
  // beat-line mode; 2 adds taps per bar; 3 adds the beat-line mode.
  void serialize(CArchive& ar);
  bool operator==(const CBarLineTapDlgConf&) const = default;
};

struct CBarLineInsertDlgConf {
  int32_t m_nMode = 0;  // 0 replace, 1 add
  void serialize(CArchive& ar);
  bool operator==(const CBarLineInsertDlgConf&) const = default;
};

struct CVoiceMarkDlgConf {
  static constexpr int voiceCount = 14;
  std::vector<int32_t> m_vVoices = std::vector<int32_t>(voiceCount, 0);
  int32_t m_bPitchFilter = 0;
  int32_t m_nLowestPitch = 21;    // 21..108
  int32_t m_nHighestPitch = 108;  // 21..108, not below the lowest

  // Version 2: count, flags, pitch filter, lowest, highest. The flags are
  // brought to exactly 14; version 1 has no pitch fields.
  void serialize(CArchive& ar);
  bool operator==(const CVoiceMarkDlgConf&) const = default;
};

struct CMidiNoteVolumeDlgConf {
  int32_t m_nMode = 0;     // 0 scale, 1 add
  double m_dFactor = 1.0;  // 0..1000
  int32_t m_nOffset = 0;
  void serialize(CArchive& ar);
  bool operator==(const CMidiNoteVolumeDlgConf&) const = default;
};

struct CMidiNotePitchDlgConf {
  int32_t m_nShift = 0;  // semitones
  void serialize(CArchive& ar);
  bool operator==(const CMidiNotePitchDlgConf&) const = default;
};
