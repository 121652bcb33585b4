#include "recognition/DatabaseFile.h"

#include <fmt/format.h>
#include <unistd.h>

#include <filesystem>
#include <system_error>

#include "platform/Archive.h"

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
  const std::string part = path + ".part" + std::to_string(getpid());
  bool written = false;
  {
    CDiskFile file;
    if (file.open(part, CDiskFile::modeCreate)) {
      try {
        CArchive ar(file, CArchive::store);
        write(ar);
        file.close();
        written = true;
      } catch (const CArchiveException&) {
      }
    }
  }
  std::error_code ec;
  if (written) std::filesystem::rename(part, path, ec);
  if (!written || ec) {
    std::filesystem::remove(part, ec);
    setError(error, fmt::format("Fehler: Die Datei '{}' konnte nicht geschrieben werden.", path));
    return false;
  }
  return true;
}
