/*
 * Keeps the sharp or flat choice for the five black keys and turns it into spelling tables. The
 * tables start out with every black key as a flat, and raised flags then change single entries.
 */
#include "analysis/model/AlterationSet.h"

#include "platform/Archive.h"

void CAlterationSet::setDefault() {
  static constexpr int32_t kDefault[5] = {1, 0, 1, 1, 0};
  for (int i = 0; i < 5; ++i) flags[i] = kDefault[i];
}

void CAlterationSet::setAllRaised() {
  for (int32_t& f : flags) f = 1;
}

void CAlterationSet::setAllLowered() {
  for (int32_t& f : flags) f = 0;
}

void CAlterationSet::getStepAlterTables(std::vector<int>& steps,
                                        std::vector<int>& alterations) const {
  steps = {0, 1, 1, 2, 2, 3, 4, 4, 5, 5, 6, 6};
  alterations = {0, -1, 0, -1, 0, 0, -1, 0, -1, 0, -1, 0};
  static constexpr int kBlackKeys[5] = {1, 3, 6, 8, 10};
  for (int i = 0; i < 5; ++i) {
    if (flags[i] != 1) continue;
    const int p = kBlackKeys[i];
    // The sharp spelling sits one step lower with the opposite sign: pitch class 6 goes from step
    // 4 with -1 to step 3 with +1.
    steps[p] -= 1;
    alterations[p] = -alterations[p];
  }
}

void CAlterationSet::serialize(CArchive& ar) {
  if (ar.IsStoring()) {
    for (int32_t f : flags) ar << f;
    return;
  }
  // Values are collected here first, so a refused flag leaves the object unchanged.
  int32_t read[5];
  for (int32_t& f : read) {
    ar >> f;
    if (f != 0 && f != 1) {
      if (!ar.repairsValues()) throw CArchiveException(CArchiveException::badFormat, "invalid alteration flag");
      f = ar.inRangeOr(f, 0, 1, 0);
    }
  }
  for (int i = 0; i < 5; ++i) flags[i] = read[i];
}
