// Wave pool archive (undo data and project records).
#include "audio/WavePool.h"
#include "framework/fuzz/FuzzSupport.h"

// Loads a wave pool from the input, then works out its length in seconds and scales it, which uses
// the loaded rate, size and samples together.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  CWavePool pool;
  if (!qsfuzz::load(data, size, [&](CArchive& ar) { pool.serialize(ar); })) return 0;
  volatile double seconds = pool.getSamplePeriod() * pool.getSize();
  (void)seconds;
  pool.scaleToFit(1);
  return 0;
}

extern "C" void qsFuzzWriteSeeds(const char* dir) {
  CWavePool pool;
  pool.setSampleRate(22050);
  pool.setSize(16);
  // The ramp runs from -1.0 to 0.875.
  for (int i = 0; i < 16; ++i) pool[i] = static_cast<float>(i - 8) / 8.0f;
  qsfuzz::writeSeed(dir, "pool", qsfuzz::store([&](CArchive& ar) { pool.serialize(ar); }));
}
