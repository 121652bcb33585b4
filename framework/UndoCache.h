#pragma once
#include "framework/OutOfMemory.h"

#include <cstdint>
#include <memory>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

class CArchive;
class CDocument;
class CMemFile;

// One recorded edit: writes the state an edit is about to change and later
// puts it back. Concrete steps belong to the documents (CDocUndoStep).
class CUndoStep {
 public:
  // doc is only an identity (the owning document's address).
  CUndoStep(const void* doc, std::string description)
      : m_doc(doc), m_description(std::move(description)) {}
  virtual ~CUndoStep() = default;
  CUndoStep(const CUndoStep&) = delete;
  CUndoStep& operator=(const CUndoStep&) = delete;

  virtual void store(CArchive& ar) = 0;
  // Expected size of the stored data in KB, asked before storing.
  virtual int getSizeKB() = 0;
  // A change in the document (code 1: the tone carpet was recomputed).
  virtual void notify(int code, int value);

  const void* getDoc() const { return m_doc; }
  const std::string& getDescription() const { return m_description; }

 private:
  // An undo comes in the two phases the cache drives, so that no step can
  // change its document while its data may still turn out short or damaged.
  // read takes everything from the archive and allocates whatever apply will
  // need; it may throw (damaged data, too little memory) and cannot change
  // the document. A read that throws may be repeated. apply then puts the
  // state in place, which cannot fail, and tells the views.
  // Between the two, announce tells the views of the coming change, so that
  // nothing reads the document while it changes; it may throw and changes
  // nothing.
  friend class CUndoCache;
  virtual void read(CArchive& ar) = 0;
  virtual void announce() {}
  virtual void apply() = 0;

  const void* m_doc;
  std::string m_description;
};

// A step of one kind of document. The document is reached only through the
// reference each phase is given: const while storing and reading, writable
// only in the apply, which is noexcept.
template <class Doc>
class CDocUndoStep : public CUndoStep {
 public:
  void store(CArchive& ar) final { storeState(ar, std::as_const(*m_pDoc)); }
  int getSizeKB() final { return sizeKB(std::as_const(*m_pDoc)); }

 protected:
  CDocUndoStep(Doc* doc, std::string description) : CUndoStep(doc, std::move(description)), m_pDoc(doc) {}

  // What the archive holds; a step that keeps its state in members stores
  // nothing.
  virtual void storeState(CArchive&, const Doc&) {}
  virtual int sizeKB(const Doc&) const { return 0; }
  // The first phase: reads the archive into the step and prepares all that
  // applyState needs, every allocation included.
  virtual void readState(CArchive&, const Doc&) {}
  // After a whole read, before the change: the views hear of it.
  virtual void beforeApply(Doc&) {}
  // The second phase: puts the prepared state into the document.
  virtual void applyState(Doc& doc) noexcept = 0;
  // What derives from the state put back, the modified flag, the views. A
  // step whose recomputation runs out of memory leaves the document
  // consistent and marked modified and tells the user; anything it throws
  // reaches the cache, which reports it.
  virtual void afterApply(Doc&) {}

 private:
  void read(CArchive& ar) final { readState(ar, std::as_const(*m_pDoc)); }
  void announce() final { beforeApply(*m_pDoc); }
  void apply() final {
    applyState(*m_pDoc);
    afterApply(*m_pDoc);
  }

  Doc* const m_pDoc;
};

// One stored step: its data in memory or in a numbered undo file.
struct CUndoEntry {
  std::unique_ptr<CMemFile> memFile;  // memory mode
  std::string fileName;               // file mode: full path
  int sizeKB = 0;                     // stored length / 1024
  std::unique_ptr<CUndoStep> step;
  // File mode: the bytes stored and their checksum, by which an undo tells
  // a file changed on disk since (by another program, a damaged medium).
  uint64_t length = 0;
  uint64_t checksum = 0;
  // The cache's changeCount its push announced.
  uint64_t change = 0;
  ~CUndoEntry();
};

// The undo stacks of all documents. Each document stores its steps either
// in memory or in undo files; each storage mode keeps its total size within
// a limit in KB by dropping the oldest steps of the document with the most
// steps. User-interface thread only.
class CUndoCache {
 public:
  CUndoCache();
  ~CUndoCache();
  CUndoCache(const CUndoCache&) = delete;
  CUndoCache& operator=(const CUndoCache&) = delete;

  // Drops every entry, removes the undo files and takes the new limits
  // (negative: that mode off). False when file mode was asked for but the
  // folder is missing or not writable; file mode is then off.
  bool configure(int memoryLimitKB, int fileLimitKB, const std::string& folder);

  // A registered document keeps its mode and stack when registered again.
  // A document of the framework is also the one a command that stopped
  // half-way marks (CUndoCommandWatch).
  template <class D>
  void registerDoc(D* doc, bool fileMode) {
    if constexpr (std::is_convertible_v<D*, CDocument*>) addDoc(doc, fileMode, doc);
    else addDoc(doc, fileMode, nullptr);
  }
  void unregisterDoc(const void* doc);

  // Stores the step for its document and owns it from now on. False when it
  // cannot be stored; the step is then destroyed and the document's undo
  // history cleared, and the user reads why in one box: the system's
  // reason, or that the step does not fit, and that the earlier steps went
  // when there were any. Only where the document's storage mode is off (its
  // setup failed and said so) the box comes once per document. A step
  // larger than the whole limit is refused before any step of another
  // document is dropped.
  // Every command records its step before it changes the document, so a
  // push, stored or not, announces a change (changeCount).
  bool pushStep(CUndoStep* step, bool storeBeyondLimit = false);
  // Whether the last pushStep has shown a message of its own, so that its
  // caller does not show a second one.
  bool pushFailureShown() const { return m_bPushFailureShown; }

  // A change that cannot be undone, announced before it is made, as a push
  // announces the others. A command that stops after it is marked all the
  // same, though Strg+Z would take back the step before.
  void announceChange(const void* doc) noexcept;
  // Counts the announced changes of all documents.
  uint64_t changeCount() const noexcept { return m_changes; }

  bool canUndo(const void* doc) const;
  // Description of the newest step, "" when there is none.
  std::string getUndoText(const void* doc) const;
  // Restores and drops the newest step: reads it whole, then applies it.
  // False when there is none or it cannot be read; the document is then as
  // it was, and getLastError says why. A failure that may pass keeps the
  // step and the history, so that the undo can be tried again: a read that
  // runs out of memory, a file that cannot be opened for now (no access, no
  // free descriptor, no memory). Data that are gone or damaged (the file
  // deleted, replaced, of another length or checksum, unreadable by any
  // other error of the system, or refused by the step) drop the step and
  // the older ones, which lead back from its state only. Throws nothing:
  // once the state is back the undo counts as done, and a failure after it
  // is shown at once.
  bool undo(const void* doc);
  void clearDoc(const void* doc);
  void dropTop(const void* doc);
  void notifySteps(const void* doc, int code, int value);

  // Text of the last storing or restoring failure ("" when none yet); after
  // a failed undo the whole message for the user.
  const std::string& getLastError() const { return m_lastError; }

  int getMemoryLimitKB() const { return m_memoryLimitKB; }
  int getFileLimitKB() const { return m_fileLimitKB; }
  const std::string& getFolder() const { return m_folder; }
  // Entries of a document, oldest first (empty for unknown documents).
  int getStepCount(const void* doc) const;
  const CUndoEntry* getEntry(const void* doc, int index) const;
  // Sum of the sizes of all entries of one storage mode.
  int getTotalKB(bool fileMode) const;

  static constexpr const char* filePrefix = "UndoFile";
  static constexpr const char* fileExtension = ".bin";
  static constexpr int memFileGrowBytes = 102400;

 private:
  friend class CUndoCommandWatch;
  struct Doc {
    const void* key;
    bool fileMode;
    std::vector<std::unique_ptr<CUndoEntry>> stack;  // oldest first
    CDocument* document = nullptr;
    // changeCount when its last change was announced, when its last step
    // was stored, and when its last change without a stored step (one that
    // cannot be undone, or a push that failed) was announced.
    uint64_t changed = 0, recorded = 0, unrecorded = 0;
    // The user has heard that its storage mode is off.
    bool offTold = false;
  };

  // What reading the newest step came to; m_lastError says why not.
  enum class ReadOutcome { read, kept, dropped };
  ReadOutcome readTop(CUndoEntry& e, bool older) noexcept;

  void addDoc(const void* doc, bool fileMode, CDocument* document);
  int findDoc(const void* doc) const;
  bool refuse(Doc& d, CUndoStep* step, const char* why);
  void deleteUndoFiles() const;
  std::string nextFreeFileName() const;
  std::string undoFileName(int number) const;
  void dropEntry(Doc& d, size_t index);
  std::unique_ptr<CUndoEntry> takeEntry(Doc& d, size_t index);
  void clearEntries(Doc& d);
  bool fail(Doc& d, CUndoStep* step);

  int m_memoryLimitKB = 50000;
  int m_fileLimitKB = -1;
  std::string m_folder;
  std::vector<Doc> m_docs;
  std::string m_lastError;
  bool m_bPushFailureShown = false;
  uint64_t m_changes = 0;
};

// The program's watch over a command of the user (setCommandWatch): a
// command that failed after it announced a change to a document (recorded
// its step, mostly) leaves that document marked modified and its views told
// with a full update. So no command has to see to it at each of its
// allocations. commandFailed says undoable only when the newest step of
// every document changed since commandBegins was stored by the command and
// no change of the command went without a stored step: then Strg+Z takes
// back what the command did, not the step before it.
class CUndoCommandWatch final : public CCommandWatch {
 public:
  explicit CUndoCommandWatch(CUndoCache& cache) : m_cache(cache) {}
  void commandBegins() noexcept override { m_since = m_cache.changeCount(); }
  CommandOutcome commandFailed() noexcept override;

 private:
  CUndoCache& m_cache;
  uint64_t m_since = 0;
};
