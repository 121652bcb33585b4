// The instrument-marker text: the first byte picks the spectrum's length,
// the rest is the file's text.
#include "views/spectrum/model/InstrumentMarkers.h"

#include <cstdint>
#include <cstdio>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  // One byte spans 1 to 10201 samples (1 + 255 * 40), so short spectra that put many markers out
  // of range are tried too.
  const int numSamples = 1 + data[0] * 40;
  const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
  instrmarkers::Markers m = instrmarkers::noMarkers();
  std::string error;
  if (instrmarkers::parseMarkerText(text, 0.0116, numSamples, m, error)) {
    // -1 is the lowest value a marker may have; anything else must be an index inside the
    // spectrum. The trap turns a breach into a crash the fuzzer records.
    for (int s : m)
      if (s < -1 || s >= numSamples) __builtin_trap();
    // What was read writes and reads back to the same markers.
    instrmarkers::Markers back{};
    if (!instrmarkers::parseMarkerText(instrmarkers::formatMarkerText(m, 0.0116), 0.0116, numSamples, back, error) ||
        back != m)
      __builtin_trap();
  }
  return 0;
}

extern "C" void qsFuzzWriteSeeds(const char* dir) {
  instrmarkers::Markers m = instrmarkers::noMarkers();
  for (int i = 0; i < instrmarkers::kKeys; i += 7) m[static_cast<size_t>(i)] = i * 3;
  const std::string seeds[] = {
      instrmarkers::formatMarkerText(m, 0.0116),
      " 60   2.500\r\n 61   3.000",
      "60 2.5 60 3.0",
      "109 1e308 nan",
  };
  int n = 0;
  for (const std::string& s : seeds) {
    const std::string path = std::string(dir) + "/seed" + std::to_string(n++);
    // fopen creates no directories: if dir is missing, no seed is written and nothing is reported.
    if (std::FILE* f = std::fopen(path.c_str(), "wb")) {
      // Goes first because the target takes the first byte as the length: 200 gives 8001 samples.
      const uint8_t lengthByte = 200;
      std::fwrite(&lengthByte, 1, 1, f);
      std::fwrite(s.data(), 1, s.size(), f);
      std::fclose(f);
    }
  }
}
