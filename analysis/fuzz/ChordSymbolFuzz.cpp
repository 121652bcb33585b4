/*
 * Reads one chord symbol from raw bytes and, if it loads, derives its tones, weights, pitch-class
 * vector and texts. Nothing is compared; the run only has to get through. The seeds are stored
 * with the same serialize that reads them.
 */
#include "analysis/ChordSymbol.h"
#include "framework/fuzz/FuzzSupport.h"
#include "platform/Archive.h"

#include <cstdint>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  CMemFile file(std::vector<uint8_t>(data, data + size));
  CArchive ar(file, CArchive::load);
  CChordSymbol chord;
  try {
    chord.serialize(ar);
  } catch (const CArchiveException&) {
    return 0;
  }
  std::vector<int> tones;
  std::vector<double> weights;
  chord.getTones(tones, &weights);
  // Reuses weights as output, as the tone weights are no longer needed.
  chord.getPitchClassVector(true, weights);
  // Covers all 13 key signatures from six flats to six sharps.
  for (int fifths = -6; fifths <= 6; ++fifths) {
    (void)chord.getText(true, fifths, true);
    (void)chord.getText(false, fifths, true);
  }
  return 0;
}

extern "C" void qsFuzzWriteSeeds(const char* dir) {
  const CChordSymbol seeds[] = {{2, 0, 0}, {9, 9, 7}, {10, 11, 2}, {0, 5, 5}};
  int n = 0;
  for (CChordSymbol chord : seeds) {
    CMemFile file;
    CArchive ar(file, CArchive::store);
    chord.serialize(ar);
    qsfuzz::writeFile(std::string(dir) + "/chord-" + std::to_string(n++) + ".bin", file.data());
  }
}
