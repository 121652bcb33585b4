// The undo cell archive of one table sample: the first byte picks the sample
// of a small table that the rest restores; the restored table's links are
// checked, then it is walked and saved.
#include "framework/fuzz/FuzzSupport.h"
#include "recognition/fuzz/TableSeeds.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  CToneTable table;
  qsfuzz::buildSeedTable(table, 1 + (data[0] >> 7));
  const int s = (data[0] & 0x7F) % table.getNumSamples();
  if (!qsfuzz::load(data + 1, size - 1, [&](CArchive& ar) {
        std::vector<CToneTableSample> restored(1);
        restored[0].serialize(ar, table);
        table.restoreSamples(s, restored);
      }))
    return 0;
  qsfuzz::walkTable(table);
  qsfuzz::storeAndReload(table);
  return 0;
}

extern "C" void qsFuzzWriteSeeds(const char* dir) {
  for (int chans : {1, 2}) {
    CToneTable table;
    qsfuzz::buildSeedTable(table, chans);
    for (int s = 0; s < table.getNumSamples(); ++s) {
      std::vector<uint8_t> bytes{static_cast<uint8_t>(s | (chans - 1) << 7)};
      const std::vector<uint8_t> body =
          qsfuzz::store([&](CArchive& ar) { table.getSample(s).serialize(ar, table); });
      bytes.insert(bytes.end(), body.begin(), body.end());
      qsfuzz::writeSeed(dir, "sample-" + std::to_string(chans) + "-" + std::to_string(s), bytes);
    }
  }
}
