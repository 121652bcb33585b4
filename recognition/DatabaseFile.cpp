/*
 * Runs a caller's callback on an archive over a whole file and turns the outcome into a bool and a
 * message. Reading works on the file directly, while writing goes through CSafeSave and counts as
 * successful only after its commit. Exceptions other than CArchiveException pass through to the
 * caller.
 */
#include "recognition/DatabaseFile.h"

#include <fmt/format.h>

#include "platform/Archive.h"
#include "platform/SafeSave.h"

namespace {

void setError(std::string* error, const std::string& text) {
  if (error) *error = text;
}

}  // namespace

bool readDatabaseFile(const std::string& path, const std::function<void(CArchive&)>& read,
                      std::string* error) {
  CDiskFile file;
  if (!file.open(path, CDiskFile::modeRead)) {
    setError(error, fmt::format("Fehler: Die Datei '{}' konnte nicht geöffnet werden.", path));
    return false;
  }
  try {
    CArchive ar(file, CArchive::load);
    read(ar);
  } catch (const CArchiveException&) {
    setError(error, fmt::format(
                        "Fehler: Die Datei '{}' ist unvollständig oder beschädigt und konnte "
                        "nicht gelesen werden.",
                        path));
    return false;
  }
  return true;
}

bool writeDatabaseFile(const std::string& path, const std::function<void(CArchive&)>& write,
                       std::string* error) {
  // Stays false until commit succeeds, so a failed open, a raising callback and a failed commit
  // all end in the same error branch.
  bool written = false;
  std::string why;
  {
    CSafeSave save(path);
    CDiskFile file;
    if (save.open(file) == CSafeSave::ok) {
      try {
        CArchive ar(file, CArchive::store);
        write(ar);
        file.close();
        written = save.commit();
        if (!written) why = save.failureText();
      } catch (const CArchiveException& ex) {
        file.abandon();
        why = save.failureText(&ex);
      }
    }
  }
  // When the open failed, why is still empty and the message is the general sentence alone.
  if (!written) {
    setError(error, fmt::format("Fehler: Die Datei '{}' konnte nicht geschrieben werden.", path) +
                        (why.empty() ? std::string() : " " + why));
    return false;
  }
  return true;
}
