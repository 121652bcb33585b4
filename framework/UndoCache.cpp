#include "framework/UndoCache.h"

#include "framework/FileHelpers.h"
#include "platform/Archive.h"
#include "platform/Document.h"
#include "platform/MessageService.h"

#include <fmt/format.h>

#include <sys/stat.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstring>
#include <new>
#include <stdexcept>

namespace {

// A 64-bit checksum over a byte stream, in four lanes of 8-byte words that
// a multiplication mixes, fast enough to run over every undo file on undo.
class CChecksum {
 public:
  void add(const void* data, size_t n) {
    const auto* p = static_cast<const uint8_t*>(data);
    m_total += n;
    if (m_fill > 0) {
      const size_t k = std::min(n, kBlock - m_fill);
      std::memcpy(m_block + m_fill, p, k);
      m_fill += k;
      p += k;
      n -= k;
      if (m_fill < kBlock) return;
      mix(m_block, 1);
      m_fill = 0;
    }
    const size_t blocks = n / kBlock;
    mix(p, blocks);
    p += blocks * kBlock;
    n -= blocks * kBlock;
    std::memcpy(m_block, p, n);
    m_fill = n;
  }
  void addZeros(uint64_t n) {
    static constexpr uint8_t zeros[4096] = {};
    for (; n > 0; n -= std::min<uint64_t>(n, sizeof zeros)) add(zeros, std::min<uint64_t>(n, sizeof zeros));
  }
  uint64_t value() const {
    uint64_t lane[4];
    std::memcpy(lane, m_lane, sizeof lane);
    if (m_fill > 0) {
      uint8_t last[kBlock] = {};
      std::memcpy(last, m_block, m_fill);
      for (int i = 0; i < 4; ++i) lane[i] = round(lane[i], word(last + 8 * i));
    }
    uint64_t h = m_total * kP5;
    for (uint64_t l : lane) h = (std::rotl(h ^ round(0, l), 27) * kP1) + kP4;
    h ^= h >> 33;
    h *= kP2;
    h ^= h >> 29;
    h *= kP3;
    return h ^ (h >> 32);
  }

 private:
  static constexpr size_t kBlock = 32;
  static constexpr uint64_t kP1 = 0x9E3779B185EBCA87ull, kP2 = 0xC2B2AE3D27D4EB4Full, kP3 = 0x165667B19E3779F9ull,
                            kP4 = 0x85EBCA77C2B2AE63ull, kP5 = 0x27D4EB2F165667C5ull;
  static uint64_t word(const uint8_t* p) {
    uint64_t w;
    std::memcpy(&w, p, 8);
    return w;
  }
  static uint64_t round(uint64_t acc, uint64_t w) { return std::rotl(acc + w * kP2, 31) * kP1; }
  // The lanes in locals: the bytes could alias members, which would
  // otherwise be stored and loaded again for every word.
  void mix(const uint8_t* p, size_t blocks) {
    uint64_t a = m_lane[0], b = m_lane[1], c = m_lane[2], d = m_lane[3];
    for (; blocks > 0; --blocks, p += kBlock) {
      a = round(a, word(p));
      b = round(b, word(p + 8));
      c = round(c, word(p + 16));
      d = round(d, word(p + 24));
    }
    m_lane[0] = a;
    m_lane[1] = b;
    m_lane[2] = c;
    m_lane[3] = d;
  }

  uint64_t m_lane[4] = {kP1 + kP2, kP2, 0, 0 - kP1};
  uint8_t m_block[kBlock] = {};
  size_t m_fill = 0;
  uint64_t m_total = 0;
};

// The undo file as a step stores it: what the archive writes in order from
// the start goes into the checksum on its way. A step that seeks elsewhere
// leaves the sum to a pass over the file.
class CSummingFile final : public CFile {
 public:
  explicit CSummingFile(CDiskFile& file) : m_file(file) {}
  size_t read(void* buf, size_t n) override {
    m_inOrder = false;
    const size_t k = m_file.read(buf, n);
    m_pos += k;
    return k;
  }
  void write(const void* buf, size_t n) override {
    m_file.write(buf, n);
    if (m_inOrder && m_pos == m_summed) {
      m_sum.add(buf, n);
      m_summed += n;
    } else {
      m_inOrder = false;
    }
    m_pos += n;
  }
  uint64_t getPosition() const override { return m_pos; }
  uint64_t getLength() const override { return m_file.getLength(); }
  void seek(uint64_t pos) override {
    m_file.seek(pos);
    m_pos = pos;
  }
  void flush() override { m_file.flush(); }

  // The checksum of the first `length` bytes, the zeros the cache put
  // beyond the data included; false when the writes did not come in order.
  bool checksum(uint64_t length, uint64_t& sum) {
    if (!m_inOrder || m_summed > length) return false;
    m_sum.addZeros(length - m_summed);
    sum = m_sum.value();
    return true;
  }

 private:
  CDiskFile& m_file;
  CChecksum m_sum;
  uint64_t m_pos = 0, m_summed = 0;
  bool m_inOrder = true;
};

// The checksum of the first `length` bytes of an open file; false when
// they cannot all be read.
bool sumFile(CDiskFile& file, uint64_t length, uint64_t& sum) {
  uint8_t buffer[65536];
  CChecksum summed;
  file.seek(0);
  for (uint64_t left = length; left > 0;) {
    const size_t n = static_cast<size_t>(std::min<uint64_t>(left, sizeof buffer));
    if (file.read(buffer, n) != n) return false;
    summed.add(buffer, n);
    left -= n;
  }
  sum = summed.value();
  return true;
}

}  // namespace

void CUndoStep::notify(int, int) {}

CUndoEntry::~CUndoEntry() = default;

// Room for the bare failure, which must be told when memory is short.
CUndoCache::CUndoCache() { m_lastError.reserve(256); }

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

void CUndoCache::addDoc(const void* doc, bool fileMode, CDocument* document) {
  if (findDoc(doc) >= 0) return;
  m_docs.push_back(Doc{doc, fileMode, {}, document});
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
  // The command goes on without its step.
  d.unrecorded = d.changed;
  return false;
}

namespace {
constexpr const char* kStepsDropped = "\n\nDie bisherigen Rückgängig-Schritte dieses Dokuments wurden verworfen.";
// Built ahead: with memory too short even for the message, the bare failure
// is told, never an empty box. With and without earlier steps dropped.
const std::string g_notStoredTexts[2] = {
    "Fehler: Der Rückgängig-Schritt konnte nicht gespeichert werden.",
    std::string("Fehler: Der Rückgängig-Schritt konnte nicht gespeichert werden.") + kStepsDropped};
}  // namespace

// fail, and the one box that says why (why follows "gespeichert werden").
// The text is built before anything goes.
bool CUndoCache::refuse(Doc& d, CUndoStep* step, const char* why) {
  const bool drops = !d.stack.empty();
  try {
    m_lastError = fmt::format("Fehler: Der Rückgängig-Schritt '{}' konnte nicht gespeichert werden{}{}",
                              step->getDescription(), *why ? why : ".", drops ? kStepsDropped : "");
  } catch (...) {
    m_lastError.clear();
  }
  fail(d, step);
  m_bPushFailureShown = true;
  const std::string& bare = g_notStoredTexts[drops ? 1 : 0];
  if (m_lastError.empty() && m_lastError.capacity() >= bare.size()) m_lastError.assign(bare);
  AfxMessageBox(m_lastError.empty() ? bare : m_lastError, MB_OK | MB_ICONWARNING);
  return false;
}

void CUndoCache::announceChange(const void* doc) noexcept {
  const int i = findDoc(doc);
  if (i >= 0) m_docs[static_cast<size_t>(i)].changed = m_docs[static_cast<size_t>(i)].unrecorded = ++m_changes;
}

CommandOutcome CUndoCommandWatch::commandFailed() noexcept {
  CommandOutcome outcome = CommandOutcome::unchanged;
  // By index: a view told of the change might register a document.
  for (size_t i = 0; i < m_cache.m_docs.size(); ++i) {
    const CUndoCache::Doc& d = m_cache.m_docs[i];
    if (d.changed <= m_since) continue;
    const bool undoable = d.unrecorded <= m_since && d.recorded > m_since && !d.stack.empty() &&
                          d.stack.back()->change == d.recorded;
    if (!undoable) outcome = CommandOutcome::changedForGood;
    else if (outcome == CommandOutcome::unchanged) outcome = CommandOutcome::undoable;
    CDocument* doc = d.document;
    if (!doc) continue;
    doc->SetModifiedFlag(true);
    try {
      doc->UpdateAllViews(nullptr);
    } catch (...) {
      // Memory is short: the views catch up with the next update.
    }
  }
  m_since = m_cache.changeCount();
  return outcome;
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
  std::unique_ptr<CUndoStep> owned(step);
  const int di = findDoc(step->getDoc());
  if (di < 0) return false;
  m_bPushFailureShown = false;
  // The command changes the document next, whether the step is stored or
  // not; it counts as recorded only once it is on the stack.
  const uint64_t change = m_docs[di].changed = ++m_changes;
  const bool fileMode = m_docs[di].fileMode;
  const int limit = fileMode ? m_fileLimitKB : m_memoryLimitKB;
  if (limit < 0) {
    if (m_docs[di].offTold) return fail(m_docs[di], owned.release());
    m_docs[di].offTold = true;
    return refuse(m_docs[di], owned.release(),
                  fileMode ? ". Die Rückgängig-Dateien sind nicht eingerichtet (siehe 'Extras / Optionen / "
                             "Verschiedenes')."
                           : ". Der Rückgängig-Speicher ist nicht eingerichtet (siehe 'Extras / Optionen / "
                             "Verschiedenes').");
  }
  constexpr const char* kTooLarge =
      ". Er ist größer als der gesamte Rückgängig-Speicher (siehe 'Extras / Optionen / Verschiedenes'); die "
      "Änderung kann nicht rückgängig gemacht werden.";
  const int size = step->getSizeKB();
  // A step larger than the whole limit would not fit with every step gone:
  // the other documents keep theirs.
  if (size > limit && !storeBeyondLimit) return refuse(m_docs[di], owned.release(), kTooLarge);

  for (;;) {
    if (getTotalKB(fileMode) + size <= limit) break;
    Doc* victim = nullptr;
    for (Doc& d : m_docs)
      if (d.fileMode == fileMode && !d.stack.empty() && (!victim || d.stack.size() > victim->stack.size()))
        victim = &d;
    if (!victim) {
      if (storeBeyondLimit) break;
      return refuse(m_docs[di], owned.release(), kTooLarge);
    }
    dropEntry(*victim, 0);
  }

  std::unique_ptr<CUndoEntry> entry;
  const uint64_t presize = size > 0 ? static_cast<uint64_t>(size) * 1024 : 0;
  CDiskFile disk;
  CSummingFile summing(disk);
  // Storing may throw (a full disk, memory running out, a step's own
  // failure): the step, its storage and the document's now incomplete
  // history go, and the user is told, instead of leaving an orphan undo file
  // behind.
  try {
    entry = std::make_unique<CUndoEntry>();
    // The push at the end must not fail once the file is written.
    m_docs[di].stack.reserve(m_docs[di].stack.size() + 1);
    uint64_t length = 0;
    if (fileMode) {
      entry->fileName = nextFreeFileName();
      if (!disk.open(entry->fileName, CDiskFile::modeCreate)) {
        // A folder a cleaner removed, no free inode or descriptor, no access.
        const int err = errno;
        throw CArchiveException(CArchiveException::writeFailed,
                                fmt::format("Die Datei '{}' kann nicht angelegt werden. {}", entry->fileName,
                                            writeErrorText(err)),
                                err);
      }
      if (presize > 0) {
        const uint8_t zero = 0;
        disk.seek(presize - 1);
        disk.write(&zero, 1);
      }
      summing.seek(0);
      CArchive ar(summing, CArchive::store);
      step->store(ar);
      ar.Flush();
      length = disk.getLength();
      disk.close();
      entry->length = length;
      if (!summing.checksum(length, entry->checksum)) {
        CDiskFile written;
        if (!written.open(entry->fileName, CDiskFile::modeRead) || !sumFile(written, length, entry->checksum))
          throw CArchiveException(CArchiveException::badFormat, "die Datei kann nicht wieder gelesen werden");
      }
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
    if (fileMode && entry && !entry->fileName.empty()) {
      try {
        disk.close();
      } catch (const CArchiveException&) {
      }
      deleteFile(entry->fileName);
    }
    std::string reason;
    try {
      reason = writeFailureReason(ex);
      reason = reason.empty() ? fmt::format(" ({}).", ex.what()) : ". " + reason;
    } catch (...) {
      // refuse tells the bare failure.
    }
    return refuse(m_docs[di], owned.release(), reason.c_str());
  }
  entry->step = std::move(owned);
  entry->change = change;
  m_docs[di].stack.push_back(std::move(entry));
  m_docs[di].recorded = change;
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
constexpr const char* kStepsKept = "Das Dokument ist unverändert, die Rückgängig-Schritte bleiben erhalten.";
constexpr const char* kSizeReason = "ungültige Größenangabe";

const char* droppedText(bool older) {
  return older ? "Dieser und alle älteren Rückgängig-Schritte des Dokuments wurden verworfen."
               : "Der Rückgängig-Schritt wurde verworfen.";
}

// The message into `to`; when memory does not suffice even for that, the
// bare failure (the cache keeps room for it).
template <class Build>
void tell(std::string& to, Build build) noexcept {
  try {
    to = build();
  } catch (...) {
    to.clear();
    if (to.capacity() >= std::strlen(kUndoFailed)) to.assign(kUndoFailed);
  }
}

// Why an undo file cannot be opened for now, in words.
std::string openReason(int err) {
  switch (err) {
    case EACCES:
    case EPERM:
      return "keine Zugriffsberechtigung";
    case EMFILE:
    case ENFILE:
      return "zu viele geöffnete Dateien";
    case ENOMEM:
      return "nicht genügend Arbeitsspeicher";
    case EIO:
      return "Ein-/Ausgabefehler";
    case ENAMETOOLONG:
      return "der Dateiname ist zu lang";
    default: {
      const char* name = strerrorname_np(err);
      return name ? fmt::format("Systemfehler {}", name) : fmt::format("Systemfehler {}", err);
    }
  }
}

// An open that may succeed later: the user frees descriptors or memory, or
// gives the access back. Any other error (a failing medium, a path the
// system no longer resolves) leaves the file as good as lost.
bool mayPass(int err) {
  return err == EACCES || err == EPERM || err == EMFILE || err == ENFILE || err == ENOMEM || err == EINTR ||
         err == EAGAIN;
}

// A path that no longer leads to the file: deleted, or a folder on the way
// gone or replaced.
bool isGone(int err) { return err == ENOENT || err == ENOTDIR || err == ELOOP; }

// A step that can be tried again once memory is free.
std::string noMemoryText(const std::string& title) {
  return fmt::format(
      "{}\n\nFür den Rückgängig-Schritt '{}' ist nicht genügend Arbeitsspeicher vorhanden. {}\n\nBitte schließen "
      "Sie andere Dokumente oder Programme und versuchen Sie es erneut.",
      kUndoFailed, title, kStepsKept);
}
}  // namespace

CUndoCache::ReadOutcome CUndoCache::readTop(CUndoEntry& e, bool older) noexcept {
  const std::string& title = e.step->getDescription();
  const auto damaged = [&](const char* why) {
    tell(m_lastError, [&] {
      return fmt::format(
          "{}\n\nDie Daten des Rückgängig-Schritts '{}' sind beschädigt oder unvollständig ({}). Das Dokument ist "
          "unverändert.\n\n{}",
          kUndoFailed, title, why, droppedText(older));
    });
    return ReadOutcome::dropped;
  };
  const auto gone = [&](const char* what) {
    tell(m_lastError, [&] {
      return fmt::format("{}\n\nDie Datei des Rückgängig-Schritts '{}' {}:\n{}\n\nDas Dokument ist unverändert. {}",
                         kUndoFailed, title, what, e.fileName, droppedText(older));
    });
    return ReadOutcome::dropped;
  };
  const auto cannotOpen = [&](int err) {
    if (!mayPass(err)) {
      tell(m_lastError, [&] {
        return fmt::format(
            "{}\n\nDie Datei des Rückgängig-Schritts '{}' kann nicht geöffnet werden ({}):\n{}\n\nDas Dokument ist "
            "unverändert. {}",
            kUndoFailed, title, openReason(err), e.fileName, droppedText(older));
      });
      return ReadOutcome::dropped;
    }
    tell(m_lastError, [&] {
      return fmt::format(
          "{}\n\nDie Datei des Rückgängig-Schritts '{}' kann im Moment nicht geöffnet werden ({}):\n{}\n\n{}",
          kUndoFailed, title, openReason(err), e.fileName, kStepsKept);
    });
    return ReadOutcome::kept;
  };
  constexpr const char* kDeleted = "ist nicht mehr vorhanden (gelöscht oder verschoben)";
  try {
    CDiskFile disk;
    CFile* storage = e.memFile.get();
    if (!storage) {
      // Only the bytes stored, unchanged, are the step: a file that another
      // program changed since is damaged even where its values look valid.
      struct stat st {};
      if (::stat(e.fileName.c_str(), &st) != 0) {
        const int err = errno;
        return isGone(err) ? gone(kDeleted) : cannotOpen(err);
      }
      if (!S_ISREG(st.st_mode)) return gone("wurde durch etwas anderes als eine Datei ersetzt");
      if (static_cast<uint64_t>(st.st_size) != e.length) return damaged("die Datei hat nicht mehr ihre Länge");
      if (!disk.open(e.fileName, CDiskFile::modeRead)) {
        const int err = errno;
        return ::stat(e.fileName.c_str(), &st) != 0 && isGone(errno) ? gone(kDeleted) : cannotOpen(err);
      }
      uint64_t sum = 0;
      if (!sumFile(disk, e.length, sum)) return damaged("die Datei kann nicht vollständig gelesen werden");
      if (sum != e.checksum) return damaged("die Datei wurde seit dem Speichern verändert");
      storage = &disk;
    }
    storage->seek(0);
    CArchive ar(*storage, CArchive::load);
    e.step->read(ar);
    disk.abandon();
    return ReadOutcome::read;
  } catch (const CArchiveException& ex) {
    return damaged(ex.what());
  } catch (const std::bad_array_new_length&) {
    // A size taken from damaged data, not a lack of memory.
    return damaged(kSizeReason);
  } catch (const std::bad_alloc&) {
    // The read has changed nothing and the step is whole: kept for another
    // try once memory is free.
    tell(m_lastError, [&] { return noMemoryText(title); });
    return ReadOutcome::kept;
  } catch (const std::length_error&) {
    return damaged(kSizeReason);
  } catch (...) {
    return damaged("unerwarteter Fehler beim Lesen");
  }
}

bool CUndoCache::undo(const void* doc) {
  const int i = findDoc(doc);
  if (i < 0 || m_docs[i].stack.empty()) {
    tell(m_lastError, [] { return std::string(kUndoFailed); });
    return false;
  }
  Doc& d = m_docs[i];
  CUndoEntry& e = *d.stack.back();
  switch (readTop(e, d.stack.size() > 1)) {
    case ReadOutcome::kept:
      return false;
    case ReadOutcome::dropped:
      // The older steps lead back from this step's state only, which can no
      // longer be reached: they go with it.
      clearEntries(d);
      return false;
    case ReadOutcome::read:
      break;
  }
  // Nothing has changed yet: views that cannot take the news keep the step
  // as a read that ran out of memory does.
  try {
    e.step->announce();
  } catch (...) {
    tell(m_lastError, [&] { return noMemoryText(e.step->getDescription()); });
    return false;
  }
  // Read whole: from here on the undo cannot fail. The entry leaves the
  // stack first, so that the views, told of the change, see it gone.
  std::unique_ptr<CUndoEntry> done = takeEntry(d, d.stack.size() - 1);
  m_lastError.clear();
  // The state is back whatever follows: the steps mark the document
  // modified before they update the views, which is what may still fail.
  bool shortOfMemory = false, failed = false;
  try {
    done->step->apply();
  } catch (const std::bad_alloc&) {
    shortOfMemory = true;
  } catch (...) {
    failed = true;
  }
  if (!shortOfMemory && !failed) return true;
  tell(m_lastError, [&] {
    return fmt::format("Der Rückgängig-Schritt '{}' wurde ausgeführt, doch die Anzeige konnte danach nicht "
                       "vollständig aktualisiert werden{}.",
                       done->step->getDescription(),
                       shortOfMemory ? " (nicht genügend Arbeitsspeicher). Bitte schließen Sie andere Dokumente "
                                       "oder Programme"
                                     : "");
  });
  try {
    AfxMessageBox(m_lastError, MB_OK | MB_ICONWARNING);
  } catch (...) {
    // Nothing more can be told.
  }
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
