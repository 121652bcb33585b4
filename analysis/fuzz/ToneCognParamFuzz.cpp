// Parameter sets of the tone cognition, with their voices, accompaniment and
// bass configurations, read from outside bytes.
#include "analysis/ToneCognParam.h"
#include "framework/fuzz/FuzzSupport.h"
#include "platform/Archive.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace {

CTimeSignature timeSig(int n, int d) {
  CTimeSignature t;
  t.numerator = n;
  t.denominator = d;
  return t;
}

// Reads the accompaniment and bass sections whatever the voice's type, since every voice carries
// all three. The pitch area is that of the current type, and a type outside 0 to 2 would end the
// program there; loading refuses such types. The pitches run 21, 28 and so on up to 105.
void useVoice(CToneCognVoice& v) {
  double sink = 0;
  for (int pitch = 21; pitch <= 108; pitch += 7) sink += v._pitchArea().getWeight(pitch);
  sink += v.accompSection.accompConfig.getFinestNoteValue();
  sink += v.bassSection.bassChanges.getGridResolution() + v.bassSection.bassAttacks.getGridResolution();
  (void)v.getNoteDisplayConf();
  volatile double keep = sink;
  (void)keep;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  CToneCognParam param;
  try {
    CMemFile file(std::vector<uint8_t>(data, data + size));
    CArchive ar(file, CArchive::load);
    param.serialize(ar);
  } catch (const CArchiveException&) {
    return 0;
  }
  // Goes one past the last voice on purpose, to try an index without a voice.
  for (int i = 0; i < param.getNumVoices() + 1; ++i) {
    (void)param.isActive(i);
    (void)param.getPitchWeight(i, 60.5);
  }
  for (CToneCognVoice& v : param.vVoices) useVoice(v);
  param.checkActiveVoices({1, 4, 5, 12}, {1, 4, 12}, timeSig(3, 4));
  // Walks the voices again as they stand after the check against 3/4.
  for (CToneCognVoice& v : param.vVoices) useVoice(v);
  CMemFile out;
  CArchive ar(out, CArchive::store);
  // Storing must also cope with whatever was loaded and checked.
  param.serialize(ar);
  return 0;
}

extern "C" void qsFuzzWriteSeeds(const char* dir) {
  int index = 0;
  for (int n : {4, 3}) {
    // -1 stands for a set as constructed, without a preset.
    for (int preset = -1; preset < CToneCognParam::numPresets; ++preset) {
      CToneCognParam p;
      if (preset >= 0) p.setPreset(preset, timeSig(n, 4));
      CMemFile f;
      CArchive ar(f, CArchive::store);
      p.serialize(ar);
      qsfuzz::writeFile(std::string(dir) + "/param-" + std::to_string(index++) + ".bin", f.data());
    }
  }
}
