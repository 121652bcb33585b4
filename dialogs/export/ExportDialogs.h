#pragma once
#include "dialogs/records/ExportDlgConf.h"
#include "framework/ui/BaseDialog.h"

#include <string>
#include <vector>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;
class QRadioButton;

// "Midi-Export" (175): edits a copy of the MIDI export record.
class CMidiExportDlg : public CBaseDialog {
  Q_OBJECT
 public:
  explicit CMidiExportDlg(QWidget* parent = nullptr);
  // Inputs, set before exec().
  bool m_bHasBarLines = false;
  int m_nDeterminedTempo = 120;
  CMidiExportDlgConf m_conf;

  void accept() override;

 protected:
  // The opening adjustments, once, when the dialog first shows.
  void showEvent(QShowEvent* e) override;

 private:
  bool m_opened = false;
  void adjustOnOpening();
  // The list shows the record's resolutions: at opening and after the defaults.
  void fillResolutions();
  void showValues();
  bool readValues();
  void applyEnableRules();
  QRadioButton *m_smf0, *m_smf1, *m_tuneNone, *m_tuneSpectrum, *m_voices[3], *m_without, *m_with,
      *m_uniform, *m_dynamic, *m_original, *m_quantized;
  QComboBox* m_resolution;
  QLineEdit *m_tempo, *m_stretch, *m_uniformTempo, *m_dynStretch;
  QPushButton* m_determine;
};

// "Export Akkordsymbole" (177): edits a copy of the chord-symbol record.
class CChordSymbolExportDlg : public CBaseDialog {
  Q_OBJECT
 public:
  explicit CChordSymbolExportDlg(QWidget* parent = nullptr);
  std::vector<int32_t> m_vVoiceIds;
  std::vector<std::string> m_vVoiceNames;
  CChordSymbolExportDlgConf m_conf;

  void accept() override;

 protected:
  // The opening adjustments, once, when the dialog first shows.
  void showEvent(QShowEvent* e) override;

 private:
  bool m_opened = false;
  void showValues();
  QComboBox* m_anchor;
  QLineEdit *m_vertPos, *m_extraDist, *m_size, *m_suffix;
  QCheckBox *m_sansSerif, *m_skip, *m_transposable;
};

// "Notenexport" (176): edits a copy of the score export record.
class CNoteExportDlg : public CBaseDialog {
  Q_OBJECT
 public:
  explicit CNoteExportDlg(QWidget* parent = nullptr);
  std::vector<int32_t> m_vVoiceIds;
  std::vector<std::string> m_vVoiceNames;
  bool m_bHasChords = false;
  int m_nDeterminedTempo = 120;
  CNoteExportDlgConf m_conf;

  void accept() override;

 protected:
  // The opening adjustments, once, when the dialog first shows.
  void showEvent(QShowEvent* e) override;

 private:
  bool m_opened = false;
  void showValues();
  bool readValues();
  void applyEnableRules();
  void openDetails();
  QRadioButton *m_qntxml, *m_musicxml, *m_voices[3], *m_oneSystem, *m_fixedBars, *m_uniform,
      *m_dynamic;
  QPushButton *m_configure, *m_details, *m_determine;
  QLineEdit *m_barsPerSystem, *m_tempo;
  QCheckBox *m_margin, *m_chords;
};
