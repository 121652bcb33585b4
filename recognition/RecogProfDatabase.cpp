/*
 * Keeps named recognition profiles in two parallel lists, names and profiles, where equal indices
 * belong together. Each change to one list is matched in the other, and sortByName reorders both
 * after an addition or a new name. Editing methods make all their checks before the first change,
 * so a refusal leaves the lists as they were. Files go through serialize, which both loadFile and
 * saveFile wrap in a callback.
 */
#include "recognition/RecogProfDatabase.h"

#include "platform/Archive.h"
#include "recognition/DatabaseFile.h"

namespace {

// A name prefix and the smallest profile record: attribute count, flag word,
// instrument-name prefix, timbre weight, colour.
constexpr int kMinEntryBytes = 1 + 4 + 4 + 1 + 8 + 4;

}  // namespace

void CRecogProfDatabase::setPredefPostfix(const std::string& postfix) {
  setPostfix(postfix, "CRecogProfDatabase");
}

bool CRecogProfDatabase::addProfile(const std::string& name, const CVoiceRecog& vr) {
  if (name.empty()) return fail("Fehler beim Zufügen eines neuen Profiles: Kein Name angegeben.");
  if (exists(name)) return fail("Fehler: Das angegebene Profil existiert schon.");
  // Names with the predefined postfix are closed to the user unless predefined profiles are
  // editable; the same test guards renaming, deleting and copying to a target.
  if (!m_predefEditable && hasPredefPostfix(name))
    return fail("Fehler: Der angegebene Name ist für vordefinierte Profile reserviert.");
  CVoiceRecogProfile profile;
  profile.reset(vr);
  m_names.push_back(name);
  m_profiles.push_back(profile);
  sortByName();
  return true;
}

bool CRecogProfDatabase::renameProfile(const std::string& oldName, const std::string& newName) {
  const int i = findIndex(oldName);
  if (i < 0) return fail("Fehler: Das angegebene Profil existiert nicht.");
  if (!m_predefEditable && hasPredefPostfix(oldName))
    return fail("Fehler: Umbenennen nicht möglich, da es sich um ein vordefiniertes Profil handelt.");
  // Must come before the test for an existing name, which would find the profile itself and
  // refuse.
  if (newName == oldName) return true;
  if (newName.empty()) return fail("Fehler beim Umbenennen eines Profiles: Kein Name angegeben.");
  if (exists(newName)) return fail("Fehler: Ein Profil mit dem neuen Namen existiert schon.");
  if (!m_predefEditable && hasPredefPostfix(newName))
    return fail("Fehler: Der angegebene Name ist für vordefinierte Profile reserviert.");
  m_names[i] = newName;
  sortByName();
  return true;
}

bool CRecogProfDatabase::deleteProfile(const std::string& name) {
  const int i = findIndex(name);
  if (i < 0) return fail("Fehler: Das angegebene Profil existiert nicht.");
  if (!m_predefEditable && hasPredefPostfix(name))
    return fail("Fehler: Löschen nicht möglich, da es sich um ein vordefiniertes Profil handelt.");
  // Both lists lose the same index; the remaining entries keep their order, so no sorting is
  // needed.
  m_names.erase(m_names.begin() + i);
  m_profiles.erase(m_profiles.begin() + i);
  return true;
}

bool CRecogProfDatabase::copyProfile(const std::string& sourceName, const std::string& targetName) {
  // The source may be a predefined profile, as copying leaves it untouched; only the target name
  // is checked against the reserved postfix.
  const int i = findIndex(sourceName);
  if (i < 0) return fail("Fehler: Das zu kopierende Profil existiert nicht.");
  if (targetName.empty())
    return fail("Fehler beim Kopieren eines Profiles: Kein Zielname angegeben.");
  if (exists(targetName))
    return fail("Fehler beim Kopieren eines Profiles: Der Zielname existiert schon.");
  if (!m_predefEditable && hasPredefPostfix(targetName))
    return fail("Fehler: Der angegebene Zielname ist für vordefinierte Profile reserviert.");
  // A copy of its own, since push_back may reallocate the list that m_profiles[i] lives in.
  const CVoiceRecogProfile copy = m_profiles[i];
  m_names.push_back(targetName);
  m_profiles.push_back(copy);
  sortByName();
  return true;
}

void CRecogProfDatabase::clear() {
  m_names.clear();
  m_profiles.clear();
}

CVoiceRecogProfile* CRecogProfDatabase::findProfile(const std::string& name) {
  // A missing name gives a negative index, which getProfile turns into nullptr. The pointer leads
  // into the list, so adding, deleting, sorting or loading can invalidate it or leave it at
  // another profile.
  return getProfile(findIndex(name));
}

CVoiceRecogProfile* CRecogProfDatabase::getProfile(int i) {
  return i < 0 || i >= getNumEntries() ? nullptr : &m_profiles[i];
}

std::string CRecogProfDatabase::getProfileName(int i) const {
  return i < 0 || i >= getNumEntries() ? std::string() : m_names[i];
}

void CRecogProfDatabase::serialize(CArchive& ar, const CVoiceRecog& vr, int selection) {
  if (ar.IsStoring()) {
    // The count precedes the entries in the file, so the selection is settled first; the same
    // indices then drive both runs, all names and after them all profiles.
    std::vector<int> chosen;
    for (int i = 0; i < getNumEntries(); ++i)
      if (isSelected(m_names[i], selection)) chosen.push_back(i);
    ar << static_cast<int32_t>(chosen.size());
    for (int i : chosen) ar << m_names[i];
    for (int i : chosen) m_profiles[i].serialize(ar, vr);
    return;
  }
  int32_t count = 0;
  ar >> count;
  // An entry takes at least 22 bytes, the size handed over for checking the count before the lists
  // are allocated.
  const int n = checkedCount(ar, count, kMinEntryBytes);
  std::vector<std::string> names(n);
  for (std::string& name : names) ar >> name;
  std::vector<CVoiceRecogProfile> profiles(n);
  for (CVoiceRecogProfile& profile : profiles) profile.serialize(ar, vr);
  // Everything is read: only now the database changes.
  if (selection == selectAll) clear();
  for (int i = 0; i < n; ++i) {
    // The profile in the database wins over one of the same name in the file. Both lists were read
    // in full, so skipping an entry does not shift the pairing of names[i] and profiles[i].
    if (exists(names[i])) continue;
    m_names.push_back(std::move(names[i]));
    m_profiles.push_back(profiles[i]);
  }
  sortByName();
}

bool CRecogProfDatabase::loadFile(const std::string& path, const CVoiceRecog& vr, int selection) {
  // The callback runs serialize on the archive of the opened file; a failure leaves its reason in
  // m_lastError.
  return readDatabaseFile(path, [&](CArchive& ar) { serialize(ar, vr, selection); }, &m_lastError);
}

bool CRecogProfDatabase::saveFile(const std::string& path, const CVoiceRecog& vr, int selection) {
  return writeDatabaseFile(path, [&](CArchive& ar) { serialize(ar, vr, selection); },
                           &m_lastError);
}
