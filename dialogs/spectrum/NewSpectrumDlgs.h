#pragma once
#include "analysis/model/MusicKey.h"
#include "dialogs/spectrum/SpectrumViewDlgs.h"
#include "documents/SpektrumSettings.h"
#include "framework/ui/BaseDialog.h"

#include <QString>

class CWaveSpectrum;
class QLabel;
class QRadioButton;
class QSlider;

// 480 "Kanalauftrennung: Abschließender Schritt": the suppression of the
// non-centre and the volume of the centre, set by ear. left and right are
// the project's two channel spectra; the preview plays through hooks. Ends
// only with OK (Escape does nothing); m_conf then holds the values.
class CChannelSepFinalDlg : public CBaseDialog {
  Q_OBJECT
 public:
  CChannelSepFinalDlg(const CChannelSepFinalDlgConf& conf, const CWaveSpectrum* left, const CWaveSpectrum* right,
                      CSpectrumPreviewHooks hooks, QWidget* parent = nullptr);
  CChannelSepFinalDlgConf m_conf;
  void accept() override;
  void reject() override {}
  // The working sample of a played index, as the preview hears it.
  void previewSample(int index, CWaveSpectrum& work) const;

 protected:
  void showEvent(QShowEvent* e) override;
  void closeEvent(QCloseEvent* e) override;

 private:
  void showValues();
  void preview(int mode);
  void moveCursor(int by);
  const CWaveSpectrum* m_left;
  const CWaveSpectrum* m_right;
  CSpectrumPreviewHooks m_hooks;
  bool m_registered = false;
  QRadioButton* m_play[3];
  QSlider *m_suppress, *m_volume;
  QLabel *m_suppressText, *m_volumeText;
};

// 481 "Kanalauftrennung: Hinweise".
class CChannelSepHintDlg : public CBaseDialog {
  Q_OBJECT
 public:
  explicit CChannelSepHintDlg(QWidget* parent = nullptr);
};

// 482 "Neues Spektrum: Tonteppich und Zubehör": "Jetzt berechnen" is IDOK,
// "später durchführen" IDCANCEL. The picture comes from imageFolder (the
// program's "Images" folder when empty).
class CCarpetNewSpecDlg : public CBaseDialog {
  Q_OBJECT
 public:
  explicit CCarpetNewSpecDlg(QString imageFolder = {}, QWidget* parent = nullptr);

 protected:
  void paintEvent(QPaintEvent* e) override;

 private:
  QString m_imageFolder;
};

// 483 "Tonteppich und Zubehör: Hinweise" after "später durchführen".
class CCarpetHintDlg : public CBaseDialog {
  Q_OBJECT
 public:
  explicit CCarpetHintDlg(QWidget* parent = nullptr);
  bool m_bDontAskAgain = false;
};

// 484 "Tonteppich und Zubehör: Erfolg": the tuning and key found.
class CCarpetSuccessDlg : public CBaseDialog {
  Q_OBJECT
 public:
  explicit CCarpetSuccessDlg(QWidget* parent = nullptr);
  double m_dStdPitch = 440.0;
  CMusicKey m_key;

 protected:
  void showEvent(QShowEvent* e) override;
};

// The question of a new project: 482 until "Jetzt berechnen" (true) or
// "später durchführen" followed by OK in 483 (false); 483 is skipped while
// *hintFlag is set, and its check box goes into *hintFlag on OK.
bool askComputeCarpetNow(int* hintFlag, QWidget* parent = nullptr, const QString& imageFolder = {});
