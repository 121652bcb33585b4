#pragma once
#include <string>
#include <vector>

#include "recognition/NamedDatabase.h"
#include "recognition/VoiceRecog.h"

class CArchive;

// The recognition profiles of the program: the predefined ones
// ("RecogProfileDB0.cfg" beside the program, names ending with " [Std]") and
// the user's ("RecogProfileDB2.cfg"). Editing operations return false and
// set the last error when refused; nothing changes then.
class CRecogProfDatabase : public CNamedDatabase {
 public:
  CRecogProfDatabase() = default;

  // An empty postfix is fatal.
  void setPredefPostfix(const std::string& postfix);

  bool addProfile(const std::string& name, const CVoiceRecog& vr);
  bool renameProfile(const std::string& oldName, const std::string& newName);
  bool deleteProfile(const std::string& name);
  // The target name with a copy of every field of the source profile.
  bool copyProfile(const std::string& sourceName, const std::string& targetName);
  void clear();
  void sortByName() { sortParallel(m_profiles); }

  CVoiceRecogProfile* findProfile(const std::string& name);
  CVoiceRecogProfile* getProfile(int i);
  std::string getProfileName(int i) const;
  std::vector<std::string> getProfileNames() const { return getNames(); }
  int getNumProfiles() const { return getNumEntries(); }

  // The database file (no format version). Storing writes the selected
  // entries. Loading reads the whole file into a new list first and raises
  // CArchiveException when it is truncated or inconsistent, the database
  // unchanged then; on success selection 0 replaces the entries, 1 and 2
  // append them, skipping names that are already there.
  void serialize(CArchive& ar, const CVoiceRecog& vr, int selection);

  // serialize over a whole file; saving goes through a temporary file. False
  // with the German reason as last error.
  bool loadFile(const std::string& path, const CVoiceRecog& vr, int selection);
  bool saveFile(const std::string& path, const CVoiceRecog& vr, int selection);

 private:
  std::vector<CVoiceRecogProfile> m_profiles;
};
