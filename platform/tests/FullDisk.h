#pragma once
#include "platform/Archive.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <limits>

// A disk that fills up while a test runs: the disk files' writes go through
// until freeBytes are used, then the rest fails as the system fails a write
// to a full disk (ENOSPC, or the error given). written() counts the bytes
// that went through, so that a first run can measure what a writer writes.
class ScopedFullDisk {
 public:
  explicit ScopedFullDisk(uint64_t freeBytes = 0, int error = ENOSPC) {
    s_free = freeBytes;
    s_written = 0;
    s_error = error;
    m_before = replaceFileWrite(&write);
  }
  ~ScopedFullDisk() { replaceFileWrite(m_before); }
  ScopedFullDisk(const ScopedFullDisk&) = delete;
  ScopedFullDisk& operator=(const ScopedFullDisk&) = delete;

  static constexpr uint64_t kUnlimited = std::numeric_limits<uint64_t>::max();
  uint64_t written() const { return s_written; }

 private:
  static size_t write(const void* buf, size_t size, size_t count, std::FILE* fp) {
    uint64_t left = s_free.load();
    size_t fits = 0;
    do {
      fits = size == 0 ? count : static_cast<size_t>(std::min<uint64_t>(count, left / size));
    } while (!s_free.compare_exchange_weak(left, left - fits * size));
    const size_t done = fits ? std::fwrite(buf, size, fits, fp) : 0;
    s_written += done * size;
    if (done < count) errno = done < fits ? errno : s_error.load();
    return done;
  }

  static inline std::atomic<uint64_t> s_free{0};
  static inline std::atomic<uint64_t> s_written{0};
  static inline std::atomic<int> s_error{ENOSPC};
  FileWriteCall m_before = nullptr;
};
