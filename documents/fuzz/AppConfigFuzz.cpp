// The configuration file as the main frame reads it at start.
#include "documents/AppConfig.h"
#include "framework/fuzz/FuzzSupport.h"
#include "platform/Archive.h"

#include <cstdint>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  CMemFile f(std::vector<uint8_t>(data, data + size));
  CArchive ar(f, CArchive::load);
  CAppConfig cfg("/u");
  try {
    if (cfg.load(ar) != ConfigLoad::ok) return 0;
  } catch (const CArchiveException&) {
    return 0;
  }
  // What start-up first does with the values: write them back at exit.
  CMemFile out;
  CArchive w(out, CArchive::store);
  cfg.store(w);
  return 0;
}

extern "C" void qsFuzzWriteSeeds(const char* dir) {
  for (int k = 0; k < 2; ++k) {
    CAppConfig cfg("/u");
    cfg.fileOpenFolder = k ? "/home/ä" : "";
    cfg.placementValid = k == 1;
    CMemFile out;
    CArchive ar(out, CArchive::store);
    cfg.store(ar);
    qsfuzz::writeFile(std::string(dir) + "/config" + std::to_string(k), out.data());
  }
}
