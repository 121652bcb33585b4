/*
 * Keeps one pointer to the file dialog service in use, next to a scripted service and a parser for
 * filter strings. Callers go through fileDialogService, which falls back to the static cancelling
 * service while the pointer is null. The pointer owns nothing, so an installed service must
 * outlive its use, and scoped installs must end in reverse order to restore the right one.
 */
#include "platform/FileDialogService.h"

#include <atomic>

namespace {
CancelFileDialogService g_cancelService;
std::atomic<IFileDialogService*> g_service{nullptr};
}  // namespace

void ScriptedFileDialogService::answer(const std::string& path, int filterIndex) {
  std::lock_guard lock(m_mutex);
  m_answers.push_back(FileDialogResult{path, filterIndex});
}

void ScriptedFileDialogService::answerCancel() {
  std::lock_guard lock(m_mutex);
  m_answers.push_back(std::nullopt);
}

std::optional<FileDialogResult> ScriptedFileDialogService::promptFileName(
    const FileDialogRequest& request) {
  std::lock_guard lock(m_mutex);
  // Recorded before the queue is checked, so a request cancelled for want of an answer is listed
  // too.
  m_requests.push_back(request);
  if (m_answers.empty()) return std::nullopt;
  std::optional<FileDialogResult> a = m_answers.front();
  m_answers.pop_front();
  if (a && a->filterIndex == 0) a->filterIndex = request.filterIndex;
  return a;
}

std::vector<FileDialogRequest> ScriptedFileDialogService::requests() const {
  std::lock_guard lock(m_mutex);
  return m_requests;
}

void ScriptedFileDialogService::clear() {
  std::lock_guard lock(m_mutex);
  m_answers.clear();
  m_requests.clear();
}

IFileDialogService& fileDialogService() {
  IFileDialogService* s = g_service.load();
  return s ? *s : g_cancelService;
}

void setFileDialogService(IFileDialogService* service) { g_service.store(service); }

ScopedFileDialogService::ScopedFileDialogService(IFileDialogService& s)
    : m_previous(g_service.load()) {
  setFileDialogService(&s);
}

ScopedFileDialogService::~ScopedFileDialogService() { setFileDialogService(m_previous); }

std::vector<std::pair<std::string, std::string>> parseFileFilter(const std::string& filter) {
  std::vector<std::pair<std::string, std::string>> out;
  size_t pos = 0;
  // "A|*.a|B|*.b||" gives (A, *.a) and (B, *.b); pos then stands on the last "|", where nameEnd ==
  // pos ends the loop. Without closing bars the last patterns run to the end of the string.
  while (pos < filter.size()) {
    const size_t nameEnd = filter.find('|', pos);
    if (nameEnd == std::string::npos || nameEnd == pos) break;
    const size_t patEnd = filter.find('|', nameEnd + 1);
    std::string name = filter.substr(pos, nameEnd - pos);
    std::string patterns = filter.substr(
        nameEnd + 1, (patEnd == std::string::npos ? filter.size() : patEnd) - nameEnd - 1);
    if (patterns.empty()) break;
    out.emplace_back(std::move(name), std::move(patterns));
    if (patEnd == std::string::npos) break;
    pos = patEnd + 1;
  }
  return out;
}
