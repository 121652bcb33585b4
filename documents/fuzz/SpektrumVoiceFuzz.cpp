// A project voice as project files of every version hold it.
#include "documents/SpektrumVoice.h"
#include "framework/fuzz/FuzzSupport.h"
#include "platform/Archive.h"

#include <cstdint>
#include <string>
#include <vector>

namespace {

// Version of the seeds and of the rewritten voice, and the highest one an input can choose. It
// travels as one byte, so it must stay within 255.
constexpr int kFileVersion = 79;

}  // namespace

// The first byte chooses the project version the voice is read with.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  // Gives 0 to 79: the seeds' byte 79 stays 79, while 80 wraps round to 0.
  const int version = data[0] % (kFileVersion + 1);
  const CVoiceRecog vr;
  CMemFile f(std::vector<uint8_t>(data + 1, data + size));
  CArchive ar(f, CArchive::load);
  std::vector<CSpektrumVoice> voices(2);
  try {
    voices[1].serialize(ar, version, vr);
  } catch (const CArchiveException&) {
    return 0;
  }
  // As long as the voice list, since index 1 is used in both.
  const std::vector<CVoiceViewFlags> flags(2);
  (void)isVoiceToneVisible(voices, flags, 1);
  (void)isVoiceAudible(voices, flags, 1);
  (void)voices[1].getNameWithTransposition();
  (void)voices[1].getVolumeFactor();
  std::vector<double> weights;
  voices[1].profile.evaluateAttrValues(weights, nullptr);
  CMemFile out;
  CArchive w(out, CArchive::store);
  // Whatever version was read, the voice is written in the layout of kFileVersion.
  voices[1].serialize(w, kFileVersion, vr);
  return 0;
}

extern "C" void qsFuzzWriteSeeds(const char* dir) {
  const CVoiceRecog vr;
  CSpektrumVoice named;
  named.name = "Sopran";
  named.notation.transposition = -2;
  const CSpektrumVoice seeds[] = {CSpektrumVoice(), named};
  // The bound has to follow the number of entries in seeds.
  for (size_t i = 0; i < 2; ++i) {
    CSpektrumVoice v = seeds[i];
    CMemFile f;
    CArchive ar(f, CArchive::store);
    v.serialize(ar, kFileVersion, vr);
    qsfuzz::writeFile(std::string(dir) + "/voice" + std::to_string(i), static_cast<uint8_t>(kFileVersion), f.data());
  }
}
