#pragma once
#include "framework/ui/BaseDialog.h"
#include "records/DiagrammKonfig.h"

class QLineEdit;
class QRadioButton;

// 478 "Konfiguration Diagramme": the settings of the tone properties
// panel's wave-line diagrams. The caller fills m_config and m_bStereo and
// takes m_config back after OK.
class CDiagrammKonfigDlg : public CBaseDialog {
  Q_OBJECT
 public:
  explicit CDiagrammKonfigDlg(QWidget* parent = nullptr);

  CDiagrammKonfig m_config;
  bool m_bStereo = false;

  void accept() override;
  // The enabling that follows the radio choices.
  void updateControls();

 protected:
  void showEvent(QShowEvent* e) override;

 private:
  void showValues();

  QRadioButton* m_xZoom[2];
  QRadioButton* m_pitchZoom[2];
  QRadioButton* m_background[2];
  QRadioButton* m_carpet[5];
  QRadioButton* m_sum[2];
  QLineEdit* m_samplesPerPixel;
  QLineEdit* m_overtoneIntensity;
  QLineEdit* m_amplPixels;
  QLineEdit* m_keyHeight;
  QLineEdit* m_pitchIntensity;
  bool m_shown = false;
};
