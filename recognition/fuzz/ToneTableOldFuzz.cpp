// The older tone-table format: what loads is walked, saved in the current
// format and loaded again.
#include "framework/fuzz/FuzzSupport.h"
#include "recognition/fuzz/TableSeeds.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  CToneTable table;
  if (!qsfuzz::load(data, size, [&](CArchive& ar) { table.loadOldFormat(ar); })) return 0;
  qsfuzz::walkTable(table);
  qsfuzz::storeAndReload(table);
  return 0;
}

// The old cells through their own writer: sample 0 starts tones 0 and 1,
// sample 1 continues tone 0, sample 2 is empty.
extern "C" void qsFuzzWriteSeeds(const char* dir) {
  qsfuzz::writeSeed(dir, "old", qsfuzz::store([](CArchive& ar) {
    ar << int32_t{3};
    CTableToneOld a, b, a2;
    a.hasWave[0] = 1;
    a.levelCodes[0] = 200;
    a.pitchCodes[0] = 30000;
    a.next = 0;
    b.voice = 1;
    b.midiPitch = 64;
    a2 = a;
    a2.prev = 0;
    a2.next = -1;
    ar << int32_t{2};
    a.serialize(ar);
    b.serialize(ar);
    ar << int32_t{1};
    a2.serialize(ar);
    ar << int32_t{0};
  }));
}
