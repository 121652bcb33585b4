#pragma once
#include "analysis/model/KeyRecog.h"
#include "dialogs/records/FilterDlgConf.h"
#include "dialogs/wave/WaveDialogs.h"
#include "framework/GdiTypes.h"

#include <string>

class CSpecCreateDesc;
class CSpektrumContentCache;
class CWaveFileDesc;
class QComboBox;
class QLineEdit;

// 409 "Eigenschaften Spektrum". The command fills the members, runs DoModal
// and applies them to the project after IDOK; the dialog changes nothing
// else. Ranges are checked on OK with the German range message.
class CSpektrumPropDlg : public CWaveDlgBase {
  Q_OBJECT
 public:
  explicit CSpektrumPropDlg(QWidget* parent = nullptr);

  int m_nFormat = 0;  // channel count - 1
  std::string m_strType;
  std::string m_strPoolRate;
  std::string m_strFrqCount;
  std::string m_strMinFrq;
  std::string m_strMaxFrq;
  int m_nSize = 10;             // 10..2147483647
  double m_dSampleRate = 1.0;   // 1..10000
  double m_dStdPitch = 440.0;   // 1..100000
  CKeyInfo m_key;
  // Semitones to move tones and chord symbols by; 0 unless 1013 is checked.
  int m_nTranspose = 0;
  int m_nPhaseMin = -2, m_nPhaseMax = 2, m_nPhaseCorr = 0;
  // Empty when no recovery file is linked; "Verweis löschen" empties it.
  std::string m_strRecoveryName;
  FILETIME m_recoveryTime{};
  // Absolute or relative to the project file; stored without a trailing
  // separator.
  std::string m_strRecoveryPath;
  // Read by "Details..."; may be null.
  const CWaveFileDesc* m_pSource = nullptr;
  const CSpecCreateDesc* m_pCreate = nullptr;
  // For "Details...": the content-cache folder of the options and the cache
  // searched for this project's files (none: "/").
  std::string m_strCacheFolder;
  const CSpektrumContentCache* m_pContentCache = nullptr;

  // "Details..." as the information dialog shows it, lines ending in "\r\n".
  QString detailsText() const;
  // The spin control 1012: a negative delta raises the semitones by one,
  // any other lowers them.
  void spinSemitones(int delta);
  void accept() override;

 protected:
  void OnInitDialog() override;

 private:
  void pitchEdited(const QString& text);
  void semitonesEdited(const QString& text);
  void updateKeyText();
  void showDetails();
  void unlinkRecovery();
  void enableRecovery(bool on);
  QLineEdit* lineEdit(int id) const;

  double m_dOrigStdPitch = 440.0;
  CKeyInfo m_origKey;
  // "Verweis löschen" confirmed; the link goes only with OK.
  bool m_unlinked = false;
};

// 410 "Format: Mono -> Stereo" (toMono false, 3 modes) or 411 "Format:
// Stereo -> Mono" (toMono true, 4 modes). The command fills m_conf from
// the settings and copies it back after IDOK; Cancel abandons the change of
// format.
class CSpektrumChannelFormatDlg : public CWaveDlgBase {
  Q_OBJECT
 public:
  CSpektrumChannelFormatDlg(bool toMono, QWidget* parent = nullptr);
  CSpektrumChannelFormatDlgConf m_conf;
  void accept() override;

 protected:
  void OnInitDialog() override;
  void onDefaults() override;

 private:
  QButtonGroup* m_mode;
};
