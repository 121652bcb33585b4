#pragma once
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

// File dialogs for opening and saving. The program installs a Qt
// implementation; without one every dialog is cancelled. Tests script the
// chosen names.

enum : unsigned {
  OFN_READONLY = 0x1,
  OFN_OVERWRITEPROMPT = 0x2,
  OFN_HIDEREADONLY = 0x4,
  OFN_PATHMUSTEXIST = 0x800,
  OFN_FILEMUSTEXIST = 0x1000,
};

struct FileDialogRequest {
  bool openFileDialog = false;  // else a dialog for saving
  std::string title;            // empty: the dialog's own
  std::string fileName;         // the proposed name, possibly with its folder
  std::string initialFolder;    // empty: the folder of fileName, else the dialog's choice
  std::string defaultExt;       // without its dot; added to a name typed without one
  unsigned flags = 0;           // OFN_*
  std::string filter;           // "Name|*.a;*.b|Name 2|*.c||", as the file dialogs take it
  int filterIndex = 1;          // 1-based entry of filter shown first
};

struct FileDialogResult {
  std::string path;  // UTF-8
  int filterIndex;   // 1-based entry chosen last
};

class IFileDialogService {
 public:
  virtual ~IFileDialogService() = default;
  // nullopt when the user cancels. User-interface thread.
  virtual std::optional<FileDialogResult> promptFileName(const FileDialogRequest& request) = 0;
};

// Cancels every dialog: nobody can be asked.
class CancelFileDialogService : public IFileDialogService {
 public:
  std::optional<FileDialogResult> promptFileName(const FileDialogRequest&) override {
    return std::nullopt;
  }
};

// For tests: records every request and answers from a queue (cancel when
// the queue is empty).
class ScriptedFileDialogService : public IFileDialogService {
 public:
  // filterIndex 0 answers the request's own index.
  void answer(const std::string& path, int filterIndex = 0);
  void answerCancel();
  std::optional<FileDialogResult> promptFileName(const FileDialogRequest& request) override;
  std::vector<FileDialogRequest> requests() const;
  void clear();

 private:
  mutable std::mutex m_mutex;
  std::deque<std::optional<FileDialogResult>> m_answers;
  std::vector<FileDialogRequest> m_requests;
};

// The service in use; null restores the cancelling one.
IFileDialogService& fileDialogService();
void setFileDialogService(IFileDialogService* service);

// Installs a service for a scope and restores the previous one.
class ScopedFileDialogService {
 public:
  explicit ScopedFileDialogService(IFileDialogService& s);
  ~ScopedFileDialogService();
  ScopedFileDialogService(const ScopedFileDialogService&) = delete;
  ScopedFileDialogService& operator=(const ScopedFileDialogService&) = delete;

 private:
  IFileDialogService* m_previous;
};

// The entries of a filter string as (name, patterns) pairs; the patterns
// keep their ";" separators. An empty name or empty patterns end the list,
// as the closing "|" does.
std::vector<std::pair<std::string, std::string>> parseFileFilter(const std::string& filter);
