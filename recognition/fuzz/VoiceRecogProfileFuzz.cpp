// One recognition-profile record (as the profile database and the project's
// voice records hold it) read from outside bytes.
#include "framework/fuzz/FuzzSupport.h"
#include "recognition/VoiceRecog.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/Archive.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  CVoiceRecog vr;
  CVoiceRecogProfile profile;
  try {
    CMemFile file(std::vector<uint8_t>(data, data + size));
    CArchive ar(file, CArchive::load);
    profile.serialize(ar, vr);
  } catch (const CArchiveException&) {
    // Refusing a damaged record is a normal result, so the input ends here without a failure.
    return 0;
  }
  std::vector<double> rel;
  double total = 0.0;
  profile.evaluateAttrValues(rel, &total);
  // The results are discarded; the calls matter, as each divides a loaded weight by the sum of all
  // four.
  for (int a = 0; a < CVoiceRecogProfile::numAttrs; ++a) (void)profile.getToneAttrRel(a);
  // Fuzzy attribute k is tone attribute k + 1, because 0 is the timbre; hence the offset in the
  // formatting call. Membership is taken at the second corner, where the rising flank meets the
  // plateau.
  for (int k = 0; k < CVoiceRecogProfile::numFuzzyAttrs; ++k) {
    const CToneFuzzyAttr& attr = profile.getAttrEntry(k);
    (void)attr.getMembership(attr.corners[1]);
    (void)vr.formatAttrValueArea(k + 1, attr.corners[0], attr.corners[3]);
  }
  CMemFile out;
  CArchive ar(out, CArchive::store);
  profile.serialize(ar, vr);
  return 0;
}

extern "C" void qsFuzzWriteSeeds(const char* dir) {
  CVoiceRecog vr;
  CVoiceRecogProfile plain, tuned;
  plain.reset(vr);
  tuned.reset(vr);
  tuned.instrumentName = "Klavier [Std]";
  tuned.timbreWeight = 1.0;
  // Entry 1 is the pitch condition: rising from 21 to 24, full up to 100, falling to 108, with
  // weight 0.5. The final 1 inverts it, so it is met outside that range.
  tuned.getAttrEntry(1) = {{21, 24, 100, 108}, 0.5, 1};
  int index = 0;
  for (CVoiceRecogProfile* p : {&plain, &tuned}) {
    CMemFile f;
    CArchive ar(f, CArchive::store);
    p->serialize(ar, vr);
    qsfuzz::writeFile(std::string(dir) + "/profile-" + std::to_string(index++) + ".bin", f.data());
  }
}
