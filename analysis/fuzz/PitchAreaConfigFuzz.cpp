// A voice's pitch-area record; what loads is weighed and shifted.
#include "analysis/PitchAreaConfig.h"
#include "framework/fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  CPitchAreaConfig config;
  if (!qsfuzz::load(data, size, [&](CArchive& ar) { config.serialize(ar); })) return 0;
  // Half steps are exact in binary, so the loop really reaches 109.0, after 179 pitches.
  for (double pitch = 20.0; pitch <= 109.0; pitch += 0.5) {
    // The volatile variable keeps the compiler from dropping the result.
    volatile double w = config.getWeight(pitch);
    (void)w;
  }
  config.applyOctaveShift();
  return 0;
}

extern "C" void qsFuzzWriteSeeds(const char* dir) {
  CPitchAreaConfig config;
  qsfuzz::writeSeed(dir, "default", qsfuzz::store([&](CArchive& ar) { config.serialize(ar); }));
  // The same object is reused, so the second seed differs from the first only in these values.
  config.set(40, 48, 72, 84);
  config.shiftMode = 1;
  config.shift = -1;
  qsfuzz::writeSeed(dir, "shifted", qsfuzz::store([&](CArchive& ar) { config.serialize(ar); }));
}
