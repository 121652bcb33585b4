#pragma once
#include "analysis/model/NotationConfig.h"
#include "documents/ProjectRecords.h"
#include "framework/ui/BaseDialog.h"

#include <functional>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QRadioButton;
class QSlider;

// 405 "Notendarstellung": edits copies of the project's notation settings,
// its chord-symbol display and the tone view's staff rows. The opener fills
// the three records before showing it and reads them back after OK.
class CNoteViewDlg : public CBaseDialog {
  Q_OBJECT
 public:
  explicit CNoteViewDlg(QWidget* parent = nullptr);
  CNotationConfig m_notation;
  CNoteViewConf m_chordView;
  CStaffViewConf m_staffConf;
  // Lets the user pick a colour starting at the given one; false on
  // cancel. The standard colour dialog unless replaced (tests do).
  std::function<bool(QWidget* parent, COLORREF& colour)> m_chooseColour;
  void accept() override;

 protected:
  void showEvent(QShowEvent* e) override;

 private:
  void showValues();
  void enableStaffRows();
  void enableOptions();
  void showAlterations(const CAlterationSet& a);
  void askAlterations(bool minor);
  void pickColour(int& colour);
  void paintSwatches();

  QComboBox *m_key, *m_denominator;
  QRadioButton *m_major, *m_minor;
  QLineEdit *m_numerator, *m_lineDistance, *m_staffDistance, *m_barDistance, *m_chordSize, *m_arrowSpacing;
  QCheckBox *m_alter[5], *m_standardVoice, *m_bassTone, *m_ledger, *m_arrows;
  QRadioButton *m_naming[2], *m_spelling[2], *m_rowCount[4];
  QComboBox *m_clef[4], *m_octave[4];
  QLineEdit* m_transposition[4];
  QCheckBox* m_through[4];
  QWidget *m_rowSwatch[4], *m_arrowSwatch, *m_shadowSwatch;
  QSlider *m_intensity, *m_ledgerIntensity, *m_arrowIntensity;
  QLabel *m_intensityLabel, *m_ledgerLabel, *m_arrowLabel;
};
