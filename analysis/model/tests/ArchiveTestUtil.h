#pragma once
#include "platform/Archive.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

// Small helpers for byte-exact archive tests.
namespace archive_test {

using Bytes = std::vector<uint8_t>;

// Builds expected archives by hand, little-endian.
class ByteWriter {
 public:
  ByteWriter& i32(int32_t v) { return raw(&v, 4); }
  ByteWriter& u32(uint32_t v) { return raw(&v, 4); }
  ByteWriter& i16(int16_t v) { return raw(&v, 2); }
  ByteWriter& u16(uint16_t v) { return raw(&v, 2); }
  ByteWriter& u8(uint8_t v) { return raw(&v, 1); }
  ByteWriter& f32(float v) { return raw(&v, 4); }
  ByteWriter& f64(double v) { return raw(&v, 8); }
  ByteWriter& bytes(const Bytes& b) {
    m_bytes.insert(m_bytes.end(), b.begin(), b.end());
    return *this;
  }
  const Bytes& get() const { return m_bytes; }

 private:
  ByteWriter& raw(const void* p, size_t n) {
    const auto* b = static_cast<const uint8_t*>(p);
    m_bytes.insert(m_bytes.end(), b, b + n);
    return *this;
  }
  Bytes m_bytes;
};

inline Bytes store(const std::function<void(CArchive&)>& fn) {
  CMemFile f;
  CArchive ar(f, CArchive::store);
  fn(ar);
  return f.data();
}

// Loads and reports whether every byte was consumed.
inline bool load(const Bytes& bytes, const std::function<void(CArchive&)>& fn) {
  CMemFile f(bytes);
  CArchive ar(f, CArchive::load);
  fn(ar);
  return ar.bytesLeft() == 0;
}

// Every proper prefix of a valid archive must be refused with an archive
// exception and leave the target as it was (initial).
template <typename T, typename LoadFn>
void expectEveryPrefixRefused(const Bytes& valid, const T& initial, LoadFn loadFn) {
  for (size_t n = 0; n < valid.size(); ++n) {
    SCOPED_TRACE("prefix of " + std::to_string(n) + " bytes");
    T target = initial;
    CMemFile f(Bytes(valid.begin(), valid.begin() + static_cast<long>(n)));
    CArchive ar(f, CArchive::load);
    EXPECT_THROW(loadFn(ar, target), CArchiveException);
    EXPECT_TRUE(target == initial);
  }
}

}  // namespace archive_test
