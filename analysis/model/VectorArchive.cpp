/*
 * Reads a vector's count and rejects impossible ones before the caller allocates.
 */
#include "analysis/model/VectorArchive.h"

namespace vector_archive_detail {

uint32_t readCount(CArchive& ar, uint64_t minBytes) {
  int32_t n = 0;
  ar >> n;
  if (n < 0) throw CArchiveException(CArchiveException::badFormat, "negative vector count");
  // Keeps the division below from dividing by zero.
  if (minBytes < 1) minBytes = 1;
  if (static_cast<uint64_t>(n) > ar.bytesLeft() / minBytes)
    throw CArchiveException(CArchiveException::endOfFile, "vector longer than archive");
  return static_cast<uint32_t>(n);
}

}  // namespace vector_archive_detail
