#pragma once
#include "documents/SpektrumSettings.h"
#include "framework/ui/BaseDialog.h"

#include <QString>

class QButtonGroup;
class QLineEdit;

// "Erzeugen Spektrum": channel format, sample quality with its cut-off and
// where the spectrum content is stored, chosen before a spectrum project is
// created. The caller sets the members, runs the dialog and reads
// m_settings and m_nStorage after OK. Controls are named "ctl" + their id.
class CSpecCreateDlg : public CBaseDialog {
  Q_OBJECT
 public:
  explicit CSpecCreateDlg(QWidget* parent = nullptr);

  bool m_bRangeOnly = false;     // only a marked range is transformed
  bool m_bStereoSource = false;  // the source has two channels
  CSpecCreateSettings m_settings;
  QString m_strRecoveryFile;     // empty: there is none
  int m_nStorage = 0;            // 0 separate, 1 embedded in the project file

  // The folder of the four pictures; the program's "Images" folder unless set.
  void setImagesFolder(const QString& folder) { m_imagesFolder = folder; }
  const QString& imagesFolder() const { return m_imagesFolder; }

  // Data exchange: true reads the controls into the members (false when a
  // value is refused: the message was shown and the focus is on the field),
  // false shows the members in the controls.
  bool updateData(bool saveAndValidate);

 public slots:
  void accept() override;

 protected:
  // Runs once, when the dialog first shows.
  virtual void OnInitDialog();
  void showEvent(QShowEvent* e) override;
  void paintEvent(QPaintEvent* e) override;

 private:
  void buildControls();
  void onPreset(bool recognition);
  void onQuality(int quality);
  void updateCutOffEnabling();

  QButtonGroup* m_format = nullptr;
  QButtonGroup* m_quality = nullptr;
  QButtonGroup* m_storage = nullptr;
  QLineEdit* m_cutOff = nullptr;
  QString m_imagesFolder;
  bool m_initDone = false;
};
