#pragma once
#include "platform/Archive.h"

#include <cstdint>
#include <string>
#include <type_traits>
#include <vector>

namespace vector_archive_detail {
// Reads the count; refuses a negative one and one that the bytes left cannot
// hold with at least minBytes per element.
uint32_t readCount(CArchive& ar, uint64_t minBytes);
}  // namespace vector_archive_detail

// A vector through an archive: int32 count, then the elements in order, with
// no version and no terminator. Elements are int32 and float (4 bytes each),
// std::string (the archive's string form) or records with an archive
// operation of their own, `serialize(CArchive&)`; for records
// minElementBytes is the least a stored element takes (4 for a record that
// writes its own version word first).
//
// Loading brings the vector to the count (appending default elements, erasing
// surplus ones) and reads every element in place, so a record that reads an
// older version keeps the fields it lacks. It refuses a negative count, and a
// count that the bytes left cannot hold, before allocating
// (CArchiveException). A short archive throws as any read does and leaves the
// elements read so far.
template <typename T>
void serializeVector(CArchive& ar, std::vector<T>& v, uint64_t minElementBytes = 1) {
  constexpr bool plain = std::is_same_v<T, int32_t> || std::is_same_v<T, float>;
  if (ar.IsStoring()) {
    ar << static_cast<int32_t>(v.size());
    for (T& e : v) {
      if constexpr (plain || std::is_same_v<T, std::string>) ar << e;
      else e.serialize(ar);
    }
    return;
  }
  if constexpr (plain) minElementBytes = sizeof(T);
  const uint32_t n = vector_archive_detail::readCount(ar, minElementBytes);
  v.resize(n);
  for (T& e : v) {
    if constexpr (plain || std::is_same_v<T, std::string>) ar >> e;
    else e.serialize(ar);
  }
}
