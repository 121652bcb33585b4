#pragma once
#include "dialogs/records/ToneWaveDlgConf.h"
#include "framework/ui/BaseDialog.h"

#include <string>
#include <vector>

class CSpektrumDok;
class QComboBox;
class QLabel;
class QLineEdit;
class QRadioButton;

// 445 "Wave-Verläufe duplizieren": from which edit profile the marked
// tones' wave lines are copied into the current one. Edits m_conf (the
// caller copies it in and takes it back after OK).
class CToneWaveDuplicateDlg : public CBaseDialog {
  Q_OBJECT
 public:
  CToneWaveDuplicateDlg(const CSpektrumDok& doc, int currentProfile, QWidget* parent = nullptr);
  CToneWaveDuplicateDlgConf m_conf;
  void accept() override;

 protected:
  void showEvent(QShowEvent* e) override;

 private:
  void showSource();
  std::string profileName(int i) const;

  const CSpektrumDok& m_doc;
  int m_nCurrent;
  bool m_bStarted = false;
  QLabel* m_current;
  QComboBox* m_source;
};

// 446 "Eigenschaften Wave-Bearbeitung". The caller fills the numbers; with
// several marked tones that differ it fills the placeholders with
// "[%.1f - %.1f]". After OK a placeholder that is still set means "leave
// each tone's own value"; an empty one means the number is taken.
class CToneWaveEditPropDlg : public CBaseDialog {
  Q_OBJECT
 public:
  explicit CToneWaveEditPropDlg(QWidget* parent = nullptr);
  std::string m_strFactor;
  double m_dFactor = 1.0;
  std::string m_strCompensation;
  double m_dCompensation = 0.0;
  void accept() override;

  // "[lo - hi]" as the caller forms it.
  static std::string placeholder(double lo, double hi);

 protected:
  void showEvent(QShowEvent* e) override;

 private:
  QLineEdit* m_factor;
  QLineEdit* m_compensation;
};

// 447 "Eigenschaften neuer Ton": the properties new tones get. Lists the
// project's voices with a name. The caller copies the view's settings for
// new tones into the members and back after OK.
class CNewTonePropDlg : public CBaseDialog {
  Q_OBJECT
 public:
  explicit CNewTonePropDlg(const CSpektrumDok& doc, QWidget* parent = nullptr);
  int m_nVoice = 0;
  int m_nVelocity = 80;
  int m_nDurationMode = 0;  // 0 seconds, 1 rhythm value
  double m_dSeconds = 0.5;
  int m_nRhythmDenom = 4;   // 1, 2, 4, 8, 16, 32
  // The voice index of each entry of combo 1000.
  std::vector<int> m_vVoices;
  void accept() override;

 protected:
  void showEvent(QShowEvent* e) override;

 private:
  void setMode(int mode);

  bool m_bStarted = false;
  QComboBox* m_voice;
  QLineEdit* m_velocity;
  QRadioButton* m_secondsMode;
  QRadioButton* m_rhythmMode;
  QLineEdit* m_seconds;
  QComboBox* m_rhythm;
};
