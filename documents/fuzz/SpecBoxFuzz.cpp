// Box handles of both families, as a project file holds them.
#include "documents/SpecBox.h"
#include "framework/fuzz/FuzzSupport.h"
#include "platform/Archive.h"

#include <cstdint>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  // 0 to 3 are the kinds of the frequency family, 4 is the tone family: a byte of 9 reads a tone
  // box.
  const int mode = data[0] % 5;
  CMemFile f(std::vector<uint8_t>(data + 1, data + size));
  CArchive ar(f, CArchive::load);
  CSpecBoxHandle h;
  try {
    if (mode < 4) h.serializeFreq(ar, mode);
    else h.serializeTone(ar);
  } catch (const CArchiveException&) {
    return 0;
  }
  // What the playback and drawing first do with a loaded box.
  CSpecBoxHandle copy = h;
  // A null box gives a null result here too, so a handle without a box passes over the grouping.
  if (auto* m = dynamic_cast<CToneMultiTransposeBox*>(copy.box.get())) {
    std::vector<double> values;
    std::vector<std::vector<uint8_t>> flags;
    m->groupByValue(values, flags);
  }
  copy.retune(440, 442);
  CMemFile out;
  CArchive w(out, CArchive::store);
  // Written by the method of the family it was read with, and with the same kind.
  if (mode < 4) copy.serializeFreq(w, mode);
  else copy.serializeTone(w);
  return 0;
}

extern "C" void qsFuzzWriteSeeds(const char* dir) {
  for (int k = 0; k < 4; ++k) {
    for (int family = 0; family < 2; ++family) {
      CSpecBoxHandle h;
      h.first = 10;
      h.low = 100;
      h.end = 60;
      h.high = 200;
      if (family == 0) h.box = createFreqViewBox(k);
      else h.box = createToneViewBox(k);
      CMemFile f;
      CArchive ar(f, CArchive::store);
      if (family == 0) h.serializeFreq(ar, k);
      else h.serializeTone(ar);
      // serializeTone takes no kind, so the four tone boxes share mode 4; the file names tell them
      // apart, box12 being tone box 2.
      const uint8_t mode = family == 0 ? static_cast<uint8_t>(k) : 4;
      qsfuzz::writeFile(std::string(dir) + "/box" + std::to_string(family) + std::to_string(k), mode, f.data());
    }
  }
}
