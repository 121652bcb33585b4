#include "app/Anwendung.h"
#include "app/OptionDialogs.h"
#include "app/WelcomeDlg.h"
#include "framework/ui/QtFileDialogService.h"
#include "framework/ui/QtMessageService.h"

#include <QApplication>

int main(int argc, char** argv) {
  QApplication qapp(argc, argv);
  QApplication::setApplicationName("quintor sonolab");
  QtMessageService messages;
  setMessageService(&messages);
  QtFileDialogService fileDialogs;
  setFileDialogService(&fileDialogs);
  installQtWaitCursor();
  CAnwendung app;
  std::vector<std::string> files;
  for (int i = 1; i < argc; ++i) files.emplace_back(argv[i]);
  if (!app.initInstance(files)) return 1;
  app.frame()->runWelcomeDialog = [&app] { return runWelcome(*app.frame()); };
  const int rc = QApplication::exec();
  setMessageService(nullptr);
  setFileDialogService(nullptr);
  return rc;
}
