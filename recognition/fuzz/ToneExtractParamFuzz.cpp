// Recognition parameters; loaded parameters run the recognition of a small
// spectrum.
#include "framework/fuzz/FuzzSupport.h"
#include "recognition/ToneExtractParam.h"
#include "recognition/fuzz/RecogRoad.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  CToneExtractParam params;
  if (!qsfuzz::load(data, size, [&](CArchive& ar) { params.serialize(ar); })) return 0;
  // Created once, at the first input whose parameters load, and copied for each run so that one
  // input cannot alter the spectrum of the next.
  static std::unique_ptr<CWaveSpectrum> spectrum = qsfuzz::smallSpectrum();
  CWaveSpectrum copy(*spectrum);
  qsfuzz::runRecognition(copy, params);
  return 0;
}

extern "C" void qsFuzzWriteSeeds(const char* dir) {
  CToneExtractParam params;
  qsfuzz::writeSeed(dir, "defaults", qsfuzz::store([&](CArchive& ar) { params.serialize(ar); }));
  // Three pitches with three weights give this seed filled lists, next to the seed that holds the
  // defaults.
  params.pitchEqPitches = {21, 60, 108};
  params.pitchEqWeights = {0.5f, 1.0f, 0.25f};
  params.noiseSamples = 1;
  params.minDuration = 0.0;
  qsfuzz::writeSeed(dir, "changed", qsfuzz::store([&](CArchive& ar) { params.serialize(ar); }));
}
