#include "framework/OutOfMemory.h"

#include "platform/MessageService.h"

#include <utility>

const char* const kOutOfMemoryText =
    "Fehler: Für diese Aktion ist nicht genügend Arbeitsspeicher vorhanden. Sie wurde abgebrochen.\n\n"
    "Bitte schließen Sie andere Dokumente oder Programme und versuchen Sie es erneut.";

const char* const kOutOfMemoryChangedText =
    "Fehler: Für diese Aktion ist nicht genügend Arbeitsspeicher vorhanden. Sie wurde vorzeitig beendet, und das "
    "Dokument wurde dabei teilweise geändert. Mit Strg+Z (Rückgängig) nehmen Sie diese Änderung zurück.\n\n"
    "Bitte schließen Sie andere Dokumente oder Programme und versuchen Sie es erneut.";

void showOutOfMemory(bool changed) {
  AfxMessageBox(changed ? kOutOfMemoryChangedText : kOutOfMemoryText, MB_OK | MB_ICONERROR);
}

namespace {
std::atomic<CCommandWatch*> g_watch{nullptr};
}

void setCommandWatch(CCommandWatch* watch) noexcept { g_watch = watch; }
CCommandWatch* commandWatch() noexcept { return g_watch.load(); }

bool isOutOfMemory(const std::exception_ptr& e) noexcept {
  if (!e) return false;
  try {
    std::rethrow_exception(e);
  } catch (const std::bad_alloc&) {
    return true;
  } catch (const std::length_error&) {
    return true;
  } catch (...) {
  }
  return false;
}

void CWorkerFailure::keep(std::exception_ptr e) noexcept {
  std::lock_guard<std::mutex> lock(m_lock);
  if (!m_first) m_first = std::move(e);
  m_failed = true;
}

void CWorkerFailure::rethrow() {
  std::exception_ptr e;
  {
    std::lock_guard<std::mutex> lock(m_lock);
    e = std::move(m_first);
    m_failed = false;
  }
  if (e) std::rethrow_exception(e);
}

void CWorkerFailure::clear() noexcept {
  std::lock_guard<std::mutex> lock(m_lock);
  m_first = nullptr;
  m_failed = false;
}
