#pragma once
#include <cstddef>
#include <cstdint>

// FNV-1a over raw bytes: the golden hashes of computed spectra and carpets.
inline uint64_t fnv1a(uint64_t h, const void* data, size_t n) {
  const auto* p = static_cast<const uint8_t*>(data);
  for (size_t i = 0; i < n; ++i) {
    h ^= p[i];
    h *= 0x100000001b3ull;
  }
  return h;
}
