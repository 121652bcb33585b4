#include "app/Anwendung.h"
#include "app/OptionDialogs.h"
#include "app/WelcomeDlg.h"
#include "documents/ui/RecoveryFileDlg.h"
#include "documents/ui/SaveHintDlg.h"
#include "framework/ui/QtFileDialogService.h"
#include "framework/ui/QtMessageService.h"
#include "views/panes/SpektrumWindows.h"

#include <QApplication>
#include <QIcon>

int main(int argc, char** argv) {
  QApplication qapp(argc, argv);
  QApplication::setApplicationName("quintor sonolab");
  QtMessageService messages;
  setMessageService(&messages);
  QtFileDialogService fileDialogs;
  setFileDialogService(&fileDialogs);
  installQtWaitCursor();
  installQtGermanTexts();
  // The program's symbol for its windows, drawn with the program's pictures.
  QApplication::setWindowIcon(
      QIcon(QString::fromStdString(CAppFolders::fromSystem().program + "/Images/ImageMainIcon80.png")));
  CAnwendung app;
  // Before initInstance: a sound file on the command line opens a project.
  installSpektrumWindows(app);
  installSaveHintDlg();
  installRecoveryFileDlg();
  std::vector<std::string> files;
  for (int i = 1; i < argc; ++i) files.emplace_back(argv[i]);
  if (!app.initInstance(files)) return 1;
  app.frame()->runWelcomeDialog = [&app] { return runWelcome(*app.frame()); };
  const int rc = QApplication::exec();
  setMessageService(nullptr);
  setFileDialogService(nullptr);
  return rc;
}
