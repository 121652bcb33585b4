// Tone table archive: a loaded table is walked, saved and loaded again.
#include "framework/fuzz/FuzzSupport.h"
#include "recognition/fuzz/TableSeeds.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  CToneTable table;
  if (!qsfuzz::load(data, size, [&](CArchive& ar) { table.serialize(ar); })) return 0;
  // The walk comes first, on the table as loaded; storeAndReload then aborts if the saved copy is
  // refused on reading.
  qsfuzz::walkTable(table);
  qsfuzz::storeAndReload(table);
  return 0;
}

extern "C" void qsFuzzWriteSeeds(const char* dir) {
  // One seed for each channel count that buildSeedTable is given, 1 and 2.
  for (int chans : {1, 2}) {
    CToneTable table;
    qsfuzz::buildSeedTable(table, chans);
    qsfuzz::writeSeed(dir, "table-" + std::to_string(chans),
                      qsfuzz::store([&](CArchive& ar) { table.serialize(ar); }));
  }
}
