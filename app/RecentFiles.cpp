/*
 * Keeps a short list of file paths, newest first, and carries it between runs through QSettings. A
 * path is made absolute and cleaned when it is added, so two spellings of it share one place. add
 * and remove change only the list in memory; save writes it out.
 */
#include "app/RecentFiles.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>

namespace {
QSettings profile() { return QSettings("quintor-software", "quintor sonolab 2.0"); }
QString normalised(const QString& path) { return QDir::cleanPath(QFileInfo(path).absoluteFilePath()); }
}  // namespace

void CRecentFileList::load() {
  m_entries.clear();
  QSettings s = profile();
  s.beginGroup("Recent File List");
  for (int i = 1; i <= maxEntries; ++i) {
    const QString p = s.value(QString("File%1").arg(i)).toString();
    if (!p.isEmpty() && !m_entries.contains(p)) m_entries.push_back(p);
  }
}

void CRecentFileList::save() const {
  QSettings s = profile();
  // The group is cleared first, since a list that has become shorter would leave old FileN values
  // behind.
  s.remove("Recent File List");
  s.beginGroup("Recent File List");
  for (int i = 0; i < m_entries.size(); ++i) s.setValue(QString("File%1").arg(i + 1), m_entries[i]);
}

void CRecentFileList::add(const QString& path) {
  if (path.isEmpty()) return;
  const QString p = normalised(path);
  m_entries.removeAll(p);
  m_entries.push_front(p);
  while (m_entries.size() > maxEntries) m_entries.pop_back();
}

void CRecentFileList::remove(int index) {
  if (index >= 0 && index < m_entries.size()) m_entries.removeAt(index);
}

QString CRecentFileList::menuText(int index, const QString& path) {
  QString shown = QDir::toNativeSeparators(path);
  constexpr int limit = 60;
  if (shown.size() > limit) {
    const QString name = QFileInfo(path).fileName();
    // Leaves room for the name, three dots and a separator: a 20-character name keeps 36 leading
    // characters, 60 in all.
    const int keep = std::max(3, limit - static_cast<int>(name.size()) - 4);
    shown = shown.left(keep) + "..." + QDir::separator() + name;
  }
  shown.replace('&', "&&");
  return QString("&%1 %2").arg(index + 1).arg(shown);
}
