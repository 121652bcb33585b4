// One wave-instrument record of the instrument database, read from outside
// bytes.
#include "recognition/WaveInstrument.h"

#include <cstddef>
#include <cstdint>
#include <vector>

#include "audio/SpecSample.h"
#include "platform/Archive.h"
#include "recognition/fuzz/FuzzSeedTone.h"

// Loads arbitrary bytes as one record, then runs the key calculations and a store on whatever was
// accepted. Input refused with CArchiveException ends the run normally; other failures are left to
// surface.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  CWaveInstrument instr;
  try {
    CMemFile file(std::vector<uint8_t>(data, data + size));
    CArchive ar(file, CArchive::load);
    instr.serialize(ar, 71);
  } catch (const CArchiveException&) {
    return 0;
  }
  CSpecSample out;
  // One filled key is enough, so the loop stops at the first; a record without any goes straight
  // to storing.
  for (int i = 0; i < CWaveInstrument::numKeys; ++i) {
    if (!instr.getKeyValue(i)) continue;
    instr.getKeySample(i, 0.0, out);
    instr.getKeySample(i, 1.5, out);
    instr.estimateDeviation(i, 2.5);
    instr.calcKeyProfile(i);
    break;
  }
  CMemFile out2;
  CArchive ar(out2, CArchive::store);
  instr.serialize(ar, 71);
  return 0;
}

// Writes an empty record and one with a tone at key 39 as starting inputs.
extern "C" void qsFuzzWriteSeeds(const char* dir) {
  CWaveInstrument empty, one;
  defineSeedTone(one, 39);
  int index = 0;
  for (CWaveInstrument* instr : {&empty, &one}) {
    CMemFile f;
    CArchive ar(f, CArchive::store);
    instr->serialize(ar, 71);
    writeSeed(dir, "instrument-" + std::to_string(index++) + ".bin", f);
  }
}
