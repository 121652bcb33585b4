// The plain records of a spectrum project: voice view flags, chord-symbol
// display, staff display and automatic bar lines.
#include "documents/ProjectRecords.h"
#include "framework/fuzz/FuzzSupport.h"
#include "platform/Archive.h"

#include <cstdint>
#include <string>
#include <vector>

namespace {

// Loads a record and writes it again to memory. A load that throws skips the store and is caught
// in the entry point, so only records that loaded completely are written.
template <typename T>
void loadAndStore(CArchive& ar) {
  T r;
  r.serialize(ar);
  CMemFile out;
  CArchive w(out, CArchive::store);
  r.serialize(w);
}

template <typename T>
void writeSeed(const char* dir, const char* name, uint8_t mode) {
  T r;
  CMemFile f;
  CArchive ar(f, CArchive::store);
  r.serialize(ar);
  qsfuzz::writeFile(std::string(dir) + "/" + name, static_cast<uint8_t>(mode), f.data());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  CMemFile f(std::vector<uint8_t>(data + 1, data + size));
  CArchive ar(f, CArchive::load);
  try {
    // The remainder picks the record type, so a byte of 5 means the same as 1.
    switch (data[0] % 4) {
      case 0: loadAndStore<CVoiceViewFlags>(ar); break;
      case 1: loadAndStore<CNoteViewConf>(ar); break;
      case 2: loadAndStore<CStaffViewConf>(ar); break;
      default: loadAndStore<CBarLineAutoConf>(ar); break;
    }
  } catch (const CArchiveException&) {
  }
  return 0;
}

extern "C" void qsFuzzWriteSeeds(const char* dir) {
  // The numbers have to match the cases of the switch above; otherwise a seed would be read as
  // another record type.
  writeSeed<CVoiceViewFlags>(dir, "flags", 0);
  writeSeed<CNoteViewConf>(dir, "noteview", 1);
  writeSeed<CStaffViewConf>(dir, "staff", 2);
  writeSeed<CBarLineAutoConf>(dir, "barlines", 3);
}
