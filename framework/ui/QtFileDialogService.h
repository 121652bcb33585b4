#pragma once
#include "framework/ui/BlockingCaller.h"
#include "platform/FileDialogService.h"

#include <QString>
#include <QStringList>

#include <string>

class QTranslator;

// File dialogs as QFileDialog over the active window. A call from another
// thread waits while the user-interface thread shows the dialog; the service
// is made on that thread.
class QtFileDialogService : public IFileDialogService {
 public:
  // Without native dialogs Qt's own widget dialog shows (tests drive it).
  explicit QtFileDialogService(bool nativeDialogs = true) : m_native(nativeDialogs) {}
  std::optional<FileDialogResult> promptFileName(const FileDialogRequest& request) override;
  // Where a dialog opens that names no folder of its own: the folder of the
  // last file chosen in this run, before the first one this folder (and
  // never the folder the program was started in).
  void setDefaultFolder(const std::string& folder) { m_defaultFolder = QString::fromStdString(folder); }

 private:
  std::optional<FileDialogResult> show(const FileDialogRequest& request);
  bool m_native;
  QString m_defaultFolder;
  QString m_lastFolder;
  CBlockingCaller m_caller;
};

// The entries of a filter string as Qt name filters: the patterns separated
// by spaces ("*.*" becomes "*", which also matches names without a dot) in
// the name's closing parentheses, added when the name has none.
QStringList qtNameFilters(const std::string& filter);

// Lets CWaitCursor show Qt's wait cursor over the whole application.
void installQtWaitCursor();

// Qt's own texts (file dialogs, standard buttons) in German, from the Qt
// translations of the system; null when they are not installed. The
// translator lives as long as the program.
QTranslator* installQtGermanTexts();
