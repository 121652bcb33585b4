#include "analysis/model/TimeSignature.h"

#include "platform/Archive.h"

#include <fmt/format.h>

std::string CTimeSignature::getText() const {
  return fmt::format("{}/{}", numerator, denominator);
}

void CTimeSignature::serialize(CArchive& ar, int version) {
  if (version == -1) {
    int32_t own = 1;
    ar.io(own);
  }
  if (ar.IsStoring()) {
    ar << numerator << denominator;
    return;
  }
  int32_t num = 0, den = 0;
  ar >> num >> den;
  // A bar of no length or a beat of 1/0 would break every position computed
  // from it.
  if (num < 1 || num > 32 || den < 1 || den > 64 || (den & (den - 1)) != 0) {
    if (!ar.repairsValues()) throw CArchiveException(CArchiveException::badFormat, "invalid time signature");
    ar.noteRepair();
    num = CTimeSignature().numerator;
    den = CTimeSignature().denominator;
  }
  numerator = num;
  denominator = den;
}
