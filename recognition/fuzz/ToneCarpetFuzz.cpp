// Tone carpet: the first byte picks the file version (1..12). A loaded
// carpet is read out and feeds the recognition of a small spectrum.
#include "framework/fuzz/FuzzSupport.h"
#include "recognition/ToneCarpet.h"
#include "recognition/fuzz/RecogRoad.h"

namespace {

const CWaveSpectrum& spectrum() {
  // Built on the first call and then shared by all inputs. Callers work on a copy, because
  // runRecognition takes its spectrum by non-const reference.
  static std::unique_ptr<CWaveSpectrum> s = qsfuzz::smallSpectrum();
  return *s;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  // The remainder keeps any byte within 1..12: 10 gives version 11, and 12 wraps round to version
  // 1.
  const int version = 1 + data[0] % 12;
  CToneCarpet carpet;
  if (!qsfuzz::load(data + 1, size - 1,
                    [&](CArchive& ar) { carpet.serialize(ar, version, nullptr); }))
    return 0;
  std::vector<double> levels;
  for (int i = 0; i < std::min(carpet.getNumSamples(), qsfuzz::kRoadSamples); ++i) {
    const CToneCarpetSample& s = carpet.getSample(i);
    s.getAmplVector(-1, 880, 0, levels, false);
    s.getAmplVector(0, 880, 0, levels, true);
    for (int j = 0; j < s.getNumPitches(); ++j) s.getCellStructure(j);
  }
  CWaveSpectrum copy(spectrum());
  // The file chose the carpet's length, but runRecognition expects a given carpet to have the
  // spectrum's sample count.
  carpet.setNumSamples(copy.getSampleCount());
  CToneExtractParam params;
  qsfuzz::runRecognition(copy, params, &carpet);
  return 0;
}

extern "C" void qsFuzzWriteSeeds(const char* dir) {
  CWaveSpectrum copy(spectrum());
  CToneCarpet carpet;
  carpet.setNumSamples(copy.getSampleCount());
  CToneTable table;
  table.setNumSamples(copy.getSampleCount());
  CToneRecog recog;
  if (!recog.init(&copy, nullptr, &carpet, &table, 440.0, 0, 2, 1, RGB(0, 128, 128),
                  RGB(255, 128, 0)))
    return;
  std::recursive_mutex lock;
  CCarpetWorkers::calcRange(&recog, 0, copy.getSampleCount() - 1, 1, &lock);
  // Shortened only after the calculation, which needs the carpet as long as the spectrum; four
  // samples keep the seed small.
  carpet.setNumSamples(4);
  // 1 + 10 % 12 = 11 has to agree with the version passed to serialize below, or the target would
  // read the body as another version.
  std::vector<uint8_t> bytes{10};  // version 11
  const std::vector<uint8_t> body =
      qsfuzz::store([&](CArchive& ar) { carpet.serialize(ar, 11, nullptr); });
  bytes.insert(bytes.end(), body.begin(), body.end());
  qsfuzz::writeSeed(dir, "carpet-v11", bytes);
}
