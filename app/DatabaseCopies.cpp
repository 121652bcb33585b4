// Predefined databases are never written into the program folder: the
// predefined entries that changed in a run go to copies in the user's
// folder, which later runs read before the program's files (a name that is
// already there is skipped, so the user's version wins and entries shipped
// later still come in).
#include "app/Rahmen.h"

#include "framework/FileHelpers.h"
#include "platform/Archive.h"
#include "platform/MessageService.h"

#include <filesystem>
#include <fmt/format.h>

namespace {

std::vector<uint8_t> bytesOf(CInstrDatabase& db, int selection) {
  CMemFile mem;
  CArchive ar(mem, CArchive::store);
  db.serialize(ar, selection);
  return mem.detach();
}

std::vector<uint8_t> bytesOf(CRecogProfDatabase& db, const CVoiceRecog& vr, int selection) {
  CMemFile mem;
  CArchive ar(mem, CArchive::store);
  db.serialize(ar, vr, selection);
  return mem.detach();
}

// A copy that does not load is put aside, so that a later save does not
// take its place unseen.
void setAside(const std::string& path, const std::string& reason) {
  std::error_code ec;
  std::filesystem::rename(path, path + ".bak", ec);
  AfxMessageBox(reason + (ec ? std::string()
                             : fmt::format("\nDie bisherige Datei bleibt als '{}.bak' erhalten.", path)),
                MB_ICONWARNING);
}

}  // namespace

void CRahmen::loadPredefCopies() {
  if (m_folders.appData.empty()) return;
  m_instrDb.setPredefPostfix(" [Std]");
  m_profDb.setPredefPostfix(" [Std]");
  const std::string instr = m_folders.user() + "/InstrumentDB0.cfg";
  if (fileExists(instr) && !m_instrDb.loadFile(instr, CNamedDatabase::selectPredef))
    setAside(instr, m_instrDb.getLastError());
  const std::string prof = m_folders.user() + "/RecogProfileDB0.cfg";
  if (fileExists(prof) && !m_profDb.loadFile(prof, m_voiceRecog, CNamedDatabase::selectPredef))
    setAside(prof, m_profDb.getLastError());
}

void CRahmen::takeDatabaseSnapshots() {
  m_instrPredefBytes = bytesOf(m_instrDb, CNamedDatabase::selectPredef);
  m_instrUserBytes = bytesOf(m_instrDb, CNamedDatabase::selectUser);
  m_profPredefBytes = bytesOf(m_profDb, m_voiceRecog, CNamedDatabase::selectPredef);
}

bool CRahmen::instrumentUserPartChanged() {
  return bytesOf(m_instrDb, CNamedDatabase::selectUser) != m_instrUserBytes;
}

void CRahmen::savePredefCopies() {
  const std::string instr = m_folders.user() + "/InstrumentDB0.cfg";
  if (bytesOf(m_instrDb, CNamedDatabase::selectPredef) != m_instrPredefBytes &&
      !m_instrDb.saveFile(instr, CNamedDatabase::selectPredef))
    AfxMessageBox(fmt::format("Fehler: Die vordefinierte Instrument-Datenbank (Datei '{}') konnte "
                              "nicht gespeichert werden.",
                              instr),
                  MB_ICONERROR);
  const std::string prof = m_folders.user() + "/RecogProfileDB0.cfg";
  if (bytesOf(m_profDb, m_voiceRecog, CNamedDatabase::selectPredef) != m_profPredefBytes &&
      !m_profDb.saveFile(prof, m_voiceRecog, CNamedDatabase::selectPredef))
    AfxMessageBox(fmt::format("Fehler: Die vordefinierte Erkennungsprofil-Datenbank (Datei '{}') "
                              "konnte nicht gespeichert werden.",
                              prof),
                  MB_ICONERROR);
}
