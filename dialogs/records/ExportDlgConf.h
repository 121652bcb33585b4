#pragma once
#include <cstdint>
#include <string>
#include <vector>

class CArchive;

// Records of the export dialogs, the volume, time-stretching and
// pitch-shifting dialogs and the marker and instrument-tone dialogs, kept in
// the spectrum settings. Each archives its version first; loading reads
// into a default record, brings the fields into the dialog's ranges and
// takes it over only when the archive was read whole (else
// CArchiveException, nothing changed). A larger version reads as the current.

struct CMidiExportDlgConf {
  // Ticks per quarter note selectable by m_nResolutionIndex; not stored.
  std::vector<int32_t> m_vResolutions{48, 72, 96, 120, 144, 168, 192, 240,
                                      288, 336, 384, 480, 576, 672, 768};
  int32_t m_nFileFormat = 1;       // SMF 0 or 1
  int32_t m_nResolutionIndex = 2;  // 96 ticks
  int32_t m_nTuning = 0;
  int32_t m_nVoices = 0;           // all, visible, default voice only
  int32_t m_nBarInfo = 1;
  int32_t m_nTempo = 120;          // 10..720
  double m_dStretch = 1.0;         // 0.01..100
  int32_t m_nTempoMode = 1;        // uniform, dynamic
  int32_t m_nUniformTempo = 0;     // 0 = from the bar lines, else 10..720
  double m_dDynStretch = 1.0;
  int32_t m_nQuantize = 0;

  // Version 2; version 1 has an extra int after the resolution index.
  void serialize(CArchive& ar);
  bool operator==(const CMidiExportDlgConf&) const = default;
};

struct CChordSymbolExportDlgConf {
  // The score voice of the second voice (the accompaniment) of the default
  // tone-cognition parameters.
  static int32_t defaultAnchorVoiceId();

  int32_t m_nAnchorVoiceId = defaultAnchorVoiceId();
  int32_t m_nFontSize = 10;     // points, 6..30
  int32_t m_nSuffixSize = 70;   // percent, 30..100
  double m_dVertPos = 4.5;      // staff-line spaces above the middle line
  int32_t m_nExtraDist = 4;     // 0..100
  int32_t m_bSansSerif = 0;
  int32_t m_bSkipRepeated = 1;
  int32_t m_bTransposable = 1;

  // Version 2; version 1 ends before m_bTransposable.
  void serialize(CArchive& ar);
  // Makes the anchor one of ids: kept when contained, else the default
  // anchor when contained, else the first id (an empty list keeps it).
  void validateId(const std::vector<int32_t>& ids);
  bool operator==(const CChordSymbolExportDlgConf&) const = default;
};

struct CNoteExportDlgConf {
  int32_t m_nFormat = 0;  // QntXML, MusicXML
  int32_t m_nVoices = 0;
  int32_t m_bChordSymbols = 1;
  CChordSymbolExportDlgConf m_chordSymbols;
  int32_t m_nSystemBreak = 0;
  int32_t m_nBarsPerSystem = 4;  // 1..100
  int32_t m_bMarginAdjust = 0;
  int32_t m_nTempoMode = 0;
  int32_t m_nTempo = 0;          // 0 = from the bar lines, else 10..720

  // Version 2; version 1 has neither the chord flag nor the chord record.
  void serialize(CArchive& ar);
  bool operator==(const CNoteExportDlgConf&) const = default;
};

// One-double records (version 1, the double).
struct CVolumeDlgConf {
  double m_dFactor = 1.0;  // 0..1e6
  void serialize(CArchive& ar);
  bool operator==(const CVolumeDlgConf&) const = default;
};
struct CTimeStretchDlgConf {
  double m_dFactor = 1.0;  // 0.001..1000
  void serialize(CArchive& ar);
  bool operator==(const CTimeStretchDlgConf&) const = default;
};
struct CPitchShiftDlgConf {
  double m_dSemitones = 0.0;
  void serialize(CArchive& ar);
  bool operator==(const CPitchShiftDlgConf&) const = default;
};

struct CMarkerSetAllDlgConf {
  int32_t m_nFirstTone = 21;  // 21..108
  double m_dFirstTime = 0.5;  // 0..1e9 s
  int32_t m_nCount = 88;      // 1..88
  double m_dSpacing = 1.0;    // 0.001..1e9 s
  void serialize(CArchive& ar);
  bool operator==(const CMarkerSetAllDlgConf&) const = default;
};

struct CInstrToneDefDlgConf {
  std::string m_strInstrument;
  void serialize(CArchive& ar);
  bool operator==(const CInstrToneDefDlgConf&) const = default;
};
