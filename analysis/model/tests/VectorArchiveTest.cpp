#include "analysis/model/VectorArchive.h"

#include "ArchiveTestUtil.h"

#include <gtest/gtest.h>

using namespace archive_test;

namespace {

// A record with its own version word, whose version 1 lacks the second field.
struct VersionedRecord {
  int32_t a = 0;
  int32_t b = -1;
  int32_t writeVersion = 2;
  void serialize(CArchive& ar) {
    int32_t v = writeVersion;
    ar.io(v);
    ar.io(a);
    if (v >= 2) ar.io(b);
  }
  bool operator==(const VersionedRecord& o) const { return a == o.a && b == o.b; }
};

TEST(VectorArchiveTest, GoldenBytesPerElementType) {
  std::vector<int32_t> ints{1, -2};
  std::vector<float> floats{0.5f};
  std::vector<std::string> texts{"", "Grüße"};
  std::vector<VersionedRecord> recs{{7, 8, 2}};
  const Bytes bytes = store([&](CArchive& ar) {
    serializeVector(ar, ints);
    serializeVector(ar, floats);
    serializeVector(ar, texts);
    serializeVector(ar, recs);
  });
  const Bytes want = ByteWriter()
                         .i32(2).i32(1).i32(-2)
                         .i32(1).f32(0.5f)
                         .i32(2).u8(0).u8(5).bytes({'G', 'r', 0xFC, 0xDF, 'e'})
                         .i32(1).i32(2).i32(7).i32(8)
                         .get();
  EXPECT_EQ(bytes, want);

  std::vector<int32_t> ints2{9, 9, 9};
  std::vector<float> floats2;
  std::vector<std::string> texts2{"x"};
  std::vector<VersionedRecord> recs2;
  EXPECT_TRUE(load(bytes, [&](CArchive& ar) {
    serializeVector(ar, ints2);
    serializeVector(ar, floats2);
    serializeVector(ar, texts2);
    serializeVector(ar, recs2, 4);
  }));
  EXPECT_EQ(ints2, ints);
  EXPECT_EQ(floats2, floats);
  EXPECT_EQ(texts2, texts);
  EXPECT_EQ(recs2, recs);
}

TEST(VectorArchiveTest, ExplicitTemplateArgumentsPickTheElementForm) {
  std::vector<int> v{3};
  const Bytes bytes = store([&](CArchive& ar) { serializeVector<int>(ar, v); });
  EXPECT_EQ(bytes, ByteWriter().i32(1).i32(3).get());
}

TEST(VectorArchiveTest, EmptyVectorIsTheCountAlone) {
  std::vector<int32_t> empty;
  EXPECT_EQ(store([&](CArchive& ar) { serializeVector(ar, empty); }), ByteWriter().i32(0).get());
  std::vector<int32_t> v{1, 2, 3};
  EXPECT_TRUE(load(ByteWriter().i32(0).get(), [&](CArchive& ar) { serializeVector(ar, v); }));
  EXPECT_TRUE(v.empty());
}

TEST(VectorArchiveTest, LoadingResizesToTheCount) {
  std::vector<int32_t> five{1, 2, 3, 4, 5};
  EXPECT_TRUE(load(ByteWriter().i32(3).i32(7).i32(8).i32(9).get(),
                   [&](CArchive& ar) { serializeVector(ar, five); }));
  EXPECT_EQ(five, (std::vector<int32_t>{7, 8, 9}));
  std::vector<int32_t> three{1, 2, 3};
  EXPECT_TRUE(load(ByteWriter().i32(5).i32(5).i32(4).i32(3).i32(2).i32(1).get(),
                   [&](CArchive& ar) { serializeVector(ar, three); }));
  EXPECT_EQ(three, (std::vector<int32_t>{5, 4, 3, 2, 1}));
}

TEST(VectorArchiveTest, OlderRecordsKeepTheFieldsTheyLack) {
  // Two version-1 records into a vector of one: the kept element keeps its b,
  // the appended one has the default b.
  std::vector<VersionedRecord> v{{1, 42, 2}};
  EXPECT_TRUE(load(ByteWriter().i32(2).i32(1).i32(10).i32(1).i32(11).get(),
                   [&](CArchive& ar) { serializeVector(ar, v, 4); }));
  ASSERT_EQ(v.size(), 2u);
  EXPECT_EQ(v[0], (VersionedRecord{10, 42}));
  EXPECT_EQ(v[1], (VersionedRecord{11, -1}));
}

TEST(VectorArchiveTest, CountsTheDataCannotHoldAreRefusedBeforeAllocating) {
  struct Case {
    const char* name;
    Bytes bytes;
  };
  const Case cases[] = {
      {"negative", ByteWriter().i32(-1).get()},
      {"huge", ByteWriter().i32(0x7FFFFFFF).i32(1).get()},
      {"one int short", ByteWriter().i32(3).i32(1).i32(2).get()},
      {"int count over float bytes", ByteWriter().i32(2).bytes({1, 2, 3, 4, 5, 6, 7}).get()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<int32_t> ints;
    EXPECT_THROW(load(c.bytes, [&](CArchive& ar) { serializeVector(ar, ints); }),
                 CArchiveException);
  }
  for (const Bytes& b : {ByteWriter().i32(-5).get(), ByteWriter().i32(6).u8(0).u8(0).get()}) {
    std::vector<std::string> texts;
    EXPECT_THROW(load(b, [&](CArchive& ar) { serializeVector(ar, texts); }), CArchiveException);
    EXPECT_TRUE(texts.empty());
  }
  std::vector<VersionedRecord> recs;
  EXPECT_THROW(load(ByteWriter().i32(3).i32(1).i32(5).get(),
                    [&](CArchive& ar) { serializeVector(ar, recs, 4); }),
               CArchiveException);
  EXPECT_TRUE(recs.empty());
}

TEST(VectorArchiveTest, EveryPrefixIsRefused) {
  std::vector<int32_t> ints{1, 2, 3};
  std::vector<float> floats{1.5f, -2.0f};
  std::vector<std::string> texts{"ab", "", "c"};
  const Bytes bi = store([&](CArchive& ar) { serializeVector(ar, ints); });
  const Bytes bf = store([&](CArchive& ar) { serializeVector(ar, floats); });
  const Bytes bt = store([&](CArchive& ar) { serializeVector(ar, texts); });
  expectEveryPrefixRefused(bi, std::vector<int32_t>{},
                           [](CArchive& ar, std::vector<int32_t>& v) { serializeVector(ar, v); });
  expectEveryPrefixRefused(bf, std::vector<float>{},
                           [](CArchive& ar, std::vector<float>& v) { serializeVector(ar, v); });
  // A short string list fails in the middle of an element: the size is set
  // already, as with any reader of this family.
  for (size_t n = 0; n < bt.size(); ++n) {
    std::vector<std::string> v;
    EXPECT_THROW(load(Bytes(bt.begin(), bt.begin() + n),
                      [&](CArchive& ar) { serializeVector(ar, v); }),
                 CArchiveException)
        << n;
  }
}

}  // namespace
