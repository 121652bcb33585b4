#pragma once
#include "framework/FileHelpers.h"
#include "framework/ui/BaseDialog.h"

#include <QString>

#include <string>

// "Wiederherstellungsdatei für Spektrum": the recovery file the user chose by
// hand differs in name or date from the one the project recorded; OK takes
// it, Cancel stops the loading. Controls are named "ctl" + their id.
class CRecoveryFileDlg : public CBaseDialog {
  Q_OBJECT
 public:
  CRecoveryFileDlg(const QString& recordedName, const FILETIME& recordedTime, const QString& chosenName,
                   const FILETIME& chosenTime, QWidget* parent = nullptr);

  QString m_strRecordedName;
  QString m_strChosenName;
  FILETIME m_recordedTime;
  FILETIME m_chosenTime;

  // A file time as local time, "%d.%m.%Y %H:%M:%S".
  static QString localDate(const FILETIME& time);

 protected:
  virtual void OnInitDialog();
  void showEvent(QShowEvent* e) override;

 private:
  bool m_initDone = false;
};

// Runs the dialog modally; true when the chosen file is to be used. What the
// documents call through docOptions().confirmRecoveryFile.
bool confirmRecoveryFileDlg(const std::string& recordedName, const FILETIME& recordedTime,
                            const std::string& chosenName, const FILETIME& chosenTime);
// Lets the loading of a project ask before it takes another recovery file.
void installRecoveryFileDlg();
