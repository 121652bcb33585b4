#pragma once
#include <memory>
#include <string>
#include <vector>

#include "recognition/NamedDatabase.h"
#include "recognition/WaveInstrument.h"

class CArchive;

// The wave instruments of the program: the predefined ones ("InstrumentDB0.cfg"
// beside the program, names ending with " [Std]") and the user's
// ("InstrumentDB2.cfg"). Editing operations return false and set the last
// error when refused; nothing changes then.
class CInstrDatabase : public CNamedDatabase {
 public:
  static constexpr int32_t formatVersion = 71;

  CInstrDatabase() = default;
  ~CInstrDatabase() override;

  // An empty postfix is fatal.
  void setPredefPostfix(const std::string& postfix);

  CWaveInstrument* getInstrument(const std::string& name) const;
  CWaveInstrument* getInstrument(int i) const;
  int getNumInstruments() const { return getNumEntries(); }

  bool addInstrument(const std::string& name);
  bool renameInstrument(const std::string& oldName, const std::string& newName);
  bool deleteInstrument(const std::string& name);
  // A new instrument under newName with a copy of the source's tones.
  bool duplicateInstrument(const std::string& sourceName, const std::string& newName);
  void clear();
  void sortByName() { sortParallel(m_instruments); }

  // The database file. Storing writes the selected entries (selectAll,
  // selectPredef, selectUser). Loading reads the whole file into a new list
  // first and raises CArchiveException when it is truncated or holds a key
  // spectrum of another size than 2049 points, the database unchanged then;
  // on success selection 0 replaces the entries, 1 and 2 append them. A
  // loaded name that is already there is skipped.
  void serialize(CArchive& ar, int selection);

  // serialize over a whole file; saving goes through a temporary file. False
  // with the German reason as last error.
  bool loadFile(const std::string& path, int selection);
  bool saveFile(const std::string& path, int selection);

 private:
  std::vector<std::unique_ptr<CWaveInstrument>> m_instruments;
};
