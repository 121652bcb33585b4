#pragma once
#include "dialogs/records/ExportDlgConf.h"
#include "framework/ui/BaseDialog.h"

#include <array>
#include <string>
#include <vector>

class CInstrDatabase;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QRadioButton;

// 472 "Nächster Marker": the number of the next instrument marker.
class CMarkerNextDlg : public CBaseDialog {
  Q_OBJECT
 public:
  explicit CMarkerNextDlg(QWidget* parent = nullptr);
  int m_nNextTone = 60;  // 21..108
  void accept() override;

 protected:
  void showEvent(QShowEvent* e) override;

 private:
  QLineEdit* m_edit;
};

// 473 "Alle Marker setzen".
class CMarkerSetAllDlg : public CBaseDialog {
  Q_OBJECT
 public:
  CMarkerSetAllDlg(const CMarkerSetAllDlgConf& conf, QWidget* parent = nullptr);
  CMarkerSetAllDlgConf m_conf;
  void accept() override;

 private:
  void showValues();
  QLineEdit* m_edit[4];
};

// 474 "Instrument: Töne definieren": which wave instrument. A stored name
// the database no longer has becomes its first instrument.
class CInstrToneDefDlg : public CBaseDialog {
  Q_OBJECT
 public:
  CInstrToneDefDlg(const CInstrDatabase* db, const CInstrToneDefDlgConf& conf, QWidget* parent = nullptr);
  CInstrToneDefDlgConf m_conf;
  void accept() override;

 private:
  QComboBox* m_list;
};

// The stereo filter's range between its own units (kind 0 metres, 1
// radians, 2 dB) and the dialog's (cm, degrees, dB).
double stereoFilterToShown(int kind, double value);
double stereoFilterFromShown(int kind, double value);
// Rounded to three decimals, as the dialogs show values.
double round3(double v);

// 475 "Stereofilter": limits in the unit of the kind ("cm", "°", "dB"), the
// kind and the intensity of the inactive part (one of four list values).
class CStereoFilterDlg : public CBaseDialog {
  Q_OBJECT
 public:
  explicit CStereoFilterDlg(QWidget* parent = nullptr);
  double m_dLeft = 0.0, m_dRight = 0.0;
  int m_nKind = 0;  // 0 "Weg", 1 "Phase", 2 "Intensität"
  double m_dIntensity = 0.5;
  std::vector<double> m_vIntensities;
  int m_nIntensityIndex = 0;
  void accept() override;

 protected:
  void showEvent(QShowEvent* e) override;

 private:
  void changeKind(int kind);
  void showUnits();
  QLineEdit *m_left, *m_right;
  QLabel *m_unit[2];
  QRadioButton* m_kind[3];
  QComboBox* m_list;
};

// 476 "Tempo": the playback stretching and the two additional factors of
// Ctrl and Shift.
class CTempoDlg : public CBaseDialog {
  Q_OBJECT
 public:
  explicit CTempoDlg(QWidget* parent = nullptr);
  double m_dStretch = 1.0;       // 0.001..1000
  double m_dCtrlStretch = 0.5;   // 0.001..1
  double m_dShiftStretch = 2.0;  // 1..1000
  void accept() override;

 protected:
  void showEvent(QShowEvent* e) override;

 private:
  QLineEdit* m_edit[3];
};

// 477 "Bearbeitungsprofile": names of profiles 2 to 6 (profile 1, the
// actual state, keeps its fixed name). Empty and twice-used names are
// refused; the comparison is case-sensitive.
class CEditProfilesDlg : public CBaseDialog {
  Q_OBJECT
 public:
  explicit CEditProfilesDlg(QWidget* parent = nullptr);
  std::array<std::string, 6> m_strNames;
  void accept() override;

 protected:
  void showEvent(QShowEvent* e) override;

 private:
  QLineEdit* m_edit[5];
};

// 462 "Erzeugen Wave-Pool" from the spectrum (whole or marked range).
class CWavePoolCreateDlg : public CBaseDialog {
  Q_OBJECT
 public:
  explicit CWavePoolCreateDlg(QWidget* parent = nullptr);
  bool m_bRange = false;
  std::vector<std::string> m_vProfileNames;
  bool m_bStereoFilterAvailable = false;
  int m_nProfile = 0;
  bool m_bFreqBoxes = true, m_bToneBoxes = true, m_bTargetWaveLines = true, m_bApplyStereoFilter = false;
  void accept() override;

 protected:
  void showEvent(QShowEvent* e) override;

 private:
  QComboBox* m_list;
  QCheckBox* m_check[4];
};

// 463 "Erzeugen Wave-Pool" from the sound of the recognised tones.
class CWavePoolCreateToneDlg : public CBaseDialog {
  Q_OBJECT
 public:
  explicit CWavePoolCreateToneDlg(QWidget* parent = nullptr);
  bool m_bRange = false;
  std::vector<std::string> m_vProfileNames;
  int m_nProfile = 0;
  bool m_bMarkedOnly = false;
  void accept() override;

 protected:
  void showEvent(QShowEvent* e) override;

 private:
  QComboBox* m_list;
  QCheckBox* m_marked;
};
