#pragma once
#include <cstdint>
#include <vector>

class CArchive;

// A growable vector of bits. Bit i lives in word i / 32 at bit i mod 32
// (bit 0 the least significant); bits of the last word beyond the count are
// always 0. Stored formats use the archive layout: it must not change.
class CBitVector {
 public:
  CBitVector() = default;

  int getCount() const { return numBits; }
  const std::vector<uint32_t>& getWords() const { return words; }

  // Shrinking clears the dropped bits of the new last word; growing adds 0s.
  void resize(int n);
  void clear() { resize(0); }
  // No range check: i must be below the count.
  void setBit(int i, bool value) {
    const uint32_t mask = 1u << (i & 31);
    if (value) words[i >> 5] |= mask; else words[i >> 5] &= ~mask;
  }
  bool getBit(int i) const { return (words[i >> 5] >> (i & 31)) & 1u; }
  void pushBack(bool value);
  // The 8 bits from bit i on; bits beyond the words read as 0.
  uint8_t getByte(int i) const;
  // Appends every bit of other, word by word.
  void append(const CBitVector& other);

  // The count as int32, the full words, then the used bytes of a partial
  // last word. Loading refuses a negative count or one that the archive
  // cannot hold with CArchiveException, leaving this vector unchanged.
  void serialize(CArchive& ar);

  bool operator==(const CBitVector&) const = default;

 private:
  int32_t numBits = 0;
  std::vector<uint32_t> words;
};

// Bit-stream helpers; numbers go least significant bit first.
inline void writeBit(bool value, CBitVector& v) { v.pushBack(value); }
// The n low bits of value, n >= 1.
void writeBits(int value, int n, CBitVector& v);
inline void writeInt32Bits(int32_t value, CBitVector& v) { writeBits(value, 32, v); }
// The IEEE-754 image, low 32-bit half first.
void writeDoubleBits(double value, CBitVector& v);
// No range checks: the caller knows that pos + n bits are there.
inline bool readBit(const CBitVector& v, int& pos) { return v.getBit(pos++); }
int readBits(int n, const CBitVector& v, int& pos);
inline int32_t readInt32Bits(const CBitVector& v, int& pos) { return readBits(32, v, pos); }
double readDoubleBits(const CBitVector& v, int& pos);
// Bits needed for the values 0..n-1: 0 for n = 1, 1 for 2, 9 for 511.
int bitsForSymbols(int n);
