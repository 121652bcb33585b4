/*
 * Tests the bit vector and the Huffman coder that works on it: bit packing, archive form, code
 * assignment and refusal of damaged input. Bit strings given as text pass through fromString and
 * bitsOf, while storeBits, storeTree and loadTree move vectors and trees through archive bytes.
 * treeBytes assembles stored trees by hand, which also allows malformed ones. A coder needs a
 * successful init or loadInit before createEncodeTab, decode or saveInit may be called.
 */
#include "audio/HuffmanCoding.h"

#include "analysis/model/tests/ArchiveTestUtil.h"
#include "framework/NumericHelpers.h"

#include <gtest/gtest.h>

#include <string>

using archive_test::ByteWriter;
using archive_test::Bytes;

namespace {

// Character i shows bit i, so index 0 is leftmost and a number stored low bit first reads
// reversed: 2 in two bits gives "01".
std::string bitsOf(const CBitVector& v) {
  std::string s;
  for (int i = 0; i < v.getCount(); ++i) s += v.getBit(i) ? '1' : '0';
  return s;
}

CBitVector fromString(const std::string& s) {
  CBitVector v;
  for (char c : s) v.pushBack(c == '1');
  return v;
}

// Taken by value because serialize also loads and may change its vector; const vectors and
// temporaries can be passed this way.
Bytes storeBits(CBitVector v) {
  return archive_test::store([&](CArchive& ar) { v.serialize(ar); });
}

Bytes storeTree(CHuffmanCoding& h, bool withProbabilities) {
  return archive_test::store([&](CArchive& ar) { h.saveInit(ar, withProbabilities); });
}

// The stored form of a tree given as its pre-order bit string.
Bytes treeBytes(int32_t count, const std::string& preorder) {
  CBitVector v;
  // The leading 0 flag marks a tree stored without probabilities, as saveInit writes it for
  // withProbabilities false.
  v.pushBack(false);
  writeInt32Bits(count, v);
  v.append(fromString(preorder));
  return storeBits(v);
}

void loadTree(const Bytes& bytes, CHuffmanCoding& h) {
  archive_test::load(bytes, [&](CArchive& ar) { h.loadInit(ar); });
}

}  // namespace

TEST(BitVector, ResizePushBackAndAppendKeepUnusedBitsZero) {
  // The 37 ones dropped by the shrink must not return when the vector grows to 40 bits again; only
  // the first three survive, followed by the pushed 0.
  CBitVector v = fromString(std::string(40, '1'));
  v.resize(3);
  v.pushBack(false);
  v.resize(40);
  EXPECT_EQ(bitsOf(v), "1110" + std::string(36, '0'));

  // An append at bit offset 5 splits each appended word over two words.
  CBitVector a = fromString("10110");
  const std::string tail = "1" + std::string(30, '0') + "11" + std::string(8, '1');
  a.append(fromString(tail));
  EXPECT_EQ(bitsOf(a), "10110" + tail);
  EXPECT_EQ(a.getWords().size(), 2u);
  // 46 bits use 14 bits of the second 32-bit word. Shifting those out leaves the 18 unused upper
  // bits, which have to be zero.
  EXPECT_EQ(a.getWords()[1] >> (a.getCount() - 32), 0u);
  a.append(CBitVector());
  EXPECT_EQ(a.getCount(), 46);
  // The vector is source and target at once, so append has to work from the 46 bits held before
  // the call while it grows to 92.
  a.append(a);
  EXPECT_EQ(bitsOf(a), "10110" + tail + "10110" + tail);
}

TEST(BitVector, GetByteAndNumberHelpers) {
  CBitVector v;
  // The widths 10, 32, 64 and 3 put the integer at offset 10 and the double at offset 42, so both
  // cross word boundaries. pos advances by each width read and ends at 109.
  writeBits(0x2A5, 10, v);
  writeInt32Bits(-2, v);
  writeDoubleBits(-1.25e-7, v);
  writeBits(5, 3, v);
  int pos = 0;
  EXPECT_EQ(readBits(10, v, pos), 0x2A5);
  EXPECT_EQ(readInt32Bits(v, pos), -2);
  EXPECT_EQ(readDoubleBits(v, pos), -1.25e-7);
  EXPECT_EQ(readBits(3, v, pos), 5);
  EXPECT_EQ(pos, v.getCount());
  EXPECT_EQ(v.getByte(0), 0xA5);
  EXPECT_EQ(v.getByte(4), 0xAA);  // 0x2A5 >> 4, then bits 0 and 1 of -2
  // The last byte of the storage: nothing beyond the words is read.
  CBitVector w = fromString(std::string(32, '1'));
  // Only bits 28 to 31 exist; the four positions past the end read as 0, which gives 0x0F.
  EXPECT_EQ(w.getByte(28), 0x0F);
  for (auto [n, bits] : {std::pair{1, 0}, {2, 1}, {3, 2}, {4, 2}, {5, 3}, {511, 9}, {512, 9}})
    EXPECT_EQ(bitsForSymbols(n), bits) << n;
}

TEST(BitVector, ArchiveLayout) {
  // The bit count comes first, then the complete words, then only as many bytes as the remaining
  // bits need. For 42 bits that is one word and 10 further bits in two bytes, 0xFF and 0x03.
  struct Case {
    int bits;
    Bytes expected;
  } cases[] = {
      {0, ByteWriter().i32(0).get()},
      {32, ByteWriter().i32(32).u32(0xFFFFFFFFu).get()},
      {33, ByteWriter().i32(33).u32(0xFFFFFFFFu).u8(1).get()},
      {42, ByteWriter().i32(42).u32(0xFFFFFFFFu).u8(0xFF).u8(0x03).get()},
  };
  for (const Case& c : cases) {
    const CBitVector v = fromString(std::string(c.bits, '1'));
    EXPECT_EQ(storeBits(v), c.expected) << c.bits;
    CBitVector back;
    EXPECT_TRUE(archive_test::load(c.expected, [&](CArchive& ar) { back.serialize(ar); }));
    EXPECT_EQ(back, v);
  }
}

TEST(BitVector, DamagedArchiveIsRefusedAndKeepsTheVector) {
  const CBitVector held = fromString("1011");
  archive_test::expectEveryPrefixRefused(storeBits(fromString(std::string(42, '1'))), held,
                                         [](CArchive& ar, CBitVector& v) { v.serialize(ar); });
  // A negative count, and a count of 2^31 - 1 bits backed by just 4 bytes, must both throw before
  // the held bits are touched.
  for (const Bytes& bad : {ByteWriter().i32(-1).get(), ByteWriter().i32(0x7FFFFFFF).u32(0).get()}) {
    CBitVector v = held;
    EXPECT_THROW(archive_test::load(bad, [&](CArchive& ar) { v.serialize(ar); }),
                 CArchiveException);
    EXPECT_EQ(v, held);
  }
  // Stray bits above the count in the last byte are dropped, so appends stay exact.
  CBitVector v;
  archive_test::load(ByteWriter().i32(3).u8(0xFF).get(), [&](CArchive& ar) { v.serialize(ar); });
  v.append(fromString("0"));
  EXPECT_EQ(bitsOf(v), "1110");
}

TEST(HuffmanCoding, CodesFollowTheTieBreaks) {
  // For 1, 2, 4, 8 the symbols 0 and 1 merge to 3, then with 4 to 7, then with 8. The merged node
  // takes branch 1 in both later steps although its sum is the smaller one, so probability alone
  // does not decide the branch. Between the two leaves 2 and 1, the smaller gets 0.
  struct Case {
    std::vector<double> p;
    std::vector<std::string> codes;
  } cases[] = {
      {{1.0, 1.0}, {"0", "1"}},
      {{2.0, 1.0}, {"1", "0"}},
      {{1.0, 1.0, 1.0, 1.0}, {"00", "01", "10", "11"}},
      {{1.0, 2.0, 4.0, 8.0}, {"110", "111", "10", "0"}},
  };
  for (const Case& c : cases) {
    CHuffmanCoding h;
    h.init(c.p);
    for (size_t s = 0; s < c.codes.size(); ++s)
      EXPECT_EQ(bitsOf(h.getCode(static_cast<int>(s))), c.codes[s]) << s;
  }
  CHuffmanCoding h;
  h.init({1.0, 2.0, 4.0, 8.0});
  // A leaf counts as height 1, so three inner nodes in a chain give the root height 4.
  EXPECT_EQ(h.getRoot()->data.height, 4);
  EXPECT_EQ(h.getRoot()->child[1]->data.height, 3);
}

TEST(HuffmanCoding, EncodeWithAndWithoutTableDecodeBack) {
  seedRandom(5);
  std::vector<double> p(511);
  // About a tenth of the symbols get a large weight, so code lengths vary widely. The 0.001 floor
  // keeps each probability above zero, which init demands.
  for (double& v : p) v = 0.001 + (random01() < 0.1 ? 100.0 * random01() : 0.0);
  CHuffmanCoding h;
  h.init(p);
  std::vector<int> symbols;
  for (int i = 0; i < 3000; ++i) symbols.push_back(static_cast<int>(random01() * 511));
  CBitVector walked, tabled;
  // This call has to come before createEncodeTab, so that it encodes without the table and gives
  // the reference for the second run.
  ASSERT_TRUE(h.encode(symbols, walked));
  h.createEncodeTab();
  tabled.pushBack(true);  // an odd start offset exercises the split appends
  ASSERT_TRUE(h.encode(symbols, tabled));
  CBitVector shifted = fromString("1");
  shifted.append(walked);
  EXPECT_EQ(tabled, shifted);

  std::vector<uint16_t> decoded;
  walked.pushBack(false);  // an incomplete code at the end is dropped
  h.decode(walked, decoded);
  EXPECT_EQ(std::vector<int>(decoded.begin(), decoded.end()), symbols);

  CBitVector partial;
  // Encoding stops at the first symbol outside 0 to 510: the code of 3 stays appended and 4 is not
  // reached.
  EXPECT_FALSE(h.encode({3, 511, 4}, partial));
  EXPECT_EQ(partial, h.getCode(3));
  EXPECT_FALSE(h.encode({-1}, partial));
}

TEST(HuffmanCoding, StoredTreeRestoresTheCodes) {
  CHuffmanCoding h;
  h.init({1.0, 2.0, 4.0, 8.0});
  // flag 0, count 4, then in pre-order: inner, leaf 3, inner, leaf 2, inner,
  // leaf 0, leaf 1, with 2-bit symbols low bit first
  EXPECT_EQ(storeTree(h, false), treeBytes(4, "0111" "0101" "0" "100" "110"));
  for (bool withP : {false, true}) {
    CHuffmanCoding back;
    loadTree(storeTree(h, withP), back);
    ASSERT_EQ(back.getSymbolCount(), 4);
    for (int s = 0; s < 4; ++s) EXPECT_EQ(back.getCode(s), h.getCode(s));
    // Stored probabilities bring back the sum 1 + 2 + 4 + 8 = 15 in the root. Without them it is
    // 0, yet the codes agree because they follow from the tree shape.
    EXPECT_EQ(back.getRoot()->data.probability, withP ? 15.0 : 0.0);
    EXPECT_EQ(back.getRoot()->data.height, 4);
  }
}

TEST(HuffmanCoding, DamagedTreesAreRefusedAndKeepTheCode) {
  CHuffmanCoding held;
  held.init({1.0, 2.0, 4.0, 8.0});
  const Bytes valid = storeTree(held, true);
  struct Case {
    const char* what;
    Bytes bytes;
  } cases[] = {
      {"count 1", treeBytes(1, "0" "1" "1")},
      {"count 0", treeBytes(0, "011")},
      {"negative count", treeBytes(-5, "0" "1" "1")},
      {"count beyond the bits", treeBytes(1000, "0" "1" "1")},
      {"symbol out of range", treeBytes(3, "0" "100" "111")},
      {"symbol twice", treeBytes(4, "0" "101" "101")},
      {"single leaf", treeBytes(4, "101" "0000000")},
      {"ends early", treeBytes(4, "0" "100" "0" "1")},
      {"deeper than its count", treeBytes(3, "0" "0" "0" "100" "101" "110" "100")},
      {"negative bit count", ByteWriter().i32(-40).get()},
  };
  for (const Case& c : cases) {
    CHuffmanCoding h;
    // A good tree is loaded first, so the comparison after the exception shows that a refused load
    // leaves the previous code in place.
    loadTree(valid, h);
    EXPECT_THROW(loadTree(c.bytes, h), CArchiveException) << c.what;
    for (int s = 0; s < 4; ++s) EXPECT_EQ(h.getCode(s), held.getCode(s)) << c.what;
  }
  for (size_t n = 0; n < valid.size(); ++n) {
    CHuffmanCoding h;
    EXPECT_THROW(loadTree(Bytes(valid.begin(), valid.begin() + n), h), CArchiveException) << n;
  }
  // A long chain of inner nodes ends by the depth bound, not by the stack.
  CHuffmanCoding h;
  EXPECT_THROW(loadTree(treeBytes(600000, std::string(600000, '0')), h), CArchiveException);
  seedRandom(9);
  for (int round = 0; round < 300; ++round) {
    Bytes junk(static_cast<size_t>(random01() * 80));
    for (auto& b : junk) b = static_cast<uint8_t>(random01() * 256);
    try {
      // Junk may happen to form a valid tree, and then its decoded symbols must stay below the
      // count. An exception of another type is not caught here and fails the test.
      loadTree(junk, h);
      CBitVector bits = fromString("0110101101");
      std::vector<uint16_t> out;
      h.decode(bits, out);
      for (uint16_t s : out) EXPECT_LT(s, h.getSymbolCount());
    } catch (const CArchiveException&) {
    }
  }
}

TEST(HuffmanCodingDeathTest, MisuseIsFatal) {
  CHuffmanCoding h;
  // EXPECT_EXIT runs its statement in a child process, so h stays uninitialised in this one and
  // the "Not init" checks below still apply.
  EXPECT_EXIT(h.init({1.0}), testing::ExitedWithCode(1), "CHuffmanCoding::init - Invalid vector size");
  EXPECT_EXIT(h.init({1.0, 0.0}), testing::ExitedWithCode(1),
              "CHuffmanCoding::init - Invalid probability value");
  // NaN compares false with everything, so a plain check for p <= 0 would let it through.
  EXPECT_EXIT(h.init({1.0, std::nan("")}), testing::ExitedWithCode(1),
              "CHuffmanCoding::init - Invalid probability value");
  EXPECT_EXIT(h.createEncodeTab(), testing::ExitedWithCode(1), "CHuffmanCoding::createEncodeTab - Not init");
  std::vector<uint16_t> out;
  EXPECT_EXIT(h.decode(CBitVector(), out), testing::ExitedWithCode(1), "CHuffmanCoding::decode - Not init");
  EXPECT_EXIT(storeTree(h, false), testing::ExitedWithCode(1), "CHuffmanCoding::saveInit - Not init");
}
