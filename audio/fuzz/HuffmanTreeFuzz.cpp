// Loads a stored code tree, then encodes and decodes with it.
#include "audio/HuffmanCoding.h"
#include "framework/fuzz/FuzzSupport.h"
#include "platform/Archive.h"

#include <cstdint>
#include <string>
#include <vector>

// Feeds one input to the Huffman coder twice: as an archive holding the code tree and, once that
// has loaded, as the bit stream to decode. The decoded symbols are encoded again after
// createEncodeTab has run. An archive exception ends the probe early. The seed writer stores trees
// built from three weight sets, each with and without probabilities.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  CMemFile file(std::vector<uint8_t>(data, data + size));
  CArchive ar(file, CArchive::load);
  CHuffmanCoding coder;
  try {
    coder.loadInit(ar);
  } catch (const CArchiveException&) {
    return 0;
  }
  CBitVector bits;
  // At most 64 bytes, so 512 bits, are decoded, however long the input is.
  for (size_t i = 0; i < size && i < 64; ++i) writeBits(data[i], 8, bits);
  std::vector<uint16_t> symbols;
  coder.decode(bits, symbols);
  coder.createEncodeTab();
  CBitVector again;
  coder.encode(std::vector<int>(symbols.begin(), symbols.end()), again);
  return 0;
}

extern "C" void qsFuzzWriteSeeds(const char* dir) {
  const std::vector<std::vector<double>> sets = {
      {1.0, 1.0}, {1.0, 2.0, 4.0, 8.0}, std::vector<double>(511, 0.001)};
  int k = 0;
  for (const auto& p : sets)
    for (bool withProbabilities : {false, true}) {
      CHuffmanCoding coder;
      coder.init(p);
      CMemFile file;
      CArchive ar(file, CArchive::store);
      coder.saveInit(ar, withProbabilities);
      qsfuzz::writeFile(std::string(dir) + "/tree" + std::to_string(k++) + ".bin", file.data());
    }
}
