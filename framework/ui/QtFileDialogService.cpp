/*
 * Turns a platform file request into a QFileDialog and its answer back into a path with a 1-based
 * filter index. promptFileName() picks the thread and show() builds and runs the dialog there. The
 * filter list from qtNameFilters() keeps the order of the request's entries, since the index is
 * counted against it in both directions. The two install functions stand apart: they hook the wait
 * cursor and Qt's German texts into the application.
 */
#include "framework/ui/QtFileDialogService.h"

#include "platform/Document.h"

#include <QApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QThread>
#include <QTranslator>

QStringList qtNameFilters(const std::string& filter) {
  QStringList out;
  for (const auto& [name, patterns] : parseFileFilter(filter)) {
    QStringList pats;
    for (QString p : QString::fromStdString(patterns).split(u';', Qt::SkipEmptyParts)) {
      p = p.trimmed();
      if (p == u"*.*") p = QStringLiteral("*");
      if (!p.isEmpty()) pats << p;
    }
    // Patterns "*.wav;*.mp3" join to "*.wav *.mp3"; both the name "Audio" and the name "Audio
    // (*.wav)" then end as "Audio (*.wav *.mp3)".
    const QString joined = pats.join(u' ');
    QString n = QString::fromStdString(name).trimmed();
    const qsizetype open = n.lastIndexOf(u'(');
    if (n.endsWith(u')') && open >= 0)
      n = n.left(open + 1) + joined + u')';
    else
      n += QStringLiteral(" (") + joined + u')';
    // Added even when no pattern is left, so that positions still match filterIndex.
    out << n;
  }
  return out;
}

std::optional<FileDialogResult> QtFileDialogService::promptFileName(
    const FileDialogRequest& request) {
  QCoreApplication* app = QCoreApplication::instance();
  if (!app) return std::nullopt;
  if (QThread::currentThread() == app->thread()) return show(request);
  std::optional<FileDialogResult> result;
  m_caller.call([&] { result = show(request); });
  return result;
}

std::optional<FileDialogResult> QtFileDialogService::show(const FileDialogRequest& request) {
  QFileDialog dlg(QApplication::activeWindow(), QString::fromStdString(request.title));
  dlg.setAcceptMode(request.openFileDialog ? QFileDialog::AcceptOpen : QFileDialog::AcceptSave);
  dlg.setFileMode(request.openFileDialog && (request.flags & OFN_FILEMUSTEXIST)
                      ? QFileDialog::ExistingFile
                      : QFileDialog::AnyFile);
  if (!m_native) dlg.setOption(QFileDialog::DontUseNativeDialog);
  if (!request.openFileDialog && !(request.flags & OFN_OVERWRITEPROMPT))
    dlg.setOption(QFileDialog::DontConfirmOverwrite);

  const QStringList filters = qtNameFilters(request.filter);
  if (!filters.isEmpty()) {
    dlg.setNameFilters(filters);
    // filterIndex counts from 1: with three filters, 2 selects filters[1], while 0 and 4 fall back
    // to filters[0].
    const int index = request.filterIndex >= 1 && request.filterIndex <= filters.size()
                          ? request.filterIndex
                          : 1;
    dlg.selectNameFilter(filters[index - 1]);
  }
  if (!request.defaultExt.empty()) dlg.setDefaultSuffix(QString::fromStdString(request.defaultExt));

  const QString proposal = QString::fromStdString(request.fileName);
  // The first folder that applies wins, so initialFolder also overrides a folder inside the
  // proposed name. The remembered folders are checked because they may have vanished since.
  if (!request.initialFolder.empty())
    dlg.setDirectory(QString::fromStdString(request.initialFolder));
  else if (proposal.contains(u'/'))
    dlg.setDirectory(QFileInfo(proposal).absolutePath());
  else if (!m_lastFolder.isEmpty() && QFileInfo(m_lastFolder).isDir())
    dlg.setDirectory(m_lastFolder);
  else if (!m_defaultFolder.isEmpty() && QFileInfo(m_defaultFolder).isDir())
    dlg.setDirectory(m_defaultFolder);
  if (!proposal.isEmpty()) dlg.selectFile(QFileInfo(proposal).fileName());

  if (dlg.exec() != QDialog::Accepted || dlg.selectedFiles().isEmpty()) return std::nullopt;
  // Gives -1 when there are no filters or the selected text is not among them; the request's own
  // index is then returned unchanged.
  const qsizetype chosen = filters.indexOf(dlg.selectedNameFilter());
  // Reached only after acceptance, so a cancelled dialog leaves the remembered folder alone.
  m_lastFolder = QFileInfo(dlg.selectedFiles().first()).absolutePath();
  return FileDialogResult{dlg.selectedFiles().first().toStdString(),
                          chosen >= 0 ? int(chosen) + 1 : request.filterIndex};
}

void installQtWaitCursor() {
  setWaitCursorHook([](bool busy) {
    if (!QApplication::instance()) return;
    // Qt stacks override cursors: each busy call needs its matching call with false.
    if (busy)
      QApplication::setOverrideCursor(Qt::WaitCursor);
    else
      QApplication::restoreOverrideCursor();
  });
}

QTranslator* installQtGermanTexts() {
  auto* t = new QTranslator(QCoreApplication::instance());
  if (!t->load(QStringLiteral("qtbase_de"), QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
    delete t;
    return nullptr;
  }
  QCoreApplication::installTranslator(t);
  return t;
}
