#include "framework/UndoCache.h"

#include "framework/FileHelpers.h"
#include "platform/Archive.h"
#include "platform/MessageService.h"

#include <fmt/format.h>

#include <new>

void CUndoStep::notify(int, int) {}

CUndoEntry::~CUndoEntry() = default;

CUndoCache::CUndoCache() = default;

CUndoCache::~CUndoCache() {
  while (!m_docs.empty()) unregisterDoc(m_docs.front().key);
  deleteUndoFiles();
}

int CUndoCache::findDoc(const void* doc) const {
  for (size_t i = 0; i < m_docs.size(); ++i)
    if (m_docs[i].key == doc) return static_cast<int>(i);
  return -1;
}

std::string CUndoCache::undoFileName(int number) const {
  return fmt::format("{}/{}{:04d}{}", m_folder, filePrefix, number, fileExtension);
}

// Removes every file named like an undo file, also those of an earlier run.
void CUndoCache::deleteUndoFiles() const {
  if (m_fileLimitKB < 0) return;
  std::vector<std::string> names;
  listDirectory(m_folder + "/" + filePrefix + "*" + fileExtension, names, true, false);
  for (const std::string& name : names) deleteFile(m_folder + "/" + name);
}

std::string CUndoCache::nextFreeFileName() const {
  for (int n = 1;; ++n) {
    const std::string name = undoFileName(n);
    bool used = false;
    for (const Doc& d : m_docs)
      for (const auto& e : d.stack)
        if (e->fileName == name) used = true;
    if (!used) return name;
  }
}

bool CUndoCache::configure(int memoryLimitKB, int fileLimitKB, const std::string& folder) {
  for (Doc& d : m_docs) clearEntries(d);
  deleteUndoFiles();
  m_memoryLimitKB = memoryLimitKB < 0 ? -1 : memoryLimitKB;
  m_fileLimitKB = fileLimitKB < 0 ? -1 : fileLimitKB;
  m_folder = folder;
  removeTrailingSlash(m_folder);
  if (m_fileLimitKB >= 0) {
    if (!folderExists(m_folder)) {
      m_fileLimitKB = -1;
      return false;
    }
    CDiskFile probe;
    if (!probe.open(nextFreeFileName(), CDiskFile::modeCreate)) {
      m_fileLimitKB = -1;
      return false;
    }
    try {
      probe.close();
    } catch (const CArchiveException&) {
      // The probe only tested the folder; deleteUndoFiles removes it.
    }
  }
  deleteUndoFiles();
  return true;
}

void CUndoCache::registerDoc(const void* doc, bool fileMode) {
  if (findDoc(doc) >= 0) return;
  m_docs.push_back(Doc{doc, fileMode, {}});
}

void CUndoCache::unregisterDoc(const void* doc) {
  const int i = findDoc(doc);
  if (i < 0) return;
  clearEntries(m_docs[i]);
  m_docs.erase(m_docs.begin() + i);
}

std::unique_ptr<CUndoEntry> CUndoCache::takeEntry(Doc& d, size_t index) {
  std::unique_ptr<CUndoEntry> e = std::move(d.stack[index]);
  d.stack.erase(d.stack.begin() + static_cast<std::ptrdiff_t>(index));
  e->memFile.reset();
  if (!e->fileName.empty()) deleteFile(e->fileName);
  return e;
}

void CUndoCache::dropEntry(Doc& d, size_t index) { takeEntry(d, index); }

void CUndoCache::clearEntries(Doc& d) {
  while (!d.stack.empty()) dropEntry(d, d.stack.size() - 1);
}

bool CUndoCache::fail(Doc& d, CUndoStep* step) {
  delete step;
  clearEntries(d);
  return false;
}

int CUndoCache::getTotalKB(bool fileMode) const {
  int total = 0;
  for (const Doc& d : m_docs)
    if (d.fileMode == fileMode)
      for (const auto& e : d.stack) total += e->sizeKB;
  return total;
}

bool CUndoCache::pushStep(CUndoStep* step, bool storeBeyondLimit) {
  if (!step) return false;
  const int di = findDoc(step->getDoc());
  if (di < 0) {
    delete step;
    return false;
  }
  m_bPushFailureShown = false;
  const bool fileMode = m_docs[di].fileMode;
  const int limit = fileMode ? m_fileLimitKB : m_memoryLimitKB;
  if (limit < 0) return fail(m_docs[di], step);
  const int size = step->getSizeKB();
  // A step larger than the whole limit would not fit with every step gone:
  // the other documents keep theirs.
  if (size > limit && !storeBeyondLimit) return fail(m_docs[di], step);

  for (;;) {
    if (getTotalKB(fileMode) + size <= limit) break;
    Doc* victim = nullptr;
    for (Doc& d : m_docs)
      if (d.fileMode == fileMode && !d.stack.empty() && (!victim || d.stack.size() > victim->stack.size()))
        victim = &d;
    if (!victim) {
      if (storeBeyondLimit) break;
      return fail(m_docs[di], step);
    }
    dropEntry(*victim, 0);
  }

  auto entry = std::make_unique<CUndoEntry>();
  const uint64_t presize = size > 0 ? static_cast<uint64_t>(size) * 1024 : 0;
  CDiskFile disk;
  if (fileMode) {
    entry->fileName = nextFreeFileName();
    if (!disk.open(entry->fileName, CDiskFile::modeCreate)) return fail(m_docs[di], step);
  }
  // Storing may throw (a full disk, a step's own failure): the step, its
  // storage and the document's now incomplete history go, and the user is
  // told, instead of leaving an orphan undo file behind.
  try {
    uint64_t length = 0;
    if (fileMode) {
      if (presize > 0) {
        const uint8_t zero = 0;
        disk.seek(presize - 1);
        disk.write(&zero, 1);
      }
      disk.seek(0);
      CArchive ar(disk, CArchive::store);
      step->store(ar);
      ar.Flush();
      length = disk.getLength();
      disk.close();
    } else {
      entry->memFile = std::make_unique<CMemFile>(std::vector<uint8_t>(presize));
      entry->memFile->seek(0);
      CArchive ar(*entry->memFile, CArchive::store);
      step->store(ar);
      ar.Flush();
      length = entry->memFile->getLength();
    }
    entry->sizeKB = static_cast<int>(length / 1024);
  } catch (const std::exception& ex) {
    const std::string reason = writeFailureReason(ex);
    m_lastError = fmt::format(
        "Fehler: Der Rückgängig-Schritt '{}' konnte nicht gespeichert werden{}\n\n"
        "Die bisherigen Rückgängig-Schritte dieses Dokuments wurden verworfen.",
        step->getDescription(), reason.empty() ? fmt::format(" ({}).", ex.what()) : ". " + reason);
    if (fileMode) {
      try {
        disk.close();
      } catch (const CArchiveException&) {
      }
      deleteFile(entry->fileName);
    }
    fail(m_docs[di], step);
    AfxMessageBox(m_lastError, MB_OK | MB_ICONWARNING);
    m_bPushFailureShown = true;
    return false;
  }
  entry->step.reset(step);
  m_docs[di].stack.push_back(std::move(entry));
  return true;
}

bool CUndoCache::canUndo(const void* doc) const {
  const int i = findDoc(doc);
  return i >= 0 && !m_docs[i].stack.empty();
}

std::string CUndoCache::getUndoText(const void* doc) const {
  const int i = findDoc(doc);
  if (i < 0 || m_docs[i].stack.empty()) return "";
  return m_docs[i].stack.back()->step->getDescription();
}

namespace {
constexpr const char* kUndoFailed = "Ausführen des Rückgängig-Schritts konnte nicht erfolgen.";
}  // namespace

bool CUndoCache::undo(const void* doc) {
  const int i = findDoc(doc);
  if (i < 0 || m_docs[i].stack.empty()) {
    m_lastError = kUndoFailed;
    return false;
  }
  Doc& d = m_docs[i];
  CUndoEntry& e = *d.stack.back();
  const std::string& title = e.step->getDescription();
  CDiskFile disk;
  CFile* storage = e.memFile.get();
  if (!storage) {
    // Moved away or locked for now: the step may still be read later.
    if (!disk.open(e.fileName, CDiskFile::modeRead)) {
      m_lastError = fmt::format(
          "{}\n\nDie Datei des Rückgängig-Schritts '{}' fehlt oder kann nicht geöffnet werden:\n{}\n\n"
          "Das Dokument ist unverändert, die Rückgängig-Schritte bleiben erhalten.",
          kUndoFailed, title, e.fileName);
      return false;
    }
    storage = &disk;
  }
  bool damaged = false;
  std::string damage;
  try {
    storage->seek(0);
    CArchive ar(*storage, CArchive::load);
    e.step->read(ar);
    disk.close();
  } catch (const std::bad_array_new_length& ex) {
    // A size taken from damaged data, not a lack of memory.
    damaged = true;
    damage = ex.what();
  } catch (const std::bad_alloc&) {
    // The read has changed nothing and the step is whole: kept for another
    // try once memory is free.
    m_lastError = fmt::format(
        "{}\n\nFür den Rückgängig-Schritt '{}' ist nicht genügend Arbeitsspeicher vorhanden. Das Dokument ist "
        "unverändert, die Rückgängig-Schritte bleiben erhalten.\n\nBitte schließen Sie andere Dokumente oder "
        "Programme und versuchen Sie es erneut.",
        kUndoFailed, title);
    return false;
  } catch (const std::exception& ex) {
    damaged = true;
    damage = ex.what();
  }
  if (damaged) {
    // The older steps lead back from this step's state only, which can no
    // longer be reached: they go with it.
    const bool older = d.stack.size() > 1;
    m_lastError = fmt::format(
        "{}\n\nDie Daten des Rückgängig-Schritts '{}' sind beschädigt oder unvollständig ({}). Das Dokument ist "
        "unverändert.\n\n{}",
        kUndoFailed, title, damage,
        older ? "Dieser und alle älteren Rückgängig-Schritte des Dokuments wurden verworfen."
              : "Der Rückgängig-Schritt wurde verworfen.");
    clearEntries(d);
    return false;
  }
  // Read whole: from here on the undo cannot fail. The entry leaves the
  // stack first, so that the views, told of the change, see it gone.
  std::unique_ptr<CUndoEntry> done = takeEntry(d, d.stack.size() - 1);
  m_lastError.clear();
  done->step->apply();
  return true;
}

void CUndoCache::clearDoc(const void* doc) {
  const int i = findDoc(doc);
  if (i >= 0) clearEntries(m_docs[i]);
}

void CUndoCache::dropTop(const void* doc) {
  const int i = findDoc(doc);
  if (i >= 0 && !m_docs[i].stack.empty()) dropEntry(m_docs[i], m_docs[i].stack.size() - 1);
}

void CUndoCache::notifySteps(const void* doc, int code, int value) {
  const int i = findDoc(doc);
  if (i < 0) return;
  for (const auto& e : m_docs[i].stack) e->step->notify(code, value);
}

int CUndoCache::getStepCount(const void* doc) const {
  const int i = findDoc(doc);
  return i < 0 ? 0 : static_cast<int>(m_docs[i].stack.size());
}

const CUndoEntry* CUndoCache::getEntry(const void* doc, int index) const {
  const int i = findDoc(doc);
  if (i < 0 || index < 0 || index >= static_cast<int>(m_docs[i].stack.size())) return nullptr;
  return m_docs[i].stack[index].get();
}
