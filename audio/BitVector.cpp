/*
 * Packs bits into 32-bit words and builds streams of integers and doubles on top of them. Changes
 * of length keep the unused bits of the last word at 0, because appending only ORs into place and
 * equality compares whole words. Stream readers advance the caller's position and must run in the
 * order and widths of the writes.
 */
#include "audio/BitVector.h"

#include "platform/Archive.h"

#include <bit>
#include <cstring>

void CBitVector::resize(int n) {
  if (n < 0) n = 0;
  // Shrinking to 37 bits masks word 1 with 0x1F, keeping bits 32 to 36. A multiple of 32 leaves no
  // partial word to mask.
  if (n < numBits && (n & 31) != 0) words[n >> 5] &= (1u << (n & 31)) - 1u;
  numBits = n;
  words.resize((static_cast<size_t>(n) + 31) / 32, 0u);
}

void CBitVector::pushBack(bool value) {
  if ((numBits & 31) == 0) words.push_back(0u);
  ++numBits;
  if (value) words[(numBits - 1) >> 5] |= 1u << ((numBits - 1) & 31);
}

uint8_t CBitVector::getByte(int i) const {
  const size_t byteIndex = static_cast<size_t>(i) >> 3;
  const size_t byteCount = words.size() * 4;
  auto byteAt = [this](size_t k) -> unsigned { return (words[k >> 2] >> (8 * (k & 3))) & 0xFFu; };
  // For i = 13 the result takes the upper 3 bits of byte 1 and the lower 5 bits of byte 2.
  unsigned v = byteAt(byteIndex);
  if (byteIndex + 1 < byteCount) v |= byteAt(byteIndex + 1) << 8;
  return static_cast<uint8_t>(v >> (i & 7));
}

void CBitVector::append(const CBitVector& other) {
  if (other.numBits == 0) return;
  // Resizing would alter the source while it is being read, hence the copy.
  if (&other == this) {
    const CBitVector copy = other;
    append(copy);
    return;
  }
  const int start = numBits;
  const int shift = start & 31;
  const size_t base = static_cast<size_t>(start) >> 5;
  numBits = start + other.numBits;
  words.resize((static_cast<size_t>(numBits) + 31) / 32, 0u);
  const size_t n = other.words.size();
  if (shift == 0) {
    std::memcpy(words.data() + base, other.words.data(), n * sizeof(uint32_t));
    return;
  }
  // Appending 30 bits to 40 gives shift 8: the low 24 bits of the source word go into word 1, the
  // rest into word 2. Shift 0 is handled above because shifting by 32 is undefined.
  for (size_t k = 0; k < n; ++k) {
    const uint32_t w = other.words[k];
    words[base + k] |= w << shift;
    // The spill is 0 beyond the last word, since other's unused bits are 0.
    if (base + k + 1 < words.size()) words[base + k + 1] |= w >> (32 - shift);
  }
}

void CBitVector::serialize(CArchive& ar) {
  if (ar.IsStoring()) {
    ar << numBits;
    const size_t bytes = (static_cast<size_t>(numBits) + 7) / 8;
    // The words are little-endian in memory, as in the stored layout.
    static_assert(std::endian::native == std::endian::little);
    if (bytes) ar.Write(words.data(), bytes);
    return;
  }
  int32_t n = 0;
  ar >> n;
  if (n < 0) throw CArchiveException(CArchiveException::badFormat, "negative bit count");
  const uint64_t bytes = (static_cast<uint64_t>(n) + 7) / 8;
  // Tested before allocating, so a damaged count cannot demand a huge buffer.
  if (bytes > ar.bytesLeft()) throw CArchiveException(CArchiveException::endOfFile, "bit vector beyond the end");
  std::vector<uint32_t> loaded((static_cast<size_t>(n) + 31) / 32, 0u);
  if (bytes) ar.readExact(loaded.data(), static_cast<size_t>(bytes));
  // Stored padding bits may be set; they are cleared here.
  if (n & 31) loaded.back() &= (1u << (n & 31)) - 1u;
  numBits = n;
  words.swap(loaded);
}

void writeBits(int value, int n, CBitVector& v) {
  const uint32_t u = static_cast<uint32_t>(value);
  for (int k = 0; k < n; ++k) v.pushBack((u >> k) & 1u);
}

void writeDoubleBits(double value, CBitVector& v) {
  const uint64_t image = std::bit_cast<uint64_t>(value);
  writeInt32Bits(static_cast<int32_t>(static_cast<uint32_t>(image)), v);
  writeInt32Bits(static_cast<int32_t>(static_cast<uint32_t>(image >> 32)), v);
}

int readBits(int n, const CBitVector& v, int& pos) {
  uint32_t result = 0;
  for (int k = 0; k < n; ++k) result |= static_cast<uint32_t>(v.getBit(pos++)) << k;
  return static_cast<int>(result);
}

double readDoubleBits(const CBitVector& v, int& pos) {
  const uint64_t lo = static_cast<uint32_t>(readInt32Bits(v, pos));
  const uint64_t hi = static_cast<uint32_t>(readInt32Bits(v, pos));
  return std::bit_cast<double>(lo | (hi << 32));
}

// For n = 5 the loop sees 4, 2 and 1, giving 3 bits.
int bitsForSymbols(int n) {
  int bits = 0;
  for (int v = n - 1; v > 0; v >>= 1) ++bits;
  return bits;
}
