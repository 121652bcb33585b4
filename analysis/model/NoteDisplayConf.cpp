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
  r.triplets = 0;
  if (version >= 2) ar >> r.triplets;
  ar >> r.chordMinTime;
  *this = r;
}
