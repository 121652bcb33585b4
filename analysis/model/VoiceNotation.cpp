/*
 * Stores or loads one voice's notation settings; loading fills a copy that replaces the object
 * only after the reads and the transposition check succeed.
 */
#include "analysis/model/VoiceNotation.h"

#include "platform/Archive.h"

void CVoiceNotation::serialize(CArchive& ar) {
  if (ar.IsStoring()) {
    ar << int32_t{2} << transposition << barLinesThrough << showCarpet;
    clef.serialize(ar);
    display.serialize(ar);
    return;
  }
  CVoiceNotation r = *this;
  int32_t version = 0;
  ar >> version >> r.transposition >> r.barLinesThrough;
  r.showCarpet = 0;
  // A version 1 record goes straight on to the clef, whose own version word this read would
  // swallow.
  if (version >= 2) ar >> r.showCarpet;
  r.clef.serialize(ar);
  r.display.serialize(ar);
  if (r.transposition < -128 || r.transposition > 128) {
    if (!ar.repairsValues()) throw CArchiveException(CArchiveException::badFormat, "invalid transposition");
    r.transposition = ar.clampInto(r.transposition, -128, 128);
  }
  *this = r;
}
