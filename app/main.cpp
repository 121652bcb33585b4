#include "app/Anwendung.h"
#include "app/OptionDialogs.h"
#include "app/WelcomeDlg.h"
#include "dialogs/spectrum/OvertoneDemoDlg.h"
#include "documents/ui/RecoveryFileDlg.h"
#include "documents/ui/SaveHintDlg.h"
#include "framework/ui/BackgrWorkDlg.h"
#include "framework/ui/GuardedApplication.h"
#include "framework/ui/QtFileDialogService.h"
#include "framework/ui/QtMessageService.h"
#include "views/panes/SpektrumWindows.h"
#include "views/spectrum/SpectrumDialogHooks.h"
#include "views/wave/WaveWindows.h"

#include <QApplication>
#include <QIcon>

#include <filesystem>
#include <system_error>

int main(int argc, char** argv) {
  // Memory running out in any event ends that event with a box, not the
  // program.
  CGuardedApplication qapp(argc, argv);
  QApplication::setApplicationName("quintor sonolab");
  QtMessageService messages;
  setMessageService(&messages);
  QtFileDialogService fileDialogs;
  setFileDialogService(&fileDialogs);
  // Long work runs under a progress dialog with "Abbrechen".
  QtBackgrWorkService backgroundWork;
  setBackgrWorkService(&backgroundWork);
  installQtWaitCursor();
  installQtGermanTexts();
  // The program's symbol for its windows, drawn with the program's pictures.
  const CAppFolders folders = CAppFolders::fromSystem();
  QApplication::setWindowIcon(QIcon(QString::fromStdString(folders.program + "/Images/ImageMainIcon80.png")));
  CAnwendung app(folders);
  // Before initInstance: a sound file on the command line opens a project.
  installSpektrumWindows(app);
  // A new window's offer to compute the tone carpet, tuning and key.
  installDeferredSetupDialogs();
  installWaveWindows(app);
  installSaveHintDlg();
  installRecoveryFileDlg();
  std::vector<std::string> files;
  // Absolute from here on: the recent-file list and the folders a project
  // records must not depend on where the program was started.
  for (int i = 1; i < argc; ++i) {
    std::error_code ec;
    const std::filesystem::path p = std::filesystem::absolute(argv[i], ec);
    files.emplace_back(ec ? std::string(argv[i]) : p.lexically_normal().string());
  }
  fileDialogs.setDefaultFolder(folders.examples());
  if (!app.initInstance(files)) return 1;
  app.frame()->runWelcomeDialog = [&app] { return runWelcome(*app.frame()); };
  app.frame()->overtoneDemoDialog = [&app] { runOvertoneDemo(*app.frame()); };
  installWaveInstrumentsDialog(*app.frame());
  const int rc = QApplication::exec();
  setBackgrWorkService(nullptr);
  setMessageService(nullptr);
  setFileDialogService(nullptr);
  return rc;
}
