#pragma once
#include <QString>
#include <QStringList>

class QMenu;
class QAction;

// The most recently opened files, newest first, kept in the user's
// settings ("Recent File List", "File1".."File8").
class CRecentFileList {
 public:
  static constexpr int maxEntries = 8;
  static constexpr unsigned firstCommand = 57616;  // the entries' command ids

  void load();
  void save() const;
  // Moves the path to the front (paths compared as files, case kept).
  void add(const QString& path);
  void remove(int index);
  const QStringList& entries() const { return m_entries; }
  // "&1 name", a long path shortened in its middle.
  static QString menuText(int index, const QString& path);

 private:
  QStringList m_entries;
};
