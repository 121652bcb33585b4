/*
 * Saves and loads the notation settings as one versioned record. Loading fills a
 * default-initialised copy, reading fields in stored order as far as the record's version has
 * them, then checks the layout values and commits the copy.
 */
#include "analysis/model/NotationConfig.h"

#include "platform/Archive.h"

void CNotationConfig::serialize(CArchive& ar) {
  if (ar.IsStoring()) {
    ar << archiveVersion;
    key.serialize(ar, archiveVersion);
    timeSignature.serialize(ar, archiveVersion);
    ar << showStandardVoice << lineDistance << staffDistance << barNoteDistance
       << colourIntensity;
    alterations.serialize(ar);
    return;
  }
  int32_t v = 0;
  ar >> v;
  // An exception from a nested read or the range check discards only this copy.
  CNotationConfig r;
  // The key gets the stored version too, because records before 63 lack its minor flag.
  if (v >= 56) r.key.serialize(ar, v);
  r.timeSignature.serialize(ar, v);
  if (v >= 70) ar >> r.showStandardVoice;
  if (v >= 56) ar >> r.lineDistance >> r.staffDistance;
  if (v >= 57) ar >> r.barNoteDistance;
  if (v >= 59) ar >> r.colourIntensity;
  if (v >= 58) r.alterations.serialize(ar);
  // The score window lays out its staves with these values.
  if (r.lineDistance < 2 || r.lineDistance > 50 || r.lineDistance % 2 != 0 ||
      r.staffDistance < 1 || r.staffDistance > 50 || r.barNoteDistance < 0 ||
      r.barNoteDistance > 50 || r.colourIntensity < 0 || r.colourIntensity > 100) {
    if (!ar.repairsValues()) throw CArchiveException(CArchiveException::badFormat, "invalid notation layout");
    const CNotationConfig d;
    // An odd distance such as 7 lies within 2..50, so the range test below would not catch it.
    if (r.lineDistance % 2 != 0) r.lineDistance = d.lineDistance;
    r.lineDistance = ar.inRangeOr(r.lineDistance, 2, 50, d.lineDistance);
    r.staffDistance = ar.inRangeOr(r.staffDistance, 1, 50, d.staffDistance);
    r.barNoteDistance = ar.inRangeOr(r.barNoteDistance, 0, 50, d.barNoteDistance);
    r.colourIntensity = ar.inRangeOr(r.colourIntensity, 0, 100, d.colourIntensity);
    ar.noteRepair();
  }
  *this = r;
}
