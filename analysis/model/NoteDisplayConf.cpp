/*
 * Saves and loads quantisation settings, and can set them all to inherit. Loading checks a local
 * copy as a whole before replacing the object.
 */
#include "analysis/model/NoteDisplayConf.h"

#include "platform/Archive.h"

void CNoteDisplayConf::setGlobal() {
  grid = smallestRest = triplets = globalByte;
  chordMinTime = globalWord;
}

void CNoteDisplayConf::serialize(CArchive& ar) {
  if (ar.IsStoring()) {
    ar << int32_t{2} << grid << smallestRest << triplets << chordMinTime;
    return;
  }
  int32_t version = 0;
  CNoteDisplayConf r;
  ar >> version >> r.grid >> r.smallestRest;
  // Overrides the member default of 1 for version 1 records, which store no triplets byte.
  r.triplets = 0;
  if (version >= 2) ar >> r.triplets;
  ar >> r.chordMinTime;
  // The quantisation divides by these values and indexes tables with them.
  auto noteValue = [](uint8_t v, bool zeroAllowed) {
    return v == globalByte || (v == 0 && zeroAllowed) ||
           (v >= 1 && v <= 32 && (v & (v - 1)) == 0);
  };
  if (!noteValue(r.grid, false) || !noteValue(r.smallestRest, true) ||
      (r.triplets > 1 && r.triplets != globalByte) ||
      (r.chordMinTime > 20000 && r.chordMinTime != globalWord)) {
    if (!ar.repairsValues())
      throw CArchiveException(CArchiveException::badFormat, "ungültige Einstellungen der Notendarstellung");
    ar.noteRepair();
    // One bad field resets all four, including the valid ones.
    r = CNoteDisplayConf();
  }
  *this = r;
}
