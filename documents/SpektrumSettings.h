#pragma once
#include "dialogs/records/BarLineDlgConf.h"
#include "dialogs/records/ExportDlgConf.h"
#include "dialogs/records/FilterDlgConf.h"
#include "dialogs/records/ToneCognDlgConf.h"
#include "dialogs/records/ToneWaveDlgConf.h"
#include "documents/ContentCache.h"

#include <cstdint>

class CArchive;

// What "Erzeugen Spektrum" remembers: channel format, sample quality and
// the cut-off of a custom quality.
class CSpecCreateSettings {
 public:
  int32_t m_nChannelFormat = 1;  // 0 "Mono", 1 "Stereo", 2 "Stereo mit Kanalauftrennung"
  int32_t m_nSampleQuality = 0;  // 0 "gut", 1 "optimal", 2 "benutzerdefiniert"
  double m_dCutOffHz = 10000.0;  // 10..100000, with quality 2

  CSpecCreateSettings();
  // "Stereo", quality "gut"; the cut-off stays.
  void setWaveEditPreset();
  // "Mono", quality "gut"; the cut-off stays.
  void setRecognitionPreset();
  // Version 1 (not checked on loading). Loaded values outside the dialog's
  // choices and range take their defaults.
  void serialize(CArchive& ar);
  friend bool operator==(const CSpecCreateSettings&, const CSpecCreateSettings&) = default;
};

// "Kanalauftrennung: Abschließender Schritt".
class CChannelSepFinalDlgConf {
 public:
  // The preview plays 0 the original, 1 the rest (new left), 2 the centre.
  int32_t m_nPlay = 2;
  // Suppression -30..0 dB, centre volume -30..+30 dB.
  CDoubleRange m_range;

  // Version 1, m_nPlay, the range's own archive.
  void serialize(CArchive& ar);
  friend bool operator==(const CChannelSepFinalDlgConf&, const CChannelSepFinalDlgConf&) = default;
};

// The last values of the spectrum view's tool dialogs, kept between uses and
// runs: 41 records in a fixed order.
class CSpektrumSettings {
 public:
  static constexpr int32_t kRecordCount = 41;

  CVolumeDlgConf m_volume;                                  // 0
  CTimeStretchDlgConf m_timeStretch;                        // 1
  CPitchShiftDlgConf m_pitchShift;                          // 2
  CSpektrumChannelFormatDlgConf m_toStereo{3};              // 3
  CSpektrumChannelFormatDlgConf m_toMono{4};                // 4
  CFilterThresholdDlgConf m_filterThreshold;                // 5
  CFilterForeBackgroundDlgConf m_filterForeBackground;      // 6
  CFilterPitchSmoothDlgConf m_filterPitchSmooth;            // 7
  CFilterHarmNoiseDlgConf m_filterHarmNoise;                // 8
  CFilterHarmNoisePeakDlgConf m_filterHarmNoisePeak;        // 9
  CFilterMaskDlgConf m_filterMask;                          // 10
  CVoiceMarkDlgConf m_voiceMark;                            // 11
  CMidiNoteVolumeDlgConf m_midiNoteVolume;                  // 12
  CMidiNotePitchDlgConf m_midiNotePitch;                    // 13
  CToneWaveDuplicateDlgConf m_toneWaveDuplicate;            // 14
  CToneWaveAmplScaleDlgConf m_toneWaveAmplScale;            // 15
  CToneWavePitchShiftDlgConf m_toneWavePitchShift;          // 16
  CMarkerSetAllDlgConf m_markerSetAll;                      // 17
  CInstrToneDefDlgConf m_instrToneDef;                      // 18
  CBoxDuplicateDlgConf m_boxDuplicate;                      // 19
  CBoxesDuplicateDlgConf m_boxesDuplicate;                  // 20
  CFilterResolutionDlgConf m_filterResolution;              // 21
  CToneWaveSmoothDlgConf m_toneWaveAmplSmooth;              // 22
  CToneWaveSmoothDlgConf m_toneWavePitchSmooth;             // 23
  CToneWaveFluctDlgConf m_toneWaveAmplFluct;                // 24
  CToneWaveFluctDlgConf m_toneWavePitchFluct;               // 25
  CToneWaveAmplVibratoDlgConf m_toneWaveAmplVibrato;        // 26
  CToneWavePitchVibratoDlgConf m_toneWavePitchVibrato;      // 27
  CToneWavePitchTrillDlgConf m_toneWavePitchTrill;          // 28
  CToneWaveFromSpecDlgConf m_toneWaveAmplFromSpec;          // 29
  CToneWaveFromSpecDlgConf m_toneWavePitchFromSpec;         // 30
  CFilterMorphDlgConf m_filterMorph;                        // 31
  CBarLineTapDlgConf m_barLineTap;                          // 32
  CToneWaveTuneDlgConf m_toneWaveTune;                      // 33
  CMidiExportDlgConf m_midiExport;                          // 34
  CFilterEqualizerDlgConf m_filterEqualizer;                // 35
  CNoteExportDlgConf m_noteExport;                          // 36
  CSpecCreateSettings m_specCreate;                         // 37
  CBarLineInsertDlgConf m_barLineInsert;                    // 38
  CChannelSepFinalDlgConf m_channelSepFinal;                // 39
  CToneCognDlgConf m_toneCognDlg;                           // 40

  // Count, then the records in index order. Loading starts from the
  // defaults, reads the first min(count, 41) records and keeps the rest at
  // their defaults; it takes effect only when every record was read.
  void serialize(CArchive& ar);
};
