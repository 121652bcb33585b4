// Equalizer record; a loaded curve filters a small spectrum.
#include "audio/WaveEqualizer.h"
#include "audio/WaveSpectrum.h"
#include "framework/fuzz/FuzzSupport.h"

// Loads an equalizer from the input and, if that succeeds, runs it over a spectrum of 2 samples
// with 65 frequencies and queries its level at ordinary and extreme pitches. The seeds are an
// equalizer as constructed and one with two points and linear interpolation.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  CWaveEqualizer eq;
  if (!qsfuzz::load(data, size, [&](CArchive& ar) { eq.serialize(ar); })) return 0;
  static CWaveSpectrum base = [] {
    CWaveSpectrum s;
    s.init(2, 65);
    s.setFFTFrqs(8000, 128);
    return s;
  }();
  // A fresh copy per input keeps one run's filtering out of the next.
  CWaveSpectrum spectrum(base);
  eq.filterSpec(&spectrum, 0, 1, 440.0);
  for (double pitch : {-1e9, 0.0, 60.5, 1e9}) {
    volatile double level = eq.getLevel(pitch);
    (void)level;
  }
  return 0;
}

extern "C" void qsFuzzWriteSeeds(const char* dir) {
  CWaveEqualizer eq;
  qsfuzz::writeSeed(dir, "flat", qsfuzz::store([&](CArchive& ar) { eq.serialize(ar); }));
  eq.setPitchArea(21, 108);
  eq.setPoint(60, -6.0);
  eq.setPoint(72, 3.0);
  eq.setInterpolMode(CWaveEqualizer::interpolLinear);
  qsfuzz::writeSeed(dir, "points", qsfuzz::store([&](CArchive& ar) { eq.serialize(ar); }));
}
