/*
 * Keeps the instruments in a vector parallel to the base class's names, so one index means the
 * same entry in both. Edits run their checks first and refuse through fail, then change both
 * vectors together; adding and renaming also sort again. loadFile and saveFile pass serialize as
 * the callback to the whole-file helpers, which write their reason into m_lastError.
 */
#include "recognition/InstrDatabase.h"

#include "framework/FastMath.h"
#include "platform/Archive.h"
#include "recognition/DatabaseFile.h"

namespace {

// A name prefix and an instrument of 88 undefined keys.
constexpr int kInstrMinEntryBytes = 1 + CWaveInstrument::numKeys * 4;

}  // namespace

CInstrDatabase::~CInstrDatabase() = default;

void CInstrDatabase::setPredefPostfix(const std::string& postfix) {
  setPostfix(postfix, "CInstrDatabase");
}

// A missing name gives index -1, which the overload below answers with nullptr.
CWaveInstrument* CInstrDatabase::getInstrument(const std::string& name) const {
  return getInstrument(findIndex(name));
}

// The database keeps ownership. A sort moves only the unique_ptrs, so the returned pointer
// outlives it while the index may not; deleting the entry, clear or a replacing load ends its
// life.
CWaveInstrument* CInstrDatabase::getInstrument(int i) const {
  return i < 0 || i >= getNumEntries() ? nullptr : m_instruments[i].get();
}

bool CInstrDatabase::addInstrument(const std::string& name) {
  if (name.empty()) return fail("Fehler beim Zufügen eines neuen Instrumentes: Kein Name angegeben.");
  if (name == coreConstants.otherEntryName)
    return fail("Fehler beim Zufügen eines neuen Instrumentes: Angegebener Name ist reserviert.");
  if (exists(name)) return fail("Fehler: Das angegebene Instrument existiert schon.");
  if (!m_predefEditable && hasPredefPostfix(name))
    return fail("Fehler: Der angegebene Name ist für vordefinierte Instrumente reserviert.");
  m_names.push_back(name);
  m_instruments.push_back(std::make_unique<CWaveInstrument>());
  sortByName();
  return true;
}

bool CInstrDatabase::renameInstrument(const std::string& oldName, const std::string& newName) {
  const int i = findIndex(oldName);
  if (i < 0) return fail("Fehler: Das angegebene Instrument existiert nicht.");
  // Tested before the same-name shortcut, so a locked predefined entry is refused even when its
  // name would not change.
  if (!m_predefEditable && hasPredefPostfix(oldName))
    return fail("Fehler: Umbenennen nicht möglich, da es sich um ein vordefiniertes Instrument handelt.");
  // Without this, exists below would find the entry itself and refuse the rename.
  if (newName == oldName) return true;
  if (newName.empty()) return fail("Fehler beim Umbenennen eines Instrumentes: Kein Name angegeben.");
  if (newName == coreConstants.otherEntryName)
    return fail("Fehler beim Umbenennen eines Instrumentes: Angegebener Name ist reserviert.");
  if (exists(newName)) return fail("Fehler: Ein Instrument mit dem neuen Namen existiert schon.");
  if (!m_predefEditable && hasPredefPostfix(newName))
    return fail("Fehler: Der angegebene Name ist für vordefinierte Instrumente reserviert.");
  m_names[i] = newName;
  sortByName();
  return true;
}

bool CInstrDatabase::deleteInstrument(const std::string& name) {
  const int i = findIndex(name);
  if (i < 0) return fail("Fehler: Das angegebene Instrument existiert nicht.");
  if (!m_predefEditable && hasPredefPostfix(name))
    return fail("Fehler: Löschen nicht möglich, da es sich um ein vordefiniertes Instrument handelt.");
  // Both vectors lose the same index; the rest stays in order, so no sort is needed.
  m_names.erase(m_names.begin() + i);
  m_instruments.erase(m_instruments.begin() + i);
  return true;
}

bool CInstrDatabase::duplicateInstrument(const std::string& sourceName, const std::string& newName) {
  if (!exists(sourceName)) return fail("Fehler: Das angegebene Instrument existiert nicht.");
  // Does all checks on the new name, so copying an entry onto its own name is refused as already
  // existing.
  if (!addInstrument(newName)) return false;
  // Both are looked up by name because the sort in addInstrument may have moved the source.
  getInstrument(newName)->copyFrom(*getInstrument(sourceName));
  return true;
}

void CInstrDatabase::clear() {
  m_names.clear();
  m_instruments.clear();
}

void CInstrDatabase::serialize(CArchive& ar, int selection) {
  if (ar.IsStoring()) {
    // The count is written ahead of the entries, so the selection has to be settled first. The
    // layout is version, count, all names, then all instruments in the same order.
    std::vector<int> chosen;
    for (int i = 0; i < getNumEntries(); ++i)
      if (isSelected(m_names[i], selection)) chosen.push_back(i);
    ar << formatVersion << static_cast<int32_t>(chosen.size());
    for (int i : chosen) ar << m_names[i];
    for (int i : chosen) m_instruments[i]->serialize(ar, formatVersion);
    return;
  }
  int32_t version = 0, count = 0;
  ar >> version >> count;
  // The version picks the layout of the points; beyond the known ones the
  // file cannot be read.
  if (version < 0 || version > formatVersion)
    throw CArchiveException(CArchiveException::badFormat, "instrument database version");
  // An entry takes at least 1 + 88 * 4 = 353 bytes: with 3530 bytes left a count of 10 passes and
  // 11 raises, before anything is allocated for it.
  const int n = checkedCount(ar, count, kInstrMinEntryBytes);
  std::vector<std::string> names(n);
  for (std::string& name : names) ar >> name;
  // Built aside, so an exception halfway frees the new instruments and leaves the members
  // untouched.
  std::vector<std::unique_ptr<CWaveInstrument>> instruments;
  instruments.reserve(n);
  for (int i = 0; i < n; ++i) {
    auto instrument = std::make_unique<CWaveInstrument>();
    instrument->serialize(ar, version);
    instruments.push_back(std::move(instrument));
  }
  // Everything is read: only now the database changes.
  if (selection == selectAll) clear();
  // Loading doesn't filter by selection: 1 and 2 also take every new name in the file. exists sees
  // the names added so far, so of two equal names in one file the first is kept.
  for (int i = 0; i < n; ++i) {
    if (exists(names[i])) continue;
    m_names.push_back(std::move(names[i]));
    m_instruments.push_back(std::move(instruments[i]));
  }
  sortByName();
}

bool CInstrDatabase::loadFile(const std::string& path, int selection) {
  // A CArchiveException from serialize is caught in the helper and becomes false. On success
  // m_lastError keeps its earlier text.
  return readDatabaseFile(path, [&](CArchive& ar) { serialize(ar, selection); }, &m_lastError);
}

bool CInstrDatabase::saveFile(const std::string& path, int selection) {
  return writeDatabaseFile(path, [&](CArchive& ar) { serialize(ar, selection); }, &m_lastError);
}
