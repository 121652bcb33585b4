#pragma once
// The sanitizer stage looks for races. An exhaustive sweep on one thread
// (every truncation of a file, every damage of a record) shows it none that
// a sample of its cases would miss, and takes minutes under the sanitizer:
// scripts/tsan sets QS_SWEEP_STEP=k, and such a sweep then runs its cases
// 0, k, 2k, ... The plain stage never sets it, and every case runs there.
// Only for sweeps whose code starts no thread.

#include <cstddef>
#include <cstdlib>

namespace sweep {

// Every step()-th case runs; 1 (every case) unless QS_SWEEP_STEP says more.
inline std::size_t step() {
  static const std::size_t k = [] {
    const char* s = std::getenv("QS_SWEEP_STEP");
    if (!s || !*s) return std::size_t{1};
    char* end = nullptr;
    const unsigned long v = std::strtoul(s, &end, 10);
    return *end == '\0' && v >= 1 && v <= 1000000 ? static_cast<std::size_t>(v) : std::size_t{1};
  }();
  return k;
}

// Whether case i (counted from 0) of a sweep runs.
inline bool takes(std::size_t i) { return i % step() == 0; }

}  // namespace sweep
