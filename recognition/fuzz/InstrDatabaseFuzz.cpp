// Instrument database files ("InstrumentDB0.cfg", "InstrumentDB2.cfg") read
// from outside bytes, appended to a database that holds entries already.
#include "recognition/InstrDatabase.h"

#include <cstddef>
#include <cstdint>
#include <vector>

#include "audio/SpecSample.h"
#include "platform/Archive.h"
#include "recognition/fuzz/FuzzSeedTone.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  CInstrDatabase db;
  db.addInstrument("Laute");
  try {
    CMemFile file(std::vector<uint8_t>(data, data + size));
    CArchive ar(file, CArchive::load);
    db.serialize(ar, 2);
  } catch (const CArchiveException&) {
    // A refused file is an expected outcome; only CArchiveException is caught, so any other
    // exception still ends the run as a failure.
    return 0;
  }
  CSpecSample out;
  for (int n = 0; n < db.getNumInstruments(); ++n) {
    CWaveInstrument* instr = db.getInstrument(n);
    for (int i = 0; i < CWaveInstrument::numKeys; ++i) {
      if (!instr->getKeyValue(i)) continue;
      // The shift is not 0, so getKeySample takes its road through the work spectrum. One key per
      // instrument keeps the input cheap.
      instr->getKeySample(i, -0.5, out);
      break;
    }
  }
  // The names are held in a separate list because the loop adds and renames entries while it runs.
  const std::vector<std::string> names = db.getNames();
  for (const std::string& name : names) {
    db.duplicateInstrument(name, name + " 2");
    db.renameInstrument(name, name + " 3");
  }
  CMemFile out2;
  CArchive ar(out2, CArchive::store);
  db.serialize(ar, 0);
  return 0;
}

extern "C" void qsFuzzWriteSeeds(const char* dir) {
  CInstrDatabase db;
  db.setPredefEntriesEditable(true);
  db.addInstrument("Klavier [Std]");
  db.addInstrument("Orgel");
  // Key 39 is pitch 60, and defineSeedTone synthesises at 39 + 21.1 = 60.1, so the retuning has a
  // real deviation to remove.
  defineSeedTone(*db.getInstrument("Klavier [Std]"), 39);
  for (int selection : {0, 1, 2}) {
    CMemFile f;
    CArchive ar(f, CArchive::store);
    db.serialize(ar, selection);
    writeSeed(dir, "instrdb-" + std::to_string(selection) + ".cfg", f);
  }
}
