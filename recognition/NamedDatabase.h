#pragma once
#include <string>
#include <utility>
#include <vector>

class CArchive;

// The names of a database of the main frame (wave instruments, recognition
// profiles): unique, compared byte by byte, sorted by their code-page-1252
// bytes. Names ending with the predefined postfix belong to the entries
// shipped with the program; while the editable flag is 0 they can be
// neither made nor changed. The entries themselves are the derived class's,
// parallel to the names. One thread (the user interface).
class CNamedDatabase {
 public:
  virtual ~CNamedDatabase() = default;

  bool hasPredefPostfix(const std::string& name) const;
  // Position of the name, -1 when missing.
  int findIndex(const std::string& name) const;
  bool exists(const std::string& name) const { return findIndex(name) >= 0; }
  int getNumEntries() const { return static_cast<int>(m_names.size()); }
  // A copy of the names in their order.
  std::vector<std::string> getNames() const { return m_names; }
  const std::string& getPredefPostfix() const { return m_predefPostfix; }
  // The German text of the last refused operation.
  std::string getLastError() const { return m_lastError; }
  void setPredefEntriesEditable(bool editable) { m_predefEditable = editable ? 1 : 0; }
  bool getPredefEntriesEditable() const { return m_predefEditable != 0; }

  // The entry selections of storing: all, only predefined, only the user's.
  enum { selectAll = 0, selectPredef = 1, selectUser = 2 };
  bool isSelected(const std::string& name, int selection) const;

 protected:
  CNamedDatabase() = default;

  // Empty is fatal with "<owner>::setPredefPostfix - Postfix must be not empty".
  void setPostfix(const std::string& postfix, const char* owner);
  bool fail(const std::string& text) {
    m_lastError = text;
    return false;
  }
  // Ascending by code-page-1252 bytes, swapping entries[a] and entries[b]
  // with the names.
  template <class Entries>
  void sortParallel(Entries& entries) {
    const int n = static_cast<int>(m_names.size());
    std::vector<std::string> keys;
    keys.reserve(n);
    for (const std::string& name : m_names) keys.push_back(sortKey(name));
    for (int a = 0; a + 1 < n; ++a) {
      for (int b = a + 1; b < n; ++b) {
        if (keys[a] > keys[b]) {
          std::swap(keys[a], keys[b]);
          std::swap(m_names[a], m_names[b]);
          std::swap(entries[a], entries[b]);
        }
      }
    }
  }
  // A name count read from a file, refused (CArchiveException) when negative
  // or more than the bytes left can hold at minBytes an entry.
  static int checkedCount(CArchive& ar, int32_t n, int minBytes);

  std::string m_predefPostfix = " [Std]";
  int32_t m_predefEditable = 0;
  std::vector<std::string> m_names;
  std::string m_lastError;

 private:
  static std::string sortKey(const std::string& name);
};
