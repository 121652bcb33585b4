#pragma once
#include "analysis/model/tests/ArchiveTestUtil.h"

#include <gtest/gtest.h>

namespace record_test {

using namespace archive_test;

// The default record archives as golden; reading golden over a changed
// record gives the defaults back; a changed record round-trips; every
// truncation of its archive is refused and changes nothing.
template <typename T>
void expectArchive(const Bytes& golden, const T& changed, const T& defaults = T()) {
  T d = defaults;
  EXPECT_EQ(store([&](CArchive& ar) { d.serialize(ar); }), golden);
  T back = changed;
  EXPECT_TRUE(load(golden, [&](CArchive& ar) { back.serialize(ar); }));
  EXPECT_TRUE(back == defaults);
  T c = changed;
  const Bytes bytes = store([&](CArchive& ar) { c.serialize(ar); });
  T again = defaults;
  EXPECT_TRUE(load(bytes, [&](CArchive& ar) { again.serialize(ar); }));
  EXPECT_TRUE(again == changed);
  expectEveryPrefixRefused(bytes, defaults, [](CArchive& ar, T& x) { x.serialize(ar); });
}

// Loads bytes into a default record; all bytes must be consumed.
template <typename T>
T loaded(const Bytes& bytes, T record = T()) {
  EXPECT_TRUE(load(bytes, [&](CArchive& ar) { record.serialize(ar); }));
  return record;
}

}  // namespace record_test
