// The separation document as its archive holds it.
#include "documents/SepDok.h"
#include "framework/fuzz/FuzzSupport.h"
#include "platform/Archive.h"

#include <cstdint>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  CMemFile f(std::vector<uint8_t>(data, data + size));
  CArchive ar(f, CArchive::load);
  CSepDok d;
  try {
    d.Serialize(ar);
  } catch (const CArchiveException&) {
    return 0;
  }
  // What first uses the loaded lists: walking them and writing them again.
  double sum = 0;
  for (const CSepGroup& g : d.m_groups)
    for (const auto& c : g.m_curves)
      for (double v : c) sum += v;
  (void)sum;
  CMemFile out;
  CArchive w(out, CArchive::store);
  d.Serialize(w);
  return 0;
}

extern "C" void qsFuzzWriteSeeds(const char* dir) {
  for (int k = 0; k < 3; ++k) {
    CSepDok d;
    d.OnNewDocument();
    if (k > 0) {
      d.m_groups[0].m_firstNames = {"a", "b"};
      d.m_groups[1].m_secondNames = {"c"};
      d.m_groups[2].m_curves = {{1.0, 2.0}, {}};
      d.m_settings.m_nSampleRate = 44100;
    }
    CMemFile f;
    CArchive ar(f, CArchive::store);
    d.Serialize(ar);
    std::vector<uint8_t> bytes = f.data();
    if (k == 2) bytes[0] = 1;  // version 1, whose settings are not read
    qsfuzz::writeFile(std::string(dir) + "/sepdok" + std::to_string(k), bytes);
  }
}
