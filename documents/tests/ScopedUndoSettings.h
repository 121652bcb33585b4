#pragma once
#include "documents/DocServices.h"
#include "framework/UndoCache.h"

#include <string>

// Gives the documents' undo cache other limits for a test and the earlier
// ones back when it ends, so that the later tests of the process keep theirs.
// Setting limits drops every stored step.
class ScopedUndoSettings {
 public:
  ScopedUndoSettings(int memoryLimitKB, int fileLimitKB, const std::string& folder) {
    docUndoCache().configure(memoryLimitKB, fileLimitKB, folder);
  }
  ~ScopedUndoSettings() { docUndoCache().configure(m_memory, m_files, m_folder); }
  ScopedUndoSettings(const ScopedUndoSettings&) = delete;
  ScopedUndoSettings& operator=(const ScopedUndoSettings&) = delete;

 private:
  int m_memory = docUndoCache().getMemoryLimitKB();
  int m_files = docUndoCache().getFileLimitKB();
  std::string m_folder = docUndoCache().getFolder();
};
