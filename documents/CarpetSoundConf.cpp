/*
 * Archives the carpet sound settings and repairs loaded values that are out of range. Storing
 * writes the members directly; loading fills a separate object and assigns it at the end, so an
 * exception on the way leaves the target unchanged.
 */
#include "documents/CarpetSoundConf.h"

#include "analysis/model/VectorArchive.h"
#include "platform/Archive.h"

#include <cmath>

namespace {

void keepFinite(double& v, double dflt) {
  if (!std::isfinite(v)) v = dflt;
}

}  // namespace

void CCarpetSoundConf::Serialize(CArchive& ar) {
  if (ar.IsStoring()) {
    ar << int32_t{1} << kind;
    serializeVector(ar, instrumentNames);
    ar << similarityMeasure << exactSemitone << threshold << volumeFactor << volumeWeight << volumeShift;
    return;
  }
  CCarpetSoundConf r;
  int32_t version = 0;
  ar >> version >> r.kind;
  serializeVector(ar, r.instrumentNames);
  ar >> r.similarityMeasure >> r.exactSemitone >> r.threshold >> r.volumeFactor >> r.volumeWeight >> r.volumeShift;
  const CCarpetSoundConf d;
  // Values other than 0 and 1 go back to the default rather than to the nearest limit.
  if (r.similarityMeasure != 0 && r.similarityMeasure != 1) r.similarityMeasure = d.similarityMeasure;
  if (r.exactSemitone != 0 && r.exactSemitone != 1) r.exactSemitone = d.exactSemitone;
  keepFinite(r.threshold, d.threshold);
  keepFinite(r.volumeFactor, d.volumeFactor);
  keepFinite(r.volumeWeight, d.volumeWeight);
  keepFinite(r.volumeShift, d.volumeShift);
  *this = std::move(r);
}
