#pragma once
#include "framework/ui/BaseDialog.h"

#include <QString>

#include <string>

// "Speichern: Hinweis": after a project whose content lies in the content
// cache was saved, tells the user that its sound file (the recovery file)
// belongs to the project. Controls are named "ctl" + their id.
class CSaveHintDlg : public CBaseDialog {
  Q_OBJECT
 public:
  CSaveHintDlg(const QString& projectFile, const QString& recoveryFile, const QString& recoveryPath,
               QWidget* parent = nullptr);

  QString m_strProjectFile;   // the project's file name with extension
  QString m_strRecoveryFile;  // the recovery file's name
  QString m_strRecoveryPath;  // where it is looked for; empty: the project's folder

  // The folder of the picture; the program's "Images" folder unless set.
  void setImagesFolder(const QString& folder) { m_imagesFolder = folder; }

  // The text of the link's message box.
  static QString recoveryPathMessage(const QString& recoveryPath);

 protected:
  virtual void OnInitDialog();
  void showEvent(QShowEvent* e) override;
  void paintEvent(QPaintEvent* e) override;
  void onLinkClicked(int linkId) override;

 private:
  void buildControls();
  QString m_imagesFolder;
  bool m_initDone = false;
};

// Shows "Speichern: Hinweis" modally for a saved project; what the
// documents call through docOptions().showSaveHint.
void showSaveHintDlg(const std::string& projectFile, const std::string& recoveryFile,
                     const std::string& recoveryPath);
// Lets the documents show the dialog after a qualifying save.
void installSaveHintDlg();
